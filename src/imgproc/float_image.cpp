// Float images and grey-image resampling.
//
// Float image
//   floatImage life cycle (deep copy, move), allocate, fill_from_grey,
//   resample (bilinear into a sized destination)
//
// Grey resampling
//   resize_image and its four kernels: nearest, bilinear, bicubic, area
//
// Notes
//   1. The fill computes the map and the statistics in single precision, as
//      the binarisation thresholds were tuned on them.
//   2. The bicubic kernel truncates its three coefficients to integers and
//      each row result to 0..255 before the vertical pass; the vertical
//      result goes through round_half_up.  That is coarser than a textbook
//      bicubic but it is what the overlay images were made with.
//   3. The area kernel offsets its boxes by the window origin and uses boxes
//      of at least one pixel; a box that falls wholly outside the image takes
//      the nearest image pixel.
#include "imgproc/float_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "imgproc/imgproc_status.h"
#include "imgproc/numeric_helpers.h"

namespace anpr {
namespace {

// Returns uninitialised memory from malloc, or null when n is not positive, when the byte count
// would overflow size_t or when malloc fails; release frees it with free.
float *allocate_floats(int64_t n) {
    if (n <= 0 || static_cast<uint64_t>(n) > std::numeric_limits<size_t>::max() / sizeof(float))
        return nullptr;
    return static_cast<float *>(std::malloc(static_cast<size_t>(n) * sizeof(float)));
}

// The window is inclusive on all four sides and must lie wholly inside a non-empty image.
bool window_inside(int32_t rows, int32_t cols, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    return rows > 0 && cols > 0 && x0 >= 0 && y0 >= 0 && x0 <= x1 && y0 <= y1 && x1 < cols && y1 < rows;
}

uint16_t clamp_grey(int64_t v) {
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 255));
}

// The cubic through four samples at offset t, with truncated coefficients.
float cubic(int32_t qm1, int32_t q0, int32_t q1, int32_t q2, float t) {
    const double d0 = static_cast<double>(qm1) - q0;
    const double d2 = static_cast<double>(q1) - q0;
    const double d3 = static_cast<double>(q2) - q0;
    // Each coefficient is truncated toward zero (note 2): samples 0, 0, 1, 0 give a1 = 1, a2 =
    // int(0.5) = 0 and a3 = int(-0.5) = 0, so the curve becomes just t.
    const int32_t a1 = static_cast<int32_t>(-d0 / 3.0 + d2 - d3 / 6.0);
    const int32_t a2 = static_cast<int32_t>(d0 / 2.0 + d2 / 2.0);
    const int32_t a3 = static_cast<int32_t>(-d0 / 6.0 - d2 / 2.0 + d3 / 6.0);
    return static_cast<float>(q0) + a1 * t + a2 * t * t + a3 * t * t * t;
}

void resize_nearest_kernel(const uint16_t *src, int32_t src_rows, int32_t src_cols, int32_t x0, int32_t y0,
                           uint16_t *dst, int32_t dst_rows, int32_t dst_cols) {
    for (int32_t i = 0; i < dst_rows; ++i) {
        // Destination row i maps to y0 plus the fraction i / (dst_rows - 1) of the whole image
        // height, clamped to the image; e.g. 3 rows from a 10-row image at y0 = 0 read rows 0, 5
        // and 9 (10 clamped).
        const double v = dst_rows > 1 ? static_cast<double>(i) / (dst_rows - 1) : 0.0;
        const int64_t sy = std::clamp<int64_t>(y0 + static_cast<int64_t>(src_rows * v), 0, src_rows - 1);
        for (int32_t j = 0; j < dst_cols; ++j) {
            const double u = dst_cols > 1 ? static_cast<double>(j) / (dst_cols - 1) : 0.0;
            const int64_t sx = std::clamp<int64_t>(x0 + static_cast<int64_t>(src_cols * u), 0, src_cols - 1);
            dst[static_cast<int64_t>(i) * dst_cols + j] = src[sy * src_cols + sx];
        }
    }
}

