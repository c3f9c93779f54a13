// TDIB: pixel-format conversions.
//
// Operations
//   Chain          SetPixelFormat
//   To 8 bits      TrueColorToGray256, TwoByteToGray256, MonoToGray256,
//                  Gray16ToGray256
//   To 24 bits     TrueColor32ToTrueColor, Gray256ToTrueColor,
//                  Gray16ToTrueColor
//   To 1 bit       Gray256ToMono, Gray16ToMono
//   To 4 bits      Gray256ToGray16, MonoToGray16
//   Block          InstallBlock, raise_depth
//
// Notes
//   1. Every step builds the converted block (header, standard colour table,
//      rows) in a buffer of its own, reading the untouched image, and then
//      resizes the image's block and copies the buffer in (InstallBlock).
//      Converting in place would overwrite pixels not yet read whenever the
//      rows grow or move behind a larger colour table; the buffer also means
//      a failed resize leaves the image as it was.  The handle is kept.
//   2. SetPixelFormat plans its steps before it starts.  A target it cannot
//      reach (15- or 16-bit images towards 1, 4 or 24 bits, any target but
//      1, 4, 8 and 24 bits) raises "Function not available :-(" instead of
//      quietly leaving the image as it was.  A chain of several steps runs on
//      a work copy, so a failure half-way leaves the image untouched.
//   3. Images with a colour table are read through it: the colour of a pixel
//      is its entry, and its grey is (blue + green + red) div 3 of the entry.
//      With the standard tables (black then white; ramps) this gives what the
//      index alone would; with other tables (a 1-bit file whose entry 0 is
//      white, a 4-bit ramp of 17) the converted picture keeps its colours
//      instead of being inverted or darkened.
//   4. 16-bit pixels are 5-5-5 colours (as everywhere in the library);
//      TwoByteToGray256 turns them into weighted grey rather than keeping the
//      low byte, which mixes green and blue bits.  It accepts 15-bit headers
//      too, whose words are the same.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dib/dib_internal.h"
#include "dib/gray_weights.h"

using namespace anpr::dib;

namespace anpr::dib {

void raise_depth(int32_t bit_count) {
    throw EDIBError("This operation requires " + std::to_string(bit_count) + " bit per pixel bitmap !");
}

}  // namespace anpr::dib

namespace {

// A plain block under construction: header, colour table, rows.
struct plain_block {
    std::vector<uint8_t> bytes;
    uint32_t stride = 0;
    int32_t height = 0;
    int32_t colors = 0;

    TBitmapInfoHeader *header() { return reinterpret_cast<TBitmapInfoHeader *>(bytes.data()); }
    TRGBQuad *table() { return reinterpret_cast<TRGBQuad *>(bytes.data() + info_header_size); }
    // Row y counted from the top.
    uint8_t *row(int32_t y) {
        return bytes.data() + info_header_size + 4u * uint32_t(colors) + size_t(height - 1 - y) * stride;
    }
};

// The header of `src` with the sizes of `format` and its standard table.
plain_block start_block(const TDIB &src, TPixelFormat format) {
    const TBitmapInfoHeader *h = src.Header();
    uint32_t total = 0, used = 0, stride = 0;
    if (!CalcDIBSize(h->biWidth, h->biHeight, format, total, used, stride)) raise(msg_too_large);
    uint32_t bits = bits_of_format(format);
    plain_block b;
    b.bytes.assign(total, 0);
    b.stride = stride;
    b.height = h->biHeight;
    b.colors = colors_of_bits(bits);
    std::memcpy(b.bytes.data(), h, info_header_size);
    TBitmapInfoHeader *n = b.header();
    n->biSize = info_header_size;
    n->biBitCount = uint16_t(bits);
    n->biCompression = 0;
    n->biSizeImage = uint32_t(b.height) * stride;
    n->biClrUsed = uint32_t(b.colors);
    n->biClrImportant = uint32_t(b.colors);
    TRGBQuad *t = b.table();
    if (b.colors == 2) {
        t[1] = TRGBQuad{255, 255, 255, 0};
    } else {
        const int32_t step = b.colors == 16 ? 17 : 1;  // ramp of 16: 0, 17, ..., 255
        for (int32_t i = 0; i < b.colors; ++i) {
            auto v = uint8_t(i * step);
            t[i] = TRGBQuad{v, v, v, 0};
        }
    }
    return b;
}

// The raw value of pixel x of a row: an index at 1, 4, 8 bits, the word at
// 16, blue + green x 256 + red x 65536 at 24 and 32 bits.
inline uint32_t read_raw(uint32_t bits, const uint8_t *row, int32_t x) {
    switch (bits) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        case 4:
            return (x & 1) ? (row[x >> 1] & 15u) : (row[x >> 1] >> 4);
        case 8:
            return row[x];
        case 15:
        case 16:
            return uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
        case 24:
            return uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
        default:
            return uint32_t(row[4 * x]) | uint32_t(row[4 * x + 1]) << 8 | uint32_t(row[4 * x + 2]) << 16;
    }
}

