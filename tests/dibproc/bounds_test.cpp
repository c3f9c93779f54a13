// Ink bounds, the noise-tolerant bounding box, the row shift of every depth
// and the shear.
#include <gtest/gtest.h>

#include "pixel_fixtures.h"

using namespace pixel_fixtures;

namespace {

bool same(const TRect &a, const TRect &b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

TEST(Searches, RowsLookForBlackLinesForAnythingNotWhite) {
    TDIB image;
    mono(image, {".....", "..#.#", "....."});
    EXPECT_EQ(image.FindBlackLeftPixel(1), 2);
    EXPECT_EQ(image.FindBlackRightPixel(1), 4);
    EXPECT_EQ(image.FindBlackLeftPixel(0), -1);
    EXPECT_EQ(image.FindBlackRightPixel(2), -1);
    EXPECT_EQ(image.FindBlackTopLine(), 1);
    EXPECT_EQ(image.FindBlackBottomLine(), 1);
    EXPECT_THROW(image.FindBlackLeftPixel(3), EDIBError);

    TDIB g;
    uniform_grey(g, 4, 9, 255);
    EXPECT_EQ(g.FindBlackTopLine(), -1);
    EXPECT_EQ(g.FindBlackBottomLine(), -1);
    g.SetPixelValue(3, 7, 200);  // grey, not black, but not white either
    EXPECT_EQ(g.FindBlackTopLine(), 7);
    EXPECT_EQ(g.FindBlackLeftPixel(7), -1);
}

// A page of 30 x 12: text rows 6..9 with 12 black pixels each, and specks
// of 3 black pixels on the rows listed.
void page(TDIB &image, std::vector<int> speck_rows) {
    image.New(30, 12, pf1bit, 300, 300);
    image.BlankAll();
    for (int32_t y = 6; y <= 9; ++y)
        for (int32_t x = 5; x < 17; ++x) image.SetPixelValue(x, y, 0);
    for (int y : speck_rows)
        for (int32_t x = 20; x < 23; ++x) image.SetPixelValue(x, y, 0);
}

TEST(BoundBox, NoiseRunsArePassedOverOrTaken) {
    TDIB image;
    const TRect all{0, 0, 29, 11};
    page(image, {2, 3});  // a speck of two rows: passed over
    EXPECT_TRUE(same(image.FindBoundBox(all, 10, 2), TRect{5, 6, 16, 9}));
    page(image, {1, 2, 3});  // three rows: the run stops the scan and the top moves back
    const TRect r = image.FindBoundBox(all, 10, 2);
    EXPECT_EQ(r.Top, 1);
    EXPECT_EQ(r.Bottom, 9);
    // Without tolerance every scan stops at the first ink.
    page(image, {2});
    EXPECT_TRUE(same(image.FindBoundBox(all, 0, 0), TRect{5, 2, 22, 9}));
}

TEST(BoundBox, ClipsInclusivelyAndAnswersZeroForNoInk) {
    TDIB image;
    mono(image, {"....", ".#..", "....", "...."});
    EXPECT_TRUE(same(image.FindBoundBox({1, -5, 1, 50}, 0, 0), TRect{1, 1, 1, 1}));  // one column wide
    EXPECT_TRUE(same(image.FindBoundBox({-9, -9, 99, 99}, 0, 0), TRect{1, 1, 1, 1}));
    EXPECT_TRUE(same(image.FindBoundBox({3, 0, 3, 3}, 0, 0), TRect{0, 0, 0, 0}));
    EXPECT_TRUE(same(image.FindBoundBox({10, 10, 20, 20}, 0, 0), TRect{0, 0, 0, 0}));
    TDIB n;
    n.New(4, 4, pf4bit, 72, 72);
    EXPECT_THROW(n.FindBoundBox({0, 0, 3, 3}, 0, 0), EDIBError);
}

TEST(ShiftLine, EightBitBytesBothWays) {
    TDIB g;
    grey(g, {{1, 2, 3, 4}});
    g.ShiftLine(0, 1, 9);
    EXPECT_EQ(levels_of(g), (std::vector<std::vector<int>>{{9, 1, 2, 3}}));
    grey(g, {{1, 2, 3, 4}});
    g.ShiftLine(0, -1, 9);
    EXPECT_EQ(levels_of(g)[0][0], 2);
    EXPECT_EQ(levels_of(g)[0][2], 4);
    g.ShiftLine(0, 0, 7);
    EXPECT_EQ(levels_of(g)[0][0], 2);
    g.ShiftLine(0, 1000, 6);  // beyond the row: the whole row is background
    EXPECT_EQ(levels_of(g), (std::vector<std::vector<int>>{{6, 6, 6, 6}}));
    g.ShiftLine(0, -2147483647 - 1, 5);
    EXPECT_EQ(levels_of(g), (std::vector<std::vector<int>>{{5, 5, 5, 5}}));
    EXPECT_THROW(g.ShiftLine(1, 1, 0), EDIBError);
}

TEST(ShiftLine, OneAndFourBitMoveBits) {
    TDIB m;
    mono(m, {"#.##.....#"});
    m.ShiftLine(0, 3, 1);  // background 1 (white in New's palette)
    EXPECT_EQ(rows_of(m)[0], "...#.##...");
    m.ShiftLine(0, -2, 0);
    EXPECT_EQ(rows_of(m)[0], ".#.##.....");
    TDIB n;
    n.New(5, 1, pf4bit, 72, 72);
    for (int32_t x = 0; x < 5; ++x) n.SetPixelValue(x, 0, uint32_t(x + 1));
    n.ShiftLine(0, 1, 0xA);
    EXPECT_EQ(levels_of(n), (std::vector<std::vector<int>>{{10, 1, 2, 3, 4}}));
    n.ShiftLine(0, 2, 0xB);
    EXPECT_EQ(levels_of(n), (std::vector<std::vector<int>>{{11, 11, 10, 1, 2}}));
}

TEST(ShiftLine, DeepPixelsFillWithTheWholeColour) {
    TDIB c;
    uniform_rgb(c, 3, 1, 1, 2, 3);
    c.ShiftLine(0, 1, 0x00332211);  // pixel value: red 0x11, green 0x22, blue 0x33
    EXPECT_EQ(c.GetPixelValue(0, 0), 0x332211u);
    EXPECT_EQ(c.GetPixelRGB(1, 0) & 0xFFFFFF, 0x010203u);
    c.ShiftLine(0, 5, 0x00665544);
    EXPECT_EQ(c.GetPixelValue(2, 0), 0x665544u);
    TDIB w;
    w.New(2, 1, pf16bit, 72, 72);
    w.ShiftLine(0, 1, 0x7C1F);
    EXPECT_EQ(w.GetPixelValue(0, 0), 0x7C1Fu);
    EXPECT_EQ(w.GetPixelValue(1, 0), 0u);
    TDIB q;
    q.New(2, 1, pf32bit, 72, 72);
    q.ShiftLine(0, -1, 0x11223344);
    EXPECT_EQ(q.GetPixelValue(1, 0), 0x11223344u);
}

TEST(Shear, StraightensASlantedBlockAndLeavesShortInk) {
    TDIB image;
    // A slanted bar: its left edge moves one pixel right per row.
    std::vector<std::string> rows;
    for (int y = 0; y < 8; ++y) rows.push_back(std::string(2 + y, '.') + "###" + std::string(10 - y, '.'));
    mono(image, rows);
    image.Shear();
    // Probes at rows 2 and 5 (left edges 4 and 7) give the slope -3 / 7; row y
    // moves by Round((y - 4) x slope), so the edges 2..9 draw together.
    const std::vector<std::string> out = rows_of(image);
    const size_t edges[8] = {4, 4, 5, 5, 6, 7, 7, 8};
    for (int y = 0; y < 8; ++y) EXPECT_EQ(out[y].find('#'), edges[y]) << y;

    std::vector<std::string> shortink(12, "..........");
    for (int y = 3; y < 8; ++y) shortink[y] = std::string(y - 2, '.') + "#" + std::string(11 - y, '.');
    mono(image, shortink);
    image.Shear();
    EXPECT_EQ(rows_of(image), shortink);  // ink of 5 rows stays
}

}  // namespace
