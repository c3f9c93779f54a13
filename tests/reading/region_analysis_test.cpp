// Region analysis around the plate lines and the positions made from the
// candidate's regions: entry checks, band classification, windows,
// clearance thresholds, and whole rows of drawn glyphs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "detect/region_class_anpr.h"
#include "pass1_support.h"
#include "reading/char_localisation.h"
#include "reading/region_analysis.h"
#include "reading/region_positions.h"

using namespace anpr;
using pass1_fixtures::plate_fixture;

namespace {

const char row_text[] = "07E1H70";
constexpr int row_x = 50;
constexpr int pitch = 14;

// Seven glyphs of 10 x 20 at columns 50, 64, ... between lines at rows 20 and 39.
plate_fixture seven_glyphs() {
    plate_fixture f(400, 60, 44, 150, 14, 45, 20, 39);
    for (int i = 0; i < 7; ++i) f.glyph(row_text[i], row_x + pitch * i, 20);
    f.label();
    return f;
}

// The region of the glyph drawn at column x.
int glyph_region(const plate_fixture &f, int x) {
    for (int y = 20; y < 40; ++y)
        for (int dx = 0; dx < 10; ++dx)
            if (f.region_at(x + dx, y) >= 0) return f.region_at(x + dx, y);
    return -1;
}

int glyph_left(char ch, int x) {
    return ch == '1' ? x + 2 : x;
}
int glyph_right(char ch, int x) {
    return ch == '1' ? x + 7 : x + 9;
}

TEST(ClassifyRegionsAroundPlate, SevenGlyphsGiveSevenPositionsInOrder) {
    plate_fixture f = seven_glyphs();
    f.take_all();
    ASSERT_EQ(f.subset.count, 7);
    EXPECT_EQ(classify_regions_around_plate(*f.reader, f.subset), 7);
    ASSERT_EQ(f.reader->char_count, 7);
    for (int i = 0; i < 7; ++i) {
        const char_loc &c = f.reader->chars[i];
        const int x = row_x + pitch * i;
        SCOPED_TRACE(i);
        EXPECT_EQ(c.x_min, glyph_left(row_text[i], x));
        EXPECT_EQ(c.x_max, glyph_right(row_text[i], x));
        EXPECT_EQ(c.y_min, 20);
        EXPECT_EQ(c.y_max, 39);
        EXPECT_EQ(c.kind, char_loc_single);
        EXPECT_GE(c.confidence, 50);
        EXPECT_EQ(c.region_index, glyph_region(f, x));
        EXPECT_EQ(c.own_index, i);
        EXPECT_EQ(c.line_index, 0);
    }
    // Nothing lies outside the band or is wide.
    for (int k = 0; k < index_list_count; ++k) EXPECT_EQ(f.reader->lists.count[k], 0) << k;
}

TEST(ClassifyRegionsAroundPlate, GlyphsMissingFromTheCandidateAreFound) {
    // A glyph left out of the candidate comes back either as an appended
    // region at a character place (about the mean width, too much ink for a
    // lone character: kind 2), or, when it is marked as a lone character-sized
    // region, through a gap probe (kind 3).
    struct row {
        std::vector<int> missing;
        std::vector<int> kinds;  // of the missing glyphs, in order
    };
    const row rows[] = {
        {{1}, {char_loc_outreaching}},  // mean width 9: the 10-wide '7' is no lone character
        {{3}, {char_loc_assembled}},
        {{1, 3}, {char_loc_assembled, char_loc_assembled}},
        {{1, 3, 5}, {char_loc_assembled, char_loc_assembled, char_loc_assembled}},
        {{2}, {char_loc_outreaching}},
        {{2, 5}, {char_loc_outreaching, char_loc_outreaching}},
    };
    for (const row &r : rows) {
        plate_fixture f = seven_glyphs();
        std::vector<int> skip;
        for (int i : r.missing) skip.push_back(row_x + pitch * i + 4);
        f.take_all(skip);
        SCOPED_TRACE(::testing::PrintToString(r.missing));
        EXPECT_EQ(classify_regions_around_plate(*f.reader, f.subset), 7);
        ASSERT_EQ(f.reader->char_count, 7);
        size_t m = 0;
        for (int i = 0; i < 7; ++i) {
            const char_loc &c = f.reader->chars[i];
            const int x = row_x + pitch * i;
            const bool missing = m < r.missing.size() && r.missing[m] == i;
            EXPECT_EQ(c.x_min, glyph_left(row_text[i], x)) << i;
            EXPECT_EQ(c.x_max, glyph_right(row_text[i], x)) << i;
            EXPECT_EQ(c.kind, missing ? r.kinds[m] : char_loc_single) << i;
            EXPECT_GT(c.confidence, 0) << i;
            if (missing) ++m;
        }
    }
}

TEST(CheckPlateLines, EntryChecks) {
    struct row {
        std::string name;
        std::function<void(plate_fixture &)> setup;
        bool passes;
    };
    // n glyphs from column x0; the box ends `right` columns after the last.
    auto glyph_row = [](plate_fixture &f, int n, int x0, int right = 5) {
        for (int i = 0; i < n; ++i) f.glyph('0', x0 + pitch * i, 20);
        f.slot.x_max = x0 + pitch * (n - 1) + 9 + right;
        f.label(true);
        f.take_all();
    };
    const row rows[] = {
        {"one line, lines fitted", [&](plate_fixture &f) { glyph_row(f, 5, 60); }, true},
        {"top line not fitted",
         [&](plate_fixture &f) {
             glyph_row(f, 5, 60);
             f.slot.top_lines[0].fitted = false;
         },
         false},
        {"two lines, second bottom line not fitted",
         [&](plate_fixture &f) {
             glyph_row(f, 5, 60);
             f.subset.type = candidate_two_line;
             f.slot.top_lines[1] = f.slot.top_lines[0];
         },
         false},
        {"two lines, both fitted",
         [&](plate_fixture &f) {
             glyph_row(f, 5, 60);
             f.subset.type = candidate_two_line;
             f.slot.top_lines[1] = f.slot.top_lines[0];
             f.slot.bottom_lines[1] = f.slot.bottom_lines[0];
         },
         true},
        // W = 10: a short row may start at most trunc(3 W) = 30 columns in.
        {"four items 31 columns in", [&](plate_fixture &f) { glyph_row(f, 4, 40 + 31); }, false},
        {"four items 30 columns in", [&](plate_fixture &f) { glyph_row(f, 4, 40 + 30); }, true},
        {"five items 31 columns in", [&](plate_fixture &f) { glyph_row(f, 5, 40 + 31); }, true},
        {"four items ending 31 columns before the box's end",
         [&](plate_fixture &f) { glyph_row(f, 4, 45, 31); }, false},
        {"five items ending 31 columns before the box's end",
         [&](plate_fixture &f) { glyph_row(f, 5, 45, 31); }, true},
        {"no items", [](plate_fixture &f) { f.label(); }, false},
    };
    for (const row &r : rows) {
        plate_fixture f(400, 60, 40, 300, 14, 45, 20, 39);
        r.setup(f);
        EXPECT_EQ(check_plate_lines(*f.reader, f.subset), r.passes) << r.name;
        if (!r.passes) {
            const int classes_before =
                f.reader->labels.region_count > 0 ? f.reader->labels.regions[0].class_code : -1;
            EXPECT_EQ(classify_regions_around_plate(*f.reader, f.subset), 0) << r.name;
            EXPECT_EQ(f.reader->char_count, 0) << r.name;
            for (int k = 0; k < index_list_count; ++k) EXPECT_EQ(f.reader->lists.count[k], 0) << r.name;
            if (f.reader->labels.region_count > 0) {
                EXPECT_EQ(f.reader->labels.regions[0].class_code, classes_before) << r.name;
            }
        }
    }
}

TEST(ClassifyBandRegions, RegionsAgainstTheBand) {
    // Glyphs at 60, 74 and 130, 144 are the candidate; the other marks are
    // judged against the band of rows 20..39 (tol = round(G) = 4).
    plate_fixture f(400, 60, 40, 170, 0, 59, 20, 39);
    for (int x : {60, 74, 130, 144}) f.glyph('0', x, 20);
    f.glyph('H', 88, 2);       // far above the band (class 0): list 0
    f.glyph('7', 102, 21);     // one row low, not in the candidate: list 4, class 9
    f.rect(116, 20, 124, 39);  // solid, too much ink for a character: appended, class 2
    f.rect(60, 44, 170, 46);   // a wide bar under the band: list 0
    f.label();
    f.take_all({88, 102, 116});
    ASSERT_EQ(f.subset.count, 4);
    const int above = f.region_at(88, 2), low = f.region_at(102, 21), solid = f.region_at(116, 20),
              bar = f.region_at(60, 44), member = f.region_at(60, 20);
    // Membership spares a character-like region only: a member of another
    // class is judged like any region (here it sits at a character place and
    // a copy of it is appended).
    const int other_member = f.region_at(74, 20);
    f.reader->labels.regions[other_member].class_code = class_other;

    classify_band_regions(*f.reader, f.subset);
    const region_index_lists &l = f.reader->lists;
    EXPECT_TRUE(index_list_contains(l, above, list_outside_bands));
    EXPECT_TRUE(index_list_contains(l, bar, list_outside_bands));
    EXPECT_TRUE(index_list_contains(l, low, list_char_sized));
    EXPECT_EQ(f.reader->labels.regions[low].class_code, class_lone_char);
    EXPECT_EQ(f.reader->labels.regions[member].class_code, class_char_like);
    for (int k = 0; k < index_list_count; ++k) EXPECT_FALSE(index_list_contains(l, member, k)) << k;
    EXPECT_FALSE(index_list_contains(l, solid, list_char_sized));

    ASSERT_EQ(f.subset.count, 6);
    std::vector<int> copied;  // the appended copies (class 2), left to right
    for (int i = 0; i < f.subset.count; ++i) {
        const region_item &it = f.subset.items[i];
        if (it.class_code != class_reader_made) continue;
        EXPECT_EQ(it.value2, 0);
        EXPECT_EQ(it.reserved1[0], -1);
        copied.push_back(it.index);
    }
    EXPECT_EQ(copied, (std::vector<int>{other_member, solid}));
    for (int i = 1; i < f.subset.count; ++i) EXPECT_LE(f.subset.items[i - 1].x0, f.subset.items[i].x0);
}

TEST(ClassifyBandRegions, WideRegionReachingBothLinesAndTheSecondTextLine) {
    // Two text lines: rows 6..25 and 32..51.  A wide block fills the band of
    // line 0 between the candidate's glyphs; a solid character-sized block
    // sits at a character place of line 1.
    plate_fixture f(400, 60, 40, 200, 2, 57, 6, 25);
    f.slot.top_lines[1] = {true, 0.0f, 32.0f};
    f.slot.bottom_lines[1] = {true, 0.0f, 51.0f};
    for (int x : {60, 74, 150, 164}) f.glyph('0', x, 6);
    for (int x : {60, 74, 150}) f.glyph('H', x, 32);
    f.rect(90, 6, 135, 25);    // wide, 920 pixels: class 1
    f.rect(164, 32, 172, 51);  // solid 9 x 20 at line 1
    f.label();
    f.take_all({90, 164 + 9});
    f.subset.type = candidate_two_line;
    for (int i = 0; i < f.subset.count; ++i) f.subset.items[i].value2 = f.subset.items[i].y0 >= 32 ? 1 : 0;
    const int wide = f.region_at(90, 6), solid = f.region_at(164, 32);
    ASSERT_EQ(f.reader->labels.regions[wide].class_code, class_large);

    classify_band_regions(*f.reader, f.subset);
    EXPECT_TRUE(index_list_contains(f.reader->lists, wide, list_wide_both_lines));
    EXPECT_FALSE(index_list_contains(f.reader->lists, wide, list_wide_in_band));
    EXPECT_EQ(f.reader->labels.regions[wide].class_code, class_merged_chars);
    bool found = false;
    for (int i = 0; i < f.subset.count; ++i)
        if (f.subset.items[i].index == solid) {
            found = true;
            EXPECT_EQ(f.subset.items[i].value2, 1);  // judged against text line 1
        }
    EXPECT_TRUE(found);
}

TEST(RegionWindow, WideningByShape) {
    struct row {
        int w, h;
        float gap;
        int margin;
    };
    const row rows[] = {
        {10, 30, 2.0f, 2},  // h / 2 = 15 > 10: lo 2
        {20, 30, 1.5f, 0},  // neither narrow nor wide spacing
        {20, 30, 2.5f, 2},  // h / 15 = 2
        {10, 90, 2.0f, 3},  // h / 15 = 6, capped
        {10, 14, 2.5f, 1},  // h / 15 = 0, raised to 1
    };
    for (const row &r : rows) {
        region_item it;
        it.x0 = 100, it.x1 = 100 + r.w - 1, it.y0 = 10, it.y1 = 10 + r.h - 1;
        int x0, x1;
        region_window(it, r.gap, 0, 1000, x0, x1);
        EXPECT_EQ(x0, 100 - r.margin) << r.w << "x" << r.h;
        EXPECT_EQ(x1, it.x1 + r.margin) << r.w << "x" << r.h;
        region_window(it, r.gap, 99, it.x1, x0, x1);  // clipped to the box
        EXPECT_EQ(x0, r.margin > 0 ? 99 : 100);
        EXPECT_EQ(x1, it.x1);
    }
}

TEST(ClearanceFromPositions, ThreeQuartersOfTheMeanCleanDepth) {
    auto reader = std::make_unique<plate_recognizer>();
    EXPECT_EQ(clearance_from_positions(*reader).side[side_above], 0);  // no positions
    const int depths[5] = {2, 2, 2, 2, 1};                             // mean 1.8 -> round(1.35) = 1
    reader->char_count = 5;
    for (int i = 0; i < 5; ++i) {
        reader->chars[i].sides[side_above].clean_depth = 2;  // mean 2.0 -> round(1.5) = 2
        reader->chars[i].sides[side_left].clean_depth = depths[i];
        reader->chars[i].sides[side_right].clean_depth = 4;
    }
    const clearance_thresholds t = clearance_from_positions(*reader);
    EXPECT_EQ(t.side[side_above], 2);
    EXPECT_EQ(t.side[side_below], 0);
    EXPECT_EQ(t.side[side_left], 1);
    EXPECT_EQ(t.side[side_right], 3);
}

TEST(PositionsFromRegions, TableStopsAt400) {
    // 420 glyphs in one candidate: the table takes 400 positions and stops.
    const int n = 420;
    plate_fixture f(40 + n * pitch + 40, 60, 30, 40 + n * pitch + 20, 14, 45, 20, 39);
    for (int i = 0; i < n; ++i) f.glyph('0', 40 + pitch * i, 20);
    f.label();
    f.take_all();
    ASSERT_EQ(f.subset.count, n);
    char_loc scratch;
    EXPECT_EQ(positions_from_regions(*f.reader, f.subset, scratch, 0), max_char_locs);
    EXPECT_EQ(f.reader->chars[max_char_locs - 1].x_min, 40 + pitch * (max_char_locs - 1));
}

}  // namespace
