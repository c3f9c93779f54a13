// Tests of the stroke angles of a character: normalising, side lines, the
// single-stroke and two-sided cases, moments, slices and corners.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "char_fixture_support.h"
#include "ocr/char_processor.h"

namespace anpr {
namespace {

TEST(NormalizeAngle, Table) {
    struct norm_case {
        float in;
        float out90;
        float out180;
    };
    const norm_case cases[] = {
        {-30.0f, -30.0f, 150.0f},
        {135.0f, -45.0f, 135.0f},
        {5000.0f, not_computed_angle, not_computed_angle},
        {not_computed_angle, not_computed_angle, not_computed_angle},
        {-not_computed_angle, not_computed_angle, not_computed_angle},
        {90.0f, 90.0f, 90.0f},
        {-270.0f, -90.0f, 90.0f},
        {NAN, not_computed_angle, not_computed_angle},
    };
    for (const norm_case &c : cases) {
        EXPECT_FLOAT_EQ(normalize_angle_90(c.in), c.out90) << c.in;
        EXPECT_FLOAT_EQ(normalize_angle_180(c.in), c.out180) << c.in;
    }
}

// An 'H' of the given height: two 3-pixel posts and a bar in the middle.
test::picture letter_h(int32_t h, int32_t w) {
    test::picture p;
    for (int32_t y = 0; y < h; ++y) {
        std::string row(static_cast<size_t>(w), '.');
        for (int32_t k = 0; k < 3; ++k) row[k] = row[w - 1 - k] = '#';
        if (y >= h / 2 - 1 && y <= h / 2 + 1) row.assign(static_cast<size_t>(w), '#');
        p.push_back(row);
    }
    return p;
}

struct measured {
    char_candidate c;
    char_processor p;
    measured(const test::picture &pic, int32_t mean_height, int32_t mean_width) {
        test::load_picture(c, pic, 0, 100, 50);
        p.mean_char_height = mean_height;
        p.mean_char_width = mean_width;
        p.measure_stroke_angle(c);
    }
};

TEST(StrokeAngle, UprightShapes) {
    struct shape_case {
        const char *name;
        test::picture pic;
        int32_t mean_height;
        float angle;
        int32_t method, outcome, steadiness;
        bool slices_run;
    };
    const shape_case cases[] = {
        // A '1': two parallel side lines two pixels apart, regular rows.
        {"digit one", test::bar(30, 3), 30, 90.0f, 6, 4, 1, true},
        // An 'H': two vertical sides far apart; the slices are not consulted.
        {"letter H", letter_h(30, 14), 30, 90.0f, 1, 1, 1, false},
    };
    for (const shape_case &sc : cases) {
        measured m(sc.pic, sc.mean_height, 14);
        const stroke_angle_block &b = m.c.blocks[0];
        EXPECT_FLOAT_EQ(b.angle, sc.angle) << sc.name;
        EXPECT_EQ(b.method, sc.method) << sc.name;
        EXPECT_EQ(b.outcome, sc.outcome) << sc.name;
        EXPECT_EQ(b.steadiness, sc.steadiness) << sc.name;
        if (!sc.slices_run) {
            EXPECT_FALSE(m.c.blocks[1].computed()) << sc.name;
            EXPECT_FALSE(m.c.blocks[2].computed()) << sc.name;
        }
        EXPECT_FALSE(m.c.blocks[3].computed()) << "large characters have no moments angle";
    }
}

TEST(StrokeAngle, LeaningBarLeansTheSameWayInEveryBlock) {
    // 30 rows, 4 wide, top 6 columns right of the bottom: atan(29 / 6) is
    // about 78 degrees off the horizontal, leaning right (negative in -90..90).
    measured m(test::leaning_bar(30, 4, 6), 30, 14);
    const stroke_angle_block &b = m.c.blocks[0];
    ASSERT_TRUE(b.computed());
    EXPECT_LT(b.angle, -70.0f);
    EXPECT_GT(b.angle, -85.0f);
}

TEST(StrokeAngle, SmallCharactersGetTheMomentsAngle) {
    measured upright(test::bar(12, 2), 14, 7);
    EXPECT_FLOAT_EQ(upright.c.blocks[3].angle, -90.0f);
    measured leaning(test::leaning_bar(12, 2, 4), 14, 7);
    ASSERT_TRUE(leaning.c.blocks[3].computed());
    EXPECT_GT(std::fabs(leaning.c.blocks[3].angle), 60.0f);
    EXPECT_LT(std::fabs(leaning.c.blocks[3].angle), 85.0f);
    // With no mean height the candidate's own height decides.
    measured own(test::bar(12, 2), 0, 0);
    EXPECT_TRUE(own.c.blocks[3].computed());
}

TEST(StrokeAngle, NoInkNoAngle) {
    measured m(test::picture(20, std::string(8, '.')), 20, 10);
    for (const stroke_angle_block &b : m.c.blocks) EXPECT_FALSE(b.computed());
    EXPECT_FALSE(m.c.lines[side_left].fitted);
}

TEST(StrokeAngle, FlatBoxesReadNothingOutsideThem) {
    // Slices taller than the box are clipped to it (run under the sanitizers).
    for (int32_t rows : {1, 2, 3}) {
        measured m(test::bar(rows, 25), 30, 14);
        for (const stroke_angle_block &b : m.c.blocks)
            if (b.computed()) {
                EXPECT_LE(std::fabs(b.angle), 180.0f) << rows;
            }
    }
}

TEST(RowWidthRegular, OneStrokeWideRowsOnly) {
    char_processor p;
    p.mean_char_height = 30;  // stroke width 3, tolerance 2
    char_candidate c;
    test::load_picture(c, test::bar(30, 3));
    EXPECT_EQ(p.row_width_regular(c), 4);
    test::load_picture(c, letter_h(30, 14));
    EXPECT_EQ(p.row_width_regular(c), 0);
    test::load_picture(c, {"###", "...", "#####", "###"});
    EXPECT_EQ(p.row_width_regular(c), 4);  // empty rows count; 5 is within 2 of 3
}

TEST(CornerInk, FlagsFollowTheInkBesideTheLineEnds) {
    // An 'L': the left post reaches both corners; ink at the bottom right.
    test::picture l_shape;
    for (int32_t y = 0; y < 30; ++y) l_shape.push_back(y >= 27 ? std::string(14, '#') : "###...........");
    char_candidate c;
    test::load_picture(c, l_shape);
    char_processor p;
    p.mean_char_height = 30;
    p.fit_side_lines(c);
    ASSERT_TRUE(c.lines[side_left].fitted);
    p.corner_ink(c);
    EXPECT_EQ(c.corner_ink[0][0], 1);
    EXPECT_EQ(c.corner_ink[0][1], 1);
}

TEST(FitSideLines, StraightSidesFeedThePlateStacks) {
    char_processor p;
    p.mean_char_height = 30;
    char_candidate straight, round;
    test::load_picture(straight, letter_h(30, 14), 3);
    p.fit_side_lines(straight);
    EXPECT_EQ(p.plate_left.count, 30);
    EXPECT_EQ(p.plate_right.count, 30);
    EXPECT_EQ(p.plate_middle.count, 30);
    EXPECT_EQ(p.plate_left.tags[0], 3);
    // A leaning bar's sides are not the box's edges: nothing joins.
    p.clear_plate_points();
    test::load_picture(round, test::leaning_bar(30, 3, 8), 4);
    p.fit_side_lines(round);
    EXPECT_EQ(p.plate_left.count, 0);
    EXPECT_EQ(p.plate_right.count, 0);
}

// Sides of the same length but different leans, fitted twice in turn: each
// keeps its own line (fits of repeated points are taken again, and must be
// taken only for the very same points).
TEST(FitSideLines, EachStackKeepsItsOwnLineWhenFittedAgain) {
    const int32_t h = 30;
    const int32_t shifts[] = {0, 4, 8, 12};
    char_processor p;
    p.mean_char_height = h;
    plate_line first[4];
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < 4; ++k) {
            const int i = round == 0 ? k : 3 - k;
            SCOPED_TRACE("shift " + std::to_string(shifts[i]) + ", round " + std::to_string(round));
            char_candidate c;
            test::load_picture(c, test::leaning_bar(h, 3, shifts[i]), i);
            p.fit_side_lines(c);
            const plate_line &l = c.lines[side_left];
            ASSERT_TRUE(l.fitted);
            if (round == 0) {
                first[i] = l;
                if (shifts[i] == 0)
                    EXPECT_EQ(l.slope, vertical_line_slope);
                else  // x falls by shift over the height
                    EXPECT_NEAR(1.0f / l.slope, -static_cast<float>(shifts[i]) / (h - 1), 0.05f);
            } else {
                EXPECT_EQ(l.slope, first[i].slope);
                EXPECT_EQ(l.intercept, first[i].intercept);
            }
        }
}

}  // namespace
}  // namespace anpr
