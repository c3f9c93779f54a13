// Candidate measures: regularity score and text angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "detect/detect_support.h"
#include "detect/plate_extractor.h"
#include "imgproc/imgproc_status.h"
#include "imgproc/numeric_helpers.h"

using anpr::region_item;
using anpr::region_subset;
using anpr_test::make_item;

namespace {

// n items of w x h in a row; aspect set, fill 50 %.
region_subset row_of(int32_t n, int32_t w = 10, int32_t h = 20) {
    region_subset s;
    for (int32_t k = 0; k < n; ++k) {
        // The pitch of 14 leaves a 4-column gap between 10-wide boxes (x0 = 0, 14, 28, ...), and
        // make_item's default pixel count is half the box, 100 of 200 for 10 x 20.
        region_item it = make_item(14 * k, 0, 14 * k + w - 1, h - 1);
        it.aspect_percent = 100;
        s.append(it);
    }
    return s;
}

// Counts inside the built-in table's 5..10 score 100, and the other rows fix the scores expected
// for counts below and above that range.
TEST(Regularity, Table) {
    const anpr::char_count_table t = anpr::builtin_char_count_table();  // 5..10
    struct row {
        int32_t n;
        int32_t want;
    } rows[] = {{5, 100}, {10, 100}, {4, 80},  {3, 70},  {2, 65}, {1, 75},
                {11, 75}, {12, 75},  {13, 60}, {14, 60}, {15, 50}};
    for (const row &r : rows) {
        region_subset s = row_of(r.n);
        EXPECT_EQ(anpr::score_subset_regularity(s, t), r.want) << r.n << " items";
        // The scoring call fills mean_height as it goes; every box of row_of is 20 high, so the
        // mean is 20.
        EXPECT_EQ(s.mean_height, 20);
    }
    // An empty subset scores 0 both as regularity and as a whole candidate.
    region_subset empty;
    EXPECT_EQ(anpr::score_subset_regularity(empty, t), 0);
    EXPECT_EQ(anpr::score_candidate(empty, t), 0);
}

TEST(Regularity, ShapesAndHeights) {
    const anpr::char_count_table t = anpr::builtin_char_count_table();
    // Each of the three cases below spoils one item of five in its own way, and each expects 80
    // instead of 100.
    region_subset squares = row_of(5);
    squares.items[2].aspect_percent = 90;  // a filled square: aspect and fill above 80
    squares.items[2].fill_percent = 95;
    EXPECT_EQ(anpr::score_subset_regularity(squares, t), 80);

    region_subset no_aspect = row_of(5);
    no_aspect.items[0].aspect_percent = -1;  // not character-like
    EXPECT_EQ(anpr::score_subset_regularity(no_aspect, t), 80);

    region_subset missing_fill = row_of(5);  // fill computed on demand from the count
    missing_fill.items[1].aspect_percent = 90;
    missing_fill.items[1].fill_percent = -1;
    // With a pixel count of 200 over a 200-pixel box, the fill is 100 % once it is computed, and
    // the computed value is written back into the item.
    missing_fill.items[1].pixel_count = 200;  // the whole 10 x 20 box
    EXPECT_EQ(anpr::score_subset_regularity(missing_fill, t), 80);
    EXPECT_EQ(missing_fill.items[1].fill_percent, 100);

    region_subset uneven = row_of(5);  // heights 20, 20, 20, 20, 30: mean 22
    uneven.items[4].y1 = 29;
    // s = sqrt(4 * 4 + 64) / 5 = 1.789; f = round(100 * (22 - 1.789) / 22) = 92
    EXPECT_EQ(anpr::score_subset_regularity(uneven, t), 92);
}

TEST(TextAngle, FromFittedOrDerivedLines) {
    anpr::plate_extractor ex;
    region_subset s = row_of(5);
    // Both lines rise 10 rows over 100 columns, so the slope is 0.1 and the angle is atan(0.1).
    ex.top_line = anpr::line_through(0, 0, 100, 10);
    ex.bottom_line = anpr::line_through(0, 20, 100, 30);
    EXPECT_NEAR(anpr::text_angle(ex, s), std::atan(0.1f), 1e-6);

    // Lines missing: derived through the corners of the leftmost and
    // rightmost items; valid only with three items of the majority mark.
    anpr::plate_extractor derive;
    // Every one of the five items gets mark 0, so all five share the majority mark and meet the
    // three-item minimum.
    derive.reset_flags(5);
    for (int32_t k = 0; k < 5; ++k) derive.set_flag(k, 0);  // as the fit marks its items
    region_subset rising;
    // Each item sits 2 rows lower per 14 columns, so the corner lines have slope 2/14; deriving
    // them also marks both lines as fitted.
    for (int32_t k = 0; k < 5; ++k) rising.append(make_item(14 * k, 2 * k, 14 * k + 9, 2 * k + 19));
    EXPECT_NEAR(anpr::text_angle(derive, rising), std::atan(2.0f / 14.0f), 1e-6);
    EXPECT_TRUE(derive.top_line.fitted);
    EXPECT_TRUE(derive.bottom_line.fitted);

    // Two items carry the majority mark, one short of three: the angle stays 0 and no line is
    // marked fitted.
    anpr::plate_extractor too_few;
    too_few.reset_flags(2);
    too_few.set_flag(0, 0);
    too_few.set_flag(1, 0);
    region_subset two;
    two.append(make_item(0, 0, 9, 19));
    two.append(make_item(20, 5, 29, 24));
    EXPECT_FLOAT_EQ(anpr::text_angle(too_few, two), 0.0f);
    EXPECT_FALSE(too_few.top_line.fitted);

    // No item qualifies (all wide): nothing to draw a line through.
    anpr::plate_extractor none;
    region_subset wide;
    // Each box is 40 wide and 10 high, with no marks set on this extractor.
    for (int32_t k = 0; k < 4; ++k) wide.append(make_item(50 * k, 0, 50 * k + 39, 9));
    EXPECT_FLOAT_EQ(anpr::text_angle(none, wide), 0.0f);
    EXPECT_FALSE(none.top_line.fitted);
    EXPECT_FALSE(none.bottom_line.fitted);
    // An empty subset also gives angle 0.
    region_subset empty;
    EXPECT_FLOAT_EQ(anpr::text_angle(none, empty), 0.0f);
}

}  // namespace

