// Flips, canvas resizing, scaling and rotations.
#include <cmath>

#include "processing_fixtures.h"

using namespace proctest;

namespace {

// Gives the largest value a pixel of this depth can store. 16 bits keeps only 15 value bits
// (0x7FFF), 24 bits gives 0xFFFFFF, and smaller depths give (1 << bits) - 1, e.g. 15 for 4 bits.
// 32 is handled separately because shifting a 32-bit 1 by 32 is undefined.
uint32_t value_mask(int bits) {
    return bits >= 32 ? 0xFFFFFFFFu : bits == 24 ? 0xFFFFFFu : bits == 16 ? 0x7FFFu : (1u << bits) - 1;
}
// Any bit count not listed falls through to the 32-bit format.
TPixelFormat format_of(int bits) {
    switch (bits) {
        case 1:
            return pf1bit;
        case 4:
            return pf4bit;
        case 8:
            return pf8bit;
        case 16:
            return pf16bit;
        case 24:
            return pf24bit;
        default:
            return pf32bit;
    }
}

}  // namespace

// Widths 10, 7 and 1 cover rows whose last byte is partly filled at small depths, as well as a
// single-pixel row. The seed bits x 100 + width gives each combination different content, masked
// to values the depth can hold. A horizontal flip must send x to width - 1 - x, a vertical flip
// must send row 0 to row 2, and flipping twice must restore the image.
TEST(Flips, EveryDepthMirrorsAndRestores) {
    for (int bits : {1, 4, 8, 16, 24, 32})
        for (int width : {10, 7, 1}) {
            TDIB image;
            image.New(width, 3, format_of(bits), 72, 72);
            scramble(image, uint32_t(bits * 100 + width), value_mask(bits));
            const auto before = values(image);
            image.FlipHorizontal();
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(size_t(before[size_t(y * width + width - 1 - x)]), image.GetPixelValue(x, y))
                        << bits << " bits, width " << width;
            image.FlipHorizontal();
            EXPECT_EQ(before, values(image)) << bits;
            image.FlipVertical();
            EXPECT_EQ(uint32_t(before[0]), image.GetPixelValue(0, 2)) << bits;
            image.FlipVertical();
            EXPECT_EQ(before, values(image)) << bits;
        }
}

// Ten 1-bit pixels fill byte 0 and the top two bits of byte 1, so the low six bits (0x3F) of byte
// 1 are padding. Although the image was filled with 0, those padding bits must read 1 (white)
// after the flip, on both rows.
TEST(Flips, PaddingBitsOfOneBitRowsTurnWhite) {
    TDIB image;
    image.New(10, 2, pf1bit, 72, 72);
    image.FillAll(0);
    image.SetPixelValue(0, 0, 1);
    image.FlipHorizontal();
    EXPECT_EQ(1u, image.GetPixelValue(9, 0));
    EXPECT_EQ(0u, image.GetPixelValue(0, 0));
    EXPECT_EQ(0x3F, image.LineBits()[0][1] & 0x3F);
    EXPECT_EQ(0x3F, image.LineBits()[1][1] & 0x3F);
}

// The image is 3x2 at 150 dpi. Growing it to 5x4 with fill 255 keeps the old pixels at the top
// left. Every byte of the new rows, padding included, must hold 255. The handle and the resolution
// must stay the same, so the resize happens in place. Shrinking to 2x1 keeps only 1 and 2.
TEST(Resize, KeepsTopLeftAndFillsEveryNewByte) {
    TDIB image;
    grey(image, 3, {1, 2, 3, 4, 5, 6}, 150);
    const ANPR_HGLOBAL handle = image.GetHandle();
    image.Resize(5, 4, 255);
    EXPECT_EQ((std::vector<int>{1,   2,   3,   255, 255, 4,   5,   6,   255, 255,
                                255, 255, 255, 255, 255, 255, 255, 255, 255, 255}),
              values(image));
    for (int y = 2; y < 4; ++y)
        for (uint32_t i = 0; i < image.BytesPerLine(); ++i) EXPECT_EQ(255, image.LineBits()[y][i]);
    EXPECT_EQ(handle, image.GetHandle());
    EXPECT_EQ(150, image.GetXResolution());
    image.Resize(2, 1, 0);
    EXPECT_EQ((std::vector<int>{1, 2}), values(image));

    // New columns inside the last byte of a 1-bit row take the fill too.
    TDIB mono1;
    mono(mono1, {"###", "#.#"});
    // For 1 bit, the fill 0xFF sets the new pixels to value 1, which is white ('.') in the
    // standard palette. A zero width must be rejected.
    mono1.Resize(5, 3, 0xFF);
    EXPECT_EQ((std::vector<std::string>{"###..", "#.#..", "....."}), mono_rows(mono1));
    expect_error("Invalid argument !", [&] { mono1.Resize(0, 3, 0); });
}

