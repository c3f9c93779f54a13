// Rectangle histograms: per-column and per-row profiles of every depth,
// run-length profiles, the by-depth dispatchers, black-pixel counts, and the
// rectangle checks that keep every read inside the image.
#include <gtest/gtest.h>

#include "case_names.h"
#include "pixel_fixtures.h"

using namespace pixel_fixtures;

namespace {

// Y profiles have one entry per column and X profiles one per row. Column sums are divided by 256
// and row sums by 255, both rounded, so a single pixel of 255 gives 1 either way.
TEST(Brightness, ColumnsDivideBy256RowsBy255) {
    TDIB g;
    grey(g, {{255, 128, 0}, {255, 128, 0}});
    EXPECT_EQ(take(g.CreateYHist8BitBrightness({0, 0, 0, 0}), 1), (std::vector<int32_t>{1}));
    EXPECT_EQ(take(g.CreateXHist8BitBrightness({0, 0, 0, 0}), 1), (std::vector<int32_t>{1}));
    // Columns: 510/256 = 1.99 -> 2, 256/256 = 1, 0.  Rows: 383/255 = 1.5 -> 2.
    EXPECT_EQ(take(g.CreateYHist8BitBrightness({0, 0, 2, 1}), 3), (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(take(g.CreateXHist8BitBrightness({0, 0, 2, 1}), 2), (std::vector<int32_t>{2, 2}));
    TDIB c;
    uniform_rgb(c, 2, 2, 255, 255, 255);
    EXPECT_EQ(take(c.CreateYHist24BitBrightness({0, 0, 1, 1}), 2), (std::vector<int32_t>{2, 2}));
    // The dispatcher picks the profile by depth; here it covers only column 1, so each row gives
    // 255 / 255 = 1.
    EXPECT_EQ(take(c.CreateXHistBrightness({1, 0, 1, 1}), 2), (std::vector<int32_t>{1, 1}));
}

TEST(Brightness, OneBitIs255PerWhitePixel) {
    TDIB image;
    std::vector<std::string> rows(10, ".#");
    mono(image, rows);
    // Column 0 is white in all ten rows: 10 * 255 = 2550.
    EXPECT_EQ(take(image.CreateYHistBrightness({0, 0, 1, 9}), 2), (std::vector<int32_t>{2550, 0}));
    TDIB inverted;
    mono(inverted, rows, true);  // white at index 0 counts the zero bits
    EXPECT_EQ(take(inverted.CreateYHistBrightness({0, 0, 1, 9}), 2), (std::vector<int32_t>{2550, 0}));
    TDIB n;
    n.New(2, 2, pf4bit, 72, 72);
    // For a 4-bit image the dispatcher returns null rather than throwing.
    EXPECT_EQ(n.CreateYHistBrightness({0, 0, 1, 1}), nullptr);
}

TEST(Counts, OneBitAndThresholdedEntriesFromTheRectanglesEdge) {
    TDIB image;
    mono(image, {"#..#", "##..", "...#"});
    const TRect all{0, 0, 3, 2};
    // With false, each column entry counts its black pixels: column 0 has two, column 2 none.
    EXPECT_EQ(take(image.CreateYHist1Bit(false, all), 4), (std::vector<int32_t>{2, 1, 0, 2}));
    EXPECT_EQ(take(image.CreateXHist1Bit(true, all), 3), (std::vector<int32_t>{2, 2, 3}));
    EXPECT_EQ(take(image.CreateYHistBlack(all, true), 4), (std::vector<int32_t>{2, 1, 0, 2}));

    TDIB c;
    uniform_rgb(c, 14, 2, 90, 90, 90);
    c.SetPixelRGB(12, 1, 0x0A0B0C);
    // Column entries are indexed from the rectangle's left edge at 10. The grey 90 fill lies
    // inside 0..127, so both rows count in every column.
    EXPECT_EQ(take(c.CreateYHist24bitThresholded(0, 127, {10, 0, 13, 1}), 4),
              (std::vector<int32_t>{2, 2, 2, 2}));
    // Only the dark pixel at (12, 1) lies inside 0..50, so the count lands at entry 12 - 10 = 2.
    EXPECT_EQ(take(c.CreateYHist24bitThresholded(0, 50, {10, 0, 13, 1}), 4),
              (std::vector<int32_t>{0, 0, 1, 0}));
    // A reversed range, 50 down to 0, counts nothing.
    EXPECT_EQ(take(c.CreateXHist24bitThresholded(50, 0, {0, 0, 13, 1}), 2), (std::vector<int32_t>{0, 0}));

    TDIB g;
    grey(g, {{0, 100, 200}, {50, 150, 250}});
    // Both bounds are inclusive: row 0 counts 100 and 200, row 1 counts only 150.
    EXPECT_EQ(take(g.CreateXHist8bitThresholded(100, 200, {0, 0, 2, 1}), 2), (std::vector<int32_t>{2, 1}));
    // Colours outside 0..255 are clamped, never index outside the level table.
    EXPECT_EQ(take(g.CreateYHist8bitThresholded(-1000, 1000, {0, 0, 2, 1}), 3),
              (std::vector<int32_t>{2, 2, 2}));
    EXPECT_EQ(take(g.CreateXHistBlack({0, 0, 2, 1}, true), 2), (std::vector<int32_t>{2, 1}));
    // Three of the six pixels count as black, which is 50 per cent.
    EXPECT_EQ(g.CountBlackPixels(0, 0, 2, 1), 3);
    EXPECT_DOUBLE_EQ(g.CountBlackPixelsPercentage(0, 0, 2, 1), 50.0);
}

TEST(Darkness, ProportionalProfilesFollowTheBlackValue) {
    TDIB g;
    grey(g, {{0, 255}, {0, 255}});
    // Proportional profiles add darkness on a scale of 0 to 1 per pixel: column 0 holds two black
    // pixels, so its entry is 2.
    EXPECT_EQ(take(g.CreateYHist8bitProportional({0, 0, 1, 1}), 2), (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(take(g.CreateXHist8bitProportional({0, 0, 1, 1}, false), 2), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(take(g.CreateYHistBlack({0, 0, 1, 1}, false), 2), (std::vector<int32_t>{2, 0}));
    // A palette with black at the top (index 255): darkness counts towards it in both directions.
    g.SetPaletteEntry(0, 0xFFFFFF);
    g.SetPaletteEntry(255, 0x000000);
    g.SetPaletteEntry(1, 0x010101);
    ASSERT_EQ(g.GetBlackValue(), 255);
    // Once 255 is the palette's black, level 255 counts as full darkness and level 0 as none, so
    // the column entries swap.
    EXPECT_EQ(take(g.CreateYHistBlack({0, 0, 1, 1}, false), 2), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(take(g.CreateXHistBlack({0, 0, 1, 1}, false), 2), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(take(g.CreateYHistBlack({0, 0, 1, 1}, true), 2), (std::vector<int32_t>{0, 2}));
}

TEST(RunLengths, OneBitSizesAndEightBitRuns) {
    TDIB image;
    mono(image, {"..###.", "#....#"}, true);
    const TRect r0{0, 0, 5, 0};
    // Entry k counts runs of length k. Row 0 has one black run of 3 and white runs of 2 and 1, so
    // the black profile marks entry 3 and the white one entries 1 and 2.
    EXPECT_EQ(take(image.CreateHorzSizesHist1Bit(true, r0), 7), (std::vector<int32_t>{0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(take(image.CreateHorzSizesHist1Bit(false, r0), 7), (std::vector<int32_t>{0, 1, 1, 0, 0, 0, 0}));
    // Every column except column 1 holds a single one-pixel black run across the two rows, which
    // gives five runs of length 1.
    EXPECT_EQ(take(image.CreateVertSizesHist1Bit(true, {0, 0, 5, 1}), 3), (std::vector<int32_t>{0, 5, 0}));

    TDIB g;
    grey(g, {{5, 5, 5, 7}});
    // The row 5, 5, 5, 7 holds a run of three equal levels and a run of one, which are counted at
    // entries 3 and 1.
    EXPECT_EQ(take(g.CreateYRLHist8bit(-10, 10), 5), (std::vector<int32_t>{0, 1, 0, 1, 0}));
    EXPECT_EQ(take(g.CreateXRLHist8bit(0, 3), 2), (std::vector<int32_t>{0, 4}));
    // A reversed pair of arguments counts no runs.
    EXPECT_EQ(take(g.CreateXRLHist8bit(3, 1), 2), (std::vector<int32_t>{0, 0}));
}

struct bad_rect_case {
    const char *name;
    TRect rect;
    // which selects the profile called in the test body.
    int which;  // 0 brightness (Y), 1 thresholded X, 2 one-bit Y, 3 sizes
    const char *message;
};

// gtest uses this to print a failing parameter readably.
void PrintTo(const bad_rect_case &c, std::ostream *os) {
    const char *const profiles[] = {"brightness Y", "thresholded X", "one-bit Y", "sizes"};
    *os << c.name << ": rectangle (" << c.rect.Left << ", " << c.rect.Top << ", " << c.rect.Right << ", "
        << c.rect.Bottom << "), " << profiles[c.which] << " profile, message \"" << c.message << "\"";
}

class BadRect : public ::testing::TestWithParam<bad_rect_case> {};

// Each invalid rectangle must throw EDIBError with the message for the side it breaks, before any
// pixel is read.
TEST_P(BadRect, RaisesItsSideBeforeReading) {
    const bad_rect_case &c = GetParam();
    TDIB g, m;
    uniform_grey(g, 4, 3, 9);
    mono(m, {"....", "....", "...."});
    try {
        switch (c.which) {
            case 0:
                // delete[] frees the array if a call returns instead of throwing.
                delete[] g.CreateYHist8BitBrightness(c.rect);
                break;
            case 1:
                delete[] g.CreateXHist8bitThresholded(0, 255, c.rect);
                break;
            case 2:
                delete[] m.CreateYHist1Bit(true, c.rect);
                break;
            default:
                delete[] m.CreateHorzSizesHist1Bit(true, c.rect);
                break;
        }
        FAIL() << "no exception";
    } catch (const EDIBError &e) {
        EXPECT_STREQ(e.what(), c.message);
    }
}

// The image is 4 x 3, so row 3 and column 4 lie outside it; reversed sides fail on the end side,
// and the 1-bit profiles report every case as an invalid rectangle.
INSTANTIATE_TEST_SUITE_P(
    Sides, BadRect,
    ::testing::Values(bad_rect_case{"top_below", {0, 3, 1, 3}, 0, "Invalid start line"},
                      bad_rect_case{"top_negative", {0, -1, 1, 2}, 0, "Invalid start line"},
                      bad_rect_case{"bottom_below", {0, 0, 1, 3}, 0, "Invalid end line"},
                      bad_rect_case{"reversed_rows", {0, 2, 1, 1}, 0, "Invalid end line"},
                      bad_rect_case{"columns_of_a_row_profile", {-1, 0, 1, 1}, 0, "Invalid start column"},
                      bad_rect_case{"left_beyond", {4, 0, 4, 1}, 1, "Invalid start column"},
                      bad_rect_case{"right_beyond", {0, 0, 4, 1}, 1, "Invalid end column"},
                      bad_rect_case{"one_bit_outside", {-1, 0, 2, 2}, 2, "Invalid rect !"},
                      bad_rect_case{"sizes_reversed", {2, 0, 1, 2}, 3, "Invalid rect !"}),
    anpr_test::named_case());

TEST(Depths, ProfilesNeedTheirDepth) {
    TDIB m;
    mono(m, {"..", ".."});
    // The 8-bit profiles throw on a 1-bit image.
    EXPECT_THROW(m.CreateYHist8BitBrightness({0, 0, 1, 1}), EDIBError);
    EXPECT_THROW(m.CreateYRLHist8bit(0, 1), EDIBError);
    TDIB n;
    n.New(2, 2, pf4bit, 72, 72);
    // On a 4-bit image the black-profile dispatcher returns null, while CountBlackPixels throws.
    EXPECT_EQ(n.CreateXHistBlack({0, 0, 1, 1}, true), nullptr);
    EXPECT_THROW(n.CountBlackPixels(0, 0, 1, 1), EDIBError);
}

}  // namespace
