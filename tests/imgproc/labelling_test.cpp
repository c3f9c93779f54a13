// Labelling: connectivity, scan orders, rejection, storage limits, the
// label index, the fill's visiting order (against a plain reference fill),
// very large components, the region seeker and region rotation.
#include "imgproc/labelling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "imgproc/imgproc_status.h"
#include "imgproc/labelling_support.h"

namespace anpr {
namespace {

// Keeps every region, all in class 0 of a single class.
struct keep_all : region_class {
    int32_t class_count() const override { return 1; }
    int32_t classify(region_item &) override { return 0; }
};

// Rejects components by a rule; counts the calls.
struct reject_if : region_class {
    std::function<bool(const region_item &)> rule;
    int calls = 0;
    explicit reject_if(std::function<bool(const region_item &)> r) : rule(std::move(r)) {}
    int32_t class_count() const override { return 1; }
    // Returns -1, the rejection code, when rule holds and class 3 otherwise; calls counts how
    // often the labeller classified.
    int32_t classify(region_item &item) override {
        ++calls;
        return rule(item) ? -1 : 3;
    }
};

// An image from rows of characters: '#' is 0, '.' is 255, digits d are d * 10.
std::vector<uint16_t> picture(const std::vector<std::string> &rows) {
    // Rows are appended one after another, so every row must be as long as the first for rows x
    // cols to hold; '5', for example, becomes 50.
    std::vector<uint16_t> img;
    for (const std::string &r : rows)
        for (char c : r) img.push_back(c == '#' ? 0 : c == '.' ? 255 : static_cast<uint16_t>((c - '0') * 10));
    return img;
}

// The rectangle is reset to the whole image on every call, so one map can be relabelled with a new
// picture size; the result is the region count or an error status.
int32_t label_all(label_map &map, const std::vector<uint16_t> &img, int rows, int cols, region_class *cls) {
    EXPECT_EQ(map.set_rectangle(0, 0, cols - 1, rows - 1), imgproc_ok);
    return label_components(img.data(), rows, cols, &map, false, cls);
}

// Column order meets the corner (0,0) first, so the eight ink cells become label 1 and the paper
// centre label 2; label_count is 3 with labels 1 and 2 given out.
TEST(Labelling, RingAndCentreInColumnOrder) {
    const auto img = picture({"###", "#.#", "###"});
    label_map map;
    keep_all keep;
    ASSERT_EQ(label_all(map, img, 3, 3, &keep), 2);
    const region_item &ring = map.regions[0];
    EXPECT_EQ(ring.label, 1);
    EXPECT_EQ(ring.value, 0);
    EXPECT_EQ(ring.pixel_count, 8);
    EXPECT_EQ(ring.x0, 0);
    EXPECT_EQ(ring.y0, 0);
    EXPECT_EQ(ring.x1, 2);
    EXPECT_EQ(ring.y1, 2);
    EXPECT_EQ(ring.index, 0);
    EXPECT_EQ(map.regions[1].label, 2);
    EXPECT_EQ(map.regions[1].value, 255);
    EXPECT_EQ(map.regions[1].pixel_count, 1);
    EXPECT_EQ(map.label_count, 3);
}

// Traced in column order for any value: '#5.' over two rows gives the ink pair in column 0, then
// five paper cells reached from (2,0) through the bottom row up to (0,2), then the two 50 cells,
// hence {2, 5, 2}; with ink or paper the 50 cells are skipped, giving {2, 5}. In the last case '1'
// is 10 and never joins the ink around it, leaving five ink cells.
TEST(Labelling, ConnectivityWantedValuesAndOrders) {
    const struct {
        const char *what;
        std::vector<std::string> rows;
        int32_t wanted;
        bool column_order;
        std::vector<int32_t> counts;  // pixel counts of the regions, in order
    } cases[] = {
        {"diagonal neighbours join", {"#..", ".#.", "..."}, 0, true, {2}},
        {"anti-diagonal joins too", {"..#", ".#.", "#.."}, 0, true, {3}},
        {"a grey value never starts under -2",
         {"#5.", "#5.", "..."},
         label_wanted_ink_or_paper,
         true,
         {2, 5}},
        {"any value", {"#5.", "#5.", "..."}, label_wanted_any, true, {2, 5, 2}},
        {"row order meets the top row first", {"..#", "...", "#.."}, 0, false, {1, 1}},
        {"equal values only", {"#1#", "###"}, 0, true, {5}},
    };
    keep_all keep;
    for (const auto &c : cases) {
        label_map map;
        map.wanted = c.wanted;
        map.column_order = c.column_order;
        const int rows = static_cast<int>(c.rows.size()), cols = static_cast<int>(c.rows[0].size());
        const int32_t n = label_all(map, picture(c.rows), rows, cols, &keep);
        ASSERT_EQ(n, static_cast<int32_t>(c.counts.size())) << c.what;
        for (int32_t i = 0; i < n; ++i)
            EXPECT_EQ(map.regions[i].pixel_count, c.counts[i]) << c.what << " " << i;
    }
    // In row order the first component is the top-right pixel.
    label_map map;
    // The map is reused; label_all resets its rectangle before each labelling.
    map.wanted = 0;
    map.column_order = false;
    label_all(map, picture({"..#", "...", "#.."}), 3, 3, &keep);
    EXPECT_EQ(map.regions[0].x0, 2);
    // Without a classifier every component is kept with class 0.
    EXPECT_EQ(label_all(map, picture({"..#", "...", "#.."}), 3, 3, nullptr), 2);
    // With a null classifier both single pixels are kept and the second one has class 0.
    EXPECT_EQ(map.regions[1].class_code, 0);
}

// Column order meets the left pair (x0 = 0) first; it is rejected and reset, so the right pair
// takes label 1 again and becomes region 0. cell takes the column before the row.
TEST(Labelling, RejectedComponentsAreResetAndTheirLabelReused) {
    const auto img = picture({"#..#", "#..#"});
    reject_if first_only([](const region_item &r) { return r.x0 == 0 && r.value == 0; });
    label_map map;
    map.wanted = 0;
    ASSERT_EQ(label_all(map, img, 2, 4, &first_only), 1);
    EXPECT_EQ(map.cell(0, 0), label_rejected_cell);
    EXPECT_EQ(map.cell(0, 1), label_rejected_cell);
    EXPECT_EQ(map.regions[0].label, 1);
    EXPECT_EQ(map.regions[0].index, map.regions[0].label - 1);
    EXPECT_EQ(map.regions[0].class_code, 3);
    EXPECT_EQ(map.cell(3, 1), 1);

    // Without the reset the rejected cells keep their label and it is not reused.
    label_map keep_labels;
    keep_labels.wanted = 0;
    // Here the left pair keeps label 1 and the right pair is numbered 2, though it is still the
    // only stored region.
    keep_labels.reset_rejected = false;
    ASSERT_EQ(label_all(keep_labels, img, 2, 4, &first_only), 1);
    EXPECT_EQ(keep_labels.cell(0, 0), 1);
    EXPECT_EQ(keep_labels.regions[0].label, 2);
}

TEST(Labelling, FullRegionStoreIsRecordedInTheIndex) {
    const auto img = picture({"#.#.#.#.#"});
    keep_all keep;
    label_map map;
    map.wanted = 0;
    // Five single ink pixels sit at even columns, but only two regions fit, so the count stops at
    // 2.
    map.max_regions = 2;
    ASSERT_EQ(label_all(map, img, 1, 9, &keep), 2);
    // Label again with an index present: store results go into it.
    ASSERT_EQ(build_label_index(&map), 2);
    ASSERT_EQ(label_components(img.data(), 1, 9, &map, false, &keep), 2);
    // The second pass finds labels 3 to 5 with no room and records region_store_full for them;
    // label 0 has no region and stays -1.
    const int32_t want[] = {-1, 0, 1, region_store_full, region_store_full, region_store_full};
    for (int label = 0; label <= 5; ++label) EXPECT_EQ(map.label_to_region[label], want[label]) << label;
}

// An index built for one region has two entries, labels 0 and 1. Labelling 300 ink pixels at even
// columns of a 600-wide row needs label 300, so the stale index must grow to at least 301 entries
// and already map label 300 to region 299.
TEST(Labelling, StaleIndexGrowsWithMoreLabels) {
    keep_all keep;
    label_map map;
    map.wanted = 0;
    ASSERT_EQ(label_all(map, picture({"#.."}), 1, 3, &keep), 1);
    ASSERT_EQ(build_label_index(&map), 1);
    ASSERT_EQ(map.label_index_size, 2);
    std::vector<std::string> many(1, std::string());
    for (int i = 0; i < 300; ++i) many[0] += "#.";
    const auto img = picture(many);
    ASSERT_EQ(label_all(map, img, 1, 600, &keep), 300);
    ASSERT_GE(map.label_index_size, 301);
    EXPECT_EQ(map.label_to_region[300], 299);
    ASSERT_EQ(build_label_index(&map), 300);
    EXPECT_EQ(map.label_to_region[1], 0);
}

TEST(Labelling, WindowInsideAnImageAndBadRectangles) {
    const auto img = picture({"#....", "..##.", "..#..", "....."});
    keep_all keep;
    label_map map;
    map.wanted = 0;
    // The window (1,1)-(4,3) leaves out the ink at (0,0); the joined ink cells (2,1), (3,1) and
    // (2,2) form the only region.
    ASSERT_EQ(map.set_rectangle(1, 1, 4, 3), imgproc_ok);
    ASSERT_EQ(label_components(img.data(), 4, 5, &map, false, &keep), 1);
    EXPECT_EQ(map.regions[0].pixel_count, 3);
    EXPECT_EQ(map.regions[0].x0, 2);  // image coordinates
    EXPECT_EQ(map.cell(2, 2), 1);

    // set_rectangle accepts a rectangle one column wider than the 5-column image; the mismatch is
    // caught only when labelling against the image size.
    ASSERT_EQ(map.set_rectangle(1, 1, 5, 3), imgproc_ok);  // one column past the image
    EXPECT_EQ(label_components(img.data(), 4, 5, &map, false, &keep), imgproc_bad_argument);
    // x0 greater than x1 is refused at once.
    EXPECT_EQ(map.set_rectangle(3, 1, 2, 3), imgproc_bad_argument);

    // A caller-provided array that is too small is refused before any write.
    label_map small;
    std::vector<int32_t> cells(4, 77);
    small.labels = cells.data();
    small.labels_borrowed = true;
    // The borrowed array holds 4 cells while the rectangle needs 5 x 4 = 20.
    small.labels_capacity = 4;
    small.x0 = 0, small.y0 = 0, small.x1 = 4, small.y1 = 3, small.rows = 4, small.cols = 5;
    EXPECT_EQ(label_components(img.data(), 4, 5, &small, false, &keep), imgproc_bad_argument);
    EXPECT_EQ(cells[0], 77);
    // The map is detached from the vector before both go out of scope.
    small.labels_capacity = 0;
    small.labels = nullptr;
    // A null image is refused.
    EXPECT_EQ(label_components(nullptr, 4, 5, &map, false, &keep), imgproc_bad_argument);
}

// Random ink and paper at three densities; equal extreme points show that ties are broken in the
// same visiting order as the reference fill.
TEST(Labelling, VisitingOrderMatchesTheReferenceFill) {
    std::mt19937 gen(7);
    const int rows = 60, cols = 80;
    for (int density : {30, 50, 70}) {
        std::vector<uint16_t> img(rows * cols);
        for (auto &p : img) p = (gen() % 100) < static_cast<unsigned>(density) ? 0 : 255;
        keep_all keep;
        label_map map;
        ASSERT_GT(label_all(map, img, rows, cols, &keep), 0);
        const int rect[4] = {0, 0, cols - 1, rows - 1};
        const auto want = reference_label(img, cols, rect, label_wanted_any, true, false, keep).regions;
        ASSERT_EQ(map.region_count, static_cast<int32_t>(want.size()));
        for (int32_t i = 0; i < map.region_count; ++i) {
            const region_item &a = map.regions[i], &b = want[i];
            ASSERT_EQ(a.label, b.label);
            ASSERT_EQ(a.pixel_count, b.pixel_count) << i;
            ASSERT_EQ(a.x0, b.x0);
            ASSERT_EQ(a.x1, b.x1);
            ASSERT_EQ(a.y0, b.y0);
            ASSERT_EQ(a.y1, b.y1);
            ASSERT_EQ(a.topmost, b.topmost) << "region " << i << " density " << density;
            ASSERT_EQ(a.bottommost, b.bottommost) << i;
            ASSERT_EQ(a.leftmost, b.leftmost) << i;
            ASSERT_EQ(a.rightmost, b.rightmost) << i;
        }
    }
}

TEST(Labelling, MovedMapsKeepTheirResult) {
    const auto img = picture({"#.#", "..."});
    keep_all keep;
    label_map map;
    map.wanted = 0;
    ASSERT_EQ(label_all(map, img, 2, 3, &keep), 2);
    // Moving leaves the source with null arrays while the target keeps the regions and labels;
    // cell (2, 0) is the second ink pixel, label 2.
    label_map moved(std::move(map));
    EXPECT_EQ(map.regions, nullptr);
    EXPECT_EQ(map.labels, nullptr);
    ASSERT_EQ(moved.region_count, 2);
    EXPECT_EQ(moved.cell(2, 0), 2);
    label_map assigned;
    // Move assignment carries the result on again.
    assigned = std::move(moved);
    EXPECT_EQ(assigned.regions[1].x0, 2);
    // Relabelling after the move reuses the arrays.
    EXPECT_EQ(label_components(img.data(), 2, 3, &assigned, false, &keep), 2);
}

// A single paper value over 1536 x 2048 = 3,145,728 cells makes one component, so the fill must
// hold very many pending cells; pixel_count equals rows * cols and the box reaches the last column
// and row.
TEST(Labelling, UniformLargeImageIsOneComponent) {
    const int rows = 1536, cols = 2048;  // past the old fixed stack of 999,999 points
    std::vector<uint16_t> img(static_cast<size_t>(rows) * cols, 255);
    keep_all keep;
    label_map map;
    ASSERT_EQ(label_all(map, img, rows, cols, &keep), 1);
    EXPECT_EQ(map.regions[0].pixel_count, rows * cols);
    EXPECT_EQ(map.regions[0].x1, cols - 1);
    EXPECT_EQ(map.regions[0].y1, rows - 1);
}

// Sets up a one-pixel region by hand: labels cleared, the corner (0,0) given label 1, and the
// item's box and extreme points set to that pixel.
TEST(Labelling, PublicFillStepExpandsOnePixel) {
    const auto img = picture({"##.", "#..", "..."});
    label_map map;
    ASSERT_EQ(map.set_rectangle(0, 0, 2, 2), imgproc_ok);
    std::fill(map.labels, map.labels + 9, 0);
    map.labels[0] = 1;
    region_item item;
    item.x0 = item.x1 = item.y0 = item.y1 = 0;
    item.topmost = item.bottommost = item.leftmost = item.rightmost = int_point{0, 0};
    item.pixel_count = 1;
    flood_stack stack;
    // One step expands only the given pixel: its ink neighbours (1,0) and (0,1) are labelled and
    // pushed while (1,1) is paper, giving 3 pixels and a false return.
    EXPECT_FALSE(flood_fill_step(&map, &stack, img.data(), 3, 0, 0, 0, 1, &item));
    ASSERT_EQ(stack.items.size(), 2u);
    EXPECT_EQ(item.pixel_count, 3);
    EXPECT_EQ(item.rightmost, (int_point{1, 0}));
    EXPECT_EQ(item.bottommost, (int_point{0, 1}));
    // A refusal is a true return.
    EXPECT_TRUE(flood_fill_step(&map, &stack, img.data(), 3, 5, 0, 0, 1, &item));  // outside: refused
}

// ------------------------------------------------------------------ seeker

// Regions (column order): square A (label 1), a pair at the bottom left B
// (label 2, rejected, its cells keep the label), a short bar C (label 3) and
// a tall bar D (label 4).  Stored: A = 0, C = 1, D = 2.
struct RegionSeeker : ::testing::Test {
    const std::vector<std::string> rows = {
        "..........", "..##...#..", "..##...#..", ".....#.#..", "..##.#....",
    };
    std::vector<uint16_t> img = picture(rows);
    label_map map;
    void label(label_map &m) {
        m.wanted = 0;
        m.reset_rejected = false;
        // Only B has two pixels starting at column 2; with reset_rejected off its cells keep label
        // 2.
        reject_if reject_pair([](const region_item &r) { return r.pixel_count == 2 && r.x0 == 2; });
        ASSERT_EQ(label_all(m, img, 5, 10, &reject_pair), 3);
    }
    void SetUp() override {
        label(map);
        // The index maps labels 1, 3 and 4 to stored regions 0, 1 and 2.
        ASSERT_EQ(build_label_index(&map), 3);
    }
};

TEST_F(RegionSeeker, ScanFindsRegionsInOrderOnce) {
    region_seeker seeker;
    ASSERT_EQ(seeker.attach(&map), imgproc_ok);
    // Each row stops at its first stored region: rows 1 and 2 meet A at column 2, row 3 meets C at
    // column 5 before D at 7. The box is the union of A (x 2..3, y 1..2) and C (x 5, y 3..4),
    // hence x 2..5 and y 1..4.
    EXPECT_EQ(seeker.scan_line(1, 4, 0, 1, 9), 2);  // rows 1..3, columns 1..9
    ASSERT_EQ(seeker.found.count, 2);
    EXPECT_EQ(seeker.found.first[0], 0);  // A, met at column 2
    EXPECT_EQ(seeker.found.second[0], 2);
    EXPECT_EQ(seeker.found.first[1], 1);  // C, first met on row 3
    EXPECT_EQ(seeker.found.second[1], 5);
    EXPECT_EQ(seeker.box_x0, 2);
    EXPECT_EQ(seeker.box_x1, 5);
    EXPECT_EQ(seeker.box_y0, 1);
    EXPECT_EQ(seeker.box_y1, 4);
    // Seen regions are not reported again; with all hits D appears.
    seeker.all_hits = true;
    // A and C were reported already; with all hits row 1 goes on past A to D at column 7, the only
    // new region.
    EXPECT_EQ(seeker.scan_line(1, 4, 0, 1, 9), 1);
    EXPECT_EQ(seeker.found.first[0], 2);
    EXPECT_EQ(seeker.box_x1, 7);
}

TEST_F(RegionSeeker, VisitedRegionsCanBeExcluded) {
    region_seeker seeker;
    ASSERT_EQ(seeker.attach(&map), imgproc_ok);
    seeker.mark_visited(0);
    seeker.exclude_visited = true;
    // With A visited and excluded, rows 1 and 2 end at A without a report.
    EXPECT_EQ(seeker.scan_line(1, 3, 0, 1, 9), 0);  // each row stops at A
    seeker.all_hits = true;
    // With all hits the scan passes A and reaches D in column 7.
    EXPECT_EQ(seeker.scan_line(1, 3, 0, 1, 9), 1);
    EXPECT_EQ(seeker.found.first[0], 2);
}

TEST_F(RegionSeeker, WithoutAnIndexLabelsPastTheStoredRegionsAreIgnored) {
    // Without an index the region is taken as label - 1; D's label 4 would
    // name region 3, which does not exist.
    label_map bare;
    // bare gets no label index.
    label(bare);
    region_seeker seeker;
    ASSERT_EQ(seeker.attach(&bare), imgproc_ok);
    seeker.all_hits = true;
    // Row 3 holds C (label 3) at column 5 and D (label 4) at column 7; label 3 minus 1 names
    // region 2, which is D, and label 4 names no stored region, so one region is reported.
    EXPECT_EQ(seeker.scan_line(3, 4, 0, 1, 9), 1);
    EXPECT_EQ(seeker.found.first[0], 2);  // C's label 3 read as region 2
    region_seeker indexed;
    ASSERT_EQ(indexed.attach(&map), imgproc_ok);
    indexed.all_hits = true;
    // With the index both C and D are found.
    EXPECT_EQ(indexed.scan_line(3, 4, 0, 1, 9), 2);
}

TEST_F(RegionSeeker, DegenerateScansAndRuns) {
    region_seeker seeker;
    t_interval_set runs;
    EXPECT_EQ(seeker.scan_line(1, 3, 0, 1, 5), imgproc_bad_argument);  // not attached
    ASSERT_EQ(seeker.attach(&map), imgproc_ok);
    // Runs are unavailable before any scan.
    EXPECT_EQ(seeker.get_runs(&runs), -1);
    // An empty row range reports nothing and leaves no runs.
    EXPECT_EQ(seeker.scan_line(2, 2, 0, 1, 9), 0);
    EXPECT_EQ(seeker.get_runs(&runs), 2);
    EXPECT_EQ(runs.count, 0);
    // A reversed row range also reports nothing.
    EXPECT_EQ(seeker.scan_line(3, 1, 0, 1, 9), 0);
    EXPECT_EQ(seeker.scan_line(0, 6, 0, 1, 9), imgproc_bad_argument);  // past the last row
    EXPECT_EQ(seeker.scan_line(1, 3, 0, 0, 9), imgproc_bad_argument);  // no step
    // A step of 4 from column 3 reads columns 7 and then the clamped end 9.
    EXPECT_EQ(seeker.scan_line(1, 2, 3, 4, 1000), 1);
    EXPECT_EQ(seeker.found.second[0], 7);

    // Towards the left from column 4 over rows 0..3: first hits -1, A, A, -1.
    region_seeker fresh;
    ASSERT_EQ(fresh.attach(&map), imgproc_ok);
    // Going left from column 4, rows 0 and 3 meet only paper while rows 1 and 2 meet A at column
    // 3.
    EXPECT_EQ(fresh.scan_line(0, 4, 4, -1, 4), 1);
    ASSERT_EQ(fresh.get_runs(&runs), 4);
    ASSERT_EQ(runs.count, 3);
    // Neighbouring rows with the same first hit merge into one run, so four rows give three runs:
    // row 0 with none, rows 1-2 with region 0, row 3 with none.
    const int32_t want[3][3] = {{0, 0, -1}, {1, 2, 0}, {3, 3, -1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(runs.items[i].first, want[i][0]);
        EXPECT_EQ(runs.items[i].last, want[i][1]);
        EXPECT_EQ(runs.items[i].region, want[i][2]);
    }
}

// ---------------------------------------------------------------- rotation

TEST(RotateRegion, ZeroAngleCopiesTheWindowAndMarksOutside) {
    const auto img = picture({"....", ".##.", ".#..", "...."});
    region_item source;
    source.value = 0;
    source.x0 = 0, source.y0 = 0, source.x1 = 3, source.y1 = 3;
    region_item target;
    target.x0 = 0, target.y0 = 0, target.x1 = 3, target.y1 = 3;
    std::vector<uint16_t> dst(16, 7);
    // At angle zero with the target window equal to the source box, every cell is copied and the
    // target box shrinks to the three ink cells, x 1..2 and y 1..2.
    ASSERT_EQ(rotate_region(dst.data(), 4, 4, img.data(), 4, 4, &source, &target, 0.0f), imgproc_ok);
    EXPECT_EQ(dst, img);
    EXPECT_EQ(target.pixel_count, 3);
    EXPECT_EQ(target.x0, 1);
    EXPECT_EQ(target.y1, 2);
    EXPECT_EQ(target.label, 0);

    // A window larger than the source: the outside becomes 255; the window
    // also reaches past the destination, whose writes are clipped.
    region_item wide;
    wide.x0 = -1, wide.y0 = -1, wide.x1 = 5, wide.y1 = 5;  // centre (2, 2) over the source's (1, 1)
    std::vector<uint16_t> out(6 * 6, 7);
    ASSERT_EQ(rotate_region(out.data(), 6, 6, img.data(), 4, 4, &source, &wide, 0.0f), imgproc_ok);
    EXPECT_EQ(out[0], 255);             // (0,0) maps to source (-1,-1)
    EXPECT_EQ(out[1 * 6 + 1], img[0]);  // (1,1) maps to source (0,0)
    EXPECT_EQ(out[2 * 6 + 2], 0);       // ink at source (1,1)
    EXPECT_EQ(out[5 * 6 + 5], 255);
}

TEST(RotateRegion, QuarterTurnMovesAHorizontalBarUpright) {
    const auto img = picture({".....", ".....", ".###.", ".....", "....."});
    region_item source;
    source.value = 0;
    source.x0 = 0, source.y0 = 0, source.x1 = 4, source.y1 = 4;
    region_item target = source;
    std::vector<uint16_t> dst(25, 7);
    // A quarter turn about the centre (2, 2) takes the bar on row 2, columns 1..3, to column 2,
    // rows 1..3.
    ASSERT_EQ(
        rotate_region(dst.data(), 5, 5, img.data(), 5, 5, &source, &target, static_cast<float>(M_PI / 2)),
        imgproc_ok);
    EXPECT_EQ(target.pixel_count, 3);
    EXPECT_EQ(target.x0, 2);
    EXPECT_EQ(target.x1, 2);
    EXPECT_EQ(target.y0, 1);
    EXPECT_EQ(target.y1, 3);
    region_item none;
    none.value = 50;  // no pixel of that value
    none.x0 = 0, none.y0 = 0, none.x1 = 4, none.y1 = 4;
    region_item t2 = none;
    // No cell holds value 50, so the target ends with no pixels and x0 = -1.
    ASSERT_EQ(rotate_region(dst.data(), 5, 5, img.data(), 5, 5, &none, &t2, 0.3f), imgproc_ok);
    EXPECT_EQ(t2.x0, -1);
    EXPECT_EQ(t2.pixel_count, 0);
    // A null destination is refused.
    EXPECT_EQ(rotate_region(nullptr, 5, 5, img.data(), 5, 5, &none, &t2, 0.3f), imgproc_bad_argument);
}

}  // namespace
}  // namespace anpr
