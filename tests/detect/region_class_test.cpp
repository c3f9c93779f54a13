// The blob classifier: limits from setup and the classification rules.
#include "detect/region_class_anpr.h"

#include <gtest/gtest.h>

#include "detect/detect_support.h"

using anpr::region_area_settings;
using anpr::region_class_anpr;
using anpr_test::make_item;

namespace {

TEST(RegionClass, SetupLimits) {
    struct row {
        int32_t width, height, expected;
        region_area_settings areas;
        int32_t min_char, max_char, min_plate, max_plate;
    } rows[] = {
        {1000, 1000, 0, {}, 12, 50000, 500, 1000000},               // exactly 1,000,000 px: the small default
        {1000, 1000, 12, {}, 12, 50000, 500, 1000000},              // cap 15 does not lower 12
        {1001, 999, 0, {}, 12, 49999, 500, 999999},                 // 999,999 px
        {1000001, 1, 0, {}, 50, 50000, 500, 1000001},               // 1,000,001 px: 50 uncapped
        {1000001, 1, 12, {}, 15, 50000, 500, 1000001},              // capped at round(1.25 x 12)
        {640, 480, 12, {30, 900, -1, -1}, 30, 900, 500, 307200},    // character settings only
        {640, 480, 12, {-1, -1, 800, 9000}, 12, 15360, 800, 9000},  // plate settings only
        {50000, 50000, 12, {}, 15, INT32_MAX / 20, 500, INT32_MAX},  // the area would overflow 32 bits
    };
    for (const row &r : rows) {
        region_class_anpr c(r.expected, r.areas);
        c.setup(r.width, r.height);
        EXPECT_EQ(c.min_char_area, r.min_char) << r.width << "x" << r.height;
        EXPECT_EQ(c.max_char_area, r.max_char) << r.width << "x" << r.height;
        EXPECT_EQ(c.min_plate_area, r.min_plate) << r.width << "x" << r.height;
        EXPECT_EQ(c.max_plate_area, r.max_plate) << r.width << "x" << r.height;
        EXPECT_EQ(c.class_count(), 10);
    }
}

TEST(RegionClass, Rules) {
    region_class_anpr c(12);
    c.setup(640, 480);  // min char 12, max char 15360, plate 500..307200
    struct row {
        int32_t w, h, count, want;
        const char *what;
    } rows[] = {
        {10, 20, 1, -1, "tiny (count < 12 / 5): rejected"},
        {1, 40, 40, -1, "a one-pixel-wide stroke: line, rejected"},
        {40, 1, 40, -1, "a one-pixel-high stroke: line, rejected"},
        {10, 20, 120, 0, "upright character"},
        {10, 10, 60, 0, "square of character size"},
        {3, 30, 60, 3, "exactly ten times as high as wide: not rule 3"},
        {4, 30, 60, 0, "under ten times as high"},
        {20, 14, 150, 0, "small character up to twice as wide (rule 4)"},
        {30, 21, 150, 3, "h beyond min_char_area + 8: rule 4 fails, wider than high"},
        {20, 14, 12, 3, "count = min_char_area and not above its square"},
        {100, 30, 1500, 1, "wide region between the plate areas: large"},
        {30, 100, 1500, 0, "the same area upright is character-like"},
        {30, 200, 16000, 3, "upright but beyond max_char_area: other"},
    };
    for (const row &r : rows) {
        anpr::region_item it = make_item(5, 5, 5 + r.w - 1, 5 + r.h - 1, 0, 0, r.count);
        EXPECT_EQ(c.classify(it), r.want) << r.what;
    }
    // Rule 3 bounds are strict; rule 4 catches a count equal to min_char_area
    // when its square is smaller than the count.
    region_class_anpr small(0, {4, -1, -1, -1});
    small.setup(100, 100);
    anpr::region_item four = make_item(0, 0, 2, 5, 0, 0, 4);  // h 6 in [4, 12], 16 < 4? no
    EXPECT_EQ(small.rule_class(four), 3);
    anpr::region_item seventeen = make_item(0, 0, 3, 5, 0, 0, 17);
    EXPECT_EQ(small.rule_class(seventeen), 0);
}

}  // namespace
