// The reader context: best-match choice, index lists, re-targeting, and
// the line, angle and label helpers every stage shares.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "fit_support.h"
#include "reading/plate_reader.h"

using namespace anpr;

namespace {

// The result is the index of the highest score strictly above 0, the first when several tie. When
// no score is above 0, including an empty table, the result is -1.
TEST(BestSchemaMatch, HighestScoreAboveZeroFirstOfEqualMaxima) {
    struct row {
        std::vector<float> scores;
        int expected;
    };
    const row rows[] = {
        {{0.0f, 40.0f, 40.0f}, 1}, {{}, -1}, {{0.0f, -5.0f}, -1}, {{10.0f, 50.0f, 20.0f, 50.0f, 5.0f}, 1},
        {{-1.0f, 0.5f}, 1},
    };
    auto r = std::make_unique<plate_recognizer>();
    for (const row &c : rows) {
        // best_count bounds the search. After a row of three entries, the empty row still gives
        // -1, so entries past the count are not read.
        r->best_count = static_cast<int32_t>(c.scores.size());
        for (size_t i = 0; i < c.scores.size(); ++i) {
            r->best[i].reset();
            r->best[i].score = c.scores[i];
            r->best[i].used = 1;
        }
        EXPECT_EQ(best_schema_match(*r), c.expected) << c.scores.size();
    }
}

TEST(IndexLists, UniqueAppendsBadListNumbersAndCapacity) {
    auto lists = std::make_unique<region_index_lists>();
    index_list_add(*lists, 7, 2);
    index_list_add(*lists, 7, 2);
    EXPECT_EQ(lists->count[2], 1);
    EXPECT_TRUE(index_list_contains(*lists, 7, 2));
    EXPECT_FALSE(index_list_contains(*lists, 7, 1));

    // List numbers -1, 5 and 99 are ignored on add and on lookup. Number 4 is accepted below, so
    // the valid lists are 0 to 4.
    for (int list : {-1, 5, 99}) {
        index_list_add(*lists, 3, list);
        EXPECT_FALSE(index_list_contains(*lists, 3, list));
    }
    for (int c : lists->count) EXPECT_LE(c, 1);

    // A full list drops further indices.
    for (int i = 0; i < index_list_capacity + 10; ++i) index_list_add(*lists, 1000 + i, 4);
    EXPECT_EQ(lists->count[4], index_list_capacity);
    EXPECT_TRUE(index_list_contains(*lists, 1000 + index_list_capacity - 1, 4));
    EXPECT_FALSE(index_list_contains(*lists, 1000 + index_list_capacity, 4));
}

// The slot is session->plates[plate_count]. Only the list counts are zeroed, while list contents,
// best_count, char_count and char_width keep their earlier values.
TEST(InitPlateReader, TargetsScratchSlotAndZeroesOnlyListCounts) {
    auto session = std::make_unique<anpr_session>();
    auto r = std::make_unique<plate_recognizer>();
    reusable_REG_LABLES holder;
    std::vector<uint16_t> crop(20, 255), grey(20, 0);
    index_list_add(r->lists, 42, 3);
    r->best_count = 2;
    r->char_count = 5;
    r->char_width = 11.0f;

    session->plate_count = 2;
    init_plate_reader(*r, session.get(), crop.data(), grey.data(), 4, 5, &holder);
    EXPECT_EQ(r->slot, &session->plates[2]);
    EXPECT_EQ(r->session, session.get());
    EXPECT_EQ(r->crop, crop.data());
    EXPECT_EQ(r->grey, grey.data());
    EXPECT_EQ(r->height, 4);
    EXPECT_EQ(r->width, 5);
    EXPECT_EQ(r->label_holder, &holder);
    for (int c : r->lists.count) EXPECT_EQ(c, 0);
    EXPECT_EQ(r->lists.items[3][0], 42);  // contents stay
    EXPECT_EQ(r->best_count, 2);
    EXPECT_EQ(r->char_count, 5);
    EXPECT_EQ(r->char_width, 11.0f);

    // A plate count with no slot behind it leaves no slot to write.
    session->plate_count = plate_slots;
    init_plate_reader(*r, session.get(), crop.data(), grey.data(), 4, 5, &holder);
    EXPECT_EQ(r->slot, nullptr);
}

// line_row rounds slope x x + intercept: 0.5 x 3 + 1 = 2.5 gives 3, and -0.5 x 3 = -1.5 gives -1.
// The distance is |slope x px - py + intercept| / sqrt(1 + slope^2). For a vertical line, line_row
// gives vertical_line_row and the distance is |px - intercept|, here |3 - 1| = 2.
TEST(LineHelpers, RowsAndDistances) {
    struct row {
        plate_line line;
        int x;
        int expected_row;
        float px, py, expected_distance;
    };
    const row rows[] = {
        {{true, 0.0f, 10.0f}, 5, 10, 3.0f, 14.0f, 4.0f},
        {{true, 0.5f, 1.0f}, 3, 3, 0.0f, 0.0f, 1.0f / std::sqrt(1.25f)},  // 2.5 rounds up
        {{true, 1.0f, 0.0f}, 4, 4, 3.0f, 4.0f, 1.0f / std::sqrt(2.0f)},
        {{true, -0.5f, 0.0f}, 3, -1, 0.0f, 2.0f, 2.0f / std::sqrt(1.25f)},  // -1.5 -> -1
        {{true, vertical_line_slope, 1.0f}, 4, vertical_line_row, 3.0f, 100.0f, 2.0f},
    };
    for (const row &c : rows) {
        EXPECT_EQ(line_row(c.line, c.x), c.expected_row) << c.line.slope;
        EXPECT_NEAR(line_distance(c.line, c.px, c.py), c.expected_distance, 1e-5f) << c.line.slope;
    }
}

// The not-computed marker and non-finite values all read as 0. Finite angles pass through
// unchanged.
TEST(AngleOrZero, NotComputedAndNonFiniteReadAsZero) {
    EXPECT_EQ(angle_or_zero(not_computed_angle), 0.0f);
    EXPECT_EQ(angle_or_zero(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(angle_or_zero(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(angle_or_zero(0.1f), 0.1f);
    EXPECT_EQ(angle_or_zero(-0.3f), -0.3f);
}

// The rectangle spans x 10..12 and y 20..21, so six labels are stored row by row. (10,20) holds
// label 1 and (11,21) label 5. Without a table, label n names region n - 1 only while that region
// exists: label 3 gives region 2, and label 5 with three regions gives -1.
TEST(LabelAccess, ZeroOutsideRectangleAndRegionLookup) {
    label_map map;
    ASSERT_EQ(map.set_rectangle(10, 20, 12, 21), 0);
    for (int i = 0; i < 6; ++i) map.labels[i] = i + 1;  // labels 1..6, row by row
    fit_fixtures::give_regions(map, std::vector<region_item>(3));

    struct row {
        int x, y, label, region;
    };
    const row rows[] = {
        {10, 20, 1, 0}, {12, 20, 3, 2},  {11, 21, 5, -1},  // label 5 beyond the 3 regions
        {9, 20, 0, -1}, {13, 20, 0, -1}, {10, 19, 0, -1}, {10, 22, 0, -1}, {-5, -5, 0, -1},
    };
    for (const row &c : rows) {
        EXPECT_EQ(label_at(map, c.x, c.y), c.label) << c.x << "," << c.y;
        EXPECT_EQ(region_at(map, c.x, c.y), c.region) << c.x << "," << c.y;
    }

    // Through a label-to-region table: unknown and out-of-table labels name no region.
    std::vector<int32_t> table = {-1, 2, -1, 0};
    map.label_to_region = table.data();
    map.label_index_size = static_cast<int32_t>(table.size());
    EXPECT_EQ(region_of_label(map, 1), 2);
    EXPECT_EQ(region_of_label(map, 2), -1);
    EXPECT_EQ(region_of_label(map, 3), 0);
    EXPECT_EQ(region_of_label(map, 4), -1);
    EXPECT_EQ(region_of_label(map, 0), -1);
    // The pointer is cleared because the table vector is declared after the map and is destroyed
    // before it.
    map.label_to_region = nullptr;
    map.label_index_size = 0;

    // A map with no rectangle set reads label 0 everywhere.
    label_map empty;
    EXPECT_EQ(label_at(empty, 0, 0), 0);
}

}  // namespace
