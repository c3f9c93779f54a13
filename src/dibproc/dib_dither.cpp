// TDIB: grey-level reduction, error-diffusion dithering and the histogram
// plot.
//
// Operations
//   Reduction       ReduceGrayLevels
//   Dithering       DitherErrorDiffusion, DitherErrorDiffusion2
//   Plot            DrawHistoNormalized
//
// Notes
//   1. ReduceGrayLevels needs 2 levels or more and raises "Invalid
//      argument !" otherwise, before any change.
//   2. The error of a pixel is measured against the picture's own darkest
//      and lightest levels (Lo, Hi), read from the pixel bytes after the
//      conversion to 8 bits.  A picture of one level has no error to spread:
//      it becomes HiVal when that level is above 127, else LoVal (a white
//      page stays white).
//   3. A picture of one row is decided pixel by pixel without diffusion.
//   4. DitherErrorDiffusion2 keeps one snapshot per pass (freed on every way
//      out) and stops at the first pass that does not lower the error sum,
//      undoing it unless it is the first.
//   5. DrawHistoNormalized with no positive count only blanks the image.
#include <algorithm>
#include <cmath>

#include "dibproc/tone_support.h"

using namespace anpr::dibproc;

namespace {

// The middle of the grey scale: the decision level of a one-level picture.
constexpr int32_t middle_level = 127;
constexpr int32_t max_diffusion_passes = 6;

// Darkest and lightest byte value of an 8-bit image.
void byte_range(const TDIB &image, int32_t &lo, int32_t &hi) {
    THistoValues h;
    image.CalcHistoOnPixels(h);
    lo = 0;
    hi = 0;
    find_histogram_bounds(h, 0, lo, hi);
}

inline void spread(uint8_t &p, int32_t e, int32_t weight, int32_t divisor) {
    p = clamp_byte_i(int32_t(p) + e * weight / divisor);
}

}  // namespace

void TDIB::ReduceGrayLevels(int32_t GrayLevels) {
    require_image(*this);
    if (GrayLevels < 2) anpr::dib::raise(msg_invalid_argument);
    const int32_t n = round_i32(256.0L / GrayLevels);
    const long double step = 255.0L / (GrayLevels - 1);
    TGrayLut lut;
    long double value = 0;
    int32_t c = 0;
    for (int32_t v = 0; v < 256; ++v) {
        lut[v] = clamp_byte(round_half_even(value));
        if (++c >= n) {
            c = 0;
            value += step;
        }
    }
    ApplyLUT(lut);
}

void TDIB::DitherErrorDiffusion(bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
    require_image(*this);
    SetPixelFormat(pf8bit);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    int32_t lo, hi;
    byte_range(*this, lo, hi);
    const int32_t m = lo == hi ? middle_level : (lo + hi) >> 1;
    auto decide = [&](uint8_t &p) { p = p > m ? HiVal : LoVal; };
    for (int32_t y = 0; y + 1 < h; ++y) {
        uint8_t *row = FLinesBits[y], *below = FLinesBits[y + 1];
        for (int32_t x = 1; x + 1 < w; ++x) {
            const int32_t v = row[x];
            int32_t e;
            if (v > m) {
                row[x] = HiVal;
                e = v - hi;
            } else {
                row[x] = LoVal;
                e = v - lo;
            }
            spread(row[x + 1], e, 7, 16);
            spread(below[x - 1], e, 3, 16);
            spread(below[x], e, 5, 16);
            spread(below[x + 1], e, 1, 16);
        }
        decide(row[0]);
        if (w > 1) decide(row[w - 1]);
    }
    uint8_t *last = FLinesBits[h - 1];
    for (int32_t x = 0; x < w; ++x) decide(last[x]);
    if (Convert1Bit) bytes_to_mono(*this);
}

void TDIB::DitherErrorDiffusion2(bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
    require_image(*this);
    SetPixelFormat(pf8bit);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    int32_t lo, hi;
    byte_range(*this, lo, hi);
    THistoValues hist;
    CalcHistoOnPixels(hist);
    const int32_t t = CalcOtsuThreshold(hist);
    int64_t best = 2147483647;
    // Neighbour offsets and weights, in the order right, below-left, below,
    // below-right, left, above-left, above, above-right.
    static const int32_t dx[8] = {1, -1, 0, 1, -1, -1, 0, 1};
    static const int32_t dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static const int32_t weight[8] = {7, 3, 5, 1, 7, 3, 5, 1};
    for (int32_t pass = 0; pass < max_diffusion_passes; ++pass) {
        int64_t sum = 0;
        std::unique_ptr<TDIB> snapshot = Duplicate();
        for (int32_t y = 1; y + 1 < h; ++y)
            for (int32_t x = 1; x + 1 < w; ++x) {
                const int32_t v = snapshot->LineBits()[y][x];
                const int32_t e = v > t ? v - hi : v - lo;
                sum += e;
                for (int32_t k = 0; k < 8; ++k) spread(FLinesBits[y + dy[k]][x + dx[k]], e, weight[k], 32);
            }
        if (sum >= best) {
            if (pass > 0) Copy(*snapshot);
            break;
        }
        best = sum;
    }
    Threshold(uint8_t(t & 0xFF), Convert1Bit, LoVal, HiVal);
}

void TDIB::DrawHistoNormalized(const THistoValues &H) {
    require_image(*this);
    int64_t largest = 0;
    for (int32_t k = 0; k < 256; ++k) largest = std::max(largest, H[k]);
    BlankAll();
    if (largest <= 0) return;
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    const long double scale = static_cast<long double>(w) / largest;
    const uint32_t black = uint32_t(GetBlackValue());
    for (int32_t k = 0; k <= std::min(255, h - 1); ++k) {
        if (H[k] <= 0) continue;
        const int64_t end = std::min<int64_t>(w - 1, int64_t(std::trunc(H[k] * scale)));
        clip_fill_rect(*this, 0, k, int32_t(end), k, black);
    }
}
