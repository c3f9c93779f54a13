// Schema fitting: the best-match table, pass-1 windows and points, two-line
// placements, the pass-2 edge fit and the guards against empty divisions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "fit_support.h"
#include "reading/plate_reader.h"
#include "reading/schema_fitting.h"

using namespace anpr;
using namespace fit_fixtures;

namespace {

// Builds a reader on the heap with the given schema set, or none; fit_plate_schemas_rotated takes
// no schema list, so every test that calls it passes a set here.
std::unique_ptr<plate_recognizer> new_reader(const plate_schema_set *set = nullptr) {
    auto r = std::make_unique<plate_recognizer>();
    r->schema_set = set;
    return r;
}

// The table holds five entries: the first five calls fill them in order and return each index;
// after that a score must beat the lowest strictly, and the first entry with that lowest score is
// replaced.
TEST(KeepBestSchemaMatch, FullTableReplacesFirstLowestOnlyWhenStrictlyHigher) {
    auto r = new_reader();
    // Scores 40, 20, 20, 35, 50: the lowest, 20, sits at both index 1 and index 2.
    const float scores[] = {40.0f, 20.0f, 20.0f, 35.0f, 50.0f};
    for (int i = 0; i < 5; ++i) {
        const int32_t start = i;
        EXPECT_EQ(keep_best_schema_match(*r, i, 1, &start, scores[i]), i);
    }
    const int32_t start = 9;
    // 20 only ties the lowest, so nothing changes and -1 comes back.
    EXPECT_EQ(keep_best_schema_match(*r, 7, 1, &start, 20.0f), -1);
    EXPECT_EQ(r->best[1].schema, 1);
    // 21 beats 20 and lands at index 1, the first lowest; index 2 keeps its 20 and schema 2.
    EXPECT_EQ(keep_best_schema_match(*r, 7, 1, &start, 21.0f), 1);
    EXPECT_EQ(r->best[1].schema, 7);
    EXPECT_EQ(r->best[1].start[0], 9);
    EXPECT_EQ(r->best[2].schema, 2);
    EXPECT_EQ(r->best_count, 5);
    // NaN compares false with every score, so it never replaces an entry.
    EXPECT_EQ(keep_best_schema_match(*r, 7, 1, &start, std::nanf("")), -1);
}

TEST(KeepBestSchemaMatch, EntryIsResetBeforeItIsFilled) {
    auto r = new_reader();
    const int32_t two[2] = {3, 8};
    // A two-line entry with starts 3 and 8 takes index 0 with the lowest score, 10.
    keep_best_schema_match(*r, 4, 2, two, 10.0f);
    for (int i = 1; i < 5; ++i) keep_best_schema_match(*r, i, 1, two, 50.0f);
    // A one-line placement over the two-line entry leaves no second start.
    const int32_t one = 6;
    // 60 replaces the entry of score 10; the one-line placement must not inherit its second start
    // 8.
    ASSERT_EQ(keep_best_schema_match(*r, 9, 1, &one, 60.0f), 0);
    EXPECT_EQ(r->best[0].start[0], 6);
    EXPECT_EQ(r->best[0].start[1], -1);
    EXPECT_EQ(r->best[0].used, 1);
}

TEST(SchemaMeasures, CentresMeanWidthAndLineRanges) {
    const plate_schema_set set = builtin_set();
    int32_t c[schema_max_slots];
    // The first built-in schema, ITA EU, has seven slots on one line.
    schema_char_centres(set.schemas[0], 0, c);  // ITA EU
    const int32_t eu[] = {3, 12, 25, 34, 43, 52, 61};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(c[i], eu[i]) << i;
    EXPECT_FLOAT_EQ(schema_mean_char_width(set.schemas[0], 0), 7.0f);
    EXPECT_FLOAT_EQ(schema_mean_char_width(set.schemas[0], 1), 0.0f);  // no second line

    auto r = new_reader();
    add_position(*r, 0, 5, 0, 9, 100, 1);
    add_position(*r, 6, 9, 0, 9, 100, 0);
    add_position(*r, 10, 15, 0, 9, 100, 1);
    int32_t first, last;
    // first and last are the lowest and highest index on the line, whatever lies between them.
    EXPECT_EQ(find_line_char_range(*r, first, last, 1), 3);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);
    find_line_char_range(*r, first, last, 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
    find_line_char_range(*r, first, last, 2);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
}

TEST(FitPlateSchemas, ExactItaEuLayoutGivesItaEuWithScore95) {
    const plate_schema_set set = builtin_set();
    auto r = new_reader(&set);
    // Positions placed exactly at the ITA EU slots, so every character gets full points.
    lay_out(*r, set.schemas[0], 0, 3.0f, 40, 30, 42);
    EXPECT_EQ(fit_plate_schemas(*r, set.schemas, set.count), 1);
    const int32_t b = best_schema_match(*r);
    ASSERT_GE(b, 0);
    EXPECT_EQ(r->best[b].schema, 0);
    EXPECT_EQ(r->best[b].start[0], 0);
    // 95 is 100 points times 0.95, the factor for a window with no surplus position.
    EXPECT_FLOAT_EQ(r->best[b].score, 95.0f);
    // Other schemas may still be kept, but each must score below the exact one.
    for (int i = 0; i < r->best_count; ++i)
        if (i != b) {
            EXPECT_LT(r->best[i].score, 95.0f);
        }
}

TEST(FitPlateSchemas, SortsPositionsByLineThenLeftEdge) {
    // No schema set is needed: the positions are sorted even with no schemas, and nothing is kept.
    auto r = new_reader();
    add_position(*r, 50, 59, 0, 9, 100, 0);
    add_position(*r, 0, 9, 20, 29, 100, 1);
    add_position(*r, 10, 19, 0, 9, 100, 0);
    // The fourth position ties the third on line and left edge; its confidence 77 marks which of
    // the two ends up first.
    add_position(*r, 10, 19, 0, 9, 100, 0);  // equal keys keep their order
    r->chars[3].confidence = 77;
    fit_plate_schemas(*r, nullptr, 0);
    const int expected_x[] = {10, 10, 50, 0};
    const int expected_line[] = {0, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r->chars[i].x_min, expected_x[i]) << i;
        EXPECT_EQ(r->chars[i].line_index, expected_line[i]) << i;
    }
    // Confidence 100 stays at index 0 and 77 moves to index 1 with its box, so the sort is stable
    // and moves whole records.
    EXPECT_EQ(r->chars[0].confidence, 100);
    EXPECT_EQ(r->chars[1].confidence, 77);
    EXPECT_EQ(r->best_count, 0);
}

