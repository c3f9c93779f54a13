// Line fitting against a straightforward reference: the same draws, tried
// lines, refinements and choices written as plainly as possible (linear
// searches, one loop per measure).  The fast fit must end with the same line,
// flags, error, inlier count and return value, and must leave the thread's
// generator in the same state, i.e. make the same draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imgproc/numeric_helpers.h"
#include "imgproc/ransac.h"

namespace anpr {
namespace {

// Converts to int32 by truncating toward zero, gives 0 for NaN and saturates at the int32 limits,
// e.g. 3e9 becomes INT32_MAX and -2.7 becomes -2; a plain cast of these values would be undefined.
int32_t ref_trunc(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Clears all flags, then flags points within distance (inclusive) of the line and returns their
// count; vertical < 0 means no line. A vertical line is x = intercept; otherwise the distance is
// |y − slope·x − intercept| / √(slope²+1), all in float.
int32_t ref_mark(float slope, float intercept, int32_t vertical, std::vector<char> &flags,
                 const std::vector<int_point> &pts, float distance) {
    std::fill(flags.begin(), flags.end(), 0);
    if (vertical < 0) return 0;
    const float norm = std::sqrt(slope * slope + 1.0f);
    int32_t count = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const float x = static_cast<float>(pts[i].x), y = static_cast<float>(pts[i].y);
        const float d =
            vertical == 1 ? std::fabs(x - intercept) : std::fabs(y - slope * x - intercept) / norm;
        if (d <= distance) flags[i] = 1, ++count;
    }
    return count;
}

// Mean absolute residual over flagged points; no line, or no flagged point, gives
// ransac_no_line_error.
float ref_residual(const std::vector<int_point> &pts, float slope, float intercept, int32_t vertical,
                   const std::vector<char> &flags) {
    if (vertical < 0) return ransac_no_line_error;
    int32_t used = 0;
    double sum = 0.0;
    for (size_t i = 0; i < pts.size(); ++i) {
        if (!flags[i]) continue;
        ++used;
        const float x = static_cast<float>(pts[i].x), y = static_cast<float>(pts[i].y);
        const float r = vertical == 1 ? x - intercept : y - slope * x - intercept;
        // Each residual is truncated to an integer before summing, so 0.9 counts as 0 and a NaN
        // residual counts as 0.
        sum += std::abs(static_cast<double>(ref_trunc(r)));
    }
    // The whole sum is divided by the norm once, in double, instead of each residual.
    if (vertical == 0) sum /= std::sqrt(static_cast<double>(slope) * slope + 1.0);
    if (used == 0) return ransac_no_line_error;
    return static_cast<float>(sum / used);
}

// Least-squares refit over the flagged points; the products are formed in int64, so coordinates
// past 2^16 do not overflow. With fewer than two points, or no line, the inputs are left
// unchanged.
void ref_refit(const std::vector<int_point> &pts, float &slope, float &intercept, int32_t &vertical,
               const std::vector<char> &flags) {
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    int32_t used = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        if (!flags[i]) continue;
        const int64_t x = pts[i].x, y = pts[i].y;
        sx += static_cast<double>(x), sy += static_cast<double>(y);
        sxy += static_cast<double>(x * y), sxx += static_cast<double>(x * x);
        ++used;
    }
    if (used < 2 || vertical < 0) return;
    const float mean_x = static_cast<float>(sx / used);
    // s is the sample variance of x with the mean already rounded to float; when it is below 1e-5,
    // or the denominator is zero, the line turns vertical at x = mean_x, e.g. all x = 30 gives the
    // vertical line x = 30.
    const float s = static_cast<float>((sxx - sx * mean_x) * used / (used - 1));
    const double denominator = used * sxx - sx * sx;
    if (std::fabs(s) < 0.00001f || denominator == 0.0) vertical = 1;
    // A line that comes in vertical stays vertical and only moves its intercept.
    if (vertical == 1) {
        intercept = mean_x;
    } else {
        // The slope is (nΣxy − ΣxΣy)/denominator, and the intercept is computed from the slope
        // after it is rounded to float.
        const float m = static_cast<float>((used * sxy - sx * sy) / denominator);
        slope = m;
        intercept = static_cast<float>((sy - static_cast<double>(m) * sx) / used);
    }
}

// Defaults describe "no line": vertical -1, no inliers, ransac_no_line_error, and no stop.
struct ref_result {
    bool stop = false;
    float slope = 0, intercept = 0, error = ransac_no_line_error;
    int32_t vertical = -1, inliers = 0;
    std::vector<char> flags;
};

// A pair is acceptable when the indices differ, the points differ and, when groups are given, the
// groups differ.
bool ref_acceptable(const std::vector<int_point> &pts, const std::vector<int32_t> &groups, int32_t t,
                    int32_t o) {
    return t != o && !(pts[t] == pts[o]) && (groups.empty() || groups[t] != groups[o]);
}

// The fit with the settings of `job` (mode, limits, distance, ratio, gap,
// forced index), on the thread's generator.
ref_result reference_fit(const ransac_line &job, const std::vector<int_point> &pts,
                         const std::vector<int32_t> &groups) {
    ref_result r;
    const int32_t n = static_cast<int32_t>(pts.size());
    r.flags.assign(pts.size(), 0);
    // A negative limit, or one of 2000 or more, becomes 2000.
    int64_t limit = job.max_iterations;
    if (limit < 0 || limit >= 2000) limit = 2000;
    // first_test is the iteration from which the stop test runs: n(n−1)/2 in exhaustive mode, 2n
    // otherwise.
    int64_t first_test = job.mode == ransac_mode_exhaustive ? int64_t(n) * (n - 1) / 2 : 2 * int64_t(n);
    if (job.mode == ransac_mode_random) {
        // needed is ceil(log 0.01 / log(1 − 0.0001)) = 46050, so 0.9·needed is 41445 and the check
        // below sets both first_test and limit to 2000; random mode never uses job.max_iterations.
        const double needed = std::ceil(std::log(1.0 - 0.99) / std::log(1.0 - 0.01 * 0.01));
        first_test = round_half_up(0.9 * needed);
        limit = std::min<int64_t>(round_half_up(needed), 2000);
        if (first_test > 2000) first_test = limit = 2000;
    }
    // With fewer than two points, the fit returns before making any draw.
    if (n < 2) return r;
    RNG *rng = thread_rng();
    // partner marks the points that have at least one acceptable other point; random draws of t
    // only accept such points, so both retry loops end, and with none at all the fit returns
    // without drawing.
    std::vector<char> partner(pts.size(), 0);
    if (job.mode == ransac_mode_random) {
        bool any = false;
        for (int32_t t = 0; t < n; ++t)
            for (int32_t o = 0; o < n && !partner[t]; ++o)
                if (ref_acceptable(pts, groups, t, o)) partner[t] = any = true;
        if (!any) return r;
    }
    // A negative min_gap means 3 for 20 points or more, and 2 otherwise.
    const int32_t min_gap = job.min_gap >= 0 ? job.min_gap : (n >= 20 ? 3 : 2);
    struct line {
        float slope, intercept;
        int32_t inliers;
        float error;
    };
    std::vector<line> tried, cache;
    std::vector<char> flags_a(pts.size()), flags_b(pts.size());
    int32_t best_count = 0;
    float best_error = ransac_no_line_error;
    // Stop error is a third of the inlier distance, but at least 0.1: 0.9 gives 0.3, and 0.2 gives
    // 0.1.
    const float stop_error = std::max(job.inlier_distance / 3.0f, 0.1f);
    // column is incremented before use, so the first exhaustive pair is row 0 with column
    // min_gap+1; forced_k starts at -1, so the first forced partner is index 0, or 1 when the
    // forced index is 0.
    int64_t row = 0, column = min_gap, forced_k = -1;
    // The bound is inclusive, so up to limit+1 iterations run.
    for (int64_t it = 0; !r.stop && it <= limit; ++it) {
        int32_t t = 0, o = 0;
        if (job.mode == ransac_mode_random) {
            // Each rng->below call is one draw; o starts equal to t, which is never acceptable, so
            // at least one draw for o always follows t, and the fast fit must make the same draws
            // in the same order.
            do t = static_cast<int32_t>(rng->below(static_cast<uint32_t>(n)));
            while (!partner[t]);
            o = t;
            while (!ref_acceptable(pts, groups, t, o))
                o = static_cast<int32_t>(rng->below(static_cast<uint32_t>(n)));
        } else if (job.forced_index < 0) {
            // Pairs are walked row by row; past the last column the next row starts at column
            // row+min_gap.
            if (++column >= n) ++row, column = row + min_gap;
            if (row >= n) {
                r.stop = true;
                break;
            }
            // After clamping, columns whose point equals the row's point, or shares its group, are
            // skipped, but the scan stops at the last column.
            if (column >= n) column = n - 1;
            while (column < n - 1 &&
                   !(pts[row] != pts[column] && (groups.empty() || groups[row] != groups[column])))
                ++column;
            t = static_cast<int32_t>(row), o = static_cast<int32_t>(column);
        } else {
            // Each index is paired with the forced index in turn, with the forced index itself
            // skipped.
            if (++forced_k == job.forced_index) ++forced_k;
            if (forced_k >= n) {
                r.stop = true;
                break;
            }
            t = static_cast<int32_t>(forced_k), o = job.forced_index;
        }
        float s2, q2;
        int32_t v2;
        line_through_points(&s2, &q2, &v2, pts[t].x, pts[t].y, pts[o].x, pts[o].y);
        bool already = false;
        // A line already tried is not evaluated again, but the iteration still counts and still
        // reaches the stop test.
        for (const line &l : tried) already = already || (l.slope == s2 && l.intercept == q2);
        if (!already) {
            // Only the first 4000 lines are remembered; lines after that are evaluated each time
            // they appear.
            if (tried.size() < 4000) tried.push_back({s2, q2, 0, 0});
            const int32_t in_a = ref_mark(s2, q2, v2, flags_a, pts, job.inlier_distance);
            const float err_a = ref_residual(pts, s2, q2, v2, flags_a);
            flags_b = flags_a;
            float s3 = s2, q3 = q2;
            int32_t v3 = v2;
            ref_refit(pts, s3, q3, v3, flags_b);
            int32_t in_b = -1;
            float err_b = 0;
            // The cache is keyed by the refined line; on a hit its count and error are reused and
            // flags_b keeps the copy of flags_a.
            for (const line &l : cache)
                if (in_b < 0 && l.slope == s3 && l.intercept == q3) in_b = l.inliers, err_b = l.error;
            if (in_b < 0) {
                // Refined slopes below 1e-5 in magnitude become +0 before marking and are stored
                // in the cache that way.
                if (std::fabs(s3) < 0.00001f) s3 = 0.0f;
                in_b = ref_mark(s3, q3, v3, flags_b, pts, job.inlier_distance);
                err_b = ref_residual(pts, s3, q3, v3, flags_b);
                if (cache.size() < 4000) cache.push_back({s3, q3, in_b, err_b});
            }
            // The refined line wins unless the raw line has a strictly lower error and no fewer
            // inliers.
            const bool take_a = err_a < err_b && in_a >= in_b;
            const int32_t count = take_a ? in_a : in_b;
            const float error = take_a ? err_a : err_b;
            // A line replaces the best when it has more inliers, or as many with a lower error.
            if (count > best_count || (count == best_count && error < best_error)) {
                r.flags = take_a ? flags_a : flags_b;
                r.slope = take_a ? s2 : s3;
                r.intercept = take_a ? q2 : q3;
                r.vertical = take_a ? v2 : v3;
                best_count = count, best_error = error;
            }
        }
        // From first_test on, exhaustive fits stop on the inlier ratio alone, while random fits
        // also need the error below stop_error; with 60 points and a ratio of 0.9, 55 inliers pass
        // (0.917), but 54 do not (exactly 0.9).
        if (it >= first_test) {
            const float ratio = static_cast<float>(best_count) / static_cast<float>(n);
            r.stop = job.mode == ransac_mode_random ? best_error < stop_error && ratio > job.stop_ratio
                                                    : ratio > job.stop_ratio;
        }
    }
    r.error = best_error;
    r.inliers = best_count;
    return r;
}

// Points near a line of the given kind, with a share of outliers; values in
// a small range so that many pairs give equal lines.
std::vector<int_point> noisy_line(std::mt19937 &gen, int n, int kind, int outlier_percent) {
    std::vector<int_point> pts;
    for (int i = 0; i < n; ++i) {
        // x lies in 0..59, and y = 20 + x/4 plus 0 or 1, so many pairs give exactly the same line.
        const int x = static_cast<int>(gen() % 60);
        int_point p{x, 0};
        if (kind == 0 || kind >= 3) p.y = 20 + x / 4 + static_cast<int>(gen() % 2);  // gentle slope
        if (kind == 1) p = int_point{30 + static_cast<int>(gen() % 2), x};           // near vertical
        if (kind == 2) p.y = 7;                                                      // flat
        // An outlier replaces the point with one anywhere in the 60-by-60 square, before the
        // shift.
        if (static_cast<int>(gen() % 100) < outlier_percent)
            p = int_point{static_cast<int>(gen() % 60), static_cast<int>(gen() % 60)};
        // Kinds 3 and 4: the gentle slope moved left of 0, or past 2^16 where
        // the products no longer fit the refit's 32-bit sums.
        const int shift = kind == 3 ? -45 : kind == 4 ? 70000 : 0;
        p = int_point{p.x + shift, p.y + shift};
        pts.push_back(p);
    }
    return pts;
}

// The outputs of a fit and the generator state it leaves, compared field by
// field with the reference's.
void expect_same_fit(ransac_line &job, const std::vector<int_point> &pts, const std::vector<int32_t> &groups,
                     uint32_t draws_before) {
    // Both runs start from a new thread generator advanced by draws_before steps, so they begin in
    // the same state.
    free_thread_rng();
    for (uint32_t k = 0; k < draws_before; ++k) thread_rng()->next();
    const ref_result want = reference_fit(job, pts, groups);
    // The state after the reference is kept, to check that the fast fit made the same number of
    // draws.
    const RNG after_reference = *thread_rng();
    free_thread_rng();
    for (uint32_t k = 0; k < draws_before; ++k) thread_rng()->next();
    const bool stop = ransac_fit_line(&job);

    EXPECT_EQ(stop, want.stop);
    EXPECT_EQ(job.vertical, want.vertical);
    // Bit for bit: -0 and 0 differ here.
    EXPECT_EQ(std::signbit(job.slope), std::signbit(want.slope));
    EXPECT_EQ(job.slope, want.slope);
    EXPECT_EQ(job.intercept, want.intercept);
    EXPECT_EQ(job.error, want.error);
    EXPECT_EQ(job.inliers, want.inliers);
    // Equal low and high words mean the same generator state.
    EXPECT_EQ(thread_rng()->low, after_reference.low);
    EXPECT_EQ(thread_rng()->high, after_reference.high);
    int differing = 0;
    for (size_t i = 0; i < pts.size(); ++i) differing += job.inlier_flags[i] != (want.flags[i] != 0);
    EXPECT_EQ(differing, 0);
}

// Points like a character's side: one per row, x wandering about a slanted
// edge with jumps to the far side (serifs, bowls, noise).
std::vector<int_point> side_points(std::mt19937 &gen, int n) {
    std::vector<int_point> pts;
    // top is 0..39, lean is −0.5..0.5 in steps of 0.05, a jump reaches up to far−1 (2..13), noise
    // is 0..2, and jumps happen on up to 59 percent of the rows.
    const int top = static_cast<int>(gen() % 40);
    const float lean = static_cast<float>(static_cast<int>(gen() % 21) - 10) / 20.0f;
    const int far = 3 + static_cast<int>(gen() % 12);
    const int noise = static_cast<int>(gen() % 3);
    const int jump_percent = static_cast<int>(gen() % 60);
    for (int k = 0; k < n; ++k) {
        // The cast truncates toward zero, so a lean of −0.5 at k = 3 moves x by −1, not −2.
        int x = 20 + static_cast<int>(lean * static_cast<float>(k)) +
                (noise > 0 ? static_cast<int>(gen() % (noise + 1)) : 0);
        if (static_cast<int>(gen() % 100) < jump_percent) x += static_cast<int>(gen() % far);
        // One point per row, with y running down from top.
        pts.push_back(int_point{x, top + k});
    }
    return pts;
}

// One hand-picked setup: point count, line kind and outlier percent for noisy_line, plus the job
// settings.
struct fit_case {
    const char *name;
    int points, kind, outliers;
    int32_t mode;
    bool with_groups;
    int32_t forced_index;
    int32_t max_iterations;
    float distance, stop_ratio;
};

TEST(RansacReference, SameDrawsAndLinesAsThePlainFit) {
    const fit_case cases[] = {
        {"few points", 5, 0, 20, ransac_mode_random, false, -1, -1, 0.9f, 0.9f},
        {"slope with outliers", 60, 0, 30, ransac_mode_random, false, -1, -1, 0.9f, 0.9f},
        {"many points", 400, 0, 40, ransac_mode_random, false, -1, -1, 1.5f, 0.95f},
        {"near vertical", 80, 1, 25, ransac_mode_random, false, -1, -1, 0.9f, 0.9f},
        {"flat", 50, 2, 10, ransac_mode_random, false, -1, -1, 0.9f, 0.9f},
        {"negative coordinates", 60, 3, 30, ransac_mode_random, false, -1, -1, 0.9f, 0.9f},
        {"coordinates past 2^16", 60, 4, 30, ransac_mode_random, false, -1, -1, 0.9f, 0.9f},
        {"groups", 60, 0, 30, ransac_mode_random, true, -1, -1, 0.9f, 0.9f},
        {"few iterations", 60, 0, 50, ransac_mode_random, false, -1, 50, 0.9f, 0.9f},
        {"exhaustive", 40, 0, 30, ransac_mode_exhaustive, false, -1, -1, 0.9f, 0.9f},
        {"exhaustive, groups", 70, 1, 20, ransac_mode_exhaustive, true, -1, 300, 0.9f, 0.99f},
        {"forced index", 50, 0, 20, ransac_mode_exhaustive, false, 7, -1, 0.9f, 0.9f},
    };
    // A fixed seed gives the same points on every run.
    std::mt19937 gen(2024);
    for (const fit_case &c : cases)
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            const std::vector<int_point> pts = noisy_line(gen, c.points, c.kind, c.outliers);
            std::vector<int32_t> groups;
            if (c.with_groups)
                for (int i = 0; i < c.points; ++i) groups.push_back(i / 3);
            ransac_line job(c.points, pts.data(), nullptr, c.with_groups ? groups.data() : nullptr);
            job.mode = c.mode;
            job.forced_index = c.forced_index;
            job.max_iterations = c.max_iterations;
            job.inlier_distance = c.distance;
            job.stop_ratio = c.stop_ratio;

            // Both start from the same generator state: a few draws in.
            expect_same_fit(job, pts, groups, static_cast<uint32_t>(round));
        }
    // Freed so later tests start with a new generator.
    free_thread_rng();
}

