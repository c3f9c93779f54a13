// Threshold selection and two-level images.
//
// Operations
//   Levels          CalcOtsuThreshold, CalcLloydThreshold, CalcRidCalThreshold,
//                   CalcMinMaxThreshold, CalcFBCThreshold, CalcSigmaThreshold,
//                   TDIB::CalcUniErrThreshold
//   Two levels      TDIB::Threshold, TDIB::ThresholdRGB,
//                   TDIB::ThresholdPalette, TDIB::AutoThreshold
//   Dithering       TDIB::DitherBayer
//
// Notes
//   1. The Lloyd update is the minimum-error level of two classes of equal
//      variance: mid + var x ln(nL / nD) / (meanD - meanL).  Equal means leave
//      the level unchanged, and every new level is kept within 0..255.
//   2. The uniform-error search takes r = 0 where its ratio is negative or
//      undefined; an image without a whole 2 x 2 block answers 127.
//   3. Sigma on an empty histogram answers 127; large K are limited to the
//      32-bit range.
//   4. ThresholdRGB writes LoVal or HiVal straight from the channel test
//      (bright where any channel is above Value).  Thresholding the grey of
//      a black-and-white picture again would lose white for Value 254 and
//      255 (pure white is grey 254).
//   5. ThresholdPalette is oriented like Threshold: entries lighter than
//      Value become HiVal.  It writes only the entries the image has.
//   6. The Bayer dither compares the matrix with the level scaled to 0..64,
//      (64 b + 127) div 255, so black gives no HiVal dot, level 128 half of
//      them and white all of them (b shr 2 would leave white with one dark
//      dot in 64).
//   7. Convert1Bit makes every non-zero byte a set bit of a 1-bit image
//      whatever the 8-bit colour table was.
//   8. The engine has an Otsu of its own (threshold_otsu in
//      imgproc/threshold_global.cpp) for its 16-bit windows.  Both are kept:
//      they differ in ties (the first of equal scores here, the last there)
//      and in what an empty or one-level histogram answers, and each side's
//      callers rely on its answers; the engine's folder lies below this one
//      and returns codes where this one throws.
#include <algorithm>
#include <cmath>
#include <limits>

#include "dibproc/tone_support.h"

using namespace anpr::dibproc;

