// Labelling speed on a binarised photo against a plain two-pass union-find
// labelling of the same image (8-connected components of equal value, with
// pixel counts and boxes), so the flood fill's cost can be judged, and on
// the background-subtracted photos of the whole-recognition benchmark.
//
// The photo is the largest of the shared European photos (800 x 641), enlarged to about
// 2 megapixels with the bicubic resampler, then thresholded at its mean grey
// or passed through the localisation's first background subtraction.
// Without the shared data the benchmarks are skipped.
//
// Each benchmark checks its count: the flood fill and the two-pass
// reference, run once untimed on the same picture, must find the same
// number of components, or the benchmark reports an error instead of a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "imgproc/float_image.h"
#include "imgproc/labelling.h"
#include "imgproc/threshold_local.h"
#include "jpeg_files.h"

namespace anpr {
namespace {

constexpr int bench_rows = 1224;
constexpr int bench_cols = 1632;  // 2.0 megapixels

struct keep_all : region_class {
    int32_t class_count() const override { return 1; }
    int32_t classify(region_item &) override { return 0; }
};

// The grey 2-megapixel photo, or empty without the shared data.
const std::vector<uint16_t> &grey_image() {
    static std::vector<uint16_t> image = [] {
        std::vector<uint16_t> big;
        bench::jpeg_picture photo;
        if (!bench::read_jpeg(std::string(ANPR_SHARED_DATA) + "/photos/eu/eu10.jpg", 1, photo)) return big;
        const int rows = photo.height, cols = photo.width;
        const std::vector<uint16_t> grey(photo.bytes.begin(), photo.bytes.end());
        big.resize(static_cast<size_t>(bench_rows) * bench_cols);
        if (resize_image(grey.data(), rows, cols, 0, cols - 1, 0, rows - 1, big.data(), bench_rows,
                         bench_cols, resize_bicubic) != 0)
            return std::vector<uint16_t>();
        return big;
    }();
    return image;
}

// The photo after the localisation's first background subtraction (a box
// of the width's 18/640 and a threshold of 20, as localisation starts):
// the many small, ragged components that labelling meets in practice.
const std::vector<uint16_t> &subtracted_image() {
    static std::vector<uint16_t> image = [] {
        std::vector<uint16_t> out(grey_image().size());
        if (out.empty() || subtract_background(grey_image().data(), out.data(), bench_rows, bench_cols, 255,
                                               background_mode_box_mean, bench_cols * 18 / 640, 20) < 0)
            return std::vector<uint16_t>();
        return out;
    }();
    return image;
}

// The grey photo thresholded at its mean grey: few, large components.
const std::vector<uint16_t> &bench_image() {
    static std::vector<uint16_t> image = [] {
        std::vector<uint16_t> big = grey_image();
        if (big.empty()) return big;
        double mean = 0;
        for (uint16_t v : big) mean += v;
        mean /= static_cast<double>(big.size());
        for (uint16_t &v : big) v = v < mean ? 0 : 255;
        return big;
    }();
    return image;
}

// Two-pass union-find reference.
struct component {
    int32_t count, x0, y0, x1, y1;
};

int32_t find(std::vector<int32_t> &parent, int32_t a) {
    while (parent[a] != a) {
        parent[a] = parent[parent[a]];
        a = parent[a];
    }
    return a;
}

int32_t two_pass_label(const uint16_t *px, int rows, int cols, std::vector<int32_t> &labels,
                       std::vector<int32_t> &parent, std::vector<component> &out) {
    labels.assign(static_cast<size_t>(rows) * cols, 0);
    parent.assign(1, 0);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const size_t i = static_cast<size_t>(y) * cols + x;
            const uint16_t v = px[i];
            int32_t l = 0;
            auto join = [&](int ny, int nx) {
                const size_t j = static_cast<size_t>(ny) * cols + nx;
                if (px[j] != v) return;
                const int32_t other = labels[j];
                if (l == 0) {
                    l = other;
                } else if (other != l) {
                    const int32_t a = find(parent, l), b = find(parent, other);
                    if (a != b) parent[a > b ? a : b] = a < b ? a : b;
                }
            };
            if (x > 0) join(y, x - 1);
            if (y > 0) {
                if (x > 0) join(y - 1, x - 1);
                join(y - 1, x);
                if (x + 1 < cols) join(y - 1, x + 1);
            }
            if (l == 0) {
                l = static_cast<int32_t>(parent.size());
                parent.push_back(l);
            }
            labels[i] = l;
        }
    }
    // Flatten to consecutive component numbers.
    std::vector<int32_t> number(parent.size(), -1);
    int32_t components = 0;
    for (size_t l = 1; l < parent.size(); ++l) {
        const int32_t root = find(parent, static_cast<int32_t>(l));
        if (number[root] < 0) number[root] = components++;
        number[l] = number[root];
    }
    out.assign(components, component{0, cols, rows, -1, -1});
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const size_t i = static_cast<size_t>(y) * cols + x;
            component &c = out[number[labels[i]]];
            labels[i] = number[labels[i]] + 1;
            ++c.count;
            if (x < c.x0) c.x0 = x;
            if (x > c.x1) c.x1 = x;
            if (y < c.y0) c.y0 = y;
            if (y > c.y1) c.y1 = y;
        }
    return components;
}

