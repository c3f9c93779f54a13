// Float images and grey-image resampling.
//
// Float image
//   floatImage                    single-precision image with its value range,
//                                 grey mapping and the statistics of its fill
//   floatImage::allocate          a zeroed image of a given size
//   floatImage::fill_from_grey    a window of a grey image, mapped linearly
//                                 (map_a -> lo, map_b -> hi) and clamped
//   floatImage::resample          bilinear resampling into a sized destination
//
// Grey resampling
//   resize_image                  nearest (0), bilinear (1), bicubic (2) and
//                                 area average (3) scaling of a grey window
//
// Notes
//   1. A copy takes the size, the pixels, lo, hi and the mapping; sum, min and
//      max are not copied (they describe the fill of the source) and start 0.
//   2. Every routine validates its window against its image and returns
//      imgproc_bad_argument instead of reading outside it.
//   3. resize_image keeps the per-type formulas as they were tuned, including
//      the bicubic's integer-truncated coefficients.  Two cases the formulas
//      cannot handle are made safe: an area "reduction" that is really an
//      enlargement uses boxes of at least one pixel, and nearest neighbour
//      into one row or column samples the first source row or column.
#pragma once

#include <cstdint>

namespace anpr {

constexpr int32_t resize_nearest = 0;
constexpr int32_t resize_bilinear = 1;
constexpr int32_t resize_bicubic = 2;
constexpr int32_t resize_area = 3;

struct floatImage {
    float *data = nullptr;
    int32_t height = 0;
    int32_t width = 0;
    float lo = 0.0f;
    float hi = 255.0f;
    int32_t map_a = 0;  // grey level mapped to lo
    int32_t map_b = 0;  // grey level mapped to hi; equal levels: identity
    float sum = 0.0f;
    float min = 0.0f;
    float max = 0.0f;

    floatImage() = default;
    ~floatImage();
    floatImage(const floatImage &other);
    floatImage(floatImage &&other) noexcept;
    floatImage &operator=(const floatImage &other);
    floatImage &operator=(floatImage &&other) noexcept;

    // A zeroed image of height x width; imgproc_ok or an error code.
    int32_t allocate(int32_t new_height, int32_t new_width);
    // Fills from the inclusive window [x0..x1] x [y0..y1] of a grey image of
    // image_rows x image_cols; lo, hi, map_a and map_b must be set first.
    int32_t fill_from_grey(const uint16_t *pixels, int32_t image_rows, int32_t image_cols, int32_t x0,
                           int32_t x1, int32_t y0, int32_t y1);
    // Writes a rows x cols resampling of source into destination, which must
    // already hold rows x cols values.  Only method 1 (bilinear) exists.
    static int32_t resample(const floatImage &source, floatImage &destination, int32_t rows, int32_t cols,
                            int32_t method);
    void release();
};

// Writes dst_rows x dst_cols pixels into dst from the inclusive window
// (x0..x1, y0..y1) of src.  Returns imgproc_ok or imgproc_bad_argument.
int32_t resize_image(const uint16_t *src, int32_t src_rows, int32_t src_cols, int32_t x0, int32_t x1,
                     int32_t y0, int32_t y1, uint16_t *dst, int32_t dst_rows, int32_t dst_cols, int32_t type);

}  // namespace anpr
