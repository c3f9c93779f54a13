// TDIB: box means and background removal.
//
// Operations
//   Box means    BoxMean8Bit, BoxMean24Bit
//   Background   RemoveBackground
//
// Notes
//   1. The window is (2 hw + 1) x (2 hh + 1) with hw = max(1, (HSize + 1)
//      div 2) and hh likewise, so sizes 1 and 2 both give 3 and sizes 7 and
//      8 both give 9.  Near the borders the mean is taken over the part of
//      the window inside the image: Round(sum / pixels), halves to even.
//   2. Column sums over the window's rows are carried from row to row (one
//      row in, one row out) and the window sum from column to column, so a
//      pixel costs a few additions whatever the window.
//   3. The box means need a source of their depth and a destination of the
//      same size and depth; anything else raises before Dest is touched.
//      The source may be its own destination: the rows are then read from a
//      copy, since the carried column sums take in rows below the one being
//      written.
//   4. RemoveBackground whitens every inner pixel that is lighter than
//      4/5 of the image's tone range or whose local mean (9 x 9) is not
//      above its darkest side neighbour, and spreads the darkness it takes
//      away in eighths over the eight neighbours; passes repeat while
//      something changes, at most max_background_passes times.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dibproc/analysis_support.h"

using namespace anpr::dibproc::analysis;

namespace {

void box_mean(const TDIB &src, TDIB &dst, int32_t hsize, int32_t vsize, int channels) {
    const int bits = 8 * channels;
    require_depth(src, bits);
    require_depth(dst, bits);
    if (src.GetWidth() != dst.GetWidth() || src.GetHeight() != dst.GetHeight()) raise(msg_same_size);
    if (src.DibInfoPointer() == dst.DibInfoPointer()) {
        const std::unique_ptr<TDIB> original = src.Duplicate();
        box_mean(*original, dst, hsize, vsize, channels);
        return;
    }
    const int64_t w = src.GetWidth(), h = src.GetHeight();
    const int64_t hw = std::min<int64_t>(std::max<int64_t>(1, (int64_t(hsize) + 1) / 2), w);
    const int64_t hh = std::min<int64_t>(std::max<int64_t>(1, (int64_t(vsize) + 1) / 2), h);
    const int64_t n = w * channels;
    std::vector<int64_t> col(size_t(n), 0);  // sums over the window's rows
    int64_t in0 = 0, in1 = -1;               // rows now in col
    for (int64_t y = 0; y < h; ++y) {
        const int64_t y0 = std::max<int64_t>(0, y - hh), y1 = std::min<int64_t>(y + hh, h - 1);
        for (; in1 < y1; ++in1) {
            const uint8_t *row = row_of(src, int32_t(in1 + 1));
            for (int64_t i = 0; i < n; ++i) col[size_t(i)] += row[i];
        }
        for (; in0 < y0; ++in0) {
            const uint8_t *row = row_of(src, int32_t(in0));
            for (int64_t i = 0; i < n; ++i) col[size_t(i)] -= row[i];
        }
        const int64_t rows = y1 - y0 + 1;
        uint8_t *out = row_of(dst, int32_t(y));
        for (int c = 0; c < channels; ++c) {
            int64_t sum = 0;
            for (int64_t x = 0; x <= std::min(hw, w - 1); ++x) sum += col[size_t(x * channels + c)];
            for (int64_t x = 0; x < w; ++x) {
                const int64_t x0 = std::max<int64_t>(0, x - hw), x1 = std::min<int64_t>(x + hw, w - 1);
                out[x * channels + c] = uint8_t(std::rint(static_cast<long double>(sum) /
                                                          static_cast<long double>((x1 - x0 + 1) * rows)));
                if (x + hw + 1 < w) sum += col[size_t((x + hw + 1) * channels + c)];
                if (x - hw >= 0) sum -= col[size_t((x - hw) * channels + c)];
            }
        }
    }
}

// Passes of RemoveBackground at most (note 4).
constexpr int max_background_passes = 51;
// Window sizes of the local mean (a 9 x 9 window).
constexpr int32_t background_window = 8;

}  // namespace

void TDIB::BoxMean8Bit(TDIB &Dest, int32_t HSize, int32_t VSize) const {
    RequireImage();
    box_mean(*this, Dest, HSize, VSize, 1);
}

void TDIB::BoxMean24Bit(TDIB &Dest, int32_t HSize, int32_t VSize) const {
    RequireImage();
    box_mean(*this, Dest, HSize, VSize, 3);
}

void TDIB::RemoveBackground() {
    RequireImage();
    require_depth(*this, 8);
    THistoValues hist;
    CalcHisto(hist);
    int32_t lo = 0, hi = 0;
    for (int32_t i = 0; i < 256; ++i)
        if (hist[i] > 0) {
            lo = i;
            break;
        }
    for (int32_t i = 255; i >= 0; --i)
        if (hist[i] > 0) {
            hi = i;
            break;
        }
    const float t = float((hi - lo) / 5.0L * 4 + lo);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    TDIB mean;
    mean.New(w, h, pf8bit, 100, 100);
    BoxMean8Bit(mean, background_window, background_window);
    const int32_t white = GetWhiteValue();
    bool changed = true;
    for (int pass = 0; pass < max_background_passes && changed; ++pass) {
        changed = false;
        for (int32_t y = 1; y <= h - 2; ++y) {
            for (int32_t x = 1; x <= w - 2; ++x) {
                uint8_t *row = FLinesBits[y];
                const int32_t v = row[x];
                const int32_t n = std::min({int32_t(FLinesBits[y - 1][x]), int32_t(FLinesBits[y + 1][x]),
                                            int32_t(row[x - 1]), int32_t(row[x + 1])});
                float d = 0;
                if (int32_t(mean.FLinesBits[y][x]) <= n || v > t) {
                    row[x] = uint8_t(white);
                    d = float(v - white) / 8.0f;
                }
                if (d == 0) continue;
                for (int32_t dy = -1; dy <= 1; ++dy) {
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        if (!dx && !dy) continue;
                        uint8_t &p = FLinesBits[y + dy][x + dx];
                        p = uint8_t(
                            std::clamp<long double>(std::rint(static_cast<long double>(p) + d), 0, 255));
                    }
                }
                changed = true;
            }
        }
    }
}
