// Millisecond clock and stopwatch.
//
// Operations
//   stopwatch_now_ms   monotonic milliseconds
//   stopwatch          reset / start / stop, accumulating running time
#pragma once

#include <cstdint>

namespace anpr::platform {

// Milliseconds of a monotonic clock (the origin is arbitrary).
int64_t stopwatch_now_ms();

struct stopwatch {
    // The clock read by start and stop; tests put a clock of their own here
    // so that what is added up does not depend on how fast they run.
    int64_t (*clock)() = stopwatch_now_ms;
    int32_t state = 1;  // 1 stopped, 0 running
    int64_t start_ms = 0;
    int64_t stop_ms = 0;
    int64_t total_ms = 0;
    int32_t starts = 0;

    // Clears the times and counts (the clock stays).
    void reset();
    // Counts a start; a start while running changes nothing else.
    void start();
    // Adds the running time when running; always leaves it stopped.
    void stop();
};

}  // namespace anpr::platform
