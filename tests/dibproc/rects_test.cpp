// Rectangle tests and the line clean-up of document images.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drawn_images.h"

namespace {

using analysis_test::draw_mono;
using analysis_test::rows_of;
using Picture = std::vector<std::string>;

// Each case gives the expected answer of the column-range test (vertical) and the row-range test
// (horizontal). Ends are inclusive, so a right edge of 10 against a left edge of 10 shares a
// column, while 9 against 10 does not.
TEST(Rects, RangeOverlaps) {
    struct Case {
        TRect a, b;
        bool vertical, horizontal;
    } cases[] = {
        {{0, 0, 10, 5}, {10, 50, 20, 60}, true, false},  // share column 10
        {{0, 0, 9, 5}, {10, 0, 20, 5}, false, true},
        {{0, 0, 100, 100}, {10, 10, 20, 20}, true, true},  // one covers the other
        {{10, 10, 20, 20}, {0, 0, 100, 100}, true, true},
        {{0, 0, 10, 10}, {10, 10, 20, 20}, true, true},  // one corner pixel
        {{0, 0, 10, 10}, {11, 11, 20, 20}, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsSameVerticalRect(c.a, c.b), c.vertical);
        EXPECT_EQ(IsSameHorizontalRect(c.a, c.b), c.horizontal);
        // Overlap must be exactly both range tests together, and the order of the two rectangles
        // must not matter.
        EXPECT_EQ(IsOverlappedRect(c.a, c.b), c.vertical && c.horizontal);
        EXPECT_EQ(IsOverlappedRect(c.b, c.a), c.vertical && c.horizontal);
    }
}

// The expected percent is shared pixels over the smaller rectangle's area, with both ends counted.
// A 5 x 5 share of 100 gives 25, one corner of the 11 x 11 rectangle gives 100 / 121, and the 2 x
// 2 rectangle lying inside gives 100.
TEST(Rects, OverlapPercentCountsSharedPixels) {
    // The lowest value is written as -2147483647 - 1 because 2147483648 does not fit an int. The
    // full span is then 2^32 pixels wide, and the 10 x 10 rectangle, lying inside it, is the
    // smaller one, which gives 100.
    const int32_t lo = -2147483647 - 1, hi = 2147483647;
    struct Case {
        TRect a, b;
        double percent;
    } cases[] = {
        {{0, 0, 9, 9}, {5, 5, 14, 14}, 25},
        {{0, 0, 9, 9}, {9, 0, 18, 9}, 10},                // one shared column of 10 pixels
        {{0, 0, 10, 10}, {10, 10, 20, 20}, 100.0 / 121},  // one shared corner pixel
        {{0, 0, 9, 9}, {20, 20, 29, 29}, 0},
        {{0, 0, 9, 9}, {2, 2, 3, 3}, 100},      // of the smaller one
        {{0, 0, 9, 9}, {5, 5, 4, 4}, 0},        // a reversed rectangle is empty
        {{lo, lo, hi, hi}, {0, 0, 9, 9}, 100},  // areas past 32 bits
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(OverlappedRectPercent(c.a, c.b), c.percent);
        // Each case is checked both ways round.
        EXPECT_DOUBLE_EQ(OverlappedRectPercent(c.b, c.a), c.percent);
    }
}

// IsRectInside takes the inner rectangle first: {4, 4, 10, 11} fits in r, while {2, 4, 10, 12}
// starts left of r's left edge 3.
TEST(Rects, InsideSameAndMerge) {
    TRect r{3, 4, 10, 12};
    EXPECT_TRUE(IsRectInside(r, r));
    EXPECT_TRUE(IsSameRect(r, r));
    EXPECT_TRUE(IsSameRect(MergeRect(r, r), r));
    EXPECT_TRUE(IsRectInside(TRect{4, 4, 10, 11}, r));
    EXPECT_FALSE(IsRectInside(TRect{2, 4, 10, 12}, r));
    EXPECT_FALSE(IsSameRect(r, TRect{3, 4, 10, 13}));
    // The merge is the bounding box: left -1 and bottom 20 come from the second rectangle, top 4
    // and right 10 from r.
    TRect m = MergeRect(r, TRect{-1, 6, 8, 20});
    EXPECT_TRUE(IsSameRect(m, TRect{-1, 4, 10, 20}));
}

// The picture turned so columns become rows (for the vertical lines).
Picture transposed(const Picture &p) {
    // Row x of the result holds column x of p. The size is taken from the first row, so p must be
    // non-empty with rows of equal width.
    Picture t(p[0].size(), std::string(p.size(), '.'));
    for (size_t y = 0; y < p.size(); ++y)
        for (size_t x = 0; x < p[y].size(); ++x) t[x][y] = p[y][x];
    return t;
}

// Reverses each row, swapping left and right.
Picture mirrored(Picture p) {
    for (std::string &row : p) std::reverse(row.begin(), row.end());
    return p;
}

// Reverses the row order, swapping top and bottom.
Picture flipped(Picture p) {
    std::reverse(p.begin(), p.end());
    return p;
}

// Below a line at row 1: bumps at columns 0 and 5 go, the stroke at
// column 2 that continues below stays.
const Picture line_below = {"......", "######", "#.#..#", "..#...", "......"};
const Picture line_below_clean = {"......", "######", "..#...", "..#...", "......"};

// Each case turns line_below so the same bumps sit on the named side of the line, and its lambda
// maps line row 1 into that picture. Flipping 5 rows puts it at 4 - 1 = 3, and mirroring 5 columns
// puts it at column 3. The lower and left spans reach past the picture and still give the same
// result.
TEST(LineCleanUp, BumpsNextToALineGo) {
    struct Case {
        const char *name;
        Picture before, after;
        // Captureless lambdas convert to this plain function pointer.
        void (*clean)(TDIB &, int32_t);
    } cases[] = {
        {"lower", line_below, line_below_clean,
         [](TDIB &d, int32_t line) { d.CleanLowerLine(-3, line, 20); }},
        {"upper", flipped(line_below), flipped(line_below_clean),
         [](TDIB &d, int32_t line) { d.CleanUpperLine(0, 4 - line, 5); }},
        {"right", transposed(line_below), transposed(line_below_clean),
         [](TDIB &d, int32_t line) { d.CleanRightLine(line, 0, 5); }},
        {"left", mirrored(transposed(line_below)), mirrored(transposed(line_below_clean)),
         [](TDIB &d, int32_t line) { d.CleanLeftLine(4 - line, -9, 99); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDIB image;
        const Picture &before = c.before;
        draw_mono(image, before);
        c.clean(image, 1);
        EXPECT_EQ(rows_of(image), c.after);
        // No room for the second neighbour, or a line outside: nothing.
        draw_mono(image, before);
        for (int32_t line : {3, 4, 40, -5, -2000000000}) c.clean(image, line);
        EXPECT_EQ(rows_of(image), before);
    }
}

TEST(LineCleanUp, ReconnectFillsBandsWhereStrokesContinue) {
    const Picture before = {"#.##", "#.##", "....", "#.#.", "#.#."};
    const Picture after = {"#.##", "#.##", "#.#.", "#.#.", "#.#."};
    TDIB image;
    draw_mono(image, before);
    // Columns 0 and 2 are black both above and below the band, so they are filled. Column 3 is
    // black only above and stays white. The span -5..50 reaches past the 4-pixel width.
    image.ReconnectHorzLine(TRect{-5, 2, 50, 2});
    EXPECT_EQ(rows_of(image), after);
    draw_mono(image, before);
    // A band of rows 1..2 leaves only row 0 above it.
    image.ReconnectHorzLine(TRect{0, 1, 3, 2});  // needs two rows above
    // Rows 2..3 leave only row 4 below.
    image.ReconnectHorzLine(TRect{0, 2, 3, 3});  // and two below
    EXPECT_EQ(rows_of(image), before);

    draw_mono(image, transposed(before));
    // The same check turned: the band is column 2, and the y span -1..9 reaches past the picture.
    image.ReconnectVertLine(TRect{2, -1, 2, 9});
    EXPECT_EQ(rows_of(image), transposed(after));

    // Any depth: an 8-bit page with black 0.
    TDIB grey;
    // Column 0 is black above and below row 2, so it becomes 0. Column 1 is white above, so its
    // band pixel keeps 255.
    analysis_test::draw_grey(grey, {{0, 255}, {0, 255}, {255, 255}, {0, 0}, {0, 0}});
    grey.ReconnectHorzLine(TRect{0, 2, 1, 2});
    EXPECT_EQ(grey.GetPixelValue(0, 2), 0u);
    EXPECT_EQ(grey.GetPixelValue(1, 2), 255u);
}

}  // namespace
