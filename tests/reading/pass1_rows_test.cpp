// Pass 1 over whole drawn rows: the region analysis followed by the spacing
// analysis, on a tilted row, a row with a touching pair, a row with a broken
// character and a row whose missing glyph has a detached top bar.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "imgproc/numeric_helpers.h"
#include "pass1_support.h"
#include "reading/char_spacing.h"
#include "reading/region_analysis.h"

using namespace anpr;
using pass1_fixtures::plate_fixture;

namespace {

struct expected_pos {
    int x0, x1, kind;
};

void expect_positions(const plate_recognizer &r, const std::vector<expected_pos> &e) {
    ASSERT_EQ(r.char_count, static_cast<int32_t>(e.size()));
    for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(r.chars[i].x_min, e[i].x0) << i;
        EXPECT_EQ(r.chars[i].x_max, e[i].x1) << i;
        EXPECT_EQ(r.chars[i].kind, e[i].kind) << i;
        EXPECT_GT(r.chars[i].confidence, 0) << i;
        if (i > 0) {
            EXPECT_GT(r.chars[i].x_min, r.chars[i - 1].x_max) << i;
        }
    }
}

TEST(PassOneRows, TiltedRowKeepsEveryGlyph) {
    // Lines 21 rows apart falling 0.08 rows per column; each glyph drawn
    // upright under the top line's row at its right edge.
    const float slope = 0.08f;
    plate_fixture f(400, 60, 44, 150, 8, 55, 0, 0);
    f.slot.top_lines[0] = {true, slope, 20.0f - slope * 50.0f};
    f.slot.bottom_lines[0] = {true, slope, 41.0f - slope * 50.0f};
    f.slot.angle = std::atan(slope);
    std::vector<expected_pos> e;
    for (int i = 0; i < 7; ++i) {
        const int x = 50 + 14 * i;
        f.glyph("0HE70H0"[i], x, round_half_up(20.0 + slope * (x + 9 - 50)));
        e.push_back({x, x + 9, char_loc_single});
    }
    f.label();
    f.take_all();
    ASSERT_EQ(f.subset.count, 7);
    EXPECT_EQ(classify_regions_around_plate(*f.reader, f.subset), 7);
    expect_positions(*f.reader, e);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(f.reader->chars[i].y_min, round_half_up(20.0 + slope * (14 * i + 9))) << i;
        EXPECT_EQ(f.reader->chars[i].confidence, 100) << i;
    }
    EXPECT_EQ(analyse_char_spacing(*f.reader), 7);
}

TEST(PassOneRows, SpacingAfterTheRegionAnalysis) {
    struct row {
        std::string name;
        std::function<void(plate_fixture &)> draw;
        int positions_before;  // after the region analysis
        std::vector<expected_pos> after;
        int joined;  // regions entered in list 3
    };
    const row rows[] = {
        {"a touching pair is one blob of two characters",
         [](plate_fixture &f) {
             for (int x : {50, 64}) f.glyph('0', x, 20);
             f.glyph('0', 78, 20);
             f.glyph('H', 88, 20);  // touches the '0' on its left
             for (int x : {102, 116, 130}) f.glyph('E', x, 20);
         },
         6,
         {{50, 59, 1}, {64, 73, 1}, {78, 97, 4}, {102, 111, 1}, {116, 125, 1}, {130, 139, 1}},
         0},
        {"a character broken into two halves is joined",
         [](plate_fixture &f) {
             for (int x : {50, 64, 92, 106, 120, 134}) f.glyph('0', x, 20);
             f.rect(78, 20, 82, 39);  // the broken character's left half ...
             f.rect(84, 20, 87, 39);  // ... and its right half, one column apart
             f.rect(80, 26, 81, 33, 255);
         },
         8,
         {{50, 59, 1}, {64, 73, 1}, {78, 87, 3}, {92, 101, 1}, {106, 115, 1}, {120, 129, 1}, {134, 143, 1}},
         2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        plate_fixture f(400, 60, 44, 150, 14, 45, 20, 39);
        r.draw(f);
        f.label();
        f.take_all();
        const int n = classify_regions_around_plate(*f.reader, f.subset);
        EXPECT_EQ(n, r.positions_before);
        EXPECT_EQ(analyse_char_spacing(*f.reader), static_cast<int32_t>(r.after.size()));
        expect_positions(*f.reader, r.after);
        EXPECT_EQ(f.reader->lists.count[list_joined], r.joined);
    }
}

TEST(PassOneRows, MissingGlyphWithADetachedTopBarIsAssembledByItsProbe) {
    // The fourth glyph, a '7' whose top bar lies one row apart from its
    // stroke, is not in the candidate; the gap probe takes both pieces.
    plate_fixture f(400, 60, 44, 150, 14, 45, 20, 39);
    for (int i = 0; i < 7; ++i) {
        const int x = 50 + 14 * i;
        if (i == 3)
            f.glyph('7', x, 20);
        else
            f.glyph('0', x, 20);
    }
    f.rect(92, 22, 101, 22, 255);  // the bar's gap row (the bar is rows 20..21)
    f.label();
    const int bar = f.region_at(92, 20), stroke = f.region_at(100, 24);
    ASSERT_GE(bar, 0);
    ASSERT_NE(bar, stroke);
    f.take_all({96});
    ASSERT_EQ(f.subset.count, 6);
    EXPECT_EQ(classify_regions_around_plate(*f.reader, f.subset), 7);
    std::vector<expected_pos> e;
    for (int i = 0; i < 7; ++i) e.push_back({50 + 14 * i, 59 + 14 * i, i == 3 ? 3 : 1});
    expect_positions(*f.reader, e);
    const char_loc &probe = f.reader->chars[3];
    EXPECT_EQ(probe.y_min, 20);
    EXPECT_EQ(probe.y_max, 39);
    EXPECT_NE(std::find(probe.attached.begin(), probe.attached.end(), bar), probe.attached.end());
}

TEST(PassOneRows, UnusableStatisticsFallBackAndStayInside) {
    // Statistics that are not numbers, infinite or absurdly large are
    // replaced by the candidate's own measures: the row still reads as 7.
    const float nan = std::nanf("");
    const float bad[][4] = {{nan, nan, nan, nan},
                            {INFINITY, INFINITY, INFINITY, INFINITY},
                            {1e9f, 1e9f, 1e9f, 1e9f},
                            {0.0f, 0.0f, -1.0f, 0.0f}};
    for (const auto &b : bad) {
        plate_fixture f(400, 60, 44, 150, 14, 45, 20, 39);
        for (int i = 0; i < 7; ++i) f.glyph('0', 50 + 14 * i, 20);
        f.label();
        f.take_all();
        f.stats(b[0], b[1], b[2], b[3]);
        EXPECT_EQ(classify_regions_around_plate(*f.reader, f.subset), 7) << b[0];
        EXPECT_EQ(analyse_char_spacing(*f.reader), 7) << b[0];
    }
}

}  // namespace
