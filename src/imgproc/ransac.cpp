// Straight-line fitting through points with outliers.
//
// Building blocks
//   line_through_points, mark_inliers, mean_residual, fit_line_least_squares
//
// Fit
//   ransac_fit_line       pair choice (random or exhaustive), two-point line,
//                         least-squares refinement, tried-line list and
//                         refined-line cache, stop test
//
// Notes
//   1. Residuals are truncated to whole pixels before they are summed, so a
//      line within a pixel of every inlier scores 0: character tops and
//      bottoms are integer box edges and sub-pixel differences mean nothing.
//   2. The least-squares products x * x and x * y are formed in 64-bit
//      integers (32-bit would overflow for coordinates past 46,340).
//   3. Mode 1 never draws for ever: without any acceptable pair the fit
//      returns false at once, and a drawn first point without an acceptable
//      partner is redrawn.  After a very long run of unlucky draws the first
//      acceptable index is taken, so even a generator with a short cycle ends.
//   4. Sums of whole numbers are exact in double while they stay below 2^53,
//      so their order does not matter there: the truncated residuals and
//      the least-squares sums are added as 64-bit integers (which the
//      compiler can vectorise) and converted once, giving the very value
//      of the point-by-point double sum.  Outside the range where that holds
//      (very many points, huge coordinates or residuals, a NaN) the sums run
//      point by point in double as before.
//   5. Each line of the fit is marked and measured in one pass over the
//      points; the least-squares refit skips the error that the public
//      fit_line_least_squares returns, since the fit measures the refitted
//      line again anyway.  The pass that marks a two-point line also gathers
//      the least-squares sums of what it marks (in 32-bit lanes, for
//      coordinates in 0..2^15 - 1), so its refit needs no second pass.
#include "imgproc/ransac.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "imgproc/numeric_helpers.h"

