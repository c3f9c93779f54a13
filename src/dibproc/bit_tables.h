// Constant bit tables of the 1-bit routines.
//
// Contents
//   BitMask, BitMaskNot, BitCount, BitReverse, LeftMask, RightMask
//
// Notes
//   1. Bit 7 of a row byte is the leftmost of its eight pixels, so position n
//      of a byte (0..7) is the bit 0x80 >> n.
//   2. LeftMask[n] keeps the bits from position n to the end of the byte,
//      RightMask[n] those from the start of the byte through position n; a
//      segment inside one byte is LeftMask[first] & RightMask[last].
#pragma once

#include <array>
#include <cstdint>

namespace anpr::dibproc {

inline constexpr std::array<uint8_t, 8> BitMask = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
inline constexpr std::array<uint8_t, 8> BitMaskNot = {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};
inline constexpr std::array<uint8_t, 8> LeftMask = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
inline constexpr std::array<uint8_t, 8> RightMask = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

namespace bit_tables_detail {
constexpr std::array<uint8_t, 256> make_bit_count() {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int n = 0;
        for (int b = v; b; b >>= 1) n += b & 1;
        t[v] = uint8_t(n);
    }
    return t;
}
constexpr std::array<uint8_t, 256> make_bit_reverse() {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (v & (1 << b)) r |= 0x80 >> b;
        t[v] = uint8_t(r);
    }
    return t;
}
}  // namespace bit_tables_detail

inline constexpr std::array<uint8_t, 256> BitCount = bit_tables_detail::make_bit_count();
inline constexpr std::array<uint8_t, 256> BitReverse = bit_tables_detail::make_bit_reverse();

}  // namespace anpr::dibproc