// Many random fits of every kind the callers make: side stacks fitted over
// all pairs (up to 44 points) and by random pairs (more), scattered points,
// groups, a forced point, gaps and limits.  Each must match the reference
// in every output and in the draws it made.
TEST(RansacReference, RandomFitsMatchThePlainFit) {
    std::mt19937 gen(77);
    for (int round = 0; round < 400; ++round) {
        // Shapes 0 and 1 are character sides, shape 2 is a noisy line that may have groups, and
        // shape 3 is a noisy line with only 2 to 13 points.
        const int shape = round % 4;
        const int n = shape == 3 ? 2 + static_cast<int>(gen() % 12) : 3 + static_cast<int>(gen() % 78);
        const std::vector<int_point> pts =
            shape <= 1 ? side_points(gen, n)
                       : noisy_line(gen, n, static_cast<int>(gen() % 5), static_cast<int>(gen() % 70));
        std::vector<int32_t> groups;
        // gen() % 2 is only drawn for shape 2, so the draw sequence depends on the shape.
        const bool with_groups = shape == 2 && gen() % 2 == 0;
        if (with_groups)
            for (int i = 0; i < n; ++i) groups.push_back(i / static_cast<int>(1 + gen() % 4));
        ransac_line job(n, pts.data(), nullptr, with_groups ? groups.data() : nullptr);
        // Exhaustive mode needs 44 points or fewer and is chosen three times in four.
        job.mode = n <= 44 && gen() % 4 != 0 ? ransac_mode_exhaustive : ransac_mode_random;
        if (job.mode == ransac_mode_exhaustive) {
            job.min_gap = static_cast<int32_t>(gen() % 3 == 0 ? -1 : gen() % 6);
            // The limit is either 0..399 or the exact pair count n(n−1)/2.
            job.max_iterations = gen() % 3 == 0 ? static_cast<int32_t>(gen() % 400) : n * (n - 1) / 2;
            if (gen() % 6 == 0) job.forced_index = static_cast<int32_t>(gen() % n);
        } else if (gen() % 3 == 0) {
            // The reference overwrites this limit in random mode.
            job.max_iterations = static_cast<int32_t>(gen() % 3000);
        }
        job.inlier_distance = gen() % 2 == 0 ? 1.0f : 0.9f;
        job.stop_ratio = gen() % 4 == 0 ? 0.5f : 0.9f;
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(n) + " points, mode " +
                     std::to_string(job.mode));
        expect_same_fit(job, pts, groups, static_cast<uint32_t>(gen() % 5));
        // Stops after the first failing round, so a single fault does not flood the output.
        if (HasFailure()) break;
    }
    free_thread_rng();
}

