// TDIB: grey-level, HSL and neighbour-difference histograms, and the small
// helpers the tone routines share.
//
// Operations
//   Grey levels     CalcHisto, CalcHistoOnPixels, CalcHistoOnPalette
//   Colour          CalcHSLHisto
//   Differences     CalcDeltaHisto, CalcDeltaHistoFull, CalcDeltaHistoStrong
//   Helpers         require_image, require_bits, require_8_or_24,
//                   find_histogram_bounds, take_from_low, take_from_high,
//                   bytes_to_mono, new_like, clip_fill_rect
//
// Notes
//   1. The pixel route counts exactly width pixels per row: the padding bits
//      or nibble at the end of a row are never counted, so the image (and
//      its padding) is left untouched and the routines are const.  A 4-bit
//      row of odd width therefore counts width nibbles, not width + 1.
//   2. An image with a grey ramp is counted by value; other colour tables
//      through the blue of the entry (the grey of a grey table).
//   3. The difference histograms visit the interior pixels only; an image
//      with fewer than three rows or columns gives an empty histogram.
#include <algorithm>
#include <cstring>

#include "dib/gray_weights.h"
#include "dibproc/tone_support.h"

using namespace anpr::dibproc;
using anpr::dib::GrayWeightB;
using anpr::dib::GrayWeightG;
using anpr::dib::GrayWeightR;

namespace anpr::dibproc {

void require_image(const TDIB &image) {
    if (!image.Header() || !image.LineBits() || image.GetWidth() == 0 || image.GetHeight() == 0)
        anpr::dib::raise(anpr::dib::msg_no_image);
}

void require_bits(const TDIB &image, int32_t bits) {
    require_image(image);
    if (image.GetBitCount() != bits) anpr::dib::raise_depth(bits);
}

void require_8_or_24(const TDIB &image) {
    require_image(image);
    if (image.GetBitCount() != 8 && image.GetBitCount() != 24) anpr::dib::raise_depth(8);
}

void find_histogram_bounds(const THistoValues &hist, int64_t value, int32_t &first, int32_t &last) {
    for (int32_t i = 0; i < 256; ++i)
        if (hist[i] > value) {
            first = i;
            break;
        }
    for (int32_t i = 255; i >= 0; --i)
        if (hist[i] > value) {
            last = i;
            break;
        }
}

void take_from_low(THistoValues &hist, int64_t wanted, long double &sum, int64_t &count) {
    for (int32_t level = 0; level < 256 && count < wanted; ++level) {
        int64_t take = std::min<int64_t>(std::max<int64_t>(hist[level], 0), wanted - count);
        hist[level] -= take;
        count += take;
        sum += static_cast<long double>(level) * take;
    }
}

void take_from_high(THistoValues &hist, int64_t wanted, long double &sum, int64_t &count) {
    for (int32_t level = 255; level >= 0 && count < wanted; --level) {
        int64_t take = std::min<int64_t>(std::max<int64_t>(hist[level], 0), wanted - count);
        hist[level] -= take;
        count += take;
        sum += static_cast<long double>(level) * take;
    }
}

void bytes_to_mono(TDIB &image) {
    require_bits(image, 8);
    // With the grey ramp as colour table the conversion's grey of a pixel is
    // its byte, so exactly the non-zero bytes become set bits.
    for (int32_t i = 0; i < image.Colors(); ++i) image.SetPaletteEntry(i, uint32_t(i) * 0x010101u);
    image.SetPixelFormat(pf1bit);
}

std::unique_ptr<TDIB> new_like(const TDIB &image, int32_t width, int32_t height) {
    auto out = std::make_unique<TDIB>();
    out->New(width, height, image.PixelFormat() == pf15bit ? pf16bit : image.PixelFormat(),
             image.GetXResolution(), image.GetYResolution());
    for (int32_t i = 0; i < image.Colors() && i < out->Colors(); ++i)
        out->SetPaletteEntry(i, image.GetPaletteEntry(i));
    return out;
}

void clip_fill_rect(TDIB &image, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t value) {
    const int32_t w = int32_t(image.GetWidth()), h = int32_t(image.GetHeight());
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, w - 1);
    bottom = std::min(bottom, h - 1);
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x) image.SetPixelValue(x, y, value);
}

}  // namespace anpr::dibproc

// ---- grey levels ---------------------------------------------------------------

void TDIB::CalcHisto(THistoValues &Hist) const {
    require_image(*this);
    const int32_t bits = GetBitCount();
    if (bits == 1 || bits == 24 || (bits == 8 && IsPaletteNormalized()))
        CalcHistoOnPixels(Hist);
    else
        CalcHistoOnPalette(Hist);
}

