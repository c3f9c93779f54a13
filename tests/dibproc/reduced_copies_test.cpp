// Reduced black maps, scale to grey, the distance map and smearing.
#include <gtest/gtest.h>

#include "pixel_fixtures.h"

using namespace pixel_fixtures;

namespace {

// The 5 x 5 image gives a 2 x 2 map of 2 x 2 blocks, with the fifth row and column dropped. So (4,
// 1) and (4, 4) leave no mark, and only (0, 3) marks block (0, 1).
TEST(BlackMaps, QuarterMapMarksBlocksWithInkAndDropsTheOddEdge) {
    TDIB image;
    mono(image, {".....", "....#", ".....", "#....", "....#"});
    // An odd resolution halves by truncation: 301 gives 150.
    image.SetXResolution(301);
    std::unique_ptr<TDIB> q = image.GetQuarterResolutionBlackDIB();
    EXPECT_EQ(rows_of(*q), (std::vector<std::string>{"..", "#."}));  // (4, 1) lies in block (2, 0), outside
    EXPECT_EQ(q->GetXResolution(), 150);
    // Palette with white at index 0: the map still marks ink by meaning.
    TDIB inverted;
    mono(inverted, {"#...", "....", "....", "...#"}, true);
    // The black pixels (0, 0) and (3, 3) fall in blocks (0, 0) and (1, 1).
    EXPECT_EQ(rows_of(*inverted.GetQuarterResolutionBlackDIB()), (std::vector<std::string>{"#.", ".#"}));
}

// Each map pixel covers one byte of a row (8 pixels) across 8 rows, so 20 x 17 gives 2 x 2 with
// partial bytes and rows dropped. (9, 3) lies in byte 1 of rows 0-7, which turns map pixel (1, 0)
// black. Unlike the quarter map, this map keeps the resolution.
TEST(BlackMaps, SmallMapReadsWholeBytesOfEightRows) {
    TDIB image;
    image.New(20, 17, pf1bit, 200, 200);
    image.BlankAll();
    image.SetPixelValue(9, 3, 0);   // byte 1 of row 3
    image.SetPixelValue(17, 3, 0);  // byte 2: beyond the 2-pixel-wide map
    std::unique_ptr<TDIB> s = image.GetSmallBlackDIB();
    ASSERT_EQ(s->GetWidth(), 2u);
    ASSERT_EQ(s->GetHeight(), 2u);
    EXPECT_EQ(rows_of(*s), (std::vector<std::string>{".#", ".."}));
    EXPECT_EQ(s->GetXResolution(), 200);
    TDIB grey8;
    uniform_grey(grey8, 16, 16, 255);
    // Both maps take only 1-bit images; an 8-bit one raises EDIBError.
    EXPECT_THROW(grey8.GetSmallBlackDIB(), EDIBError);
    EXPECT_THROW(grey8.GetQuarterResolutionBlackDIB(), EDIBError);
}

TEST(ScaleToGray, HalfSizeWithFourLevels) {
    TDIB image;
    // Blocks of 2 x 2 with 0, 1, 2, 3 and 4 set bits (white at index 1 of New's palette).
    mono(image, {"##.#.#...", "####....."}, false);
    // At 50 percent the 9 x 2 image gives 4 x 1, one grey pixel per 2 x 2 block, so column 8 has
    // no block.
    std::unique_ptr<TDIB> g = image.GetScaleToGrayDIB(50, 4);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetBitCount(), 4);
    ASSERT_EQ(g->GetWidth(), 4u);  // Round(9 / 100 x 50) = Round(4.5) = 4
    ASSERT_EQ(g->GetHeight(), 1u);
    // Counts of set (white) bits: 0, 1, 3, 4 -> levels 0, 0, 2, 3.
    EXPECT_EQ(levels_of(*g), (std::vector<std::vector<int>>{{0, 0, 2, 3}}));
    // The expected levels match set bits × 3 / 4 rounded down; for example, 3 gives 2.25, which
    // becomes 2. The ramp for 4 levels is grey 0, 85, 170, 255, and the mask drops the top byte.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(g->GetPaletteEntry(i) & 0xFFFFFF, uint32_t(i * 85) * 0x010101u) << i;
}

