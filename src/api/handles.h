// Client handles and the recognition guard.
//
// Operations
//   create_handle / destroy_handle / session_of   the live-handle registry
//   session_claim                                  one recognition's hold on
//                                                  its handle
//   recognition_guard                              the -9 guard
//   recognitions_in_progress, handle_waiters       for tests
//
// Notes
//   1. Every live handle is in a registry, so a null, foreign or already
//      released handle is refused with -2 instead of being dereferenced.
//   2. The guard admits two recognitions at a time in the process; a third
//      finds two already in and gets -9 at once.  The two admitted run side
//      by side: what they share of the engine is read-only for them and
//      guarded by the engine gate (engine_gate.h), everything else is the
//      session's or the calling thread's.
//   3. A recognition holds its handle for the whole call (session_claim).
//      ANPR_Done on that handle waits for the hold to end before it frees
//      the session, and a second recognition on the same handle waits for
//      the first, so a client that shares a handle between threads by
//      mistake gets its calls one after the other, not a session freed or
//      written twice under a running recognition.
#pragma once

#include <cstddef>
#include <cstdint>

#include "anpr.h"
#include "api/engine_gate.h"
#include "detect/session.h"

namespace anpr {

constexpr int handle_first_text_size = 255;
constexpr int handle_second_text_size = 256;
constexpr int max_concurrent_recognitions = 2;

struct anpr_handle {
    anpr_session *session = nullptr;
    char first_text[handle_first_text_size] = {};
    char second_text[handle_second_text_size] = {};
    bool held = false;  // a recognition holds the handle (under the registry's lock)
};

// A new handle with its session; null when memory is short.
anpr_handle *create_handle(const char *first_text, const char *second_text);
// Waits until no recognition holds the handle, then unregisters and frees
// it; false when it was not live (or was released meanwhile).
bool destroy_handle(ANPR_HANDLE handle);
// The session of a live handle, or null.
anpr_session *session_of(ANPR_HANDLE handle);
size_t live_handle_count();

// One recognition's hold on a handle (note 3).
class session_claim {
public:
    // With wait, waits while another call holds the handle; without, gives
    // up at once.  session() is the held session, or null when the handle
    // is not live or (without wait) is held by another call.
    session_claim(ANPR_HANDLE handle, bool wait);
    ~session_claim();
    session_claim(const session_claim &) = delete;
    session_claim &operator=(const session_claim &) = delete;
    anpr_session *session() const { return handle_ ? handle_->session : nullptr; }

private:
    anpr_handle *handle_ = nullptr;
};

// Enters the recognition guard: admitted() is false when two recognitions
// are already in.  An admitted guard counts until destroyed.
class recognition_guard {
public:
    recognition_guard();
    ~recognition_guard();
    recognition_guard(const recognition_guard &) = delete;
    recognition_guard &operator=(const recognition_guard &) = delete;
    bool admitted() const { return admitted_; }

private:
    bool admitted_ = false;
};

// Number of recognitions inside the guard now.
int recognitions_in_progress();
// Number of calls waiting for a handle that a recognition holds.
int handle_waiters();

}  // namespace anpr
