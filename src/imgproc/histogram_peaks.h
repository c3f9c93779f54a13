// Peaks and hills of one-dimensional integer data, percentile cuts and
// contrast stretch of grey images.
//
// Peaks and hills
//   histo_peak / profile_hill     {area, peak value, start, end, position}
//   find_histogram_peaks          peaks of a histogram by 10-bin trailing means
//   split_profile_into_hills      rising and falling walk over a profile
//   sort_peaks_by_value           exchange sort, largest area first
//   sort_hills_by_position        exchange sort, smallest position first
//
// Contrast
//   percentile_cuts               grey values that cut x/2 per cent off each end
//   stretch_linear                linear table between lo and hi
//   stretch_clamped               clamped table between lo and hi
//   auto_contrast_stretch         cuts then one of the two stretches
//
// Notes
//   1. Both record writers take the capacity of the caller's array and never
//      write past it: a 256-bin histogram can close more peaks than the 100
//      records a caller usually provides.  The count returned is the number
//      of records written.
//   2. Positions are uint16, so profiles are limited to 65,536 entries.
//   3. The stretches do nothing when hi <= lo (a flat image has nothing to
//      stretch, and the table formulas would divide by zero).  Pixels above
//      255 are read through the table as 255.
//   4. find_histogram_peaks closes a peak only when the trailing mean falls
//      back; a peak still open at the last scanned bin is not counted.  The
//      scan never looks at the last ten bins.
#pragma once

#include <cstdint>

namespace anpr {

constexpr int32_t peak_mean_span = 10;
constexpr int32_t max_profile_length = 65536;
constexpr int32_t grey_levels = 256;

struct histo_peak {
    int32_t area = 0;
    int32_t peak_value = 0;
    uint16_t start = 0;
    uint16_t end = 0;
    uint16_t position = 0;
};
using profile_hill = histo_peak;

// Returns the number of closed peaks (at most capacity), or a negative code.
int32_t find_histogram_peaks(const int32_t *histogram, histo_peak *peaks, int32_t n, int32_t capacity);
// Returns the number of hills (at most capacity), or a negative code.
int32_t split_profile_into_hills(const int32_t *profile, profile_hill *hills, int32_t n, int32_t capacity);
void sort_peaks_by_value(histo_peak *records, int32_t count);
void sort_hills_by_position(profile_hill *records, int32_t count);

// Writes lo and hi and returns hi; -1 (lo and hi untouched) for bad arguments.
int32_t percentile_cuts(const int32_t *histogram, int32_t n, double x, int64_t total, int32_t *lo,
                        int32_t *hi);
void stretch_linear(uint16_t *pixels, int32_t rows, int32_t cols, double lo, double hi);
void stretch_clamped(uint16_t *pixels, int32_t rows, int32_t cols, double lo, double hi);
// histogram: the n-bin histogram of the pixels, taken by the caller.
void auto_contrast_stretch(uint16_t *pixels, int32_t rows, int32_t cols, double x, bool linear,
                           const int32_t *histogram, int32_t n);

}  // namespace anpr
