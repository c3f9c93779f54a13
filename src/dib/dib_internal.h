// Shared pieces of the image library's sources: messages, checked size
// arithmetic, row sizes, resolution rounding and the codec entry points.
//
// Contents
//   Messages       msg_* (the texts the library raises), raise_depth
//   Sizes          checked_mul, checked_add, row_stride, used_row_bytes,
//                  colors_of_bits, header_and_palette_size
//   Resolution     dpi_to_ppm, ppm_to_dpi
//   Codecs         decode_png, decode_gif, decode_jpeg, encode_png,
//                  encode_gif, encode_jpeg
//
// Notes
//   1. Sizes are computed in 64 bits and checked against 32-bit limits
//      before anything is allocated; an overflow raises "Integer overflow".
//   2. 15-bit pixels are 16-bit words, so every size uses 16 bits for them.
//   3. Resolutions round to nearest with halves to even from a
//      64-bit-mantissa product, like the rest of the image library.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "anpr_dib.h"

namespace anpr::dib {

inline constexpr const char *msg_invalid_format = "Invalid file format !";
inline constexpr const char *msg_invalid_bitmap = "Invalid bitmap file !";
inline constexpr const char *msg_header_size = "BMP File error: invalid BitmapInfoHeader size !";
inline constexpr const char *msg_bit_depth = "Bit depht not allowed";
inline constexpr const char *msg_unknown_extension = " is unknown extension type!";
inline constexpr const char *msg_invalid_block = "Invalid DIB block !";
inline constexpr const char *msg_no_image = "No image !";
inline constexpr const char *msg_out_of_range = "Pixel or colour index out of range !";
inline constexpr const char *msg_overflow = "Integer overflow";
inline constexpr const char *msg_too_large = "Image too large !";
inline constexpr const char *msg_invalid_handle = "The handle is invalid";
inline constexpr const char *msg_out_of_memory =
    "Not enough memory resources are available to process this command";
inline constexpr const char *msg_read_error = "Stream read error";
inline constexpr const char *msg_write_error = "Stream write error";
inline constexpr const char *msg_invalid_png = "Invalid PNG file !";
inline constexpr const char *msg_invalid_gif = "Invalid GIF file !";
inline constexpr const char *msg_invalid_jpeg = "Invalid JPEG file !";
inline constexpr const char *msg_invalid_paper = "Invalid paper format !";
inline constexpr const char *msg_not_available = "Function not available :-(";
inline constexpr const char *msg_no_channel = "Unable to convert RGB to Gray without one channel selected !";
inline constexpr const char *msg_rgb_depths = "R, G and B channels havent same bit depth !";
inline constexpr const char *msg_pr2_depths = "R, G and RG channels havent same bit depth !";
inline constexpr const char *msg_copy_size = "Unable to copy data from differnt size DIBs !";
inline constexpr const char *msg_duplicate = "DIB Duplicate error !";
inline constexpr const char *msg_kernel_size = "Kernel too small !";
inline constexpr const char *msg_device = "The device context could not be made";
// "This operation requires <n> bit per pixel bitmap !"
[[noreturn]] void raise_depth(int32_t bit_count);

inline constexpr uint16_t bmp_signature = 0x4D42;  // "BM"
inline constexpr uint32_t info_header_size = 40;
inline constexpr uint32_t file_header_size = 14;
// Pels per metre of one dot per inch.
inline constexpr long double pels_per_metre_per_dpi = 39.37L;
// The JPEG quality SaveToFile uses.
inline constexpr uint8_t default_jpeg_quality = 80;

[[noreturn]] void raise(const char *message);

inline uint64_t checked_mul(uint64_t a, uint64_t b) {
    uint64_t r;
    if (__builtin_mul_overflow(a, b, &r)) raise(msg_overflow);
    return r;
}
inline uint64_t checked_add(uint64_t a, uint64_t b) {
    uint64_t r;
    if (__builtin_add_overflow(a, b, &r)) raise(msg_overflow);
    return r;
}

// Bits per pixel that a row holds for a header bit count (15 -> 16).
inline uint32_t storage_bits(uint32_t bit_count) {
    return bit_count == 15 ? 16 : bit_count;
}
inline uint64_t row_stride(uint64_t width, uint32_t bit_count) {
    return (width * storage_bits(bit_count) + 31) / 32 * 4;
}
inline uint64_t used_row_bytes(uint64_t width, uint32_t bit_count) {
    return (width * storage_bits(bit_count) + 7) / 8;
}
inline int32_t colors_of_bits(uint32_t bit_count) {
    return bit_count <= 8 ? (1 << bit_count) : 0;
}
inline bool is_container_depth(uint32_t bit_count) {
    return bit_count == 1 || bit_count == 4 || bit_count == 8 || bit_count == 15 || bit_count == 16 ||
           bit_count == 24 || bit_count == 32;
}
// Header bit count of a pixel format (0 for pfDevice, pfCustom and others).
uint32_t bits_of_format(TPixelFormat format);
TPixelFormat format_of_bits(uint32_t bit_count);

int32_t IntegerPower(int32_t base, int32_t exponent);

// Decimal constants of the grey rules, taken in extended precision.
inline constexpr long double blue_weight = 0.11L;
inline constexpr long double pr2_red_green_gain = 1.1L;

inline int32_t dpi_to_ppm(int32_t dpi) {
    long double v = std::rint(static_cast<long double>(dpi) * pels_per_metre_per_dpi);
    if (v > 2147483647.0L) return 2147483647;
    if (v < -2147483648.0L) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}
inline int32_t ppm_to_dpi(int32_t ppm) {
    return static_cast<int32_t>(std::rint(static_cast<long double>(ppm) / pels_per_metre_per_dpi));
}
inline int32_t clamp_dpi(long double dpi) {
    if (!(dpi > 0)) return 0;
    if (dpi > 1000000) return 1000000;
    return static_cast<int32_t>(std::rint(dpi));
}

// Everything a stream holds from its position to its end (at most limit
// bytes, else msg_too_large).
std::vector<uint8_t> read_rest(TStream &stream, uint64_t limit);

// Colour value (RGBQUAD order) of a pixel of any depth, for savers that
// need true colour: 1/4/8 bits through the table, 16 as 5-5-5.
uint32_t pixel_rgbquad(const TDIB &image, int32_t x, int32_t y);
// True when the image has a colour table whose entries are all grey.
bool has_gray_table(const TDIB &image);

// Codec entry points: each decodes the whole stream into `out` (a fresh
// object) or raises; `out` is only used by the caller on success.
void decode_png(TStream &in, TDIB &out);
void decode_gif(TStream &in, TDIB &out);
void decode_jpeg(TStream &in, TDIB &out);
void encode_png(const TDIB &image, TStream &out);
void encode_gif(const TDIB &image, TStream &out);
void encode_jpeg(const TDIB &image, TStream &out, bool progressive, uint8_t quality);

}  // namespace anpr::dib
