// Shifts, crops, borders, sub-images and pasting.
#include <gtest/gtest.h>

#include "tone_fixtures.h"

using namespace tonetest;

namespace {

// A w x h 8-bit image whose pixel (x, y) is 10 y + x.
void numbered(TDIB &image, int32_t w, int32_t h) {
    // Each value encodes its position, so 32 in a result means row 3, column 2.
    make8(image, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) image.SetPixelValue(x, y, uint32_t(10 * y + x));
}

}  // namespace

TEST(Shifts, VerticalAndHorizontal) {
    // A negative delta moves the rows up. Vacated rows take the background 255, and a shift of at
    // least the height (5 or -9) fills every row.
    struct row {
        int32_t delta;
        std::vector<uint32_t> column;  // column 0 after the shift
    } rows[] = {{-2, {20, 30, 40, 255, 255}},
                {2, {255, 255, 0, 10, 20}},
                {5, {255, 255, 255, 255, 255}},
                {-9, {255, 255, 255, 255, 255}},
                {0, {0, 10, 20, 30, 40}}};
    for (const row &r : rows) {
        // Shifts change the image in place, so each case starts from a fresh image.
        TDIB img;
        numbered(img, 3, 5);
        img.ShiftVertical(r.delta, 255);
        std::vector<uint32_t> col;
        for (int32_t y = 0; y < 5; ++y) col.push_back(img.GetPixelValue(0, y));
        EXPECT_EQ(r.column, col) << r.delta;
    }
    TDIB img;
    numbered(img, 4, 1);
    // Shifting right by 1 with background 9 gives {9, 0, 1, 2}; a shift of -100 exceeds the width
    // and fills every pixel with 7.
    img.ShiftHorizontal(1, 9);
    EXPECT_EQ((std::vector<uint32_t>{9, 0, 1, 2}), values(img));
    img.ShiftHorizontal(-100, 7);
    EXPECT_EQ((std::vector<uint32_t>{7, 7, 7, 7}), values(img));

    // A colour background is the whole colour, not its low byte.
    TDIB colour;
    make24(colour, 2, 2, 0, 0, 0);
    colour.ShiftVertical(1, 0x123456);
    colour.ShiftHorizontal(-1, 0x654321);
    EXPECT_EQ(0x123456u, colour.GetPixelValue(0, 0));
    EXPECT_EQ(0x654321u, colour.GetPixelValue(1, 1));
    EXPECT_EQ(0u, colour.GetPixelValue(0, 1));

    TDIB mono;
    // A 12 x 2 one-bit image of zeros; shifting right by 3 fills columns 0..2 with bit 1.
    make1(mono, 12, 2, std::string(24, '0'));
    mono.ShiftHorizontal(3, 1);
    EXPECT_EQ(1u, mono.GetPixelValue(2, 1));
    EXPECT_EQ(0u, mono.GetPixelValue(3, 1));
}

TEST(Crops, RectangleAndErrors) {
    TDIB img;
    numbered(img, 10, 10);
    img.SetXResolution(300);
    // Edges are inclusive: left 2, top 3, right 5, bottom 4 give width 5 - 2 + 1 = 4 and height 2.
    img.Crop({2, 3, 5, 4});
    ASSERT_EQ(4u, img.GetWidth());
    ASSERT_EQ(2u, img.GetHeight());
    EXPECT_EQ((std::vector<uint32_t>{32, 33, 34, 35, 42, 43, 44, 45}), values(img));
    // The resolution carries over to the cropped image.
    EXPECT_EQ(300, img.GetXResolution());

    numbered(img, 10, 10);
    img.Crop({0, 0, 9, 9});
    EXPECT_EQ(10u, img.GetWidth());
    // Negative edges are clamped to 0, so {-3, -1, 1, 0} keeps columns 0..1 of row 0.
    img.Crop({-3, -1, 1, 0});  // negative edges count from 0
    ASSERT_EQ(2u, img.GetWidth());
    ASSERT_EQ(1u, img.GetHeight());
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), values(img));

    numbered(img, 10, 10);
    const std::vector<uint32_t> before = values(img);
    // The rejected rectangles have a right or bottom edge past the image, a reversed edge, or lie
    // wholly at negative positions.
    for (TRect bad : {TRect{0, 0, 10, 9}, TRect{0, 0, 9, 10}, TRect{5, 0, 4, 9}, TRect{0, 5, 9, 4},
                      TRect{-5, -5, -1, -1}})
        expect_error("Invalid crop area!", [&] { img.Crop(bad); });
    // A rejected crop leaves the pixels unchanged.
    EXPECT_EQ(before, values(img));

    TDIB mono;
    make1(mono, 20, 3, std::string(60, '0'));
    mono.SetPixelValue(13, 1, 1);
    // The crop starts at bit 9, not on a byte boundary, so pixel 13 moves to column 13 - 9 = 4.
    mono.Crop({9, 1, 17, 1});
    ASSERT_EQ(9u, mono.GetWidth());
    EXPECT_EQ(1u, mono.GetPixelValue(4, 0));
    EXPECT_EQ(0u, mono.GetPixelValue(3, 0));
}

