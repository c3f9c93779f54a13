// Binarizer: see binarizer.h for the map and the notes.
#include "imgproc/binarizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "imgproc/threshold_global.h"
#include "imgproc/threshold_local.h"

namespace anpr {

namespace {

// Character heights below ramp_low and above ramp_high take the ramp's ends.
constexpr float ramp_low = 10.0f;
constexpr float ramp_high = 100.0f;

// lo at h = 10 rising linearly to hi at h = 100, flat outside.
float ramp(float h, float lo, float hi) {
    if (h < ramp_low) return lo;
    if (h > ramp_high) return hi;
    // Straight line through (10, lo) and (100, hi); for lo 5 and hi 25 the slope is 20 / 90, so h
    // = 55 gives 0.222 * 55 + 5 - 2.22 = 15.
    const float s = (hi - lo) / (ramp_high - ramp_low);
    return s * h + lo - s * ramp_low;
}

// Truncates toward zero with saturation: 2147483520 is the largest float below 2^31, so anything
// at or above it gives INT32_MAX, and NaN gives 0 instead of an undefined conversion.
int32_t truncate_level(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

// Without a margin ext_window equals rect and the window starts at 0,0 of the copy; with one, each
// side grows by mean_char_height but stops at the image edge, e.g. width 100, x1 95, margin 10
// gives an extended right edge of 99, and a negative x0 gives an extended left edge of 0.
void Binarizer::set_window(int32_t image_height, int32_t image_width, const int32_t rect[4],
                           bool use_margin) {
    std::copy(rect, rect + 4, window);
    std::copy(rect, rect + 4, ext_window);
    int32_t left = 0, top = 0;
    if (use_margin) {
        const int64_t m = std::max(mean_char_height, 0);
        const int64_t x0 = rect[0], x1 = rect[1], y0 = rect[2], y1 = rect[3];
        left = static_cast<int32_t>(x0 < m ? x0 : m);
        top = static_cast<int32_t>(y0 < m ? y0 : m);
        const int64_t right = x1 + m < image_width ? m : image_width - 1 - x1;
        const int64_t bottom = y1 + m < image_height ? m : image_height - 1 - y1;
        ext_window[0] = static_cast<int32_t>(x0 - left);
        ext_window[1] = static_cast<int32_t>(x1 + right);
        ext_window[2] = static_cast<int32_t>(y0 - top);
        ext_window[3] = static_cast<int32_t>(y1 + bottom);
    }
    // Position of the window inside the copy: left and top are the margins actually added, and the
    // right and bottom entries are the window's far edges in copy coordinates, e.g. x0 20, margin
    // 10 puts the window's left column at copy column 10.
    window_in_copy[0] = left;
    window_in_copy[1] = window[1] - ext_window[0];
    window_in_copy[2] = top;
    window_in_copy[3] = window[3] - ext_window[2];
}

// With both buffers empty and no recorded source, the next prepare_window_copy always refills the
// copy.
void Binarizer::forget_window_copy() {
    window_copy.release();
    output.release();
    copy_source = nullptr;
}

int32_t Binarizer::prepare_window_copy(const uint16_t *source, int32_t image_height, int32_t image_width,
                                       const int32_t rect[4], bool use_margin) {
    // The previous extended window is saved before set_window overwrites it, so a change of window
    // can be detected below.
    int32_t old[4];
    std::copy(ext_window, ext_window + 4, old);
    set_window(image_height, image_width, rect, use_margin);
    const bool changed = !std::equal(old, old + 4, ext_window) || source != copy_source ||
                         image_height != copy_height || image_width != copy_width;
    if (window_copy.data == nullptr || changed) {
        window_copy.release();
        copy_source = nullptr;
        // On failure copy_source stays null and output is dropped, so the next call retries the
        // copy instead of reusing a stale one.
        if (window_copy.fill(source, image_height, image_width, ext_window) == nullptr) {
            output.release();
            return imgproc_no_memory;
        }
        copy_source = source;
        copy_height = image_height;
        copy_width = image_width;
        ++copies_made;
    }
    // Output is sized by copying window_copy; an allocation failure is turned into a status rather
    // than escaping as an exception.
    if (output.data == nullptr || changed) {
        // Same size as the copy; its pixels are overwritten by the method.
        try {
            output = window_copy;
        } catch (const std::bad_alloc &) {
            output.release();
            return imgproc_no_memory;
        }
    }
    return imgproc_ok;
}

void Binarizer::write_back(uint16_t *destination, int32_t image_height, int32_t image_width,
                           const int32_t rect[4]) const {
    // Walks the rect clipped to the image and reads the matching output pixel offset by the
    // window's place in the copy; e.g. rect[0] = -3 starts at image column 0 and output column
    // left + 3, and positions beyond the output are skipped.
    if (destination == nullptr || output.data == nullptr) return;
    const int32_t left = window_in_copy[0], top = window_in_copy[2];
    const int32_t x_from = std::max(rect[0], 0), x_to = std::min(rect[1], image_width - 1);
    const int32_t y_from = std::max(rect[2], 0), y_to = std::min(rect[3], image_height - 1);
    for (int32_t y = y_from; y <= y_to; ++y) {
        const int64_t oy = int64_t(top) + y - rect[2];
        if (oy < 0 || oy >= output.rows) continue;
        for (int32_t x = x_from; x <= x_to; ++x) {
            const int64_t ox = int64_t(left) + x - rect[0];
            if (ox < 0 || ox >= output.cols) continue;
            destination[size_t(y) * image_width + x] = output.data[oy * output.cols + ox];
        }
    }
}

// h is half the mean character height; every branch except the automatic one ends in a ramp over h
// or a fixed formula of h.
void Binarizer::set_threshold_level(int32_t level_percent) {
    const float h = static_cast<float>(mean_char_height) * 0.5f;
    const float level = threshold_level;
    const int32_t a = level_percent;
    auto automatic = [&]() {
        // d is the gap between the two grey levels, or -1 when either is unknown; a positive gap
        // ramps 5 to 25, otherwise the fixed automatic level 20 is used.
        const int32_t d = grey_level_1 >= 0 && grey_level_2 >= 0 ? std::abs(grey_level_1 - grey_level_2) : -1;
        return d > 0 ? ramp(h, 5.0f, 25.0f) : automatic_threshold_level;
    };
    if (a == level_percent_automatic) {
        threshold_level = automatic();
    } else if (a == level_percent_global) {
        if (h > 15.0f) {
            // Percent 100 with h above 15: 15 up to h = 20, then rising by 1/16 per unit, e.g. h =
            // 60 gives 3.75 + 13.75 = 17.5, capped at 20 beyond h = 100.
            threshold_level = h < 20.0f ? 15.0f : h > 100.0f ? 20.0f : 0.0625f * h + 15.0f - 0.0625f * 20.0f;
        } else {
            threshold_level = level < 0.0f ? automatic() : ramp(h, level * 1.0f, level * 1.25f);
        }
    } else if (level < 0.0f) {
        threshold_level = automatic();
    } else if (a > level_percent_global) {
        // Percent 200 is handled separately because 200 - a would be zero; e.g. percent 150 with
        // level 10 gives 100 * 10 / 50 = 20, kept within 20..40, then ramped from 15 to 25.
        float e = a == 200 ? 2.5f * level : 100.0f * level / static_cast<float>(200 - a);
        if (e < 20.0f) e = 20.0f;
        if (e > 40.0f) e = 40.0f;
        threshold_level = ramp(h, e * 75.0f * 0.01f, e * 125.0f * 0.01f);
    } else {
        // The int64_t subtraction keeps 100 - a from overflowing for very negative percents; e.g.
        // percent 50 with level 4 gives 8, capped at 10.
        float e = 100.0f * level / static_cast<float>(100 - int64_t(a));
        if (e > 10.0f) e = 10.0f;
        threshold_level = ramp(h, e * 75.0f * 0.01f, e * 125.0f * 0.01f);
    }
}

int32_t Binarizer::binarize() {
    if (src == nullptr || dst == nullptr || height <= 0 || width <= 0) return imgproc_bad_argument;
    int32_t rect[4];
    std::copy(window, window + 4, rect);
    const int32_t x0 = rect[0], x1 = rect[1], y0 = rect[2], y1 = rect[3];
    // The window may extend past the image but must overlap it and not be inverted.
    if (x0 > x1 || y0 > y1 || x1 < 0 || y1 < 0 || x0 >= width || y0 >= height) return imgproc_bad_argument;
    const int32_t radius = std::max(mean_char_height / 2, binarize_min_local_radius);

    switch (method) {
        case binarize_band_method:
            // An unset band leaves the destination and out_lo/out_hi untouched.
            if (band_lo == -1) return imgproc_ok;
            binarize_band(dst, src, height, width, y0, y1, x0, x1, band_lo, band_hi);
            out_lo = band_lo;
            out_hi = band_hi;
            return imgproc_ok;
        case binarize_auto_method:
            return binarize_auto(dst, src, height, width, x0, x1, y0, y1, &out_lo, &out_hi) < 0
                       ? imgproc_bad_argument
                       : imgproc_ok;
        case binarize_otsu_method:
        case binarize_kapur_method:
            return binarize_global(dst, src, height, width, y0, y1, x0, x1, &out_lo, &out_hi, method) < 0
                       ? imgproc_bad_argument
                       : imgproc_ok;
        case binarize_adaptive_method: {
            // n serves both as the window size and, converted to float, as the level of the
            // adaptive threshold.
            const int32_t n = mean_char_height / 2 + 1;
            return adaptive_threshold_window(src, height, width, std::max(x0, 0), std::min(x1, width - 1),
                                             std::max(y0, 0), std::min(y1, height - 1), dst, n,
                                             static_cast<float>(n));
        }
        case binarize_background_method:
        case binarize_plain_background_method:
        case binarize_phansalkar_method:
        case binarize_niblack_method: {
            // The Phansalkar constants replace the stored levels, and they stay in the record
            // after this call.
            if (method == binarize_phansalkar_method) {
                threshold_level = phansalkar_k;
                second_level = phansalkar_r;
            }
            int32_t status =
                prepare_window_copy(src, height, width, rect, method == binarize_phansalkar_method);
            if (status != imgproc_ok) return status;
            const int32_t rows = window_copy.rows, cols = window_copy.cols;
            if (method == binarize_phansalkar_method) {
                status = binarize_phansalkar(output.data, rows, cols, window_copy.data, radius,
                                             threshold_level, second_level, true);
            } else if (method == binarize_niblack_method) {
                // Output holds the copied window pixels at this point; it is zeroed before Niblack
                // runs.
                std::fill(output.data, output.data + size_t(rows) * cols, uint16_t(0));
                status = binarize_niblack(output.data, rows, cols, window_copy.data, radius, 0.0, 0.0, true);
            } else {
                const int32_t mode =
                    method == binarize_background_method ? background_mode_box_mean : background_mode_none;
                status = subtract_background(window_copy.data, output.data, rows, cols, background_value,
                                             mode, radius, truncate_level(threshold_level));
            }
            if (status != imgproc_ok) return status;
            // The window is written back only when the method succeeded, so a failure leaves the
            // destination as it was.
            write_back(dst, height, width, rect);
            return imgproc_ok;
        }
        case binarize_peaks_method:
            return binarize_histogram_peaks(dst, src, height, width, y0, y1, x0, x1, histogram_peaks_spare,
                                            &out_lo, &out_hi);
        default:
            return imgproc_ok;
    }
}

}  // namespace anpr