namespace anpr {
namespace {

constexpr double ransac_success_probability = 0.99;
constexpr int64_t max_unlucky_draws = 1000000;

int32_t trunc_to_int(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

bool acceptable_pair(const ransac_line &job, int32_t t, int32_t o) {
    if (t == o) return false;
    if (job.points[t] == job.points[o]) return false;
    if (job.groups != nullptr && job.groups[t] == job.groups[o]) return false;
    return true;
}

struct cached_line {
    float slope;
    float intercept;
    int32_t inliers;
    float error;
};

// Lines looked up by exact equality of slope and intercept, as == compares
// floats: 0 and -0 are one key and a NaN never matches, so it is never
// stored.  Open addressing in a table at least twice the entries it may
// hold; at most `limit` entries are kept (later ones are not remembered,
// and a NaN still takes its place in the count).
class line_table {
public:
    explicit line_table(int32_t limit) : limit_(limit) {
        size_t size = 16;
        while (size < 2 * static_cast<size_t>(std::max(limit, 1))) size *= 2;
        slots_.assign(size, empty_slot);
        mask_ = size - 1;
    }
    // Index of the stored entry equal to (slope, intercept), or -1.
    int32_t find(float slope, float intercept) const {
        if (std::isnan(slope) || std::isnan(intercept)) return -1;
        for (size_t i = hash(slope, intercept) & mask_;; i = (i + 1) & mask_) {
            const int32_t e = slots_[i];
            if (e == empty_slot) return -1;
            if (lines_[e].slope == slope && lines_[e].intercept == intercept) return e;
        }
    }
    // Stores a line not found before (while fewer than limit are held).
    void add(const cached_line &line) {
        if (held_ >= limit_) return;
        ++held_;
        if (std::isnan(line.slope) || std::isnan(line.intercept)) return;
        size_t i = hash(line.slope, line.intercept) & mask_;
        while (slots_[i] != empty_slot) i = (i + 1) & mask_;
        slots_[i] = static_cast<int32_t>(lines_.size());
        lines_.push_back(line);
    }
    const cached_line &at(int32_t e) const { return lines_[static_cast<size_t>(e)]; }

private:
    static constexpr int32_t empty_slot = -1;
    static uint32_t bits(float v) {
        if (v == 0.0f) v = 0.0f;  // -0 hashes as 0
        uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    }
    static size_t hash(float slope, float intercept) {
        const uint64_t k = (static_cast<uint64_t>(bits(slope)) << 32) | bits(intercept);
        return static_cast<size_t>((k * 0x9E3779B97F4A7C15ull) >> 32);
    }
    std::vector<int32_t> slots_;
    std::vector<cached_line> lines_;
    size_t mask_ = 0;
    int32_t limit_;
    int32_t held_ = 0;
};

}  // namespace

ransac_line::ransac_line(int32_t n, const int_point *pts, bool *flags, const int32_t *point_groups) {
    point_count = std::max(n, 0);
    max_iterations = -1;
    if (point_count > 0) {
        points = pts;
        if (flags != nullptr) {
            inlier_flags = flags;
            flags_borrowed = true;
        } else {
            inlier_flags = static_cast<bool *>(std::calloc(static_cast<size_t>(point_count), sizeof(bool)));
            flags_borrowed = false;
        }
        groups = point_groups;
        forced_index = -1;
        inlier_distance = ransac_default_inlier_distance;
        stop_ratio = ransac_default_stop_ratio;
        mode = ransac_mode_random;
        candidates = 1;
        min_gap = -1;
    }
}

ransac_line::~ransac_line() {
    if (!flags_borrowed) std::free(inlier_flags);
    inlier_flags = nullptr;
}

void line_through_points(float *slope, float *intercept, int32_t *vertical, int32_t x1, int32_t y1,
                         int32_t x2, int32_t y2) {
    if (slope == nullptr || intercept == nullptr || vertical == nullptr) return;
    if (x1 == x2) {
        *vertical = 1;
        *slope = ransac_vertical_slope;
        *intercept = static_cast<float>(x1);
        return;
    }
    *vertical = 0;
    *slope =
        static_cast<float>(static_cast<int64_t>(y2) - y1) / static_cast<float>(static_cast<int64_t>(x2) - x1);
    *intercept = static_cast<float>(y1) - static_cast<float>(x1) * *slope;
}

namespace {

// Points up to which whole-number sums stay below 2^53 (note 4).
constexpr int32_t max_whole_sum_points = int32_t(1) << 21;
// Coordinates below this in magnitude keep the least-squares products and
// their sums whole and exact in double (note 4).
constexpr int64_t max_whole_sum_coordinate = int64_t(1) << 15;
constexpr float truncation_limit = 2147483648.0f;  // 2^31: truncation saturates from here

// The residual of a point: horizontal for a vertical line, vertical otherwise.
inline float residual(float x, float y, float slope, float intercept, int32_t vertical) {
    return vertical == 1 ? x - intercept : y - slope * x - intercept;
}

// The distance mark_inliers compares: the residual, perpendicular for a
// sloped line.
inline float distance_to_line(float x, float y, float slope, float intercept, int32_t vertical, float norm) {
    return vertical == 1 ? std::fabs(x - intercept) : std::fabs(y - slope * x - intercept) / norm;
}

// The mean of the truncated residuals from their sum and count.
float residual_mean(double sum, int32_t used, float slope, int32_t vertical) {
    if (vertical == 0) sum /= std::sqrt(static_cast<double>(slope) * slope + 1.0);
    if (used == 0) return ransac_no_line_error;
    return static_cast<float>(sum / used);
}

// The running double sum of the truncated residuals, point by point.
double residual_sum_in_order(const int_point *points, int32_t n, float slope, float intercept,
                             int32_t vertical, const bool *flags) {
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        if (flags != nullptr && !flags[i]) continue;
        const float r = residual(static_cast<float>(points[i].x), static_cast<float>(points[i].y), slope,
                                 intercept, vertical);
        sum += std::abs(static_cast<double>(trunc_to_int(r)));
    }
    return sum;
}

// Marks the points within distance of a line (all flags written) and sums
// the truncated residuals of the marked ones as whole numbers, in one pass.
// exact is false when a residual was not finite or reached 2^31, where the
// whole sum does not stand for the double one.
struct marked_line {
    int32_t count = 0;
    int64_t whole = 0;
    bool exact = true;
    // The least-squares sums of the marked points, when asked for; sums_whole
    // is false where they could not be formed in 32-bit lanes (a coordinate
    // outside 0..2^15 - 1), and the caller then sums them apart.
    int64_t sum_x = 0, sum_y = 0, sum_xy = 0, sum_xx = 0;
    bool sums_whole = true;
};

// Terms summed in 32-bit halves before they are carried into 64 bits: the
// halves of 2^16 terms below 2^31 cannot overflow.
constexpr int32_t whole_sum_chunk = int32_t(1) << 16;

// The whole-number sum of the truncated residuals of at most
// whole_sum_chunk points, in two 32-bit halves so that the loops feeding it
// stay in 32-bit lanes, which the compiler vectorises.
struct truncated_sum {
    uint32_t low = 0, high = 0, out_of_range = 0, taken = 0;