// Writes into a zeroed row: an index at 1, 4, 8 bits, a colour (blue +
// green x 256 + red x 65536) at 24 bits.
inline void write_new(uint32_t bits, uint8_t *row, int32_t x, uint32_t v) {
    switch (bits) {
        case 1:
            if (v) row[x >> 3] = uint8_t(row[x >> 3] | (0x80u >> (x & 7)));
            break;
        case 4:
            row[x >> 1] = uint8_t(row[x >> 1] | ((x & 1) ? (v & 15u) : (v & 15u) << 4));
            break;
        case 8:
            row[x] = uint8_t(v);
            break;
        default:
            row[3 * x] = uint8_t(v);
            row[3 * x + 1] = uint8_t(v >> 8);
            row[3 * x + 2] = uint8_t(v >> 16);
            break;
    }
}

// Every pixel of `src` through `map` into a new block of `format`.
template <class Map>
std::vector<uint8_t> convert_rows(const TDIB &src, TPixelFormat format, Map map) {
    plain_block b = start_block(src, format);
    const uint32_t src_bits = uint32_t(src.GetBitCount());
    const uint32_t dst_bits = bits_of_format(format);
    const int32_t width = int32_t(src.GetWidth());
    uint8_t **lines = src.LineBits();
    for (int32_t y = 0; y < b.height; ++y) {
        const uint8_t *s = lines[y];
        uint8_t *d = b.row(y);
        for (int32_t x = 0; x < width; ++x) write_new(dst_bits, d, x, map(read_raw(src_bits, s, x)));
    }
    return std::move(b.bytes);
}

inline uint32_t entry_color(const TRGBQuad &q) {
    return uint32_t(q.rgbBlue) | uint32_t(q.rgbGreen) << 8 | uint32_t(q.rgbRed) << 16;
}
inline uint32_t entry_gray(const TRGBQuad &q) {
    return (uint32_t(q.rgbBlue) + q.rgbGreen + q.rgbRed) / 3;
}

// One value per colour-table entry, for converting an indexed image.
template <class PerEntry>
std::vector<uint32_t> entry_table(const TDIB &src, PerEntry per_entry) {
    std::vector<uint32_t> t(size_t(src.Colors()));
    for (size_t i = 0; i < t.size(); ++i) t[i] = per_entry(src.Palette()[i]);
    return t;
}

template <class PerEntry>
std::vector<uint8_t> convert_indexed(const TDIB &src, TPixelFormat format, PerEntry per_entry) {
    std::vector<uint32_t> t = entry_table(src, per_entry);
    return convert_rows(src, format, [&t](uint32_t index) { return t[index]; });
}

uint8_t expand5(uint32_t v) {
    return uint8_t((v << 3) | (v >> 2));
}

}  // namespace

