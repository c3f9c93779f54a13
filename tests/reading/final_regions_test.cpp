// Character statistics of a candidate and the final regions of the kept
// schema placements.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fit_support.h"
#include "imgproc/numeric_helpers.h"
#include "reading/final_regions.h"
#include "reading/plate_reader.h"

using namespace anpr;
using namespace fit_fixtures;

namespace {

// Both corners are inclusive, so box_item(10, 0, 17, 9) is 8 wide and 10 tall. The class and pixel
// count are the only other fields set; the rest keep their defaults.
region_item box_item(int x0, int y0, int x1, int y1, int cls = 0, int pixels = 100) {
    region_item it;
    it.x0 = x0;
    it.y0 = y0;
    it.x1 = x1;
    it.y1 = y1;
    it.class_code = cls;
    it.pixel_count = pixels;
    return it;
}

// One input for measure_char_heights. W, H, G and P are the expected mean width, height, gap and
// pixel count. The plate spans rows 0 to plate_height - 1.
struct stats_case {
    const char *name;
    int plate_height;
    std::vector<region_item> items;
    float W, H, G, P;
    std::vector<int> classes;  // after the call, in left-edge order
};

// Worked numbers, taking a gap as next x0 - previous x1 + 1. Case 1: widths 8 and 6 give W = 7 and
// pixels (50 + 30) / 2 = 40. Case 3: the boxes sorted give gaps 4, 4, 5, 12 and 25. The 25 exceeds
// H / 2 = 20, and round(1.25 x 4) = 5 keeps 4, 4 and 5, so G = 13 / 3. Case 4: pixels (100 + 50) /
// 2 = 75 once the class-3 box is skipped.
TEST(MeasureCharHeights, TypicalWidthHeightGapAndPixels) {
    std::vector<stats_case> cases = {
        {"all outside the band: plain means, G = 0.2 H",
         100,
         {box_item(10, 0, 17, 9, 0, 50), box_item(0, 0, 5, 9, 0, 30)},
         7.0f,
         10.0f,
         2.0f,
         40.0f,
         {0, 0}},
        {"width clusters {20, 21, 45}, H 40: W 20.5, the wide one merged; two gaps are too few",
         50,
         {box_item(0, 0, 19, 39), box_item(25, 0, 45, 39), box_item(50, 0, 94, 39)},
         20.5f,
         40.0f,
         8.0f,
         100.0f,
         {0, 0, 8}},
        {"gaps 4, 4, 5, 12 (25 is over H / 2): G = mean of those <= round(1.25 x 4)",
         50,
         {box_item(140, 0, 159, 39), box_item(97, 0, 116, 39), box_item(67, 0, 86, 39),
          box_item(44, 0, 63, 39), box_item(22, 0, 41, 39), box_item(0, 0, 19, 39)},
         20.0f,
         40.0f,
         13.0f / 3.0f,
         100.0f,
         {0, 0, 0, 0, 0, 0}},
        {"class 3 is neither measured nor a gap end",
         50,
         {box_item(0, 0, 19, 39), box_item(21, 0, 40, 39, 3), box_item(42, 0, 61, 39, 2, 50)},
         20.0f,
         40.0f,
         8.0f,
         75.0f,
         {0, 3, 2}},
    };
    // Each case gets a fresh recognizer and a slot of its own, so no state from the previous case
    // reaches the call.
    for (const stats_case &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = std::make_unique<plate_recognizer>();
        plate_result slot;
        slot.y_min = 0;
        slot.y_max = c.plate_height - 1;
        r->slot = &slot;
        region_subset subset;
        for (const region_item &it : c.items) subset.append(it);
        // The call reorders the subset by left edge and may rewrite class codes, such as the
        // 45-wide box of case 2 becoming 8. The loop below checks both.
        measure_char_heights(*r, subset);
        EXPECT_FLOAT_EQ(r->char_width, c.W);
        EXPECT_FLOAT_EQ(r->char_height, c.H);
        EXPECT_FLOAT_EQ(r->char_gap, c.G);
        EXPECT_FLOAT_EQ(r->char_pixels, c.P);
        ASSERT_EQ(subset.count, static_cast<int>(c.classes.size()));
        for (int k = 0; k < subset.count; ++k) {
            EXPECT_EQ(subset.items[k].class_code, c.classes[k]) << k;
            if (k > 0) {
                EXPECT_LE(subset.items[k - 1].x0, subset.items[k].x0);
            }
        }
    }
}

// Sixty boxes alternate between 10 and 14 wide, with 3 px spacing. Past fifty measured regions the
// width is their plain mean, (10 + 14) / 2 = 12.
TEST(MeasureCharHeights, MoreThanFiftyMeasuredRegionsTakeTheMeanWidth) {
    auto r = std::make_unique<plate_recognizer>();
    plate_result slot;
    slot.y_min = 0;
    slot.y_max = 49;
    r->slot = &slot;
    region_subset subset;
    int x = 0;
    for (int k = 0; k < 60; ++k) {
        const int w = k % 2 ? 14 : 10;
        subset.append(box_item(x, 0, x + w - 1, 39));
        x += w + 3;
    }
    measure_char_heights(*r, subset);
    EXPECT_FLOAT_EQ(r->char_width, 12.0f);
    EXPECT_FLOAT_EQ(r->char_height, 40.0f);
}

// No slot is attached and nothing is measured. Every statistic must come out as exactly 0 rather
// than a 0 / 0 result.
TEST(MeasureCharHeights, EmptySubsetGivesZeroesNotNaN) {
    auto r = std::make_unique<plate_recognizer>();
    region_subset subset;
    measure_char_heights(*r, subset);
    EXPECT_EQ(r->char_width, 0.0f);
    EXPECT_EQ(r->char_height, 0.0f);
    EXPECT_EQ(r->char_pixels, 0.0f);
    EXPECT_EQ(r->char_gap, 0.0f);
}

// Schemas: 0 seven characters, 1 three, 2 three over four, 3 eight.
class FinalRegions : public ::testing::Test {
protected:
    // Schema indices follow the order given to set_of, which the entries below rely on.
    plate_schema two = two_line_schema();
    plate_schema_set set = set_of(
        {uniform_schema("U7", 7, 8, 4), uniform_schema("U3", 3, 8, 4), two, uniform_schema("U8", 8, 8, 4)});
    std::unique_ptr<plate_recognizer> r = std::make_unique<plate_recognizer>();

