// Movable global-memory blocks kept in a process-wide registry.
//
// Notes
//   1. Handles count up from an odd base and are never reused, so a stale
//      handle stays unknown for the life of the process.
//   2. One mutex guards the registry; the bytes of a locked block are used
//      outside it, which is safe because a locked block cannot move or go.
//   3. A block its owner let go of while locked stays in the registry,
//      marked released, only so that its lockers can unlock it; every other
//      call treats it as unknown.
#include "platform/global_memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "anpr_memory.h"

namespace anpr::platform {
namespace {

struct block_record {
    unsigned char *bytes = nullptr;
    size_t size = 0;
    int locks = 0;
    bool released = false;  // freed by its owner, waiting for the last unlock
};

struct registry {
    std::mutex lock;
    std::unordered_map<uintptr_t, block_record> blocks;
    uintptr_t next_id = 0x1000001;
};

registry &the_registry() {
    static registry *r = new registry();  // lives until exit, outlives static clean-up
    return *r;
}

uintptr_t key_of(gmem_handle h) {
    return reinterpret_cast<uintptr_t>(h);
}

// The record of a block its owner still holds (the registry's mutex taken),
// or nullptr.
block_record *held(registry &r, gmem_handle h) {
    auto it = r.blocks.find(key_of(h));
    return it == r.blocks.end() || it->second.released ? nullptr : &it->second;
}

unsigned char *allocate_bytes(size_t size, bool zero) {
    // A zero-sized block still gets a unique address so it can be locked.
    size_t n = size ? size : 1;
    return static_cast<unsigned char *>(zero ? std::calloc(n, 1) : std::malloc(n));
}

}  // namespace

gmem_handle gmem_alloc(uint32_t flags, size_t size) {
    unsigned char *bytes = allocate_bytes(size, (flags & gmem_zeroinit) != 0);
    if (!bytes) return nullptr;
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    uintptr_t id = r.next_id;
    r.next_id += 2;
    r.blocks[id] = block_record{bytes, size, 0};
    return reinterpret_cast<gmem_handle>(id);
}

gmem_handle gmem_realloc(gmem_handle block, size_t size, uint32_t flags) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    block_record *found = held(r, block);
    if (!found || found->locks > 0) return nullptr;
    block_record &b = *found;
    auto *bytes = static_cast<unsigned char *>(std::realloc(b.bytes, size ? size : 1));
    if (!bytes) return nullptr;
    if ((flags & gmem_zeroinit) && size > b.size) std::memset(bytes + b.size, 0, size - b.size);
    b.bytes = bytes;
    b.size = size;
    return block;
}

void *gmem_lock(gmem_handle block) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    block_record *b = held(r, block);
    if (!b) return nullptr;
    ++b->locks;
    return b->bytes;
}

int gmem_unlock(gmem_handle block) {
    registry &r = the_registry();
    unsigned char *gone = nullptr;
    {
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.blocks.find(key_of(block));
        if (it == r.blocks.end() || it->second.locks == 0) return -1;
        if (--it->second.locks > 0) return 1;
        if (it->second.released) {
            gone = it->second.bytes;
            r.blocks.erase(it);
        }
    }
    std::free(gone);
    return 0;
}

size_t gmem_size(gmem_handle block) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    const block_record *b = held(r, block);
    return b ? b->size : 0;
}

namespace {

// Frees an unlocked block; a locked one is refused, or, with `when_unlocked`,
// marked to go with its last unlock.
int free_block(gmem_handle block, bool when_unlocked) {
    registry &r = the_registry();
    unsigned char *bytes = nullptr;
    {
        std::lock_guard<std::mutex> g(r.lock);
        block_record *b = held(r, block);
        if (!b) return -1;
        if (b->locks > 0) {
            if (!when_unlocked) return -1;
            b->released = true;
            return 0;
        }
        bytes = b->bytes;
        r.blocks.erase(key_of(block));
    }
    std::free(bytes);
    return 0;
}

}  // namespace

int gmem_free(gmem_handle block) {
    return free_block(block, false);
}

int gmem_free_when_unlocked(gmem_handle block) {
    return free_block(block, true);
}

int gmem_lock_count(gmem_handle block) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    const block_record *b = held(r, block);
    return b ? b->locks : -1;
}

size_t gmem_live_blocks() {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.blocks.size();
}

bool gmem_is_valid(gmem_handle block) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    return held(r, block) != nullptr;
}

}  // namespace anpr::platform

using namespace anpr::platform;

extern "C" {

ANPR_API ANPR_HGLOBAL anpr_global_alloc(uint32_t flags, size_t size) {
    return gmem_alloc(flags, size);
}
ANPR_API ANPR_HGLOBAL anpr_global_realloc(ANPR_HGLOBAL block, size_t size, uint32_t flags) {
    return gmem_realloc(block, size, flags);
}
ANPR_API void *anpr_global_lock(ANPR_HGLOBAL block) {
    return gmem_lock(block);
}
ANPR_API int anpr_global_unlock(ANPR_HGLOBAL block) {
    return gmem_unlock(block);
}
ANPR_API size_t anpr_global_size(ANPR_HGLOBAL block) {
    return gmem_size(block);
}
ANPR_API int anpr_global_free(ANPR_HGLOBAL block) {
    return gmem_free(block);
}

}  // extern "C"
