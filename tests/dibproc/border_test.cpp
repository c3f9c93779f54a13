// Border detection: hole-tolerant line tests, frames, profile changes and
// fitted border lines.
#include <gtest/gtest.h>

#include "tone_fixtures.h"

using namespace tonetest;

namespace {

// A w x h 1-bit page, white, with the pixels of the rectangle black.
void black_rect(TDIB &image, int32_t l, int32_t t, int32_t r, int32_t b) {
    for (int32_t y = t; y <= b; ++y)
        for (int32_t x = l; x <= r; ++x) image.SetPixelValue(x, y, 0);
}

// A white page inside a black frame `frame` pixels wide.
void framed(TDIB &image, int bits, int32_t w, int32_t h, int32_t frame) {
    if (bits == 1)
        make1(image, w, h);
    else if (bits == 8)
        fill8(image, w, h, 255);
    else
        make24(image, w, h, 255, 255, 255);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (x < frame || y < frame || x >= w - frame || y >= h - frame) image.SetPixelValue(x, y, 0);
}

void expect_rect(const TRect &expected, const TRect &got) {
    EXPECT_EQ(expected.Left, got.Left);
    EXPECT_EQ(expected.Top, got.Top);
    EXPECT_EQ(expected.Right, got.Right);
    EXPECT_EQ(expected.Bottom, got.Bottom);
}

}  // namespace

TEST(BorderLines, FramesAtEveryDepth) {
    for (int bits : {1, 8, 24}) {
        SCOPED_TRACE(bits);
        TDIB img;
        framed(img, bits, 100, 60, 5);
        expect_rect({5, 5, 94, 54}, img.FindBlackBorder(50, 0));
    }
    TDIB img;
    fill8(img, 30, 20, 255);
    expect_rect({0, 0, 29, 19}, img.FindBorder8Bit(10, 128, 255, 0));
    TDIB colour;
    colour.New(4, 4, pf16bit, 0, 0);
    expect_rect({0, 0, 3, 3}, colour.FindBlackBorder(50, 0));
}

TEST(BorderLines, HolesAndLimits) {
    TDIB img;
    framed(img, 8, 40, 20, 5);
    for (int32_t y = 0; y < 20; ++y) img.SetPixelValue(3, y, 255);  // a white gap in the frame
    struct row {
        double percent;
        int32_t holes;
        int32_t left;
    } rows[] = {{30, 0, 3}, {30, 1, 5}, {30, 5, 5}};
    for (const row &r : rows)
        EXPECT_EQ(r.left, img.FindBorderLeft8Bit(r.percent, 128, 255, r.holes)) << r.holes;

    // At 300 dpi a negative MaxHoles tolerates 12 lines.
    TDIB page;
    fill8(page, 40, 10, 255, 300);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x : {0, 13, 27}) page.SetPixelValue(x, y, 0);
    EXPECT_EQ(14, page.FindBorderLeft8Bit(0, 128, 255, -1));
    EXPECT_EQ(1, page.FindBorderLeft8Bit(0, 128, 255, 11));
    EXPECT_EQ(26, page.FindBorderRight8Bit(0, 128, 255, -1));
    EXPECT_EQ(39, page.FindBorderRight8Bit(0, 128, 255, 11));

    // Percent 0: one light pixel spoils the line; 10 % of 10 allows one.
    TDIB col;
    fill8(col, 5, 10, 255);
    for (int32_t y = 1; y < 10; ++y) col.SetPixelValue(0, y, 0);
    EXPECT_EQ(0, col.FindBorderLeft8Bit(0, 128, 255, 0));
    EXPECT_EQ(1, col.FindBorderLeft8Bit(10, 128, 255, 0));
}

TEST(BorderLines, WhiteMarginsAroundContent) {
    TDIB mono;
    make1(mono, 40, 30);
    black_rect(mono, 10, 5, 19, 14);
    expect_rect({10, 5, 19, 14}, mono.FindWhiteBorder(0, 0));
    TDIB grey;
    fill8(grey, 40, 30, 250);
    black_rect(grey, 10, 5, 19, 14);
    expect_rect({10, 5, 19, 14}, grey.FindWhiteBorder(0, 0));
    TDIB colour;
    make24(colour, 40, 30, 255, 255, 255);
    black_rect(colour, 10, 5, 19, 14);
    expect_rect({10, 5, 19, 14}, colour.FindWhiteBorder(0, 0));
}

