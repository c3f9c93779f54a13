// The classifier's view of a character: a 22 x 11 grid of ink values.
//
// Sampling
//   sample_char_grid         a box of a grey image -> rows x cols floats
//   count_inked_cells        cells that are not exactly 0
//
// Notes
//   1. Grey levels map linearly to [0, 1]: level 255 - ink to 0 (background)
//      and level `ink` to 1 (ink), clamped.  With ink 0 a black pixel is 1.
//   2. A box of exactly rows x cols is copied cell by cell; any other size is
//      resampled bilinearly with cell centres at (j + 0.5) x ratio.  The two
//      axes are stretched independently: the aspect is not kept, so a narrow
//      '1' fills the grid unless its caller padded the box.  There is no
//      low-pass filter before a reduction.
//   3. The box is filled into a float image and resampled by the float
//      image's own bilinear resampling (imgproc/float_image.h), all in single
//      precision.  The trainer links this very code, so the grids it learns
//      from are the grids the library classifies.
#pragma once

#include <cstdint>

namespace anpr {

constexpr int32_t char_grid_rows = 22;
constexpr int32_t char_grid_cols = 11;
constexpr int32_t char_grid_size = char_grid_rows * char_grid_cols;  // 242

// Status codes of the sampling functions.
constexpr int32_t grid_ok = 0;
constexpr int32_t grid_bad_argument = -1;  // null pointer, empty size, bad ink level
constexpr int32_t grid_box_outside = -2;   // box inverted or not inside the image
constexpr int32_t grid_no_memory = -3;

// Samples the inclusive box [left..right] x [top..bottom] of a grey image
// (height x width values, rows top first) into rows x cols floats, row by
// row.  `ink` (0..255) is the grey level of the ink.  Returns grid_ok, or an
// error code with `out` untouched.
int32_t sample_char_grid(const uint16_t *pixels, int32_t height, int32_t width, int32_t left, int32_t right,
                         int32_t top, int32_t bottom, float *out, int32_t ink, int32_t rows, int32_t cols);

// Writes a rows x cols bilinear resampling of the src_rows x src_cols source
// into dst.  Returns grid_ok or grid_bad_argument.
int32_t resample_cell_centres(const float *src, int32_t src_rows, int32_t src_cols, float *dst, int32_t rows,
                              int32_t cols);

// Number of values in grid[0..n) that are not exactly 0.
int32_t count_inked_cells(const float *grid, int32_t n);

}  // namespace anpr
