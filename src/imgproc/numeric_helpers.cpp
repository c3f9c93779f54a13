// Shared numeric helpers: rounding, comparisons, summaries, clustering,
// vector search, region shape and the per-thread random generator.
//
// Notes
//   1. "Single precision" steps are done in float variables on purpose: the
//      cluster tolerance ramp and the summaries decide thresholds elsewhere,
//      and a double computation could move a value across a rounding edge.
//   2. The generator lives in a thread-local owning pointer, so a thread
//      that ends frees its generator too.
#include "imgproc/numeric_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace anpr {
namespace {

// Truncates toward zero with NaN -> 0 and saturation at the int32 range.
int32_t saturating_trunc(double v) {
    // NaN gives 0, values beyond the int32 range saturate, and the rest truncate toward zero: -2.7
    // gives -2 and 3e9 gives INT32_MAX.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

thread_local std::unique_ptr<RNG> thread_generator;

}  // namespace

// Rounds by flooring and comparing the fraction with 0.5: 2.5 gives 3 and -2.5 gives -2; n is
// forced to 0 below magnitude 1, so -0.7 gives 0, not -1.
int32_t round_half_up(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (x < -2147483648.0) return std::numeric_limits<int32_t>::min();
    const int32_t n = std::fabs(x) < 1.0 ? 0 : static_cast<int32_t>(std::floor(x));
    return x - n >= 0.5 ? n + 1 : n;
}

// For positive inputs the result is symmetric: the larger over the smaller, minus one, times 100,
// truncated; 150 and 100 give 50 in either order.
int32_t percent_difference(int32_t a, int32_t b) {
    if (a == b) return 0;
    if (a == 0 || b == 0) return percent_difference_zero;
    const float fa = static_cast<float>(a);
    const float fb = static_cast<float>(b);
    const float r = a > b ? (fa / fb - 1.0f) * 100.0f : (fb / fa - 1.0f) * 100.0f;
    return saturating_trunc(r);
}

// Same ratio as percent_difference, kept in float without truncation.
float percent_difference_f(float a, float b) {
    if (a == b) return 0.0f;
    if (a == 0.0f || b == 0.0f) return static_cast<float>(percent_difference_zero);
    return a > b ? (a / b - 1.0f) * 100.0f : (b / a - 1.0f) * 100.0f;
}

// Vertical and horizontal segments compare one coordinate directly; otherwise the squared cross
// product is checked against tolerance² times length² to avoid a division. For line (0,0)-(4,4),
// point (4,0) and tolerance 3, 256 <= 288, so it is near.
bool point_near_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py,
                     float tolerance) {
    if (x1 == x2) return std::fabs(static_cast<double>(px) - x1) <= tolerance;
    if (y1 == y2) return std::fabs(static_cast<double>(py) - y1) <= tolerance;
    const float dx = static_cast<float>(static_cast<int64_t>(x2) - x1);
    const float dy = static_cast<float>(static_cast<int64_t>(y2) - y1);
    const float c = dx * static_cast<float>(static_cast<int64_t>(y2) - py) -
                    static_cast<float>(static_cast<int64_t>(x2) - px) * dy;
    return c * c <= tolerance * tolerance * (dy * dy + dx * dx);
}

// Outputs are zeroed first, so null or empty input leaves zeros; the deviation is the population
// one, divided by n, from two passes.
void mean_and_stddev(const float *values, int32_t n, float *mean, float *stddev) {
    if (mean != nullptr) *mean = 0.0f;
    if (stddev != nullptr) *stddev = 0.0f;
    if (values == nullptr || n <= 0) return;
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) sum += values[i];
    const float m = sum / static_cast<float>(n);
    float squares = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float d = values[i] - m;
        squares += d * d;
    }
    if (mean != nullptr) *mean = m;
    if (stddev != nullptr) *stddev = std::sqrt(squares / static_cast<float>(n));
}

