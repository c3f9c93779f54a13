// Client handles and the engine lock.
//
// Operations
//   create_handle / destroy_handle / session_of   the live-handle registry
//   recognition_guard                              the -9 guard and engine lock
//   engine_lock                                    the lock itself
//
// Notes
//   1. Every live handle is in a registry, so a null, foreign or already
//      released handle is refused with -2 instead of being dereferenced.
//   2. Recognitions share process-wide state (settings, schemas, the
//      classifier), so they run one at a time under one engine lock.  The
//      guard admits two calls, one running and one waiting; a third finds two
//      already in and gets -9.  ANPR_SetParameter takes the same lock, so a
//      setting never changes under a running recognition.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "anpr.h"
#include "detect/session.h"

namespace anpr {

constexpr int handle_first_text_size = 255;
constexpr int handle_second_text_size = 256;
constexpr int max_concurrent_recognitions = 2;

struct anpr_handle {
    anpr_session *session = nullptr;
    char first_text[handle_first_text_size] = {};
    char second_text[handle_second_text_size] = {};
};

// A new handle with its session; null when memory is short.
anpr_handle *create_handle(const char *first_text, const char *second_text);
// Unregisters and frees a handle; false when it was not live.
bool destroy_handle(ANPR_HANDLE handle);
// The session of a live handle, or null.
anpr_session *session_of(ANPR_HANDLE handle);
size_t live_handle_count();

std::mutex &engine_lock();

// Enters the recognition guard: admitted() is false when two recognitions
// are already in.  An admitted guard holds the engine lock until destroyed.
class recognition_guard {
public:
    recognition_guard();
    ~recognition_guard();
    recognition_guard(const recognition_guard &) = delete;
    recognition_guard &operator=(const recognition_guard &) = delete;
    bool admitted() const { return admitted_; }

private:
    bool admitted_ = false;
    std::unique_lock<std::mutex> lock_;
};

// Number of recognitions inside the guard now (running or waiting).
int recognitions_in_progress();

}  // namespace anpr
