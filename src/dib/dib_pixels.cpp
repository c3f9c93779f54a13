// TDIB: pixel and colour-table access.
//
// Operations
//   Per depth      GetPixelValue{1,4,8,15,16,24,32}Bit, SetPixelValue...Bit
//   Pixels         GetPixelValue, SetPixelValue, GetPixelThresholded,
//                  InvertPixelValue
//   Colour         GetPixelRGB, SetPixelRGB, GetPixelGray, SetPixelGray,
//                  GetPixelHSL, GetPixelHSLByte, SetPixelHSL, HSLToRGB
//   Colour table   GetPaletteEntry, SetPaletteEntry, SetPalette,
//                  GetWhiteValue, GetBlackValue
//   Fills          FillAll, BlankAll, BlackAll, BlankUnusedPixel
//   For savers     pixel_rgbquad, has_gray_table
//
// Notes
//   1. Pixel values per depth: an index at 1, 4 and 8 bits; the stored word
//      at 15, 16 and 32 bits; red + green x 256 + blue x 65536 at 24 bits.
//      Colour values (RGBQUAD order) are blue + green x 256 + red x 65536.
//   2. The per-depth accessors trust their coordinates; the object-level
//      ones check them, the bound accessor and the colour-table index first.
//   3. Grey of 15-, 16- and 32-bit pixels: 16-bit words are 5-5-5 colours
//      and 32-bit words are blue, green, red; both are weighted like 24 bits.
//   4. The saturation byte of GetPixelHSLByte is scaled to 0..255 like the
//      other two bytes.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dib/dib_internal.h"
#include "dib/gray_weights.h"

using namespace anpr::dib;

namespace {

// Colour values keep blue in bits 0-7, green in bits 8-15 and red in bits 16-23, so these three
// helpers and rgbquad split and build that layout.
inline uint8_t blue_of(uint32_t c) {
    return uint8_t(c);
}
inline uint8_t green_of(uint32_t c) {
    return uint8_t(c >> 8);
}
inline uint8_t red_of(uint32_t c) {
    return uint8_t(c >> 16);
}
inline uint32_t rgbquad(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16;
}
// Unlike rgbquad, this keeps the reserved byte in bits 24-31; callers that want only the colour
// mask it with 0xFFFFFF.
inline uint32_t entry_value(const TRGBQuad &q) {
    return uint32_t(q.rgbBlue) | uint32_t(q.rgbGreen) << 8 | uint32_t(q.rgbRed) << 16 |
           uint32_t(q.rgbReserved) << 24;
}
// A 5-5-5 word to 8-bit channels (the top bits repeated below).
inline uint8_t expand5(uint32_t v) {
    // The top three bits are copied into the low three so the full range is kept: 31 becomes 248 |
    // 7 = 255, 0 stays 0, and 16 becomes 128 | 4 = 132.
    return uint8_t((v << 3) | (v >> 2));
}
// Bits 10-14 are red, 5-9 green and 0-4 blue; each is widened to 8 bits before packing into
// colour-value order.
inline uint32_t rgb555_to_rgbquad(uint32_t w) {
    return rgbquad(expand5((w >> 10) & 31), expand5((w >> 5) & 31), expand5(w & 31));
}

// Index of the colour-table entry with the smallest distance(entry); the
// first of equals, and the search stops at an exact match.
template <class Distance>
int32_t nearest_entry(const TRGBQuad *palette, int32_t colors, Distance distance) {
    int32_t best = 0;
    // A distance of -1 marks "nothing seen yet", so the first entry is always taken; with zero
    // colours the loop never runs and index 0 is returned.
    int64_t best_d = -1;
    for (int32_t i = 0; i < colors; ++i) {
        const int64_t d = distance(palette[i]);
        if (best_d < 0 || d < best_d) {
            best = i;
            best_d = d;
            // An exact match cannot be beaten, so the remaining entries are skipped.
            if (d == 0) break;
        }
    }
    return best;
}

}  // namespace

// ---- per-depth accessors ---------------------------------------------------

