// Grouping of the character regions of a labelled plate crop into rows.
#include <gtest/gtest.h>

#include <vector>

#include "detect/detect_support.h"
#include "detect/plate_grouping.h"
#include "detect/region_class_anpr.h"
#include "imgproc/imgproc_status.h"

namespace {

using anpr::char_count_table;
using anpr::label_map;
using anpr::plate_result;
using anpr::region_subset;

// Labels the whole image the way the reader labels a crop.
void label(anpr_test::image16 &img, label_map &map) {
    ASSERT_EQ(map.set_rectangle(0, 0, img.width - 1, img.height - 1), anpr::imgproc_ok);
    anpr::region_class_anpr classifier;
    classifier.setup(img.width, img.height);
    ASSERT_GE(anpr::label_components(img.pixels.data(), img.height, img.width, &map, false, &classifier), 0);
}

plate_result slot_of(int32_t char_height, int32_t type) {
    plate_result slot;
    slot.reset();
    slot.char_height = char_height;
    slot.plate_type = type;
    return slot;
}

TEST(PlateGrouping, IsolatedEndRegionIsDroppedOnlyInLongRows) {
    struct Case {
        int32_t glyphs;    // glyphs in the row besides the lone one
        int32_t lone_gap;  // blank columns between the lone glyph and the row
        int32_t expected;
    };
    // H = 20: the gap (left edge minus the lone glyph's right edge) is
    // blank columns + 1 and must exceed 2 H = 40.
    const Case cases[] = {
        {6, 40, 6},  // 7 regions, gap 41: the first is dropped
        {6, 39, 7},  // gap exactly 40: kept
        {3, 60, 4},  // 4 regions: nothing is dropped, however wide the gap
    };
    for (const Case &c : cases) {
        anpr_test::image16 img(320, 60, 255);
        img.ring(10, 20, 12, 20, 2, 0);
        img.ring_row(c.glyphs, 10 + 12 + c.lone_gap, 20, 12, 20, 4, 0);
        label_map map;
        label(img, map);
        plate_result slot = slot_of(20, 1);
        region_subset out;
        const int32_t score = anpr::collect_plate_regions(out, slot, map, anpr::builtin_char_count_table());
        EXPECT_EQ(out.count, c.expected) << "gap " << c.lone_gap << " glyphs " << c.glyphs;
        EXPECT_GT(score, 0);
        EXPECT_EQ(out.type, 1);
        EXPECT_TRUE(slot.top_lines[0].fitted);
        EXPECT_TRUE(slot.bottom_lines[0].fitted);
        EXPECT_NEAR(slot.top_lines[0].intercept, 20.0f, 0.5f);
        EXPECT_NEAR(slot.bottom_lines[0].intercept, 39.0f, 0.5f);
        EXPECT_NEAR(slot.angle, 0.0f, 1e-4f);
        for (int32_t k = 0; k < out.count; ++k) EXPECT_EQ(out.items[k].value2, 0);
    }
}

TEST(PlateGrouping, RegionHeightLimitsFollowTheCharacterHeight) {
    struct Case {
        int32_t H;
        int32_t glyph_h;
        bool kept;
    };
    // H = 8: 5..12 (the minimum never under 5); H = 20: 10..30.
    const Case cases[] = {{8, 12, true},   {8, 13, false}, {20, 30, true},
                          {20, 31, false}, {20, 10, true}, {20, 9, false}};
    for (const Case &c : cases) {
        anpr_test::image16 img(300, 60, 255);
        img.ring_row(6, 10, 10, c.glyph_h * 6 / 10 + 2, c.glyph_h, 4, 0);
        label_map map;
        label(img, map);
        plate_result slot = slot_of(c.H, 1);
        region_subset out;
        anpr::collect_plate_regions(out, slot, map, anpr::builtin_char_count_table());
        EXPECT_EQ(out.count > 0, c.kept) << "H " << c.H << " glyph height " << c.glyph_h;
    }
}

TEST(PlateGrouping, TooManyRegionsOrNoneYieldNothing) {
    for (int32_t glyphs : {0, 51}) {
        anpr_test::image16 img(900, 40, 255);
        img.ring_row(glyphs, 4, 10, 9, 16, 8, 0);
        label_map map;
        label(img, map);
        plate_result slot = slot_of(16, 1);
        region_subset out;
        EXPECT_EQ(anpr::collect_plate_regions(out, slot, map, anpr::builtin_char_count_table()), 0);
        EXPECT_EQ(out.count, 0);
        EXPECT_FALSE(slot.top_lines[0].fitted);
    }
}

TEST(PlateGrouping, TwoRowsEndUpperRowFirst) {
    // The lower row has more regions, so the first fit finds it: the rows
    // must be renumbered so that row 0 is the upper one.
    anpr_test::image16 img(200, 90, 255);
    img.ring_row(3, 40, 10, 12, 20, 6, 0);  // upper row, 3 glyphs
    img.ring_row(6, 10, 50, 12, 20, 6, 0);  // lower row, 6 glyphs
    label_map map;
    label(img, map);
    plate_result slot = slot_of(20, 2);
    char_count_table table = anpr::builtin_char_count_table();
    table.min_chars_2 = 3;
    table.max_chars_2 = 10;
    region_subset out;
    EXPECT_GT(anpr::collect_plate_regions(out, slot, map, table), 0);
    ASSERT_EQ(out.count, 9);
    EXPECT_EQ(out.type, 2);
    ASSERT_TRUE(slot.top_lines[0].fitted && slot.top_lines[1].fitted);
    EXPECT_NEAR(slot.top_lines[0].intercept, 10.0f, 0.5f);
    EXPECT_NEAR(slot.bottom_lines[0].intercept, 29.0f, 0.5f);
    EXPECT_NEAR(slot.top_lines[1].intercept, 50.0f, 0.5f);
    for (int32_t k = 0; k < out.count; ++k) {
        const int32_t expected_row = out.items[k].y0 < 40 ? 0 : 1;
        EXPECT_EQ(out.items[k].value2, expected_row) << "item at y " << out.items[k].y0;
    }
}

TEST(PlateGrouping, ARowMarksCountOnlyItsOwnRegions) {
    anpr::plate_extractor ex;
    ex.reset_flags(10);
    ex.set_flag(0, 0);
    ex.set_flag(1, 0);
    ex.set_flag(2, 1);
    EXPECT_EQ(anpr::count_row_marks(ex, 0), 2);
    EXPECT_EQ(anpr::count_row_marks(ex, 1), 1);
    EXPECT_EQ(anpr::count_row_marks(ex, -1), 3);
}

}  // namespace