namespace {

constexpr int32_t default_level = 127;
constexpr int32_t otsu_empty_level = 128;
constexpr int32_t lloyd_max_changes = 257;

int32_t clamp_level(long double v) {
    if (!(v == v)) return default_level;
    if (v < 0) return 0;
    if (v > 255) return 255;
    return int32_t(v);
}

// Count, first and second moment of the levels lo..hi.
struct class_sums {
    long double n = 0, s = 0, q = 0;
};
class_sums sums_of(const THistoValues &h, int32_t lo, int32_t hi) {
    class_sums c;
    for (int32_t i = std::max(lo, 0); i <= std::min(hi, 255); ++i) {
        long double v = h[i];
        c.n += v;
        c.s += v * i;
        c.q += v * i * i;
    }
    return c;
}

// The 8 x 8 ordered-dither matrix, [x mod 8][y mod 8].
constexpr uint8_t bayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                 {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                 {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                 {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

}  // namespace

// ---- levels from a histogram ------------------------------------------------------

int32_t CalcOtsuThreshold(const THistoValues &Hist) {
    int64_t p[256];
    long double m[256];
    int64_t pc = 0;
    long double mc = 0;
    for (int32_t i = 0; i < 256; ++i) {
        pc += Hist[i];
        mc += static_cast<long double>(i) * Hist[i];
        p[i] = pc;
        m[i] = mc;
    }
    const int64_t n = pc;
    if (n == 0) return otsu_empty_level;
    const long double mu = m[255] / n;
    long double best = 0;
    int32_t t = default_level;
    for (int32_t i = 0; i < 256; ++i) {
        if (p[i] == 0 || p[i] == n) continue;
        long double a = p[i] * mu - m[i];
        long double v = a * a / (static_cast<long double>(p[i]) * (n - p[i]));
        if (v > best) {
            best = v;
            t = i;
        }
    }
    return t;
}

int32_t CalcLloydThreshold(const THistoValues &Hist) {
    class_sums all = sums_of(Hist, 0, 255);
    if (all.n == 0) return default_level;
    int32_t t = clamp_level(round_half_even(all.s / all.n));
    for (int32_t changes = 0;;) {
        class_sums d = sums_of(Hist, 0, t), l = sums_of(Hist, t + 1, 255);
        long double mean_d = d.n ? d.s / d.n : t, mean_l = l.n ? l.s / l.n : t;
        long double nd = d.n ? d.n : 1, nl = l.n ? l.n : 1;
        long double var_d = d.q / nd - (d.s / nd) * (d.s / nd);
        long double var_l = l.q / nl - (l.s / nl) * (l.s / nl);
        long double sigma2 = (nd * var_d + nl * var_l) / (d.n + l.n);
        long double mid = (mean_d + mean_l) / 2;
        int32_t next = t;
        if (mean_d != mean_l) {
            long double v = mid + sigma2 * std::log(nl / nd) / (mean_d - mean_l);
            if (std::isfinite(v)) next = clamp_level(round_half_even(v));
        }
        if (next == t) return t;
        t = next;
        if (++changes >= lloyd_max_changes) return t;
    }
}

int32_t CalcRidCalThreshold(const THistoValues &Hist) {
    class_sums all = sums_of(Hist, 0, 255);
    if (all.n == 0) return default_level;
    int32_t t = clamp_level(round_half_even(all.s / all.n));
    // The level moves monotonically to a fixed point; 256 steps bound it.
    for (int32_t step = 0; step < 512; ++step) {
        class_sums d = sums_of(Hist, 0, t), l = sums_of(Hist, t + 1, 255);
        long double mean_d = d.n ? d.s / d.n : t, mean_l = l.n ? l.s / l.n : t;
        int32_t next = clamp_level(round_half_even((mean_d + mean_l) / 2));
        if (next == t) break;
        t = next;
    }
    return t;
}

int32_t CalcMinMaxThreshold(const THistoValues &Hist) {
    int32_t lo = 255, hi = 0;
    find_histogram_bounds(Hist, 0, lo, hi);
    return (lo + hi) >> 1;
}

int32_t CalcFBCThreshold(const THistoValues &Hist, uint8_t *LowMean, uint8_t *HighMean) {
    int32_t mean_up = 0, mean_low = 255;
    find_histogram_bounds(Hist, 0, mean_low, mean_up);
    int32_t t = (mean_up + mean_low) >> 1;
    bool visited[256] = {};
    for (;;) {
        long double sum_up = 0, sum_low = 0;
        int64_t count_up = 0, count_low = 0;
        for (int32_t i = 0; i < 256; ++i) {
            if (Hist[i] <= 0) continue;
            if (i >= t) {
                sum_up += static_cast<long double>(i) * Hist[i];
                count_up += Hist[i];
            } else {
                sum_low += static_cast<long double>(i) * Hist[i];
                count_low += Hist[i];
            }
        }
        if (count_up > 0) mean_up = clamp_level(round_half_even(sum_up / count_up));
        if (count_low > 0) mean_low = clamp_level(round_half_even(sum_low / count_low));
        int32_t next = (mean_up + mean_low) >> 1;
        bool stop = next == t || visited[next];
        t = next;
        visited[t] = true;
        if (stop) break;
    }
    if (LowMean) *LowMean = uint8_t(mean_low);
    if (HighMean) *HighMean = uint8_t(mean_up);
    return t;
}

int32_t CalcSigmaThreshold(const THistoValues &Hist, double K) {
    long double n = 0;
    for (int32_t i = 0; i < 256; ++i) n += Hist[i];
    if (n <= 0) return default_level;
    long double mu = 0, var = 0;
    for (int32_t i = 1; i < 256; ++i) mu += i * (Hist[i] / n);
    for (int32_t i = 0; i < 256; ++i) var += (i - mu) * (i - mu) * (Hist[i] / n);
    long double v = std::trunc(K * std::sqrt(var) + mu);
    if (!(v == v)) return default_level;
    if (v > 2147483647.0L) return std::numeric_limits<int32_t>::max();
    if (v < -2147483648.0L) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

int32_t TDIB::CalcUniErrThreshold() const {
    require_bits(*this, 8);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    int64_t a[257] = {}, b[257] = {}, c[257] = {};
    for (int32_t y = 0; y + 1 < h; y += 2)
        for (int32_t x = 0; x + 1 < w; x += 2) {
            uint8_t e[4] = {FLinesBits[y][x], FLinesBits[y][x + 1], FLinesBits[y + 1][x],
                            FLinesBits[y + 1][x + 1]};
            std::sort(e, e + 4);
            for (uint8_t v : e) ++a[v];
            b[e[0]] += 3;
            b[e[1]] += 2;
            b[e[2]] += 1;
            c[e[0]] += 1;
        }
    for (int32_t i = 255; i >= 0; --i) {
        a[i] += a[i + 1];
        b[i] += b[i + 1];
        c[i] += c[i + 1];
    }
    if (c[0] == 0) return default_level;
    const long double a0 = a[0], b0 = b[0], c0 = c[0];
    int32_t lo = 0, hi = 255, t = default_level;
    while (lo != hi - 1) {
        t = (lo + hi) / 2;
        long double fa = a[t + 1] / a0, fb = b[t + 1] / b0, fc = c[t + 1] / c0;
        long double den = fa * fa - fb, r = 0;
        if (den != 0) {
            long double q = (fb * fb - fc) / den;
            if (q > 0) r = std::sqrt(q);
        }
        if (r < 1)
            hi = t;
        else
            lo = t;
    }
    return t;
}

// ---- two-level images ---------------------------------------------------------------

void TDIB::Threshold(uint8_t Value, bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
    require_image(*this);
    if (GetBitCount() == 1) return;
    if (GetBitCount() != 8) {
        SetPixelFormat(pf8bit);
        ConvertToGrayScale();
    }
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *row = FLinesBits[y];
        for (int32_t x = 0; x < w; ++x) row[x] = row[x] > Value ? HiVal : LoVal;
    }
    if (Convert1Bit) bytes_to_mono(*this);
}

void TDIB::ThresholdRGB(uint8_t Value, bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
    require_image(*this);
    if (GetBitCount() != 24) {
        Threshold(Value, Convert1Bit, LoVal, HiVal);
        return;
    }
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    TDIB grey;
    grey.New(w, h, pf8bit, GetXResolution(), GetYResolution());
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *p = FLinesBits[y];
        uint8_t *dst = grey.LineBits()[y];
        for (int32_t x = 0; x < w; ++x, p += 3)
            dst[x] = (p[0] > Value || p[1] > Value || p[2] > Value) ? HiVal : LoVal;
    }
    if (Convert1Bit) bytes_to_mono(grey);
    InstallBlock(grey.DibInfoPointer(), grey.MemorySize());
}

void TDIB::ThresholdPalette(uint8_t Value, uint8_t LoVal, uint8_t HiVal) {
    require_image(*this);
    for (int32_t i = 0; i < FColors; ++i) {
        uint8_t g = FPalette[i].rgbBlue > Value ? HiVal : LoVal;
        FPalette[i] = TRGBQuad{g, g, g, 0};
    }
}

int32_t TDIB::AutoThreshold(TThresholdMethod Method, bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
    require_image(*this);
    if (GetBitCount() == 1) return default_level;
    int32_t t = default_level;
    THistoValues h;
    switch (Method) {
        case tmOtsu:
            CalcHisto(h);
            t = CalcOtsuThreshold(h);
            break;
        case tmLloyd:
            CalcHisto(h);
            t = CalcLloydThreshold(h);
            break;
        case tmRidCal:
            CalcHisto(h);
            t = CalcRidCalThreshold(h);
            break;
        case tmMinMax:
            CalcHisto(h);
            t = CalcMinMaxThreshold(h);
            break;
        case tmSigma:
            CalcHisto(h);
            t = CalcSigmaThreshold(h, 0);
            break;
        case tmFBC:
            CalcHisto(h);
            t = CalcFBCThreshold(h, nullptr, nullptr);
            break;
        case tmUniErr:
            // The block method reads bytes: other depths are made grey first.
            if (GetBitCount() != 8) {
                SetPixelFormat(pf8bit);
                ConvertToGrayScale();
            }
            t = CalcUniErrThreshold();
            break;
        default:
            break;
    }
    t &= 0xFF;
    Threshold(uint8_t(t), Convert1Bit, LoVal, HiVal);
    return t;
}

void TDIB::DitherBayer(bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
    require_bits(*this, 8);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *row = FLinesBits[y];
        for (int32_t x = 0; x < w; ++x) {
            const int32_t scaled = (64 * row[x] + 127) / 255;
            row[x] = bayer[x & 7][y & 7] < scaled ? HiVal : LoVal;
        }
    }
    if (Convert1Bit) bytes_to_mono(*this);
}
