// TDIB: where the ink of a page lies, the shift of one row and the shear
// that straightens a slanted block.
//
// Operations
//   Searches    FindBlackLeftPixel, FindBlackRightPixel, FindBlackTopLine,
//               FindBlackBottomLine, FindBoundBox
//   Rows        ShiftLine, Shear
//
// Notes
//   1. The row searches look for the black value, the line searches for
//      anything that is not the white value.
//   2. FindBoundBox clips TheRect to the image with inclusive bounds, so a
//      one-pixel-wide or one-pixel-high rectangle is scanned as it is; an
//      empty clip answers (0, 0, 0, 0) at once.  Negative noise limits are
//      taken as 0.  A row stops the vertical scans when it holds more than
//      MaxNoiseH black pixels or ends a run of more than MaxNoiseV rows that
//      hold some; a stop by a run moves the edge back to the run's start.
//   3. ShiftLine moves the stored row (padding included) by whole bytes and
//      then by bits for 1- and 4-bit rows.  The background is a whole pixel
//      value: 16-, 24- and 32-bit rows are filled with its bytes in pixel
//      order, not its low byte repeated.  A shift by the row length or more
//      fills the whole row with the background.
#include <algorithm>
#include <cmath>
#include <vector>

#include "dibproc/analysis_support.h"

using namespace anpr::dibproc::analysis;

int32_t TDIB::FindBlackLeftPixel(int32_t Y) const {
    RequirePixel(0, Y);
    const uint32_t black = uint32_t(GetBlackValue());
    const int32_t w = int32_t(GetWidth());
    for (int32_t x = 0; x < w; ++x)
        if ((this->*FGetPixelValue)(x, Y) == black) return x;
    return -1;
}

int32_t TDIB::FindBlackRightPixel(int32_t Y) const {
    RequirePixel(0, Y);
    const uint32_t black = uint32_t(GetBlackValue());
    for (int32_t x = int32_t(GetWidth()) - 1; x >= 0; --x)
        if ((this->*FGetPixelValue)(x, Y) == black) return x;
    return -1;
}

namespace {
bool row_has_ink(const TDIB &image, int32_t y, uint32_t white) {
    const int32_t w = width_of(image);
    for (int32_t x = 0; x < w; ++x)
        if (image.GetPixelValue(x, y) != white) return true;
    return false;
}

// One side of FindBoundBox (note 2): moves `edge` by `step` towards `other`
// while its line, counted by ink(edge), holds at most line_noise black
// pixels and no run of more than run_noise inked lines has formed; a stop
// by a run moves the edge back to the run's start.
template <class Ink>
void shrink_edge(int32_t &edge, int32_t other, int32_t step, int32_t line_noise, int32_t run_noise,
                 const Ink &ink) {
    int32_t run = 0;
    for (;;) {
        const int32_t b = ink(edge);
        run = b > 0 ? run + 1 : 0;
        if ((step > 0 ? edge >= other : other >= edge) || b > line_noise || run > run_noise) break;
        edge += step;
    }
    if (run > run_noise) edge -= step * run_noise;
}
}  // namespace

int32_t TDIB::FindBlackTopLine() const {
    RequireImage();
    const uint32_t white = uint32_t(GetWhiteValue());
    const int32_t h = int32_t(GetHeight());
    for (int32_t y = 0; y < h; ++y)
        if (row_has_ink(*this, y, white)) return y;
    return -1;
}

int32_t TDIB::FindBlackBottomLine() const {
    RequireImage();
    const uint32_t white = uint32_t(GetWhiteValue());
    for (int32_t y = int32_t(GetHeight()) - 1; y >= 0; --y)
        if (row_has_ink(*this, y, white)) return y;
    return -1;
}

TRect TDIB::FindBoundBox(const TRect &TheRect, int32_t MaxNoiseH, int32_t MaxNoiseV) const {
    RequireImage();
    const TRect none{0, 0, 0, 0};
    const int32_t noise_h = std::max(MaxNoiseH, 0), noise_v = std::max(MaxNoiseV, 0);
    TRect r{std::max(TheRect.Left, 0), std::max(TheRect.Top, 0),
            std::min(TheRect.Right, int32_t(GetWidth()) - 1),
            std::min(TheRect.Bottom, int32_t(GetHeight()) - 1)};
    if (r.Right < r.Left || r.Bottom < r.Top) return none;

    const int32_t w = r.Right - r.Left + 1;
    auto row_ink = [&](int32_t y) { return CountHBlackPixelSegment(r.Left, y, w); };
    shrink_edge(r.Top, r.Bottom, 1, noise_h, noise_v, row_ink);
    shrink_edge(r.Bottom, r.Top, -1, noise_h, noise_v, row_ink);
    if (r.Bottom == r.Top && CountHBlackPixelSegment(r.Left, r.Top, w) == 0) return none;

    const int32_t h = r.Bottom - r.Top + 1;
    auto column_ink = [&](int32_t x) { return CountVBlackPixelSegment(x, r.Top, h); };
    shrink_edge(r.Left, r.Right, 1, noise_v, noise_h, column_ink);
    shrink_edge(r.Right, r.Left, -1, noise_v, noise_h, column_ink);
    return r;
}