void TDIB::InstallBlock(const uint8_t *Data, size_t Size) {
    if (!FHandle || !FPointer) raise(msg_invalid_handle);
    if (Size != FAvailable) {
        try {
            ReallocateBlock(Size);
        } catch (...) {
            // The block kept its old size and contents: derive it again.
            UpdateInfo();
            AllocateLinesOffset();
            throw;
        }
    }
    std::memcpy(FPointer, Data, Size);
    FFileHeader = TBitmapFileHeader{};
    UpdateInfo();
    AllocateLinesOffset();
}

namespace {

// Raises unless the image holds a block of `bits` (15 counts as 16 when
// `words` is set).
void require_depth(const TDIB &image, int32_t bits, bool words = false) {
    if (!image.Header() || !image.LineBits()) raise(msg_no_image);
    int32_t have = image.GetBitCount();
    if (words && have == 15) have = 16;
    if (have != bits) raise_depth(bits);
}

}  // namespace

void TDIB::TrueColorToGray256(bool Pesato, bool RedChannel, bool GreenChannel, bool BlueChannel) {
    require_depth(*this, 24);
    const int n = int(RedChannel) + int(GreenChannel) + int(BlueChannel);
    if (n == 0) raise(msg_no_channel);
    const uint32_t mask =
        (BlueChannel ? 0xFFu : 0u) | (GreenChannel ? 0xFF00u : 0u) | (RedChannel ? 0xFF0000u : 0u);
    auto rows = convert_rows(*this, pf8bit, [&](uint32_t c) {
        c &= mask;
        const uint8_t b = uint8_t(c), g = uint8_t(c >> 8), r = uint8_t(c >> 16);
        if (Pesato) return uint32_t(weighted_gray(r, g, b));
        // Thirds never tie; halves (two channels) go to even.
        return uint32_t(std::rint(double(uint32_t(r) + g + b) / n));
    });
    InstallBlock(rows.data(), rows.size());
}

void TDIB::TwoByteToGray256() {
    require_depth(*this, 16, true);
    auto rows = convert_rows(*this, pf8bit, [](uint32_t w) {
        return uint32_t(weighted_gray(expand5((w >> 10) & 31), expand5((w >> 5) & 31), expand5(w & 31)));
    });
    InstallBlock(rows.data(), rows.size());
}

void TDIB::TrueColor32ToTrueColor() {
    require_depth(*this, 32);
    auto rows = convert_rows(*this, pf24bit, [](uint32_t c) { return c; });
    InstallBlock(rows.data(), rows.size());
}

void TDIB::Gray256ToTrueColor() {
    require_depth(*this, 8);
    auto rows = convert_indexed(*this, pf24bit, entry_color);
    InstallBlock(rows.data(), rows.size());
}

void TDIB::Gray16ToTrueColor() {
    require_depth(*this, 4);
    auto rows = convert_indexed(*this, pf24bit, entry_color);
    InstallBlock(rows.data(), rows.size());
}

void TDIB::Gray256ToMono() {
    require_depth(*this, 8);
    auto rows =
        convert_indexed(*this, pf1bit, [](const TRGBQuad &q) { return uint32_t(entry_gray(q) != 0); });
    InstallBlock(rows.data(), rows.size());
}

void TDIB::Gray16ToMono() {
    require_depth(*this, 4);
    auto rows =
        convert_indexed(*this, pf1bit, [](const TRGBQuad &q) { return uint32_t(entry_gray(q) != 0); });
    InstallBlock(rows.data(), rows.size());
}

void TDIB::Gray256ToGray16() {
    require_depth(*this, 8);
    auto rows = convert_indexed(*this, pf4bit, [](const TRGBQuad &q) { return entry_gray(q) / 16; });
    InstallBlock(rows.data(), rows.size());
}

void TDIB::MonoToGray256() {
    require_depth(*this, 1);
    auto rows = convert_indexed(*this, pf8bit, entry_gray);
    InstallBlock(rows.data(), rows.size());
}

void TDIB::MonoToGray16() {
    require_depth(*this, 1);
    auto rows = convert_indexed(*this, pf4bit, [](const TRGBQuad &q) { return entry_gray(q) / 16; });
    InstallBlock(rows.data(), rows.size());
}

