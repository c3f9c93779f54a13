// Numeric helpers: the rounding rule, percent differences, collinearity,
// clustering, region shape and the repeatable random generator.
#include "imgproc/numeric_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace anpr {
namespace {

// Halves round toward plus infinity, so -1.5 gives -1 and -2.5 gives -2. Values out of range
// saturate to INT32_MIN or INT32_MAX, and NaN gives 0. 2147483646.6 rounds to 2147483647, which is
// INT32_MAX.
TEST(NumericHelpers, RoundHalfUp) {
    const struct {
        double x;
        int32_t want;
    } cases[] = {
        {2.5, 3},   {2.4999, 2},       {-0.7, 0},          {-1.0, -1},        {-1.5, -1},
        {-2.5, -2}, {-2.7, -3},        {0.5, 1},           {0.49, 0},         {-0.5, 0},
        {0.999, 1}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {std::nan(""), 0}, {2147483646.6, INT32_MAX},
    };
    for (const auto &c : cases) EXPECT_EQ(round_half_up(c.x), c.want) << c.x;
}

// The difference is taken relative to the smaller value, in either order: 30 against 20 is 10 /
// 20, or 50. 1049 against 1000 is 4.9 and gives 4, so the integer form truncates. Zero against a
// nonzero value gives percent_difference_zero; zero against zero gives 0.
TEST(NumericHelpers, PercentDifferences) {
    const struct {
        int32_t a, b, want;
    } cases[] = {
        {10, 10, 0},
        {30, 20, 50},
        {20, 30, 50},
        {1049, 1000, 4},
        {0, 0, 0},
        {0, 12, percent_difference_zero},
        {12, 0, percent_difference_zero},
    };
    for (const auto &c : cases) EXPECT_EQ(percent_difference(c.a, c.b), c.want) << c.a << " " << c.b;
    EXPECT_FLOAT_EQ(percent_difference_f(30.0f, 20.0f), 50.0f);
    EXPECT_NEAR(percent_difference_f(10.49f, 10.0f), 4.9f, 1e-4);
    EXPECT_FLOAT_EQ(percent_difference_f(0.0f, 3.0f), static_cast<float>(percent_difference_zero));
}

// Distance is measured to the infinite line, not the segment: (30, 5) lies past the end and still
// passes with tolerance 0. The bound is inclusive, so a distance of exactly 2 passes a tolerance
// of 2.
TEST(NumericHelpers, PointNearLine) {
    const struct {
        int32_t x1, y1, x2, y2, px, py;
        float tolerance;
        bool want;
    } cases[] = {
        {0, 5, 10, 5, 3, 6, 1.5f, true},
        {0, 5, 10, 5, 3, 6, 0.5f, false},
        {0, 5, 10, 5, 30, 5, 0.0f, true},
        {4, 0, 4, 9, 6, 100, 2.0f, true},
        {4, 0, 4, 9, 7, 100, 2.0f, false},
        // The diagonal y = x: (0, 2) lies sqrt(2) away.
        {0, 0, 10, 10, 0, 2, 1.5f, true},
        {0, 0, 10, 10, 0, 2, 1.4f, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(point_near_line(c.x1, c.y1, c.x2, c.y2, c.px, c.py, c.tolerance), c.want)
            << c.px << "," << c.py << " tol " << c.tolerance;
}

TEST(NumericHelpers, MeanAndPopulationDeviation) {
    float mean = 7, dev = 7;
    // An empty input writes zeros into both outputs, not leaving them untouched.
    mean_and_stddev(nullptr, 0, &mean, &dev);
    EXPECT_EQ(mean, 0.0f);
    EXPECT_EQ(dev, 0.0f);
    const float v[] = {2, 4, 4, 4, 5, 5, 7, 9};
    // This is the population deviation: the squared deviations sum to 32, 32 / 8 = 4, and its root
    // is 2.
    mean_and_stddev(v, 8, &mean, &dev);
    EXPECT_FLOAT_EQ(mean, 5.0f);
    EXPECT_FLOAT_EQ(dev, 2.0f);
}

TEST(NumericHelpers, ClustersSeededByNearestNeighbour) {
    value_clusters c;
    const int32_t v[] = {10, 11, 30, 31, 32};
    // cluster_of is indexed by input position, so entry 4 (the value 32) falls in the second
    // cluster.
    ASSERT_EQ(cluster_values(&c, v, 5), 2);
    EXPECT_FLOAT_EQ(c.mean[0], 10.5f);
    EXPECT_FLOAT_EQ(c.mean[1], 31.0f);
    EXPECT_EQ(c.size[0], 2);
    EXPECT_EQ(c.size[1], 3);
    EXPECT_EQ(c.tolerance, 5);
    EXPECT_EQ(c.cluster_of[4], 1);

    // The tolerance ramp: distances are measured from the seed, strictly.
    const struct {
        int32_t seed, other;
        bool joins;
    } ramp[] = {{4, 5, false},  {5, 6, true},   {5, 7, false},   {9, 11, true}, {9, 12, false},
                {14, 17, true}, {18, 22, true}, {18, 23, false}, {1, 2, false}};
    // The table shows the tolerance growing with the seed. At seed 5 a distance of 1 joins and 2
    // does not; at 18 a distance of 4 joins and 5 does not; at seeds 1 and 4 even a distance of 1
    // does not join.
    for (const auto &r : ramp) {
        // A third value next to the seed makes the seed's neighbour distance the smallest.
        const int32_t vals[] = {r.other, r.seed, r.seed};
        ASSERT_GT(cluster_values(&c, vals, 3), 0);
        EXPECT_EQ(c.cluster_of[0] == c.cluster_of[1], r.joins) << r.seed << " vs " << r.other;
    }

    const int32_t one[] = {42};
    ASSERT_EQ(cluster_values(&c, one, 1), 1);
    EXPECT_EQ(c.size[0], 1);
    EXPECT_FLOAT_EQ(c.mean[0], 42.0f);

    // 51 values are more than it takes: the call returns -1 and also clears count and sets
    // tolerance to -1, so stale results are not left behind.
    int32_t many[51] = {};
    c.count = 9;
    EXPECT_EQ(cluster_values(&c, many, 51), -1);
    EXPECT_EQ(c.count, 0);
    EXPECT_EQ(c.tolerance, -1);
}

TEST(NumericHelpers, VectorSearchAndAspect) {
    const std::vector<int32_t> v = {4, 8, 8, 1};
    EXPECT_EQ(vector_index_of(v, 8), 1);
    EXPECT_EQ(vector_index_of(v, 5), -1);
    EXPECT_TRUE(vector_contains(v, 1));
    EXPECT_FALSE(vector_contains({}, 1));

    region_item r;
    r.x0 = 0, r.x1 = 9, r.y0 = 0, r.y1 = 19;  // 10 wide, 20 high
    // In these numbers the result is width / (height × factor) as a percent: 10 / (20 × 0.5) =
    // 100. A factor of 0 and a null region both give 0.
    EXPECT_EQ(region_aspect_percent(&r, 0.5f), 100);
    EXPECT_EQ(region_aspect_percent(&r, 1.0f), 50);
    EXPECT_EQ(region_aspect_percent(&r, 0.0f), 0);
    EXPECT_EQ(region_aspect_percent(nullptr, 0.5f), 0);
}

TEST(NumericHelpers, GeneratorSequenceIsFixedAndRestartsAfterFree) {
    // state = low * 0xF83F630A + high, from low 0xFFFFFFFF and high 0.
    RNG r;
    uint64_t state = 0xFFFFFFFFull;
    for (int i = 0; i < 5; ++i) {
        // The 64-bit state keeps the carry in its high half, and each draw is the low 32 bits.
        state = (state & 0xFFFFFFFFull) * 0xF83F630Aull + (state >> 32);
        EXPECT_EQ(r.next(), static_cast<uint32_t>(state));
    }
    RNG fresh;
    const uint32_t pinned[] = {0x07C09CF6u, 0xB302A6A5u, 0xE6ABD4E7u};
    for (uint32_t v : pinned) EXPECT_EQ(fresh.next(), v);

    // Freeing the thread's generator makes the next thread_rng() start from the initial state, so
    // first[] is the sequence a new generator gives.
    free_thread_rng();
    uint32_t first[3];
    for (uint32_t &v : first) v = thread_rng()->next();
    EXPECT_NE(thread_rng()->next(), first[0]);
    free_thread_rng();
    for (uint32_t v : first) EXPECT_EQ(thread_rng()->next(), v);
    {
        thread_rng_scope scope;
        EXPECT_EQ(thread_rng()->next(), first[0]);
    }
    EXPECT_EQ(thread_rng()->next(), first[0]);

    // Another thread has its own generator in the initial state.
    uint32_t other = 0;
    std::thread t([&] { other = thread_rng()->next(); });
    t.join();
    EXPECT_EQ(other, first[0]);
}

}  // namespace
// A detour leaves the thread's stream where it was, whatever it draws; a
// fresh one draws what a new generator draws.
TEST(NumericHelpers, ADetourLeavesTheThreadsStreamWhereItWas) {
    free_thread_rng();
    const uint32_t initial = RNG().next();
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "fresh" : "going on");
        free_thread_rng();
        thread_rng()->next();
        // The copy holds the thread's stream after one draw, so expected.next() is what the thread
        // would draw next without the detour.
        RNG expected = *thread_rng();
        {
            rng_detour detour(fresh);
            const uint32_t first = thread_rng()->next();
            if (fresh) {
                EXPECT_EQ(first, initial);
            }
            for (int i = 0; i < 10; ++i) thread_rng()->next();
        }
        EXPECT_EQ(thread_rng()->next(), expected.next());
    }
    // The generator is freed so that later tests start from the initial state.
    free_thread_rng();
}

}  // namespace anpr