    // Adds |r| truncated when take; notes a term that cannot be summed whole
    // (not finite, or 2^31 and more).
    void add(float r, bool take) {
        const float a = std::fabs(r);
        const bool whole = a < truncation_limit;  // false for NaN too
        out_of_range |= static_cast<uint32_t>(take && !whole);
        const uint32_t t = take && whole ? static_cast<uint32_t>(static_cast<int32_t>(a)) : 0;
        low += t & 0xffffu;
        high += t >> 16;
        taken += take;
    }
    void carry_into(int64_t &total, int32_t &count, bool &exact) const {
        total += static_cast<int64_t>(low) + (static_cast<int64_t>(high) << 16);
        count += static_cast<int32_t>(taken);
        exact = exact && out_of_range == 0;
    }
};

// The least-squares sums (x, y, x * y, x * x) of the taken points of at
// most whole_sum_chunk points, in 32-bit lanes: coordinates in 0..2^15 - 1
// keep the products below 2^30, and the products are split in halves as in
// truncated_sum.  bits gathers every taken coordinate, so a negative or
// larger one shows as bits of 2^15 and more.
struct small_line_sums {
    uint32_t x = 0, y = 0, xy_low = 0, xy_high = 0, xx_low = 0, xx_high = 0, bits = 0;

    void add(int32_t px, int32_t py, bool take) {
        const uint32_t mask = take ? 0xffffffffu : 0u;
        const uint32_t ux = static_cast<uint32_t>(px) & mask, uy = static_cast<uint32_t>(py) & mask;
        bits |= ux | uy;
        x += ux;
        y += uy;
        const uint32_t xy = ux * uy, xx = ux * ux;
        xy_low += xy & 0xffffu;
        xy_high += xy >> 16;
        xx_low += xx & 0xffffu;
        xx_high += xx >> 16;
    }
    void carry_into(marked_line &m) const {
        m.sums_whole = m.sums_whole && bits < static_cast<uint32_t>(max_whole_sum_coordinate);
        m.sum_x += x;
        m.sum_y += y;
        m.sum_xy += static_cast<int64_t>(xy_low) + (static_cast<int64_t>(xy_high) << 16);
        m.sum_xx += static_cast<int64_t>(xx_low) + (static_cast<int64_t>(xx_high) << 16);
    }
};

// mark_and_sum over points [first, first + count) of a line of one kind;
// WithSums adds the least-squares sums of the marked points.
template <bool Vertical, bool WithSums>
void mark_and_sum_chunk(float slope, float intercept, bool *flags, const int_point *points, int32_t first,
                        int32_t count, float distance, float norm, marked_line &m) {
    constexpr int32_t vertical = Vertical ? 1 : 0;
    truncated_sum sum;
    small_line_sums sums;
    for (int32_t i = first; i < first + count; ++i) {
        const float x = static_cast<float>(points[i].x);
        const float y = static_cast<float>(points[i].y);
        const bool in = distance_to_line(x, y, slope, intercept, vertical, norm) <= distance;
        flags[i] = in;
        sum.add(residual(x, y, slope, intercept, vertical), in);
        if (WithSums) sums.add(points[i].x, points[i].y, in);
    }
    sum.carry_into(m.whole, m.count, m.exact);
    if (WithSums) sums.carry_into(m);
}

template <bool WithSums>
marked_line mark_and_sum(float slope, float intercept, int32_t vertical, bool *flags, const int_point *points,
                         int32_t n, float distance) {
    const float norm = std::sqrt(slope * slope + 1.0f);
    marked_line m;
    for (int32_t first = 0; first < n; first += whole_sum_chunk) {
        const int32_t count = std::min(whole_sum_chunk, n - first);
        if (vertical == 1)
            mark_and_sum_chunk<true, WithSums>(slope, intercept, flags, points, first, count, distance, norm,
                                               m);
        else
            mark_and_sum_chunk<false, WithSums>(slope, intercept, flags, points, first, count, distance, norm,
                                                m);
    }
    return m;
}

// The least-squares line from the sums of `used` points into slope,
// intercept and vertical; false (outputs untouched) with fewer than two.
bool line_from_sums(double sx, double sy, double sxy, double sxx, int32_t used, float *slope,
                    float *intercept, int32_t *vertical) {
    if (used < 2) return false;
    const float mean_x = static_cast<float>(sx / used);
    const float s = static_cast<float>((sxx - sx * mean_x) * used / (used - 1));
    const double denominator = used * sxx - sx * sx;
    if (std::fabs(s) < 0.00001f || denominator == 0.0) *vertical = 1;
    if (*vertical == 1) {
        *intercept = mean_x;
    } else {
        const float m = static_cast<float>((used * sxy - sx * sy) / denominator);
        *slope = m;
        *intercept = static_cast<float>((sy - static_cast<double>(m) * sx) / used);
    }
    return true;
}

// The least-squares line through the flagged points into slope, intercept
// and vertical; false (outputs untouched) with fewer than two points.
bool least_squares_line(const int_point *points, int32_t n, float *slope, float *intercept, int32_t *vertical,
                        const bool *flags) {
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    int32_t used = 0;
    // Whole-number sums first: exact, so equal to the running double sums
    // whenever the coordinates are small enough (note 4).
    // Unsigned: with huge coordinates the sums may wrap; they are not used then.
    uint64_t wx = 0, wy = 0, wxy = 0, wxx = 0;
    int64_t largest = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t take = flags == nullptr || flags[i] ? 1 : 0;
        const int64_t x = points[i].x * take, y = points[i].y * take;
        wx += static_cast<uint64_t>(x), wy += static_cast<uint64_t>(y);
        wxy += static_cast<uint64_t>(x * y), wxx += static_cast<uint64_t>(x * x);
        used += static_cast<int32_t>(take);
        largest |= (x < 0 ? -x : x) | (y < 0 ? -y : y);
    }
    if (n <= max_whole_sum_points && largest < max_whole_sum_coordinate) {
        sx = static_cast<double>(static_cast<int64_t>(wx)),
        sy = static_cast<double>(static_cast<int64_t>(wy));
        sxy = static_cast<double>(static_cast<int64_t>(wxy));
        sxx = static_cast<double>(static_cast<int64_t>(wxx));
    } else {
        for (int32_t i = 0; i < n; ++i) {
            if (flags != nullptr && !flags[i]) continue;
            const int64_t x = points[i].x, y = points[i].y;
            sx += static_cast<double>(x);
            sy += static_cast<double>(y);
            sxy += static_cast<double>(x * y);
            sxx += static_cast<double>(x * x);
        }
    }
    return line_from_sums(sx, sy, sxy, sxx, used, slope, intercept, vertical);
}

// mark_inliers and mean_residual of one line in one pass: the marks, with
// the error in error.
template <bool WithSums>
marked_line measure_line(float slope, float intercept, int32_t vertical, bool *flags, const int_point *points,
                         int32_t n, float distance, float &error) {
    const marked_line m = mark_and_sum<WithSums>(slope, intercept, vertical, flags, points, n, distance);
    const double sum = m.exact && n <= max_whole_sum_points
                           ? static_cast<double>(m.whole)
                           : residual_sum_in_order(points, n, slope, intercept, vertical, flags);
    error = residual_mean(sum, m.count, slope, vertical);
    return m;
}

// The least-squares refit of a measured line through its marked points
// (flags): from the sums gathered while marking where they are whole and
// exact (note 4), else summed again.
bool refit_marked_line(const marked_line &m, const int_point *points, int32_t n, const bool *flags,
                       float *slope, float *intercept, int32_t *vertical) {
    if (m.sums_whole && n <= max_whole_sum_points)
        return line_from_sums(static_cast<double>(m.sum_x), static_cast<double>(m.sum_y),
                              static_cast<double>(m.sum_xy), static_cast<double>(m.sum_xx), m.count, slope,
                              intercept, vertical);
    return least_squares_line(points, n, slope, intercept, vertical, flags);
}

}  // namespace