TEST(BorderLines, CountersCheckTheirArguments) {
    TDIB grey, colour;
    make8(grey, 3, 2, {0, 5, 10, 15, 20, 25});
    make24(colour, 3, 2, 255, 255, 255);
    EXPECT_EQ(2, grey.CountVGrayPixelInRange(1, 5, 25));
    EXPECT_EQ(2, grey.CountHGrayPixelInRange(1, 16, 25));
    EXPECT_EQ(2, colour.CountVColorPixelInRange(2, 254, 254));
    EXPECT_EQ(0, colour.CountHColorPixelInRange(0, 0, 253));
    expect_error("Pixel or colour index out of range !", [&] { grey.CountVGrayPixelInRange(3, 0, 255); });
    expect_error("Pixel or colour index out of range !", [&] { grey.CountHGrayPixelInRange(-1, 0, 255); });
    expect_error("Pixel or colour index out of range !", [&] { colour.CountHColorPixelInRange(2, 0, 255); });
    expect_error("This operation requires 8 bit per pixel bitmap !",
                 [&] { colour.CountVGrayPixelInRange(0, 0, 9); });
    expect_error("This operation requires 24 bit per pixel bitmap !",
                 [&] { grey.CountVColorPixelInRange(0, 0, 9); });
    expect_error("This operation requires 1 bit per pixel bitmap !",
                 [&] { grey.FindBorderLeft1Bit(5, 1, 0); });
}

TEST(BorderLines, SoftBorderStaysInsideTheImage) {
    TDIB img;
    framed(img, 8, 40, 40, 5);
    for (int32_t y = 5; y < 35; ++y)
        for (int32_t x = 5; x < 35; ++x) img.SetPixelValue(x, y, (x + y) % 2 ? 150 : 250);
    // The hard border is 5..34 on every side.  Each walk starts on its
    // textured line (variance 2500); the next line out lies in the frame
    // (variance 0, at most half of 2500), so the side ends one line beyond
    // that one: 3 and 36.
    expect_rect({5, 5, 34, 34}, img.FindBlackBorder(50.0, 10));
    expect_rect({3, 3, 36, 36}, img.FindBlackBorderSoft());
    // All border: the hard rectangle is reversed (no content) and the soft
    // one keeps it rather than walking lines outside the image.
    TDIB black;
    fill8(black, 10, 10, 0);
    expect_rect({10, 10, -1, -1}, black.FindBlackBorderSoft());
}

TEST(BorderChange, ProfileDropsAndRises) {
    // Columns 0 and 1 black over the middle third, column 2 for 20 rows:
    // the black profile reads 100, 100, 20, 0, ...
    TDIB img;
    make1(img, 20, 300, {}, 100);
    black_rect(img, 0, 100, 1, 199);
    black_rect(img, 2, 100, 2, 119);
    EXPECT_EQ(2, img.FindBorderChangeLeft(50, 0.1, true));
    EXPECT_EQ(0, img.FindBorderChangeLeft(50, 0.1, false));
    EXPECT_EQ(19, img.FindBorderChangeRight(50, 0.1, true)) << "nothing found on the right";

    TDIB mirrored;
    make1(mirrored, 20, 300, {}, 100);
    black_rect(mirrored, 18, 100, 19, 199);
    black_rect(mirrored, 17, 100, 17, 119);
    EXPECT_EQ(17, mirrored.FindBorderChangeRight(50, 0.1, true));

    TDIB rows;
    make1(rows, 300, 20, {}, 100);
    black_rect(rows, 100, 0, 199, 1);
    black_rect(rows, 100, 2, 119, 2);
    black_rect(rows, 100, 18, 199, 19);
    black_rect(rows, 100, 17, 119, 17);
    const TRect r = rows.FindBorderChange(50, 0.1, true);
    EXPECT_EQ(2, r.Top);
    EXPECT_EQ(17, r.Bottom);

    // A zone deeper than the image is kept inside it.
    EXPECT_EQ(2, img.FindBorderChangeLeft(50, 10.0, true));
    TDIB grey;
    fill8(grey, 8, 8, 255, 100);
    EXPECT_EQ(0, grey.FindBorderChangeLeft(50, 10.0, true));
    EXPECT_EQ(7, grey.FindBorderChangeBottom(50, 10.0, true));
}

TEST(LineBorder, FittedVerticalAndHorizontalLines) {
    TDIB img;
    make1(img, 60, 200, {}, 100);
    black_rect(img, 12, 0, 12, 199);
    black_rect(img, 47, 0, 47, 199);
    EXPECT_EQ(12, img.FindLineBorderLeft(0.3, 50));
    EXPECT_EQ(47, img.FindLineBorderRight(0.3, 50));
    EXPECT_EQ(0, img.FindLineBorderLeft(0.3, 99)) << "too few strips see the line";

    TDIB wide;
    make1(wide, 200, 60, {}, 100);
    black_rect(wide, 0, 12, 199, 12);
    black_rect(wide, 0, 47, 199, 47);
    EXPECT_EQ(12, wide.FindLineBorderTop(0.3, 50));
    EXPECT_EQ(47, wide.FindLineBorderBottom(0.3, 50));

    TDIB plain;
    make1(plain, 60, 200);  // no resolution: no zone, no endless strips
    black_rect(plain, 12, 0, 12, 199);
    EXPECT_EQ(0, plain.FindLineBorderLeft(0.3, 50));
    EXPECT_EQ(199, plain.FindLineBorderBottom(0.3, 50));
}
