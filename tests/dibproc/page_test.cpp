// Page analysis: auto-crop and paper fit, clean-up, inversion, background
// and foreground colours, runs, black border paths and glyph shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "tone_fixtures.h"

using namespace tonetest;

namespace {

void black_rect(TDIB &image, int32_t l, int32_t t, int32_t r, int32_t b) {
    for (int32_t y = t; y <= b; ++y)
        for (int32_t x = l; x <= r; ++x) image.SetPixelValue(x, y, 0);
}

// A 1-bit column image from a string read top to bottom ('1' black).
void column(TDIB &image, const std::string &blacks) {
    make1(image, 1, int32_t(blacks.size()));
    for (size_t y = 0; y < blacks.size(); ++y)
        if (blacks[y] == '1') image.SetPixelValue(0, int32_t(y), 0);
}

}  // namespace

TEST(PageCrop, AutoCropInsideAFrame) {
    TDIB img;
    make1(img, 20, 10);
    black_rect(img, 0, 0, 19, 1);
    black_rect(img, 0, 8, 19, 9);
    black_rect(img, 0, 0, 2, 9);
    black_rect(img, 17, 0, 19, 9);
    const TRect r = img.AutoCrop(50);
    EXPECT_EQ(3, r.Left);
    EXPECT_EQ(2, r.Top);
    EXPECT_EQ(16, r.Right);
    EXPECT_EQ(7, r.Bottom);
    EXPECT_EQ(14u, img.GetWidth());
    EXPECT_EQ(6u, img.GetHeight());

    TDIB plain;
    make1(plain, 8, 6);
    const TRect whole = plain.AutoCrop(50);
    EXPECT_EQ(0, whole.Left);
    EXPECT_EQ(7, whole.Right);
    EXPECT_EQ(8u, plain.GetWidth());
}

TEST(PageCrop, AutoSizeFitsPaper) {
    // 1000 x 1000 at 100 dpi, content (100, 100)-(499, 649): A6 (413 x 584)
    // fits upright and the page keeps exactly that size around it.
    TDIB img;
    make1(img, 1000, 1000, {}, 100);
    black_rect(img, 100, 100, 499, 649);
    img.AutoSize(0, 0, "a6", 0);
    EXPECT_EQ(413u, img.GetWidth());
    EXPECT_EQ(584u, img.GetHeight());
    EXPECT_EQ(0u, img.GetPixelValue(6, 17)) << "content starts 6 and 17 pixels in";
    EXPECT_EQ(1u, img.GetPixelValue(5, 17));
    EXPECT_EQ(1u, img.GetPixelValue(6, 16));

    // A paper smaller than the content (within the tolerance) is centred on
    // the content, not shifted away from it.
    TDIB small;
    make1(small, 1000, 1000, {}, 100);
    black_rect(small, 100, 100, 519, 689);
    small.AutoSize(0, 0, "A6", 10);
    EXPECT_EQ(413u, small.GetWidth());
    EXPECT_EQ(0u, small.GetPixelValue(0, 0));
    EXPECT_EQ(0u, small.GetPixelValue(412, 583));

    // Landscape A4 page at 100 dpi: the rotated fit covers the whole image.
    TDIB landscape;
    make1(landscape, 1169, 827, {}, 100);
    black_rect(landscape, 50, 50, 1099, 749);
    landscape.AutoSize(0, 0, "A4", 10);
    EXPECT_EQ(1169u, landscape.GetWidth());
    EXPECT_EQ(827u, landscape.GetHeight());

    TDIB none;  // no allowed format fits: nothing changes
    make1(none, 300, 300, {}, 100);
    black_rect(none, 10, 10, 50, 50);
    none.AutoSize(0, 0, "A0", 0);
    EXPECT_EQ(300u, none.GetWidth());
    none.AutoSize(0, 0.05f, "", 0);  // no formats: crop to the widened content
    EXPECT_EQ(51u, none.GetWidth());

    TDIB blank;  // a page without content is left alone
    make1(blank, 50, 50, {}, 100);
    blank.AutoSize(0, 0, "", 0);
    EXPECT_EQ(50u, blank.GetWidth());
}

TEST(PageCleanUp, BandsOutsideTheArea) {
    TDIB img;
    fill8(img, 6, 5, 200);
    img.SetPixelValue(0, 0, 10);
    img.SetPixelValue(5, 4, 10);
    img.SetPixelValue(2, 2, 10);
    img.CleanBorders({0, 0, 5, 4});  // the whole image: nothing to clean
    EXPECT_EQ(10u, img.GetPixelValue(0, 0));
    EXPECT_EQ(10u, img.GetPixelValue(5, 4));
    img.CleanBorders({1, 1, 4, 3});
    EXPECT_EQ(200u, img.GetPixelValue(0, 0));
    EXPECT_EQ(200u, img.GetPixelValue(5, 4));
    EXPECT_EQ(10u, img.GetPixelValue(2, 2));
}

