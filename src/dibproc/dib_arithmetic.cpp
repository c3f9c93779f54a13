// TDIB: byte-wise arithmetic between two images, constant operations,
// inversion and the watermark blend.
//
// Operations
//   Two images      AddOr, AddXor, AddAnd, AddMax, AddMin, AddSum, AddSub,
//                   AddAvg, AddMul, AddDiv, AddDiv2, AddMix
//   Constants       AddConst, MulConst
//   Inversion       Invert, InvertPaletteAnPixels
//   Blending        Watermark
//
// Notes
//   1. The two-image operations need the same depth ("This operation
//      requires same bit per pixel bitmap !") and the same width and height
//      ("This operation requires same size bitmaps !"); comparing only the
//      used bytes of a row would let a 1-bit image of width 9 be combined
//      with one of width 16.  AddDiv2 checks its second image the same way.
//      Nothing changes when a check fails.
//   2. They run over the used bytes of every row: a byte is a pixel at 8
//      bits, a channel at 24 bits, and two or eight pixels taken as one
//      number at 4 and 1 bits.
//   3. Every result is limited to 0..255: AddMul and AddDiv with a negative
//      Normalizer give 0 rather than the low byte of a negative number, and
//      the AddMix tables saturate for percentages outside 0..100.  AddMul
//      with Normalizer 0 raises "Invalid argument !" before any change.
//   4. Watermark clips the mark to this image and requires the mask to be
//      at least as large as the mark.  The mark is brought to this image's
//      depth on a work copy (SetPixelFormat); on a 1-bit image the grey mark
//      is scaled by the opacity and dithered by error diffusion.
#include <algorithm>
#include <cmath>

#include "dibproc/tone_support.h"

using namespace anpr::dibproc;

namespace {

constexpr const char *msg_same_bits = "This operation requires same bit per pixel bitmap !";
constexpr const char *msg_same_size = "This operation requires same size bitmaps !";

void require_same_layout(const TDIB &a, const TDIB &b) {
    require_image(a);
    require_image(b);
    if (a.PixelFormat() != b.PixelFormat()) anpr::dib::raise(msg_same_bits);
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) anpr::dib::raise(msg_same_size);
}

// Applies op(s, a) to every used byte of target with the byte of other.
template <class Op>
void combine(TDIB &target, const TDIB &other, Op op) {
    require_same_layout(target, other);
    const int32_t h = int32_t(target.GetHeight());
    const uint32_t used = target.UsedBytesPerLine();
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *s = target.LineBits()[y];
        const uint8_t *a = other.LineBits()[y];
        for (uint32_t i = 0; i < used; ++i) s[i] = op(s[i], a[i]);
    }
}

template <class Op>
void each_byte(TDIB &target, Op op) {
    require_image(target);
    const int32_t h = int32_t(target.GetHeight());
    const uint32_t used = target.UsedBytesPerLine();
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *s = target.LineBits()[y];
        for (uint32_t i = 0; i < used; ++i) s[i] = op(s[i]);
    }
}

}  // namespace

void TDIB::AddOr(const TDIB &ADIB) {
    combine(*this, ADIB, [](uint8_t s, uint8_t a) { return uint8_t(s | a); });
}
void TDIB::AddXor(const TDIB &ADIB) {
    combine(*this, ADIB, [](uint8_t s, uint8_t a) { return uint8_t(s ^ a); });
}
void TDIB::AddAnd(const TDIB &ADIB) {
    combine(*this, ADIB, [](uint8_t s, uint8_t a) { return uint8_t(s & a); });
}
void TDIB::AddMax(const TDIB &ADIB) {
    combine(*this, ADIB, [](uint8_t s, uint8_t a) { return std::max(s, a); });
}
void TDIB::AddMin(const TDIB &ADIB) {
    combine(*this, ADIB, [](uint8_t s, uint8_t a) { return std::min(s, a); });
}
void TDIB::AddSum(const TDIB &ADIB, int32_t Normalizer) {
    combine(*this, ADIB, [=](uint8_t s, uint8_t a) { return clamp_byte_i(int64_t(s) + a - Normalizer); });
}
void TDIB::AddSub(const TDIB &ADIB, int32_t Normalizer) {
    combine(*this, ADIB, [=](uint8_t s, uint8_t a) { return clamp_byte_i(int64_t(s) - a + Normalizer); });
}
void TDIB::AddAvg(const TDIB &ADIB, int32_t Normalizer) {
    combine(*this, ADIB,
            [=](uint8_t s, uint8_t a) { return clamp_byte_i(int64_t(s) + (int64_t(a) + Normalizer) / 2); });
}
void TDIB::AddMul(const TDIB &ADIB, int32_t Normalizer) {
    if (Normalizer == 0) anpr::dib::raise(msg_invalid_argument);
    const long double n = Normalizer;
    combine(*this, ADIB,
            [=](uint8_t s, uint8_t a) { return clamp_byte(round_half_even(s * (long double)a / n)); });
}
void TDIB::AddDiv(const TDIB &ADIB, int32_t Normalizer) {
    const long double n = Normalizer;
    combine(*this, ADIB, [=](uint8_t s, uint8_t a) {
        return a == 0 ? uint8_t(255) : clamp_byte(round_half_even(s / (long double)a * n));
    });
}
void TDIB::AddDiv2(const TDIB &ADIB, const TDIB &ADIB2) {
    require_same_layout(*this, ADIB);
    require_same_layout(*this, ADIB2);
    const int32_t h = int32_t(GetHeight());
    const uint32_t used = FUsedBytesPerLine;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *s = FLinesBits[y];
        const uint8_t *a = ADIB.LineBits()[y], *b = ADIB2.LineBits()[y];
        for (uint32_t i = 0; i < used; ++i) {
            const long double d = a[i] ? a[i] : 1;
            s[i] = clamp_byte(round_half_even(s[i] / d * 255) - b[i]);
        }
    }
}
void TDIB::AddMix(const TDIB &ADIB, int32_t DestPercentage, int32_t SourcePercentage) {
    uint8_t d[256], s[256];
    for (int32_t v = 0; v < 256; ++v) {
        d[v] = clamp_byte(round_half_even(static_cast<long double>(v) * DestPercentage / 100));
        s[v] = clamp_byte(round_half_even(static_cast<long double>(v) * SourcePercentage / 100));
    }
    combine(*this, ADIB, [&](uint8_t x, uint8_t a) { return uint8_t(std::min(255, d[x] + s[a])); });
}