// Windows of a 7-character schema over rows of evenly spaced positions:
// none with fewer positions, every start with more, and the count factor
// by the surplus of positions.
TEST(FitPlateSchemas, WindowsAndCountFactorBySurplus) {
    const plate_schema s = uniform_schema("U7", 7, 8, 4);
    const plate_schema_set set = set_of({s});
    // A row of twelve evenly spaced positions; char_count then cuts it to the first k.
    const plate_schema row = uniform_schema("row", 12, 8, 4);
    struct c {
        int positions;
        int windows;
        float score;
    };
    // A surplus of 0 or 1 positions keeps 0.95, 2 gives 0.90, 3 or more 0.85; twelve positions
    // allow six starts, but the table keeps five.
    const c cases[] = {{6, 0, 0.0f},  {7, 1, 95.0f},  {8, 2, 95.0f},
                       {9, 3, 90.0f}, {10, 4, 85.0f}, {12, 5, 85.0f}};
    for (const c &k : cases) {
        auto r = new_reader(&set);
        lay_out(*r, row, 0, 2.0f, 10, 10, 30);
        r->char_count = k.positions;
        fit_plate_schemas(*r, set.schemas, set.count);
        EXPECT_EQ(r->best_count, k.windows) << k.positions;
        for (int i = 0; i < r->best_count; ++i) EXPECT_FLOAT_EQ(r->best[i].score, k.score) << k.positions;
        if (k.positions == 8) {  // rightmost start first
            EXPECT_EQ(r->best[0].start[0], 1);
            EXPECT_EQ(r->best[1].start[0], 0);
        }
    }
}