TEST(ScaleToGray, TopLevelNeverWrapsAndOtherDepthsRaise) {
    TDIB image;
    mono(image, {"....", "...."});
    // With 9 and 17 levels, 255 does not divide evenly by 8 or 16, yet the top entry must still be
    // exactly 255.
    for (int levels : {5, 9, 17}) {
        std::unique_ptr<TDIB> g = image.GetScaleToGrayDIB(50, levels);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->GetPaletteEntry(levels - 1) & 0xFF, 255u) << levels;
    }
    TDIB inverted;
    mono(inverted, {"....", "...."}, true);  // entry 0 white: the ramp falls
    // With the inverted palette, entry 0 is white and the last entry black, and 5 levels still fit
    // in 4 bits.
    std::unique_ptr<TDIB> f = inverted.GetScaleToGrayDIB(50, 5);
    EXPECT_EQ(f->GetPaletteEntry(0) & 0xFF, 255u);
    EXPECT_EQ(f->GetPaletteEntry(4) & 0xFF, 0u);
    EXPECT_EQ(f->GetBitCount(), 4);
    // 300 levels no longer fit 4 bits, so the copy has 8.
    EXPECT_EQ(image.GetScaleToGrayDIB(100, 300)->GetBitCount(), 8);
    TDIB grey8;
    uniform_grey(grey8, 4, 4, 0);
    EXPECT_THROW(grey8.GetScaleToGrayDIB(50, 4), EDIBError);
    TDIB one;
    mono(one, {"#"});
    // 1 percent of a 1 x 1 image rounds to 0 x 0 and gives no image.
    EXPECT_EQ(one.GetScaleToGrayDIB(1, 4), nullptr);  // rounds to 0 x 0
}

// With first argument 0, only the black pixel scores 0. With 3, distances are rounded to the
// nearest whole number: (3, 2) at √13 ≈ 3.61 gives 4, yet (4, 0) at exactly 4 is marked 255. With
// -4, even the black pixel gets 255.
TEST(Voronoi, DistancesToTheNearestColourWithinReach) {
    TDIB image;
    mono(image, {"#....", ".....", "....."});
    std::unique_ptr<TDIB> none = image.Voronoi(0, -1);
    EXPECT_EQ(levels_of(*none),
              (std::vector<std::vector<int>>{
                  {0, 255, 255, 255, 255}, {255, 255, 255, 255, 255}, {255, 255, 255, 255, 255}}));
    std::unique_ptr<TDIB> near = image.Voronoi(3, 0);
    EXPECT_EQ(levels_of(*near), (std::vector<std::vector<int>>{{0, 1, 2, 3, 255},  // (4, 0) is out of reach
                                                               {1, 1, 2, 3, 255},
                                                               {2, 2, 3, 4, 255}}));  // sqrt(8) = 2.83
    EXPECT_EQ(near->GetBitCount(), 8);
    EXPECT_EQ(levels_of(*image.Voronoi(-4, -1))[0][0], 255);
}

TEST(Smear, OneBitBridgesGapsUpToTheDistance) {
    TDIB image;
    mono(image, {"#..#....#", "#.#......", "......#.#"});
    // Black pixels 3 and 2 columns apart in a row are joined, while columns 3 and 8, which are 5
    // apart, stay separate. Rows 1 and 2 join gaps of one.
    std::unique_ptr<TDIB> s = image.Smear1Bit(3);
    EXPECT_EQ(rows_of(*s), (std::vector<std::string>{"####....#", "###......", "......###"}));
    EXPECT_EQ(rows_of(image)[0], "#..#....#");  // the source is unchanged
    TDIB inverted;
    mono(inverted, {"#..#....#"}, true);
    // An inverted palette smears the same ink.
    EXPECT_EQ(rows_of(*inverted.Smear(3)), (std::vector<std::string>{"####....#"}));
}

TEST(Smear, EachDepthItsBlack) {
    TDIB g;
    grey(g, {{128, 200, 200, 100, 255}});
    // The 8-bit result holds only 0 and 255: the pixels from 128 through 100 become 0, and the 255
    // stays.
    EXPECT_EQ(levels_of(*g.Smear(5)), (std::vector<std::vector<int>>{{0, 0, 0, 0, 255}}));
    TDIB c;
    uniform_rgb(c, 5, 1, 255, 255, 255);
    c.SetPixelValue(0, 0, 0);
    c.SetPixelValue(2, 0, 0);
    // In 24-bit, the gap at x = 1 between the blacks at 0 and 2 is filled, while x = 3 stays
    // white.
    std::unique_ptr<TDIB> cs = c.Smear(2);
    EXPECT_EQ(cs->GetPixelValue(1, 0), 0u);
    EXPECT_EQ(cs->GetPixelValue(3, 0), 0xFFFFFFu);
    TDIB n;
    n.New(4, 1, pf4bit, 72, 72);
    n.FillAll(0xFF);
    n.SetPixelValue(0, 0, 0);
    n.SetPixelValue(3, 0, 0);
    // In 4-bit, FillAll(0xFF) whitens the row, and the two pixels between blacks 3 apart are
    // filled.
    EXPECT_EQ(levels_of(*n.Smear(4)), (std::vector<std::vector<int>>{{0, 0, 0, 0}}));
    TDIB w;
    w.New(2, 2, pf16bit, 72, 72);
    // A 16-bit image gets no smear.
    EXPECT_EQ(w.Smear(3), nullptr);
    // Smear1Bit raises for input that is not 1-bit.
    EXPECT_THROW(g.Smear1Bit(3), EDIBError);
}

}  // namespace
