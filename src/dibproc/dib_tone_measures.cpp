// TDIB: scalar tone measures and integral images.
//
// Operations
//   Measures        CalcBrightness, CalcFocus, CalcVariance, CalcRowVariance,
//                   CalcColVariance, CalcContrast,
//                   CalcContrastAndBrightnessOnChecks
//   Running sums    GetRunningSum, GetRunningSum2
//
// Notes
//   1. CalcBrightness weights bin k by the red of colour-table entry k only
//      when the histogram counted palette indices (1-bit images and 8-bit
//      images with the grey ramp).  Other palette images are counted by grey
//      level already; mapping those levels through the table again would
//      count the colours twice.
//   2. Every figure that would divide by zero (no spread, a mean of 0, an
//      empty segment) is NaN.
//   3. The row and column variances read the raw pixel values (palette
//      indices, packed colours); the segment ends are clamped, the row or
//      column itself must exist.
//   4. The running sums are kept in 24-bit pixels and wrap modulo 2^24: the
//      sum of 65 793 pixels of 255 (about 256 x 257) already wraps, the sum of
//      squares after about 258 such pixels.  Box sums read from them are
//      right as long as the true box sum stays below 2^24.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dibproc/tone_support.h"

using namespace anpr::dibproc;

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
// Pixels each end of the focus measure takes.
constexpr int64_t focus_sample = 64;
// Shares of the pixels the cheque measure takes as bright and as dark.
constexpr long double checks_bright_share = 0.8L;
constexpr long double checks_dark_share = 0.2L;
// MinPixels < 0 in CalcContrast: one pixel per this many.
constexpr int64_t contrast_default_divisor = 1000;
constexpr uint32_t running_sum_mask = 0xFFFFFF;

double divide(long double a, long double b) {
    if (b == 0) return not_a_number;
    return double(a / b);
}

double population_variance(const std::vector<long double> &v) {
    if (v.empty()) return not_a_number;
    long double mean = 0;
    for (long double x : v) mean += x;
    mean /= v.size();
    long double s = 0;
    for (long double x : v) s += (x - mean) * (x - mean);
    return double(s / v.size());
}

}  // namespace

double TDIB::CalcBrightness() const {
    THistoValues h;
    CalcHisto(h);
    const int32_t bits = GetBitCount();
    const bool by_index = bits == 1 || (bits == 8 && IsPaletteNormalized());
    long double sum = 0;
    if (by_index && FColors > 0 && FColors <= 256) {
        for (int32_t k = 0; k < FColors; ++k) sum += static_cast<long double>(FPalette[k].rgbRed) * h[k];
    } else {
        for (int32_t i = 0; i < 256; ++i) sum += static_cast<long double>(i) * h[i];
    }
    return divide(sum, static_cast<long double>(GetWidth()) * GetHeight());
}

double TDIB::CalcFocus() const {
    require_image(*this);
    if (GetBitCount() != 8) anpr::dib::raise(msg_need_8_bits);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    THistoValues g{};
    int32_t max_grad = 0;
    for (int32_t x = 0; x + 1 < w; ++x)
        for (int32_t y = 0; y + 1 < h; ++y) {
            const int32_t p = FLinesBits[y][x];
            ++g[p];
            max_grad = std::max({max_grad, std::abs(p - int32_t(FLinesBits[y][x + 1])),
                                 std::abs(p - int32_t(FLinesBits[y + 1][x]))});
        }
    long double dark_sum = 0, bright_sum = 0;
    int64_t dark_count = 0, bright_count = 0;
    take_from_low(g, focus_sample, dark_sum, dark_count);
    take_from_high(g, focus_sample, bright_sum, bright_count);
    if (dark_count == 0) dark_count = 1;
    if (bright_count == 0) bright_count = 1;
    const long double spread = bright_sum / bright_count - dark_sum / dark_count;
    return divide(max_grad, spread * 0.01L);
}

double TDIB::CalcVariance() const {
    THistoValues h;
    CalcHisto(h);
    long double sum = 0;
    for (int32_t i = 0; i < 256; ++i) sum += static_cast<long double>(i) * h[i];
    const long double n = static_cast<long double>(GetWidth()) * GetHeight();
    const long double mean = round_half_even(sum / n);
    long double a = 0, b = 0;
    for (int32_t i = 0; i < 256; ++i) {
        a += (i - mean) * (i - mean) * h[i];
        b += mean * mean * h[i];
    }
    return double(divide(a, b) * 100.0);
}