void resize_bilinear_kernel(const uint16_t *src, int32_t src_rows, int32_t src_cols, int32_t x0, int32_t y0,
                            uint16_t *dst, int32_t dst_rows, int32_t dst_cols) {
    // Scales come from the whole image size, not the window; the lower and right neighbours repeat
    // the last row or column at the image edge.
    const double sx = static_cast<double>(src_cols) / dst_cols;
    const double sy = static_cast<double>(src_rows) / dst_rows;
    for (int32_t j = 0; j < dst_rows; ++j) {
        const int64_t ys =
            std::clamp<int64_t>(static_cast<int64_t>(std::floor(sy * (y0 + j))), 0, src_rows - 1);
        const int64_t below = ys + 1 >= src_rows ? ys : ys + 1;
        const double fy = sy * j - static_cast<double>(ys);
        for (int32_t i = 0; i < dst_cols; ++i) {
            const int64_t xs =
                std::clamp<int64_t>(static_cast<int64_t>(std::floor(sx * (x0 + i))), 0, src_cols - 1);
            const int64_t right = xs + 1 >= src_cols ? xs : xs + 1;
            const double fx = sx * i - static_cast<double>(xs);
            const double top = (1.0 - fx) * src[ys * src_cols + xs] + fx * src[ys * src_cols + right];
            const double bottom =
                (1.0 - fx) * src[below * src_cols + xs] + fx * src[below * src_cols + right];
            const double value = (1.0 - fy) * top + fy * bottom;
            // The blend is rounded half up and clamped to the uint16_t range before storing.
            dst[static_cast<int64_t>(j) * dst_cols + i] =
                static_cast<uint16_t>(std::clamp(round_half_up(value), 0, 65535));
        }
    }
}

void resize_bicubic_kernel(const uint16_t *src, int32_t src_rows, int32_t src_cols, int32_t x0, int32_t x1,
                           int32_t y0, int32_t y1, uint16_t *dst, int32_t dst_rows, int32_t dst_cols) {
    // Scales come from the window size: a 100-column window into 50 columns gives sx = 2, so
    // column j samples x0 + 2j with dx = 0.
    const float sx = static_cast<float>(x1 - x0 + 1) / static_cast<float>(dst_cols);
    const float sy = static_cast<float>(y1 - y0 + 1) / static_cast<float>(dst_rows);
    for (int32_t i = 0; i < dst_rows; ++i) {
        const float fyi = static_cast<float>(i) * sy;
        const int32_t ty = static_cast<int32_t>(fyi);
        const int64_t ys = static_cast<int64_t>(y0) + ty;
        const float dy = fyi - static_cast<float>(ty);
        for (int32_t j = 0; j < dst_cols; ++j) {
            const float fxj = static_cast<float>(j) * sx;
            const int32_t tx = static_cast<int32_t>(fxj);
            const int64_t xs = static_cast<int64_t>(x0) + tx;
            const float dx = fxj - static_cast<float>(tx);
            int32_t row_value[4];
            for (int k = 0; k < 4; ++k) {
                const int64_t r = std::clamp<int64_t>(ys - 1 + k, 0, src_rows - 1);
                const uint16_t *row = src + r * src_cols;
                int32_t q[4];
                // The 4 x 4 neighbourhood is clamped to the image, so edge pixels are repeated
                // rather than read out of bounds.
                for (int l = 0; l < 4; ++l) q[l] = row[std::clamp<int64_t>(xs - 1 + l, 0, src_cols - 1)];
                const float v = cubic(q[0], q[1], q[2], q[3], dx);
                // Clamping to +-1e6 first keeps the float-to-int conversion defined before the row
                // result is cut to 0..255.
                row_value[k] = std::clamp(static_cast<int32_t>(std::clamp(v, -1.0e6f, 1.0e6f)), 0, 255);
            }
            const float v = cubic(row_value[0], row_value[1], row_value[2], row_value[3], dy);
            dst[static_cast<int64_t>(i) * dst_cols + j] = clamp_grey(round_half_up(v));
        }
    }
}

void resize_area_kernel(const uint16_t *src, int32_t src_rows, int32_t src_cols, int32_t x0, int32_t x1,
                        int32_t y0, int32_t y1, uint16_t *dst, int32_t dst_rows, int32_t dst_cols) {
    // Box sizes use integer division with a floor of one pixel; 10 columns into 3 gives boxes of 3
    // starting at x0, x0 + 3 and x0 + 6, covering x0 to x0 + 8.
    const int64_t bw = std::max<int64_t>(1, (static_cast<int64_t>(x1) - x0 + 1) / dst_cols);
    const int64_t bh = std::max<int64_t>(1, (static_cast<int64_t>(y1) - y0 + 1) / dst_rows);
    for (int32_t i = 0; i < dst_rows; ++i) {
        for (int32_t j = 0; j < dst_cols; ++j) {
            const int64_t bx = x0 + bw * j;
            const int64_t by = y0 + bh * i;
            double sum = 0.0;
            int64_t n = 0;
            for (int64_t k = 0; k < bh; ++k) {
                const int64_t y = by + k;
                // Rows and columns outside the image are skipped and only in-image pixels counted,
                // so n can be zero only for a box wholly outside, which falls back to the nearest
                // pixel (note 3).
                if (y < 0 || y >= src_rows) continue;
                for (int64_t l = 0; l < bw; ++l) {
                    const int64_t x = bx + l;
                    if (x < 0 || x >= src_cols) continue;
                    sum += src[y * src_cols + x];
                    ++n;
                }
            }
            uint16_t out;
            if (n > 0) {
                // The box mean is rounded half up and capped at 255.
                out = static_cast<uint16_t>(std::min(255, round_half_up(sum / n)));
            } else {
                const int64_t y = std::clamp<int64_t>(by, 0, src_rows - 1);
                const int64_t x = std::clamp<int64_t>(bx, 0, src_cols - 1);
                out = static_cast<uint16_t>(std::min<int64_t>(255, src[y * src_cols + x]));
            }
            dst[static_cast<int64_t>(i) * dst_cols + j] = out;
        }
    }
}

}  // namespace