// The building blocks on their own, with the flags given or not, on lines
// and points where whole-number sums hold and where they do not (huge
// coordinates, residuals that saturate, a NaN).
TEST(RansacReference, BuildingBlocksMatchThePlainOnes) {
    struct block_case {
        const char *name;
        int points;
        int span;  // coordinates in -span .. span
        float slope, intercept;
        int32_t vertical;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const block_case cases[] = {
        {"small, sloped", 300, 200, 0.37f, -4.5f, 0},
        {"small, vertical", 300, 200, 0.0f, 12.25f, 1},
        {"large coordinates", 300, 1000000000, -1.7f, 1e5f, 0},
        {"saturating residuals", 300, 1000, 1e9f, 3e9f, 0},
        {"NaN intercept", 300, 100, 0.5f, nan, 0},
        {"residuals past 16 bits", 300, 1000, 0.5f, 1e6f, 0},
        {"more points than one pass sums", 140000, 30000, 0.8f, 7e5f, 0},
    };
    std::mt19937 gen(99);
    for (const block_case &c : cases)
        for (bool with_flags : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (with_flags ? ", flagged" : ", all points"));
            std::vector<int_point> pts;
            for (int i = 0; i < c.points; ++i) {
                // values is formed in uint64, since 2·span+1 exceeds int when span is 1e9.
                const uint64_t values = 2 * static_cast<uint64_t>(c.span) + 1;
                pts.push_back(int_point{static_cast<int>(static_cast<int64_t>(gen() % values) - c.span),
                                        static_cast<int>(static_cast<int64_t>(gen() % values) - c.span)});
            }
            std::vector<char> some(pts.size());
            // About two points in three are flagged.
            for (auto &f : some) f = gen() % 3 != 0;
            std::vector<char> all(pts.size(), 1);
            const std::vector<char> &used = with_flags ? some : all;
            // A null flag array is expected to behave like all flags set, which is what the
            // reference gets in that case.
            std::unique_ptr<bool[]> flags(new bool[pts.size()]);
            for (size_t i = 0; i < pts.size(); ++i) flags[i] = used[i] != 0;
            const bool *given = with_flags ? flags.get() : nullptr;
            const int n = static_cast<int>(pts.size());

            const float want_error = ref_residual(pts, c.slope, c.intercept, c.vertical, used);
            const float got_error = mean_residual(pts.data(), n, c.slope, c.intercept, c.vertical, given);
            // NaN compares unequal to itself, so a NaN error is checked with isnan.
            if (std::isnan(want_error))
                EXPECT_TRUE(std::isnan(got_error));
            else
                EXPECT_EQ(got_error, want_error);

            float ref_slope = c.slope, ref_intercept = c.intercept, slope = c.slope, intercept = c.intercept;
            int32_t ref_vertical = c.vertical, vertical = c.vertical;
            ref_refit(pts, ref_slope, ref_intercept, ref_vertical, used);
            fit_line_least_squares(pts.data(), n, &slope, &intercept, &vertical, given);
            EXPECT_EQ(vertical, ref_vertical);
            EXPECT_EQ(slope, ref_slope);
            // The intercept is compared only when the reference's is not NaN.
            if (!std::isnan(ref_intercept)) {
                EXPECT_EQ(intercept, ref_intercept);
            }

            std::vector<char> want_marks(pts.size());
            // Both markings use the unrefined line at distance 2.5, and every flag and the count
            // must match.
            const int32_t want_count = ref_mark(c.slope, c.intercept, c.vertical, want_marks, pts, 2.5f);
            std::unique_ptr<bool[]> marks(new bool[pts.size()]);
            EXPECT_EQ(mark_inliers(c.slope, c.intercept, c.vertical, marks.get(), pts.data(), n, 2.5f),
                      want_count);
            int differing = 0;
            for (int i = 0; i < n; ++i) differing += marks[i] != (want_marks[i] != 0);
            EXPECT_EQ(differing, 0);
        }
}

}  // namespace
}  // namespace anpr