double TDIB::CalcRowVariance(int32_t Y, int32_t XStart, int32_t XEnd) const {
    require_image(*this);
    const int32_t w = int32_t(GetWidth());
    if (Y < 0 || Y >= int32_t(GetHeight())) anpr::dib::raise(anpr::dib::msg_out_of_range);
    const int32_t lo = std::max(0, std::min(XStart, w - 1)), hi = std::max(0, std::min(XEnd, w - 1));
    std::vector<long double> v;
    for (int32_t x = lo; x <= hi; ++x) v.push_back((this->*FGetPixelValue)(x, Y));
    return population_variance(v);
}

double TDIB::CalcColVariance(int32_t X, int32_t YStart, int32_t YEnd) const {
    require_image(*this);
    const int32_t h = int32_t(GetHeight());
    if (X < 0 || X >= int32_t(GetWidth())) anpr::dib::raise(anpr::dib::msg_out_of_range);
    const int32_t lo = std::max(0, std::min(YStart, h - 1)), hi = std::max(0, std::min(YEnd, h - 1));
    std::vector<long double> v;
    for (int32_t y = lo; y <= hi; ++y) v.push_back((this->*FGetPixelValue)(X, y));
    return population_variance(v);
}

double TDIB::CalcContrast(TConnectionType ConnectionType, int32_t Delta, int32_t MinPixels) const {
    require_8_or_24(*this);
    int64_t min_pixels = MinPixels;
    if (min_pixels < 0) min_pixels = int64_t(GetWidth()) * GetHeight() / contrast_default_divisor;
    THistoValues d;
    CalcDeltaHisto(ConnectionType, d);
    if (Delta < 0) {
        int32_t first = -1, last = -1;
        find_histogram_bounds(d, 0, first, last);
        if (first < 0) return 0;  // no interior pixel: no difference to measure
        Delta = (first + last) / 2;
    }
    if (Delta > 254) Delta = 254;
    long double sum = 0;
    int64_t count = 0;
    for (int32_t i = Delta + 1; i < 256; ++i) {
        sum += static_cast<long double>(i) * d[i];
        count += d[i];
    }
    if (count == 0 || min_pixels > count) return 0;
    return double(sum / count);
}

void TDIB::CalcContrastAndBrightnessOnChecks(double &Brightness, double &Contrast) const {
    require_8_or_24(*this);
    THistoValues h;
    CalcHisto(h);
    const long double n = static_cast<long double>(GetWidth()) * GetHeight();
    const int64_t nb = int64_t(round_half_even(n * checks_bright_share));
    const int64_t nd = int64_t(round_half_even(n * checks_dark_share));
    long double sum_b = 0, sum_d = 0;
    int64_t count_b = 0, count_d = 0;
    take_from_high(h, nb, sum_b, count_b);
    take_from_low(h, nd, sum_d, count_d);
    if (count_b == 0) count_b = 1;
    const long double bright = sum_b / count_b;
    Brightness = double(bright * 100 / 255);
    Contrast = count_d == 0 ? not_a_number : double((bright - sum_d / count_d) * 100 / 255);
}

namespace {

std::unique_ptr<TDIB> running_sum(const TDIB &src, bool squares) {
    require_bits(src, 8);
    const int32_t w = int32_t(src.GetWidth()), h = int32_t(src.GetHeight());
    auto out = std::make_unique<TDIB>();
    out->New(w, h, pf24bit, 0, 0);
    std::vector<uint32_t> above(size_t(w), 0), here(size_t(w), 0);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *row = src.LineBits()[y];
        for (int32_t x = 0; x < w; ++x) {
            uint32_t p = squares ? uint32_t(row[x]) * row[x] : row[x];
            uint32_t s = p + (x > 0 ? here[x - 1] : 0) + above[x] - (x > 0 ? above[x - 1] : 0);
            s &= running_sum_mask;
            here[x] = s;
            out->SetPixelValue24Bit(x, y, s);
        }
        std::swap(above, here);
    }
    return out;
}

}  // namespace

std::unique_ptr<TDIB> TDIB::GetRunningSum() const {
    return running_sum(*this, false);
}

std::unique_ptr<TDIB> TDIB::GetRunningSum2() const {
    return running_sum(*this, true);
}
