// Local threshold methods and background subtraction: thresholds that
// follow each pixel's neighbourhood.
//
// Local statistics (rank filter mean and variance)
//   binarize_phansalkar        Phansalkar's method on a contrast-stretched copy
//   binarize_niblack           mean + k x standard deviation - offset
//   sqrt_in_place              variance -> standard deviation
//
// Integral images and box means
//   integral_image             plain running sums
//   integral_image_in_range    sums of the values inside a grey range
//   box_mean                   box mean of every pixel
//   box_mean_roi               the same inside a rectangle
//
// Background subtraction and adaptive threshold
//   subtract_background        c where src > background - threshold, else 0
//   subtract_background_bands  the same in a given number of row bands
//   subtract_background_roi    the same inside a rectangle, caller's integral
//   adaptive_threshold         Bradley and Roth on an integral image
//   adaptive_threshold_window  the same on a window of a larger image
//
// Notes
//   1. Box means keep the tuned box: rows top + 1..bottom and columns
//      left + 1..right with top = max(y - ry - 1, 0) and left likewise, so the
//      first row and column of the image never enter a box and a box at the
//      top or left edge is one shorter on that side.  A box of zero area (an
//      image one pixel high or wide) has mean 0: the area is tested before
//      dividing, so no NaN is ever converted to an integer.
//   2. The box sum is taken in exact 32-bit modular arithmetic from the
//      integral image and only then converted to single precision, so the
//      mean stays exact on large images whose sums exceed a float's 24-bit
//      mantissa.  The modular difference is exact whenever one box holds
//      fewer than 16.8 million pixels, even after the running sums wrap.
//   3. Background subtraction maps the difference pixel - background,
//      clamped to -255 .. 512, through a 768-entry table (c above
//      -threshold, else 0); grey values above 255 only reach its ends.  The
//      table is computed per pixel, not stored, so that rows vectorise.
//      Mode 1 estimates the background by the box mean; any other mode keeps
//      the image itself as its background (every pixel maps to table[255]).
//   4. Phansalkar's R must be positive and the methods need a radius the rank
//      filter accepts; otherwise they refuse (imgproc_bad_argument) and leave
//      dst untouched.  A tiny negative variance never reaches a square root:
//      the rank filter already raises it to 0.
//   5. Integral images are rows x cols uint32; every size is checked before
//      allocating and a failed allocation returns imgproc_no_memory.
//   6. box_mean without an integral, and subtract_background, need none: they
//      keep per-column sums of the rows in the box and their running sum along
//      the row (a few rows of memory instead of a whole-image buffer), with
//      the same modular sums and the same float division, so every mean is
//      the one the integral gives.  subtract_background uses each row of
//      means as soon as it is made.
//   7. The rank filters of Phansalkar and Niblack run on the calling thread
//      for images below threaded_rank_min_pixels (starting workers for a
//      smaller window costs about what they save; the large windows of
//      large photos, with kernels to match, take about a third of the wall
//      time on four); the filter's rows are independent, so the result is the
//      same with any number of workers.  One filter pass gives both the mean
//      and the variance.
//   8. Whole-image box means (subtract_background, box_mean without an
//      integral) are made in row bands (row_bands.h: images from
//      threaded_band_min_pixels up, local_max_threads bands, one thread
//      each).  A band builds its first row's box afresh from the image, and
//      the column sums are modular 32-bit integers, equal whichever rows
//      entered and left them on the way, so every band computes exactly the
//      means of one pass over the whole image.
#pragma once

#include <cstdint>

#include "imgproc/float_image.h"
#include "imgproc/imgproc_status.h"

namespace anpr {

// Phansalkar's constants: the exponential's weight p and its decay q.
constexpr double phansalkar_p = 2.0;
constexpr double phansalkar_q = 10.0;
constexpr double niblack_default_k = 0.2;
constexpr int32_t background_table_size = 768;
constexpr int32_t background_table_offset = 255;
constexpr int32_t background_mode_box_mean = 1;
constexpr int32_t background_mode_none = 2;  // the image is its own background
constexpr int64_t threaded_rank_min_pixels = int64_t(1) << 16;

int32_t binarize_phansalkar(uint16_t *dst, int32_t rows, int32_t cols, const uint16_t *src, double radius,
                            double k, double r, bool ink_dark);
// k = 0 selects +0.2 when ink is dark, -0.2 otherwise; offset is truncated.
int32_t binarize_niblack(uint16_t *dst, int32_t rows, int32_t cols, const uint16_t *src, double radius,
                         double k, double offset, bool ink_dark);
void sqrt_in_place(floatImage *image);

int32_t integral_image(const uint16_t *src, int32_t rows, int32_t cols, uint32_t *integral);
// Counts only lo <= v <= hi; with replacement >= 0 a counted pixel counts as it.
int32_t integral_image_in_range(const uint16_t *src, int32_t rows, int32_t cols, uint32_t *integral,
                                int32_t lo, int32_t hi, int32_t replacement);

// integral may be null: the means are then streamed (notes 6 and 8).
int32_t box_mean(const uint16_t *src, int32_t rows, int32_t cols, uint16_t *dst, int32_t rx, int32_t ry,
                 const uint32_t *integral = nullptr);
int32_t box_mean_roi(const uint16_t *src, int32_t rows, int32_t cols, uint16_t *dst, int32_t rx, int32_t ry,
                     const uint32_t *integral, int32_t x0, int32_t x1, int32_t y0, int32_t y1);

// src and dst must not overlap.  The box radius of mode 1 is window / 2 + 1.
// Large images are split into row bands on threads of their own (note 8).
int32_t subtract_background(const uint16_t *src, uint16_t *dst, int32_t rows, int32_t cols, uint16_t c,
                            int32_t mode, int32_t window, int32_t threshold);
// subtract_background in `bands` row bands (clamped to 1 .. rows and to the
// rank filter's rank_filter_max_threads), each on a thread of its own; the
// output does not depend on `bands`.
int32_t subtract_background_bands(const uint16_t *src, uint16_t *dst, int32_t rows, int32_t cols, uint16_t c,
                                  int32_t mode, int32_t window, int32_t threshold, int32_t bands);
int32_t subtract_background_roi(const uint16_t *src, uint16_t *dst, int32_t rows, int32_t cols, uint16_t c,
                                int32_t rx, int32_t ry, int32_t threshold, const uint32_t *integral,
                                int32_t x0, int32_t x1, int32_t y0, int32_t y1);

int32_t adaptive_threshold(const uint16_t *src, int32_t rows, int32_t cols, uint16_t *dst, int32_t window,
                           float percent);
int32_t adaptive_threshold_window(const uint16_t *src, int32_t height, int32_t width, int32_t x0, int32_t x1,
                                  int32_t y0, int32_t y1, uint16_t *dst, int32_t window, float percent);

}  // namespace anpr