int32_t mark_inliers(float slope, float intercept, int32_t vertical, bool *flags, const int_point *points,
                     int32_t n, float distance) {
    if (flags == nullptr || n <= 0) return 0;
    if (points == nullptr || vertical < 0) {
        std::memset(flags, 0, static_cast<size_t>(n) * sizeof(bool));
        return 0;
    }
    return mark_and_sum<false>(slope, intercept, vertical, flags, points, n, distance).count;
}

float mean_residual(const int_point *points, int32_t n, float slope, float intercept, int32_t vertical,
                    const bool *flags) {
    if (points == nullptr || n <= 0 || vertical < 0) return ransac_no_line_error;
    int32_t used = 0;
    int64_t whole = 0;
    bool exact = n <= max_whole_sum_points;
    for (int32_t first = 0; first < n; first += whole_sum_chunk) {
        const int32_t last = first + std::min(whole_sum_chunk, n - first);
        truncated_sum sum;
        for (int32_t i = first; i < last; ++i)
            sum.add(residual(static_cast<float>(points[i].x), static_cast<float>(points[i].y), slope,
                             intercept, vertical),
                    flags == nullptr || flags[i]);
        sum.carry_into(whole, used, exact);
    }
    const double sum = exact ? static_cast<double>(whole)
                             : residual_sum_in_order(points, n, slope, intercept, vertical, flags);
    return residual_mean(sum, used, slope, vertical);
}