// Points of a character against its expected centre, with t = 3: the
// expected point inside the box within 2t scores 100; otherwise
// 100 - trunc((|2t - dev| / t + 1) * 10).  The rule is not monotonic: a
// centre 3 off with the expected point outside a narrow box scores 80,
// while one 6 off scores 90.
TEST(FitPlateSchemas, CentrePointsByDeviation) {
    const plate_schema s = uniform_schema("U3", 3, 9, 11);  // centres 4, 24, 44; t = 3 at scale 1
    const plate_schema_set set = set_of({s});
    struct c {
        int dev;
        int half_width;  // half the middle box's width
        int points;
    };
    // Tracing {1, 0, 74}: the box 25..25 misses 24, |6 - 1| / 3 = 1.67, (1.67 + 1) x 10 = 26.7,
    // truncated to 26, giving 74; {12, 1} gives |6 - 12| / 3 + 1 = 3, so 70.
    const c cases[] = {
        {0, 4, 100}, {4, 4, 100},               // expected point inside the box
        {6, 1, 90},  {9, 1, 80},  {12, 1, 70},  // outside: 10 per t beyond 2t
        {3, 1, 80},  {1, 0, 74},                // outside but near: penalised by |2t - dev|
    };
    for (const c &k : cases) {
        auto r = new_reader(&set);
        add_position(*r, 0, 8, 0, 19);
        // Only the middle box moves: its centre sits dev to the right of 24, with half_width on
        // either side.
        add_position(*r, 24 + k.dev - k.half_width, 24 + k.dev + k.half_width, 0, 19);
        add_position(*r, 40, 48, 0, 19);
        fit_plate_schemas(*r, set.schemas, set.count);
        ASSERT_EQ(r->best_count, 1);
        // The outer boxes score 100 each, so the window averages (200 + points) / 3 and takes 0.95
        // for no surplus.
        EXPECT_NEAR(r->best[0].score, (200.0f + k.points) / 3.0f * 0.95f, 1e-3f) << k.dev;
    }
}

TEST(FitPlateSchemas, ConfidenceAndHeightSpreadScaleTheScore) {
    const plate_schema s = uniform_schema("U4", 4, 8, 4);
    const plate_schema_set set = set_of({s});
    auto r = new_reader(&set);
    // Confidence 50 on every position halves the exact fit's 95.
    lay_out(*r, s, 0, 2.0f, 0, 0, 30, 50);
    fit_plate_schemas(*r, set.schemas, set.count);
    ASSERT_EQ(r->best_count, 1);
    EXPECT_FLOAT_EQ(r->best[0].score, 50.0f * 0.95f);

    // Heights 29, 29, 29, 9 (y-max - y-min): H = 24, band 1.5, D = 3.5 x 3 + 13.5, s = sqrt(D / 4).
    r = new_reader(&set);
    lay_out(*r, s, 0, 2.0f, 0, 0, 30);
    // Cuts the last box's height from 29 to 9, giving the spread worked through above.
    r->chars[3].y_max = 9;
    fit_plate_schemas(*r, set.schemas, set.count);
    const float H = 24.0f, band = 1.0f + 9.0f * 0.05714286f;
    const float D = 3.0f * (5.0f - band) + (15.0f - band);
    // Traced: band 1.514, D = 3 x 3.486 + 13.486 = 23.94, sqrt(D / 4) = 2.45, so the score is 95 x
    // (1 - 2.45 / 24), about 85.3.
    EXPECT_NEAR(r->best[0].score, 95.0f * (1.0f - std::sqrt(D / 4.0f) / H), 1e-3f);
}

TEST(FitPlateSchemas, OneCharacterLinesAndFlatBoxesGiveNoNaN) {
    const plate_schema one = uniform_schema("U1", 1, 8, 4);
    const plate_schema four = uniform_schema("U4", 4, 8, 4);
    const plate_schema_set set = set_of({one, four});
    auto r = new_reader(&set);
    // All boxes are flat, the case where dividing by a height or a span could give NaN.
    lay_out(*r, four, 0, 2.0f, 0, 5, 1);  // boxes one row high: y-max - y-min = 0
    fit_plate_schemas(*r, set.schemas, set.count);
    for (int i = 0; i < r->best_count; ++i) {
        EXPECT_TRUE(std::isfinite(r->best[i].score));
        EXPECT_EQ(r->best[i].schema, 1);  // the one-character line has no span: no window
    }
    ASSERT_EQ(r->best_count, 1);
    // Only U4 is kept, at 95 x 0.5.
    EXPECT_FLOAT_EQ(r->best[0].score, 95.0f * 0.5f);

    // The rotated fit over the same flat boxes must stay finite too.
    fit_plate_schemas_rotated(*r, 0.0f);
    ASSERT_GT(r->best_count, 0);
    for (int i = 0; i < r->best_count; ++i) EXPECT_TRUE(std::isfinite(r->best[i].score));
}

