// Shared numeric helpers: rounding, size comparison, collinearity,
// summaries, grouping of values, vector search, region shape and the
// per-thread random generator.
//
// Rounding and comparison
//   round_half_up            the engine's one rounding rule
//   percent_difference       larger / smaller - 1, in percent, truncated
//   percent_difference_f     the same on floats
//   point_near_line          distance of a point from an unbounded line
//
// Summaries
//   mean_and_stddev          population mean and standard deviation
//   cluster_values           one-dimensional grouping of up to 50 integers
//   vector_contains, vector_index_of
//   region_aspect_percent    box area against an expected width-to-height ratio
//
// Random numbers
//   RNG                      multiply-with-carry generator
//   thread_rng               the calling thread's generator (made on first use)
//   free_thread_rng          drops it, so the next use starts afresh
//   thread_rng_scope         drops it on entry and on exit of a scope
//   rng_detour               a side computation that leaves its stream alone
//
// Notes
//   1. round_half_up: |x| < 1 starts from 0, otherwise from floor(x); one is
//      added when x minus that start is at least 0.5.  So -1.5 -> -1 and
//      (-1, -0.5] -> 0.  NaN gives 0 and values past the int32 range saturate
//      (a plain conversion would be undefined).
//   2. A zero operand of the percent differences gives percent_difference_zero
//      (0 when both are zero): callers compare the result with small
//      tolerances, so a zero size never passes as "similar".
//   3. The random generator's state and multiplier are fixed so that every
//      recognition draws the same sequence: the recognition driver frees the
//      generator after each recognition (thread_rng_scope does it on both
//      ends, so a recognition that stops early still leaves a fresh state).
#pragma once

#include <cstdint>
#include <vector>

#include "imgproc/region_item.h"

namespace anpr {

constexpr int32_t max_cluster_values = 50;
constexpr int32_t percent_difference_zero = 100000;
constexpr uint32_t rng_multiplier = 0xF83F630Au;  // 4,164,903,690
constexpr uint32_t rng_initial_low = 0xFFFFFFFFu;
constexpr uint32_t rng_initial_high = 0u;

int32_t round_half_up(double x);
int32_t percent_difference(int32_t a, int32_t b);
float percent_difference_f(float a, float b);
bool point_near_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py, float tolerance);

// Writes 0 and 0 first; n <= 0 (or a null array) leaves them so.
void mean_and_stddev(const float *values, int32_t n, float *mean, float *stddev);

struct value_clusters {
    int32_t count = 0;
    int32_t cluster_of[max_cluster_values];
    float mean[max_cluster_values];
    int32_t size[max_cluster_values];
    int32_t tolerance = -1;
};

// Number of clusters; -1 for more than 50 values (only count and tolerance
// are written then) or a null argument.
int32_t cluster_values(value_clusters *out, const int32_t *values, int32_t n);

bool vector_contains(const std::vector<int32_t> &values, int32_t value);
int32_t vector_index_of(const std::vector<int32_t> &values, int32_t value);

// 0..100; 0 for a null region or an empty box.
int32_t region_aspect_percent(const region_item *region, float ratio);

struct RNG {
    uint32_t low = rng_initial_low;
    uint32_t high = rng_initial_high;

    // state = low * multiplier + high (64-bit); returns the new low word.
    uint32_t next();
    // next() mod n; 0 when n is 0.
    uint32_t below(uint32_t n);
};

RNG *thread_rng();
void free_thread_rng();

// Runs a side computation on the calling thread's generator without moving
// the stream of the main one: saves the generator's state, starts afresh when
// `fresh` (as a recognition of its own would), and puts the saved state back
// on exit.
class rng_detour {
public:
    explicit rng_detour(bool fresh);
    ~rng_detour();
    rng_detour(const rng_detour &) = delete;
    rng_detour &operator=(const rng_detour &) = delete;

private:
    RNG saved_;
};

struct thread_rng_scope {
    thread_rng_scope() { free_thread_rng(); }
    ~thread_rng_scope() { free_thread_rng(); }
    thread_rng_scope(const thread_rng_scope &) = delete;
    thread_rng_scope &operator=(const thread_rng_scope &) = delete;
};

}  // namespace anpr
