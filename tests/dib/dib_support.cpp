// Helpers of the image library's tests: random and smooth images, pixel
// reads, and round trips through each file format in memory (see
// dib_support.h).

#include "dib/dib_support.h"

#include <unistd.h>

#include <algorithm>
#include <random>

namespace dibtest {

void make_random(TDIB &image, int bits, int32_t width, int32_t height, uint32_t seed) {
    // Any bit count other than 1, 4, 8, 16 or 24 gives pf32bit.
    TPixelFormat format = bits == 1    ? pf1bit
                          : bits == 4  ? pf4bit
                          : bits == 8  ? pf8bit
                          : bits == 16 ? pf16bit
                          : bits == 24 ? pf24bit
                                       : pf32bit;
    image.New(width, height, format, 96, 120);
    std::mt19937 rng(seed);
    // Random 24-bit entries, for however many entries Colors() reports.
    for (int32_t i = 0; i < image.Colors(); ++i) image.SetPaletteEntry(i, rng() & 0xFFFFFFu);
    // 16 bits keeps five bits per channel (0x7FFF), 32 bits keeps all bits, and the others keep (1
    // << bits) − 1, e.g. 15 at 4 bits and 0xFFFFFF at 24.
    const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : bits == 16 ? 0x7FFFu : (1u << bits) - 1;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) image.SetPixelValue(x, y, rng() & mask);
}

void make_smooth(TDIB &image, int32_t width, int32_t height) {
    image.New(width, height, pf24bit, 72, 72);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Each channel grows with x or y and is capped at 255; pixel (10, 20) gets red 80,
            // green 160 and blue 160.
            uint32_t r = uint32_t(std::min(255, 40 + 4 * x));
            uint32_t g = uint32_t(std::min(255, 60 + 5 * y));
            uint32_t b = uint32_t(std::min(255, 100 + 2 * (x + y)));
            image.SetPixelRGB(x, y, b | g << 8 | r << 16);
        }
}

uint32_t color_at(const TDIB &image, int32_t x, int32_t y) {
    uint32_t v = image.GetPixelValue(x, y);
    switch (image.GetBitCount()) {
        case 16: {
            // Widens a 5-bit field to 8 bits by repeating its top bits: 31 gives 255, 16 gives 128
            // + 4 = 132, 0 gives 0. Blue is the low field and red the high one.
            auto e = [](uint32_t c) { return (c << 3) | (c >> 2); };
            return e(v & 31) | e(v >> 5 & 31) << 8 | e(v >> 10 & 31) << 16;
        }
        case 24:
        case 32:
            return image.GetPixelRGB(x, y) & 0xFFFFFFu;
        default:
            // Indexed pixels read their table entry; the top byte is masked off in every case.
            return image.GetPaletteEntry(int32_t(v)) & 0xFFFFFFu;
    }
}

// Each save helper writes the image to a memory stream in its format and answers the stream's
// bytes.
std::vector<uint8_t> save_bmp(TDIB &image) {
    TMemoryStream s;
    image.SaveBMPToStream(s);
    return s.Bytes();
}
std::vector<uint8_t> save_png(TDIB &image) {
    TMemoryStream s;
    image.SavePNGToStream(s);
    return s.Bytes();
}
std::vector<uint8_t> save_gif(TDIB &image) {
    TMemoryStream s;
    image.SaveGIFToStream(s);
    return s.Bytes();
}
std::vector<uint8_t> save_jpeg(TDIB &image, bool progressive, uint8_t quality) {
    TMemoryStream s;
    image.SaveJPEGToStream(s, progressive, quality);
    return s.Bytes();
}

int32_t load(TDIB &image, const std::vector<uint8_t> &bytes) {
    // Answers what LoadFromStream returns; its errors reach the caller as exceptions.
    TMemoryStream s(bytes.data(), bytes.size());
    return image.LoadFromStream(s);
}

// put16 and put32 write little-endian as BMP stores them; get32be reads big-endian as PNG stores
// them.
void put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint32_t get32be(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

std::vector<uint8_t> build_bmp(const bmp_layout &s) {
    // The layout is the 14-byte file header, the info header, masks only behind a 40-byte header,
    // the table, the gap, then the pixels. A 40-byte header with 3 masks and a 64-byte table puts
    // the pixels at 54 + 12 + 64 = 130.
    size_t header_end = 14 + s.header_size;
    bool masks_after = s.header_size == 40 && !s.masks.empty();
    if (masks_after) header_end += 4 * s.masks.size();
    size_t pixels_at = header_end + s.table.size() + s.gap;
    std::vector<uint8_t> b(pixels_at + s.pixels.size(), 0);
    b[0] = 'B';
    b[1] = 'M';
    // A negative file_size or off_bits means the value derived from the layout is written.
    put32(b, 2, uint32_t(s.file_size >= 0 ? s.file_size : int64_t(b.size())));
    put32(b, 10, uint32_t(s.off_bits >= 0 ? s.off_bits : int64_t(pixels_at)));
    put32(b, 14, s.header_size);
    put32(b, 18, uint32_t(s.width));
    put32(b, 22, uint32_t(s.height));
    put16(b, 26, s.planes);
    put16(b, 28, s.bits);
    put32(b, 30, s.compression);
    put32(b, 38, uint32_t(s.xppm));
    put32(b, 42, uint32_t(s.yppm));
    put32(b, 46, s.colors_used);
    // Both cases give offset 54: behind a 40-byte header, or inside a header of 52 bytes or more.
    // For any other header size the masks are left out.
    size_t mask_at = masks_after ? 54 : 14 + 40;
    if (!s.masks.empty() && (masks_after || s.header_size >= 52)) {
        for (size_t i = 0; i < s.masks.size(); ++i) put32(b, mask_at + 4 * i, s.masks[i]);
    }
    std::copy(s.table.begin(), s.table.end(), b.begin() + long(header_end));
    std::copy(s.pixels.begin(), s.pixels.end(), b.begin() + long(pixels_at));
    return b;
}

std::string temp_path(const std::string &name) {
    // The process id in the name keeps test processes running side by side from sharing files.
    return "/tmp/anpr_dib_test_" + std::to_string(getpid()) + "_" + name;
}

}  // namespace dibtest
