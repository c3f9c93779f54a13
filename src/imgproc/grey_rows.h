// Colour to grey: the weighted sum the engine reads every colour picture
// with, for one colour and for whole rows of packed pixels.
//
// Operations
//   grey_of_rgb        0.2989 R + 0.587 G + 0.114 B in double, truncated
//   grey_row_bgr       a row of 3- or 4-byte blue-green-red pixels
//
// Notes
//   1. The sum is formed in double, red term first, and truncated (pure
//      white gives 254).  Stored grey values depend on these exact bits.
//   2. grey_row_bgr gives what grey_of_rgb gives, bit for bit: it looks the
//      three products up in tables made by the same multiplications and adds
//      them in the same order, which spares the conversions and
//      multiplications of every pixel (a 6 MP photo: 12.7 -> 7.8 ms).
//      Whole-number arithmetic would not do: N = 2989 R + 5870 G + 1140 B
//      over 10000 truncates differently from the double sum for 296 of the
//      2^24 colours (e.g. 0, 72, 24 gives 44, not 45).
#pragma once

#include <cstdint>

namespace anpr {

// The grey value of one colour (note 1).
inline uint16_t grey_of_rgb(unsigned r, unsigned g, unsigned b) {
    return static_cast<uint16_t>(0.2989 * r + 0.587 * g + 0.114 * b);
}

// Converts width pixels of `row` (blue, green, red and, with 4 bytes a pixel,
// one byte more) to grey values in out (note 2).  bytes_per_pixel is 3 or 4;
// any other value converts nothing.
void grey_row_bgr(const unsigned char *row, int bytes_per_pixel, int32_t width, uint16_t *out);

}  // namespace anpr