// Doubling with nearest neighbour turns each source pixel into a 2x2 block, and halving again
// recovers the original exactly. With box averaging, each output pixel averages a 2x2 block and
// rounds to nearest: 60.25 -> 60, 7.25 -> 7, 0.75 -> 1.
TEST(Scale, NearestNeighbourAndBoxAverage) {
    TDIB image;
    grey(image, 3, {1, 2, 3, 4, 5, 6});
    image.Scale(6, 4, false);
    EXPECT_EQ((std::vector<int>{1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6}),
              values(image));
    image.Scale(3, 2, false);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), values(image));

    TDIB box;
    grey(box, 4, {0, 10, 20, 21, 30, 40, 100, 100, 7, 7, 0, 1, 7, 8, 1, 1});
    box.Scale(2, 2, true);
    // (0+10+30+40)/4 = 20, (20+21+100+100)/4 = 60.25, 7.25, 0.75
    EXPECT_EQ((std::vector<int>{20, 60, 7, 1}), values(box));

    // Colours are averaged per channel: 127.5 goes to the even 128.
    TDIB c;
    // Red and blue are averaged per channel, and a zero target width is rejected.
    colour(c, 2, 1, {255, 0, 0});
    put(c, 1, 0, {0, 0, 255});
    c.Scale(1, 1, true);
    EXPECT_EQ((rgb{128, 0, 128}), get(c, 0, 0));
    expect_error("Invalid argument !", [&] { c.Scale(0, 1, true); });
}

// Going from 300 to 150 dpi halves the pixel counts: 3000 -> 1500 and 4 -> 2, so the width stays
// 10 inches. A zero resolution is rejected, and so is an image whose own resolution is 0.
TEST(Resample, KeepsThePhysicalSize) {
    TDIB image;
    image.New(3000, 4, pf8bit, 300, 300);
    image.Resample(150, 150, false);
    EXPECT_EQ(1500u, image.GetWidth());
    EXPECT_EQ(2u, image.GetHeight());
    EXPECT_EQ(150, image.GetXResolution());
    EXPECT_EQ(150, image.GetYResolution());
    expect_error("Invalid argument !", [&] { image.Resample(0, 150, false); });
    TDIB nodpi;
    nodpi.New(10, 10, pf8bit, 0, 0);
    expect_error("Invalid argument !", [&] { nodpi.Resample(100, 100, true); });
}

// Fitting 200x100 into 100x100 scales by 0.5 to 100x50, centred on rows 25..74. The rest of the
// target becomes 255, not its old 9, so the target is cleared to white first.
TEST(ScaleAndCenterTo, FitsAndCentres) {
    TDIB source, target;
    flat(source, 200, 100, 0);
    flat(target, 100, 100, 9);
    source.ScaleAndCenterTo(TRect{0, 0, 199, 99}, target);
    for (int y = 0; y < 100; ++y) EXPECT_EQ(y >= 25 && y <= 74 ? 0u : 255u, target.GetPixelValue(50, y)) << y;

    // A one-pixel column into a larger target: the column is repeated.
    std::vector<int> px;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 8; ++x) px.push_back(x == 5 ? 10 * y : 200);
    grey(source, 8, px);
    flat(target, 8, 20, 0);
    // A 1x10 column into 8x20 is limited by the height (20 / 10 = 2), giving a 2x20 strip centred
    // at columns (8 - 2) / 2 = 3 and 4. Each source row appears twice (y / 2).
    source.ScaleAndCenterTo(TRect{5, 0, 5, 9}, target);
    for (int y = 0; y < 20; ++y) {
        EXPECT_EQ(uint32_t(10 * (y / 2)), target.GetPixelValue(3, y));
        EXPECT_EQ(uint32_t(10 * (y / 2)), target.GetPixelValue(4, y));
        EXPECT_EQ(255u, target.GetPixelValue(2, y));
    }
    // A rectangle reaching x = 8 on an 8-wide source is rejected, and so is a target of another
    // depth.
    expect_error("Invalid rect !", [&] { source.ScaleAndCenterTo(TRect{5, 0, 8, 9}, target); });
    TDIB colour24;
    colour24.New(4, 4, pf24bit, 72, 72);
    expect_error("This operation requires same bit per pixel bitmap !", [&] {
        source.ScaleAndCenterTo(TRect{0, 0, 1, 1}, colour24);
    });
}