void TDIB::ShiftLine(int32_t Y, int32_t Delta, uint32_t ColorNewBackground) {
    RequirePixel(0, Y);
    const uint8_t c = uint8_t(ColorNewBackground);
    const int64_t d = std::llabs(int64_t(Delta));
    int64_t bytes = 0;
    int32_t bits = 0;
    std::vector<uint8_t> fill;  // the background's bytes in pixel order
    switch (FPixelFormat) {
        case pf1bit: {
            uint8_t f = c;
            for (int k = 1; k < 8; ++k) f = uint8_t(f | (c << k));
            fill = {f};
            bytes = d >> 3;
            bits = int32_t(d & 7);
            break;
        }
        case pf4bit:
            fill = {uint8_t((c << 4) | c)};
            bytes = d >> 1;
            bits = (d & 1) ? 4 : 0;
            break;
        case pf8bit:
            fill = {c};
            bytes = d;
            break;
        case pf16bit:
            fill = {uint8_t(ColorNewBackground), uint8_t(ColorNewBackground >> 8)};
            bytes = 2 * d;
            break;
        case pf24bit:
            // Pixel values are red | green << 8 | blue << 16; rows hold blue, green, red.
            fill = {uint8_t(ColorNewBackground >> 16), uint8_t(ColorNewBackground >> 8),
                    uint8_t(ColorNewBackground)};
            bytes = 3 * d;
            break;
        case pf32bit:
            fill = {uint8_t(ColorNewBackground), uint8_t(ColorNewBackground >> 8),
                    uint8_t(ColorNewBackground >> 16), uint8_t(ColorNewBackground >> 24)};
            bytes = 4 * d;
            break;
        default:
            raise(msg_shift_depth);
    }
    if (Delta == 0) return;
    uint8_t *row = FLinesBits[Y];
    const int64_t len = FBytesPerLine;
    const size_t period = fill.size();
    auto fill_at = [&](int64_t i) { return fill[size_t(i) % period]; };
    if (bytes >= len) {
        for (int64_t i = 0; i < len; ++i) row[i] = fill_at(i);
        return;
    }
    const uint8_t f = fill[0];
    if (Delta > 0) {
        if (bytes > 0) {
            for (int64_t i = len - 1; i >= bytes; --i) row[i] = row[i - bytes];
            for (int64_t i = 0; i < bytes; ++i) row[i] = fill_at(i);
        }
        if (bits > 0) {
            for (int64_t i = len - 1; i >= 0; --i) {
                const uint8_t n = i > 0 ? row[i - 1] : f;
                row[i] = uint8_t((row[i] >> bits) | (n << (8 - bits)));
            }
        }
    } else {
        if (bytes > 0) {
            for (int64_t i = 0; i <= len - 1 - bytes; ++i) row[i] = row[i + bytes];
            for (int64_t i = len - bytes; i < len; ++i) row[i] = fill_at(i);
        }
        if (bits > 0) {
            for (int64_t i = 0; i < len; ++i) {
                const uint8_t n = i < len - 1 ? row[i + 1] : f;
                row[i] = uint8_t((row[i] << bits) | (n >> (8 - bits)));
            }
        }
    }
}

void TDIB::Shear() {
    RequireImage();
    // Ink of this many rows or fewer is left as it is.
    constexpr int32_t min_rows = 5, probe_inset = 2;
    const int32_t top = FindBlackTopLine(), bottom = FindBlackBottomLine();
    BlankUnusedPixel();
    if (top < 0 || bottom < 0 || top == bottom || bottom - top + 1 <= min_rows) return;
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    int32_t xt = FindBlackLeftPixel(std::min(top + probe_inset, h - 1));
    int32_t xb = FindBlackLeftPixel(std::max(bottom - probe_inset, 0));
    if (xt < 0) xt = w >> 1;
    if (xb < 0) xb = w >> 1;
    const double slope = double(xt - xb) / double(bottom - top);
    const uint32_t white = uint32_t(GetWhiteValue());
    for (int32_t y = 0; y < h; ++y) {
        const long double shift = std::rint(static_cast<long double>(y - (h >> 1)) * slope);
        ShiftLine(y, int32_t(std::clamp<long double>(shift, -2147483647.0L, 2147483647.0L)), white);
    }
}
