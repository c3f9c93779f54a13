// Image intake: the client's image handle becomes the engine's grey image.
//
// Operations
//   dib_to_gray16   packed DIB in a memory block -> 16-bit grey pixels
//
// Notes
//   1. 24 and 32 bits per pixel: 0.2989 R + 0.587 G + 0.114 B in double,
//      red term first, truncated (pure white gives 254): grey_of_rgb, and
//      grey_row_bgr for whole rows (imgproc/grey_rows.h).  8 bits with a grey
//      colour table give the stored bytes.
//   2. Palette images (1, 4, 8 bits) go through their colour table: an entry
//      whose three channels are equal gives that value, any other entry the
//      weighted sum above, so a palette picture reads like its 24-bit twin
//      and a grey one keeps its exact values.  16 bits (5-5-5, or the masks
//      of a bit-fields header) widen each channel to 8 bits first.
//   3. Rows are stored bottom first unless the height is negative.
//   4. The header is never trusted: sizes, depth, compression, colour-table
//      length and the block's real size are checked before any pixel is read,
//      and a lie gives -3 with nothing read outside the block.
#pragma once

#include <cstdint>
#include <vector>

#include "imgproc/grey_rows.h"
#include "platform/global_memory.h"

namespace anpr {

constexpr int intake_ok = 0;
constexpr int intake_no_memory = -1;
constexpr int intake_bad_image = -3;

// Largest picture accepted, in pixels: far beyond any camera, small enough
// that the 16-bit copy and the work buffer always fit in memory.
constexpr int64_t intake_max_pixels = int64_t(1) << 27;

// Converts the bitmap in `block` to grey, written into `pixels` in place
// (resized to height x width; its capacity is reused).  Returns 0 and fills the outputs,
// or -3 (unreadable or inconsistent bitmap) or -1 (no memory) and leaves them.
int dib_to_gray16(std::vector<uint16_t> &pixels, int32_t &height, int32_t &width,
                  platform::gmem_handle block);

}  // namespace anpr
