// Local threshold methods: see threshold_local.h for the map and the notes.
#include "imgproc/threshold_local.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "imgproc/histogram_peaks.h"
#include "imgproc/rank_filter.h"
#include "imgproc/row_bands.h"
#include "imgproc/threshold_global.h"

namespace anpr {

namespace {

// Work images and integral images may not exceed this many pixels.
constexpr int64_t max_work_pixels = int64_t(1) << 28;
// Niblack's offset is a grey-level shift; anything past this is not one.
constexpr double max_niblack_offset = 1.0e6;

bool valid_size(int32_t rows, int32_t cols) {
    return rows > 0 && cols > 0 && int64_t(rows) * cols <= max_work_pixels;
}

bool inside(int32_t rows, int32_t cols, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    return x0 >= 0 && y0 >= 0 && x0 <= x1 && y0 <= y1 && x1 < cols && y1 < rows;
}

bool overlap(const uint16_t *a, const uint16_t *b, size_t n) {
    return a < b + n && b < a + n;
}

int32_t saturate_to_int(double v) {
    if (std::isnan(v)) return 0;
    if (v >= double(INT32_MAX)) return INT32_MAX;
    if (v <= double(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(v);  // truncates toward zero
}

// Workers for the rank filters of a rows x cols image (note 7).
int rank_workers(int32_t rows, int32_t cols) {
    return int64_t(rows) * cols >= threaded_rank_min_pixels ? local_max_threads : 1;
}

// The rank filter's mean and variance of the whole of values, in one pass,
// into mean and variance (values' size; mean may be values itself).
int32_t local_mean_variance(const floatImage &values, floatImage *mean, floatImage *variance, double radius) {
    const int32_t rows = values.height, cols = values.width;
    return rank_filter_mean_variance(values.data, mean->data, variance->data, rows, cols, 0, cols - 1, 0,
                                     rows - 1, radius, rank_workers(rows, cols));
}

template <typename T>
bool make_buffer(std::vector<T> &v, size_t n) {
    try {
        v.resize(n);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// The box of notes 1 and 2, for the inclusive rectangle, from integral I.
void box_means(const uint32_t *integral, int32_t rows, int32_t cols, uint16_t *dst, int32_t rx, int32_t ry,
               int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
        const int64_t top = std::max<int64_t>(int64_t(y) - ry - 1, 0);
        const int64_t bottom = std::min<int64_t>(int64_t(y) + ry, rows - 1);
        const uint32_t *it = integral + top * cols;
        const uint32_t *ib = integral + bottom * cols;
        uint16_t *out = dst + size_t(y) * cols;
        for (int32_t x = x0; x <= x1; ++x) {
            const int64_t left = std::max<int64_t>(int64_t(x) - rx - 1, 0);
            const int64_t right = std::min<int64_t>(int64_t(x) + rx, cols - 1);
            if (right <= left || bottom <= top) {
                out[x] = 0;
                continue;
            }
            const uint32_t s = ib[right] + it[left] - it[right] - ib[left];
            const float area = static_cast<float>((right - left) * (bottom - top));
            out[x] = static_cast<uint16_t>(static_cast<float>(s) / area);
        }
    }
}

// The column sums of a box of rows top + 1 .. bottom (note 1) of a cols-wide
// image, kept as both ends move down.  The sums are modular 32-bit values,
// equal whichever rows entered and left them on the way (note 8).
struct column_box {
    const uint16_t *src;
    int32_t cols;
    uint32_t *sums;
    int64_t top, bottom;

    const uint16_t *row(int64_t r) const { return src + size_t(r) * cols; }
    // Moves the box to rows want_top + 1 .. want_bottom (neither end up).
    void move_to(int64_t want_top, int64_t want_bottom) {
        // A row entering and one leaving in one pass where both move.
        while (bottom < want_bottom && top < want_top) {
            const uint16_t *in = row(++bottom);
            const uint16_t *gone = row(++top);
            for (int32_t x = 0; x < cols; ++x) sums[x] += uint32_t(in[x]) - uint32_t(gone[x]);
        }
        while (bottom < want_bottom) {
            const uint16_t *in = row(++bottom);
            for (int32_t x = 0; x < cols; ++x) sums[x] += in[x];
        }
        while (top < want_top) {
            const uint16_t *gone = row(++top);
            for (int32_t x = 0; x < cols; ++x) sums[x] -= gone[x];
        }
    }
};

// One row of box means (half-width rx, box height `height` > 0) from the
// column sums: their running sum along the row into run, then each box's
// modular difference divided in single precision (note 2).
void row_means(const uint32_t *sums, uint32_t *run, uint16_t *out, int32_t cols, int32_t rx, int64_t height) {
    uint32_t acc = 0;
    for (int32_t x = 0; x < cols; ++x) {
        acc += sums[x];
        run[x] = acc;
    }
    auto mean_at = [&](int64_t x) -> uint16_t {
        const int64_t left = std::max<int64_t>(x - rx - 1, 0);
        const int64_t right = std::min<int64_t>(x + rx, cols - 1);
        if (right <= left) return 0;
        const uint32_t s = run[right] - run[left];
        const float area = static_cast<float>((right - left) * height);
        return static_cast<uint16_t>(static_cast<float>(s) / area);
    };
    // Columns a .. b need no clamping on either side.
    const int64_t a = std::min<int64_t>(int64_t(rx) + 1, cols);
    const int64_t b = std::max<int64_t>(int64_t(cols) - 1 - rx, a - 1);
    for (int64_t x = 0; x < a; ++x) out[x] = mean_at(x);
    if (a <= b) {
        const float area = static_cast<float>((2 * int64_t(rx) + 1) * height);
        const uint32_t *hi = run + a + rx;
        const uint32_t *lo = run + a - rx - 1;
        for (int64_t i = 0; i <= b - a; ++i)
            out[a + i] = static_cast<uint16_t>(static_cast<float>(hi[i] - lo[i]) / area);
    }
    for (int64_t x = std::max(a, b + 1); x < cols; ++x) out[x] = mean_at(x);
}

// Streams the box means of rows y_begin .. y_end - 1 without an integral
// image, holding only three rows of work.  The sums are the modular values
// of the integral's four-corner difference (note 2) and each mean is made by
// the same float division, so the results are identical to box_means.  The
// box starts empty at the first row's box top (never below its bottom), so
// a band that starts part-way down makes the whole image's means (note 8).
// emit(y, means) receives each finished row.
template <typename Emit>
bool stream_box_means(const uint16_t *src, int32_t rows, int32_t cols, int32_t rx, int32_t ry,
                      int32_t y_begin, int32_t y_end, Emit emit) {
    std::vector<uint32_t> column_sums, running;
    std::vector<uint16_t> means;
    if (!make_buffer(column_sums, size_t(cols)) || !make_buffer(running, size_t(cols)) ||
        !make_buffer(means, size_t(cols)))
        return false;
    uint16_t *const out = means.data();
    auto box_top = [&](int64_t y) { return std::max<int64_t>(y - ry - 1, 0); };
    auto box_bottom = [&](int64_t y) { return std::min<int64_t>(y + ry, rows - 1); };
    column_box box{src, cols, column_sums.data(), box_top(y_begin), box_top(y_begin)};
    for (int32_t y = y_begin; y < y_end; ++y) {
        box.move_to(box_top(y), box_bottom(y));
        const int64_t height = box.bottom - box.top;
        if (height <= 0)
            std::fill(out, out + cols, uint16_t(0));
        else
            row_means(box.sums, running.data(), out, cols, rx, height);
        emit(y, out);
    }
    return true;
}

// Box means of the whole image in row bands, on up to `bands` threads;
// emit(y, means) is called for every row, from the thread of its band.
template <typename Emit>
bool banded_box_means(const uint16_t *src, int32_t rows, int32_t cols, int32_t rx, int32_t ry, int32_t bands,
                      const Emit &emit) {
    bands = std::clamp(bands, 1, std::min(rows, rank_filter_max_threads));
    std::vector<char> made;
    if (!make_buffer(made, size_t(bands))) return false;
    run_bands(bands, [&](int32_t b) {
        int32_t first = 0, end = 0;
        band_rows(rows, b, bands, &first, &end);
        made[size_t(b)] = stream_box_means(src, rows, cols, rx, ry, first, end, emit);
    });
    return std::all_of(made.begin(), made.end(), [](char m) { return m != 0; });
}

// The entry of the 768-entry table of note 3 for pixel v on background m:
// c when the clamped difference exceeds -threshold, else 0.  Computed rather
// than looked up so that a row of it vectorises; `limit` is -threshold
// clamped to [-256, 512], which leaves every comparison with a clamped
// difference (-255 .. 512) as it was.
struct background_rule {
    int32_t limit;
    uint16_t c;
    background_rule(uint16_t value, int32_t threshold)
        : limit(
              static_cast<int32_t>(std::clamp<int64_t>(-int64_t(threshold), -background_table_offset - 1,
                                                       background_table_size - background_table_offset - 1))),
          c(value) {}
    uint16_t operator()(int32_t v, int32_t background) const {
        const int32_t d = std::clamp(v - background, -background_table_offset,
                                     background_table_size - background_table_offset - 1);
        return d > limit ? c : uint16_t(0);
    }
};

}  // namespace

void sqrt_in_place(floatImage *image) {
    if (image == nullptr || image->data == nullptr) return;
    const size_t n = size_t(std::max(image->height, 0)) * size_t(std::max(image->width, 0));
    for (size_t i = 0; i < n; ++i) {
        float &v = image->data[i];
        v = v <= 0.0f ? 0.0f : std::sqrt(v);
    }
}

int32_t integral_image_in_range(const uint16_t *src, int32_t rows, int32_t cols, uint32_t *integral,
                                int32_t lo, int32_t hi, int32_t replacement) {
    if (src == nullptr || integral == nullptr || !valid_size(rows, cols)) return imgproc_bad_argument;
    for (int32_t y = 0; y < rows; ++y) {
        const uint16_t *row = src + size_t(y) * cols;
        uint32_t *out = integral + size_t(y) * cols;
        const uint32_t *above = y > 0 ? out - cols : nullptr;
        uint32_t run = 0;
        for (int32_t x = 0; x < cols; ++x) {
            const int32_t v = row[x];
            if (v >= lo && v <= hi) run += replacement >= 0 ? uint32_t(replacement) : uint32_t(v);
            out[x] = above ? above[x] + run : run;
        }
    }
    return imgproc_ok;
}

int32_t integral_image(const uint16_t *src, int32_t rows, int32_t cols, uint32_t *integral) {
    return integral_image_in_range(src, rows, cols, integral, 0, INT32_MAX, -1);
}

int32_t box_mean_roi(const uint16_t *src, int32_t rows, int32_t cols, uint16_t *dst, int32_t rx, int32_t ry,
                     const uint32_t *integral, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    if (src == nullptr || dst == nullptr || integral == nullptr || !valid_size(rows, cols) || rx < 0 ||
        ry < 0)
        return imgproc_bad_argument;
    if (!inside(rows, cols, x0, x1, y0, y1)) return imgproc_bad_argument;
    box_means(integral, rows, cols, dst, rx, ry, x0, x1, y0, y1);
    return imgproc_ok;
}

int32_t box_mean(const uint16_t *src, int32_t rows, int32_t cols, uint16_t *dst, int32_t rx, int32_t ry,
                 const uint32_t *integral) {
    if (src == nullptr || dst == nullptr || !valid_size(rows, cols) || rx < 0 || ry < 0)
        return imgproc_bad_argument;
    if (integral == nullptr) {
        const bool made = banded_box_means(src, rows, cols, rx, ry, row_band_count(rows, cols),
                                           [&](int32_t y, const uint16_t *means) {
                                               std::copy(means, means + cols, dst + size_t(y) * cols);
                                           });
        return made ? imgproc_ok : imgproc_no_memory;
    }
    box_means(integral, rows, cols, dst, rx, ry, 0, cols - 1, 0, rows - 1);
    return imgproc_ok;
}

int32_t subtract_background(const uint16_t *src, uint16_t *dst, int32_t rows, int32_t cols, uint16_t c,
                            int32_t mode, int32_t window, int32_t threshold) {
    return subtract_background_bands(src, dst, rows, cols, c, mode, window, threshold,
                                     valid_size(rows, cols) ? row_band_count(rows, cols) : 1);
}

int32_t subtract_background_bands(const uint16_t *src, uint16_t *dst, int32_t rows, int32_t cols, uint16_t c,
                                  int32_t mode, int32_t window, int32_t threshold, int32_t bands) {
    if (src == nullptr || dst == nullptr || !valid_size(rows, cols) || window < 0)
        return imgproc_bad_argument;
    const size_t n = size_t(rows) * cols;
    if (overlap(src, dst, n)) return imgproc_bad_argument;
    const background_rule rule(c, threshold);
    if (mode == background_mode_box_mean) {
        // Each row of means is used as soon as it is made (note 6).
        const int32_t radius = window / 2 + 1;
        const bool made =
            banded_box_means(src, rows, cols, radius, radius, bands, [&](int32_t y, const uint16_t *means) {
                const uint16_t *in = src + size_t(y) * cols;
                uint16_t *out = dst + size_t(y) * cols;
                // A copy of its own: the shared rule's c could be one of the
                // pixels written, which would keep the row from vectorising.
                const background_rule row_rule = rule;
                for (int32_t x = 0; x < cols; ++x) out[x] = row_rule(in[x], means[x]);
            });
        return made ? imgproc_ok : imgproc_no_memory;
    }
    for (size_t i = 0; i < n; ++i) dst[i] = rule(src[i], src[i]);
    return imgproc_ok;
}

int32_t subtract_background_roi(const uint16_t *src, uint16_t *dst, int32_t rows, int32_t cols, uint16_t c,
                                int32_t rx, int32_t ry, int32_t threshold, const uint32_t *integral,
                                int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    if (src == nullptr || dst == nullptr || integral == nullptr || !valid_size(rows, cols) || rx < 0 ||
        ry < 0)
        return imgproc_bad_argument;
    if (!inside(rows, cols, x0, x1, y0, y1) || overlap(src, dst, size_t(rows) * cols))
        return imgproc_bad_argument;
    box_means(integral, rows, cols, dst, rx, ry, x0, x1, y0, y1);
    const background_rule rule(c, threshold);
    for (int32_t y = y0; y <= y1; ++y) {
        const size_t row = size_t(y) * cols;
        for (int32_t x = x0; x <= x1; ++x) dst[row + x] = rule(src[row + x], dst[row + x]);
    }
    return imgproc_ok;
}

int32_t adaptive_threshold(const uint16_t *src, int32_t rows, int32_t cols, uint16_t *dst, int32_t window,
                           float percent) {
    if (src == nullptr || dst == nullptr || !valid_size(rows, cols) || window < 0 || !std::isfinite(percent))
        return imgproc_bad_argument;
    const size_t n = size_t(rows) * cols;
    if (overlap(src, dst, n)) return imgproc_bad_argument;
    std::vector<uint32_t> integral;
    if (!make_buffer(integral, n)) return imgproc_no_memory;
    integral_image_in_range(src, rows, cols, integral.data(), 0, 255, -1);
    const uint32_t *I = integral.data();
    const int64_t s2 = window / 2;
    const long double share = static_cast<long double>(100.0f - percent) * 0.01L;
    for (int32_t y = 0; y < rows; ++y) {
        const int64_t ya = std::max<int64_t>(y - s2, 1);
        const int64_t yb = std::min<int64_t>(y + s2, rows - 1);
        for (int32_t x = 0; x < cols; ++x) {
            const int64_t xa = std::max<int64_t>(x - s2, 1);
            const int64_t xb = std::min<int64_t>(x + s2, cols - 1);
            const int64_t count = (xb - xa) * (yb - ya);
            const uint32_t sum = I[yb * cols + xb] - I[yb * cols + xa - 1] - I[(ya - 1) * cols + xb] +
                                 I[(ya - 1) * cols + xa - 1];
            const size_t i = size_t(y) * cols + x;
            dst[i] = share * sum >= static_cast<long double>(src[i]) * count ? ink_value : background_value;
        }
    }
    return imgproc_ok;
}

int32_t adaptive_threshold_window(const uint16_t *src, int32_t height, int32_t width, int32_t x0, int32_t x1,
                                  int32_t y0, int32_t y1, uint16_t *dst, int32_t window, float percent) {
    if (src == nullptr || dst == nullptr || height <= 0 || width <= 0) return imgproc_bad_argument;
    if (!inside(height, width, x0, x1, y0, y1)) return imgproc_bad_argument;
    const int32_t rows = y1 - y0 + 1, cols = x1 - x0 + 1;
    std::vector<uint16_t> in, out;
    if (!make_buffer(in, size_t(rows) * cols) || !make_buffer(out, size_t(rows) * cols))
        return imgproc_no_memory;
    for (int32_t y = 0; y < rows; ++y)
        std::copy_n(src + size_t(y0 + y) * width + x0, cols, in.data() + size_t(y) * cols);
    const int32_t status = adaptive_threshold(in.data(), rows, cols, out.data(), window, percent);
    if (status != imgproc_ok) return status;
    for (int32_t y = 0; y < rows; ++y)
        std::copy_n(out.data() + size_t(y) * cols, cols, dst + size_t(y0 + y) * width + x0);
    return imgproc_ok;
}

int32_t binarize_phansalkar(uint16_t *dst, int32_t rows, int32_t cols, const uint16_t *src, double radius,
                            double k, double r, bool ink_dark) {
    if (dst == nullptr || src == nullptr || !valid_size(rows, cols)) return imgproc_bad_argument;
    if (!std::isfinite(k) || !std::isfinite(r) || r <= 0.0) return imgproc_bad_argument;
    if (!std::isfinite(radius) || std::fabs(radius) > rank_filter_max_radius) return imgproc_bad_argument;
    const size_t n = size_t(rows) * cols;
    std::vector<uint16_t> work;
    if (!make_buffer(work, n)) return imgproc_no_memory;
    std::copy(src, src + n, work.begin());
    int32_t histogram[grey_levels] = {};
    for (uint16_t v : work) ++histogram[std::min<int32_t>(v, grey_levels - 1)];
    auto_contrast_stretch(work.data(), rows, cols, 0.0, true, histogram, grey_levels);

    floatImage values;
    values.lo = 0.0f;
    values.hi = 1.0f;
    values.map_a = 0;
    values.map_b = 255;
    int32_t status = values.fill_from_grey(work.data(), rows, cols, 0, cols - 1, 0, rows - 1);
    if (status != imgproc_ok) return status;
    floatImage mean, deviation;
    status = mean.allocate(rows, cols);
    if (status == imgproc_ok) status = deviation.allocate(rows, cols);
    if (status == imgproc_ok) status = local_mean_variance(values, &mean, &deviation, radius);
    if (status != imgproc_ok) return status;
    sqrt_in_place(&deviation);

    const uint16_t above = ink_dark ? background_value : ink_value;
    const uint16_t below = ink_dark ? ink_value : background_value;
    for (size_t i = 0; i < n; ++i) {
        const double m = mean.data[i];
        const double s = deviation.data[i];
        const double t = (std::exp(-phansalkar_q * m) * phansalkar_p + 1.0 + (s / r - 1.0) * k) * m;
        dst[i] = t < values.data[i] ? above : below;
    }
    return imgproc_ok;
}

int32_t binarize_niblack(uint16_t *dst, int32_t rows, int32_t cols, const uint16_t *src, double radius,
                         double k, double offset, bool ink_dark) {
    if (dst == nullptr || src == nullptr || !valid_size(rows, cols)) return imgproc_bad_argument;
    if (!std::isfinite(k) || !std::isfinite(offset) || std::fabs(offset) > max_niblack_offset)
        return imgproc_bad_argument;
    if (!std::isfinite(radius) || std::fabs(radius) > rank_filter_max_radius) return imgproc_bad_argument;
    if (k == 0.0) k = ink_dark ? niblack_default_k : -niblack_default_k;
    const double shift = std::trunc(offset);

    floatImage values;
    values.lo = 0.0f;
    values.hi = 255.0f;
    values.map_a = 0;
    values.map_b = 255;
    int32_t status = values.fill_from_grey(src, rows, cols, 0, cols - 1, 0, rows - 1);
    if (status != imgproc_ok) return status;
    floatImage variance;
    status = variance.allocate(rows, cols);
    if (status == imgproc_ok) status = local_mean_variance(values, &values, &variance, radius);
    if (status != imgproc_ok) return status;

    const uint16_t above = ink_dark ? background_value : ink_value;
    const uint16_t below = ink_dark ? ink_value : background_value;
    const size_t n = size_t(rows) * cols;
    for (size_t i = 0; i < n; ++i) {
        const int32_t t = saturate_to_int(std::sqrt(double(variance.data[i])) * k + values.data[i] - shift);
        dst[i] = t < int32_t(src[i]) ? above : below;
    }
    return imgproc_ok;
}

}  // namespace anpr
