/*
 * anpr_memory.h - movable memory blocks, the form in which images cross the
 * library's interface.
 *
 * An image handle (ANPR_IMAGE) is one of these blocks holding a packed
 * device-independent bitmap: a 40-byte BITMAPINFOHEADER (little-endian), the
 * colour table (biClrUsed entries of 4 bytes, or 2^bits when biClrUsed is 0
 * and bits <= 8; three 4-byte masks first for BI_BITFIELDS, each one run of
 * bits inside the pixel or zero, no two sharing a bit), then the pixel
 * rows, each padded to 4 bytes, bottom row first (top row first when
 * biHeight is negative).  A client that already holds a picture in memory
 * passes it like this:
 *
 *     ANPR_HGLOBAL block = anpr_global_alloc(ANPR_GMEM_MOVEABLE, size);
 *     unsigned char *p = anpr_global_lock(block);
 *     ... write header, colour table and rows to p ...
 *     anpr_global_unlock(block);
 *     n = ANPR_Recognize(handle, block);
 *     ANPR_FreeImage(handle, block);          (or anpr_global_free(block))
 *
 * Ownership: a block belongs to whoever allocated it (or to the caller of
 * ANPR_LoadImage) until it is freed; the library never frees a block it was
 * only given.  Handles are numbers looked up in a registry, never pointers:
 * a null, freed or unknown block makes every function below fail cleanly
 * (NULL, 0 or -1) instead of touching memory, and a freed handle is never
 * handed out again.
 *
 * Threads: every function may be called from any thread; the registry is
 * locked inside each call.  A locked block's bytes stay where they are until
 * its last unlock, so they may be used outside the calls meanwhile.
 */
#ifndef ANPR_MEMORY_H
#define ANPR_MEMORY_H

#include <stddef.h>
#include <stdint.h>

#include "anpr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A movable memory block; NULL is never a valid block. */
typedef void *ANPR_HGLOBAL;

/* Flags of anpr_global_alloc and anpr_global_realloc.  MOVEABLE is accepted
 * for familiarity and changes nothing (every block is movable while
 * unlocked); ZEROINIT fills new bytes with zeros. */
#define ANPR_GMEM_MOVEABLE 0x0002u
#define ANPR_GMEM_ZEROINIT 0x0040u

/*
 * anpr_global_alloc - a new block of `size` bytes.
 *
 *   flags  in: ANPR_GMEM_* flags; with ANPR_GMEM_ZEROINIT the bytes are
 *          zero, otherwise their values are undefined.
 *   size   in: bytes; 0 gives a block of size 0 that can still be locked.
 *
 * Returns the block, owned by the caller (free it with anpr_global_free or,
 * holding an image, ANPR_FreeImage), or NULL when memory is short.
 */
ANPR_API ANPR_HGLOBAL anpr_global_alloc(uint32_t flags, size_t size);

/*
 * anpr_global_realloc - resizes a block that is not locked.
 *
 *   block  in: a live block.
 *   size   in: the new size in bytes; the contents up to the smaller of the
 *          old and new sizes are kept.
 *   flags  in: with ANPR_GMEM_ZEROINIT the bytes added are zero.
 *
 * Returns the same handle; NULL when the block is unknown or locked or
 * memory is short (the block is then unchanged and still the caller's).
 */
ANPR_API ANPR_HGLOBAL anpr_global_realloc(ANPR_HGLOBAL block, size_t size, uint32_t flags);

/*
 * anpr_global_lock - the address of a block's bytes.
 *
 *   block  in: a live block.
 *
 * Returns a pointer to anpr_global_size(block) bytes, valid until the
 * matching anpr_global_unlock; NULL for a null or unknown block.  Locks
 * nest: each lock needs its own unlock.  A locked block can be neither
 * resized nor freed.
 */
ANPR_API void *anpr_global_lock(ANPR_HGLOBAL block);

/*
 * anpr_global_unlock - undoes one anpr_global_lock.
 *
 *   block  in: a locked block.
 *
 * Returns 1 while the block stays locked (by earlier locks), 0 once it is
 * unlocked; -1 for an unknown block or one that is not locked.
 */
ANPR_API int anpr_global_unlock(ANPR_HGLOBAL block);

/*
 * anpr_global_size - a block's size in bytes.
 *
 * Returns the size, or 0 for a null or unknown block (a live block of size
 * 0 also gives 0).
 */
ANPR_API size_t anpr_global_size(ANPR_HGLOBAL block);

/*
 * anpr_global_free - frees a block.
 *
 *   block  in: a live block that is not locked; the handle is invalid
 *          afterwards.
 *
 * Returns 0; -1 for a null, unknown or already freed block, or a locked one
 * (which then stays as it was).
 */
ANPR_API int anpr_global_free(ANPR_HGLOBAL block);

#ifdef __cplusplus
}
#endif

#endif /* ANPR_MEMORY_H */