void TDIB::AddConst(int32_t C) {
    each_byte(*this, [=](uint8_t s) { return clamp_byte_i(int64_t(s) + C); });
}
void TDIB::MulConst(double C) {
    uint8_t table[256];
    for (int32_t v = 0; v < 256; ++v) table[v] = clamp_byte(round_half_even(static_cast<long double>(C) * v));
    each_byte(*this, [&](uint8_t s) { return table[s]; });
}

void TDIB::Invert() {
    each_byte(*this, [](uint8_t s) { return uint8_t(~s); });
}

void TDIB::InvertPaletteAnPixels() {
    Invert();
    for (int32_t k = 0; k < FColors / 2; ++k) std::swap(FPalette[k], FPalette[FColors - 1 - k]);
}

void TDIB::Watermark(const TDIB &Mark, const TDIB *Mask, int32_t X, int32_t Y, double Opacity) {
    require_image(*this);
    require_image(Mark);
    if (Mask) {
        require_image(*Mask);
        if (Mask->GetWidth() < Mark.GetWidth() || Mask->GetHeight() < Mark.GetHeight())
            anpr::dib::raise(msg_same_size);
    }
    if (!(Opacity == Opacity)) anpr::dib::raise(msg_invalid_argument);
    const long double opacity = std::max(0.0, std::min(100.0, Opacity));
    const long double wr = (100 - opacity) / 100, wm = opacity / 100;
    const int32_t bits = GetBitCount();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return;
    const uint32_t white = uint32_t(GetWhiteValue());
    const uint32_t mask_white = Mask ? uint32_t(Mask->GetWhiteValue()) : 0;

    std::unique_ptr<TDIB> copy = Mark.Duplicate();
    switch (bits) {
        case 1:
            if (copy->GetBitCount() != 1) {
                copy->SetPixelFormat(pf8bit);
                const int32_t cw = int32_t(copy->GetWidth()), ch = int32_t(copy->GetHeight());
                for (int32_t y = 0; y < ch; ++y) {
                    uint8_t *row = copy->LineBits()[y];
                    for (int32_t x = 0; x < cw; ++x) row[x] = clamp_byte(round_half_even(wm * row[x]));
                }
                copy->DitherErrorDiffusion(true, 0, 255);
            }
            break;
        case 4:
            copy->SetPixelFormat(pf4bit);
            break;
        case 8:
            copy->SetPixelFormat(pf8bit);
            break;
        default:
            copy->SetPixelFormat(pf24bit);
            break;
    }

    const int64_t w = GetWidth(), h = GetHeight();
    const int32_t mw = int32_t(copy->GetWidth()), mh = int32_t(copy->GetHeight());
    for (int32_t i = 0; i < mw; ++i) {
        const int64_t tx = int64_t(X) + i;
        if (tx < 0 || tx >= w) continue;
        for (int32_t j = 0; j < mh; ++j) {
            const int64_t ty = int64_t(Y) + j;
            if (ty < 0 || ty >= h) continue;
            if (Mask && Mask->GetPixelValue(i, j) == mask_white) continue;
            const int32_t x = int32_t(tx), y = int32_t(ty);
            const uint32_t v = copy->GetPixelValue(i, j);
            switch (bits) {
                case 1:
                    if (wr > 0.5L && (this->*FGetPixelValue)(x, y) != white) break;
                    (this->*FSetPixelValue)(x, y, v);
                    break;
                case 4:
                case 8: {
                    const long double e = round_half_even(wr * (this->*FGetPixelValue)(x, y) + wm * v);
                    const long double top = bits == 4 ? 15 : 255;
                    (this->*FSetPixelValue)(x, y, uint32_t(std::max(0.0L, std::min(top, e))));
                    break;
                }
                default: {
                    const uint32_t t = GetPixelRGB(x, y), c = copy->GetPixelRGB(i, j);
                    uint32_t out = t & 0xFF000000u;
                    for (int32_t k = 0; k < 3; ++k) {
                        const uint32_t tb = (t >> (8 * k)) & 255, cb = (c >> (8 * k)) & 255;
                        out |= uint32_t(clamp_byte(round_half_even(wr * tb + wm * cb))) << (8 * k);
                    }
                    SetPixelRGB(x, y, out);
                    break;
                }
            }
        }
    }
}