TEST(Crops, Trapezoid) {
    TDIB img;
    fill8(img, 10, 4, 0);
    // The corners span x 0..9 and y 0..3, so the size is unchanged. Left of the edge from (2, 0)
    // to (0, 3) is painted 200: two pixels in rows 0 and 1, one in row 2, and none in row 3.
    img.CropTrapezoid({2, 0}, {9, 0}, {9, 3}, {0, 3}, 200);
    ASSERT_EQ(10u, img.GetWidth());
    ASSERT_EQ(4u, img.GetHeight());
    std::vector<uint32_t> first_cols;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 3; ++x) first_cols.push_back(img.GetPixelValue(x, y));
    EXPECT_EQ((std::vector<uint32_t>{200, 200, 0, 200, 200, 0, 200, 0, 0, 0, 0, 0}), first_cols);

    fill8(img, 10, 10, 0);
    // Corners forming a rectangle crop to its 5 x 5 bounding box with no fill.
    img.CropTrapezoid({2, 3}, {6, 3}, {6, 7}, {2, 7}, 200);  // a rectangle: nothing painted
    ASSERT_EQ(5u, img.GetWidth());
    ASSERT_EQ(5u, img.GetHeight());
    for (uint32_t v : values(img)) ASSERT_EQ(0u, v);

    fill8(img, 10, 10, 0);
    // A corner past the image raises the error before any pixel is painted.
    expect_error("Invalid crop area!", [&] { img.CropTrapezoid({0, 0}, {12, 0}, {12, 5}, {0, 5}, 200); });
    for (uint32_t v : values(img)) ASSERT_EQ(0u, v) << "nothing painted before the error";
}

// Corners two thousand million pixels off the image: all four edges are that
// long, yet only the part inside the 10 x 10 image may be walked.  Its
// nearly straight edges leave the image untouched but for the bottom one,
// which falls by one pixel over its length and so paints row 9.
TEST(Crops, TrapezoidWithFarCornersWalksOnlyTheImage) {
    constexpr int32_t far = 2000000000;
    TDIB img;
    fill8(img, 10, 10, 0);
    // The corners' bounding box covers the whole image, so the size stays 10 x 10.
    img.CropTrapezoid({-far, -far}, {8, -far + 1}, {9, 8}, {-far + 1, 9}, 200);
    ASSERT_EQ(10u, img.GetWidth());
    ASSERT_EQ(10u, img.GetHeight());
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(y == 9 ? 200u : 0u, img.GetPixelValue(x, y)) << x << "," << y;
}

TEST(Borders, AddBorder) {
    TDIB img;
    numbered(img, 4, 3);
    // A border of 2 turns 4 x 3 into 8 x 7, and the original sits offset by (2, 2).
    img.AddBorder(2, 99);
    ASSERT_EQ(8u, img.GetWidth());
    ASSERT_EQ(7u, img.GetHeight());
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 5;
            ASSERT_EQ(inside ? uint32_t(10 * (y - 2) + x - 2) : 99u, img.GetPixelValue(x, y))
                << x << "," << y;
        }
    expect_error("Invalid argument !", [&] { img.AddBorder(-1, 0); });
}

TEST(SubImages, InsideOutsideAndErrors) {
    TDIB img;
    numbered(img, 5, 5);
    // With true, the parts of the rectangle outside the image are padded with 255, giving a 4 x 4
    // result whose bottom-right 2 x 2 holds 0, 1, 10, 11. With false, the rectangle is clipped to
    // the image.
    auto blank = img.GetSubImage({-2, -2, 1, 1}, true);
    ASSERT_EQ(4u, blank->GetWidth());
    EXPECT_EQ(
        (std::vector<uint32_t>{255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 1, 255, 255, 10, 11}),
        values(*blank));
    auto clipped = img.GetSubImage({-2, -2, 1, 1}, false);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 10, 11}), values(*clipped));
    auto inner = img.GetSubImage({1, 2, 2, 2}, true);
    EXPECT_EQ((std::vector<uint32_t>{21, 22}), values(*inner));

    // A reversed rectangle is always rejected, while one wholly outside is rejected only when
    // clipping.
    expect_error("Invalid rect !", [&] { img.GetSubImage({3, 0, 1, 1}, true); });
    expect_error("Invalid rect !", [&] { img.GetSubImage({7, 7, 9, 9}, false); });
    auto far = img.GetSubImage({7, 7, 8, 8}, true);
    EXPECT_EQ((std::vector<uint32_t>{255, 255, 255, 255}), values(*far));

    TDIB colour;
    make24(colour, 3, 2, 0, 0, 0);
    colour.SetPixelValue(2, 1, 0x123456);
    // In 24-bit images the padding is 0xFFFFFF.
    auto piece = colour.GetSubImage({1, 1, 3, 2}, true);
    EXPECT_EQ((std::vector<uint32_t>{0, 0x123456, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}), values(*piece));
}

TEST(Pasting, MergeClipsAndSkipsTransparent) {
    TDIB img, mark;
    fill8(img, 4, 3, 0);
    make8(mark, 2, 2, {5, 6, 7, 8});
    // At (3, -1) only the mark pixel at (0, 1), value 7, lands inside, at (3, 0).
    img.Merge(mark, 3, -1);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0}), values(img));
    // Pixels equal to the transparent value 6 are skipped; 5, 7 and 8 land at (0, 1), (0, 2) and
    // (1, 2).
    img.MergeTransparent(mark, 0, 1, 6);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 7, 5, 0, 0, 0, 7, 8, 0, 0}), values(img));
    TDIB clear;
    fill8(clear, 2, 2, 9);
    const std::vector<uint32_t> before = values(img);
    img.MergeTransparent(clear, 0, 0, 9);
    EXPECT_EQ(before, values(img));
}
