// Line fitting: the two-point and least-squares building blocks, the random
// and exhaustive searches, groups, forced points and inputs with no pair.
#include "imgproc/ransac.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "imgproc/numeric_helpers.h"

namespace anpr {
namespace {

TEST(Ransac, TwoPointLines) {
    float m = 0, q = 0;
    int32_t v = -1;
    line_through_points(&m, &q, &v, 4, 1, 4, 9);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(m, ransac_vertical_slope);
    EXPECT_EQ(q, 4.0f);
    line_through_points(&m, &q, &v, 0, 1, 2, 5);
    EXPECT_EQ(v, 0);
    EXPECT_FLOAT_EQ(m, 2.0f);
    EXPECT_FLOAT_EQ(q, 1.0f);
}

TEST(Ransac, LeastSquaresAndResiduals) {
    const int_point column[] = {{5, 0}, {5, 10}, {5, 20}};
    float m = 3, q = 0;
    int32_t v = 0;
    EXPECT_EQ(fit_line_least_squares(column, 3, &m, &q, &v, nullptr), 0.0f);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(q, 5.0f);
    EXPECT_EQ(m, 3.0f);  // the slope of a vertical fit is left alone

    const int_point diagonal[] = {{0, 0}, {10, 10}, {4, 90}};
    const bool first_two[] = {true, true, false};
    v = 0;
    EXPECT_EQ(fit_line_least_squares(diagonal, 3, &m, &q, &v, first_two), 0.0f);
    EXPECT_FLOAT_EQ(m, 1.0f);
    EXPECT_FLOAT_EQ(q, 0.0f);
    // Asking for a vertical fit gives one at the mean x.
    v = 1;
    fit_line_least_squares(diagonal, 3, &m, &q, &v, first_two);
    EXPECT_EQ(v, 1);
    EXPECT_FLOAT_EQ(q, 5.0f);
    // One usable point, no points, or no line: the no-line error, line untouched.
    const bool one[] = {true, false, false};
    m = 7, q = 8, v = 0;
    EXPECT_EQ(fit_line_least_squares(diagonal, 3, &m, &q, &v, one), ransac_no_line_error);
    EXPECT_EQ(m, 7.0f);
    v = -1;
    EXPECT_EQ(fit_line_least_squares(diagonal, 3, &m, &q, &v, nullptr), ransac_no_line_error);

    // Residuals under a pixel count 0: y = 0.4 through (0, 0) and (3, 1).
    const int_point near[] = {{0, 0}, {3, 1}};
    EXPECT_EQ(mean_residual(near, 2, 0.0f, 0.4f, 0, nullptr), 0.0f);
    EXPECT_FLOAT_EQ(mean_residual(near, 2, 0.0f, -1.5f, 0, nullptr), 1.5f);  // |1| and |2|
    EXPECT_FLOAT_EQ(mean_residual(near, 2, 0.0f, 1.0f, 1, nullptr), 1.5f);   // x = 1: |-1| and |2|
    const bool none[] = {false, false};
    EXPECT_EQ(mean_residual(near, 2, 0.0f, 0.4f, 0, none), ransac_no_line_error);
    EXPECT_EQ(mean_residual(near, 2, 0.0f, 0.4f, -1, nullptr), ransac_no_line_error);
}

TEST(Ransac, MarkInliersByPerpendicularDistance) {
    const int_point pts[] = {{0, 0}, {10, 10}, {0, 1}, {0, 2}, {7, 0}};
    bool flags[5] = {true, true, true, true, true};
    // y = x: (0, 1) lies 0.707 away, (0, 2) 1.414.
    EXPECT_EQ(mark_inliers(1.0f, 0.0f, 0, flags, pts, 5, 0.9f), 3);
    EXPECT_TRUE(flags[2]);
    EXPECT_FALSE(flags[3]);
    EXPECT_FALSE(flags[4]);
    EXPECT_EQ(mark_inliers(0.0f, 0.0f, 1, flags, pts, 5, 0.5f), 3);  // x = 0
    EXPECT_EQ(mark_inliers(0.0f, 0.0f, -1, flags, pts, 5, 0.5f), 0);
    EXPECT_FALSE(flags[0]);
}

TEST(Ransac, RandomPairsFindTheCollinearTriple) {
    const int_point pts[] = {{0, 10}, {40, 90}, {20, 12}, {33, 3}, {40, 14}};  // y = 10 + x / 10 for 0, 2, 4
    free_thread_rng();
    ransac_line job(5, pts);
    job.inlier_distance = 0.9f;
    EXPECT_FALSE(ransac_fit_line(&job));  // 3 of 5 does not pass a stop ratio of 0.9
    EXPECT_EQ(job.inliers, 3);
    EXPECT_EQ(job.vertical, 0);
    EXPECT_NEAR(job.slope, 0.1f, 1e-5);
    EXPECT_NEAR(job.intercept, 10.0f, 1e-4);
    EXPECT_EQ(job.error, 0.0f);
    const bool want[] = {true, false, true, false, true};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(job.inlier_flags[i], want[i]) << i;

    ransac_line lenient(5, pts);
    lenient.stop_ratio = 0.5f;
    EXPECT_TRUE(ransac_fit_line(&lenient));
    EXPECT_EQ(lenient.inliers, 3);

    // The same fit after a fresh generator gives the same line, flags and error.
    free_thread_rng();
    ransac_line again(5, pts);
    ransac_fit_line(&again);
    EXPECT_EQ(again.slope, job.slope);
    EXPECT_EQ(again.intercept, job.intercept);
    EXPECT_EQ(again.error, job.error);
}

TEST(Ransac, GroupsForbidPairsWithinAGroup) {
    const int_point pts[] = {{0, 0}, {10, 0}, {20, 0}, {5, 50}, {15, 80}};
    const int32_t groups[] = {0, 0, 0, 1, 1};
    ransac_line free_pairs(5, pts);
    ransac_fit_line(&free_pairs);
    EXPECT_EQ(free_pairs.inliers, 3);
    ransac_line grouped(5, pts, nullptr, groups);
    ransac_fit_line(&grouped);
    EXPECT_EQ(grouped.inliers, 2);
}

TEST(Ransac, ExhaustivePairsSkipCloseIndexes) {
    // 0, 1, 2 are collinear but the pairs (0, 1), (0, 2) and (1, 2) come
    // before the first column of their rows (min_gap 2): the best line has
    // two points, the first pair tried (0, 3) keeps the tie, and the pairs run out.
    const int_point pts[] = {{0, 0}, {10, 0}, {20, 0}, {5, 50}, {15, 80}};
    ransac_line job(5, pts);
    job.mode = ransac_mode_exhaustive;
    job.min_gap = 2;
    EXPECT_TRUE(ransac_fit_line(&job));
    EXPECT_EQ(job.inliers, 2);
    EXPECT_FLOAT_EQ(job.slope, 10.0f);
    EXPECT_FLOAT_EQ(job.intercept, 0.0f);

    // With min_gap 0 the pair (0, 1) is tried and finds the three.
    ransac_line all(5, pts);
    all.mode = ransac_mode_exhaustive;
    all.min_gap = 0;
    ransac_fit_line(&all);
    EXPECT_EQ(all.inliers, 3);

    // A forced point is in every pair: 0, 1 and 3 are collinear, 2 is not.
    const int_point forced_pts[] = {{0, 0}, {10, 0}, {5, 30}, {20, 0}};
    ransac_line forced(4, forced_pts);
    forced.mode = ransac_mode_exhaustive;
    forced.forced_index = 2;
    EXPECT_TRUE(ransac_fit_line(&forced));
    EXPECT_EQ(forced.inliers, 2);
    EXPECT_TRUE(forced.inlier_flags[2]);
    forced.forced_index = 4;
    EXPECT_FALSE(ransac_fit_line(&forced));
}

TEST(Ransac, DegenerateInputsEndAtOnce) {
    const int_point one[] = {{3, 4}};
    ransac_line single(1, one);
    EXPECT_FALSE(ransac_fit_line(&single));
    EXPECT_EQ(single.vertical, -1);
    EXPECT_FALSE(single.inlier_flags[0]);

    // No acceptable pair: all points equal, or all in one group.
    const int_point same[] = {{3, 4}, {3, 4}, {3, 4}};
    const int_point spread[] = {{0, 0}, {5, 1}, {9, 3}};
    const int32_t one_group[] = {7, 7, 7};
    const auto started = std::chrono::steady_clock::now();
    ransac_line equal(3, same);
    EXPECT_FALSE(ransac_fit_line(&equal));
    EXPECT_EQ(equal.vertical, -1);
    ransac_line grouped(3, spread, nullptr, one_group);
    EXPECT_FALSE(ransac_fit_line(&grouped));
    // A point whose only other-group partner is its own duplicate is redrawn.
    const int_point dup[] = {{0, 0}, {0, 0}, {8, 8}};
    const int32_t dup_groups[] = {0, 1, 1};
    ransac_line tricky(3, dup, nullptr, dup_groups);
    ransac_fit_line(&tricky);
    EXPECT_EQ(tricky.inliers, 3);  // (0, 0) and (8, 8): all three on y = x
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

    ransac_line unknown_mode(3, spread);
    unknown_mode.mode = 5;
    EXPECT_FALSE(ransac_fit_line(&unknown_mode));
    EXPECT_FALSE(ransac_fit_line(nullptr));
}

TEST(Ransac, BorrowedFlagsAreWrittenAndNotFreed) {
    const int_point pts[] = {{0, 0}, {10, 10}, {20, 20}, {30, 0}};
    bool flags[4] = {};
    {
        ransac_line job(4, pts, flags);
        EXPECT_TRUE(job.flags_borrowed);
        ransac_fit_line(&job);
    }
    EXPECT_TRUE(flags[0] && flags[1] && flags[2]);
    EXPECT_FALSE(flags[3]);
}

}  // namespace
}  // namespace anpr
