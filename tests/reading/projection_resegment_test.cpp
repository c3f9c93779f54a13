// Projection re-segmentation on crops drawn in the test: touching and
// broken characters become one region per character column.
#include <gtest/gtest.h>

#include <vector>

#include "pass1_support.h"
#include "reading/projection_resegment.h"

using namespace anpr;
using pass1_fixtures::plate_fixture;

namespace {

TEST(ProjectionResegment, ZeroRunsInsideAnExtent) {
    struct Case {
        std::vector<int32_t> values;
        int32_t run;
    };
    const Case cases[] = {
        {{3, 0, 0, 0, 0, 2}, 4},        // four rows of gap
        {{3, 0, 0, 0, 0, 0, 2}, 5},     // five
        {{3, 2, 0, 0, 0, 0, 0, 0}, 0},  // trailing zeros do not count
        {{0, 0, 1, 1}, 2},              // leading zeros followed by ink do
        {{1, 1, 1}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(longest_inner_zero_run(c.values.data(), 0, static_cast<int32_t>(c.values.size()) - 1),
                  c.run);
}

TEST(ProjectionResegment, NearestTaggedPointWithinTheLimit) {
    point_stack pts;
    pts.append(5, 10, 1, true);
    pts.append(5, 14, 1, true);
    pts.append(9, 11, 2, true);
    const reseg_line level{0.0f, 12.0f};
    const reseg_line vertical{vertical_line_slope, 7.0f};
    struct Case {
        int32_t tag;
        reseg_line line;
        float limit;
        int32_t found;
        int32_t x, y;
    };
    const Case cases[] = {
        {1, level, 2.0f, 1, 5, 10},                                     // distances 2 and 2: the first
        {1, level, 1.9f, 0, -1, -1},                                    // none within the limit
        {2, level, 1.0f, 1, 9, 11},     {3, level, 100.0f, 0, -1, -1},  // no point carries the tag
        {2, vertical, 2.0f, 1, 9, 11},                                  // |9 - 7| across the vertical line
        {1, vertical, 1.5f, 0, -1, -1},                                 // |5 - 7| = 2
    };
    for (const Case &c : cases) {
        int_point p;
        EXPECT_EQ(pick_line_point(p, c.tag, pts, c.line, c.limit), c.found) << c.tag << " " << c.limit;
        if (c.found) {
            EXPECT_EQ(p.x, c.x);
            EXPECT_EQ(p.y, c.y);
        }
    }
}

// Rings 20 wide on rows 30..79, 6 columns apart, in a slot with level lines.
struct ring_plate {
    plate_fixture f{360, 110, 10, 350, 20, 90, 30, 79};
    static int x_of(int i) { return 20 + 26 * i; }
    void ring(int i, int y0 = 30, int y1 = 79) {
        const int x0 = x_of(i), x1 = x0 + 19;
        f.rect(x0, y0, x1, y0 + 3);
        f.rect(x0, y1 - 3, x1, y1);
        f.rect(x0, y0, x0 + 3, y1);
        f.rect(x1 - 3, y0, x1, y1);
    }
    ring_plate() { f.stats(20.0f, 50.0f, 6.0f, 400.0f); }
};

TEST(ProjectionResegment, CountsOutsideThreeToTenLeaveTheSubsetAlone) {
    for (int n : {2, 11}) {
        ring_plate p;
        for (int i = 0; i < n; ++i) p.ring(i);
        p.f.label();
        p.f.take_all();
        ASSERT_EQ(p.f.subset.count, n);
        const int32_t first_x = p.f.subset.items[0].x0;
        EXPECT_EQ(resegment_by_projections(*p.f.reader, p.f.subset), 0) << n;
        EXPECT_EQ(p.f.subset.count, n);
        EXPECT_EQ(p.f.subset.items[0].x0, first_x);
    }
}

TEST(ProjectionResegment, TouchingCharactersSplitIntoColumns) {
    ring_plate p;
    for (int i = 0; i < 6; ++i) p.ring(i);
    // Rings 2 and 3 joined by a bridge: one region for two characters.
    p.f.rect(ring_plate::x_of(2) + 19, 50, ring_plate::x_of(3), 53);
    p.f.label();
    p.f.take_all();
    ASSERT_EQ(p.f.subset.count, 5);
    const int32_t regions = p.f.reader->labels.region_count;
    EXPECT_EQ(resegment_by_projections(*p.f.reader, p.f.subset), 6);
    ASSERT_EQ(p.f.subset.count, 6);
    for (int i = 0; i < 6; ++i) {
        const region_item &it = p.f.subset.items[i];
        // Each column holds its ring's middle and no more than a ring and
        // a gap; the columns do not overlap.
        const int mid = ring_plate::x_of(i) + 10;
        EXPECT_LE(it.x0, mid) << i;
        EXPECT_GE(it.x1, mid) << i;
        EXPECT_LE(it.x1 - it.x0 + 1, 27) << i;
        if (i > 0) {
            EXPECT_GT(it.x0, p.f.subset.items[i - 1].x1) << i;
        }
        EXPECT_NEAR(it.y0, 30, 2) << i;
        EXPECT_NEAR(it.y1, 79, 2) << i;
        if (i == 2 || i == 3) {
            // Made from the projections: no labelled region of its own.
            EXPECT_EQ(it.class_code, 2) << i;
            EXPECT_GE(it.index, regions) << i;
            EXPECT_GT(it.pixel_count, 0) << i;
        } else {
            EXPECT_LT(it.index, regions) << i;  // the old region took its place
        }
    }
}

TEST(ProjectionResegment, ATallerBlobOfTwoCharactersIsNotGivenBackForOne) {
    // Rings 2 and 3 joined by a bridge; ring 3 reaches two rows higher and
    // lower than ring 2, so the blob's corners lie in ring 3's column only.
    // The blob spans both columns and must not take the place of either.
    ring_plate p;
    for (int i = 0; i < 6; ++i)
        if (i != 3) p.ring(i);
    p.ring(3, 28, 81);
    p.f.rect(ring_plate::x_of(2) + 19, 50, ring_plate::x_of(3), 53);
    p.f.label();
    p.f.take_all();
    ASSERT_EQ(p.f.subset.count, 5);
    EXPECT_EQ(resegment_by_projections(*p.f.reader, p.f.subset), 6);
    for (int i = 2; i <= 3; ++i) {
        const region_item &it = p.f.subset.items[i];
        EXPECT_EQ(it.class_code, 2) << i;
        EXPECT_LE(it.x1 - it.x0 + 1, 27) << i;
    }
}

TEST(ProjectionResegment, ABrokenCharacterStaysOneNewRegion) {
    ring_plate p;
    for (int i = 0; i < 6; ++i)
        if (i != 3) p.ring(i);
    // Ring 3 broken across the middle into an upper and a lower half.
    const int x0 = ring_plate::x_of(3), x1 = x0 + 19;
    p.f.rect(x0, 30, x1, 33);
    p.f.rect(x0, 30, x0 + 3, 52);
    p.f.rect(x1 - 3, 30, x1, 52);
    p.f.rect(x0, 57, x0 + 3, 79);
    p.f.rect(x1 - 3, 57, x1, 79);
    p.f.rect(x0, 76, x1, 79);
    p.f.label();
    p.f.take_all();
    ASSERT_EQ(p.f.subset.count, 7);
    const int32_t regions = p.f.reader->labels.region_count;
    EXPECT_EQ(resegment_by_projections(*p.f.reader, p.f.subset), 6);
    const region_item &it = p.f.subset.items[3];
    EXPECT_EQ(it.class_code, 2);
    EXPECT_GE(it.index, regions);
    EXPECT_NEAR(it.y0, 30, 2);
    EXPECT_NEAR(it.y1, 79, 2);
}

}  // namespace
