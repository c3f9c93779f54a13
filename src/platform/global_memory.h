// Movable global-memory blocks: our stand-in for the platform's global memory.
//
// Operations
//   gmem_alloc, gmem_realloc, gmem_lock, gmem_unlock, gmem_size, gmem_free,
//   gmem_free_when_unlocked
//   gmem_lock_count, gmem_live_blocks (for tests)
//
// Notes
//   1. A handle is an opaque number, never a pointer into the heap, and every
//      call looks it up in one registry.  A null, freed, foreign or
//      double-freed handle therefore fails cleanly instead of touching memory.
//   2. A block's bytes stay where they are while it is locked; realloc of a
//      locked block and free of a locked block are refused.  An owner that
//      lets go of a block others still hold locked (an image object being
//      destroyed) uses gmem_free_when_unlocked: the block is gone for every
//      new call at once, and its bytes stay until the last lock is released.
//   3. The C functions of anpr_memory.h are thin wrappers of these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace anpr::platform {

using gmem_handle = void *;

constexpr uint32_t gmem_moveable = 0x0002u;
constexpr uint32_t gmem_zeroinit = 0x0040u;

gmem_handle gmem_alloc(uint32_t flags, size_t size);
gmem_handle gmem_realloc(gmem_handle block, size_t size, uint32_t flags);
void *gmem_lock(gmem_handle block);
int gmem_unlock(gmem_handle block);
size_t gmem_size(gmem_handle block);
int gmem_free(gmem_handle block);
// Frees an unlocked block now; a locked one is freed by the unlock that
// releases its last lock, and from this call on it is unknown to every other
// call (lock, size, realloc, free, gmem_is_valid).  0 when the block is freed
// or will be, -1 for a null or unknown block.
int gmem_free_when_unlocked(gmem_handle block);

// How often the block is locked now (-1 for an unknown block).
int gmem_lock_count(gmem_handle block);
// Number of blocks alive in the process.
size_t gmem_live_blocks();
bool gmem_is_valid(gmem_handle block);

// Locks a block for the lifetime of the object.
class gmem_lock_guard {
public:
    explicit gmem_lock_guard(gmem_handle block) : block_(block), data_(gmem_lock(block)) {}
    ~gmem_lock_guard() {
        if (data_) gmem_unlock(block_);
    }
    gmem_lock_guard(const gmem_lock_guard &) = delete;
    gmem_lock_guard &operator=(const gmem_lock_guard &) = delete;
    void *data() const { return data_; }
    size_t size() const { return data_ ? gmem_size(block_) : 0; }

private:
    gmem_handle block_;
    void *data_;
};

}  // namespace anpr::platform
