/*
 * anpr_memory.h - movable memory blocks, the form in which images cross the
 * library's interface.
 *
 * An image handle (ANPR_IMAGE) is one of these blocks holding a packed
 * device-independent bitmap: a 40-byte BITMAPINFOHEADER, the colour table,
 * then the pixel rows, each padded to 4 bytes, bottom row first.  A client
 * that already holds a picture in memory allocates a block, locks it, writes
 * the bitmap, unlocks it and passes the block to ANPR_Recognize.
 *
 * Blocks are kept in a registry: a null, freed or unknown block makes every
 * function below fail cleanly (NULL, 0 or -1) instead of touching memory.
 */
#ifndef ANPR_MEMORY_H
#define ANPR_MEMORY_H

#include <stddef.h>
#include <stdint.h>

#include "anpr.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void *ANPR_HGLOBAL;

/* Flags of anpr_global_alloc and anpr_global_realloc. */
#define ANPR_GMEM_MOVEABLE 0x0002u
#define ANPR_GMEM_ZEROINIT 0x0040u

/* A new block of `size` bytes (zero-filled with ANPR_GMEM_ZEROINIT), or NULL. */
ANPR_API ANPR_HGLOBAL anpr_global_alloc(uint32_t flags, size_t size);
/* Resizes a block that is not locked; its contents up to the smaller size are
 * kept.  Returns the same handle, or NULL when the block is unknown, locked or
 * memory is short (the block is then unchanged). */
ANPR_API ANPR_HGLOBAL anpr_global_realloc(ANPR_HGLOBAL block, size_t size, uint32_t flags);
/* A pointer to the block's bytes, valid until the matching unlock; NULL for an
 * unknown block.  Locks nest. */
ANPR_API void *anpr_global_lock(ANPR_HGLOBAL block);
/* 1 while the block stays locked, 0 once it is unlocked, -1 for an unknown or
 * unlocked block. */
ANPR_API int anpr_global_unlock(ANPR_HGLOBAL block);
/* The block's size in bytes, 0 for an unknown block. */
ANPR_API size_t anpr_global_size(ANPR_HGLOBAL block);
/* Frees a block: 0 on success, -1 for a null, unknown, already freed or
 * locked block. */
ANPR_API int anpr_global_free(ANPR_HGLOBAL block);

#ifdef __cplusplus
}
#endif

#endif /* ANPR_MEMORY_H */
