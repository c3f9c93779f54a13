// TDIB: reduced copies of document pictures, the distance map and
// horizontal smearing.  Each operation returns a new image owned by the
// caller and leaves the source as it was.
//
// Operations
//   Black maps     GetQuarterResolutionBlackDIB (2 x 2 blocks),
//                  GetSmallBlackDIB (8 x 8 blocks)
//   Grey           GetScaleToGrayDIB
//   Distance       Voronoi
//   Smear          Smear, Smear1Bit, Smear4Bit, Smear8Bit, Smear24Bit
//
// Notes
//   1. The black maps and scale-to-grey read the source as 1 bit and raise
//      the 1-bit message for any other depth; each Smear routine likewise
//      needs the depth of its name (Smear itself picks by depth).
//   2. GetSmallBlackDIB starts from a white map, like the quarter map: a
//      map made black by New's zero fill would mark every block.
//   3. The grey ramp of scale-to-grey steps by 256 div (levels - 1); where
//      that reaches 256 (5, 9, 17, 33, 65 and 129 levels) the top entry is
//      clamped to 255 (0 for the falling ramp) instead of wrapping.
//   4. Scale-to-grey answers nullptr when the reduced picture cannot be
//      made (for instance a size that rounds to 0); it never raises after
//      the depth test.
//   5. Smear8Bit counts a byte of 128 or less as black and fills bridges
//      with 0 whatever the palette; the other routines use the black value.
#include <algorithm>
#include <cmath>
#include <vector>

#include "dibproc/analysis_support.h"

using namespace anpr::dibproc::analysis;

std::unique_ptr<TDIB> TDIB::GetQuarterResolutionBlackDIB() const {
    RequireImage();
    require_depth(*this, 1);
    const int32_t w = int32_t(GetWidth()) >> 1, h = int32_t(GetHeight()) >> 1;
    auto made = std::make_unique<TDIB>();
    made->New(w, h, pf1bit, GetXResolution() / 2, GetYResolution() / 2);
    made->BlankAll();
    const uint32_t white = uint32_t(GetWhiteValue()), black = uint32_t(made->GetBlackValue());
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (GetPixelValue1Bit(2 * x, 2 * y) != white || GetPixelValue1Bit(2 * x + 1, 2 * y) != white ||
                GetPixelValue1Bit(2 * x, 2 * y + 1) != white ||
                GetPixelValue1Bit(2 * x + 1, 2 * y + 1) != white)
                made->SetPixelValue1Bit(x, y, black);
        }
    }
    return made;
}

std::unique_ptr<TDIB> TDIB::GetSmallBlackDIB() const {
    RequireImage();
    require_depth(*this, 1);
    const int32_t w = int32_t(GetWidth()) >> 3, h = int32_t(GetHeight()) >> 3;
    auto made = std::make_unique<TDIB>();
    made->New(w, h, pf1bit, GetXResolution(), GetYResolution());
    made->BlankAll();
    const uint8_t white_byte = GetWhiteValue() == 0 ? 0 : 255;
    const uint32_t black = uint32_t(made->GetBlackValue());
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            bool ink = false;
            for (int32_t r = 8 * y; r < 8 * y + 8 && !ink; ++r) ink = FLinesBits[r][x] != white_byte;
            if (ink) made->SetPixelValue1Bit(x, y, black);
        }
    }
    return made;
}

namespace {

constexpr double min_zoom = 1.0, max_zoom = 100.0;
constexpr int32_t min_levels = 4, max_levels = 256, max_levels_4bit = 16, max_block = 8;

// First and last source index of each destination index.
void source_ranges(int32_t n, int32_t limit, double step, int32_t block, std::vector<int32_t> &first,
                   std::vector<int32_t> &last) {
    first.resize(size_t(n));
    last.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const int64_t a = int64_t(std::rint(i * step));
        first[size_t(i)] = int32_t(std::min<int64_t>(a, limit - 1));
        last[size_t(i)] = int32_t(std::min<int64_t>(a + block - 1, limit - 1));
    }
}

}  // namespace

