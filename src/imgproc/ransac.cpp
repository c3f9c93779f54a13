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
//   5. A fit lays its points out once (float coordinates apart, and the
//      least-squares terms of each point where their sums cannot wrap in
//      32-bit lanes), so its passes are plain loops the compiler
//      vectorises; the pass that marks a two-point line also gathers the
//      sums of what it marks, so its refit needs no second pass.  A
//      thread's scratch keeps the layout, flags and tables between fits.
//   6. The fit skips only work whose result cannot change its outcome (see
//      try_pair_line): an error is measured only where a choice reads it,
//      the marking of a new refitted line is given up once it cannot reach
//      the best, and a refitted line met before is not weighed again.  The
//      pairs, draws, lines and choices are those of the plain fit.
#include "imgproc/ransac.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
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

// What a fit knows of a refitted line: its marks are counted and measured
// only as far as a choice needs them (see try_pair_line).
enum class line_knowledge : int8_t {
    measured,  // inliers and error
    counted,   // inliers only
    below,     // only that the inliers fell short of the best of its time
};

// What is known of a refitted line met.
struct cached_line {
    int32_t inliers;
    float error;
    int8_t vertical;
    line_knowledge known;
};

// Nothing kept beside a key.
struct no_value {};

// Lines looked up by exact equality of slope and intercept, as == compares
// floats: 0 and -0 are one key and a NaN never matches, so it is never
// stored (a NaN slope marks an empty slot).  Open addressing in a table at
// least twice the entries it may hold; the keys lie apart from the values,
// so a probe reads few cache lines.  At most `limit` entries are kept (later
// ones are not remembered, and a NaN still takes its place in the count).
// A table is reset for each fit and keeps its storage, so a thread's fits
// allocate nothing once warm, and it clears only the slots it filled.
template <class Value>
class line_table {
public:
    // Empties the table for a fit that may add up to `limit` lines.
    void reset(int32_t limit) {
        size_t size = 16;
        while (size < 2 * static_cast<size_t>(std::max(limit, 1))) size *= 2;
        if (keys_.size() != size) {
            keys_.assign(size, empty_key());
            if (!std::is_same<Value, no_value>::value) values_.resize(size);
        } else {
            for (const uint32_t i : filled_) keys_[i] = empty_key();
        }
        filled_.clear();
        mask_ = size - 1;
        limit_ = limit;
        held_ = 0;
    }
    // The slot of the stored line equal to (slope, intercept), or -1.
    int64_t find(float slope, float intercept) const {
        if (std::isnan(slope) || std::isnan(intercept)) return -1;
        for (size_t i = hash(slope, intercept) & mask_;; i = (i + 1) & mask_) {
            const key &k = keys_[i];
            if (std::isnan(k.slope)) return -1;
            if (k.slope == slope && k.intercept == intercept) return static_cast<int64_t>(i);
        }
    }
    // Stores a line not found before (while fewer than limit are held).
    void add(float slope, float intercept, const Value &value = Value{}) {
        if (held_ >= limit_) return;
        ++held_;
        if (std::isnan(slope) || std::isnan(intercept)) return;
        size_t i = hash(slope, intercept) & mask_;
        while (!std::isnan(keys_[i].slope)) i = (i + 1) & mask_;
        keys_[i] = key{slope, intercept};
        if constexpr (!std::is_same<Value, no_value>::value) values_[i] = value;
        filled_.push_back(static_cast<uint32_t>(i));
    }
    Value &value_at(int64_t slot) { return values_[static_cast<size_t>(slot)]; }
    float slope_at(int64_t slot) const { return keys_[static_cast<size_t>(slot)].slope; }
    float intercept_at(int64_t slot) const { return keys_[static_cast<size_t>(slot)].intercept; }

private:
    struct key {
        float slope, intercept;
    };
    static key empty_key() { return key{std::numeric_limits<float>::quiet_NaN(), 0.0f}; }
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
    std::vector<key> keys_;
    std::vector<Value> values_;
    std::vector<uint32_t> filled_;
    size_t mask_ = 0;
    int32_t limit_ = 0;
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

// The divisor of distance_to_line for a sloped line.
inline float line_norm(float slope) {
    return std::sqrt(slope * slope + 1.0f);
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

// The points as the caller gives them, read as floats.
struct given_points {
    const int_point *points;
    float x(int32_t i) const { return static_cast<float>(points[i].x); }
    float y(int32_t i) const { return static_cast<float>(points[i].y); }
};

// The points of one fit laid out for its loops: float coordinates apart, so
// a pass over them is plain loads the compiler vectorises, and the
// least-squares terms of every point where their sums stay exact in 32-bit
// lanes (narrow).
struct fit_points {
    std::vector<float> xs, ys;
    std::vector<uint32_t> ux, uy, uxy, uxx;
    bool narrow = false;

    float x(int32_t i) const { return xs[static_cast<size_t>(i)]; }
    float y(int32_t i) const { return ys[static_cast<size_t>(i)]; }

    // Lays out n points; narrow when every coordinate is in 0..2^15 - 1 and
    // n times the largest term stays below 2^32, so no sum can wrap.  False
    // when the room cannot be had.
    bool load(const int_point *points, int32_t n) {
        const size_t count = static_cast<size_t>(n);
        try {
            xs.resize(count), ys.resize(count), ux.resize(count), uy.resize(count);
            uxy.resize(count), uxx.resize(count);
        } catch (const std::bad_alloc &) {
            return false;
        }
        uint64_t largest = 0;
        bool small = true;
        for (size_t i = 0; i < count; ++i) {
            const int32_t px = points[i].x, py = points[i].y;
            xs[i] = static_cast<float>(px);
            ys[i] = static_cast<float>(py);
            small =
                small && px >= 0 && py >= 0 && px < max_whole_sum_coordinate && py < max_whole_sum_coordinate;
            const uint32_t x = static_cast<uint32_t>(px) & 0x7fffu, y = static_cast<uint32_t>(py) & 0x7fffu;
            ux[i] = x, uy[i] = y, uxy[i] = x * y, uxx[i] = x * x;
            largest = std::max<uint64_t>(largest, std::max(std::max(x, y), std::max(x * y, x * x)));
        }
        narrow = small && largest * count < (uint64_t(1) << 32);
        return true;
    }
    // Releases the storage of a large fit, so that a thread does not keep it.
    void trim(size_t keep) {
        if (xs.capacity() <= keep) return;
        for (std::vector<float> *v : {&xs, &ys}) std::vector<float>().swap(*v);
        for (std::vector<uint32_t> *v : {&ux, &uy, &uxy, &uxx}) std::vector<uint32_t>().swap(*v);
    }
};

// The least-squares sums of a fit's marked points in 32-bit lanes, exact
// where the points are narrow.
struct narrow_sums {
    uint32_t x = 0, y = 0, xy = 0, xx = 0;
};

// Marks the points of [first, last) within distance of a line of one kind
// (flags written) and returns how many are marked; WithSums adds the
// least-squares sums of the marked points (Points is then fit_points).
template <bool Vertical, bool WithSums, class Points>
int32_t mark_range(const Points &p, int32_t first, int32_t last, float slope, float intercept, float norm,
                   float distance, bool *flags, narrow_sums &sums) {
    constexpr int32_t vertical = Vertical ? 1 : 0;
    int32_t count = 0;
    uint32_t sx = 0, sy = 0, sxy = 0, sxx = 0;
    for (int32_t i = first; i < last; ++i) {
        const bool in = distance_to_line(p.x(i), p.y(i), slope, intercept, vertical, norm) <= distance;
        flags[i] = in;
        count += in;
        if constexpr (WithSums) {
            const size_t k = static_cast<size_t>(i);
            const uint32_t mask = 0u - static_cast<uint32_t>(in);
            sx += p.ux[k] & mask;
            sy += p.uy[k] & mask;
            sxy += p.uxy[k] & mask;
            sxx += p.uxx[k] & mask;
        }
    }
    sums.x += sx, sums.y += sy, sums.xy += sxy, sums.xx += sxx;
    return count;
}

template <bool WithSums, class Points>
int32_t mark_line(const Points &p, int32_t first, int32_t last, float slope, float intercept,
                  int32_t vertical, float distance, bool *flags, narrow_sums &sums) {
    const float norm = line_norm(slope);
    return vertical == 1
               ? mark_range<true, WithSums>(p, first, last, slope, intercept, norm, distance, flags, sums)
               : mark_range<false, WithSums>(p, first, last, slope, intercept, norm, distance, flags, sums);
}

// Marks the points of [first, last) within distance of a line (flags
// written) and returns how many are marked.
template <class Points>
int32_t mark_points(const Points &p, int32_t first, int32_t last, float slope, float intercept,
                    int32_t vertical, float distance, bool *flags) {
    narrow_sums unused;
    return mark_line<false>(p, first, last, slope, intercept, vertical, distance, flags, unused);
}

// The mean truncated residual of the flagged points (all with no flags), as
// mean_residual defines it: whole-number sums where they are exact, else
// the running double sum over the caller's points.
template <class Points>
float flagged_error(const Points &p, const int_point *points, int32_t n, float slope, float intercept,
                    int32_t vertical, const bool *flags) {
    int32_t used = 0;
    int64_t whole = 0;
    bool exact = n <= max_whole_sum_points;
    for (int32_t first = 0; first < n; first += whole_sum_chunk) {
        const int32_t last = first + std::min(whole_sum_chunk, n - first);
        truncated_sum sum;
        if (vertical == 1)
            for (int32_t i = first; i < last; ++i)
                sum.add(residual(p.x(i), p.y(i), slope, intercept, 1), flags == nullptr || flags[i]);
        else
            for (int32_t i = first; i < last; ++i)
                sum.add(residual(p.x(i), p.y(i), slope, intercept, 0), flags == nullptr || flags[i]);
        sum.carry_into(whole, used, exact);
    }
    const double sum = exact ? static_cast<double>(whole)
                             : residual_sum_in_order(points, n, slope, intercept, vertical, flags);
    return residual_mean(sum, used, slope, vertical);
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

// Marks a line over all points of a fit and refits a least-squares line
// through the marked ones into slope, intercept and vertical (untouched with
// fewer than two): from the sums gathered while marking where the points are
// narrow (exact, so the very sums of least_squares_line), else by
// least_squares_line.  Returns the number marked.
int32_t mark_and_refit(const fit_points &p, const ransac_line &job, float line_slope, float line_intercept,
                       int32_t line_vertical, bool *flags, float *slope, float *intercept,
                       int32_t *vertical) {
    const int32_t n = job.point_count;
    narrow_sums sums;
    if (!p.narrow) {
        const int32_t count =
            mark_points(p, 0, n, line_slope, line_intercept, line_vertical, job.inlier_distance, flags);
        least_squares_line(job.points, n, slope, intercept, vertical, flags);
        return count;
    }
    const int32_t count =
        mark_line<true>(p, 0, n, line_slope, line_intercept, line_vertical, job.inlier_distance, flags, sums);
    line_from_sums(sums.x, sums.y, sums.xy, sums.xx, count, slope, intercept, vertical);
    return count;
}

}  // namespace

int32_t mark_inliers(float slope, float intercept, int32_t vertical, bool *flags, const int_point *points,
                     int32_t n, float distance) {
    if (flags == nullptr || n <= 0) return 0;
    if (points == nullptr || vertical < 0) {
        std::memset(flags, 0, static_cast<size_t>(n) * sizeof(bool));
        return 0;
    }
    return mark_points(given_points{points}, 0, n, slope, intercept, vertical, distance, flags);
}

float mean_residual(const int_point *points, int32_t n, float slope, float intercept, int32_t vertical,
                    const bool *flags) {
    if (points == nullptr || n <= 0 || vertical < 0) return ransac_no_line_error;
    return flagged_error(given_points{points}, points, n, slope, intercept, vertical, flags);
}

float fit_line_least_squares(const int_point *points, int32_t n, float *slope, float *intercept,
                             int32_t *vertical, const bool *flags) {
    if (points == nullptr || n <= 0 || slope == nullptr || intercept == nullptr || vertical == nullptr ||
        *vertical < 0)
        return ransac_no_line_error;
    if (!least_squares_line(points, n, slope, intercept, vertical, flags)) return ransac_no_line_error;
    return mean_residual(points, n, *slope, *intercept, *vertical, flags);
}

namespace {

// Points a thread's fit scratch keeps room for between fits.
constexpr size_t scratch_kept_points = 4096;
// Points marked between the checks of whether a refitted line can still
// reach the best.
constexpr int32_t give_up_block = 32;

// What one thread's fits reuse: the laid-out points, three flag arrays, the
// partner marks and both line tables.
struct fit_scratch {
    fit_points points;
    std::vector<bool> partner;
    std::unique_ptr<bool[]> flags;  // three arrays of capacity flags each
    size_t capacity = 0;
    line_table<no_value> tried;
    line_table<cached_line> cache;

    // Room for n points; false when it cannot be had.
    bool reserve(int32_t n) {
        const size_t count = static_cast<size_t>(n);
        if (count <= capacity) return true;
        flags.reset(new (std::nothrow) bool[3 * count]);
        capacity = flags ? count : 0;
        return capacity != 0;
    }
    bool *flags_a() { return flags.get(); }
    bool *flags_b() { return flags.get() + capacity; }
    bool *flags_spare() { return flags.get() + 2 * capacity; }
    void trim() {
        points.trim(scratch_kept_points);
        if (capacity > scratch_kept_points) flags.reset(), capacity = 0;
    }
};

// The line of a two-point pair and of its refit, and how far each is known.
struct pair_lines {
    float slope_a, intercept_a;
    int32_t vertical_a, inliers_a;
    float error_a;  // known when inliers_a reaches the best count
    float slope_b, intercept_b;
    int32_t vertical_b, inliers_b;
    float error_b;
    const bool *flags_b;
};

// Measures a refitted line in full into flags: its inliers and error.
void measure_in_full(const fit_points &p, const ransac_line &job, float slope, float intercept,
                     cached_line &line, bool *flags) {
    const int32_t n = job.point_count;
    line.inliers = mark_points(p, 0, n, slope, intercept, line.vertical, job.inlier_distance, flags);
    line.error = flagged_error(p, job.points, n, slope, intercept, line.vertical, flags);
    line.known = line_knowledge::measured;
}

// Marks a refitted line into flags, giving up (-1) once more than
// `outliers_allowed` points fell outside it.
int32_t mark_or_give_up(const fit_points &p, const ransac_line &job, float slope, float intercept,
                        int32_t vertical, int32_t outliers_allowed, bool *flags) {
    const int32_t n = job.point_count;
    int32_t count = 0;
    for (int32_t first = 0; first < n; first += give_up_block) {
        const int32_t last = std::min(n, first + give_up_block);
        count += mark_points(p, first, last, slope, intercept, vertical, job.inlier_distance, flags);
        if (last - count > outliers_allowed) return -1;
    }
    return count;
}

// The best line of a fit so far.
struct fit_best {
    int32_t count = 0;
    float error = ransac_no_line_error;
};

// The refit of a pair's line, looked up among the refitted lines already
// met (and measured as far as needed when it is new).  False when neither
// line can win.
//
// A refitted line met before never wins again: when it was met, its pair's
// choice was b itself or an a with at least its inliers and a smaller error,
// and the best has only improved since.  So when it is found, only a can
// win, and only if a is taken over it (its flags are then not needed).
bool refitted_line(const ransac_line &job, fit_scratch &s, const fit_best &best, pair_lines &l) {
    const int32_t n = job.point_count;
    if (const int64_t slot = s.cache.find(l.slope_b, l.intercept_b); slot >= 0) {
        if (l.inliers_a < best.count) return false;
        cached_line &line = s.cache.value_at(slot);
        if (line.known != line_knowledge::measured)
            measure_in_full(s.points, job, s.cache.slope_at(slot), s.cache.intercept_at(slot), line,
                            s.flags_spare());
        l.inliers_b = line.inliers;
        l.error_b = line.error;
        return l.inliers_a >= l.inliers_b && l.error_a < l.error_b;
    }
    if (std::fabs(l.slope_b) < 0.00001f) l.slope_b = 0.0f;
    // vertical is 0 or 1 here: the two-point line is one or the other, and
    // the refit only ever turns it vertical.
    cached_line line{0, 0.0f, static_cast<int8_t>(l.vertical_b), line_knowledge::below};
    // With a short of the best, b matters only if it reaches the best.
    const int32_t outliers_allowed = l.inliers_a < best.count ? n - best.count : n;
    line.inliers =
        mark_or_give_up(s.points, job, l.slope_b, l.intercept_b, l.vertical_b, outliers_allowed, s.flags_b());
    if (line.inliers < 0) {
        s.cache.add(l.slope_b, l.intercept_b, line);
        return false;
    }
    line.known = line_knowledge::counted;
    if (std::max(l.inliers_a, line.inliers) >= best.count) {
        line.error =
            flagged_error(s.points, job.points, n, l.slope_b, l.intercept_b, l.vertical_b, s.flags_b());
        line.known = line_knowledge::measured;
    }
    s.cache.add(l.slope_b, l.intercept_b, line);
    l.inliers_b = line.inliers;
    l.error_b = line.error;
    l.flags_b = s.flags_b();
    return std::max(l.inliers_a, l.inliers_b) >= best.count;
}

// Tries the line through a pair (not tried before): a, its least-squares
// refit b through a's inliers, the better of the two against the best.
// Errors are measured only where a choice reads them: a candidate's count is
// at most the larger of its two lines' inliers, so with both short of the
// best it cannot win, whatever its error; a's error is read only when a
// reaches the best (else b is taken or nothing wins).
void try_pair_line(ransac_line &job, fit_scratch &s, fit_best &best, float slope, float intercept,
                   int32_t vertical) {
    const int32_t n = job.point_count;
    pair_lines l{};
    l.slope_a = l.slope_b = slope;
    l.intercept_a = l.intercept_b = intercept;
    l.vertical_a = l.vertical_b = vertical;
    // Only the refitted line is used; its error is measured apart.
    l.inliers_a = mark_and_refit(s.points, job, slope, intercept, vertical, s.flags_a(), &l.slope_b,
                                 &l.intercept_b, &l.vertical_b);
    if (l.inliers_a >= best.count)
        l.error_a = flagged_error(s.points, job.points, n, slope, intercept, vertical, s.flags_a());
    if (!refitted_line(job, s, best, l)) return;

    const bool take_a = l.inliers_a >= l.inliers_b && l.error_a < l.error_b;
    const int32_t count = take_a ? l.inliers_a : l.inliers_b;
    const float error = take_a ? l.error_a : l.error_b;
    if (count > best.count || (count == best.count && error < best.error)) {
        std::memcpy(job.inlier_flags, take_a ? s.flags_a() : l.flags_b, static_cast<size_t>(n));
        job.slope = take_a ? l.slope_a : l.slope_b;
        job.intercept = take_a ? l.intercept_a : l.intercept_b;
        job.vertical = take_a ? l.vertical_a : l.vertical_b;
        best.count = count;
        best.error = error;
    }
}

}  // namespace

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

    // One scratch per thread: fits are many and small, and a warm scratch
    // spares their allocations.
    thread_local fit_scratch scratch;
    fit_scratch &s = scratch;
    RNG *rng = nullptr;
    if (job->mode == ransac_mode_random) {
        rng = thread_rng();
        if (rng == nullptr) return false;
        s.partner.assign(static_cast<size_t>(n), false);
        bool any = false;
        for (int32_t t = 0; t < n; ++t)
            for (int32_t o = 0; o < n && !s.partner[t]; ++o)
                if (acceptable_pair(*job, t, o)) s.partner[t] = any = true;
        if (!any) return false;
    }
    if (job->min_gap < 0) job->min_gap = n >= 20 ? 3 : 2;

    if (!s.reserve(n) || !s.points.load(job->points, n)) {
        s.trim();
        return false;
    }
    // No more entries than iterations can be made.
    const int32_t table_limit = static_cast<int32_t>(std::min<int64_t>(ransac_work_entries, limit + 1));
    s.tried.reset(table_limit);
    s.cache.reset(table_limit);
    const std::vector<bool> &partner = s.partner;

    fit_best best;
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
        if (s.tried.find(slope2, intercept2) < 0) {
            s.tried.add(slope2, intercept2);
            try_pair_line(*job, s, best, slope2, intercept2, vertical2);
        }

        if (it >= first_test) {
            const float ratio = static_cast<float>(best.count) / static_cast<float>(n);
            if (job->mode == ransac_mode_random)
                stop = best.error < stop_error && ratio > job->stop_ratio;
            else if (ratio > job->stop_ratio)
                stop = true;
        }
    }
    job->error = best.error;
    job->inliers = best.count;
    s.trim();
    return stop;
}

}  // namespace anpr
