// Grey histogram, linear regression and image correlation.
//
// Operations
//   THistogram          Clear, Increment, GetCount, Calculate,
//                       GetPercentileLevel, GetStatistics, Draw
//   TLinearRegression   ResetValues, NextValue, GetLineCoefficients,
//                       CorrelationCoefficient
//   TDIB                Correlation, CorrelationWithMask
//
// Notes
//   1. Counts are 32-bit; Increment and GetCount raise "Integer overflow"
//      rather than wrap.
//   2. The median is the lowest level that (N + 1) div 2 pixels reach, so
//      the levels 10, 20, 30 give 20 (half of the count rounded down would
//      stop at the first pixel of any odd count).
//   3. Draw scales the bars in 64 bits: count x height would overflow 32
//      bits for a photograph of a few million pixels.  Nearest integers are
//      halves to even.
//   4. Correlation reads colour-table indexes of 1-, 4- and 8-bit images
//      (1-bit values as 0/1, the others divided by 255) and the grey level
//      of deeper images: a packed colour word is not a brightness, so
//      correlating those words would mix the channels.
//   5. An image without pixels, and a mask that marks none, give 0.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dib/dib_internal.h"

namespace {

// Calculate raises this one as EHistogramError; every other message here is raised as EDIBError.
const char *const msg_not_8bit = "Bitmap to histogram must be 8 bits...";
const char *const msg_size = "Correlation available only on same size image";
const char *const msg_mask_size = "Correlation available only on same size mask";
const char *const msg_mask_depth = "Correlation mask is not 1 bit per pixel";

// Number of grey levels. It bounds every loop over FHistogram and is the level GetPercentileLevel
// stops at when no earlier level is reached.
constexpr int32_t levels = 256;
// Draw: a tick every ten levels, a long one every fifty; the plot is cut
// in fifths by four horizontal lines.
constexpr int32_t tick_every = 10;
// Ticks at levels 0, 10, ..., 250 give 26 of them; with a long tick every fifth one, the long
// ticks fall on 0, 50, ..., 250.
constexpr int32_t ticks = 26;
constexpr int32_t long_tick_every = 5;
constexpr int32_t long_tick = 8;
constexpr int32_t short_tick = 4;
constexpr int32_t grid_parts = 5;
constexpr int32_t text_margin = 2;
constexpr int32_t label_lift = 8;
constexpr uint32_t red = 0x0000FF;

// Returned where a statistic is undefined: no pixels, no regression points, or fewer than two.
const double nan_value = std::numeric_limits<double>::quiet_NaN();

// The value Correlation reads (note 4), before scaling.
double correlation_value(const TDIB &image, int32_t x, int32_t y) {
    if (image.GetBitCount() <= 8) return image.GetPixelValue(x, y);
    return image.GetPixelGray(x, y);
}

// Pearson correlation of the two images' values, read column by column. The means come from every
// pixel, and the sums of squares and products only from pixels the mask keeps.
double correlation(const TDIB &self, const TDIB &target, const TDIB *mask) {
    if (self.GetWidth() != target.GetWidth() || self.GetHeight() != target.GetHeight())
        throw EDIBError(msg_size);
    int32_t mask_black = 0;
    if (mask) {
        if (mask->GetWidth() != self.GetWidth() || mask->GetHeight() != self.GetHeight())
            throw EDIBError(msg_mask_size);
        if (mask->GetBitCount() != 1) throw EDIBError(msg_mask_depth);
        mask_black = mask->GetBlackValue();
    }
    const int32_t w = static_cast<int32_t>(self.GetWidth()), h = static_cast<int32_t>(self.GetHeight());
    // Returning here keeps the division by n below from dividing by zero.
    if (w <= 0 || h <= 0) return 0;
    // The divisors cancel in the final ratio c / sqrt(vt x vs), so they change only the size of
    // the intermediate sums, not the result.
    const double ds = self.GetBitCount() == 1 ? 1 : 255, dt = target.GetBitCount() == 1 ? 1 : 255;
    long double sum_s = 0, sum_t = 0;
    for (int32_t x = 0; x < w; ++x)
        for (int32_t y = 0; y < h; ++y) {
            sum_s += correlation_value(self, x, y) / ds;
            sum_t += correlation_value(target, x, y) / dt;
        }
    // With a mask, deviations are still taken from the whole-image means, not from the means of
    // the masked pixels.
    long double n = static_cast<long double>(w) * h;
    long double ms = sum_s / n, mt = sum_t / n;
    long double vs = 0, vt = 0, c = 0;
    for (int32_t x = 0; x < w; ++x)
        for (int32_t y = 0; y < h; ++y) {
            // A pixel counts only when its mask value equals the mask's black value.
            if (mask && static_cast<int32_t>(mask->GetPixelValue(x, y)) != mask_black) continue;
            long double s = correlation_value(self, x, y) / ds - ms;
            long double t = correlation_value(target, x, y) / dt - mt;
            vs += s * s;
            vt += t * t;
            c += s * t;
        }
    // A constant image, or a mask that keeps nothing, leaves a variance of 0; returning 0 avoids
    // dividing by zero.
    if (vt == 0 || vs == 0) return 0;
    return static_cast<double>(c / std::sqrt(vt * vs));
}

}  // namespace

