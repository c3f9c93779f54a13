// Tests of character trimming: edge noise, thin columns, width plausibility
// and the re-centring of narrow characters.
#include <gtest/gtest.h>

#include <string>

#include "char_fixture_support.h"
#include "ocr/char_processor.h"

namespace anpr {
namespace {

// A character of h rows: a post in columns 1..w-1 with a lone pixel in
// column 0 at row `lone` (when >= 0).
test::picture post_with_pixel(int32_t h, int32_t w, int32_t lone) {
    test::picture p;
    for (int32_t y = 0; y < h; ++y) {
        std::string row(static_cast<size_t>(w), '.');
        if (y >= 9 && y < 21) row[1] = '#';  // column 1: 12 ink pixels
        for (int32_t x = 2; x < w; ++x) row[x] = '#';
        if (y == lone) row[0] = '#';
        p.push_back(row);
    }
    return p;
}

// The processor's state while the characters of a plate are read: its mean
// character size and the line-reading flag.
void reading_line(char_processor &p, int32_t mean_width, int32_t mean_height) {
    p.mean_char_width = mean_width;
    p.mean_char_height = mean_height;
    p.line_reading = 1;
}

// Ink pixels of the candidate's whole private image.
int32_t ink_count(const char_candidate &c) {
    int32_t n = 0;
    for (int32_t x = 0; x < c.cols; ++x)
        for (int32_t y = 0; y < c.rows; ++y) n += c.is_ink(x, y) ? 1 : 0;
    return n;
}

TEST(TrimEdgeNoise, WhenItLooks) {
    struct noise_case {
        const char *name;
        int32_t h;
        float tilt;
        float angle;
        bool changed;
        int32_t left;
    };
    const noise_case cases[] = {
        {"lone pixel beside a post", 30, 0.05f, 90.0f, true, 1},  // one short run, 12 > 10
        {"level plate, upright stroke", 30, 0.0f, 90.0f, false, 0},
        {"level plate, no angle", 30, 0.0f, not_computed_angle, false, 0},
        {"level plate, leaning stroke", 30, 0.0f, 80.0f, true, 1},
        // Below 0.035 with the sign: a plate tilted the other way is left
        // alone when the stroke is upright, and trimmed when it leans.
        {"tilted the other way, upright stroke", 30, -0.05f, 90.0f, false, 0},
        {"tilted the other way, no angle", 30, -0.3f, not_computed_angle, false, 0},
        {"tilted the other way, leaning stroke", 30, -0.05f, 80.0f, true, 1},
        {"too tall", 50, 0.05f, 90.0f, false, 0},
    };
    for (const noise_case &nc : cases) {
        char_candidate c;
        test::load_picture(c, post_with_pixel(nc.h, 8, 15));
        c.tilt = nc.tilt;
        c.blocks[0].angle = nc.angle;
        char_processor p;
        EXPECT_EQ(p.trim_edge_noise(c), nc.changed) << nc.name;
        EXPECT_EQ(c.region.x0, nc.left) << nc.name;
    }
}

TEST(TrimEdgeNoise, ASpurOnANarrowCharacterIsErased) {
    // Three columns: the walk from the lone right pixel cannot move inward
    // (the other edge is within 2 columns), so the pixel is erased and the
    // empty right column dropped.
    char_candidate c;
    test::load_picture(c, {"#..", "#..", "#.#", "#..", "#..", "#..", "#.."});
    c.tilt = 0.1f;
    char_processor p;
    EXPECT_TRUE(p.trim_edge_noise(c));
    EXPECT_FALSE(c.is_ink(2, 2));
    EXPECT_EQ(c.region.x1, 1);
}

TEST(WidthPlausible, ScoresAroundTheMeanAspect) {
    char_processor p;
    p.mean_char_width = 20;
    p.mean_char_height = 40;  // M = 0.5
    char_candidate c;
    const int32_t h = 30;  // k = 0.666 - 0.002775 x 20 = 0.6105; lo = 0.30525
    struct width_case {
        int32_t w;
        bool plausible;
    };
    const width_case cases[] = {{15, true}, {10, true}, {9, false}, {5, false}, {30, true}};
    for (const width_case &wc : cases) EXPECT_EQ(p.width_plausible(c, wc.w, h), wc.plausible) << wc.w;
    // M = 1 and h > 50 (k = 0.555): w = h x M scores 100, w = lo x h exactly 50.
    p.mean_char_width = 40;
    p.mean_char_height = 40;
    EXPECT_TRUE(p.width_plausible(c, 1000, 1000));
    EXPECT_FALSE(p.width_plausible(c, 555, 1000));
    EXPECT_TRUE(p.width_plausible(c, 556, 1000));
    // No means: no decision, the width stands.
    p.mean_char_height = 0;
    EXPECT_TRUE(p.width_plausible(c, 1, 30));
}

TEST(TrimColumns, NarrowCharacterIsCentredInAMeanWidthImage) {
    // Outcome 4 by method 1, 6 columns wide, W = 14, angle 0, 30 rows:
    // 14 / 6 = 2.33 >= 1.6375, so the window is 14 wide, centred on the ink.
    char_candidate c;
    test::load_picture(c, test::bar(30, 6));
    c.blocks[0].outcome = narrow_outcome;
    c.blocks[0].method = 1;
    c.blocks[0].angle = 90.0f;
    char_processor p;
    reading_line(p, 14, 30);
    p.trim_columns(c);
    EXPECT_EQ(c.cols, 14);
    EXPECT_EQ(c.region.x0, 0);
    EXPECT_EQ(c.region.x1, 13);
    EXPECT_EQ(c.region.y1 - c.region.y0 + 1, 30);
    int64_t mass = 0, moment = 0;
    for (int32_t x = 0; x < c.cols; ++x)
        for (int32_t y = 0; y < c.rows; ++y)
            if (c.is_ink(x, y)) {
                ++mass;
                moment += x;
            }
    EXPECT_EQ(mass, 180);
    EXPECT_NEAR(static_cast<double>(moment) / mass, 7.0, 0.51);
    EXPECT_EQ(c.blocks[0].outcome, narrow_outcome);
}

TEST(TrimColumns, ThinEdgeColumnIsCutFromANormalCharacter) {
    // A 12 x 30 block with a one-pixel column of noise on its left.
    test::picture p = test::bar(30, 13);
    for (int32_t y = 0; y < 30; ++y) p[y][0] = y == 4 ? '#' : '.';
    char_candidate c;
    test::load_picture(c, p);
    char_processor proc;
    reading_line(proc, 13, 30);
    proc.trim_columns(c);
    EXPECT_EQ(c.region.x0, 1);
    EXPECT_EQ(c.region.x1, 12);
    EXPECT_EQ(c.region.y0, 0);
    EXPECT_EQ(c.region.y1, 29);
    EXPECT_EQ(c.region.reserved1[0], -1);
}

TEST(TrimColumns, AWindowWidenedBackKeepsTheColumnsItTookBack) {
    // A 5-column post with a one-pixel column beside it: the thin column is
    // trimmed, the 5 columns left are too narrow for a character (W = 14),
    // so the window is widened over the thin column again and re-centred in
    // a 14-column image.  The column taken back is not painted out: all ink
    // stays and the box is the whole image.
    struct widen_case {
        const char *name;
        int32_t thin_column;
    };
    const widen_case cases[] = {{"thin column on the left", 0}, {"thin column on the right", 5}};
    for (const widen_case &wc : cases) {
        test::picture pic = test::bar(30, 6);
        for (int32_t y = 0; y < 30; ++y) pic[y][wc.thin_column] = y == 4 ? '#' : '.';
        char_candidate c;
        test::load_picture(c, pic);
        c.blocks[0].angle = 90.0f;
        char_processor p;
        reading_line(p, 14, 30);
        p.trim_columns(c);
        EXPECT_EQ(c.cols, 14) << wc.name;
        EXPECT_EQ(c.region.x0, 0) << wc.name;
        EXPECT_EQ(c.region.x1, 13) << wc.name;
        EXPECT_EQ(ink_count(c), 5 * 30 + 1) << wc.name;
    }
}

TEST(TrimColumns, FaintRowsOfANarrowStrokeAreDropped) {
    test::picture p = test::bar(30, 3);
    p[0] = "#..";  // one pixel: fewer than max(2, 30/30) = 2
    p[29] = "..#";
    char_candidate c;
    test::load_picture(c, p);
    char_processor proc;
    reading_line(proc, 14, 30);
    proc.trim_columns(c);
    EXPECT_EQ(c.region.y0, 1);
    EXPECT_EQ(c.region.y1, 28);
}

TEST(AnalyseWindow, RunsOnAWindowWithoutTheLineReadingFlag) {
    char_candidate c;
    test::load_picture(c, test::bar(30, 5));
    char_processor p;
    p.mean_char_width = 14;
    p.mean_char_height = 30;
    p.angle = 0.2f;
    c.tilt = 0.2f;
    p.line_reading = 0;
    p.analyse_window(c);
    EXPECT_TRUE(c.blocks[0].computed());
    EXPECT_GT(c.region.x1, 4);  // rotated: the bar leans over more columns
}

}  // namespace
}  // namespace anpr
