// TDIB: colour summary and palette fixes.
//
// Operations
//   Questions      GetDominantPrimaryColor, GetDominantRGBColor,
//                  IsPaletteGray
//   Palette fixes  FixMonoPalette, GrayToPseudoColors
//
// Notes
//   1. A pixel may add to two counters (a strong orange counts as red and
//      as yellow); the dominant colour must beat each of the other five
//      strictly, so a tie for first place answers "NONE".
//   2. FixMonoPalette keeps the picture as it looks: when it swaps the two
//      entries it also inverts every bit of the rows.
//   3. GrayToPseudoColors spreads bits 0-1, 2-3 and 4-5 of an entry's blue
//      byte over blue, red and green (steps of 64), so a grey ramp becomes a
//      4 x 4 x 4 colour cube repeated four times.
#include <algorithm>
#include <cmath>

#include "dibproc/analysis_support.h"

using namespace anpr::dibproc::analysis;

namespace {

enum colour_counter { c_red, c_green, c_blue, c_cyan, c_magenta, c_yellow, c_count };
const char *const colour_names[c_count] = {"RED", "GREEN", "BLUE", "CYAN", "MAGENTA", "YELLOW"};

void set_entry(TRGBQuad &e, uint8_t r, uint8_t g, uint8_t b) {
    e.rgbRed = r;
    e.rgbGreen = g;
    e.rgbBlue = b;
    e.rgbReserved = 0;
}

}  // namespace

std::string TDIB::GetDominantPrimaryColor(int32_t T) const {
    RequireImage();
    const int32_t t = std::clamp(T, 0, 255);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    int64_t n[c_count] = {};
    for (int32_t x = 0; x < w; ++x) {
        for (int32_t y = 0; y < h; ++y) {
            const uint32_t c = GetPixelRGB(x, y);
            const int32_t b = int32_t(c & 0xFF), g = int32_t((c >> 8) & 0xFF), r = int32_t((c >> 16) & 0xFF);
            if (r - b > t && r - g > t) ++n[c_red];
            if (g - b > t && g - r > t) ++n[c_green];
            if (b - r > t && b - g > t) ++n[c_blue];
            if (g - r > t && b - r > t) ++n[c_cyan];
            if (r - g > t && b - g > t) ++n[c_magenta];
            if (g - b > t && r - b > t) ++n[c_yellow];
        }
    }
    for (int k = 0; k < c_count; ++k) {
        bool leads = true;
        for (int o = 0; o < c_count && leads; ++o)
            if (o != k && !(n[k] > n[o])) leads = false;
        if (leads) return colour_names[k];
    }
    return "NONE";
}

int32_t TDIB::GetDominantRGBColor() const {
    RequireImage();
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    uint64_t sr = 0, sg = 0, sb = 0;
    for (int32_t x = 0; x < w; ++x) {
        for (int32_t y = 0; y < h; ++y) {
            const uint32_t c = GetPixelRGB(x, y);
            sb += c & 0xFF;
            sg += (c >> 8) & 0xFF;
            sr += (c >> 16) & 0xFF;
        }
    }
    const long double count = static_cast<long double>(uint64_t(w) * uint64_t(h));
    auto avg = [count](uint64_t s) {
        return uint32_t(round_even(static_cast<long double>(s) / count)) & 0xFF;
    };
    return int32_t(avg(sr) | avg(sg) << 8 | avg(sb) << 16);
}

bool TDIB::IsPaletteGray() const {
    RequireImage();
    switch (GetBitCount()) {
        case 1:
            return true;
        case 8:
            for (int32_t i = 0; i < FColors; ++i) {
                const TRGBQuad &e = FPalette[i];
                if (e.rgbRed != e.rgbGreen || e.rgbGreen != e.rgbBlue) return false;
            }
            return true;
        default:
            return false;
    }
}

void TDIB::FixMonoPalette() {
    RequireImage();
    require_depth(*this, 1);
    const int32_t black = GetBlackValue(), white = GetWhiteValue();
    if (black != white && white == 0) return;
    set_entry(FPalette[0], 255, 255, 255);
    set_entry(FPalette[1], 0, 0, 0);
    if (black == white) return;
    const int32_t h = int32_t(GetHeight());
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *row = FLinesBits[y];
        for (uint32_t i = 0; i < FUsedBytesPerLine; ++i) row[i] = uint8_t(~row[i]);
    }
}

void TDIB::GrayToPseudoColors() {
    RequireImage();
    for (int32_t i = 0; i < FColors; ++i) {
        const uint8_t v = FPalette[i].rgbBlue;
        set_entry(FPalette[i], uint8_t(((v >> 2) & 3) * 64), uint8_t(((v >> 4) & 3) * 64),
                  uint8_t((v & 3) * 64));
    }
}