namespace {

TEST(CollectCharRegions, ClassValueShapeAndHeightLimits) {
    // The picture is white (255) with dark ink (0): three 20-high "C" glyphs at x 10, 24 and 38,
    // one 30-high glyph at x 60, a solid 10 x 20 bar, and a 40 x 40 dark box that holds a light
    // "C".
    anpr_test::image16 img(200, 80, 255);
    img.glyph_row(3, 10, 10, 10, 20, 4, 0);  // three characters 20 high
    img.glyph_row(1, 60, 10, 14, 30, 4, 0);  // one 30 high
    img.fill_rect(90, 10, 10, 20, 0);        // a filled bar: filled square
    img.fill_rect(120, 5, 40, 40, 0);        // a dark box with a light character inside
    img.open_glyph(130, 15, 10, 20, 2, 255);
    anpr::label_map map;
    ASSERT_EQ(map.set_rectangle(0, 0, 199, 79), anpr::imgproc_ok);
    anpr::region_class_anpr classifier(12);
    classifier.setup(200, 80);
    // The arguments give the height (80) before the width (200), and the call must find at least
    // one region before the table below means anything.
    ASSERT_GT(anpr::label_components(img.pixels.data(), 80, 200, &map, false, &classifier), 0);
    // Only regions classed char_like get an aspect percent, computed with the factor 0.5; the
    // other regions keep whatever aspect they were labelled with.
    for (int32_t k = 0; k < map.region_count; ++k)
        if (map.regions[k].class_code == anpr::class_char_like)
            map.regions[k].aspect_percent =
                static_cast<int16_t>(anpr::region_aspect_percent(&map.regions[k], 0.5f));

    // A bound of -1 leaves that side open, as the first row's count of 4 shows: all three 20-high
    // glyphs plus the 30-high one.
    struct row {
        int32_t value, min_h, max_h, want;
        const char *what;
    } rows[] = {
        {0, -1, -1, 4, "every dark character; the filled bar is left out"},
        {0, 25, -1, 1, "at least 25 high"},
        {0, -1, 25, 3, "at most 25 high"},
        {255, -1, -1, 1, "the light character"},
    };
    for (const row &r : rows) {
        anpr::plate_extractor ex;
        ex.min_region_height = r.min_h;
        ex.max_region_height = r.max_h;
        anpr::region_subset s;
        anpr::collect_char_regions(ex, map, s, r.value);
        EXPECT_EQ(s.count, r.want) << r.what;
    }
}

TEST(ReadingBounds, CharacterBoxes) {
    anpr::plate_reading reading;
    int32_t box[4], size[4];
    // A reading with no characters reports -1 in the box and size outputs.
    anpr::bounds(reading, box, size);
    EXPECT_EQ(box[0], -1);
    EXPECT_EQ(size[3], -1);
    reading.char_count = 2;
    // The box2 entries run x0, x1, y0, y1: the bounds take the least x0 (10) and y0 (5) and the
    // greatest x1 (41) and y1 (24) of the two characters.
    const int32_t a[4] = {10, 19, 5, 24}, b[4] = {30, 41, 7, 22};
    std::copy(a, a + 4, reading.chars[0].box2);
    std::copy(b, b + 4, reading.chars[1].box2);
    anpr::bounds(reading, box, size);
    EXPECT_EQ((std::vector<int32_t>{box[0], box[1], box[2], box[3]}), (std::vector<int32_t>{10, 41, 5, 24}));
    EXPECT_EQ((std::vector<int32_t>{size[0], size[1], size[2], size[3]}),
              (std::vector<int32_t>{0, 10, 0, 17}));
}

}  // namespace
