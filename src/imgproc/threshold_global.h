// Global threshold methods: one threshold for a whole window, chosen from
// its 256-bin grey histogram.
//
// Threshold selectors (histogram of 256 counts -> threshold t, -1 for none;
// a pixel v is background when v > t)
//   threshold_otsu         between-class variance, ties to the later value
//   threshold_kapur        maximum entropy, first maximum
//   threshold_moments      moment preservation
//   threshold_yen          Yen's criterion, first maximum
//   threshold_huang        fuzzy entropy, first minimum
//   threshold_percentile   first value whose cumulative count exceeds N x f
//
// Window binarisation (ink 0, background 255)
//   binarize_global            histogram of an inclusive window, selector by
//                              method number, then thresholding
//   binarize_auto              Huang, Kapur or Otsu by the distance of the
//                              histogram's two modes
//   histogram_modes            histogram of a half-open window and its modes
//   binarize_band              a grey band is ink (half-open window)
//   binarize_histogram_peaks   the most populous peak becomes background
//
// Point rotation (tilt and slant correction of characters)
//   rotate_point_y, rotate_point_x
//
// Notes
//   1. binarize_global and the thresholding of binarize_auto read their window
//      inclusively; histogram_modes, binarize_band and binarize_histogram_peaks
//      stop before the last row and column.  Callers rely on the difference
//      (the last row and column of a method-0 or method-9 window keep their
//      previous destination values), so it is kept.
//   2. Windows are clipped to the image before anything is read or written; a
//      window that clips to nothing writes nothing.  Pixel values above 255
//      count in bin 255, so no histogram is indexed out of range.
//   3. The selectors never divide by zero: an empty histogram gives -1 from
//      Kapur, Moments, Yen, Huang and Percentile, and 254 from Otsu (whose
//      score is 0 throughout).  A histogram of one grey value gives 254 from
//      Otsu, 0 from Kapur and -1 from the others.
//   4. binarize_histogram_peaks settles what the peaks leave open: with no
//      peak the window becomes background (no band), with one peak the second
//      peak is taken equal to the first, and an empty window is left alone.
//      At most histogram_peak_slots peaks are recorded.
//   5. binarize_global refuses a method number outside 2..7: it writes
//      nothing and returns -1 (a threshold t + 1 is never below 0).
//   6. The image library has an Otsu of its own (CalcOtsuThreshold in
//      dibproc/dib_thresholds.cpp).  Both are kept: this one serves the
//      engine's 16-bit windows and answers 254 for an empty or one-level
//      histogram, scanning levels 1..254 and taking the last of equal
//      scores; the library's works on a TDIB's 64-bit histogram, takes the
//      first of equal scores and answers 128 for an empty histogram.  Each
//      side's callers rely on its answers, and this folder lies below the
//      image library's processing, which throws where the engine returns
//      codes.
#pragma once

#include <cstdint>

#include "imgproc/histogram_peaks.h"
#include "imgproc/imgproc_status.h"

namespace anpr {

constexpr uint16_t ink_value = 0;
constexpr uint16_t background_value = 255;

// Method numbers of binarize_global.
constexpr int32_t global_otsu = 2;
constexpr int32_t global_kapur = 3;
constexpr int32_t global_percentile = 4;
constexpr int32_t global_yen = 5;
constexpr int32_t global_huang = 6;
constexpr int32_t global_moments = 7;

constexpr float global_percentile_fraction = 0.3f;
// binarize_auto: the modes lie at least this far apart; below the first
// distance Huang is used, above the second Otsu, in between Kapur.
constexpr int32_t auto_mode_distance = 25;
constexpr int32_t auto_huang_below = 60;
constexpr int32_t auto_otsu_above = 100;
// binarize_histogram_peaks: peaks closer than this are treated as one
// population; the band then grows until it holds this share of the window.
constexpr int32_t peaks_apart = 50;
constexpr int32_t peaks_band_percent = 75;
constexpr int32_t histogram_peak_slots = 100;

int32_t threshold_otsu(const uint32_t histogram[grey_levels]);
int32_t threshold_kapur(const uint32_t histogram[grey_levels]);
int32_t threshold_moments(const uint32_t histogram[grey_levels]);
int32_t threshold_yen(const uint32_t histogram[grey_levels]);
int32_t threshold_huang(const uint32_t histogram[grey_levels]);
int32_t threshold_percentile(const uint32_t histogram[grey_levels], int32_t n, float fraction);

// Returns t + 1 for the threshold t used (so 0..255 plus 0 for t = -1), or -1
// for bad arguments (nothing written).  out_lo = t + 1, out_hi = 256; either
// may be null.
int32_t binarize_global(uint16_t *dst, const uint16_t *src, int32_t height, int32_t width, int32_t y0,
                        int32_t y1, int32_t x0, int32_t x1, int32_t *out_lo, int32_t *out_hi, int32_t method);

// Returns what binarize_global returns for the method chosen.
int32_t binarize_auto(uint16_t *dst, const uint16_t *src, int32_t height, int32_t width, int32_t x0,
                      int32_t x1, int32_t y0, int32_t y1, int32_t *out_lo, int32_t *out_hi);

struct histogram_modes_result {
    uint32_t max_count = 0;
    int32_t mode1 = 0;
    int32_t mode2 = 0;
    int64_t sum = 0;
    int32_t mean = 0;  // round_half_up(sum / inclusive window area), 0 for no area
};

// Counts the half-open window into histogram (grey_levels entries) and
// finds its modes.  Returns imgproc_ok or imgproc_bad_argument.
int32_t histogram_modes(const uint16_t *src, int32_t height, int32_t width, int32_t y0, int32_t y1,
                        int32_t x0, int32_t x1, uint32_t histogram[grey_levels], int32_t min_distance,
                        histogram_modes_result *out);

// dst = 0 where lo <= src <= hi, else 255, over the half-open window.
// Returns imgproc_ok or imgproc_bad_argument.
int32_t binarize_band(uint16_t *dst, const uint16_t *src, int32_t height, int32_t width, int32_t y0,
                      int32_t y1, int32_t x0, int32_t x1, int32_t lo, int32_t hi);

// Reports the threshold T in out_lo (out_hi = 256).  Returns imgproc_ok, also
// for an empty window, which is left alone (outputs untouched), or
// imgproc_bad_argument.
int32_t binarize_histogram_peaks(uint16_t *dst, const uint16_t *src, int32_t height, int32_t width,
                                 int32_t y0, int32_t y1, int32_t x0, int32_t x1, int32_t spare,
                                 int32_t *out_lo, int32_t *out_hi);

int32_t rotate_point_y(int32_t x, int32_t y, float c, float s, int32_t cx, int32_t cy);
int32_t rotate_point_x(int32_t x, int32_t y, float c, float s, int32_t cx, int32_t cy);

}  // namespace anpr
