// Sampling a character box into the classifier's grid.
//
// Sampling
//   sample_char_grid, count_inked_cells
//
// Notes
//   1. The level map is that of the float image fill with lo 0, hi 1,
//      map_a = 255 - ink (to 0) and map_b = ink (to 1).
//   2. Sizes are checked before anything is allocated: the source box lies
//      in the image, and rows x cols is bounded by max_grid_cells.
//   3. A box of exactly rows x cols takes the filled levels as they are;
//      resampling at scale 1 would give the same values, but the copy is
//      what the classifier has always done and costs nothing.
#include "ocr/char_grid.h"

#include <cstring>

#include "imgproc/float_image.h"
#include "imgproc/imgproc_status.h"

namespace anpr {

namespace {
constexpr int32_t max_grid_cells = 1 << 20;
}

int32_t sample_char_grid(const uint16_t *pixels, int32_t height, int32_t width, int32_t left, int32_t right,
                         int32_t top, int32_t bottom, float *out, int32_t ink, int32_t rows, int32_t cols) {
    if (pixels == nullptr || out == nullptr || height <= 0 || width <= 0 || rows <= 0 || cols <= 0 ||
        ink < 0 || ink > 255)
        return grid_bad_argument;
    if (static_cast<int64_t>(rows) * cols > max_grid_cells) return grid_bad_argument;
    if (left < 0 || top < 0 || right < left || bottom < top || right >= width || bottom >= height)
        return grid_box_outside;

    floatImage box;
    box.lo = 0.0f;
    box.hi = 1.0f;
    box.map_a = 255 - ink;
    box.map_b = ink;
    const int32_t filled = box.fill_from_grey(pixels, height, width, left, right, top, bottom);
    if (filled == imgproc_no_memory) return grid_no_memory;
    if (filled != imgproc_ok) return grid_box_outside;
    const size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    if (box.height == rows && box.width == cols) {
        std::memcpy(out, box.data, cells * sizeof(float));
        return grid_ok;
    }
    floatImage grid;
    if (grid.allocate(rows, cols) != imgproc_ok) return grid_no_memory;
    if (floatImage::resample(box, grid, rows, cols, resize_bilinear) != imgproc_ok) return grid_bad_argument;
    std::memcpy(out, grid.data, cells * sizeof(float));
    return grid_ok;
}

int32_t count_inked_cells(const float *grid, int32_t n) {
    if (grid == nullptr || n <= 0) return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i)
        if (grid[i] != 0.0f) ++count;
    return count;
}

}  // namespace anpr
