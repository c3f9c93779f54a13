// TDIB: grey and sepia toning, colour-table normalisation, lookup tables and
// colour images built from channel images.
//
// Operations
//   Toning         ConvertToGrayScale, ConvertToSepia
//   Colour table   IsPaletteNormalized, FixGrayPalette
//   Lookup         ApplyLUT
//   Channels       NewColorImageFromChannels, NewColorImageFromPR2Channels
//
// Notes
//   1. ConvertToGrayScale on 4-bit images writes the ramp 0, 16, ..., 240
//      and maps each pixel to the ramp entry nearest its weighted grey
//      (min(15, (grey + 7) div 16), the lower entry on a tie), so that the
//      nibble pass of ApplyLUT only ever sees nibble values.
//   2. ApplyLUT at 4 bits keeps each looked-up value to its nibble, and at
//      1 and 4 bits leaves the padding bits behind the last pixel of a row
//      at zero: a table entry for value 0 must not spill into neighbours or
//      into the padding.
//   3. The channel constructors build the new image in an object of their
//      own and take it over at the end, so this image may itself be one of
//      the channels, and a failure leaves it as it was.
//   4. ConvertToSepia goes through SetPixelFormat(pf24bit), so a 15- or
//      16-bit image raises "Function not available :-(" rather than staying
//      quietly untoned.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dib/dib_internal.h"
#include "dib/gray_weights.h"

using namespace anpr::dib;

namespace {

void require_lines(const TDIB &image) {
    if (!image.Header() || !image.LineBits()) raise(msg_no_image);
}

// The padding bits of the last used byte of a row at 1 and 4 bits.
uint8_t last_byte_mask(int32_t bits, uint32_t width) {
    uint32_t used_bits = (width * uint32_t(bits)) % 8;
    return used_bits ? uint8_t(0xFFu << (8 - used_bits)) : uint8_t(0xFF);
}

}  // namespace

void TDIB::ApplyLUT(const TGrayLut &Lut) {
    require_lines(*this);
    const int32_t bits = GetBitCount();
    const int32_t height = int32_t(GetHeight());
    const uint32_t used = FUsedBytesPerLine;
    const uint8_t mask = (bits == 1 || bits == 4) ? last_byte_mask(bits, GetWidth()) : uint8_t(0xFF);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = FLinesBits[y];
        if (bits == 4) {
            for (uint32_t i = 0; i < used; ++i)
                row[i] = uint8_t((Lut[row[i] & 15] & 15) | (Lut[row[i] >> 4] & 15) << 4);
        } else {
            for (uint32_t i = 0; i < used; ++i) row[i] = Lut[row[i]];
        }
        if (used) row[used - 1] = uint8_t(row[used - 1] & mask);
    }
}

bool TDIB::IsPaletteNormalized() const {
    if (!FPalette || !FInfoHeader) return true;
    switch (GetBitCount()) {
        case 1: {
            const TRGBQuad &w = FPalette[0], &b = FPalette[1];
            return w.rgbBlue == 255 && w.rgbGreen == 255 && w.rgbRed == 255 && b.rgbBlue == 0 &&
                   b.rgbGreen == 0 && b.rgbRed == 0;
        }
        case 4:
        case 8:
            for (int32_t i = 0; i < FColors; ++i) {
                const TRGBQuad &q = FPalette[i];
                if (q.rgbBlue != i || q.rgbGreen != i || q.rgbRed != i) return false;
            }
            return true;
        default:
            return true;
    }
}

void TDIB::FixGrayPalette() {
    if (!FInfoHeader || !FLinesBits || GetBitCount() != 8) raise_depth(8);
    TGrayLut lut;
    for (int32_t i = 0; i < 256; ++i) {
        lut[i] = FPalette[i].rgbBlue;
        FPalette[i] = TRGBQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    }
    ApplyLUT(lut);
}

void TDIB::ConvertToGrayScale() {
    require_lines(*this);
    const int32_t bits = GetBitCount();
    if (bits == 4 || bits == 8) {
        if (IsPaletteNormalized()) return;
        TGrayLut lut{};
        for (int32_t i = 0; i < FColors; ++i) {
            const TRGBQuad &q = FPalette[i];
            uint32_t g = weighted_gray(q.rgbRed, q.rgbGreen, q.rgbBlue);
            lut[i] = bits == 8 ? uint8_t(g) : uint8_t(std::min<uint32_t>(15, (g + 7) / 16));
        }
        const int32_t step = 256 / FColors;  // the ramp of New: 16 or 1
        for (int32_t i = 0; i < FColors; ++i) {
            auto v = uint8_t(i * step);
            FPalette[i].rgbBlue = v;
            FPalette[i].rgbGreen = v;
            FPalette[i].rgbRed = v;
        }
        ApplyLUT(lut);
    } else if (bits == 24) {
        const int32_t width = int32_t(GetWidth()), height = int32_t(GetHeight());
        for (int32_t y = 0; y < height; ++y) {
            uint8_t *p = FLinesBits[y];
            for (int32_t x = 0; x < width; ++x, p += 3) {
                uint8_t g = weighted_gray(p[2], p[1], p[0]);
                p[0] = p[1] = p[2] = g;
            }
        }
    }
}