std::unique_ptr<TDIB> TDIB::GetScaleToGrayDIB(double Zoom, int32_t GrayLevels) const {
    RequireImage();
    require_depth(*this, 1);
    const double zoom = Zoom >= min_zoom ? std::min(Zoom, max_zoom) : min_zoom;
    const int32_t levels = std::clamp(GrayLevels, min_levels, max_levels);
    const double step = 100.0 / zoom;
    const int32_t block = std::min(int32_t(step + 0.5), max_block);
    const int32_t src_w = int32_t(GetWidth()), src_h = int32_t(GetHeight());
    const int32_t new_w = int32_t(std::rint(src_w / 100.0 * zoom));
    const int32_t new_h = int32_t(std::rint(src_h / 100.0 * zoom));

    std::vector<int32_t> col0, col1, row0, row1;
    source_ranges(new_w, src_w, step, block, col0, col1);
    source_ranges(new_h, src_h, step, block, row0, row1);
    // level(c): the first level whose upper limit holds c counted pixels.
    const int32_t cells = block * block;
    std::vector<int32_t> level(size_t(cells) + 1, levels - 1);
    for (int32_t c = 0; c <= cells; ++c) {
        for (int32_t i = 0; i < levels; ++i) {
            if (c <= (i + 1) * (double(cells) / levels)) {
                level[size_t(c)] = i;
                break;
            }
        }
    }
    try {
        auto made = std::make_unique<TDIB>();
        made->New(new_w, new_h, levels <= max_levels_4bit ? pf4bit : pf8bit, GetXResolution(),
                  GetYResolution());
        const int32_t s = 256 / (levels - 1);
        const bool rising = FPalette[0].rgbRed == 0;
        for (int32_t i = 0; i < levels; ++i) {
            const int32_t g = rising ? std::min(i * s, 255) : std::max(255 - i * s, 0);
            made->SetPaletteEntry(i, uint32_t(g) | uint32_t(g) << 8 | uint32_t(g) << 16);
        }
        for (int32_t y = 0; y < new_h; ++y) {
            for (int32_t x = 0; x < new_w; ++x) {
                int32_t c = 0;
                for (int32_t r = row0[size_t(y)]; r <= row1[size_t(y)]; ++r)
                    for (int32_t k = col0[size_t(x)]; k <= col1[size_t(x)]; ++k)
                        c += GetPixelValue1Bit(k, r) != 0;
                made->SetPixelValue(x, y, uint32_t(level[size_t(std::min(c, cells))]));
            }
        }
        return made;
    } catch (const std::exception &) {
        return nullptr;
    }
}

std::unique_ptr<TDIB> TDIB::Voronoi(int32_t MaxDist, int32_t Colore) const {
    RequireImage();
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    const int64_t colour = Colore == -1 ? GetBlackValue() : Colore;
    auto made = std::make_unique<TDIB>();
    made->New(w, h, pf8bit, GetXResolution(), GetYResolution());
    made->FillAll(255);
    std::vector<uint8_t> hit(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            hit[size_t(y) * size_t(w) + size_t(x)] = GetPixelValue(x, y) == colour;
    const int64_t reach = std::min<int64_t>(MaxDist, std::max(w, h));
    const int64_t start = std::max<int64_t>(65025, 2 * int64_t(MaxDist) * MaxDist);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *out = made->FLinesBits[y];
        for (int32_t x = 0; x < w; ++x) {
            int64_t d2 = start;
            const int64_t l0 = std::max<int64_t>(0, y - reach), l1 = std::min<int64_t>(y + reach, h - 1);
            const int64_t k0 = std::max<int64_t>(0, x - reach), k1 = std::min<int64_t>(x + reach, w - 1);
            for (int64_t l = l0; l <= l1; ++l) {
                const uint8_t *hr = hit.data() + l * w;
                for (int64_t k = k0; k <= k1; ++k)
                    if (hr[k]) d2 = std::min(d2, (x - k) * (x - k) + (y - l) * (y - l));
            }
            out[x] =
                uint8_t(std::clamp<long double>(std::rint(std::sqrt(static_cast<long double>(d2))), 0, 255));
        }
    }
    return made;
}

