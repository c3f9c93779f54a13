// Shared pieces of the tone, threshold, crop, border and arithmetic routines
// of the image library.
//
// Contents
//   Rounding     round_half_even, clamp_byte
//   Checks       require_image, require_bits, require_8_or_24
//   Histograms   find_histogram_bounds, take_from_low, take_from_high
//   Images       bytes_to_mono, new_like, clip_fill_rect
//
// Notes
//   1. Round is to nearest with halves to even, taken in extended precision
//      (the rounding mode of the floating-point unit is left at its default).
//   2. These helpers are internal to the library (hidden visibility,
//      namespace anpr::dibproc); the public routines validate their
//      arguments before they call them.  No helper here may share a name
//      with one of another internal header of this folder: two inline
//      functions of one name and different bodies would be merged by the
//      linker (hence round_half_even, not round_even).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "anpr_dib.h"
#include "dib/dib_internal.h"

namespace anpr::dibproc {

inline constexpr const char *msg_need_8_bits = "This operation requires 8 bits images !";
inline constexpr const char *msg_need_1_bits = "This operation requires 1 bits per pixel images";
inline constexpr const char *msg_invalid_crop = "Invalid crop area!";
inline constexpr const char *msg_invalid_argument = "Invalid argument !";
inline constexpr const char *msg_invalid_rect = "Invalid rect !";

// Nearest integer, halves to even, as a long double (note 1).
inline long double round_half_even(long double v) {
    return std::nearbyint(v);
}
// round_half_even limited to the 32-bit range (NaN gives 0).
inline int32_t round_i32(long double v) {
    if (!(v == v)) return 0;
    long double r = std::nearbyint(v);
    if (r > 2147483647.0L) return std::numeric_limits<int32_t>::max();
    if (r < -2147483648.0L) return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}
inline uint8_t clamp_byte(long double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return uint8_t(v);
}
inline uint8_t clamp_byte_i(int64_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : uint8_t(v);
}

// Raises "No image !" unless the image holds a block with rows.
void require_image(const TDIB &image);
// Raises "This operation requires <bits> bit per pixel bitmap !" (and "No
// image !" first) unless the image has that depth.
void require_bits(const TDIB &image, int32_t bits);
// 8 or 24 bits, else the 8-bit message.
void require_8_or_24(const TDIB &image);

// First and last index whose count is above value; each left as it was when
// there is none.
void find_histogram_bounds(const THistoValues &hist, int64_t value, int32_t &first, int32_t &last);

// Takes pixels one at a time from the darkest (lightest) level upward
// (downward), emptying hist as it goes, until `wanted` pixels are taken or
// the levels are exhausted; adds the levels to sum and the pixels to count.
void take_from_low(THistoValues &hist, int64_t wanted, long double &sum, int64_t &count);
void take_from_high(THistoValues &hist, int64_t wanted, long double &sum, int64_t &count);

// Replaces an 8-bit image by a 1-bit one of the same size and resolutions:
// every non-zero byte a set bit; entry 0 black, entry 1 white.
void bytes_to_mono(TDIB &image);

// A new image of the size, format, resolutions and colour table of `image`.
std::unique_ptr<TDIB> new_like(const TDIB &image, int32_t width, int32_t height);

// Sets every pixel of the rectangle (inclusive, clipped to the image) to
// value with the image's accessor; nothing when the clipped rectangle is
// empty.
void clip_fill_rect(TDIB &image, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t value);

}  // namespace anpr::dibproc