    // Row 0 holds positions 0 to 11 at 24 px pitch (8 units x 2.0 scale plus a 4-unit gap), rows 0
    // to 29. Row 40 holds positions 12 to 15, starting again at column 0.
    void SetUp() override {
        r->schema_set = &set;
        lay_out(*r, uniform_schema("row", 12, 8, 4), 0, 2.0f, 0, 0, 30);
        lay_out(*r, uniform_schema("row", 4, 8, 4), 0, 2.0f, 0, 40, 30);  // positions 12..15
    }
    // Overwrites the best-match table with the given placements and sets its count, so every case
    // starts from its own table.
    void entries(const std::vector<schema_match> &m) {
        r->best_count = static_cast<int32_t>(m.size());
        for (size_t i = 0; i < m.size(); ++i) r->best[i] = m[i];
    }
};

// Starts as used = 1, so the tests can see which placements build_final_regions clears. start2
// stays -1 for one-line schemas.
schema_match entry(int schema, int start, float score, int start2 = -1) {
    schema_match e;
    e.schema = schema;
    e.start[0] = start;
    e.start[1] = start2;
    e.score = score;
    e.used = 1;
    return e;
}

// Score gaps are taken relative to the lower score: (60 - 52) / 52 = 15.4% keeps both, while (60 -
// 45) / 45 = 33% drops the second. In the best-first case, U7 at 0 gives 7 regions and U3 at 12
// brings it to 10. U8 at 3 would add positions 7 to 10, making 14 > 12, so it is left unused.
TEST_F(FinalRegions, WhichPlacementsStay) {
    struct c {
        const char *name;
        std::vector<schema_match> table;
        std::vector<int> used;
        int regions;
    };
    const std::vector<c> cases = {
        {"same length, starts 1 apart, 15.4% apart: both", {entry(0, 0, 60), entry(0, 1, 52)}, {1, 1}, 8},
        {"same length, 33% apart: the second is left out", {entry(0, 0, 60), entry(0, 1, 45)}, {1, 0}, 7},
        {"same length, starts 2 apart", {entry(0, 0, 60), entry(0, 2, 58)}, {1, 0}, 7},
        {"another length always stays", {entry(0, 0, 60), entry(1, 9, 20)}, {1, 1}, 10},
        {"a score of 0 or below is never used",
         {entry(0, 0, 60), entry(0, 1, -3), entry(1, 9, 0)},
         {1, 0, 0},
         7},
        {"nothing above 0", {entry(0, 0, 0), entry(1, 3, -1)}, {0, 0}, 0},
        {"best first, then table order, never past 12 regions",
         {entry(1, 12, 30), entry(0, 0, 60), entry(3, 3, 40)},
         {1, 1, 0},
         10},
        {"a window past the positions", {entry(0, 12, 50)}, {0}, 0},
        {"a schema outside the set", {entry(0, 0, 50), entry(9, 0, 40)}, {1, 0}, 7},
    };
    // The fixture's positions are shared across cases, and only the table is replaced for each
    // one.
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        entries(k.table);
        EXPECT_EQ(build_final_regions(*r, r->final_regions), k.regions);
        EXPECT_EQ(r->final_regions.count, k.regions);
        for (size_t i = 0; i < k.used.size(); ++i) EXPECT_EQ(r->best[i].used, k.used[i]) << i;
    }
}