namespace {

// Bridges white gaps of at most dist pixels between black pixels of each
// row of `image` (in place): is_black(x, y) tests, bridge(x0, x1, y) draws.
template <class IsBlack, class Bridge>
void smear_rows(const TDIB &image, int32_t dist, IsBlack is_black, Bridge bridge) {
    const int32_t w = width_of(image), h = height_of(image);
    for (int32_t y = 0; y < h; ++y) {
        int32_t x = 0;
        while (x < w - 2) {
            if (is_black(x, y)) {
                int64_t e = std::min<int64_t>(int64_t(x) + dist, w - 1);
                while (e > x && !is_black(int32_t(e), y)) --e;
                if (e > x) {
                    bridge(x, int32_t(e), y);
                    x = int32_t(e);
                    continue;
                }
            }
            ++x;
        }
    }
}

// Grey of 128 or less is black for Smear8Bit (note 5).
constexpr uint32_t smear_black_top = 128;

}  // namespace

std::unique_ptr<TDIB> TDIB::Smear(int32_t SmearDist) const {
    RequireImage();
    switch (GetBitCount()) {
        case 1:
            return Smear1Bit(SmearDist);
        case 4:
            return Smear4Bit(SmearDist);
        case 8:
            return Smear8Bit(SmearDist);
        case 24:
            return Smear24Bit(SmearDist);
        default:
            return nullptr;
    }
}

std::unique_ptr<TDIB> TDIB::Smear1Bit(int32_t SmearDist) const {
    RequireImage();
    require_depth(*this, 1);
    std::unique_ptr<TDIB> d = Duplicate();
    const uint32_t black = uint32_t(GetBlackValue());
    smear_rows(
        *d, SmearDist, [&](int32_t x, int32_t y) { return d->GetPixelValue1Bit(x, y) == black; },
        [&](int32_t x0, int32_t x1, int32_t y) { d->DrawHorzLine1Bit(x0, y, x1, int32_t(black)); });
    return d;
}

std::unique_ptr<TDIB> TDIB::Smear4Bit(int32_t SmearDist) const {
    RequireImage();
    require_depth(*this, 4);
    std::unique_ptr<TDIB> d = Duplicate();
    const uint32_t black = uint32_t(GetBlackValue());
    smear_rows(
        *d, SmearDist, [&](int32_t x, int32_t y) { return d->GetPixelValue4Bit(x, y) == black; },
        [&](int32_t x0, int32_t x1, int32_t y) { d->DrawLine(x0, y, x1, y, black); });
    return d;
}

std::unique_ptr<TDIB> TDIB::Smear8Bit(int32_t SmearDist) const {
    RequireImage();
    require_depth(*this, 8);
    std::unique_ptr<TDIB> d = Duplicate();
    smear_rows(
        *d, SmearDist, [&](int32_t x, int32_t y) { return d->GetPixelValue8Bit(x, y) <= smear_black_top; },
        [&](int32_t x0, int32_t x1, int32_t y) { d->DrawHorzLine8Bit(x0, y, x1, 0); });
    return d;
}

std::unique_ptr<TDIB> TDIB::Smear24Bit(int32_t SmearDist) const {
    RequireImage();
    require_depth(*this, 24);
    std::unique_ptr<TDIB> d = Duplicate();
    const uint32_t black = uint32_t(GetBlackValue());
    smear_rows(
        *d, SmearDist, [&](int32_t x, int32_t y) { return d->GetPixelValue24Bit(x, y) == black; },
        [&](int32_t x0, int32_t x1, int32_t y) { d->DrawLine(x0, y, x1, y, black); });
    return d;
}