// ---- histogram -----------------------------------------------------------------

TCanvas::~TCanvas() = default;

THistogram::THistogram() {
    Clear();
}
THistogram::~THistogram() = default;

void THistogram::Clear() {
    std::memset(FHistogram, 0, sizeof FHistogram);
}

void THistogram::Increment(uint8_t index) {
    // The test comes before the increment, so a full count raises instead of wrapping negative.
    if (FHistogram[index] == std::numeric_limits<int32_t>::max()) throw EDIBError(anpr::dib::msg_overflow);
    ++FHistogram[index];
}

int32_t THistogram::GetCount() const {
    // Summing in 64 bits lets a total beyond 32 bits be detected rather than wrapped.
    int64_t n = 0;
    for (int32_t v : FHistogram) n += v;
    if (n > std::numeric_limits<int32_t>::max() || n < std::numeric_limits<int32_t>::min())
        throw EDIBError(anpr::dib::msg_overflow);
    return static_cast<int32_t>(n);
}

void THistogram::Calculate(const TDIB &ADIB) {
    // Only 8-bit pixels are read, because each byte is then the level that indexes the counts
    // directly.
    if (ADIB.GetBitCount() != 8) throw EHistogramError(msg_not_8bit);
    // The counts start from zero, so Calculate replaces earlier counts rather than adding to them.
    THistoArray counts = {};
    const int32_t w = static_cast<int32_t>(ADIB.GetWidth()), h = static_cast<int32_t>(ADIB.GetHeight());
    uint8_t **rows = ADIB.LineBits();
    for (int32_t y = h - 1; y >= 0; --y)
        for (int32_t x = w - 1; x >= 0; --x) ++counts[rows[y][x]];
    std::memcpy(FHistogram, counts, sizeof counts);
}

// Returns the first level at which the running fraction reaches percentile / 100. With counts 1,
// 1, 2 at levels 0..2 and a percentile of 50, level 1 gives 2/4 = 0.5, so the result is 1. An
// empty histogram runs to level 255.
uint8_t THistogram::GetPercentileLevel(double percentile) const {
    double p = percentile / 100;
    double n = GetCount();
    int64_t sum = 0;
    int32_t level = 0;
    for (;; ++level) {
        sum += FHistogram[level];
        if (level == levels - 1 || (n > 0 && sum / n >= p)) break;
    }
    return static_cast<uint8_t>(level);
}

