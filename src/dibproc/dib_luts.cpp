// TDIB: tone look-up tables (contrast, equalisation, brightness, gamma) and
// their application to the pixels or to the colour table.
//
// Operations
//   Builders        CalcStretchContrastLUT, CalcEqualizeContrastLUT,
//                   CalcContrastLUT1, CalcContrastLUT2, CalcBrightnessLUT,
//                   CalcBrightnessLUTOnLUT, CalcGammaLUT
//   Corrections     StretchContrast, EqualizeContrast, ChangeContrast,
//                   ChangeBrigthness, ChangeGamma
//   Colour table    ApplyLUTOnPalette
//
// Notes
//   1. The stretch of an image whose levels sit in one bin (Lo = Hi) is the
//      identity: a uniform page keeps its level instead of turning black.
//      An empty histogram gives the identity too.
//   2. Equalisation accumulates the counts in 64 bits, so any image size
//      the library accepts is mapped correctly.
//   3. CalcContrastLUT1 clips at most 255 levels at each end (a Percentage
//      above 200 acts as 200); the table never grows past its 256 entries.
//   4. CalcGammaLUT needs Gamma > 0 and raises "Invalid argument !"
//      otherwise.
//   5. ApplyLUTOnPalette writes the entries the image has (2, 16 or 256);
//      images without a colour table are left alone.
#include <algorithm>
#include <cmath>
#include <limits>

#include "dibproc/tone_support.h"

using namespace anpr::dibproc;

namespace {

// The largest number of levels CalcContrastLUT1 clips at one end.
constexpr int64_t max_clipped_levels = 255;
constexpr long double cm_per_inch = 2.54L;

void identity(TGrayLut &lut) {
    for (int32_t i = 0; i < 256; ++i) lut[i] = uint8_t(i);
}

}  // namespace

void TDIB::CalcStretchContrastLUT(int32_t MaxPixelToDelete, TGrayLut &Lut) const {
    THistoValues h;
    CalcHisto(h);
    int64_t m = MaxPixelToDelete;
    if (m < 0)
        m = round_i32(static_cast<long double>(GetXResolution()) / cm_per_inch *
                      (static_cast<long double>(GetYResolution()) / cm_per_inch));
    int32_t lo = -1, hi = -1;
    for (;;) {
        lo = -1;
        hi = -1;
        find_histogram_bounds(h, m, lo, hi);
        if (lo >= 0 && hi >= 0) break;
        if (m <= 0) break;
        m /= 2;
    }
    if (lo < 0 || hi < 0 || lo == hi) {
        identity(Lut);
        return;
    }
    const long double scale = 255.0L / (hi - lo);
    for (int32_t i = 0; i < 256; ++i) {
        if (i < lo)
            Lut[i] = 0;
        else if (i > hi)
            Lut[i] = 255;
        else
            Lut[i] = clamp_byte(round_half_even((i - lo) * scale));
    }
}

void TDIB::CalcEqualizeContrastLUT(TGrayLut &Lut) const {
    THistoValues h;
    CalcHisto(h);
    const long double n = static_cast<long double>(GetWidth()) * GetHeight();
    int64_t cum = 0;
    for (int32_t i = 0; i < 256; ++i) {
        cum += h[i];
        Lut[i] = clamp_byte(round_half_even(static_cast<long double>(cum) * 255 / n));
    }
}

void TDIB::CalcContrastLUT1(double Percentage, TGrayLut &Lut) const {
    long double av = round_half_even(255.0L * Percentage / 100 / 2);
    if (!(av == av)) av = 0;
    const int64_t a = int64_t(std::max<long double>(-1e9L, std::min<long double>(av, max_clipped_levels)));
    const int64_t h = 255 - a;
    const long double s = 255.0L / (h - a);
    for (int64_t i = 0; i < std::min<int64_t>(a, 256); ++i) Lut[i] = 0;
    if (h >= a)
        for (int64_t i = std::max<int64_t>(a, 0); i <= std::min<int64_t>(h, 255); ++i)
            Lut[i] = clamp_byte(round_half_even((i - a) * s));
    for (int64_t i = std::max<int64_t>(h + 1, 0); i < 256; ++i) Lut[i] = 255;
}

void TDIB::CalcContrastLUT2(double Percentage, TGrayLut &Lut) const {
    for (int32_t i = 0; i < 256; ++i)
        Lut[i] = clamp_byte(round_half_even(static_cast<long double>(Percentage) / 100 * (i - 127) + i));
}

void TDIB::CalcBrightnessLUT(double Percentage, TGrayLut &Lut) const {
    for (int32_t i = 0; i < 256; ++i)
        Lut[i] = clamp_byte(round_half_even(static_cast<long double>(i) * Percentage / 100 + i));
}

void TDIB::CalcBrightnessLUTOnLUT(const TGrayLut &LUT, double Percentage, TGrayLut &Lut) const {
    TGrayLut in;
    std::copy(LUT, LUT + 256, in);  // LUT and Lut may be the same table
    for (int32_t i = 0; i < 256; ++i)
        Lut[i] = clamp_byte(round_half_even(static_cast<long double>(in[i]) * Percentage / 100 + in[i]));
}

void TDIB::CalcGammaLUT(double Gamma, TGrayLut &Lut) const {
    if (!(Gamma > 0) || !std::isfinite(Gamma)) anpr::dib::raise(msg_invalid_argument);
    const double k = 1.0 / 255.0;
    for (int32_t i = 0; i < 256; ++i)
        Lut[i] =
            clamp_byte(round_half_even(255.0L * std::pow(static_cast<long double>(i * k), 1.0L / Gamma)));
}

void TDIB::StretchContrast(int32_t MaxPixelsToDelete) {
    TGrayLut lut;
    CalcStretchContrastLUT(MaxPixelsToDelete, lut);
    ApplyLUT(lut);
}

void TDIB::EqualizeContrast() {
    TGrayLut lut;
    CalcEqualizeContrastLUT(lut);
    ApplyLUT(lut);
}

void TDIB::ChangeContrast(double Percentage, bool PreserveGrays) {
    TGrayLut lut;
    if (PreserveGrays)
        CalcContrastLUT2(Percentage, lut);
    else
        CalcContrastLUT1(Percentage, lut);
    ApplyLUT(lut);
}

void TDIB::ChangeBrigthness(double Percentage) {
    TGrayLut lut;
    CalcBrightnessLUT(Percentage, lut);
    ApplyLUT(lut);
}

void TDIB::ChangeGamma(double Gamma) {
    TGrayLut lut;
    CalcGammaLUT(Gamma, lut);
    ApplyLUT(lut);
}

void TDIB::ApplyLUTOnPalette(const TGrayLut &Lut) {
    require_image(*this);
    for (int32_t i = 0; i < FColors && i < 256; ++i) FPalette[i] = TRGBQuad{Lut[i], Lut[i], Lut[i], 0};
}
