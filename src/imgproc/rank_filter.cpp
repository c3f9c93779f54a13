// Rank filter: see rank_filter.h for the map of operations and the notes.
#include "imgproc/rank_filter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

#include "imgproc/row_bands.h"

namespace anpr {

namespace {

// The padded copy may not exceed this many floats (1 GiB).
constexpr int64_t max_padded_floats = int64_t(1) << 28;

}  // namespace

rank_kernel RankFilter::make_kernel(double radius) {
    rank_kernel k;
    if (!std::isfinite(radius)) return k;
    radius = std::fabs(radius);
    if (radius > rank_filter_max_radius) return k;
    if (radius >= 1.5 && radius < 1.75) radius = 1.75;
    if (radius >= 2.5 && radius < 2.85) radius = 2.85;
    const int r2 = static_cast<int>(radius * radius) + 1;
    k.radius = static_cast<int>(std::sqrt(r2 + 1e-10));
    k.height = 2 * k.radius + 1;
    k.left.assign(k.height, 0);
    k.right.assign(k.height, 0);
    k.points = 0;
    for (int dy = -k.radius; dy <= k.radius; ++dy) {
        const int dx = dy == 0 ? k.radius : static_cast<int>(std::sqrt(r2 - dy * dy + 1e-10));
        k.left[dy + k.radius] = -dx;
        k.right[dy + k.radius] = dx;
        k.points += 2 * dx + 1;
    }
    return k;
}

int32_t RankFilter::setup(float *pixels, int height, int width, int x0, int x1, int y0, int y1, double radius,
                          int filter_type) {
    if (filter_type != rank_filter_mean && filter_type != rank_filter_variance) {
        release();
        return imgproc_bad_argument;
    }
    return setup_outputs(pixels, filter_type == rank_filter_mean ? pixels : nullptr,
                         filter_type == rank_filter_variance ? pixels : nullptr, height, width, x0, x1, y0,
                         y1, radius);
}

int32_t RankFilter::setup_outputs(const float *source, float *mean_pixels, float *variance_pixels, int height,
                                  int width, int x0, int x1, int y0, int y1, double radius) {
    release();
    if (source == nullptr || height <= 0 || width <= 0) return imgproc_bad_argument;
    if (mean_pixels == nullptr && variance_pixels == nullptr) return imgproc_bad_argument;
    if (mean_pixels == variance_pixels) return imgproc_bad_argument;
    if (!std::isfinite(radius) || std::fabs(radius) > rank_filter_max_radius) return imgproc_bad_argument;
    if (x0 < 0 || y0 < 0 || x1 >= width || y1 >= height || x0 > x1 || y0 > y1) return imgproc_bad_argument;

    kernel_ = make_kernel(radius);
    const int r = kernel_.radius;
    const int rows = y1 - y0 + 1;
    const int cols = x1 - x0 + 1;
    const int64_t pw = int64_t(cols) + 2 * int64_t(r);
    const int64_t ph = int64_t(rows) + 2 * int64_t(r);
    if (pw * ph > max_padded_floats) return imgproc_no_memory;
    try {
        padded_.resize(static_cast<size_t>(pw * ph));
    } catch (const std::bad_alloc &) {
        return imgproc_no_memory;
    }
    // Edge replication: rows above the image repeat row 0, rows below repeat
    // the last row, columns outside repeat the first or last column.  The
    // copy is stored column by column (note 8).
    for (int64_t py = 0; py < ph; ++py) {
        const int64_t y = std::clamp<int64_t>(y0 - r + py, 0, height - 1);
        const float *src = source + static_cast<size_t>(y) * width;
        float *dst = padded_.data() + py;
        for (int64_t px = 0; px < pw; ++px)
            dst[px * ph] = src[std::clamp<int64_t>(x0 - r + px, 0, width - 1)];
    }
    padded_height_ = static_cast<int>(ph);
    // Per kernel row, where the values entering and leaving at a slide lie
    // from the lane's top-left kernel point.
    try {
        enter_.resize(static_cast<size_t>(kernel_.height));
        leave_.resize(static_cast<size_t>(kernel_.height));
    } catch (const std::bad_alloc &) {
        release();
        return imgproc_no_memory;
    }
    for (int dy = 0; dy < kernel_.height; ++dy) {
        enter_[dy] = dy + static_cast<ptrdiff_t>(kernel_.right[dy]) * ph;
        leave_[dy] = dy + static_cast<ptrdiff_t>(kernel_.left[dy] - 1) * ph;
    }
    mean_out_ = mean_pixels;
    variance_out_ = variance_pixels;
    width_ = width;
    x0_ = x0;
    y0_ = y0;
    rows_ = rows;
    cols_ = cols;
    next_row_.store(0);
    return imgproc_ok;
}

void RankFilter::filter_lines(int first, int count) const {
    const rank_kernel &k = kernel_;
    const int r = k.radius;
    const double points = k.points;
    const bool always_full = r < 2;
    const ptrdiff_t ph = padded_height_;
    // Lane l is output row first + l; kernel row dy of it is padded row
    // first + l + dy (dy = 0 is the top).  base[l] is the lane's kernel
    // centre column at output column 0, top kernel row.
    const float *base[filter_lanes];
    float *mean_row[filter_lanes];
    float *variance_row[filter_lanes];
    double s1[filter_lanes], s2[filter_lanes];
    bool full[filter_lanes];
    for (int l = 0; l < filter_lanes; ++l) {
        const int i = first + std::min(l, count - 1);  // unused lanes repeat the last row, never written
        base[l] = padded_.data() + static_cast<ptrdiff_t>(r) * ph + i;
        const size_t at = static_cast<size_t>(y0_ + i) * width_ + x0_;
        mean_row[l] = mean_out_ != nullptr ? mean_out_ + at : nullptr;
        variance_row[l] = variance_out_ != nullptr ? variance_out_ + at : nullptr;
        s1[l] = s2[l] = 0.0;
        full[l] = true;
    }
    // The sums of one lane over the whole kernel at column j.
    auto sum_in_full = [&](int l, int j) {
        s1[l] = 0.0;
        s2[l] = 0.0;
        for (int dy = 0; dy < k.height; ++dy) {
            const float *line = base[l] + dy + j * ph;
            for (int dx = k.left[dy]; dx <= k.right[dy]; ++dx) {
                const double v = line[dx * ph];
                s1[l] += v;
                s2[l] += v * v;
            }
        }
    };
    // One lane moved from column j - 1 to j: per kernel row, one value in and one out.
    auto slide = [&](int l, int j) {
        const float *at = base[l] + j * ph;
        for (int dy = 0; dy < k.height; ++dy) {
            const double in = at[enter_[dy]];
            const double gone = at[leave_[dy]];
            s1[l] += in;
            s1[l] -= gone;
            s2[l] += in * in;
            s2[l] -= gone * gone;
        }
    };
    for (int j = 0; j < cols_; ++j) {
        bool any_full = always_full || count < filter_lanes;
        for (int l = 0; l < filter_lanes; ++l) any_full |= full[l];
        if (!any_full) {
            // All lanes slide together: the same steps as slide() for each
            // lane, interleaved, so the lanes' additions overlap in time.
            // The lanes' values of one kernel row lie side by side in the
            // column-ordered copy.
            const float *at = base[0] + j * ph;
            for (int dy = 0; dy < k.height; ++dy) {
                const float *enter = at + enter_[dy];
                const float *leave = at + leave_[dy];
                for (int l = 0; l < filter_lanes; ++l) {
                    const double in = enter[l];
                    const double gone = leave[l];
                    s1[l] += in;
                    s1[l] -= gone;
                    s2[l] += in * in;
                    s2[l] -= gone * gone;
                }
            }
        } else {
            for (int l = 0; l < count; ++l) {
                if (full[l] || always_full)
                    sum_in_full(l, j);
                else
                    slide(l, j);
            }
        }
        for (int l = 0; l < count; ++l) {
            full[l] = std::isnan(s1[l]);
            if (mean_row[l] != nullptr) mean_row[l][j] = static_cast<float>(s1[l] / points);
            if (variance_row[l] != nullptr) {
                const double var = (s2[l] - s1[l] * s1[l] / points) / points;
                variance_row[l][j] = var < 0.0 ? 0.0f : static_cast<float>(var);
            }
        }
    }
}

void RankFilter::filter_rows() {
    for (;;) {
        const int i = next_row_.fetch_add(filter_lanes, std::memory_order_relaxed);
        if (i >= rows_) return;
        filter_lines(i, std::min(filter_lanes, rows_ - i));
    }
}

void RankFilter::run(int max_threads) {
    if (rows_ <= 0) return;
    const int workers = std::clamp(std::min(max_threads, rank_filter_max_threads), 1, rows_);
    // Every worker takes rows until none is left, so a worker whose thread
    // the system refuses, run on this thread after the others started, finds
    // the rows taken or takes what is left.
    run_bands(workers, [this](int32_t) { filter_rows(); });
}

void RankFilter::release() {
    std::vector<float>().swap(padded_);
    enter_.clear();
    leave_.clear();
    mean_out_ = variance_out_ = nullptr;
    rows_ = cols_ = 0;
}

int rank_filter_pixels(float *pixels, int height, int width, int x0, int x1, int y0, int y1, double radius,
                       int filter_type, int max_threads) {
    RankFilter filter;
    const int32_t status = filter.setup(pixels, height, width, x0, x1, y0, y1, radius, filter_type);
    if (status == imgproc_ok) filter.run(max_threads);
    filter.release();
    return status;
}

int rank_filter_mean_variance(const float *source, float *mean_pixels, float *variance_pixels, int height,
                              int width, int x0, int x1, int y0, int y1, double radius, int max_threads) {
    if (mean_pixels == nullptr || variance_pixels == nullptr) return imgproc_bad_argument;
    RankFilter filter;
    const int32_t status =
        filter.setup_outputs(source, mean_pixels, variance_pixels, height, width, x0, x1, y0, y1, radius);
    if (status == imgproc_ok) filter.run(max_threads);
    filter.release();
    return status;
}

int rank_filter(floatImage *image, int x0, int x1, int y0, int y1, double radius, int filter_type,
                int max_threads) {
    if (image == nullptr) return imgproc_bad_argument;
    return rank_filter_pixels(image->data, image->height, image->width, x0, x1, y0, y1, radius, filter_type,
                              max_threads);
}

}  // namespace anpr