void THistogram::GetStatistics(int32_t &N, uint8_t &Minimum, uint8_t &Maximum, uint8_t &Mode, uint8_t &Median,
                               double &Mean, double &StandardDeviation, double &Skewness,
                               double &Kurtosis) const {
    // lo and hi become the lowest and highest non-empty levels. An empty histogram leaves lo = 255
    // and hi = 0, so the loops below do nothing and n stays 0.
    int32_t lo = 0, hi = levels - 1;
    while (lo < levels - 1 && FHistogram[lo] == 0) ++lo;
    while (hi > 0 && FHistogram[hi] == 0) --hi;
    // The strict > keeps the lowest of equally frequent levels as the mode.
    int32_t mode = lo;
    for (int32_t v = lo; v <= hi; ++v)
        if (FHistogram[v] > FHistogram[mode]) mode = v;
    int64_t n = 0;
    long double s1 = 0, s2 = 0;
    for (int32_t v = lo; v <= hi; ++v) {
        n += FHistogram[v];
        s1 += static_cast<long double>(v) * FHistogram[v];
        s2 += static_cast<long double>(FHistogram[v]) * v * v;
    }
    if (n > std::numeric_limits<int32_t>::max()) throw EDIBError(anpr::dib::msg_overflow);
    long double mean = n > 0 ? s1 / n : nan_value;
    double sd = nan_value, skew = 0, kurt = 0;
    if (n >= 2) {
        // Sample variance (divides by n - 1), so StandardDeviation is the sample standard
        // deviation.
        long double var_sample = (s2 - n * mean * mean) / (n - 1);
        sd = static_cast<double>(std::sqrt(var_sample));
        // Turns the variance back into the population variance (divides by n), which the third and
        // fourth central moments are scaled by. Kurtosis is m4 / v², not the excess over 3.
        long double v = static_cast<long double>(sd) * sd * (n - 1) / n;
        long double m3 = 0, m4 = 0;
        for (int32_t k = lo; k <= hi; ++k) {
            long double d = k - mean;
            m3 += d * d * d * FHistogram[k];
            m4 += d * d * d * d * FHistogram[k];
        }
        m3 /= n;
        m4 /= n;
        // All pixels on one level: the skewness has no value and the kurtosis is reported as 0.
        if (v == 0) {
            skew = nan_value;
            kurt = 0;
        } else {
            skew = static_cast<double>(m3 / std::pow(v, 1.5L));
            kurt = static_cast<double>(m4 / (v * v));
        }
    }
    // Note 2.
    int64_t half = (n + 1) / 2;
    int64_t sum = 0;
    int32_t median = lo;
    // An empty histogram gives half = 0, so the walk is skipped and the median stays at lo.
    while (sum < half && median < levels - 1) {
        sum += FHistogram[median];
        if (sum < half) ++median;
    }
    N = static_cast<int32_t>(n);
    Minimum = static_cast<uint8_t>(lo);
    Maximum = static_cast<uint8_t>(hi);
    Mode = static_cast<uint8_t>(mode);
    Median = static_cast<uint8_t>(median);
    Mean = static_cast<double>(mean);
    StandardDeviation = sd;
    Skewness = skew;
    Kurtosis = kurt;
}