uint32_t TDIB::GetPixelValue1Bit(int32_t X, int32_t Y) const {
    // Bits are packed most significant first: X = 0 is bit 7 of byte 0 and X = 9 is bit 6 of byte
    // 1.
    return (FLinesBits[Y][X >> 3] >> (7 - (X & 7))) & 1u;
}
void TDIB::SetPixelValue1Bit(int32_t X, int32_t Y, uint32_t Value) {
    uint8_t &b = FLinesBits[Y][X >> 3];
    // Any nonzero Value sets the bit; only zero clears it.
    uint8_t bit = uint8_t(0x80u >> (X & 7));
    b = Value ? uint8_t(b | bit) : uint8_t(b & ~bit);
}
uint32_t TDIB::GetPixelValue4Bit(int32_t X, int32_t Y) const {
    uint8_t b = FLinesBits[Y][X >> 1];
    // The even pixel sits in the high nibble and the odd one in the low nibble, so X = 3 reads the
    // low nibble of byte 1.
    return (X & 1) ? (b & 15u) : (b >> 4);
}
void TDIB::SetPixelValue4Bit(int32_t X, int32_t Y, uint32_t Value) {
    uint8_t &b = FLinesBits[Y][X >> 1];
    uint8_t v = uint8_t(Value & 15u);
    // Value is cut to 4 bits first, so a larger value cannot spill into the neighbouring pixel's
    // nibble.
    b = (X & 1) ? uint8_t((b & 0xF0) | v) : uint8_t((b & 0x0F) | (v << 4));
}
uint32_t TDIB::GetPixelValue8Bit(int32_t X, int32_t Y) const {
    return FLinesBits[Y][X];
}
void TDIB::SetPixelValue8Bit(int32_t X, int32_t Y, uint32_t Value) {
    FLinesBits[Y][X] = uint8_t(Value);
}
uint32_t TDIB::GetPixelValue15Bit(int32_t X, int32_t Y) const {
    return GetPixelValue16Bit(X, Y);
}
void TDIB::SetPixelValue15Bit(int32_t X, int32_t Y, uint32_t Value) {
    SetPixelValue16Bit(X, Y, Value);
}
uint32_t TDIB::GetPixelValue16Bit(int32_t X, int32_t Y) const {
    // 16-bit words are stored little-endian, two bytes per pixel.
    const uint8_t *p = FLinesBits[Y] + 2 * size_t(X);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
void TDIB::SetPixelValue16Bit(int32_t X, int32_t Y, uint32_t Value) {
    uint8_t *p = FLinesBits[Y] + 2 * size_t(X);
    p[0] = uint8_t(Value);
    p[1] = uint8_t(Value >> 8);
}
uint32_t TDIB::GetPixelValue24Bit(int32_t X, int32_t Y) const {
    const uint8_t *p = FLinesBits[Y] + 3 * size_t(X);
    // Byte 2 lands in the low byte and byte 0 in bits 16-23, which gives the red + green x 256 +
    // blue x 65536 value of note 1.
    return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
}
void TDIB::SetPixelValue24Bit(int32_t X, int32_t Y, uint32_t Value) {
    uint8_t *p = FLinesBits[Y] + 3 * size_t(X);
    p[0] = uint8_t(Value >> 16);
    p[1] = uint8_t(Value >> 8);
    p[2] = uint8_t(Value);
}
uint32_t TDIB::GetPixelValue32Bit(int32_t X, int32_t Y) const {
    const uint8_t *p = FLinesBits[Y] + 4 * size_t(X);
    // Four little-endian bytes, so the word equals a colour value with the reserved byte on top.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void TDIB::SetPixelValue32Bit(int32_t X, int32_t Y, uint32_t Value) {
    uint8_t *p = FLinesBits[Y] + 4 * size_t(X);
    p[0] = uint8_t(Value);
    p[1] = uint8_t(Value >> 8);
    p[2] = uint8_t(Value >> 16);
    p[3] = uint8_t(Value >> 24);
}

// ---- object-level pixel access ----------------------------------------------

uint32_t TDIB::GetPixelValue(int32_t X, int32_t Y) const {
    RequirePixel(X, Y);
    // FGetPixelValue points at the accessor for the current depth, so this call also works for
    // depths not listed in the switches below.
    return (this->*FGetPixelValue)(X, Y);
}

void TDIB::SetPixelValue(int32_t X, int32_t Y, uint32_t Value) {
    RequirePixel(X, Y);
    (this->*FSetPixelValue)(X, Y, Value);
}

int32_t TDIB::GetPixelThresholded(int32_t X, int32_t Y, uint8_t Threshold, uint8_t LoVal,
                                  uint8_t HiVal) const {
    RequirePixel(X, Y);
    // The raw byte at column X of the row is compared, whatever the depth, so X must also fall
    // within the row's stored bytes.
    if (uint32_t(X) >= FBytesPerLine) raise(msg_out_of_range);
    return FLinesBits[Y][X] < Threshold ? LoVal : HiVal;
}

void TDIB::InvertPixelValue(int32_t X, int32_t Y) {
    RequirePixel(X, Y);
    // The value is mirrored within the colour-table size: with 256 colours, 10 becomes 245; the
    // sign is dropped before it is stored.
    int64_t v = int64_t(FColors) - 1 - int64_t((this->*FGetPixelValue)(X, Y));
    (this->*FSetPixelValue)(X, Y, uint32_t(v < 0 ? -v : v));
}

uint32_t TDIB::GetPixelRGB(int32_t X, int32_t Y) const {
    RequirePixel(X, Y);
    uint32_t v = (this->*FGetPixelValue)(X, Y);
    switch (FInfoHeader->biBitCount) {
        case 1:
        case 4:
        case 8:
            // Indexed depths return the table entry including its reserved byte.
            return entry_value(FPalette[v]);
        case 24:
            // Bytes 0 and 2 are swapped: a stored 0x332211 (red 0x11, blue 0x33) becomes 0x112233,
            // with blue low and red in bits 16-23.
            return (v & 0xFF00u) | (v & 0xFFu) << 16 | (v >> 16 & 0xFFu);
        case 32:
            return v;
        default:
            return 0;
    }
}

void TDIB::SetPixelRGB(int32_t X, int32_t Y, uint32_t Value) {
    RequirePixel(X, Y);
    uint8_t b = blue_of(Value), g = green_of(Value), r = red_of(Value);
    switch (FInfoHeader->biBitCount) {
        case 1:
        case 4:
        case 8: {
            // Indexed images cannot hold an arbitrary colour, so the entry with the smallest
            // squared RGB distance is written instead; ties go to the lower index.
            const int32_t best = nearest_entry(FPalette, FColors, [&](const TRGBQuad &e) {
                const int64_t dr = int64_t(e.rgbRed) - r, dg = int64_t(e.rgbGreen) - g,
                              db = int64_t(e.rgbBlue) - b;
                return dr * dr + dg * dg + db * db;
            });
            (this->*FSetPixelValue)(X, Y, uint32_t(best));
            break;
        }
        case 24:
            // The 24-bit value puts red low and blue high, the reverse of the colour value passed
            // in.
            SetPixelValue24Bit(X, Y, uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16);
            break;
        case 32:
            SetPixelValue32Bit(X, Y, rgbquad(r, g, b));
            break;
        default:
            break;
    }
}

uint8_t TDIB::GetPixelGray(int32_t X, int32_t Y) const {
    RequirePixel(X, Y);
    uint32_t v = (this->*FGetPixelValue)(X, Y);
    switch (FInfoHeader->biBitCount) {
        case 1:
        case 4:
        case 8:
            // Only the red channel of the entry is read, so an indexed image is assumed to carry a
            // grey table for this to mean luminance.
            return FPalette[v].rgbRed;
        case 15:
        case 16: {
            uint32_t c = rgb555_to_rgbquad(v);
            return weighted_gray(red_of(c), green_of(c), blue_of(c));
        }
        case 24:
            return weighted_gray(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16));
        default:
            // 32-bit words are read as colour values: blue low, red in bits 16-23.
            return weighted_gray(red_of(v), green_of(v), blue_of(v));
    }
}

