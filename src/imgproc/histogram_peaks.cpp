// Peaks and hills of integer data, percentile cuts and contrast stretch.
//
// Notes
//   1. Each record that a walk opens is first cleared (area and peak 0,
//      start, end and position at the opening bin), so a record that closes
//      without passing a summit still holds defined values.
//   2. Running areas are summed in 64 bits and saturated into the int32
//      field, so huge bins cannot overflow.
//   3. Both walks stop when the caller's array is full; the count returned is
//      the number of complete records written.
#include "imgproc/histogram_peaks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "imgproc/imgproc_status.h"

namespace anpr {
namespace {

// Clamps a 64-bit running sum into the int32 range, e.g. 3,000,000,000 becomes 2,147,483,647.
int32_t saturate(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void open_record(histo_peak &r, int32_t i) {
    r.area = 0;
    r.peak_value = 0;
    r.start = r.end = r.position = static_cast<uint16_t>(i);
}

// An empty walk is accepted even with null pointers. Any other walk needs both pointers, 1 to
// 65,536 entries and a non-negative capacity.
bool valid_walk(const int32_t *data, const histo_peak *out, int32_t n, int32_t capacity) {
    if (n == 0 && capacity >= 0) return true;  // nothing to read or write
    return data != nullptr && out != nullptr && n > 0 && n <= max_profile_length && capacity >= 0;
}

// Applies a 256-entry table to every pixel; values above 255 read entry 255.
void apply_table(uint16_t *pixels, int32_t rows, int32_t cols, const uint16_t table[grey_levels]) {
    const int64_t count = static_cast<int64_t>(rows) * cols;
    // Pixels are clamped to 255 before indexing, so 300 reads table[255] and never reads past the
    // table.
    for (int64_t i = 0; i < count; ++i) pixels[i] = table[std::min<uint16_t>(pixels[i], grey_levels - 1)];
}

bool valid_image(const uint16_t *pixels, int32_t rows, int32_t cols) {
    return pixels != nullptr && rows > 0 && cols > 0;
}

}  // namespace

// Walks bins peak_mean_span to n - peak_mean_span - 1. A direction comes from each bin's trailing
// mean. A 0 to 1 change opens a record at the bin. A 1 to -1 change fixes the summit. A change
// from -1 to 0 or 1 closes the record there and opens the next one at the same bin. The area sums
// every bin since the previous close, or since the scan began.
int32_t find_histogram_peaks(const int32_t *histogram, histo_peak *peaks, int32_t n, int32_t capacity) {
    if (!valid_walk(histogram, peaks, n, capacity)) return imgproc_bad_argument;
    if (capacity == 0 || n == 0) return 0;
    int32_t k = 0;
    float previous_mean = 0.0f;
    int previous_direction = 0;
    int64_t area = 0;
    int32_t max_value = 0;
    int32_t max_bin = 0;
    open_record(peaks[0], peak_mean_span);
    // For n = 256 the scanned bins are 10..245. With n <= 20 the loop never runs and 0 is
    // returned.
    for (int32_t i = peak_mean_span; i < n - peak_mean_span; ++i) {
        const int32_t h = histogram[i];
        if (h > max_value) {
            max_value = h;
            max_bin = i;
        }
        int64_t trailing = 0;
        // The mean covers the ten bins before i, not bin i itself. If bins 0..9 sum to 47, the
        // mean at bin 10 is 4.
        for (int32_t j = i - peak_mean_span; j < i; ++j) trailing += histogram[j];
        const int64_t trailing_mean = trailing / peak_mean_span;  // truncated on purpose
        const float mean = static_cast<float>(trailing_mean);
        area += h;
        int direction;
        // A zero mean gives direction 0. An unchanged non-zero mean keeps the previous direction,
        // so plateaus do not end a climb or a descent.
        if (mean == 0.0f)
            direction = 0;
        else if (mean == previous_mean)
            direction = previous_direction;
        else
            direction = mean > previous_mean ? 1 : -1;

        // A 0 to -1 or a 1 to 0 change has no branch: the record stays as it is until a later
        // transition.
        if (direction == 1 && previous_direction == 0) {
            open_record(peaks[k], i);
        } else if (direction == -1 && previous_direction == 1) {
            // max_bin is the highest bin seen since the last close. The strict > keeps the first
            // bin of a tie.
            peaks[k].position = static_cast<uint16_t>(max_bin);
            peaks[k].peak_value = histogram[max_bin];
        } else if (direction >= 0 && previous_direction == -1) {
            // The descent ends (rising again or flat at zero): the peak
            // closes here and the next one opens at the same bin.
            peaks[k].end = static_cast<uint16_t>(i);
            peaks[k].area = saturate(area);
            // Only max_value is reset, so the next bin with any positive count replaces max_bin.
            max_value = 0;
            area = 0;
            // Returns at once when the caller's array is full, so peaks[capacity] is never opened.
            if (++k == capacity) return k;
            open_record(peaks[k], i);
        }
        previous_mean = mean;
        previous_direction = direction;
    }
    return k;
}

// The state is 0 outside a hill, 1 while rising and -1 while falling. For 0 2 5 5 3 4 0 the first
// hill has start 1, position 3, end 4 and area 15. The second starts at 5, closes at the zero with
// end 6 and has area 4.
int32_t split_profile_into_hills(const int32_t *profile, profile_hill *hills, int32_t n, int32_t capacity) {
    if (!valid_walk(profile, hills, n, capacity)) return imgproc_bad_argument;
    int32_t count = 0;
    int state = 0;
    profile_hill hill;
    int64_t area = 0;
    auto close = [&]() {
        if (count < capacity) {
            hill.area = saturate(area);
            hills[count] = hill;
            ++count;
        }
    };
    auto start = [&](int32_t i, int32_t v) {
        open_record(hill, i);
        hill.peak_value = v;
        area = v;
        state = 1;
    };
    // The loop also stops once capacity hills are written.
    for (int32_t i = 0; i < n && count < capacity; ++i) {
        const int32_t v = profile[i];
        // A negative entry is skipped entirely: it neither closes a hill nor adds to its area.
        if (v < 0) continue;
        // A zero ends any open hill, with end set at the zero bin; a zero adds nothing to the
        // area.
        if (v == 0) {
            if (state != 0) {
                hill.end = static_cast<uint16_t>(i);
                close();
                state = 0;
            }
        } else if (state == 0) {
            start(i, v);
        } else if (state == 1) {
            // The summit is compared through profile[position], and >= moves it to the later bin
            // of an equal pair.
            if (v >= profile[hill.position]) {
                hill.position = hill.end = static_cast<uint16_t>(i);
                hill.peak_value = v;
            } else {
                hill.end = static_cast<uint16_t>(i);
                state = -1;
            }
            area += v;
        } else if (v <= profile[hill.end]) {
            hill.end = static_cast<uint16_t>(i);
            area += v;
        } else {
            close();
            if (count == capacity) return count;
            start(i, v);
        }
    }
    // A hill still open after the last entry keeps the end of its last positive bin.
    if (state != 0 && count < capacity) close();
    return count;
}

// Despite its name, it orders by area, largest first, with pairwise exchanges in O(count^2).
void sort_peaks_by_value(histo_peak *records, int32_t count) {
    if (records == nullptr) return;
    for (int32_t i = 0; i < count; ++i)
        for (int32_t j = i + 1; j < count; ++j)
            if (records[j].area > records[i].area) std::swap(records[i], records[j]);
}

void sort_hills_by_position(profile_hill *records, int32_t count) {
    if (records == nullptr) return;
    for (int32_t i = 0; i < count; ++i)
        for (int32_t j = i + 1; j < count; ++j)
            if (records[i].position > records[j].position) std::swap(records[i], records[j]);
}

// Counts from each end until the running sum exceeds the cut. A histogram whose total never
// exceeds the cut leaves low at n - 1 and high at 0.
int32_t percentile_cuts(const int32_t *histogram, int32_t n, double x, int64_t total, int32_t *lo,
                        int32_t *hi) {
    if (histogram == nullptr || lo == nullptr || hi == nullptr || n <= 0) return -1;
    // The cut is x/2 per cent of total. For total 10,000 and x = 1, cut = 50, so lo is the first
    // bin where the sum from 0 passes 50. With x <= 0, lo and hi are the outermost non-empty bins.
    const double cut = x > 0.0 ? std::trunc(static_cast<double>(total) * x * 0.005) : 0.0;
    int64_t sum = 0;
    int32_t low = n - 1;
    for (int32_t i = 0; i < n; ++i) {
        sum += histogram[i];
        if (static_cast<double>(sum) > cut) {
            low = i;
            break;
        }
    }
    sum = 0;
    int32_t high = 0;
    for (int32_t i = n - 1; i >= 0; --i) {
        sum += histogram[i];
        if (static_cast<double>(sum) > cut) {
            high = i;
            break;
        }
    }
    *lo = low;
    *hi = high;
    return high;
}

// Values at or below lo go to 0, values from trunc(hi) up go to 255, and the rest map linearly.
// For lo 50 and hi 200, grey 125 gives 75/150 * 255 = 127.5, stored as 127.
void stretch_linear(uint16_t *pixels, int32_t rows, int32_t cols, double lo, double hi) {
    if (!valid_image(pixels, rows, cols) || !(hi > lo)) return;
    uint16_t table[grey_levels];
    const double top = std::trunc(hi);
    for (int32_t i = 0; i < grey_levels; ++i) {
        if (i <= lo)
            table[i] = 0;
        else if (i >= top)
            table[i] = 255;
        else
            table[i] = static_cast<uint16_t>(std::clamp((i - lo) / (hi - lo) * 255.0, 0.0, 255.0));
    }
    apply_table(pixels, rows, cols, table);
}

void stretch_clamped(uint16_t *pixels, int32_t rows, int32_t cols, double lo, double hi) {
    if (!valid_image(pixels, rows, cols) || !(hi > lo)) return;
    // The bounds are clamped before truncation so the comparisons below stay finite. The divisor
    // still uses the unclamped hi - lo.
    const double ilo = std::trunc(std::clamp(lo, -1.0e9, 1.0e9));
    const double ihi = std::trunc(std::clamp(hi, -1.0e9, 1.0e9));
    uint16_t table[grey_levels];
    // The table scales by 256 and clamps. For lo 50 and hi 200, grey 125 gives 128, and grey 200
    // gives 256, stored as 255.
    for (int32_t i = 0; i < grey_levels; ++i) {
        if (i < ilo)
            table[i] = 0;
        else if (i > ihi)
            table[i] = 255;
        else
            table[i] =
                static_cast<uint16_t>(std::clamp(std::trunc((i - ilo) * 256.0 / (hi - lo)), 0.0, 255.0));
    }
    apply_table(pixels, rows, cols, table);
}

void auto_contrast_stretch(uint16_t *pixels, int32_t rows, int32_t cols, double x, bool linear,
                           const int32_t *histogram, int32_t n) {
    if (!valid_image(pixels, rows, cols) || histogram == nullptr || n <= 0) return;
    int32_t lo = 0, hi = 0;
    if (percentile_cuts(histogram, n, x, static_cast<int64_t>(rows) * cols, &lo, &hi) < 0) return;
    // Coinciding or crossed cuts, as in a flat image, leave the pixels unchanged.
    if (hi <= lo) return;
    if (linear)
        stretch_linear(pixels, rows, cols, lo, hi);
    else
        stretch_clamped(pixels, rows, cols, lo, hi);
}

}  // namespace anpr
