// Drawing on the image: runs, lines and their walk order, ellipses,
// rectangles, inversion and the bar charts; every write clipped.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "anpr_memory.h"
#include "pixel_fixtures.h"
#include "platform/global_memory.h"

using namespace pixel_fixtures;

namespace {

using points = std::vector<std::pair<int32_t, int32_t>>;

// Appends each visited position to the points vector passed through data.
void collect(int32_t x, int32_t y, void *data) {
    static_cast<points *>(data)->emplace_back(x, y);
}

TEST(Lines, SlopedLinesWalkFromTheSecondEndWithEvenRounding) {
    points seen;
    TDIB image;
    image.New(4, 2, pf8bit, 72, 72);
    // The walk starts at (3, 1) and omits the end (0, 0); at x = 2, y is 2/3 rounded to 1, and at
    // x = 1, y is 1/3 rounded to 0.
    image.ExecProcForPixelInLine(0, 0, 3, 1, collect, &seen);
    EXPECT_EQ(seen, (points{{3, 1}, {2, 1}, {1, 0}}));  // without the end (0, 0)
    // DrawLine also paints the end (0, 0).
    image.DrawLine(0, 0, 3, 1, 9);
    EXPECT_EQ(levels_of(image), (std::vector<std::vector<int>>{{9, 9, 0, 0}, {0, 0, 9, 9}}));
    seen.clear();
    // A horizontal line given right to left is walked from x = 0 up to 2.
    image.ExecProcForPixelInLine(2, 1, 0, 1, collect, &seen);  // straight lines keep both ends
    EXPECT_EQ(seen, (points{{0, 1}, {1, 1}, {2, 1}}));
    seen.clear();
    // The walker does no clipping; the callback receives positions outside the image.
    image.ExecProcForPixelInLine(-5, 7, -5, 7, collect, &seen);  // positions outside are handed on
    EXPECT_EQ(seen, (points{{-5, 7}}));
    // A null callback raises EDIBError.
    EXPECT_THROW(image.ExecProcForPixelInLine(0, 0, 1, 1, nullptr, nullptr), EDIBError);
}

TEST(Lines, ClippedAtTheBorderAndInvertedSymmetrically) {
    TDIB image;
    image.New(3, 3, pf8bit, 72, 72);
    image.DrawLine(-10, 1, 10, 1, 5);
    image.DrawLine(-4, -4, 6, 6, 7);
    image.DrawLine(1, 100, 1, -100, 3);
    // The vertical line drawn last overwrites column 1, including the diagonal's (1, 1) and the
    // horizontal line's (1, 1).
    EXPECT_EQ(levels_of(image), (std::vector<std::vector<int>>{{7, 3, 0}, {5, 3, 5}, {0, 3, 7}}));
    TDIB a, b;
    mono(a, {"....", "....", "...."});
    mono(b, {"....", "....", "...."});
    a.InvertLine(0, 0, 3, 2);
    // Either direction inverts the same pixels.
    b.InvertLine(3, 2, 0, 0);
    EXPECT_EQ(rows_of(a), rows_of(b));
    EXPECT_EQ(rows_of(a)[0][0], '#');
    // (0, 0) is inverted a second time and turns white again, while (1, 0) to (3, 0) turn black.
    a.InvertLine(0, 0, 3000000000u, 0);  // far end outside: clipped, and walked only where visible
    EXPECT_EQ(rows_of(a)[0], ".###");
    TDIB far;
    far.New(3, 3, pf8bit, 72, 72);
    // Of the four-billion-pixel line, only the three diagonal pixels inside are painted.
    far.DrawLine(2000000000, 2000000000, -2000000000, -2000000000, 1);
    EXPECT_EQ(levels_of(far), (std::vector<std::vector<int>>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
}

TEST(Runs, OneAndEightBitClipped) {
    TDIB m;
    m.New(12, 2, pf1bit, 72, 72);
    // Pixels are packed most significant bit first: pixels 5..7 give 0x07, and 8..11 give 0xF0.
    // The padding bits 12..15 stay clear.
    m.DrawHorzLine1Bit(5, 0, 100, 1);
    EXPECT_EQ(m.LineBits()[0][0], 0x07);
    EXPECT_EQ(m.LineBits()[0][1], 0xF0);  // stops at the width
    // Clearing -3..6 clips to 0..6 and leaves only pixel 7 set, giving 0x01.
    m.DrawHorzLine1Bit(-3, 0, 6, 0);
    EXPECT_EQ(m.LineBits()[0][0], 0x01);
    m.DrawHorzLine1Bit(4, 0, 3, 1);  // X2 < X1
    m.DrawHorzLine1Bit(0, 5, 3, 1);  // row outside
    EXPECT_EQ(m.LineBits()[0][0], 0x01);
    TDIB g;
    g.New(3, 1, pf8bit, 72, 72);
    // Only the low byte of 0x1FF is stored, so 255, and x2 = 9 is clipped at column 2.
    g.DrawHorzLine8Bit(1, 0, 9, 0x1FF);
    EXPECT_EQ(levels_of(g), (std::vector<std::vector<int>>{{0, 255, 255}}));
}

TEST(Ellipses, OutlineAndFillAreSymmetricAndClipped) {
    TDIB image;
    mono(image, std::vector<std::string>(9, "........."));
    image.DrawEllipse({4, 4}, 3, 2, 1.0, 0);
    const std::vector<std::string> rows = rows_of(image);
    EXPECT_EQ(rows[4], ".#.....#.");  // (cx +- 3, cy)
    EXPECT_EQ(rows[2][4], '#');       // (cx, cy - 2)
    EXPECT_EQ(rows[6][4], '#');
    EXPECT_EQ(rows[4][4], '.');
    // Row y matches row 8 - y because the outline is symmetric about the centre row.
    for (int y = 0; y < 9; ++y) EXPECT_EQ(rows[y], std::string(rows[8 - y])) << y;

    TDIB filled;
    mono(filled, std::vector<std::string>(5, "....."));
    filled.FillEllipse({2, 2}, 2, 2, 0, 0);
    // Angles 0, pi/8, pi/4, 3pi/8, pi/2 give the offsets (2, 0), (2, 1), (1, 1), (1, 2), (0, 2).
    EXPECT_EQ(rows_of(filled), (std::vector<std::string>{".###.", "#####", "#####", "#####", ".###."}));
    TDIB corner;
    mono(corner, std::vector<std::string>(3, "..."));
    // Only the inside part of the fill is drawn, and the outline centred at (-1, 10) touches
    // nothing.
    corner.FillEllipse({0, 0}, 2, 2, 0, 0);  // three quarters outside
    corner.DrawEllipse({-1, 10}, 2, 2, 0, 0);
    EXPECT_EQ(rows_of(corner)[0], "###");
    TDIB dot;
    mono(dot, {"...", "...", "..."});
    // Zero radii still fill the centre pixel.
    dot.FillEllipse({1, 1}, 0, 0, 0, 0);
    EXPECT_EQ(rows_of(dot), (std::vector<std::string>{"...", ".#.", "..."}));
}

TEST(Rectangles, OutlineFillAndInvert) {
    TDIB image;
    mono(image, std::vector<std::string>(4, "....."));
    // Corners are inclusive: columns 1..3, rows 0..2.
    image.DrawRect({1, 0, 3, 2}, 0);
    EXPECT_EQ(rows_of(image), (std::vector<std::string>{".###.", ".#.#.", ".###.", "....."}));
    // The reversed x range -2..3 is normalised and clipped to columns 0..3.
    image.FillRect({3, 3, -2, 3}, 0);  // reversed and partly outside
    EXPECT_EQ(rows_of(image)[3], "####.");
    // Inverting row 1, ".#.#." becomes "#.#.#".
    image.InvertRect({0, 1, 4, 1});
    EXPECT_EQ(rows_of(image)[1], "#.#.#");
    // An oversize rectangle inverts the whole image, so row 3 "####." becomes "....#".
    image.InvertRect({-100, -100, 100, 100});
    EXPECT_EQ(rows_of(image)[3], "....#");
}

ANPR_HGLOBAL block_of(const std::vector<int32_t> &values) {
    // Four bytes per int32 entry; the block is unlocked before return, and the caller frees the
    // handle.
    ANPR_HGLOBAL h = anpr_global_alloc(ANPR_GMEM_MOVEABLE, values.size() * 4);
    void *p = anpr_global_lock(h);
    std::memcpy(p, values.data(), values.size() * 4);
    anpr_global_unlock(h);
    return h;
}

// h holds one bar length per row and v one bar length per column.
TEST(BarCharts, RowAndColumnBarsFromBlocks) {
    TDIB image;
    image.New(4, 2, pf1bit, 72, 72);
    ANPR_HGLOBAL h = block_of({0, 2});
    ANPR_HGLOBAL v = block_of({0, 0, 0, 1});
    image.DrawHisto(h, v);
    EXPECT_EQ(rows_of(image), (std::vector<std::string>{"...#", "###."}));
    ANPR_HGLOBAL long_bars = block_of({100, 100});
    ANPR_HGLOBAL tall = block_of({9, 9, 9, 9});
    image.DrawHisto(long_bars, tall);  // clipped to the image
    EXPECT_EQ(rows_of(image), (std::vector<std::string>{"####", "####"}));

    ANPR_HGLOBAL short_h = block_of({1});
    mono(image, {"#...", "...."});
    try {
        image.DrawHisto(short_h, v);
        ADD_FAILURE() << "no exception";
    } catch (const EDIBError &e) {
        EXPECT_STREQ(e.what(), "Hist size different than Height !");
    }
    // Row 0 is unchanged, so the sizes are checked before the image is blanked.
    EXPECT_EQ(rows_of(image)[0], "#...");  // checked before blanking
    try {
        image.DrawHisto(h, h);
        ADD_FAILURE() << "no exception";
    } catch (const EDIBError &e) {
        EXPECT_STREQ(e.what(), "Hist size different than Width !");
    }
    for (ANPR_HGLOBAL b : {h, v, long_bars, tall, short_h}) {
        // A lock count of 0 for every handle shows that each lock was released, including on the
        // throwing calls.
        EXPECT_EQ(anpr::platform::gmem_lock_count(b), 0);  // unlocked on every way out
        anpr_global_free(b);
    }
}

}  // namespace
