// Bit-field masks of 16- and 32-bit bitmaps (BI_BITFIELDS): which masks are
// read at all, and one colour channel of a pixel widened to 8 bits.  Both
// the BMP file reader and the intake of a client's packed bitmap use them.
//
// Contents
//   bit_fields_sound   the rule for masks that are read
//   bit_field          one channel: its mask, shift and widening to 0..255
//
// Notes
//   1. Masks are read only when each is zero (that channel reads 0) or one
//      run of bits that lies inside the pixel, and no two of them share a
//      bit.  That is the convention of the format (contiguous masks); a
//      bitmap outside it cannot be read with confidence, so it is refused
//      like any other header we cannot trust.  Reading past a gap would let
//      a channel exceed 255.
//   2. A channel of n bits is widened by rounding v * 255 / (2^n - 1), so
//      0 stays 0 and the full run gives 255 at every width (1 to 32 bits).
#pragma once

#include <cstdint>

namespace anpr::dib {

// True when the `count` masks of pixels `pixel_bits` wide (16 or 32) may be
// read (note 1).
inline bool bit_fields_sound(const uint32_t *masks, int count, unsigned pixel_bits) {
    const uint32_t inside = pixel_bits >= 32 ? 0xFFFFFFFFu : ((1u << pixel_bits) - 1u);
    uint32_t taken = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t m = masks[i];
        if (!m) continue;
        const uint32_t run = m >> __builtin_ctz(m);
        if ((run & (run + 1u)) != 0) return false;  // a gap inside the mask
        if ((m & ~inside) != 0 || (m & taken) != 0) return false;
        taken |= m;
    }
    return true;
}

// One colour channel of a bit-fields pixel (note 2).
struct bit_field {
    uint32_t mask = 0, shift = 0, max = 0;

    explicit bit_field(uint32_t m = 0) : mask(m) {
        if (!m) return;
        shift = uint32_t(__builtin_ctz(m));
        const uint32_t span = 32 - uint32_t(__builtin_clz(m)) - shift;
        max = span >= 32 ? 0xFFFFFFFFu : ((1u << span) - 1u);
    }
    // The channel of pixel word px, 0 to 255; a zero mask reads 0.
    uint8_t widen(uint32_t px) const {
        if (!mask) return 0;
        const uint64_t v = (px & mask) >> shift;
        return uint8_t((v * 255u + max / 2) / max);
    }
};

}  // namespace anpr::dib