floatImage::~floatImage() {
    release();
}

// Deep copy: a fresh buffer of the same size is allocated and bad_alloc is thrown if that fails;
// an empty source leaves data null and the size 0 x 0.
floatImage::floatImage(const floatImage &other)
    : lo(other.lo), hi(other.hi), map_a(other.map_a), map_b(other.map_b) {
    if (other.data != nullptr && other.height > 0 && other.width > 0) {
        const int64_t n = static_cast<int64_t>(other.height) * other.width;
        data = allocate_floats(n);
        if (data == nullptr) throw std::bad_alloc();
        std::memcpy(data, other.data, static_cast<size_t>(n) * sizeof(float));
        height = other.height;
        width = other.width;
    }
}

// Takes the buffer over and empties the source, so the source's destructor frees nothing.
floatImage::floatImage(floatImage &&other) noexcept
    : data(other.data),
      height(other.height),
      width(other.width),
      lo(other.lo),
      hi(other.hi),
      map_a(other.map_a),
      map_b(other.map_b),
      sum(other.sum),
      min(other.min),
      max(other.max) {
    other.data = nullptr;
    other.height = other.width = 0;
}

// The copy is built before anything is released, so if it throws the target keeps its old
// contents.
floatImage &floatImage::operator=(const floatImage &other) {
    if (this != &other) {
        floatImage copy(other);
        *this = std::move(copy);
    }
    return *this;
}

floatImage &floatImage::operator=(floatImage &&other) noexcept {
    // The self-test keeps release from freeing the buffer about to be taken.
    if (this != &other) {
        release();
        data = other.data;
        height = other.height;
        width = other.width;
        lo = other.lo;
        hi = other.hi;
        map_a = other.map_a;
        map_b = other.map_b;
        sum = other.sum;
        min = other.min;
        max = other.max;
        other.data = nullptr;
        other.height = other.width = 0;
    }
    return *this;
}

// The new buffer is zeroed and the old one freed only after allocation succeeds, so a failure
// leaves the image unchanged; sum, min and max restart at 0.
int32_t floatImage::allocate(int32_t new_height, int32_t new_width) {
    if (new_height <= 0 || new_width <= 0) return imgproc_bad_argument;
    const int64_t n = static_cast<int64_t>(new_height) * new_width;
    float *p = allocate_floats(n);
    if (p == nullptr) return imgproc_no_memory;
    std::memset(p, 0, static_cast<size_t>(n) * sizeof(float));
    release();
    data = p;
    height = new_height;
    width = new_width;
    sum = min = max = 0.0f;
    return imgproc_ok;
}

int32_t floatImage::fill_from_grey(const uint16_t *pixels, int32_t image_rows, int32_t image_cols, int32_t x0,
                                   int32_t x1, int32_t y0, int32_t y1) {
    if (pixels == nullptr || !window_inside(image_rows, image_cols, x0, x1, y0, y1))
        return imgproc_bad_argument;
    const int32_t h = y1 - y0 + 1;
    const int32_t w = x1 - x0 + 1;
    float *p = allocate_floats(static_cast<int64_t>(h) * w);
    if (p == nullptr) return imgproc_no_memory;
    // The old buffer is released only once the new one exists.
    release();
    data = p;
    height = h;
    width = w;
    float slope = 1.0f;
    float offset = 0.0f;
    // Linear map sending grey map_a to lo and map_b to hi, e.g. map_a 0, map_b 255, lo 0, hi 1
    // gives slope 1 / 255; equal map points leave the grey values as they are before clamping.
    if (map_a != map_b) {
        slope = (lo - hi) / static_cast<float>(static_cast<int64_t>(map_a) - map_b);
        offset = lo - static_cast<float>(map_a) * slope;
    }
    float total = 0.0f;
    float smallest = std::numeric_limits<float>::infinity();
    float largest = -std::numeric_limits<float>::infinity();
    for (int32_t y = y0; y <= y1; ++y) {
        const uint16_t *row = pixels + static_cast<int64_t>(y) * image_cols;
        float *out = data + static_cast<int64_t>(y - y0) * w;
        for (int32_t x = x0; x <= x1; ++x) {
            float v = offset + slope * static_cast<float>(row[x]);
            // Each value is clamped to lo..hi before it enters the single-precision sum, min and
            // max (note 1).
            if (v < lo) v = lo;
            if (v > hi) v = hi;
            out[x - x0] = v;
            total += v;
            if (v < smallest) smallest = v;
            if (v > largest) largest = v;
        }
    }
    sum = total;
    min = smallest;
    max = largest;
    return imgproc_ok;
}