// Greedy clustering: null out, null values with n > 0, or n over max_cluster_values returns -1;
// otherwise the cluster count.
int32_t cluster_values(value_clusters *out, const int32_t *values, int32_t n) {
    if (out == nullptr) return -1;
    out->count = 0;
    out->tolerance = -1;
    if (n > max_cluster_values) return -1;
    if (n > 0 && values == nullptr) return -1;
    if (n < 0) n = 0;
    // Sized by max_cluster_values, which n was checked against above; nearest[i] is the distance
    // to the closest other value, or -1 when n is 1.
    int64_t nearest[max_cluster_values];
    for (int32_t i = 0; i < n; ++i) {
        out->cluster_of[i] = -1;
        out->mean[i] = -1.0f;
        out->size[i] = 0;
        nearest[i] = -1;
        for (int32_t j = 0; j < n; ++j) {
            if (j == i) continue;
            const int64_t d = std::llabs(static_cast<int64_t>(values[j]) - values[i]);
            if (nearest[i] < 0 || d < nearest[i]) nearest[i] = d;
        }
    }
    int32_t assigned = 0;
    // Each pass assigns at least its seed, so the loop ends after at most n passes.
    while (out->count < n && assigned < n) {
        int32_t seed = -1;
        for (int32_t i = 0; i < n; ++i) {
            if (out->cluster_of[i] != -1) continue;
            // The seed is the unassigned value closest to any other value, with ties going to the
            // lowest index.
            if (seed < 0 || nearest[i] < nearest[seed]) seed = i;
        }
        const int32_t c = out->count;
        const int32_t v = values[seed];
        out->cluster_of[seed] = c;
        out->size[c] = 1;
        int64_t sum = v;
        ++assigned;
        const float fv = static_cast<float>(v);
        int32_t tolerance;
        if (fv < 2.0f) {
            tolerance = 1;
        } else if (fv > 20.0f) {
            tolerance = 5;
        } else {
            // Tolerance ramps from 1 at 2 to 5 at 20: a seed of 11 gives 0.22222222 × 11 + 0.5556
            // ≈ 3, which rounds to 3.
            const float ramp = 0.22222222f * fv + 1.0f - 0.22222222f * 2.0f;
            tolerance = round_half_up(ramp);
        }
        // After the loop this holds the tolerance of the last cluster made.
        out->tolerance = tolerance;
        for (int32_t k = 0; k < n; ++k) {
            if (out->cluster_of[k] != -1) continue;
            // Members are measured against the seed, not the running mean, and strictly below the
            // tolerance, so a tolerance of 1 admits only equal values.
            if (std::llabs(static_cast<int64_t>(values[k]) - v) < tolerance) {
                out->cluster_of[k] = c;
                ++out->size[c];
                sum += values[k];
                ++assigned;
            }
        }
        out->mean[c] = static_cast<float>(sum) / static_cast<float>(out->size[c]);
        ++out->count;
    }
    return out->count;
}

bool vector_contains(const std::vector<int32_t> &values, int32_t value) {
    return vector_index_of(values, value) >= 0;
}

// Returns the first match; the search stops at INT32_MAX entries so the index fits the return
// type.
int32_t vector_index_of(const std::vector<int32_t> &values, int32_t value) {
    const size_t limit =
        std::min<size_t>(values.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max()));
    for (size_t i = 0; i < limit; ++i)
        if (values[i] == value) return static_cast<int32_t>(i);
    return -1;
}

// Compares the box area with h² × ratio, the area a box of that height would have at that
// width-to-height ratio; a 40 × 20 box gives 100 at ratio 2 and 50 at ratio 4, and a non-positive
// or NaN ratio gives 0.
int32_t region_aspect_percent(const region_item *region, float ratio) {
    if (region == nullptr) return 0;
    const double h = static_cast<double>(region->y1) - region->y0 + 1.0;
    const double w = static_cast<double>(region->x1) - region->x0 + 1.0;
    const double area = w * h;
    const double expected = h * h * ratio;
    if (area <= 0.0 || expected <= 0.0 || std::isnan(expected)) return 0;
    const double lo = area < expected ? area : expected;
    const double hi = area < expected ? expected : area;
    return round_half_up(lo / hi * 100.0);
}

// Multiply-with-carry step: the low word times rng_multiplier plus the carry in high; the new low
// word is returned and the upper half becomes the next carry.
uint32_t RNG::next() {
    const uint64_t state = static_cast<uint64_t>(low) * rng_multiplier + high;
    low = static_cast<uint32_t>(state);
    high = static_cast<uint32_t>(state >> 32);
    return low;
}

// A zero n still advances the generator and returns 0.
uint32_t RNG::below(uint32_t n) {
    const uint32_t v = next();
    return n == 0 ? 0 : v % n;
}

// Created on first use with nothrow new, so a failed allocation returns null and callers must
// allow for it.
RNG *thread_rng() {
    if (!thread_generator) thread_generator.reset(new (std::nothrow) RNG());
    return thread_generator.get();
}

void free_thread_rng() {
    thread_generator.reset();
}

// Saves the thread's generator state, creating it if absent; fresh drops it so the next thread_rng
// call makes a newly constructed one.
rng_detour::rng_detour(bool fresh) {
    if (const RNG *r = thread_rng()) saved_ = *r;
    if (fresh) free_thread_rng();
}

// Puts the saved state back into the thread's generator, creating one if it was freed in between.
rng_detour::~rng_detour() {
    if (RNG *r = thread_rng()) *r = saved_;
}

}  // namespace anpr