float fit_line_least_squares(const int_point *points, int32_t n, float *slope, float *intercept,
                             int32_t *vertical, const bool *flags) {
    if (points == nullptr || n <= 0 || slope == nullptr || intercept == nullptr || vertical == nullptr ||
        *vertical < 0)
        return ransac_no_line_error;
    if (!least_squares_line(points, n, slope, intercept, vertical, flags)) return ransac_no_line_error;
    return mean_residual(points, n, *slope, *intercept, *vertical, flags);
}

bool ransac_fit_line(ransac_line *job) {
    if (job == nullptr) return false;
    job->candidates = 0;  // one best line is kept whatever was asked
    const int32_t n = job->point_count;

    // Iteration limit L and first stop-test iteration S.
    int64_t limit = job->max_iterations;
    if (limit < 0 || limit >= ransac_default_iterations) limit = ransac_default_iterations;
    int64_t first_test;
    if (job->mode == ransac_mode_exhaustive) {
        first_test = static_cast<int64_t>(n) * (n - 1) / 2;
    } else {
        first_test = 2 * static_cast<int64_t>(n);
        if (job->mode == ransac_mode_random) {
            const double p = ransac_success_probability;
            const double needed = std::ceil(std::log(1.0 - p) / std::log(1.0 - (1.0 - p) * (1.0 - p)));
            first_test = round_half_up(0.9 * needed);
            limit = round_half_up(needed);
            if (first_test > ransac_default_iterations) first_test = limit = ransac_default_iterations;
            limit = std::min<int64_t>(limit, ransac_default_iterations);
        }
    }

    job->slope = 0.0f;
    job->intercept = 0.0f;
    job->vertical = -1;
    if (job->inlier_flags != nullptr && n > 0) std::memset(job->inlier_flags, 0, static_cast<size_t>(n));
    if (n < 2 || job->points == nullptr || job->inlier_flags == nullptr) return false;
    if (job->mode != ransac_mode_random && job->mode != ransac_mode_exhaustive) return false;
    if (job->mode == ransac_mode_exhaustive && job->forced_index >= n) return false;

    std::vector<bool> partner;  // mode 1: whether a point has an acceptable partner
    RNG *rng = nullptr;
    if (job->mode == ransac_mode_random) {
        rng = thread_rng();
        if (rng == nullptr) return false;
        partner.assign(static_cast<size_t>(n), false);
        bool any = false;
        for (int32_t t = 0; t < n; ++t)
            for (int32_t o = 0; o < n && !partner[t]; ++o)
                if (acceptable_pair(*job, t, o)) partner[t] = any = true;
        if (!any) return false;
    }
    if (job->min_gap < 0) job->min_gap = n >= 20 ? 3 : 2;

    array_bool flags_a(n), flags_b(n);
    if (flags_a.count != n || flags_b.count != n) return false;
    // No more entries than iterations can be made.
    const int32_t table_limit = static_cast<int32_t>(std::min<int64_t>(ransac_work_entries, limit + 1));
    line_table tried(table_limit), cache(table_limit);

    int32_t best_count = 0;
    float best_error = ransac_no_line_error;
    const float stop_error = std::max(job->inlier_distance / 3.0f, 0.1f);
    bool stop = false;
    int64_t row = 0, column = job->min_gap;  // mode 2 enumerator
    int64_t forced_k = -1;

    for (int64_t it = 0; !stop && it <= limit; ++it) {
        int32_t t = 0, o = 0;
        if (job->mode == ransac_mode_random) {
            int64_t draws = 0;
            do {
                t = static_cast<int32_t>(rng->below(static_cast<uint32_t>(n)));
            } while (!partner[t] && ++draws < max_unlucky_draws);
            if (!partner[t])
                t = static_cast<int32_t>(std::find(partner.begin(), partner.end(), true) - partner.begin());
            o = t;
            draws = 0;
            while (!acceptable_pair(*job, t, o) && draws++ < max_unlucky_draws)
                o = static_cast<int32_t>(rng->below(static_cast<uint32_t>(n)));
            if (!acceptable_pair(*job, t, o))
                for (o = 0; o < n && !acceptable_pair(*job, t, o); ++o) {
                }
        } else if (job->forced_index < 0) {
            ++column;
            if (column >= n) {
                ++row;
                column = row + job->min_gap;
            }
            if (row >= n) {
                stop = true;
                break;
            }
            if (column >= n) column = n - 1;
            while (column < n - 1 && !(job->points[row] != job->points[column] &&
                                       (job->groups == nullptr || job->groups[row] != job->groups[column])))
                ++column;
            t = static_cast<int32_t>(row);
            o = static_cast<int32_t>(column);
        } else {
            ++forced_k;
            if (forced_k == job->forced_index) ++forced_k;
            if (forced_k >= n) {
                stop = true;
                break;
            }
            t = static_cast<int32_t>(forced_k);
            o = job->forced_index;
        }

        float slope2, intercept2;
        int32_t vertical2;
        line_through_points(&slope2, &intercept2, &vertical2, job->points[t].x, job->points[t].y,
                            job->points[o].x, job->points[o].y);
        if (tried.find(slope2, intercept2) < 0) {
            tried.add({slope2, intercept2, 0, 0.0f});

            float error_a;
            const marked_line marked_a = measure_line<true>(slope2, intercept2, vertical2, flags_a.items,
                                                            job->points, n, job->inlier_distance, error_a);
            const int32_t inliers_a = marked_a.count;

            std::memcpy(flags_b.items, flags_a.items, static_cast<size_t>(n));
            float slope3 = slope2, intercept3 = intercept2;
            int32_t vertical3 = vertical2;
            // Only the refitted line is used; its error is measured below.
            refit_marked_line(marked_a, job->points, n, flags_b.items, &slope3, &intercept3, &vertical3);
            int32_t inliers_b;
            float error_b;
            if (const int32_t hit = cache.find(slope3, intercept3); hit >= 0) {
                inliers_b = cache.at(hit).inliers;
                error_b = cache.at(hit).error;
            } else {
                if (std::fabs(slope3) < 0.00001f) slope3 = 0.0f;
                inliers_b = measure_line<false>(slope3, intercept3, vertical3, flags_b.items, job->points, n,
                                                job->inlier_distance, error_b)
                                .count;
                cache.add({slope3, intercept3, inliers_b, error_b});
            }

            const bool take_a = error_a < error_b && inliers_a >= inliers_b;
            const int32_t count = take_a ? inliers_a : inliers_b;
            const float error = take_a ? error_a : error_b;
            if (count > best_count || (count == best_count && error < best_error)) {
                std::memcpy(job->inlier_flags, take_a ? flags_a.items : flags_b.items,
                            static_cast<size_t>(n));
                job->slope = take_a ? slope2 : slope3;
                job->intercept = take_a ? intercept2 : intercept3;
                job->vertical = take_a ? vertical2 : vertical3;
                best_count = count;
                best_error = error;
            }
        }

        if (it >= first_test) {
            const float ratio = static_cast<float>(best_count) / static_cast<float>(n);
            if (job->mode == ransac_mode_random)
                stop = best_error < stop_error && ratio > job->stop_ratio;
            else if (ratio > job->stop_ratio)
                stop = true;
        }
    }
    job->error = best_error;
    job->inliers = best_count;
    return stop;
}

}  // namespace anpr
