// Client handles, their holds and the recognition guard.
//
// Notes
//   1. The registry's one mutex guards the set of live handles and every
//      handle's held flag; its condition variable is signalled whenever a
//      hold ends, which is what a waiting ANPR_Done or a second recognition
//      of the same handle waits for.
//   2. The guard is a lock-free counter: a refused call never waits.
#include "api/handles.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

namespace anpr {
namespace {

struct handle_registry {
    std::mutex lock;
    std::condition_variable released;
    std::unordered_set<const void *> live;
    int waiters = 0;
};

handle_registry &registry() {
    static handle_registry *r = new handle_registry();  // outlives static clean-up
    return *r;
}

std::atomic<int> busy_count{0};

template <size_t N>
void copy_cut(char (&dst)[N], const char *src) {
    if (!src) {
        dst[0] = '\0';
        return;
    }
    size_t n = strnlen(src, N - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// The live handle, waiting first while a recognition holds it when wait is
// set; null when it is not live, or held and wait is not set.  Called with
// the registry's lock held.
anpr_handle *idle_handle(std::unique_lock<std::mutex> &lock, ANPR_HANDLE handle, bool wait) {
    handle_registry &r = registry();
    for (;;) {
        if (!r.live.count(handle)) return nullptr;
        auto *h = static_cast<anpr_handle *>(handle);
        if (!h->held) return h;
        if (!wait) return nullptr;
        ++r.waiters;
        r.released.wait(lock);
        --r.waiters;
    }
}

}  // namespace

anpr_handle *create_handle(const char *first_text, const char *second_text) {
    auto *h = new (std::nothrow) anpr_handle();
    if (!h) return nullptr;
    h->session = new (std::nothrow) anpr_session();
    if (!h->session) {
        delete h;
        return nullptr;
    }
    copy_cut(h->first_text, first_text);
    copy_cut(h->second_text, second_text);
    try {
        std::lock_guard<std::mutex> g(registry().lock);
        registry().live.insert(h);
    } catch (...) {
        delete h->session;
        delete h;
        return nullptr;
    }
    return h;
}

bool destroy_handle(ANPR_HANDLE handle) {
    anpr_handle *h = nullptr;
    {
        std::unique_lock<std::mutex> g(registry().lock);
        h = idle_handle(g, handle, true);
        if (!h) return false;
        registry().live.erase(handle);
    }
    delete h->session;
    delete h;
    return true;
}

anpr_session *session_of(ANPR_HANDLE handle) {
    if (!handle) return nullptr;
    std::lock_guard<std::mutex> g(registry().lock);
    if (!registry().live.count(handle)) return nullptr;
    return static_cast<anpr_handle *>(handle)->session;
}

size_t live_handle_count() {
    std::lock_guard<std::mutex> g(registry().lock);
    return registry().live.size();
}

session_claim::session_claim(ANPR_HANDLE handle, bool wait) {
    if (!handle) return;
    std::unique_lock<std::mutex> g(registry().lock);
    handle_ = idle_handle(g, handle, wait);
    if (handle_) handle_->held = true;
}

session_claim::~session_claim() {
    if (!handle_) return;
    {
        std::lock_guard<std::mutex> g(registry().lock);
        handle_->held = false;
    }
    registry().released.notify_all();
}

recognition_guard::recognition_guard() {
    int seen = busy_count.load();
    do {
        if (seen >= max_concurrent_recognitions) return;
    } while (!busy_count.compare_exchange_weak(seen, seen + 1));
    admitted_ = true;
}

recognition_guard::~recognition_guard() {
    if (admitted_) busy_count.fetch_sub(1);
}

int recognitions_in_progress() {
    return busy_count.load();
}

int handle_waiters() {
    std::lock_guard<std::mutex> g(registry().lock);
    return registry().waiters;
}

}  // namespace anpr