TEST(PageTests, FrameAndInversion) {
    TDIB img;
    make1(img, 6, 4);
    EXPECT_FALSE(img.BorderIsBlack());
    EXPECT_FALSE(img.DetectInversion());
    black_rect(img, 0, 0, 5, 0);
    black_rect(img, 0, 3, 5, 3);
    black_rect(img, 0, 0, 0, 3);
    black_rect(img, 5, 0, 5, 3);
    EXPECT_TRUE(img.BorderIsBlack());
    EXPECT_TRUE(img.DetectInversion());  // 16 of 24 pixels black
    EXPECT_TRUE(img.AutoInvert());
    EXPECT_EQ(1u, img.GetPixelValue(0, 0));
    EXPECT_EQ(0u, img.GetPixelValue(2, 2));
    EXPECT_FALSE(img.AutoInvert());
}

TEST(PageColours, BackgroundAndForeground) {
    TDIB grey;
    make8(grey, 10, 1, {20, 20, 30, 30, 30, 200, 220, 220, 220, 230});
    EXPECT_EQ(220, grey.GetBackGroundColor());
    EXPECT_EQ(30, grey.GetForegroundColor());
    TDIB mono;
    make1(mono, 2, 2);
    EXPECT_EQ(1, mono.GetBackGroundColor());
    EXPECT_EQ(0, mono.GetForegroundColor());

    // Light red paper (255, 127, 127) with one black pixel: the colour
    // modes give hue 0, saturation 1 and luminosity 191 / 255.
    TDIB colour;
    make24(colour, 4, 1, 255, 127, 127);
    colour.SetPixelRGB(0, 0, 0);
    EXPECT_EQ(255 + 127 * 256 + 127 * 65536, colour.GetBackGroundColor()) << "red in the low byte";
    EXPECT_EQ(0, colour.GetForegroundColor());
    colour.CleanBorders({1, 0, 3, 0});
    EXPECT_EQ(uint32_t(255 + 127 * 256 + 127 * 65536), colour.GetPixelValue(0, 0));
}

TEST(PageRuns, SimilarPixels) {
    TDIB img;
    make8(img, 5, 1, {1, 1, 2, 2, 2});
    EXPECT_EQ(2, img.CountHSimilarPixels(0, 0));
    EXPECT_EQ(1, img.CountHSimilarPixels(4, 0));
    TDIB col;
    column(col, "1101110");
    EXPECT_EQ(2, col.CountVSimilarPixels(0, 0, 1));
    EXPECT_EQ(3, col.CountVSimilarPixels(0, 5, -1));
    EXPECT_EQ(4, col.CountVSimilarPixels(0, 3, 2));  // rows 3 and 5 match, row 7 does not exist
    expect_error("Invalid argument !", [&] { col.CountVSimilarPixels(0, 0, 0); });
    expect_error("Pixel or colour index out of range !", [&] { col.CountVSimilarPixels(0, 7, 1); });
}

TEST(BorderPaths, TopAndBottom) {
    struct row {
        const char *blacks;  // the column from the top, '1' black
        int32_t max_noise;
        int32_t top, bottom;
    } rows[] = {
        {"1110000000", 0, 3, 9},    // a plain border at the top
        {"0001000000", 0, 0, 9},    // white from the top, a short black run: nothing
        {"1101110000", 1, 6, 9},    // a gap of 1 bridged
        {"1101110000", 0, 2, 9},    // the same gap is too long for MaxNoise 0
        {"1100111000", -50, 7, 9},  // gap 2 <= half of 2 + 3
        {"1100010000", -50, 2, 9},  // gap 3 > half of 2 + 1
        {"0000000111", 0, 0, 6},
    };
    for (const row &r : rows) {
        TDIB img;
        column(img, r.blacks);
        std::vector<int32_t> path(1, -1);
        img.GetBlackBorderPathTop({0, 0, 0, 9}, r.max_noise, path);
        EXPECT_EQ(r.top, path[0]) << r.blacks << " " << r.max_noise;
        img.GetBlackBorderPathBottom({0, 0, 0, 9}, r.max_noise, path);
        EXPECT_EQ(r.bottom, path[0]) << r.blacks << " " << r.max_noise;
    }
    TDIB img;
    column(img, "1100");
    std::vector<int32_t> shorter;
    expect_error("Invalid argument !", [&] { img.GetBlackBorderPathTop({0, 0, 0, 3}, 0, shorter); });
    std::vector<int32_t> path(4);
    expect_error("Invalid rect !", [&] { img.GetBlackBorderPathTop({0, 0, 0, 4}, 0, path); });
    TDIB grey;
    fill8(grey, 2, 2, 0);
    expect_error("This operation requires 1 bits per pixel images", [&] {
        grey.GetBlackBorderPathBottom({0, 0, 1, 1}, 0, path);
    });
}

TEST(GlyphShapes, MinusAndSlashes) {
    TDIB minus;
    make1(minus, 10, 5);
    black_rect(minus, 0, 2, 9, 2);
    EXPECT_DOUBLE_EQ(100.0, IsMinus(minus));
    EXPECT_LT(IsSlash(minus), 30.0);

    TDIB slash;
    make1(slash, 8, 8);
    for (int32_t i = 0; i < 8; ++i) slash.SetPixelValue(i, 7 - i, 0);
    EXPECT_NEAR(100.0 * 7 / std::sqrt(128.0), IsSlash(slash), 1e-9) << "the walk leaves out its first end";
    EXPECT_LT(IsBackSlash(slash), 20.0);

    TDIB grey;
    fill8(grey, 4, 4, 0);
    expect_error("This operation requires 1 bit per pixel bitmap !", [&] { IsMinus(grey); });
}
