// The millisecond clock and the stopwatch that adds up running time.
#include "platform/stopwatch.h"

#include <chrono>

namespace anpr::platform {

int64_t stopwatch_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void stopwatch::reset() {
    state = 1;
    start_ms = stop_ms = total_ms = 0;
    starts = 0;
}

void stopwatch::start() {
    ++starts;
    if (state == 1) {
        start_ms = clock();
        state = 0;
    }
}

void stopwatch::stop() {
    if (state == 0) {
        stop_ms = clock();
        total_ms += stop_ms - start_ms;
    }
    state = 1;
}

}  // namespace anpr::platform