void TDIB::SetPixelGray(int32_t X, int32_t Y, uint8_t Value) {
    RequirePixel(X, Y);
    switch (FInfoHeader->biBitCount) {
        case 1:
        case 4:
        case 8: {
            // Only the red channel of each entry is compared against the grey level.
            const int32_t best = nearest_entry(FPalette, FColors, [&](const TRGBQuad &e) {
                return int64_t(std::abs(int32_t(e.rgbRed) - int32_t(Value)));
            });
            (this->*FSetPixelValue)(X, Y, uint32_t(best));
            break;
        }
        case 15:
        case 16: {
            // Grey is cut to 5 bits and repeated into all three fields: 200 gives 25, i.e. 25 <<
            // 10 | 25 << 5 | 25.
            uint32_t c = Value >> 3;
            SetPixelValue16Bit(X, Y, c << 10 | c << 5 | c);
            break;
        }
        default:
            SetPixelRGB(X, Y, rgbquad(Value, Value, Value));
            break;
    }
}

THSL TDIB::GetPixelHSL(int32_t X, int32_t Y) const {
    uint32_t c = GetPixelRGB(X, Y);
    double r = red_of(c) / 255.0, g = green_of(c) / 255.0, b = blue_of(c) / 255.0;
    double mx = std::fmax(r, std::fmax(g, b)), mn = std::fmin(r, std::fmin(g, b));
    THSL out{0, 0, (mx + mn) / 2};
    // Greys have no hue or saturation, and returning here also avoids dividing by d = 0.
    if (mx == mn) return out;
    double d = mx - mn;
    // Pure red (1, 0, 0) has L = 0.5, so S = 1 / (2 - 1) = 1.
    out.Saturation = out.Luminosity >= 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    double h;
    if (r == mx) {
        h = (g - b) / d;
    } else if (g == mx) {
        h = (b - r) / d + 2;
    } else {
        h = (r - g) / d + 4;
    }
    // Hue falls in -1..5 sixths before this, and negatives are wrapped: magenta (1, 0, 1) gives -1
    // / 6, which becomes 5 / 6.
    h /= 6;
    if (h < 0) h += 1;
    out.Hue = h;
    return out;
}