// The component count of the two-pass reference (untimed).
int32_t reference_count(const uint16_t *px, int rows, int cols) {
    std::vector<int32_t> labels, parent;
    std::vector<component> comps;
    return two_pass_label(px, rows, cols, labels, parent, comps);
}

// The component count of the flood fill, one call on a fresh map (untimed).
int32_t flood_count(const uint16_t *px, int rows, int cols) {
    keep_all keep;
    label_map map;
    map.column_order = true;
    map.set_rectangle(0, 0, cols - 1, rows - 1);
    return label_components(px, rows, cols, &map, false, &keep);
}

// Checks a count against the other method's; on a difference marks the
// benchmark as failed.  False then.
bool same_count(benchmark::State &state, int32_t found, int32_t other, const char *what) {
    if (found == other && found > 0) return true;
    state.SkipWithError(
        (std::to_string(found) + " components, where " + what + " finds " + std::to_string(other)).c_str());
    return false;
}

// Labels img over and over in the given scan order.
void run_labelling(benchmark::State &state, const std::vector<uint16_t> &img, bool column_order) {
    if (img.empty()) {
        state.SkipWithError("shared photos not found");
        return;
    }
    keep_all keep;
    label_map map;
    map.column_order = column_order;
    map.set_rectangle(0, 0, bench_cols - 1, bench_rows - 1);
    const int32_t expected = reference_count(img.data(), bench_rows, bench_cols);
    int32_t n = 0;
    for (auto _ : state) {
        n = label_components(img.data(), bench_rows, bench_cols, &map, false, &keep);
        if (!same_count(state, n, expected, "the two-pass reference")) return;
        benchmark::DoNotOptimize(map.regions);
    }
    state.counters["components"] = n;
    state.counters["Mpixel/s"] = benchmark::Counter(
        static_cast<double>(img.size()) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BM_label_components(benchmark::State &state) {
    run_labelling(state, bench_image(), state.range(0) != 0);
}
BENCHMARK(BM_label_components)->Arg(1)->Arg(0)->ArgName("column_order")->Unit(benchmark::kMillisecond);

// Column order, as localisation labels.
void BM_label_subtracted(benchmark::State &state) {
    run_labelling(state, subtracted_image(), true);
}
BENCHMARK(BM_label_subtracted)->Unit(benchmark::kMillisecond);

// The photos of the whole-recognition benchmark (scaling_bench), grey and
// enlarged to about 1.5 or 6 megapixels with their own aspect ratio, each after
// the localisation's background subtraction at the threshold of its first
// pass (20) and of a later, lower one (3): the pictures labelling meets in
// a recognition, with the photo's background as one component winding
// between the marks.
struct photo_picture {
    int rows = 0, cols = 0;
    std::vector<uint16_t> px;
    int32_t components = 0;  // by the two-pass reference
};

// The six pictures at the given size, or none without the shared photos.
std::vector<photo_picture> make_photo_pictures(double megapixels) {
    std::vector<photo_picture> out;
    const char *const names[] = {"eu1.jpg",      "eu5.jpg",      "eu7.jpg",
                                 "test_002.jpg", "test_037.jpg", "test_089.jpg"};
    for (const char *name : names) {
        bench::jpeg_picture photo;
        if (!bench::read_jpeg(std::string(ANPR_SHARED_DATA) + "/photos/eu/" + name, 1, photo)) return {};
        const double scale = std::sqrt(megapixels * 1e6 / (static_cast<double>(photo.width) * photo.height));
        const int rows = static_cast<int>(photo.height * scale), cols = static_cast<int>(photo.width * scale);
        const std::vector<uint16_t> grey(photo.bytes.begin(), photo.bytes.end());
        std::vector<uint16_t> big(static_cast<size_t>(rows) * cols);
        if (resize_image(grey.data(), photo.height, photo.width, 0, photo.width - 1, 0, photo.height - 1,
                         big.data(), rows, cols, resize_bicubic) != 0)
            return {};
        for (const int threshold : {20, 3}) {
            photo_picture p{rows, cols, std::vector<uint16_t>(big.size())};
            if (subtract_background(big.data(), p.px.data(), rows, cols, 255, background_mode_box_mean,
                                    cols * 18 / 640, threshold) < 0)
                return {};
            p.components = reference_count(p.px.data(), rows, cols);
            out.push_back(std::move(p));
        }
    }
    return out;
}

// The pictures at a size in tenths of a megapixel (15 or 60), made once.
const std::vector<photo_picture> &photo_pictures(int64_t tenths) {
    static const std::vector<photo_picture> mid = make_photo_pictures(1.5);
    if (tenths == 15) return mid;
    static const std::vector<photo_picture> large = make_photo_pictures(6.0);
    return large;
}

// Every picture of photo_pictures once an iteration, in column order with
// the label cells kept from call to call, as localisation labels.
void BM_label_photos(benchmark::State &state) {
    const auto &pictures = photo_pictures(state.range(0));
    if (pictures.empty()) {
        state.SkipWithError("shared photos not found");
        return;
    }
    keep_all keep;
    label_map map;
    map.column_order = true;
    map.reset_rejected = false;
    flood_stack stack;
    map.stack = &stack;
    int64_t pixels = 0, components = 0;
    for (auto _ : state) {
        components = 0;
        for (const photo_picture &p : pictures) {
            map.set_rectangle(0, 0, p.cols - 1, p.rows - 1);
            const int32_t n = label_components(p.px.data(), p.rows, p.cols, &map, false, &keep);
            if (!same_count(state, n, p.components, "the two-pass reference")) return;
            components += n;
            pixels += static_cast<int64_t>(p.rows) * p.cols;
        }
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
    state.counters["components"] = static_cast<double>(components);
}
BENCHMARK(BM_label_photos)->Arg(15)->Arg(60)->ArgName("megapixels_x10")->Unit(benchmark::kMillisecond);

void BM_two_pass_union_find(benchmark::State &state) {
    const auto &img = bench_image();
    if (img.empty()) {
        state.SkipWithError("shared photos not found");
        return;
    }
    std::vector<int32_t> labels, parent;
    std::vector<component> comps;
    const int32_t expected = flood_count(img.data(), bench_rows, bench_cols);
    int32_t n = 0;
    for (auto _ : state) {
        n = two_pass_label(img.data(), bench_rows, bench_cols, labels, parent, comps);
        if (!same_count(state, n, expected, "the flood fill")) return;
        benchmark::DoNotOptimize(comps.data());
    }
    state.counters["components"] = n;
    state.counters["Mpixel/s"] = benchmark::Counter(
        static_cast<double>(img.size()) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_two_pass_union_find)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace anpr
