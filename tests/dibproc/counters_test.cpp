// Content tests and pixel counters: whole-image tests, row and column
// counts, segment counters of every depth (clipped to the image), the ray
// and the pattern writer.
#include <gtest/gtest.h>

#include "pixel_fixtures.h"

using namespace pixel_fixtures;

namespace {

TEST(IsBlank, OneBitCountsWhiteByPalette) {
    TDIB image;
    mono(image, {"#.........", ".........."});  // 19 of 20 white
    EXPECT_TRUE(image.IsBlank(95.0f));
    EXPECT_FALSE(image.IsBlank(97.5f));  // 19.5 rounds to the even 20
    EXPECT_TRUE(image.IsBlank(0.0f));
    // White at index 0: an all-zero bitmap is fully white.
    TDIB inverted;
    inverted.New(9, 3, pf1bit, 72, 72);
    inverted.SetPaletteEntry(0, 0xFFFFFF);
    inverted.SetPaletteEntry(1, 0);
    EXPECT_TRUE(inverted.IsBlank(100.0f));
    EXPECT_FALSE(inverted.IsBlack(5.0f));
}

TEST(IsBlank, GreyAndColourSplitAtOtsu) {
    TDIB page;
    grey(page, {{250, 250, 250, 250}, {250, 20, 250, 250}});  // 7 of 8 light
    EXPECT_TRUE(page.IsBlank(87.5f));
    EXPECT_FALSE(page.IsBlank(93.75f));  // 7.5 rounds to 8
    TDIB colour;
    uniform_rgb(colour, 4, 2, 240, 240, 240);
    colour.SetPixelRGB(0, 0, 0);
    EXPECT_TRUE(colour.IsBlank(87.5f));
    EXPECT_FALSE(colour.IsBlank(93.75f));
    EXPECT_EQ(colour.GetPixelRGB(1, 0) & 0xFFFFFF, 0xF0F0F0u);  // the image itself is not converted
    // Depths without a rule count no white pixel.
    TDIB nibbles;
    nibbles.New(2, 2, pf4bit, 72, 72);
    EXPECT_TRUE(nibbles.IsBlank(0.0f));
    EXPECT_FALSE(nibbles.IsBlank(20.0f));
}

TEST(IsBlack, OneBitOnly) {
    TDIB image;
    mono(image, {"###", "##."});
    EXPECT_TRUE(image.IsBlack(83.0f));
    EXPECT_TRUE(image.IsBlack(90.0f));  // 5.4 rounds to 5
    EXPECT_FALSE(image.IsBlack(92.0f));
    TDIB g;
    uniform_grey(g, 2, 2, 0);
    EXPECT_THROW(g.IsBlack(50.0f), EDIBError);
}

TEST(RowCounts, OneBitMasksPaddingBitsOfTheLastByte) {
    TDIB image;
    image.New(13, 2, pf1bit, 72, 72);
    image.LineBits()[0][0] = 0xFF;
    image.LineBits()[0][1] = 0xFF;  // 5 pixels + 3 padding bits set
    EXPECT_EQ(image.CountHOnePixel1Bit(0), 13);
    EXPECT_EQ(image.CountVOnePixel1Bit(12), 1);
    EXPECT_EQ(image.CountVOnePixel1Bit(0), 1);
    EXPECT_THROW(image.CountHOnePixel1Bit(2), EDIBError);
    EXPECT_THROW(image.CountVOnePixel1Bit(13), EDIBError);

    TDIB g;
    grey(g, {{0, 10, 11, 255}});
    EXPECT_EQ(g.CountHOnePixel8Bit(0, 10), 2);
    EXPECT_THROW(image.CountHOnePixel8Bit(0, 10), EDIBError);
}

struct segment_case {
    int32_t x, y, w;
    uint8_t color;
    int32_t expected;
};

TEST(Segments, OneBitAcrossAndWithinBytesAndClipped) {
    TDIB image;
    //              0123456789012345
    mono(image, {"..#####.##.#####."}, /*inverted=*/true);  // black is bit 1
    const segment_case cases[] = {
        {6, 0, 4, 1, 3},    // bits 6-7 of byte 0 and 0-1 of byte 1
        {9, 0, 3, 1, 2},    // inside byte 1
        {9, 0, 3, 0, 1},    // Color 0 counts the zero bits
        {0, 0, 0, 1, 0},    // empty
        {-3, 0, 6, 1, 1},   // clipped on the left: only 0..2
        {14, 0, 50, 0, 1},  // clipped on the right: 14..16
        {0, 1, 5, 1, 0},    // a row below the image
    };
    for (const segment_case &c : cases)
        EXPECT_EQ(image.CountHPixelSegment1Bit(c.x, c.y, c.w, c.color), c.expected) << c.x << "," << c.w;
    TDIB column;
    mono(column, {"#", ".", "#", "#"});
    EXPECT_EQ(column.CountVPixelSegment1Bit(0, 1, 3, 0), 2);  // New's palette: black is bit 0
    EXPECT_EQ(column.CountVPixelSegment1Bit(0, -2, 4, 1), 1);
    EXPECT_EQ(column.CountVPixelSegment1Bit(1, 0, 4, 1), 0);
    EXPECT_THROW(TDIB().CountVPixelSegment1Bit(0, 0, 1, 1), EDIBError);
}

TEST(Segments, EightAndTwentyFourBitLevels) {
    TDIB g;
    grey(g, {{127, 128, 5, 200}, {0, 0, 0, 0}});
    EXPECT_EQ(g.CountHBlackPixelSegment(0, 0, 4), 2);  // 127 is black, 128 is not
    EXPECT_EQ(g.CountHPixelSegmentInRange8Bit(0, 0, 4, 5, 128), 3);
    EXPECT_EQ(g.CountHPixelSegmentUnderThreshold8Bit(2, 0, 100, 6), 1);
    EXPECT_EQ(g.CountVPixelSegmentInRange8Bit(1, 0, 2, 0, 0), 1);
    EXPECT_EQ(g.CountVBlackPixelSegment(3, 0, 2), 1);
    EXPECT_EQ(g.CountVPixelSegmentUnderThreshold8Bit(4, 0, 2, 255), 0);  // column outside

    TDIB c;
    uniform_rgb(c, 3, 2, 255, 255, 255);  // grey 254
    c.SetPixelRGB(1, 0, 0x808080);        // grey 128 (weighted)
    EXPECT_EQ(c.CountHPixelSegmentInRange24Bit(0, 0, 3, 254, 254), 2);
    EXPECT_EQ(c.CountHPixelSegmentUnderThreshold24Bit(0, 0, 3, 254), 1);
    EXPECT_EQ(c.CountVPixelSegmentInRange24Bit(1, 0, 2, 128, 128), 1);
    EXPECT_EQ(c.CountVPixelSegmentUnderThreshold24Bit(1, 0, 2, 255), 2);
    EXPECT_EQ(c.CountHBlackPixelSegment(0, 0, 3), 0);
    c.SetPixelRGB(2, 1, 0x7F7F7F);
    EXPECT_EQ(c.CountVBlackPixelSegment(2, 0, 2), 1);

    TDIB n;
    n.New(2, 2, pf4bit, 72, 72);
    EXPECT_THROW(
        {
            try {
                n.CountHBlackPixelSegment(0, 0, 1);
            } catch (const EDIBError &e) {
                EXPECT_STREQ(e.what(), "Unsupported bit depth...");
                throw;
            }
        },
        EDIBError);
}

TEST(Segments, SetOnePixelsSpansBytesAndStaysInside) {
    TDIB image;
    image.New(20, 1, pf1bit, 72, 72);
    image.SetHOnePixelSegment(6, 0, 12);  // bits 6..17
    EXPECT_EQ(image.LineBits()[0][0], 0x03);
    EXPECT_EQ(image.LineBits()[0][1], 0xFF);
    EXPECT_EQ(image.LineBits()[0][2], 0xC0);
    image.SetHOnePixelSegment(18, 0, 1000);  // clipped at the width
    EXPECT_EQ(image.LineBits()[0][2], 0xF0);
    EXPECT_EQ(image.LineBits()[0][3], 0x00);
    image.SetHOnePixelSegment(0, 0, 0);
    EXPECT_EQ(image.CountHOnePixel1Bit(0), 14);
}

TEST(Ray, CountsBlackRunAndRejectsStillStepOrOutsideStart) {
    TDIB image;
    mono(image, {"..###", "....#", "...##"});
    EXPECT_EQ(image.CountBlackPixelsLine(2, 0, 1, 0), 3);
    EXPECT_EQ(image.CountBlackPixelsLine(4, 0, 1, 0), 1);  // the right edge ends the ray
    EXPECT_EQ(image.CountBlackPixelsLine(4, 0, 0, 1), 3);
    EXPECT_EQ(image.CountBlackPixelsLine(4, 2, -1, -1), 1);
    EXPECT_EQ(image.CountBlackPixelsLine(0, 0, 1, 0), 0);
    EXPECT_THROW(image.CountBlackPixelsLine(2, 0, 0, 0), EDIBError);
    EXPECT_THROW(image.CountBlackPixelsLine(5, 0, 1, 0), EDIBError);
}

TEST(TestPattern, ChecksBytesNotPixels) {
    TDIB image;
    image.New(3, 2, pf8bit, 72, 72);
    image.TestPatternBytes();
    EXPECT_EQ(levels_of(image), (std::vector<std::vector<int>>{{255, 0, 255}, {0, 255, 0}}));
}

}  // namespace
