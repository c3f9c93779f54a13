// Straight-line fitting through integer points with outliers.
//
// Job record
//   ransac_line                 points, settings and the fitted result
//
// Building blocks
//   line_through_points         the line through two points (vertical aware)
//   mark_inliers                flag the points within a distance of a line
//   mean_residual               mean truncated residual of the flagged points
//   fit_line_least_squares      least-squares line through flagged points
//
// Fit
//   ransac_fit_line             random pairs (mode 1) or all pairs (mode 2),
//                               each two-point line refined by least squares
//
// Notes
//   1. A line is (slope, intercept, vertical): vertical 0 is y = slope x +
//      intercept, 1 the vertical line x = intercept (slope 999999 from the
//      two-point builder), -1 no line.  9999999.0 is the error of no line.
//   2. Mode 1 draws from the calling thread's generator, which restarts at
//      every recognition, so fits repeat exactly run to run.
//   3. Mode 1 first checks that an acceptable pair (two distinct points of
//      different groups) exists and returns false when none does; a drawn
//      point that has no acceptable partner is drawn again.  Without the check
//      the drawing would never end on such input.
//   4. Only one best line is kept: a request for more candidates is served as
//      a request for one (no caller asks for more).
//   5. The tried-line list and the refined-line cache hold at most 4,000
//      entries; the iteration bound (2,001) keeps them below that.
#pragma once

#include <cstdint>

#include "imgproc/inline_stacks.h"

namespace anpr {

constexpr float ransac_no_line_error = 9999999.0f;
constexpr float ransac_vertical_slope = 999999.0f;
constexpr int32_t ransac_max_candidates = 10;
constexpr int32_t ransac_default_iterations = 2000;
constexpr int32_t ransac_work_entries = 4000;
constexpr int32_t ransac_mode_random = 1;
constexpr int32_t ransac_mode_exhaustive = 2;
constexpr float ransac_default_inlier_distance = 0.9f;
constexpr float ransac_default_stop_ratio = 0.9f;

struct ransac_line {
    float slope = 0.0f;
    float intercept = 0.0f;
    int32_t vertical = -1;
    float candidate_slope[ransac_max_candidates] = {};
    float candidate_intercept[ransac_max_candidates] = {};
    int32_t candidate_vertical[ransac_max_candidates] = {};
    int32_t candidates = 1;
    const int_point *points = nullptr;  // not owned
    float error = ransac_no_line_error;
    int32_t inliers = 0;
    int32_t point_count = 0;
    int32_t max_iterations = -1;
    int32_t min_gap = -1;
    int32_t mode = ransac_mode_random;
    float inlier_distance = ransac_default_inlier_distance;
    float stop_ratio = ransac_default_stop_ratio;
    bool *inlier_flags = nullptr;
    bool flags_borrowed = false;
    const int32_t *groups = nullptr;  // optional group per point
    int32_t forced_index = -1;

    // n points; flags (n entries) are borrowed when given, else owned.
    // groups (n entries) is optional.  A negative n counts as 0.
    ransac_line(int32_t n, const int_point *pts, bool *flags = nullptr,
                const int32_t *point_groups = nullptr);
    ~ransac_line();
    ransac_line(const ransac_line &) = delete;
    ransac_line &operator=(const ransac_line &) = delete;
};

void line_through_points(float *slope, float *intercept, int32_t *vertical, int32_t x1, int32_t y1,
                         int32_t x2, int32_t y2);
int32_t mark_inliers(float slope, float intercept, int32_t vertical, bool *flags, const int_point *points,
                     int32_t n, float distance);
float mean_residual(const int_point *points, int32_t n, float slope, float intercept, int32_t vertical,
                    const bool *flags);
float fit_line_least_squares(const int_point *points, int32_t n, float *slope, float *intercept,
                             int32_t *vertical, const bool *flags);
// True when the stop test passed or the exhaustive pairs ran out; false when
// the iteration limit ended the search or no fit was possible.
bool ransac_fit_line(ransac_line *job);

}  // namespace anpr