void THistogram::Draw(TCanvas &Canvas) const {
    TRect clip = Canvas.GetClipRect();
    // The clip rectangle's right and bottom edges serve as the plot's width and height, measured
    // from 0.
    const int32_t w = clip.Right, h = clip.Bottom;
    int32_t max = 0;
    for (int32_t v : FHistogram) max = std::max(max, v);
    // An all-zero histogram draws nothing, which also avoids dividing by max.
    if (max <= 0) return;
    // s is pixels per level; column x shows level x / s rounded and capped at 255. For a width of
    // 512, s = 2, so x = 3 gives 1.5, which rounds to 2.
    const double s = static_cast<double>(w) / levels;
    for (int32_t x = 0; x < w; ++x) {
        int32_t level = static_cast<int32_t>(std::min<double>(levels - 1, std::nearbyint(x / s)));
        uint32_t grey = static_cast<uint32_t>(level);
        Canvas.SetPenColor(grey | grey << 8 | grey << 16);
        // A bar is count x h / max, so the fullest level spans the whole height.
        double bar = std::nearbyint(static_cast<double>(int64_t(FHistogram[level]) * h) / max);
        Canvas.MoveTo(x, h - 1);
        Canvas.LineTo(x, h - 1 - static_cast<int32_t>(bar));
    }
    Canvas.SetPenColor(red);
    for (int32_t i = 0; i < ticks; ++i) {
        // The tick for level i x 10 sits at the column that shows that level.
        int32_t x = static_cast<int32_t>(std::nearbyint(i * tick_every * s));
        int32_t t = i % long_tick_every == 0 ? long_tick : short_tick;
        Canvas.MoveTo(x, h - 1);
        Canvas.LineTo(x, h - 1 - t);
    }
    for (int32_t j = 1; j < grid_parts; ++j) {
        // j = 1..4 gives lines at h/5, 2h/5, 3h/5 and 4h/5.
        int32_t y = static_cast<int32_t>(int64_t(j) * h / grid_parts);
        Canvas.MoveTo(0, y);
        Canvas.LineTo(w - 1, y);
    }
    Canvas.SetBrushClear();
    Canvas.SetFontColor(red);
    Canvas.TextOut(text_margin, text_margin, "Max = " + std::to_string(max));
    int32_t th = Canvas.TextHeight("X");
    int32_t tw = Canvas.TextWidth("250 ");
    Canvas.TextOut(text_margin, h - th - label_lift, "0");
    // The label is placed one "250 " width from the right edge, so it ends a space short of it.
    Canvas.TextOut(w - tw, h - th - label_lift, "250");
}

// ---- regression ----------------------------------------------------------------

TLinearRegression::TLinearRegression() {
    ResetValues();
}
TLinearRegression::~TLinearRegression() = default;

void TLinearRegression::ResetValues() {
    FCount = 0;
    FSumX = FSumXSquared = FSumY = FSumYSquared = FSumXY = 0;
}

void TLinearRegression::NextValue(double x, double y) {
    // The count is checked before it grows, so it raises instead of wrapping.
    if (FCount == std::numeric_limits<int32_t>::max()) throw EDIBError(anpr::dib::msg_overflow);
    ++FCount;
    FSumX += x;
    FSumXSquared += x * x;
    FSumY += y;
    FSumYSquared += y * y;
    FSumXY += x * y;
}

// Least-squares line y = A x + B: A is the covariance over the x variance, both taken from the
// running sums, and B is the mean of y minus A times the mean of x.
void TLinearRegression::GetLineCoefficients(double &A, double &B) const {
    if (FCount < 1) {
        A = B = nan_value;
        return;
    }
    double n = FCount;
    A = (FSumXY - FSumX * FSumY / n) / (FSumXSquared - FSumX * FSumX / n);
    B = (FSumY - FSumX * A) / n;
}

// Pearson r from the same running sums. When both the covariance and the spread are zero, 1 is
// returned.
double TLinearRegression::CorrelationCoefficient() const {
    if (FCount < 2) return nan_value;
    double n = FCount;
    double num = FSumXY - FSumX * FSumY / n;
    double den = std::sqrt((FSumXSquared - FSumX * FSumX / n) * (FSumYSquared - FSumY * FSumY / n));
    if (num == 0 && den == 0) return 1;
    return num / den;
}

// ---- correlation ---------------------------------------------------------------

double TDIB::Correlation(const TDIB &ATargetDIB) const {
    // No mask, so every pixel enters the sums.
    return correlation(*this, ATargetDIB, nullptr);
}

double TDIB::CorrelationWithMask(const TDIB &ATargetDIB, const TDIB &AMask) const {
    return correlation(*this, ATargetDIB, &AMask);
}