// On the 3x2 image 1..6, Rotate90 is clockwise: the result is 2x3 rows 4 1 / 5 2 / 6 3, and the x
// and y resolutions swap. Rotate270 undoes it. Rotate270 from the start gives 3 6 / 2 5 / 1 4, and
// Rotate180 reverses the pixel order.
TEST(Rotations, QuarterTurns) {
    TDIB image;
    grey(image, 3, {1, 2, 3, 4, 5, 6});
    image.SetXResolution(300);
    image.SetYResolution(100);
    image.Rotate90();
    ASSERT_EQ(2u, image.GetWidth());
    EXPECT_EQ((std::vector<int>{4, 1, 5, 2, 6, 3}), values(image));
    EXPECT_EQ(100, image.GetXResolution());
    EXPECT_EQ(300, image.GetYResolution());
    image.Rotate270();
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), values(image));
    EXPECT_EQ(300, image.GetXResolution());
    image.Rotate270();
    EXPECT_EQ((std::vector<int>{3, 6, 2, 5, 1, 4}), values(image));
    image.Rotate90();
    image.Rotate180();
    EXPECT_EQ((std::vector<int>{6, 5, 4, 3, 2, 1}), values(image));
    image.Rotate180();
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), values(image));

    TDIB mono1;
    mono(mono1, {"#..", "..."});
    mono1.SetPaletteEntry(0, 0x0000FF);
    // Clockwise, the new row 0 is old column 0 read bottom to top: (1, 0), so values start 1, 0.
    // The custom colour of palette entry 0 must survive the rotation.
    mono1.Rotate90();
    EXPECT_EQ((std::vector<int>{1, 0, 1, 1, 1, 1}), values(mono1));
    EXPECT_EQ(0x0000FFu, mono1.GetPaletteEntry(0) & 0xFFFFFF);
}

TEST(Rotations, AnyAngle) {
    TDIB image;
    image.New(9, 6, pf8bit, 72, 72);
    scramble(image, 31, 255);
    const auto before = values(image);
    // Angle 0 must leave the pixels unchanged, with or without resizing.
    image.Rotate(0, false, 0);
    EXPECT_EQ(before, values(image));
    image.Rotate(0, true, 0);
    EXPECT_EQ(before, values(image));

    TDIB wide;
    wide.New(100, 50, pf8bit, 72, 72);
    // The bounding box of 100x50 turned by 30 degrees is 100 cos30 + 50 sin30 = 111.6 by 100 sin30
    // + 50 cos30 = 93.3. The test expects 111 x 93, so fractions are dropped.
    wide.Rotate(30, true, 0);
    EXPECT_EQ(111u, wide.GetWidth());
    EXPECT_EQ(93u, wide.GetHeight());

    TDIB quarter;
    quarter.New(40, 20, pf8bit, 72, 72);
    quarter.Rotate(90, true, 0);
    EXPECT_NEAR(20, int(quarter.GetWidth()), 1);
    EXPECT_NEAR(40, int(quarter.GetHeight()), 1);

    // Without resizing the corners fall outside the turned picture.
    TDIB square;
    // The 21x21 square turned 45 degrees in place still covers the centre and the top middle (10,
    // 0), which keep 10. The uncovered corners take the fill 255.
    flat(square, 21, 21, 10);
    square.Rotate(45, false, 255);
    EXPECT_EQ(21u, square.GetWidth());
    EXPECT_EQ(255u, square.GetPixelValue(0, 0));
    EXPECT_EQ(255u, square.GetPixelValue(20, 20));
    EXPECT_EQ(10u, square.GetPixelValue(10, 10));
    EXPECT_EQ(10u, square.GetPixelValue(10, 0));

    // A positive angle turns clockwise: the top-right corner moves down.
    TDIB dot;
    // The dot at the middle of the right edge (10, 5) must land at the middle of the bottom (5,
    // 10) after 90 degrees. A NaN angle is rejected.
    flat(dot, 11, 11, 0);
    dot.SetPixelValue(10, 5, 200);
    dot.Rotate(90, false, 0);
    EXPECT_EQ(200u, dot.GetPixelValue(5, 10));
    expect_error("Invalid argument !", [&] { dot.Rotate(NAN, false, 0); });
}