void TDIB::ConvertToSepia(uint8_t Depth) {
    require_lines(*this);
    SetPixelFormat(pf24bit);
    if (GetBitCount() != 24) return;
    const int32_t width = int32_t(GetWidth()), height = int32_t(GetHeight());
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *p = FLinesBits[y];
        for (int32_t x = 0; x < width; ++x, p += 3) {
            auto v = uint32_t(std::rint(double(uint32_t(p[0]) + p[1] + p[2]) / 3));
            p[0] = uint8_t(v);
            p[1] = uint8_t(std::min<uint32_t>(v + Depth, 255));
            p[2] = uint8_t(std::min<uint32_t>(v + 2u * Depth, 255));
        }
    }
}

namespace {

struct channel_frame {
    int32_t width;
    int32_t height;
    uint32_t scale;
};

channel_frame check_channels(const TDIB &a, const TDIB &b, const TDIB &c, const char *depth_message) {
    require_lines(a);
    require_lines(b);
    require_lines(c);
    if (a.GetBitCount() != b.GetBitCount() || a.GetBitCount() != c.GetBitCount()) raise(depth_message);
    channel_frame f;
    f.width = int32_t(std::min({a.GetWidth(), b.GetWidth(), c.GetWidth()}));
    f.height = int32_t(std::min({a.GetHeight(), b.GetHeight(), c.GetHeight()}));
    f.scale = a.GetBitCount() == 4 ? 17u : 1u;  // nibbles to bytes
    return f;
}

// inv[k]: the largest i with round(i x 0.11) = k for k = 0..28, else k.
struct inverse_blue_table {
    uint8_t inv[256];
    inverse_blue_table() {
        for (int k = 0; k < 256; ++k) inv[k] = uint8_t(k);
        for (int i = 0; i < 256; ++i) inv[size_t(std::rint(i * blue_weight))] = uint8_t(i);
    }
};

}  // namespace

void TDIB::NewColorImageFromChannels(const TDIB &Red, const TDIB &Green, const TDIB &Blue) {
    channel_frame f = check_channels(Red, Green, Blue, msg_rgb_depths);
    TDIB made;
    made.New(f.width, f.height, pf24bit, Red.GetXResolution(), Red.GetYResolution());
    for (int32_t y = 0; y < f.height; ++y) {
        uint8_t *p = made.FLinesBits[y];
        for (int32_t x = 0; x < f.width; ++x, p += 3) {
            p[0] = uint8_t(f.scale * Blue.GetPixelValue(x, y));
            p[1] = uint8_t(f.scale * Green.GetPixelValue(x, y));
            p[2] = uint8_t(f.scale * Red.GetPixelValue(x, y));
        }
    }
    TakeOver(made);
}

void TDIB::NewColorImageFromPR2Channels(const TDIB &Red, const TDIB &Green, const TDIB &RedGreen) {
    channel_frame f = check_channels(Red, Green, RedGreen, msg_pr2_depths);
    static const inverse_blue_table blue_table;
    TDIB made;
    made.New(f.width, f.height, pf24bit, Red.GetXResolution(), Red.GetYResolution());
    for (int32_t y = 0; y < f.height; ++y) {
        uint8_t *p = made.FLinesBits[y];
        for (int32_t x = 0; x < f.width; ++x, p += 3) {
            long double hv = std::rint(pr2_red_green_gain * f.scale * RedGreen.GetPixelValue(x, y));
            int32_t h = int32_t(std::min(hv, 255.0L));
            int32_t r = uint8_t(f.scale * Red.GetPixelValue(x, y));
            int32_t g = uint8_t(f.scale * Green.GetPixelValue(x, y));
            int32_t t = std::max({h, r, g});
            auto e = int32_t(std::rint(0.59L * g + 0.30L * r + 0.11L * h));
            int32_t blue = t - e > 0 ? blue_table.inv[t - e] : 0;
            if (std::abs(r - g) < 28 && std::abs(g - h) < 28) blue = h;
            p[0] = uint8_t(blue);
            p[1] = uint8_t(g);
            p[2] = uint8_t(r);
        }
    }
    TakeOver(made);
}