TEST(FitPlateSchemas, TwoLinePlacementsWeighLinesAndLeftOffsets) {
    const plate_schema s = two_line_schema();
    // The one-line U7 is in the set to show that it is not placed over two lines.
    const plate_schema_set set = set_of({s, uniform_schema("U7", 7, 8, 4)});
    struct c {
        int second_line_x;
        float expected;
    };
    // Measured ratio |0 - x + 1| / 40: 21 agrees exactly; 40 gives 0.975,
    // agreement 0.51, raised to 0.8.
    const c cases[] = {{21, 95.0f}, {40, 0.8f * 95.0f}};
    for (const c &k : cases) {
        auto r = new_reader(&set);
        lay_out(*r, s, 0, 2.0f, 0, 0, 40, 100, 0);
        lay_out(*r, s, 1, 2.0f, k.second_line_x, 50, 40, 100, 1);
        fit_plate_schemas(*r, set.schemas, set.count);
        ASSERT_EQ(r->best_count, 1) << "one-line schemas are not tried on two lines";
        EXPECT_EQ(r->best[0].schema, 0);
        EXPECT_EQ(r->best[0].start[0], 0);
        // The second line's window starts at position index 3, after the sort by line.
        EXPECT_EQ(r->best[0].start[1], 3);
        // x 21 gives 95; x 40 gives 0.8 x 95 = 76.
        EXPECT_NEAR(r->best[0].score, k.expected, 1e-3f);
    }
}

TEST(FitPlateSchemas, TwoLinePlacementAtOrBelowHalfIsNotKept) {
    const plate_schema s = two_line_schema();
    const plate_schema_set set = set_of({s});
    auto r = new_reader(&set);
    // Positions of confidence 0: every window scores 0, so no placement passes 0.5.
    lay_out(*r, s, 0, 2.0f, 0, 0, 40, 0, 0);
    lay_out(*r, s, 1, 2.0f, 21, 50, 40, 0, 1);
    fit_plate_schemas(*r, set.schemas, set.count);
    // No placement at or under one half is kept, so the table stays empty.
    EXPECT_EQ(r->best_count, 0);
}

TEST(FitPlateSchemasRotated, NotComputedAngleFitsAsAngleZero) {
    const plate_schema_set set = builtin_set();
    auto r = new_reader(&set);
    lay_out(*r, set.schemas[0], 0, 3.0f, 40, 30, 42);
    fit_plate_schemas_rotated(*r, 0.0f);
    const int32_t count0 = r->best_count;
    schema_match at0[best_match_capacity];
    // Copied because the next call refills r->best.
    for (int i = 0; i < count0; ++i) at0[i] = r->best[i];
    const int32_t b = best_schema_match(*r);
    ASSERT_GE(b, 0);
    EXPECT_EQ(r->best[b].schema, 0);
    EXPECT_GE(r->best[b].score, pass2_fit_threshold);  // positions without regions: x 0.8

    // not_computed_angle must give the same count, schemas, starts and scores as angle 0, with the
    // scores compared exactly.
    fit_plate_schemas_rotated(*r, not_computed_angle);
    ASSERT_EQ(r->best_count, count0);
    for (int i = 0; i < count0; ++i) {
        EXPECT_EQ(r->best[i].schema, at0[i].schema);
        EXPECT_EQ(r->best[i].start[0], at0[i].start[0]);
        EXPECT_EQ(r->best[i].score, at0[i].score);
    }
}

TEST(FitPlateSchemasRotated, RegionSquarenessScalesAndTwoLineSchemasAreNotTried) {
    const plate_schema s = uniform_schema("U4", 4, 8, 4);
    // The two-line schema sits at index 0 and the rotated fit skips it, so only schema 1 is kept.
    const plate_schema_set set = set_of({two_line_schema(), s});
    auto r = new_reader(&set);
    lay_out(*r, s, 0, 2.0f, 0, 0, 30);
    fit_plate_schemas_rotated(*r, 0.0f);
    ASSERT_EQ(r->best_count, 1);
    EXPECT_EQ(r->best[0].schema, 1);
    // Positions without regions get the 0.8 factor.
    const float without_regions = r->best[0].score;

    std::vector<region_item> regions(4);
    // Each region reports an aspect of 50 percent; region_index links position i to region i.
    for (region_item &it : regions) it.aspect_percent = 50;
    give_regions(r->labels, regions);
    for (int i = 0; i < 4; ++i) r->chars[i].region_index = i;
    fit_plate_schemas_rotated(*r, 0.0f);
    // With regions, the 0.8 factor is taken out and the aspect's 0.5 applied instead.
    EXPECT_NEAR(r->best[0].score, without_regions / 0.8f * 0.5f, 1e-3f);
}

}  // namespace
