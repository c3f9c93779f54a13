// Binarisation benchmarks: background subtraction (the method of the first
// attempt on every plate candidate and of localisation) on a plate window and
// on a whole one-megapixel picture, and the rank filter behind Phansalkar.
//
// Threads(8) runs eight independent subtractions at once, each on its own
// buffers, as eight concurrent recognitions would; the rank filter's own
// worker count is its argument.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "imgproc/binarizer.h"
#include "imgproc/rank_filter.h"
#include "imgproc/threshold_local.h"

namespace {

using namespace anpr;

// A textured grey picture with dark strokes, so that the table lookups are
// not all the same.
std::vector<uint16_t> picture(int rows, int cols) {
    std::vector<uint16_t> px(static_cast<size_t>(rows) * cols);
    std::mt19937 rng(1234);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            int v = 140 + (x / 7) % 60 + static_cast<int>(rng() % 16);
            if ((x / 5) % 4 == 0 && (y / 9) % 3 == 0) v -= 100;
            px[static_cast<size_t>(y) * cols + x] = static_cast<uint16_t>(v);
        }
    }
    return px;
}

// Background subtraction as the Binarizer's method 5 calls it: box mean with
// window 12 (character height 24), level 15.
void subtract(benchmark::State &state, int rows, int cols) {
    const std::vector<uint16_t> src = picture(rows, cols);
    std::vector<uint16_t> dst(src.size());
    for (auto _ : state) {
        subtract_background(src.data(), dst.data(), rows, cols, 255, background_mode_box_mean, 12, 15);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * rows * cols);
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
        b.binarize();
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * 200 * 60);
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
        rank_filter_pixels(work.data(), rows, cols, 0, cols - 1, 0, rows - 1, 7.0, rank_filter_mean,
                           static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * rows * cols);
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