void TDIB::CalcHistoOnPixels(THistoValues &Hist) const {
    std::fill(Hist, Hist + 256, 0);
    require_image(*this);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    switch (GetBitCount()) {
        case 1: {
            int64_t ones = 0;
            const uint32_t whole = uint32_t(w) / 8, rest = uint32_t(w) % 8;
            const uint8_t mask = uint8_t(0xFF00u >> rest);
            for (int32_t y = 0; y < h; ++y) {
                const uint8_t *row = FLinesBits[y];
                for (uint32_t i = 0; i < whole; ++i) ones += __builtin_popcount(row[i]);
                if (rest) ones += __builtin_popcount(row[whole] & mask);
            }
            Hist[1] = ones;
            Hist[0] = int64_t(w) * h - ones;
            break;
        }
        case 4:
            for (int32_t y = 0; y < h; ++y) {
                const uint8_t *row = FLinesBits[y];
                for (int32_t x = 0; x < w; ++x) ++Hist[(x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4];
            }
            break;
        case 8:
            for (int32_t y = 0; y < h; ++y) {
                const uint8_t *row = FLinesBits[y];
                for (int32_t x = 0; x < w; ++x) ++Hist[row[x]];
            }
            break;
        case 24:
            for (int32_t y = 0; y < h; ++y) {
                const uint8_t *p = FLinesBits[y];
                for (int32_t x = 0; x < w; ++x, p += 3)
                    ++Hist[GrayWeightB[p[0]] + GrayWeightG[p[1]] + GrayWeightR[p[2]]];
            }
            break;
        default:
            break;
    }
}

void TDIB::CalcHistoOnPalette(THistoValues &Hist) const {
    std::fill(Hist, Hist + 256, 0);
    require_image(*this);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    const int32_t bits = GetBitCount();
    if (bits != 1 && bits != 4 && bits != 8) return;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *row = FLinesBits[y];
        for (int32_t x = 0; x < w; ++x) {
            uint32_t index = bits == 8   ? row[x]
                             : bits == 4 ? ((x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4)
                                         : (row[x >> 3] >> (7 - (x & 7))) & 1;
            ++Hist[FPalette[index].rgbBlue];
        }
    }
}

void TDIB::CalcHSLHisto(THistoValues &H, THistoValues &S, THistoValues &L) const {
    std::fill(H, H + 256, 0);
    std::fill(S, S + 256, 0);
    std::fill(L, L + 256, 0);
    require_image(*this);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            THSL c = GetPixelHSL(x, y);
            ++H[round_i32(c.Hue * 255.0L) & 255];
            ++S[round_i32(c.Saturation * 255.0L) & 255];
            ++L[round_i32(c.Luminosity * 255.0L) & 255];
        }
}

// ---- differences ---------------------------------------------------------------

void TDIB::CalcDeltaHisto(TConnectionType ConnectionType, THistoValues &Hist) const {
    if (ConnectionType == ctFull)
        CalcDeltaHistoFull(Hist);
    else
        CalcDeltaHistoStrong(Hist);
}

void TDIB::CalcDeltaHistoFull(THistoValues &Hist) const {
    require_bits(*this, 8);
    std::fill(Hist, Hist + 256, 0);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    for (int32_t y = 1; y + 1 < h; ++y)
        for (int32_t x = 1; x + 1 < w; ++x) {
            const int32_t p = FLinesBits[y][x];
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    if (dx || dy) ++Hist[std::abs(p - int32_t(FLinesBits[y + dy][x + dx]))];
        }
}

void TDIB::CalcDeltaHistoStrong(THistoValues &Hist) const {
    require_8_or_24(*this);
    std::fill(Hist, Hist + 256, 0);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    const bool colour = GetBitCount() == 24;
    auto value = [&](int32_t x, int32_t y) -> int32_t {
        const uint8_t *row = FLinesBits[y];
        if (!colour) return row[x];
        const uint8_t *p = row + 3 * x;
        return GrayWeightB[p[0]] + GrayWeightG[p[1]] + GrayWeightR[p[2]];
    };
    for (int32_t y = 1; y + 1 < h; ++y)
        for (int32_t x = 1; x + 1 < w; ++x) {
            const int32_t p = value(x, y);
            ++Hist[std::abs(p - value(x, y + 1))];
            ++Hist[std::abs(p - value(x, y - 1))];
            ++Hist[std::abs(p - value(x + 1, y))];
            ++Hist[std::abs(p - value(x - 1, y))];
        }
}
