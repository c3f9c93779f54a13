// Row bands on threads: the one way the engine starts threads of its own,
// to split a whole-image pass whose rows are independent (or, like the box
// means, rebuilt exactly at a band's start) over a few threads, and to start
// the rank filter's workers.
//
// Operations
//   row_band_count   how many bands a rows x cols pass takes
//   band_rows        the rows [first, end) of band b of n
//   run_bands        band(b) for every band, each on a thread of its own
//
// Notes
//   1. Passes over images from threaded_band_min_pixels up run in
//      local_max_threads bands; smaller ones run on the calling thread,
//      where starting threads would cost about what they save.
//   2. local_max_threads also bounds the rank filters' workers, so two
//      recognitions at once keep to eight threads.
//   3. Band 0, and every band whose thread the system refuses, runs on the
//      calling thread; every started thread is joined before run_bands
//      returns, so a band's work is done whichever way threads were had.
//      A band must not throw.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

namespace anpr {

constexpr int64_t threaded_band_min_pixels = int64_t(1) << 18;
constexpr int32_t local_max_threads = 4;

// Bands for a whole-image pass over rows x cols (note 1): local_max_threads,
// or 1 below threaded_band_min_pixels; never more than the rows.
inline int32_t row_band_count(int32_t rows, int32_t cols) {
    if (rows <= 0 || int64_t(rows) * cols < threaded_band_min_pixels) return 1;
    return std::min(rows, local_max_threads);
}

// The rows [*first, *end) of band b of `bands` over `rows` rows: bands of
// as even a height as the rows allow, in order, covering every row once.
inline void band_rows(int32_t rows, int32_t b, int32_t bands, int32_t *first, int32_t *end) {
    *first = static_cast<int32_t>(int64_t(rows) * b / bands);
    *end = static_cast<int32_t>(int64_t(rows) * (b + 1) / bands);
}

// Runs band(b) for b = 0 .. bands - 1, each on a thread of its own (note 3).
template <typename Band>
void run_bands(int32_t bands, const Band &band) {
    std::vector<std::thread> threads;
    int32_t started = 1;
    try {
        threads.reserve(size_t(std::max(bands - 1, 0)));
        for (; started < bands; ++started) threads.emplace_back(band, started);
    } catch (const std::exception &) {
        // No more threads: the calling thread takes the remaining bands.
    }
    band(0);
    for (int32_t b = started; b < bands; ++b) band(b);
    for (std::thread &t : threads) t.join();
}

}  // namespace anpr