void TDIB::Gray16ToGray256() {
    require_depth(*this, 4);
    auto rows = convert_indexed(*this, pf8bit, entry_gray);
    InstallBlock(rows.data(), rows.size());
}

namespace {

enum class step {
    c32_to_24,
    c24_to_8,
    c16_to_8,
    c8_to_24,
    c4_to_24,
    c8_to_1,
    c4_to_1,
    c8_to_4,
    c1_to_8,
    c1_to_4,
    c4_to_8,
    fix_gray
};

// The steps from `from` towards `target`; false when they do not get there.
bool plan_steps(TPixelFormat from, TPixelFormat target, std::vector<step> &steps) {
    TPixelFormat f = from;
    auto go = [&](step s, TPixelFormat to) {
        steps.push_back(s);
        f = to;
    };
    auto to_gray256 = [&] {
        if (f == pf32bit) go(step::c32_to_24, pf24bit);
        if (f == pf24bit) go(step::c24_to_8, pf8bit);
    };
    switch (target) {
        case pf1bit:
            to_gray256();
            if (f == pf8bit)
                go(step::c8_to_1, pf1bit);
            else if (f == pf4bit)
                go(step::c4_to_1, pf1bit);
            break;
        case pf4bit:
            to_gray256();
            if (f == pf8bit)
                go(step::c8_to_4, pf4bit);
            else if (f == pf1bit)
                go(step::c1_to_4, pf4bit);
            break;
        case pf8bit:
            to_gray256();
            if (f == pf15bit || f == pf16bit)
                go(step::c16_to_8, pf8bit);
            else if (f == pf1bit)
                go(step::c1_to_8, pf8bit);
            else if (f == pf4bit)
                go(step::c4_to_8, pf8bit);
            if (f == pf8bit) steps.push_back(step::fix_gray);
            break;
        case pf24bit:
            if (f == pf32bit)
                go(step::c32_to_24, pf24bit);
            else if (f == pf1bit) {
                go(step::c1_to_8, pf8bit);
                go(step::c8_to_24, pf24bit);
            } else if (f == pf4bit)
                go(step::c4_to_24, pf24bit);
            else if (f == pf8bit)
                go(step::c8_to_24, pf24bit);
            break;
        default:
            return false;
    }
    return f == target;
}

void run_step(TDIB &image, step s) {
    switch (s) {
        case step::c32_to_24:
            image.TrueColor32ToTrueColor();
            break;
        case step::c24_to_8:
            image.TrueColorToGray256(true, true, true, true);
            break;
        case step::c16_to_8:
            image.TwoByteToGray256();
            break;
        case step::c8_to_24:
            image.Gray256ToTrueColor();
            break;
        case step::c4_to_24:
            image.Gray16ToTrueColor();
            break;
        case step::c8_to_1:
            image.Gray256ToMono();
            break;
        case step::c4_to_1:
            image.Gray16ToMono();
            break;
        case step::c8_to_4:
            image.Gray256ToGray16();
            break;
        case step::c1_to_8:
            image.MonoToGray256();
            break;
        case step::c1_to_4:
            image.MonoToGray16();
            break;
        case step::c4_to_8:
            image.Gray16ToGray256();
            break;
        case step::fix_gray:
            image.FixGrayPalette();
            break;
    }
}

}  // namespace

void TDIB::SetPixelFormat(TPixelFormat Value) {
    if (Value == FPixelFormat) return;
    RequireImage();
    std::vector<step> steps;
    if (!plan_steps(FPixelFormat, Value, steps)) raise(msg_not_available);
    if (!FHandle) raise(msg_invalid_handle);
    if (steps.size() == 1) {
        run_step(*this, steps[0]);
        return;
    }
    TDIB work;
    work.New(FHandle);
    for (step s : steps) run_step(work, s);
    InstallBlock(work.FPointer, work.FMemorySize);
}
