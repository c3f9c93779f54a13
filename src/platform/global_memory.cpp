// Movable global-memory blocks kept in a process-wide registry.
//
// Notes
//   1. Handles count up from an odd base and are never reused, so a stale
//      handle stays unknown for the life of the process.
//   2. One mutex guards the registry; the bytes of a locked block are used
//      outside it, which is safe because a locked block cannot move or go.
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
    auto it = r.blocks.find(key_of(block));
    if (it == r.blocks.end() || it->second.locks > 0) return nullptr;
    block_record &b = it->second;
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
    auto it = r.blocks.find(key_of(block));
    if (it == r.blocks.end()) return nullptr;
    ++it->second.locks;
    return it->second.bytes;
}

int gmem_unlock(gmem_handle block) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.blocks.find(key_of(block));
    if (it == r.blocks.end() || it->second.locks == 0) return -1;
    --it->second.locks;
    return it->second.locks > 0 ? 1 : 0;
}

size_t gmem_size(gmem_handle block) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.blocks.find(key_of(block));
    return it == r.blocks.end() ? 0 : it->second.size;
}

int gmem_free(gmem_handle block) {
    registry &r = the_registry();
    unsigned char *bytes = nullptr;
    {
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.blocks.find(key_of(block));
        if (it == r.blocks.end() || it->second.locks > 0) return -1;
        bytes = it->second.bytes;
        r.blocks.erase(it);
    }
    std::free(bytes);
    return 0;
}

int gmem_lock_count(gmem_handle block) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.blocks.find(key_of(block));
    return it == r.blocks.end() ? -1 : it->second.locks;
}

size_t gmem_live_blocks() {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.blocks.size();
}

bool gmem_is_valid(gmem_handle block) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.blocks.count(key_of(block)) != 0;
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
