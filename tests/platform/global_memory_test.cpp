// Tests of the stand-in for Windows global memory (allocation, locks, a free
// that waits for the last lock, bad handles) and of the stopwatch.

#include "platform/global_memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "anpr_memory.h"
#include "platform/stopwatch.h"

namespace {

using namespace anpr::platform;

TEST(GlobalMemory, LifeCycle) {
    gmem_handle h = gmem_alloc(gmem_moveable | gmem_zeroinit, 16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(gmem_size(h), 16u);
    auto *p = static_cast<unsigned char *>(gmem_lock(h));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
    std::memset(p, 7, 16);
    EXPECT_EQ(gmem_realloc(h, 32, 0), nullptr) << "a locked block must not move";
    EXPECT_EQ(gmem_free(h), -1) << "a locked block must not be freed";
    EXPECT_EQ(gmem_unlock(h), 0);
    EXPECT_EQ(gmem_unlock(h), -1);
    ASSERT_EQ(gmem_realloc(h, 32, gmem_zeroinit), h);
    p = static_cast<unsigned char *>(gmem_lock(h));
    EXPECT_EQ(p[15], 7);
    EXPECT_EQ(p[31], 0);
    gmem_unlock(h);
    EXPECT_EQ(gmem_free(h), 0);
}

TEST(GlobalMemory, BadHandlesFailCleanly) {
    gmem_handle freed = gmem_alloc(0, 4);
    ASSERT_EQ(gmem_free(freed), 0);
    int on_stack = 0;
    const gmem_handle bad[] = {nullptr, freed, &on_stack, reinterpret_cast<gmem_handle>(0x1234)};
    for (gmem_handle h : bad) {
        EXPECT_EQ(gmem_lock(h), nullptr);
        EXPECT_EQ(gmem_unlock(h), -1);
        EXPECT_EQ(gmem_size(h), 0u);
        EXPECT_EQ(gmem_free(h), -1);
        EXPECT_EQ(gmem_realloc(h, 8, 0), nullptr);
        EXPECT_EQ(anpr_global_free(h), -1);
    }
}

// An owner letting go of a block a client still holds locked: the block is
// gone for every new call at once, the client's bytes stay until its unlock,
// and that unlock frees them.
TEST(GlobalMemory, FreeWhenUnlockedWaitsForTheLastLock) {
    const size_t live = gmem_live_blocks();
    gmem_handle h = gmem_alloc(gmem_moveable, 8);
    auto *p = static_cast<unsigned char *>(gmem_lock(h));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(gmem_lock(h), nullptr);
    EXPECT_EQ(gmem_free_when_unlocked(h), 0);
    EXPECT_FALSE(gmem_is_valid(h));
    EXPECT_EQ(gmem_lock(h), nullptr);
    EXPECT_EQ(gmem_size(h), 0u);
    EXPECT_EQ(gmem_free(h), -1);
    EXPECT_EQ(gmem_free_when_unlocked(h), -1);
    std::memset(p, 1, 8);  // still the client's to use
    EXPECT_EQ(gmem_unlock(h), 1);
    EXPECT_EQ(gmem_live_blocks(), live + 1);
    EXPECT_EQ(gmem_unlock(h), 0);
    EXPECT_EQ(gmem_live_blocks(), live);
    EXPECT_EQ(gmem_unlock(h), -1);

    gmem_handle unlocked = gmem_alloc(0, 4);
    EXPECT_EQ(gmem_free_when_unlocked(unlocked), 0);
    EXPECT_EQ(gmem_live_blocks(), live);
    EXPECT_EQ(gmem_free_when_unlocked(nullptr), -1);
}

// The stopwatch reads a clock the test sets, one step per reading.
int64_t fake_now = 0;
int64_t fake_clock() {
    return fake_now;
}

TEST(Stopwatch, StartTwiceStopOnce) {
    stopwatch sw;
    sw.clock = fake_clock;
    sw.reset();
    struct step {
        const char *what;
        int64_t now;
        bool start;  // else stop
        int64_t total;
        int32_t state;
    } steps[] = {
        {"first start", 100, true, 0, 0},
        {"a second start changes nothing but the count", 150, true, 0, 0},
        {"the stop adds the time since the first start", 180, false, 80, 1},
        {"stopping a stopped stopwatch adds nothing", 300, false, 80, 1},
        {"a new start", 400, true, 80, 0},
        {"its stop adds its own time", 410, false, 90, 1},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.what);
        fake_now = s.now;
        if (s.start)
            sw.start();
        else
            sw.stop();
        EXPECT_EQ(sw.total_ms, s.total);
        EXPECT_EQ(sw.state, s.state);
    }
    EXPECT_EQ(sw.starts, 3);
    EXPECT_EQ(sw.start_ms, 400);
    EXPECT_EQ(sw.stop_ms, 410);
    sw.reset();
    EXPECT_EQ(sw.total_ms, 0);
    EXPECT_EQ(sw.starts, 0);
    EXPECT_EQ(sw.clock, &fake_clock);
}

}  // namespace
