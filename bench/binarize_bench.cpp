// Binarisation benchmarks: background subtraction (the method of the first
// attempt on every plate candidate and of localisation) on a plate window and
// on a whole one-megapixel picture, and the rank filter behind Phansalkar.
//
// Threads(8) runs eight independent subtractions at once, each on its own
// buffers, as eight concurrent recognitions would; the rank filter's own
// worker count is its argument.
//
// Each benchmark checks what it computed and reports an error instead of a
// time when it is wrong: a binarisation must mark the picture's strokes as
// ink (at least 90% of their pixels) and little else (at most 10% of the
// other pixels); the mean filter must smooth the picture (a smaller spread
// of values) and keep its mean grey (within 2%).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "imgproc/binarizer.h"
#include "imgproc/rank_filter.h"
#include "imgproc/threshold_local.h"

namespace {

using namespace anpr;

constexpr double min_strokes_inked = 0.9;
constexpr double max_others_inked = 0.1;
constexpr double max_mean_change = 0.02;

// Whether the picture has a dark stroke at (x, y).
bool stroke_at(int x, int y) {
    return (x / 5) % 4 == 0 && (y / 9) % 3 == 0;
}

// A textured grey picture with dark strokes, so that the table lookups are
// not all the same.
std::vector<uint16_t> picture(int rows, int cols) {
    std::vector<uint16_t> px(static_cast<size_t>(rows) * cols);
    std::mt19937 rng(1234);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            int v = 140 + (x / 7) % 60 + static_cast<int>(rng() % 16);
            if (stroke_at(x, y)) v -= 100;
            px[static_cast<size_t>(y) * cols + x] = static_cast<uint16_t>(v);
        }
    }
    return px;
}

// Checks that the inclusive window [x0..x1] x [y0..y1] of a binarised
// picture (cols wide, ink 0) marks the strokes and little else; on a fault
// marks the benchmark as failed.  Counters: the two shares.
void check_strokes(benchmark::State &state, const std::vector<uint16_t> &out, int cols, int x0, int x1,
                   int y0, int y1) {
    int64_t strokes = 0, strokes_inked = 0, others = 0, others_inked = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const bool ink = out[static_cast<size_t>(y) * cols + x] == 0;
            if (stroke_at(x, y)) {
                ++strokes;
                strokes_inked += ink;
            } else {
                ++others;
                others_inked += ink;
            }
        }
    const double on = strokes ? double(strokes_inked) / double(strokes) : 0.0;
    const double off = others ? double(others_inked) / double(others) : 1.0;
    state.counters["strokes_inked"] = benchmark::Counter(on, benchmark::Counter::kAvgThreads);
    state.counters["others_inked"] = benchmark::Counter(off, benchmark::Counter::kAvgThreads);
    if (on < min_strokes_inked || off > max_others_inked)
        state.SkipWithError(("ink on " + std::to_string(on) + " of the strokes and " + std::to_string(off) +
                             " of the other pixels")
                                .c_str());
}

// The mean and the standard deviation of the values.
template <typename T>
void spread(const std::vector<T> &v, double &mean, double &deviation) {
    double sum = 0, squares = 0;
    for (T x : v) {
        sum += x;
        squares += double(x) * double(x);
    }
    mean = sum / double(v.size());
    deviation = std::sqrt(std::max(0.0, squares / double(v.size()) - mean * mean));
}

// Background subtraction as the Binarizer's method 5 calls it: box mean with
// window 12 (character height 24), level 15.
void subtract(benchmark::State &state, int rows, int cols) {
    const std::vector<uint16_t> src = picture(rows, cols);
    std::vector<uint16_t> dst(src.size());
    for (auto _ : state) {
        if (const int code = subtract_background(src.data(), dst.data(), rows, cols, 255,
                                                 background_mode_box_mean, 12, 15);
            code < 0) {
            state.SkipWithError(("subtract_background returned " + std::to_string(code)).c_str());
            return;
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * rows * cols);
    check_strokes(state, dst, cols, 0, cols - 1, 0, rows - 1);
}

void BM_subtract_background_plate_200x60(benchmark::State &state) {
    subtract(state, 60, 200);
}
void BM_subtract_background_image_1MP(benchmark::State &state) {
    subtract(state, 1000, 1000);
}

// The same plate window through the Binarizer (window copy and write-back
// included), inside a 1-megapixel grey image, copy made again every call.
void BM_binarizer_method5_plate_200x60(benchmark::State &state) {
    const int rows = 1000, cols = 1000;
    const std::vector<uint16_t> src = picture(rows, cols);
    std::vector<uint16_t> dst(src.size());
    Binarizer b;
    b.src = src.data();
    b.dst = dst.data();
    b.height = rows;
    b.width = cols;
    const int window[4] = {400, 599, 500, 559};
    std::copy(window, window + 4, b.window);
    b.method = binarize_background_method;
    b.mean_char_height = 24;
    b.threshold_level = 15.0f;
    for (auto _ : state) {
        b.forget_window_copy();
        if (const int32_t code = b.binarize(); code != imgproc_ok) {
            state.SkipWithError(("binarize returned " + std::to_string(code)).c_str());
            return;
        }
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * 200 * 60);
    check_strokes(state, dst, cols, window[0], window[1], window[2], window[3]);
}

// Mean filter of a 1-megapixel float image, radius 7, with 1 or 8 workers.
void BM_rank_filter_mean_1MP(benchmark::State &state) {
    const int rows = 1000, cols = 1000;
    const std::vector<uint16_t> grey = picture(rows, cols);
    std::vector<float> original(grey.begin(), grey.end()), work(original.size());
    for (auto _ : state) {
        state.PauseTiming();
        work = original;
        state.ResumeTiming();
        if (const int code = rank_filter_pixels(work.data(), rows, cols, 0, cols - 1, 0, rows - 1, 7.0,
                                                rank_filter_mean, static_cast<int>(state.range(0)));
            code != imgproc_ok) {
            state.SkipWithError(("rank_filter_pixels returned " + std::to_string(code)).c_str());
            return;
        }
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * rows * cols);
    double mean_before, spread_before, mean_after, spread_after;
    spread(original, mean_before, spread_before);
    spread(work, mean_after, spread_after);
    state.counters["spread_before"] = spread_before;
    state.counters["spread_after"] = spread_after;
    if (spread_after >= spread_before || std::fabs(mean_after - mean_before) > max_mean_change * mean_before)
        state.SkipWithError(("the mean filter took the picture's mean from " + std::to_string(mean_before) +
                             " to " + std::to_string(mean_after) + " and its spread from " +
                             std::to_string(spread_before) + " to " + std::to_string(spread_after))
                                .c_str());
}

}  // namespace

BENCHMARK(BM_subtract_background_plate_200x60)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_subtract_background_image_1MP)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_binarizer_method5_plate_200x60)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_rank_filter_mean_1MP)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