THSLByte TDIB::GetPixelHSLByte(int32_t X, int32_t Y) const {
    uint32_t c = GetPixelRGB(X, Y);
    long double r = red_of(c), g = green_of(c), b = blue_of(c);
    long double mx = std::fmax(r, std::fmax(g, b)), mn = std::fmin(r, std::fmin(g, b));
    // std::rint rounds half to even under the default mode, so pure red's L of 127.5 becomes 128.
    THSLByte out{0, 0, uint8_t(std::rint((mx + mn) / 2))};
    if (mx == mn) return out;
    long double d = mx - mn;
    long double h;
    if (r == mx) {
        // Each sixth of the hue circle spans 43 steps, and green and blue start at 85 and 171.
        h = std::rint((g - b) * 43 / d);
    } else if (g == mx) {
        h = std::rint((b - r) * 43 / d) + 85;
    } else {
        h = std::rint((r - g) * 43 / d) + 171;
    }
    // Masking wraps negative hues: -10 becomes 246.
    out.Hue = uint8_t(int32_t(h) & 0xFF);
    // Pure red gives 255 / (510 - 255) = 1, so saturation 255; the cap at 255 guards rounding
    // above 1.
    long double s = out.Luminosity < 128 ? d / (mx + mn) : d / (510 - mx - mn);
    out.Saturation = uint8_t(std::fmin(255.0L, std::rint(s * 255)));
    return out;
}

uint32_t HSLToRGB(const THSL &Value) {
    long double l = Value.Luminosity, s = Value.Saturation, h = Value.Hue;
    long double r, g, b;
    if (s == 0) {
        r = g = b = l;
    } else {
        // m2 and m1 bound each channel; for L = 0.5 and S = 1 they are 1 and 0.
        long double m2 = l >= 0.5L ? s + l - s * l : l * (1 + s);
        long double m1 = 2 * l - m2;
        auto channel = [&](long double t) {
            // t is brought back into 0..1 because the red and blue offsets of one third can step
            // outside it.
            if (t < 0) t += 1;
            if (t > 1) t -= 1;
            if (6 * t < 1) return m1 + (m2 - m1) * 6 * t;
            if (2 * t < 1) return m2;
            if (3 * t < 2) return m1 + (m2 - m1) * (2.0L / 3 - t) * 6;
            return m1;
        };
        r = channel(h + 1.0L / 3);
        g = channel(h);
        b = channel(h - 1.0L / 3);
    }
    auto to_byte = [](long double v) {
        // Each channel is rounded and clamped to 0..255 before packing.
        long double x = std::rint(v * 255);
        return uint8_t(x < 0 ? 0 : x > 255 ? 255 : x);
    };
    return rgbquad(to_byte(r), to_byte(g), to_byte(b));
}

void TDIB::SetPixelHSL(int32_t X, int32_t Y, const THSL &Value) {
    SetPixelRGB(X, Y, HSLToRGB(Value));
}

// ---- colour table -------------------------------------------------------------

uint32_t TDIB::GetPaletteEntry(int32_t AIndex) const {
    RequireColorTable(AIndex);
    return entry_value(FPalette[AIndex]);
}

void TDIB::SetPaletteEntry(int32_t AIndex, uint32_t AColor) {
    RequireColorTable(AIndex);
    // The top byte of AColor goes into the reserved byte, mirroring GetPaletteEntry.
    FPalette[AIndex] = TRGBQuad{blue_of(AColor), green_of(AColor), red_of(AColor), uint8_t(AColor >> 24)};
}

void TDIB::SetPalette(const TLogPalette &APalette) {
    RequireImage();
    int32_t n = APalette.palNumEntries;
    if (n > 256) n = 256;
    // Only as many entries as this image's colour table holds are copied; the rest of the table is
    // left as it was.
    for (int32_t i = 0; i < n && i < FColors; ++i) {
        const TPaletteEntry &e = APalette.palPalEntry[i];
        FPalette[i] = TRGBQuad{e.peBlue, e.peGreen, e.peRed, 0};
    }
}

