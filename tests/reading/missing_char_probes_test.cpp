// Probes for missing characters: the end probes' limits, the gap limit,
// the clearance test, the trimming of probed positions and the table's
// capacity under many probes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pass1_support.h"
#include "reading/char_localisation.h"
#include "reading/missing_char_probes.h"
#include "reading/region_analysis.h"

using namespace anpr;
using pass1_fixtures::plate_fixture;

namespace {

TEST(ProbeLeftEnd, OnlyOneLineCandidatesWithAWidthOfRoom) {
    // W = 12, G = 2: a lone '7' (a character-sized region the candidate
    // missed) two columns left of the first of five '0's; the box starts 12
    // or 11 columns before that first glyph.  The 7's first two columns lie
    // left of the box, where the candidate was not binarised: they are
    // background, and the position found starts at the box's first column.
    struct row {
        std::string name;
        int left_gap;
        bool two_lines;
        int expected;
    };
    const row rows[] = {
        {"a width of room", 12, false, 6},
        {"one column less", 11, false, 5},
        {"a two-line candidate", 12, true, 5},
    };
    for (const row &r : rows) {
        plate_fixture f(400, 60, 100 - r.left_gap, 170, 14, 45, 20, 39);
        f.stats(12.0f, 20.0f, 2.0f, 80.0f);
        f.glyph('7', 86, 20);
        for (int i = 0; i < 5; ++i) f.glyph('0', 100 + 14 * i, 20);
        f.label(true);
        f.take_all({90});
        if (r.two_lines) {
            f.subset.type = candidate_two_line;
            f.slot.top_lines[1] = f.slot.top_lines[0];
            f.slot.bottom_lines[1] = f.slot.bottom_lines[0];
        }
        EXPECT_EQ(classify_regions_around_plate(*f.reader, f.subset), r.expected) << r.name;
        if (r.expected == 6) {
            EXPECT_EQ(f.reader->chars[0].x_min, 88);
            EXPECT_EQ(f.reader->chars[0].x_max, 95);
            EXPECT_EQ(f.reader->chars[1].x_min, 100);
        }
    }
}

TEST(ProbeRightEnd, FindsAGlyphAfterTheLastItem) {
    plate_fixture f(400, 60, 44, 180, 14, 45, 20, 39);
    for (int i = 0; i < 5; ++i) f.glyph('0', 50 + 14 * i, 20);
    f.glyph('7', 120, 20);
    f.label();
    f.take_all({124});
    EXPECT_EQ(classify_regions_around_plate(*f.reader, f.subset), 6);
    EXPECT_EQ(f.reader->chars[5].x_min, 120);
    EXPECT_EQ(f.reader->chars[5].kind, char_loc_assembled);
}

TEST(ProbeGaps, TwoLineCandidateProbesWithinEachLine) {
    // Line 0 at rows 6..25, line 1 at rows 32..51.  The third glyph of line
    // 1 (a lone '7') is missing from the candidate; the positions of the two
    // lines are interleaved by left edge.
    plate_fixture f(400, 60, 44, 110, 2, 57, 6, 25);
    f.slot.top_lines[1] = {true, 0.0f, 32.0f};
    f.slot.bottom_lines[1] = {true, 0.0f, 51.0f};
    f.slot.plate_type = 2;
    for (int i = 0; i < 4; ++i) f.glyph('0', 50 + 14 * i, 6);
    for (int i = 0; i < 4; ++i) f.glyph(i == 2 ? '7' : 'H', 50 + 14 * i, 32);
    f.label();
    for (int i = 0; i < 4; ++i) {  // by left edge, line 0 first on ties
        f.take(50 + 14 * i, 6);
        if (i != 2) f.take(50 + 14 * i, 32);
    }
    ASSERT_EQ(f.subset.count, 7);
    f.subset.type = candidate_two_line;
    for (int i = 0; i < f.subset.count; ++i) f.subset.items[i].value2 = f.subset.items[i].y0 >= 32 ? 1 : 0;

    EXPECT_EQ(classify_regions_around_plate(*f.reader, f.subset), 8);
    const plate_recognizer &r = *f.reader;
    int on_line[2] = {0, 0};
    int probe = -1;
    for (int i = 0; i < r.char_count; ++i) {
        const char_loc &c = r.chars[i];
        ASSERT_GE(c.line_index, 0);
        ASSERT_LE(c.line_index, 1);
        ++on_line[c.line_index];
        if (c.kind == char_loc_assembled) probe = i;
        EXPECT_EQ(c.y_min, c.line_index == 0 ? 6 : 32) << i;
    }
    EXPECT_EQ(on_line[0], 4);
    EXPECT_EQ(on_line[1], 4);
    ASSERT_GE(probe, 1);
    EXPECT_EQ(r.chars[probe].line_index, 1);
    EXPECT_EQ(r.chars[probe].x_min, 78);
    // Within line 1 the positions stay left to right.
    int last = -1;
    for (int i = 0; i < r.char_count; ++i)
        if (r.chars[i].line_index == 1) {
            EXPECT_GT(r.chars[i].x_min, last) << i;
            last = r.chars[i].x_max;
        }
}

TEST(GapProbeLimit, LevelAndSteepPlates) {
    struct row {
        std::string name;
        float slope;
        std::vector<int> boxes;  // x-min, x-max pairs
        float width;
        int expected;
    };
    const row rows[] = {
        {"level: the typical width", 0.0f, {0, 9, 20, 29}, 10.4f, 10},
        {"level, rounded up", 0.0f, {0, 9, 20, 29}, 10.5f, 11},
        {"steep: 1.5 times the smallest gap", 0.34f, {0, 9, 15, 24, 27, 36}, 10.4f, 4},
        {"steep, no gap", 0.4f, {0, 9, 9, 18}, 10.4f, 0},
        {"steep, overlapping positions", -0.5f, {0, 9, 7, 18, 30, 40}, 10.4f, 1},
        {"steep, gaps wider than a character", 0.34f, {0, 9, 40, 49}, 10.4f, 15},
    };
    for (const row &r : rows) {
        plate_fixture f(400, 60, 0, 300, 0, 59, 20, 39);
        f.slot.top_lines[0].slope = f.slot.bottom_lines[0].slope = r.slope;
        f.reader->char_count = static_cast<int32_t>(r.boxes.size() / 2);
        for (size_t i = 0; i < r.boxes.size() / 2; ++i) {
            f.reader->chars[i].x_min = r.boxes[2 * i];
            f.reader->chars[i].x_max = r.boxes[2 * i + 1];
        }
        EXPECT_EQ(gap_probe_limit(*f.reader, r.width), r.expected) << r.name;
    }
}

TEST(ProbeSidesClear, CleanDepthAgainstThresholdAndDeepestStep) {
    struct row {
        int clean, threshold, deepest;
        bool clear;
    };
    const row rows[] = {
        {0, 2, 3, false}, {0, 2, 0, true}, {2, 2, 4, true}, {1, 2, 1, true}, {1, 2, 2, false},
    };
    for (const row &r : rows) {
        char_loc c;
        clearance_thresholds t;
        c.sides[side_right].clean_depth = r.clean;
        c.sides[side_right].deepest_step = r.deepest;
        t.side[side_right] = r.threshold;
        EXPECT_EQ(probe_sides_clear(c, t, 1u << side_right), r.clear) << r.clean << " " << r.threshold;
        // Sides not asked for do not matter.
        EXPECT_TRUE(probe_sides_clear(c, t, 1u << side_left));
    }
}

TEST(TrimProbedPositions, ProbesGiveWayToTheirNeighbours) {
    struct pos {
        int x0, x1, kind;
    };
    struct row {
        std::string name;
        std::vector<pos> in;
        std::vector<pos> out;
    };
    const row rows[] = {
        {"a probe overlapping its left neighbour by 3",
         {{0, 9, 1}, {7, 16, 3}, {20, 29, 1}},
         {{0, 9, 1}, {10, 16, 3}, {20, 29, 1}}},
        {"a probe overlapping its right neighbour",
         {{0, 9, 1}, {12, 22, 3}, {20, 29, 1}},
         {{0, 9, 1}, {12, 19, 3}, {20, 29, 1}}},
        {"two probes side by side are not trimmed against each other",
         {{0, 9, 3}, {5, 14, 3}},
         {{0, 9, 3}, {5, 14, 3}}},
        {"a probe covered by its neighbours is dropped",
         {{0, 12, 1}, {8, 14, 3}, {13, 29, 1}},
         {{0, 12, 1}, {13, 29, 1}}},
        {"other kinds never move", {{0, 12, 1}, {8, 14, 2}}, {{0, 12, 1}, {8, 14, 2}}},
    };
    for (const row &r : rows) {
        auto reader = std::make_unique<plate_recognizer>();
        reader->char_count = static_cast<int32_t>(r.in.size());
        for (size_t i = 0; i < r.in.size(); ++i) {
            reader->chars[i].x_min = r.in[i].x0;
            reader->chars[i].x_max = r.in[i].x1;
            reader->chars[i].kind = r.in[i].kind;
            reader->chars[i].line_index = 0;
        }
        trim_probed_positions(*reader);
        ASSERT_EQ(reader->char_count, static_cast<int32_t>(r.out.size())) << r.name;
        for (size_t i = 0; i < r.out.size(); ++i) {
            EXPECT_EQ(reader->chars[i].x_min, r.out[i].x0) << r.name << " " << i;
            EXPECT_EQ(reader->chars[i].x_max, r.out[i].x1) << r.name << " " << i;
            EXPECT_EQ(reader->chars[i].kind, r.out[i].kind) << r.name << " " << i;
        }
    }
}

TEST(ProbeGaps, ManyGapsFillTheTableUpTo400) {
    // 300 '0's in the candidate with a lone '7' in every gap: each gap probe
    // finds its '7', until the table holds 400 positions; every original
    // position stays and the order stays left to right.
    const int n = 600;
    const int pitch = 14;
    plate_fixture f(60 + n * pitch, 60, 44, 50 + n * pitch, 14, 45, 20, 39);
    for (int i = 0; i < n; ++i) f.glyph(i % 2 == 0 ? '0' : '7', 50 + pitch * i, 20);
    f.label();
    std::vector<int> sevens;
    for (int i = 1; i < n; i += 2) sevens.push_back(50 + pitch * i + 4);
    f.take_all(sevens);
    ASSERT_EQ(f.subset.count, n / 2);
    EXPECT_EQ(classify_regions_around_plate(*f.reader, f.subset), max_char_locs);
    ASSERT_EQ(f.reader->char_count, max_char_locs);
    int originals = 0, probes = 0;
    for (int i = 0; i < max_char_locs; ++i) {
        const char_loc &c = f.reader->chars[i];
        if (i > 0) {
            EXPECT_GT(c.x_min, f.reader->chars[i - 1].x_max) << i;
        }
        if (c.kind == char_loc_single) ++originals;
        if (c.kind == char_loc_assembled) ++probes;
    }
    EXPECT_EQ(originals, n / 2);
    EXPECT_EQ(probes, max_char_locs - n / 2);
    EXPECT_EQ(f.reader->chars[1].x_min, 50 + pitch);  // the first gap was probed
}

}  // namespace