int32_t floatImage::resample(const floatImage &source, floatImage &destination, int32_t rows, int32_t cols,
                             int32_t method) {
    // Only bilinear is supported; the destination must already be allocated with exactly rows x
    // cols and be a different object from the source.
    if (method != resize_bilinear || source.data == nullptr || source.height <= 0 || source.width <= 0 ||
        destination.data == nullptr || rows <= 0 || cols <= 0 || destination.height != rows ||
        destination.width != cols || &source == &destination)
        return imgproc_bad_argument;
    const int32_t H = source.height;
    const int32_t W = source.width;
    const float rx = static_cast<float>(W) / static_cast<float>(cols);
    const float ry = static_cast<float>(H) / static_cast<float>(rows);
    // One axis of the sampling: neighbours and weight of position s.
    auto axis = [](float s, int32_t size, int32_t *a, int32_t *b, float *f) {
        // Samples at pixel centres: positions within half a pixel of either end take that end
        // pixel, others lie between centres a and a + 1 with weight f; e.g. 4 columns into 2 gives
        // sx = 1.0, so a = 0, b = 1, f = 0.5.
        if (s < 0.5f) {
            *a = *b = 0;
            *f = 0.0f;
        } else if (s >= static_cast<float>(size) - 0.5f) {
            *a = *b = size - 1;
            *f = 0.0f;
        } else {
            *a = static_cast<int32_t>(s - 0.5f);
            *b = std::min(*a + 1, size - 1);
            *f = s - (static_cast<float>(*a) + 0.5f);
        }
    };
    for (int32_t i = 0; i < rows; ++i) {
        const float sy = ry * (static_cast<float>(i) + 0.5f);
        int32_t ya, yb;
        float fy;
        axis(sy, H, &ya, &yb, &fy);
        for (int32_t j = 0; j < cols; ++j) {
            const float sx = rx * (static_cast<float>(j) + 0.5f);
            int32_t xa, xb;
            float fx;
            axis(sx, W, &xa, &xb, &fx);
            const float p = source.data[static_cast<int64_t>(ya) * W + xa];
            const float q = source.data[static_cast<int64_t>(ya) * W + xb];
            const float r = source.data[static_cast<int64_t>(yb) * W + xa];
            const float s = source.data[static_cast<int64_t>(yb) * W + xb];
            // The usual bilinear blend p(1-fx)(1-fy) + q fx(1-fy) + r(1-fx)fy + s fx fy, expanded
            // around p.
            destination.data[static_cast<int64_t>(i) * cols + j] =
                p + fx * (q - p) + fy * (r - p) + fx * fy * (p - q - r + s);
        }
    }
    return imgproc_ok;
}

void floatImage::release() {
    // free accepts null, so releasing an empty image is harmless, and the zeroed size keeps later
    // checks consistent.
    std::free(data);
    data = nullptr;
    height = width = 0;
}

int32_t resize_image(const uint16_t *src, int32_t src_rows, int32_t src_cols, int32_t x0, int32_t x1,
                     int32_t y0, int32_t y1, uint16_t *dst, int32_t dst_rows, int32_t dst_cols,
                     int32_t type) {
    // The destination must hold dst_rows x dst_cols values; the window is checked against the
    // source, and an unknown type returns imgproc_bad_argument without writing.
    if (src == nullptr || dst == nullptr || dst_rows <= 0 || dst_cols <= 0 ||
        !window_inside(src_rows, src_cols, x0, x1, y0, y1))
        return imgproc_bad_argument;
    switch (type) {
        case resize_nearest:
            resize_nearest_kernel(src, src_rows, src_cols, x0, y0, dst, dst_rows, dst_cols);
            return imgproc_ok;
        case resize_bilinear:
            resize_bilinear_kernel(src, src_rows, src_cols, x0, y0, dst, dst_rows, dst_cols);
            return imgproc_ok;
        case resize_bicubic:
            resize_bicubic_kernel(src, src_rows, src_cols, x0, x1, y0, y1, dst, dst_rows, dst_cols);
            return imgproc_ok;
        case resize_area:
            resize_area_kernel(src, src_rows, src_cols, x0, x1, y0, y1, dst, dst_rows, dst_cols);
            return imgproc_ok;
        default:
            return imgproc_bad_argument;
    }
}

}  // namespace anpr
