// Binarizer: the one front end that turns a window of the grey image into
// ink (0) and background (255) by one of ten methods.
//
// Record
//   Binarizer                        source, destination, window, method and
//                                    parameters, two window work images
// Window handling
//   Binarizer::set_window            window, margin-grown ext_window, and where
//                                    the window lies inside the copy
//   Binarizer::prepare_window_copy   copies ext_window unless the same window of
//                                    the same source is already held
//   Binarizer::forget_window_copy    drops the copy (the source pixels changed)
//   Binarizer::write_back            the window of output into the destination
// Levels and methods
//   Binarizer::set_threshold_level   level of methods 5 and 6 from a percent
//   Binarizer::binarize              runs the selected method
//
// Methods: 0 grey band, 1 automatic global (Huang, Kapur or Otsu), 2 Otsu,
// 3 Kapur, 4 adaptive on an integral image, 5 background subtraction (box
// mean), 6 background subtraction without a background estimate, 7 Phansalkar,
// 8 Niblack, 9 histogram peaks.  Any other number does nothing.
//
// Notes
//   1. Methods 5 to 8 work on a copy of the window (grown by the mean
//      character height on each side for method 7) and write the window back.
//      Repeated attempts on one candidate reuse the copy.  The copy is made
//      again when the window, the source pointer or the image size changes;
//      a caller that rewrites the pixels under the same pointer (a new picture
//      in a reused buffer) calls forget_window_copy first.
//   2. Positions of a window that lie outside the image are never read from
//      or written to the image: the copy repeats the nearest edge pixel there
//      and write_back skips them.  A null source or destination, an empty
//      image or an inverted window makes binarize do nothing and return
//      imgproc_bad_argument.
//   3. Methods 0 and 9 leave the last column and row of the window as they
//      were (their windows are half-open); the other methods cover the window.
//   4. set_threshold_level: a percent other than -1 derives the level from
//      the current one.  When the current level is unset (negative) and the
//      rule would use it, the automatic level is used instead: a negative
//      level would make background pixels slightly brighter than their mean
//      count as ink.
//   5. The level is truncated toward zero for methods 5 and 6, saturating, so
//      a NaN or huge level cannot make an undefined conversion.
#pragma once

#include <cstdint>

#include "imgproc/imgproc_status.h"
#include "imgproc/inline_stacks.h"

namespace anpr {

constexpr int32_t binarize_band_method = 0;
constexpr int32_t binarize_auto_method = 1;
constexpr int32_t binarize_otsu_method = 2;
constexpr int32_t binarize_kapur_method = 3;
constexpr int32_t binarize_adaptive_method = 4;
constexpr int32_t binarize_background_method = 5;
constexpr int32_t binarize_plain_background_method = 6;
constexpr int32_t binarize_phansalkar_method = 7;
constexpr int32_t binarize_niblack_method = 8;
constexpr int32_t binarize_peaks_method = 9;

// Local methods use a radius of half the character height, at least this.
constexpr int32_t binarize_min_local_radius = 5;
constexpr float phansalkar_k = 0.25f;
constexpr float phansalkar_r = 0.5f;
constexpr int32_t histogram_peaks_spare = 25;
// The automatic threshold level when no grey levels are known.
constexpr float automatic_threshold_level = 20.0f;
// Level percents with a rule of their own.
constexpr int32_t level_percent_automatic = -1;
constexpr int32_t level_percent_global = 100;

struct Binarizer {
    const uint16_t *src = nullptr;
    uint16_t *dst = nullptr;
    int32_t height = 0;
    int32_t width = 0;
    int32_t out_lo = -1;
    int32_t out_hi = -1;
    int32_t band_lo = -1;
    int32_t band_hi = -1;
    int32_t window[4] = {-1, -1, -1, -1};          // x0, x1, y0, y1 inclusive
    int32_t ext_window[4] = {-1, -1, -1, -1};      // x0, x1, y0, y1 inclusive
    int32_t window_in_copy[4] = {-1, -1, -1, -1};  // left, right, top, bottom
    int32_t method = -1;
    AUTO_MATRIX window_copy;
    AUTO_MATRIX output;
    int32_t grey_level_1 = -1;
    int32_t grey_level_2 = -1;
    int32_t mean_char_height = 0;
    float threshold_level = -1.0f;
    float second_level = -1.0f;

    // What the copy was taken from (note 1) and how often it was taken.
    const uint16_t *copy_source = nullptr;
    int32_t copy_height = 0;
    int32_t copy_width = 0;
    int32_t copies_made = 0;

    void set_window(int32_t image_height, int32_t image_width, const int32_t rect[4], bool use_margin);
    // imgproc_ok, or imgproc_no_memory when the copy could not be made.
    int32_t prepare_window_copy(const uint16_t *source, int32_t image_height, int32_t image_width,
                                const int32_t rect[4], bool use_margin);
    void forget_window_copy();
    void write_back(uint16_t *destination, int32_t image_height, int32_t image_width,
                    const int32_t rect[4]) const;
    void set_threshold_level(int32_t level_percent);
    // imgproc_ok (also for a method number that does nothing) or a negative code.
    int32_t binarize();
};

}  // namespace anpr
