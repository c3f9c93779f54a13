// Line walker: thin visit sequences in every direction, clipping, the
// iterator form, early stops and the one-sided thick line.
#include "imgproc/line_walker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace anpr {
namespace {

using path = std::vector<std::pair<int, int>>;

// Records its visits; stops at visit number stop_at (1-based) when set.
struct recorder : breseman_walker {
    path seen;
    size_t stop_at = 0;
    // Returning true ends the walk. With stop_at at 0 no visit stops it; otherwise the visit that
    // brings seen up to stop_at is recorded and then stops it.
    bool visit(int32_t x, int32_t y) override {
        seen.push_back({x, y});
        return stop_at != 0 && seen.size() == stop_at;
    }
};

// A negative clip_x1 leaves the walker's own clipping as it is; any other value clips to the
// square from (0, 0) to (clip_x1, clip_x1), bounds included.
path walk_thin(int x0, int y0, int x1, int y1, int clip_x1 = -1) {
    recorder r;
    if (clip_x1 >= 0) r.clip_x0 = 0, r.clip_y0 = 0, r.clip_x1 = clip_x1, r.clip_y1 = clip_x1;
    r.init(x0, y0, x1, y1);
    r.walk();
    return r.seen;
}

// In the fifth case y is the major axis: four steps for one x step, and x moves on at y = 2, the
// tied half-way point, rather than at y = 3.
TEST(LineWalker, ThinVisitSequences) {
    const struct {
        int x0, y0, x1, y1;
        path want;
    } cases[] = {
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 0, -3, {{0, 0}, {0, -1}, {0, -2}, {0, -3}}},
        {0, 0, -2, 2, {{0, 0}, {-1, 1}, {-2, 2}}},
        {1, 0, 2, 4, {{1, 0}, {1, 1}, {2, 2}, {2, 3}, {2, 4}}},  // the tie at the middle steps early
        {5, 5, 5, 5, {{5, 5}}},
    };
    for (const auto &c : cases) EXPECT_EQ(walk_thin(c.x0, c.y0, c.x1, c.y1), c.want) << c.x1 << "," << c.y1;
}

// For every end point in the square from -7 to 7, the walk starts at the origin and ends at the
// end point. It visits one pixel per step of the major axis, and each pixel is an 8-neighbour of
// the one before it.
TEST(LineWalker, EveryThinWalkIsConnectedAndEndsAtItsEnd) {
    for (int x1 = -7; x1 <= 7; ++x1)
        for (int y1 = -7; y1 <= 7; ++y1) {
            const path p = walk_thin(0, 0, x1, y1);
            ASSERT_EQ(p.front(), std::make_pair(0, 0));
            ASSERT_EQ(p.back(), std::make_pair(x1, y1));
            // For example, the end (3, -7) gives 7 + 1 = 8 pixels.
            ASSERT_EQ(p.size(), static_cast<size_t>(std::max(std::abs(x1), std::abs(y1)) + 1));
            for (size_t i = 1; i < p.size(); ++i) {
                ASSERT_LE(std::abs(p[i].first - p[i - 1].first), 1);
                ASSERT_LE(std::abs(p[i].second - p[i - 1].second), 1);
            }
        }
}

// The clip bounds are inclusive: x runs from 5 to 9, which is 5 pixels. A line that starts outside
// the rectangle gives no pixels at all, not the part that lies inside.
TEST(LineWalker, ClippingStopsAtTheRectangle) {
    const path p = walk_thin(5, 5, 15, 5, 9);
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p.back(), std::make_pair(9, 5));
    EXPECT_TRUE(walk_thin(-2, 0, 3, 0, 9).empty());  // starts outside
}

// step writes the next pixel and returns true while more remain. The call that writes the end
// point returns false, and so does any later call, even one with a null x.
TEST(LineWalker, StepStopsBeforeTheEnd) {
    breseman_walker w;
    w.init(0, 0, 2, 0);
    int32_t x = -9, y = -9;
    EXPECT_TRUE(w.step(&x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_TRUE(w.step(&x, &y));
    EXPECT_EQ(x, 1);
    EXPECT_FALSE(w.step(&x, &y));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 0);
    EXPECT_FALSE(w.step(nullptr, &y));
}

// A stop from visit ends thick walks too, not only thin ones.
TEST(LineWalker, VisitCanStopTheWalk) {
    for (float width : {1.0f, 3.0f}) {
        recorder r;
        r.width = width;
        r.stop_at = 2;
        r.init(0, 0, 10, 0);
        r.walk();
        EXPECT_EQ(r.seen.size(), 2u) << width;
    }
}

// Width 3 on a horizontal line adds the row y = -1 only, with the thin pixel first in each column.
// A one-pixel line stays one pixel at any width.
TEST(LineWalker, ThickLinesGrowToOneSide) {
    recorder r;
    r.width = 3.0f;
    r.init(0, 0, 3, 0);
    r.walk();
    const path want = {{0, 0}, {0, -1}, {1, 0}, {1, -1}, {2, 0}, {2, -1}, {3, 0}, {3, -1}};
    EXPECT_EQ(r.seen, want);

    recorder dot;
    dot.width = 3.0f;
    dot.init(4, 4, 4, 4);
    dot.walk();
    EXPECT_EQ(dot.seen, path({{4, 4}}));

    // A diagonal thick line covers its thin line, with each pixel near it.
    recorder diag;
    diag.width = 2.0f;
    diag.init(0, 0, 6, 6);
    diag.walk();
    for (int i = 0; i <= 6; ++i)
        EXPECT_NE(std::find(diag.seen.begin(), diag.seen.end(), std::make_pair(i, i)), diag.seen.end()) << i;
    for (const auto &p : diag.seen) EXPECT_LE(std::abs(p.first - p.second), 2);

    // Huge widths and far coordinates are limited, not looped on for ever.
    recorder wide;
    // Only termination is checked here: a huge width inside a 21 x 21 clip still ends and visits
    // something.
    wide.width = 1e30f;
    wide.clip_x0 = 0, wide.clip_y0 = 0, wide.clip_x1 = 20, wide.clip_y1 = 20;
    wide.init(0, 0, 20, 3);
    wide.walk();
    EXPECT_FALSE(wide.seen.empty());
}

}  // namespace
}  // namespace anpr
