// The engine gate: shared access for recognitions, whole access for
// changes, writers first.
//
// Notes
//   1. One mutex and one condition variable carry the whole gate: the
//      variable is signalled when the last reader leaves (a writer may go)
//      and when a writer is done (readers and the next writer may go).
//   2. A writer holds the mutex for as long as it writes, so whatever it
//      changes is published to every later reader by the mutex itself.
#include "api/engine_gate.h"

#include <condition_variable>

namespace anpr {
namespace {

struct gate_state {
    std::mutex mutex;
    std::condition_variable changed;
    int readers = 0;
    int writers_waiting = 0;
};

gate_state &gate() {
    static gate_state *g = new gate_state();  // outlives static clean-up
    return *g;
}

// Called with the mutex held: registers as waiting, waits for the readers
// to leave, and keeps the mutex.
void wait_for_no_readers(gate_state &g, std::unique_lock<std::mutex> &lock) {
    ++g.writers_waiting;
    g.changed.wait(lock, [&] { return g.readers == 0; });
    --g.writers_waiting;
}

}  // namespace

std::mutex &engine_lock() {
    return gate().mutex;
}

engine_reader::engine_reader(bool (*stale)(), void (*refresh)()) {
    gate_state &g = gate();
    std::unique_lock<std::mutex> lock(g.mutex);
    g.changed.wait(lock, [&] { return g.writers_waiting == 0; });
    bool wrote = false;
    if (stale != nullptr && stale()) {
        wait_for_no_readers(g, lock);
        wrote = true;
        try {
            if (refresh != nullptr && stale()) refresh();
        } catch (...) {
            lock.unlock();
            g.changed.notify_all();
            throw;
        }
    }
    ++g.readers;
    lock.unlock();
    if (wrote) g.changed.notify_all();  // readers held back while this one wrote
}

engine_reader::~engine_reader() {
    gate_state &g = gate();
    std::unique_lock<std::mutex> lock(g.mutex);
    if (--g.readers == 0) {
        lock.unlock();
        g.changed.notify_all();
    }
}

engine_writer::engine_writer() : lock_(gate().mutex) {
    wait_for_no_readers(gate(), lock_);
}

engine_writer::~engine_writer() {
    lock_.unlock();
    gate().changed.notify_all();
}

int engine_readers() {
    std::lock_guard<std::mutex> hold(gate().mutex);
    return gate().readers;
}

int engine_writers_waiting() {
    std::lock_guard<std::mutex> hold(gate().mutex);
    return gate().writers_waiting;
}

}  // namespace anpr