// U7 at 0 maps positions 0 to 6 to regions 0 to 6. U3 at 10 maps positions 10 to 12 to regions 7
// to 9, hence p - 3. Positions 7 to 9 and 13 to 15 map to none.
TEST_F(FinalRegions, EveryPositionMapsToItsOwnRegion) {
    // Disjoint windows of two lengths.
    entries({entry(0, 0, 60), entry(1, 10, 30)});
    ASSERT_EQ(build_final_regions(*r, r->final_regions), 10);
    for (int p = 0; p < 16; ++p) {
        const int expected = p < 7 ? p : (p >= 10 && p < 13 ? p - 3 : -1);
        EXPECT_EQ(r->final_of[p], expected) << p;
        if (expected >= 0) {
            EXPECT_EQ(r->final_regions.items[expected].value2, p);
            // value2 holds the owner position, and the region's box starts at that position's box.
            EXPECT_EQ(r->final_regions.items[expected].x0, r->chars[p].x_min);
        }
    }
    // The starts stay position indices.
    EXPECT_EQ(r->best[1].start[0], 10);

    // A two-line placement: both lines get their regions.
    for (int p = 3; p < 7; ++p) r->chars[p].line_index = 1;
    entries({entry(2, 0, 70, 3)});
    ASSERT_EQ(build_final_regions(*r, r->final_regions), 7);
    for (int p = 0; p < 7; ++p) EXPECT_EQ(r->final_of[p], p);
    EXPECT_EQ(r->final_of[7], -1);

    // With an empty table every position maps to -1, including those mapped by the previous call.
    r->best_count = 0;
    EXPECT_EQ(build_final_regions(*r, r->final_regions), 0);
    for (int p = 0; p < 16; ++p) EXPECT_EQ(r->final_of[p], -1);
}

// Three positions under U3. Position 0 owns map region 0, position 1 has no region, and position 2
// names index 5 of a two-region map.
TEST_F(FinalRegions, OwnRegionsAreCopiedOthersAreMade) {
    region_item own = box_item(1, 2, 13, 29, 0, 120);
    own.aspect_percent = 80;
    own.label = 4;
    own.reserved1[0] = own.reserved1[3] = 5;
    own.reserved2[4] = 7;
    give_regions(r->labels, {own, box_item(50, 0, 60, 10)});

    char_loc &a = r->chars[0];
    a.kind = char_loc_single;
    a.region_index = 0;
    a.confidence = 50;
    char_loc &b = r->chars[1];
    b.kind = char_loc_assembled;
    b.region_index = -1;
    b.accepted_pixels = 77;
    b.region_value = 3;
    b.confidence = 100;
    char_loc &c = r->chars[2];
    c.kind = char_loc_single;
    c.region_index = 5;  // names no region of the map
    entries({entry(1, 0, 50)});
    ASSERT_EQ(build_final_regions(*r, r->final_regions), 3);

    const region_item &f0 = r->final_regions.items[0];
    EXPECT_EQ(f0.label, 4);
    // The owned region keeps its own box (x1 13) rather than the position's box.
    EXPECT_EQ(f0.x1, 13);
    // The aspect is recomputed instead of copying the stored 80.
    EXPECT_EQ(f0.aspect_percent, 40);
    EXPECT_EQ(f0.value2, 0);
    const region_item unset;
    for (int i = 0; i < region_reserved_size; ++i) {
        EXPECT_EQ(f0.reserved1[i], unset.reserved1[i]);
        EXPECT_EQ(f0.reserved2[i], unset.reserved2[i]);
        // Clearing the reserved fields also reaches the label map's own region, not only the copy.
        EXPECT_EQ(r->labels.regions[0].reserved1[i], unset.reserved1[i]);  // reset in the map too
    }

    // Made regions take their box from the position, their pixels from accepted_pixels and their
    // value from region_value. Their index continues after the map's 2 regions.
    const region_item &f1 = r->final_regions.items[1];
    EXPECT_EQ(f1.class_code, class_reader_made);
    EXPECT_EQ(f1.x0, b.x_min);
    EXPECT_EQ(f1.x1, b.x_max);
    EXPECT_EQ(f1.y0, b.y_min);
    EXPECT_EQ(f1.y1, b.y_max);
    EXPECT_EQ(f1.pixel_count, 77);
    EXPECT_EQ(f1.value, 3);
    EXPECT_EQ(f1.label, 0);
    EXPECT_EQ(f1.index, 2);  // after the map's regions
    EXPECT_EQ(f1.fill_percent, -1);
    EXPECT_EQ(f1.aspect_percent, region_aspect_percent(&f1, 0.5f));
    EXPECT_EQ(f1.value2, 1);
    // Position 2's out-of-range index gets a made region too, with the next index, 3.
    EXPECT_EQ(r->final_regions.items[2].index, 3);

    // The bounds span the final regions: x0 1 of the owned region through position 2's x_max.
    EXPECT_EQ(r->final_regions.x_min, 1);
    EXPECT_EQ(r->final_regions.x_max, c.x_max);
}

}  // namespace
