// Lending label cells to a map: the reset of the job, growth of the owner's
// buffer, cells that survive the map's release, and the failure path.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "imgproc/imgproc_status.h"
#include "imgproc/labelling.h"

namespace anpr {
namespace {

// 3 x 4: two ink components (value 0) on paper.
const std::vector<uint16_t> two_blobs = {0, 255, 255, 0, 0, 255, 255, 0, 255, 255, 255, 255};
constexpr int32_t blob_rows = 3;
constexpr int32_t blob_cols = 4;

// A map that has labelled with every job field away from its default and
// holds its own cells and a label index.
void use_map(label_map &map) {
    ASSERT_EQ(map.set_rectangle(0, 0, blob_cols - 1, blob_rows - 1), imgproc_ok);
    map.wanted = 0;
    map.max_regions = 7;
    map.block_size = 3;
    map.reset_rejected = false;
    map.column_order = false;
    ASSERT_EQ(label_components(two_blobs.data(), blob_rows, blob_cols, &map, false, nullptr), 2);
    ASSERT_EQ(build_label_index(&map), 2);
}

TEST(LentLabelCells, LendResetsTheJobAndGrowsTheBufferOnlyWhenShort) {
    struct lend_case {
        const char *name;
        int64_t held;    // cells in the buffer before
        int64_t needed;  // cells asked for
        int64_t after;   // cells in the buffer after
        bool same_cells;
    } cases[] = {
        {"empty buffer", 0, 12, 12, false},
        {"large enough", 40, 12, 40, true},
        {"exactly enough", 12, 12, 12, true},
        {"too small", 12, 40, 40, false},
    };
    for (const lend_case &c : cases) {
        SCOPED_TRACE(c.name);
        label_cell_buffer cells;
        ASSERT_TRUE(cells.reserve(c.held));
        const int32_t *before = cells.data();
        flood_stack stack;
        label_map map;
        use_map(map);
        ASSERT_TRUE(lend_label_cells(map, cells, c.needed, &stack));
        EXPECT_EQ(cells.size(), c.after);
        if (c.same_cells) {
            EXPECT_EQ(cells.data(), before);
        }
        EXPECT_EQ(map.labels, cells.data());
        EXPECT_EQ(map.labels_capacity, c.after);
        EXPECT_TRUE(map.labels_borrowed);
        EXPECT_EQ(map.stack, &stack);
        // Everything else as a fresh map has it.
        const label_map fresh;
        EXPECT_EQ(map.regions, nullptr);
        EXPECT_EQ(map.region_count, 0);
        EXPECT_EQ(map.regions_capacity, 0);
        EXPECT_EQ(map.label_to_region, nullptr);
        EXPECT_EQ(map.label_index_size, 0);
        EXPECT_EQ(map.label_count, fresh.label_count);
        EXPECT_EQ(map.rows, fresh.rows);
        EXPECT_EQ(map.cols, fresh.cols);
        EXPECT_EQ(map.x0, fresh.x0);
        EXPECT_EQ(map.y1, fresh.y1);
        EXPECT_EQ(map.wanted, fresh.wanted);
        EXPECT_EQ(map.max_regions, fresh.max_regions);
        EXPECT_EQ(map.blocks, fresh.blocks);
        EXPECT_EQ(map.block_size, fresh.block_size);
        EXPECT_EQ(map.reset_rejected, fresh.reset_rejected);
        EXPECT_EQ(map.column_order, fresh.column_order);
    }
}

TEST(LentLabelCells, LabellingOnLentCellsLeavesThemToTheOwner) {
    label_cell_buffer cells;
    flood_stack stack;
    {
        label_map map;
        ASSERT_TRUE(lend_label_cells(map, cells, blob_rows * blob_cols, &stack));
        ASSERT_EQ(map.set_rectangle(0, 0, blob_cols - 1, blob_rows - 1), imgproc_ok);
        EXPECT_EQ(map.labels, cells.data());  // large enough: set_rectangle keeps the lent cells
        map.wanted = 0;
        ASSERT_EQ(label_components(two_blobs.data(), blob_rows, blob_cols, &map, false, nullptr), 2);
        map.release();
        EXPECT_EQ(map.labels, nullptr);
        // A second job on the same cells, then the map goes out of scope.
        ASSERT_TRUE(lend_label_cells(map, cells, blob_rows * blob_cols, &stack));
        ASSERT_EQ(map.set_rectangle(0, 0, blob_cols - 1, blob_rows - 1), imgproc_ok);
        map.wanted = 0;
        ASSERT_EQ(label_components(two_blobs.data(), blob_rows, blob_cols, &map, false, nullptr), 2);
    }
    // The cells outlive the map and hold its labels.
    ASSERT_EQ(cells.size(), blob_rows * blob_cols);
    const std::vector<int32_t> expected = {1, 0, 0, 2, 1, 0, 0, 2, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<int32_t>(cells.data(), cells.data() + cells.size()), expected);
}

TEST(LentLabelCells, CellsThatCannotBeHadLeaveTheMapToItsOwnCells) {
    label_cell_buffer cells;
    ASSERT_TRUE(cells.reserve(8));
    flood_stack stack;
    label_map map;
    use_map(map);
    EXPECT_FALSE(lend_label_cells(map, cells, std::numeric_limits<int64_t>::max(), &stack));
    EXPECT_EQ(cells.size(), 0);
    EXPECT_EQ(cells.data(), nullptr);
    EXPECT_EQ(map.labels, nullptr);
    EXPECT_FALSE(map.labels_borrowed);
    EXPECT_EQ(map.stack, nullptr);
    EXPECT_EQ(map.region_count, 0);
    // The map still labels, on cells of its own.
    ASSERT_EQ(map.set_rectangle(0, 0, blob_cols - 1, blob_rows - 1), imgproc_ok);
    map.wanted = 0;
    EXPECT_EQ(label_components(two_blobs.data(), blob_rows, blob_cols, &map, false, nullptr), 2);
}

}  // namespace
}  // namespace anpr