int32_t TDIB::GetWhiteValue() const {
    RequireImage();
    for (int32_t i = 0; i < FColors; ++i) {
        const TRGBQuad &e = FPalette[i];
        if (e.rgbBlue == 255 && e.rgbGreen == 255 && e.rgbRed == 255) return i;
    }
    // With no white entry, these are the depth's white pixel values: 16777215 is 255 in each
    // channel of the 24-bit value.
    switch (GetBitCount()) {
        case 8:
            return 255;
        case 24:
            return 16777215;
        default:
            return 0;
    }
}

int32_t TDIB::GetBlackValue() const {
    RequireImage();
    for (int32_t i = 0; i < FColors; ++i) {
        const TRGBQuad &e = FPalette[i];
        if (e.rgbBlue == 0 && e.rgbGreen == 0 && e.rgbRed == 0) return i;
    }
    int32_t bits = GetBitCount();
    // Without a black entry, 1 is returned at depths other than 8 and 24.
    return (bits == 8 || bits == 24) ? 0 : 1;
}

// ---- fills --------------------------------------------------------------------

void TDIB::FillAll(uint8_t Pattern) {
    RequireImage();
    // The whole block of height x stride bytes from FBits is filled, row padding included.
    std::memset(FBits, Pattern, size_t(FInfoHeader->biHeight) * FBytesPerLine);
}
void TDIB::BlankAll() {
    FillAll(255);
}
void TDIB::BlackAll() {
    FillAll(0);
}

int32_t TDIB::BlankUnusedPixel() {
    RequireImage();
    int64_t w = FInfoHeader->biWidth, stride = FBytesPerLine;
    int64_t n = 0;
    switch (FPixelFormat) {
        case pf1bit:
            // n is the count of padding bits after the last pixel of each row; a 1-bit row of 30
            // pixels in a 4-byte stride gives n = 2.
            n = 8 * stride - w;
            break;
        case pf4bit:
            n = (2 * stride - w) * 4;
            break;
        case pf8bit:
            n = (stride - w) * 8;
            break;
        case pf15bit:
        case pf16bit:
            n = (stride - 2 * w) * 8;
            break;
        case pf24bit:
            n = (stride - 3 * w) * 8;
            break;
        default:
            n = 0;
            break;
    }
    // The mask clears the low n bits of the last four bytes read high byte first; with n = 2 only
    // the last byte changes, ANDed with 0xFC. Outside 1..31 nothing is cleared, but n is still
    // returned.
    if (n >= 1 && n < 32) {
        uint32_t m = 0xFFFFFFFFu << n;
        for (int32_t y = 0; y < FInfoHeader->biHeight; ++y) {
            uint8_t *end = FLinesBits[y] + stride;
            for (int k = 0; k < 4; ++k) end[-1 - k] &= uint8_t(m >> (8 * k));
        }
    }
    return int32_t(n);
}

// ---- helpers for savers -------------------------------------------------------

namespace anpr::dib {

uint32_t pixel_rgbquad(const TDIB &image, int32_t x, int32_t y) {
    switch (image.GetBitCount()) {
        case 1:
            // The reserved byte is masked off, so savers get bare colours.
            return entry_value(image.Palette()[image.GetPixelValue1Bit(x, y)]) & 0xFFFFFFu;
        case 4:
            return entry_value(image.Palette()[image.GetPixelValue4Bit(x, y)]) & 0xFFFFFFu;
        case 8:
            return entry_value(image.Palette()[image.GetPixelValue8Bit(x, y)]) & 0xFFFFFFu;
        case 15:
        case 16:
            return rgb555_to_rgbquad(image.GetPixelValue16Bit(x, y));
        case 24: {
            uint32_t v24 = image.GetPixelValue24Bit(x, y);
            // The 24-bit value is unpacked and repacked in colour-value order.
            return rgbquad(uint8_t(v24), uint8_t(v24 >> 8), uint8_t(v24 >> 16));
        }
        default:
            return image.GetPixelValue32Bit(x, y) & 0xFFFFFFu;
    }
}

bool has_gray_table(const TDIB &image) {
    // An image with no colour table does not count as having a grey table.
    if (image.Colors() == 0) return false;
    for (int32_t i = 0; i < image.Colors(); ++i) {
        const TRGBQuad &e = image.Palette()[i];
        // The table is grey only if each entry has equal red, green and blue.
        if (e.rgbRed != e.rgbGreen || e.rgbGreen != e.rgbBlue) return false;
    }
    return true;
}

}  // namespace anpr::dib
