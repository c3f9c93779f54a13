#include "api/handles.h"

#include <cstring>
#include <new>
#include <unordered_set>

namespace anpr {
namespace {

struct handle_registry {
    std::mutex lock;
    std::unordered_set<const void *> live;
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
    {
        std::lock_guard<std::mutex> g(registry().lock);
        if (!registry().live.erase(handle)) return false;
    }
    auto *h = static_cast<anpr_handle *>(handle);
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

std::mutex &engine_lock() {
    static std::mutex *m = new std::mutex();
    return *m;
}

recognition_guard::recognition_guard() {
    int seen = busy_count.load();
    do {
        if (seen >= max_concurrent_recognitions) return;
    } while (!busy_count.compare_exchange_weak(seen, seen + 1));
    admitted_ = true;
    try {
        lock_ = std::unique_lock<std::mutex>(engine_lock());
    } catch (...) {
        busy_count.fetch_sub(1);
        admitted_ = false;
    }
}

recognition_guard::~recognition_guard() {
    if (!admitted_) return;
    if (lock_.owns_lock()) lock_.unlock();
    busy_count.fetch_sub(1);
}

int recognitions_in_progress() {
    return busy_count.load();
}

}  // namespace anpr
