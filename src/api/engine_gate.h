// The engine gate: who may read and who may change the engine's
// process-wide state (the settings table, the schema set, the engine state
// and the classifier's network).
//
// Access
//   engine_reader        a recognition's shared access; reloads the
//                        settings alone first when they are stale
//   engine_writer        whole access for a change (ANPR_SetParameter, a
//                        settings load, a tool's temporary setting)
//   engine_lock          the gate's mutex
//
// Observing (tests)
//   engine_readers, engine_writers_waiting
//
// Notes
//   1. Recognitions only read that state, so any number of readers share it;
//      the recognition guard (handles.h) is what keeps them to two.  A writer
//      waits until no reader is inside and keeps new readers out while it
//      waits and while it writes, so a setting never changes under a running
//      recognition and a stream of recognitions cannot starve a change.
//   2. A reader whose settings are stale (the last load did not install the
//      network) becomes a writer for the reload and then a reader without
//      letting go of the gate, so it recognises with the very settings it
//      loaded.  Two such readers reload one after the other; the second sees
//      the first one's load and may skip its own.
//   3. engine_lock() is the mutex every reader and writer passes through.
//      Holding it alone keeps new readers and writers out but does not wait
//      for running readers; code that changes what a recognition reads takes
//      an engine_writer instead.
#pragma once

#include <mutex>

namespace anpr {

std::mutex &engine_lock();

class engine_reader {
public:
    // Waits while a writer holds or waits for the gate.  When stale is given
    // and returns true, waits for the other readers to leave, runs refresh
    // (if stale still holds) and enters as a reader.  An exception from
    // refresh leaves the gate as it was and reaches the caller.
    explicit engine_reader(bool (*stale)() = nullptr, void (*refresh)() = nullptr);
    ~engine_reader();
    engine_reader(const engine_reader &) = delete;
    engine_reader &operator=(const engine_reader &) = delete;
};

class engine_writer {
public:
    // Waits until no reader is inside; holds the gate until destroyed.
    engine_writer();
    ~engine_writer();
    engine_writer(const engine_writer &) = delete;
    engine_writer &operator=(const engine_writer &) = delete;

private:
    std::unique_lock<std::mutex> lock_;
};

// Readers inside the gate now.
int engine_readers();
// Writers (or stale readers) waiting for the readers to leave.
int engine_writers_waiting();

}  // namespace anpr
