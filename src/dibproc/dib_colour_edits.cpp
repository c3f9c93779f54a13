// TDIB: colour edits of document images - dropping coloured ink, adding a
// colour and exchanging red and blue.
//
// Operations
//   Ink            DropColoredInkChannel, DropColoredInk, DropColors
//   Tint           AddColor, SwapRedAndBlue
//
// Notes
//   1. DropColoredInkChannel estimates the paper by the 9 x 9 maximum of
//      every channel, made grey; an ink pixel takes that grey.  Its table of
//      ink tests is kept as the library always had it (signed channel
//      differences above 255 - T).
//   2. The operations serve 24 bits (and, where named, the colour table of
//      8-bit images); other depths are left unchanged, except
//      SwapRedAndBlue, which also serves 32 bits and raises "This operation
//      requires 24 bit per pixel bitmap !" for the rest: reading 3-byte
//      pixels from rows of another layout would run past them.
//   3. The fourth byte of a colour is kept wherever a colour is rewritten.
#include <algorithm>

#include "dibproc/tone_support.h"

using namespace anpr::dibproc;

namespace {

// Size of the window of the paper estimate.
constexpr int32_t paper_window = 9;

bool is_ink(bool R, bool G, bool B, int32_t L, int32_t b, int32_t g, int32_t r) {
    if (R && !G && !B) return r - b > L && r - g > L;
    if (!R && G && !B) return g - b > L && g - r > L;
    if (!R && !G && B) return b - g > L && b - r > L;
    if (!R && G && B) return b - r > L && g - r > L;
    if (R && !G && B) return b - g > L && r - g > L;
    if (R && G && !B) return g - b > L && r - b > L;
    return R && G && B;
}

}  // namespace

void TDIB::DropColoredInkChannel(bool R, bool G, bool B, uint8_t T) {
    require_image(*this);
    if (GetBitCount() != 24) return;
    auto paper = GetMaxArea(paper_window, paper_window);
    paper->SetPixelFormat(pf8bit);
    const int32_t L = 255 - T;
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    for (int32_t y = 0; y < H; ++y) {
        uint8_t *row = FLinesBits[y];
        const uint8_t *p = paper->LineBits()[y];
        for (int32_t x = 0; x < W; ++x) {
            uint8_t *px = row + 3 * size_t(x);
            if (is_ink(R, G, B, L, px[0], px[1], px[2])) px[0] = px[1] = px[2] = p[x];
        }
    }
}

TRGBQuad TDIB::DropColoredInk() {
    require_image(*this);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    if (GetBitCount() == 24) {
        for (int32_t y = 0; y < H; ++y) {
            uint8_t *px = FLinesBits[y];
            for (int32_t x = 0; x < W; ++x, px += 3) px[0] = px[1] = px[2] = std::max(px[0], px[2]);
        }
    } else if (GetBitCount() == 8) {
        for (int32_t i = 0; i < FColors; ++i) {
            TRGBQuad &e = FPalette[i];
            e.rgbBlue = e.rgbGreen = e.rgbRed = std::max(e.rgbBlue, e.rgbRed);
        }
    }
    return TRGBQuad{0, 0, 0, 0};
}

void TDIB::DropColors(double HueStart, double HueEnd, double SatStart, double SatEnd, double LumStart,
                      double LumEnd, double NewHue, double NewSat, double NewLum) {
    require_image(*this);
    if (GetBitCount() != 24) return;
    const THSL target{NewHue, NewSat, NewLum};
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    for (int32_t x = 0; x < W; ++x)
        for (int32_t y = 0; y < H; ++y) {
            const THSL c = GetPixelHSL(x, y);
            if (HueStart <= c.Hue && c.Hue <= HueEnd && SatStart <= c.Saturation && c.Saturation <= SatEnd &&
                LumStart <= c.Luminosity && c.Luminosity <= LumEnd)
                SetPixelHSL(x, y, target);
        }
}

void TDIB::AddColor(const TRGBQuad &C) {
    require_image(*this);
    uint8_t blue[256], green[256], red[256];
    for (int v = 0; v < 256; ++v) {
        blue[v] = uint8_t(std::min(255, v + C.rgbBlue));
        green[v] = uint8_t(std::min(255, v + C.rgbGreen));
        red[v] = uint8_t(std::min(255, v + C.rgbRed));
    }
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    if (GetBitCount() == 24) {
        for (int32_t y = 0; y < H; ++y) {
            uint8_t *px = FLinesBits[y];
            for (int32_t x = 0; x < W; ++x, px += 3) {
                px[0] = blue[px[0]];
                px[1] = green[px[1]];
                px[2] = red[px[2]];
            }
        }
    } else if (GetBitCount() == 8) {
        for (int32_t i = 0; i < FColors; ++i) {
            TRGBQuad &e = FPalette[i];
            e.rgbBlue = blue[e.rgbBlue];
            e.rgbGreen = green[e.rgbGreen];
            e.rgbRed = red[e.rgbRed];
        }
    }
}

void TDIB::SwapRedAndBlue() {
    require_image(*this);
    const int32_t bits = GetBitCount();
    if (bits != 24 && bits != 32) anpr::dib::raise_depth(24);
    const size_t step = size_t(bits / 8);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    for (int32_t y = 0; y < H; ++y) {
        uint8_t *px = FLinesBits[y];
        for (int32_t x = 0; x < W; ++x, px += step) std::swap(px[0], px[2]);
    }
}
