// Shared pieces of the analysis routines (counters, profiles, histogram
// tools, drawing, bounds, outline, thinning, box means, wires): messages,
// rounding, checked arithmetic and row access.
//
// Contents
//   Messages     msg_* texts raised by the analysis routines (the texts
//                the tone routines raise too come from tone_support.h)
//   Numbers      round_even, checked_add32, checked_mul32, new_int_array
//   Rows         require_depth, row_of, gray24_at, is_inside
//
// Notes
//   1. Round is to the nearest with halves to even, taken from a long double
//      (the extended precision of the routines); values that do not fit 32
//      bits raise "Integer overflow".
//   2. The helpers live in a namespace of their own: other units of the
//      folder keep helpers of the same names with other meanings, and inline
//      functions of one name must be one function.
//   3. Arrays handed to callers are made with new[] and zero-filled, so
//      TDIB::FreeHist gives them back with delete[].
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "anpr_dib.h"
#include "dib/dib_internal.h"
#include "dib/gray_weights.h"
#include "dibproc/tone_support.h"

namespace anpr::dibproc::analysis {

using anpr::dib::raise;
using anpr::dib::raise_depth;

inline constexpr const char *msg_unsupported_depth = "Unsupported bit depth...";
using anpr::dibproc::msg_invalid_rect;
inline constexpr const char *msg_invalid_start_line = "Invalid start line";
inline constexpr const char *msg_invalid_end_line = "Invalid end line";
inline constexpr const char *msg_invalid_start_column = "Invalid start column";
inline constexpr const char *msg_invalid_end_column = "Invalid end column";
inline constexpr const char *msg_invalid_histo_size = "Invalid histo size";
inline constexpr const char *msg_invalid_histo = "Invalid histo !";
inline constexpr const char *msg_negative_histo = "Invalid negative histo value !";
inline constexpr const char *msg_histo_too_large = "Histo value too large !";
inline constexpr const char *msg_hist_height = "Hist size different than Height !";
inline constexpr const char *msg_hist_width = "Hist size different than Width !";
inline constexpr const char *msg_shift_depth = "Bit depht not supported for ShiftLine !";
inline constexpr const char *msg_zero_step = "Invalid step !";
inline constexpr const char *msg_too_small = "Image too small !";
inline constexpr const char *msg_invalid_radius = "Invalid radius !";
inline constexpr const char *msg_same_size = "This operation requires same size bitmaps !";
inline constexpr const char *msg_same_depth = "This operation requires same bit per pixel bitmap !";
inline constexpr const char *msg_overflow = anpr::dib::msg_overflow;
inline constexpr const char *msg_out_of_range = anpr::dib::msg_out_of_range;

inline int32_t round_even(long double v) {
    long double r = std::rint(v);
    if (!(r >= -2147483648.0L && r <= 2147483647.0L)) raise(msg_overflow);
    return static_cast<int32_t>(r);
}

inline int32_t checked_add32(int32_t a, int32_t b) {
    int32_t r;
    if (__builtin_add_overflow(a, b, &r)) raise(msg_overflow);
    return r;
}
inline int32_t checked_sub32(int32_t a, int32_t b) {
    int32_t r;
    if (__builtin_sub_overflow(a, b, &r)) raise(msg_overflow);
    return r;
}
inline int32_t checked_mul32(int32_t a, int32_t b) {
    int32_t r;
    if (__builtin_mul_overflow(a, b, &r)) raise(msg_overflow);
    return r;
}

// A zero-filled array of n 32-bit entries for a caller (note 3).
inline PIntArray new_int_array(int64_t n) {
    if (n < 1 || n > (int64_t(1) << 30)) raise(msg_overflow);
    return new int32_t[size_t(n)]();
}

inline int32_t width_of(const TDIB &image) {
    return int32_t(image.GetWidth());
}
inline int32_t height_of(const TDIB &image) {
    return int32_t(image.GetHeight());
}
inline bool is_inside(const TDIB &image, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < int64_t(image.GetWidth()) && y < int64_t(image.GetHeight());
}
inline void require_depth(const TDIB &image, int32_t bits) {
    if (image.GetBitCount() != bits) raise_depth(bits);
}
// Row y, top first.
inline uint8_t *row_of(const TDIB &image, int32_t y) {
    return image.LineBits()[y];
}
// Weighted grey of the 24-bit pixel x of a row (blue, green, red bytes).
inline uint8_t gray24_at(const uint8_t *row, int64_t x) {
    const uint8_t *p = row + 3 * x;
    return anpr::dib::weighted_gray(p[2], p[1], p[0]);
}

}  // namespace anpr::dibproc::analysis
