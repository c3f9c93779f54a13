// TDIB: where a scanner's black (or white) frame ends on each side.
//
// Operations
//   Counters        CountVGrayPixelInRange, CountHGrayPixelInRange,
//                   CountVColorPixelInRange, CountHColorPixelInRange
//   Line tests      FindBorder{Left,Right,Top,Bottom}{1,8,24}Bit,
//                   FindBorder1Bit, FindBorder8Bit, FindBorder24Bit
//   Frames          FindBlackBorder, FindWhiteBorder, FindBlackBorderSoft
//   Profile change  FindBorderChange{Left,Right,Top,Bottom}, FindBorderChange
//   Line fit        FindLineBorder{Left,Right,Top,Bottom}
//
// Notes
//   1. The counters check the depth and that the column (row) exists.
//   2. A line is a border line when at most Round(length x Percent / 100) of
//      its pixels have the not-border colour; up to MaxHoles other lines in a
//      row may interrupt the border (a negative MaxHoles: about a
//      millimetre, Round(resolution / 25)).
//   3. The zone depth B of the profile-based searches is kept inside the
//      image (at most width - 1 or height - 1 lines); a zone of no line (no
//      resolution) finds nothing and gives the side's default.
//   4. The right and bottom searches mirror the left and top ones exactly:
//      they start at the outermost line of the image, as left and top do.
//   5. The line-border strips are at least 2 pixels high, so the strips
//      advance also when the image has no resolution.
//   6. Depths without a black-count profile (other than 1, 8 and 24 bits)
//      give the side's default.
//   7. The Otsu level is the last level of the dark class, so the light
//      levels of an 8-bit page are T + 1..255; counting T among them would
//      make the black of a black-and-white page count as light and no frame
//      would ever be found.
#include <algorithm>
#include <functional>

#include "dib/gray_weights.h"
#include "dibproc/tone_support.h"

using namespace anpr::dibproc;
using anpr::dib::GrayWeightB;
using anpr::dib::GrayWeightG;
using anpr::dib::GrayWeightR;

namespace {

// Dots per inch per millimetre-sized hole.
constexpr long double dpi_per_hole = 25.0L;
constexpr long double cm_per_inch = 2.54L;
// Share of a centimetre strip a column must fill to be the line.
constexpr long double line_fill_share = 0.8L;
constexpr int32_t min_strip = 2;

enum class side { left, right, top, bottom };

int32_t default_holes(int32_t max_holes, int32_t resolution) {
    return max_holes < 0 ? round_i32(resolution / dpi_per_hole) : max_holes;
}

// The hole-tolerant scan: count(line) gives the not-border pixels of a line.
int32_t scan(const TDIB &image, side s, double percent, int32_t max_holes,
             const std::function<int64_t(int32_t)> &count) {
    const int32_t w = int32_t(image.GetWidth()), h = int32_t(image.GetHeight());
    const bool vertical = s == side::left || s == side::right;
    const int32_t lines = vertical ? w : h;
    const int64_t limit = round_i32(static_cast<long double>(vertical ? h : w) * percent / 100);
    const int32_t holes_allowed =
        default_holes(max_holes, vertical ? image.GetXResolution() : image.GetYResolution());
    const bool forward = s == side::left || s == side::top;
    int32_t result = forward ? 0 : lines - 1;
    int32_t holes = 0;
    for (int32_t k = 0; k < lines; ++k) {
        const int32_t line = forward ? k : lines - 1 - k;
        if (count(line) > limit) {
            if (++holes > holes_allowed) break;
        } else {
            holes = 0;
            result = forward ? line + 1 : line - 1;
        }
    }
    return result;
}

int32_t scan_1bit(const TDIB &image, side s, double percent, int32_t color, int32_t max_holes) {
    require_bits(image, 1);
    const bool vertical = s == side::left || s == side::right;
    const int64_t length = vertical ? image.GetHeight() : image.GetWidth();
    return scan(image, s, percent, max_holes, [&](int32_t line) -> int64_t {
        const int64_t ones = vertical ? image.CountVOnePixel1Bit(line) : image.CountHOnePixel1Bit(line);
        return color == 1 ? ones : length - ones;
    });
}

int32_t scan_8bit(const TDIB &image, side s, double percent, int32_t lo, int32_t hi, int32_t max_holes) {
    require_bits(image, 8);
    const bool vertical = s == side::left || s == side::right;
    return scan(image, s, percent, max_holes, [&](int32_t line) -> int64_t {
        return vertical ? image.CountVGrayPixelInRange(line, lo, hi)
                        : image.CountHGrayPixelInRange(line, lo, hi);
    });
}

int32_t scan_24bit(const TDIB &image, side s, double percent, int32_t lo, int32_t hi, int32_t max_holes) {
    require_bits(image, 24);
    const bool vertical = s == side::left || s == side::right;
    return scan(image, s, percent, max_holes, [&](int32_t line) -> int64_t {
        return vertical ? image.CountVColorPixelInRange(line, lo, hi)
                        : image.CountHColorPixelInRange(line, lo, hi);
    });
}

inline int32_t grey24(const uint8_t *p) {
    return GrayWeightB[p[0]] + GrayWeightG[p[1]] + GrayWeightR[p[2]];
}

// A black-count profile owned for the length of a scope.
struct profile {
    PIntArray data = nullptr;
    ~profile() { TDIB::FreeHist(data); }
};

// Depth of the border zone in lines, kept inside the image.
int32_t zone_depth(long double resolution, double size, int32_t lines) {
    const int32_t b = round_i32(resolution * size);
    return std::max(0, std::min(b, lines - 1));
}

int32_t border_change(const TDIB &image, side s, double min_delta_percent, double max_border_size,
                      bool dark_to_light) {
    require_image(image);
    const int32_t w = int32_t(image.GetWidth()), h = int32_t(image.GetHeight());
    const bool vertical = s == side::left || s == side::right;
    const bool forward = s == side::left || s == side::top;
    const int32_t lines = vertical ? w : h;
    const int32_t fallback = forward ? 0 : lines - 1;
    const int32_t b =
        zone_depth(vertical ? image.GetXResolution() : image.GetYResolution(), max_border_size, lines);
    const int32_t h3 = h / 3, w3 = w / 3;
    TRect r;
    switch (s) {
        case side::left:
            r = {0, h3, b, 2 * h3};
            break;
        case side::right:
            r = {w - 1 - b, h3, w - 1, 2 * h3};
            break;
        case side::top:
            r = {w3, 0, 2 * w3, b};
            break;
        default:
            r = {w3, h - 1 - b, 2 * w3, h - 1};
            break;
    }
    profile p;
    p.data = vertical ? image.CreateYHistBlack(r, true) : image.CreateXHistBlack(r, true);
    if (!p.data) return fallback;
    const int64_t sign = dark_to_light ? 1 : -1;
    int64_t ref = forward ? p.data[0] : p.data[b];
    for (int32_t k = 0; k <= b; ++k) {
        const int32_t i = forward ? k : b - k;
        const int64_t t = round_i32(static_cast<long double>(ref) * min_delta_percent / 100);
        if ((ref - p.data[i]) * sign > t) return forward ? i : i + lines - 1 - b;
        ref = (ref + p.data[i]) / 2;
    }
    return fallback;
}

int32_t line_border(const TDIB &image, side s, double max_border_size, int32_t min_line_percentage) {
    require_image(image);
    const int32_t w = int32_t(image.GetWidth()), h = int32_t(image.GetHeight());
    const bool vertical = s == side::left || s == side::right;  // the line runs along the rows
    const bool forward = s == side::left || s == side::top;
    const int32_t lines = vertical ? w : h;
    const int32_t fallback = forward ? 0 : lines - 1;
    const int32_t b =
        zone_depth(vertical ? image.GetXResolution() : image.GetYResolution(), max_border_size, lines);
    if (b <= 0) return fallback;
    const int32_t step = std::max(min_strip, round_i32(image.GetYResolution() / cm_per_inch));
    const int64_t need = round_i32(step * line_fill_share);
    const int32_t along = vertical ? h : w;
    TLinearRegression regression;
    int64_t strips = 0;
    for (int64_t pos = b; pos < along; pos += step / 2) {
        const int32_t start = int32_t(pos), end = int32_t(std::min<int64_t>(pos + step - 1, along - 1));
        TRect r;
        switch (s) {
            case side::left:
                r = {0, start, b, end};
                break;
            case side::right:
                r = {w - 1 - b, start, w - 1, end};
                break;
            case side::top:
                r = {start, 0, end, b};
                break;
            default:
                r = {start, h - 1 - b, end, h - 1};
                break;
        }
        profile p;
        p.data = vertical ? image.CreateYHistBlack(r, true) : image.CreateXHistBlack(r, true);
        if (!p.data) return fallback;
        // Distance from the image edge of the first line column (row) that
        // is black enough, searching from the edge inward.
        int32_t found = -1;
        for (int32_t d = 0; d < b; ++d) {
            const int32_t k = forward ? d : b - d;
            if (p.data[k] > need) {
                found = d;
                break;
            }
        }
        const int32_t mid = (start + end) / 2;
        if (found >= 0) {
            const double x = (s == side::top) ? mid : (s == side::bottom) ? w - 1 - mid : h - 1 - mid;
            regression.NextValue(x, found);
        }
        ++strips;
    }
    double a = 0, intercept = 0;
    if (regression.Count() > 1 && int64_t(regression.Count()) * 100 / strips > min_line_percentage)
        regression.GetLineCoefficients(a, intercept);
    const int32_t d = round_i32(intercept);
    return forward ? d : lines - 1 - d;
}

// The counters (note 1): pixels of column (vertical) or row `index` of an
// image of `bits` (8 or 24) whose level, the grey of a 24-bit pixel, lies
// in lo..hi.
int32_t count_in_range(const TDIB &image, int32_t bits, bool vertical, int32_t index, int32_t lo,
                       int32_t hi) {
    require_bits(image, bits);
    const int32_t w = int32_t(image.GetWidth()), h = int32_t(image.GetHeight());
    if (index < 0 || index >= (vertical ? w : h)) anpr::dib::raise(anpr::dib::msg_out_of_range);
    const size_t pixel_bytes = size_t(bits / 8);
    uint8_t *const *rows = image.LineBits();
    int32_t n = 0;
    for (int32_t i = 0; i < (vertical ? h : w); ++i) {
        const uint8_t *p =
            vertical ? rows[i] + pixel_bytes * size_t(index) : rows[index] + pixel_bytes * size_t(i);
        const int32_t v = bits == 8 ? *p : grey24(p);
        n += v >= lo && v <= hi;
    }
    return n;
}

// The frame of FindBlackBorder (black_frame) or FindWhiteBorder, searched
// for the not-border colour, the white (black) value: at 1 bit that value;
// at 8 bits the Otsu class on its side, T + 1..255 when it is 255, else
// 0..T (note 7); at 24 bits the grey range 128..255 (0..128).  The caller
// has checked the image.
TRect frame_border(const TDIB &image, bool black_frame, double percent, int32_t max_holes) {
    const TRect whole{0, 0, int32_t(image.GetWidth()) - 1, int32_t(image.GetHeight()) - 1};
    switch (image.GetBitCount()) {
        case 1:
            return image.FindBorder1Bit(percent, black_frame ? image.GetWhiteValue() : image.GetBlackValue(),
                                        max_holes);
        case 8: {
            THistoValues h;
            image.CalcHisto(h);
            const int32_t t = CalcOtsuThreshold(h);
            const int32_t other = black_frame ? image.GetWhiteValue() : image.GetBlackValue();
            return other == 255 ? image.FindBorder8Bit(percent, t + 1, 255, max_holes)
                                : image.FindBorder8Bit(percent, 0, t, max_holes);
        }
        case 24:
            return black_frame ? image.FindBorder24Bit(percent, 128, 255, max_holes)
                               : image.FindBorder24Bit(percent, 0, 128, max_holes);
        default:
            return whole;
    }
}

// One side of FindBlackBorderSoft: walks the lines from `start` to `stop`
// (inclusive) by `step` and gives the line beyond the first one whose
// variance falls to half the previous one or less (with `limit_rise`, also
// one that rises above twice the least seen so far); `fallback` when none
// does.
template <class Variance>
int32_t soft_edge(int32_t start, int32_t stop, int32_t step, bool limit_rise, int32_t fallback,
                  const Variance &variance) {
    double prev = 0;
    double least = std::numeric_limits<double>::max();
    for (int32_t i = start; step < 0 ? i >= stop : i <= stop; i += step) {
        const double v = variance(i);
        if (prev * 0.5 >= v || (limit_rise && v > 2 * least)) return i + step;
        least = std::min(least, v);
        prev = v;
    }
    return fallback;
}

}  // namespace

// ---- counters ------------------------------------------------------------------------

int32_t TDIB::CountVGrayPixelInRange(int32_t X, int32_t Min, int32_t Max) const {
    return count_in_range(*this, 8, true, X, Min, Max);
}

int32_t TDIB::CountHGrayPixelInRange(int32_t Y, int32_t Min, int32_t Max) const {
    return count_in_range(*this, 8, false, Y, Min, Max);
}

int32_t TDIB::CountVColorPixelInRange(int32_t X, int32_t Min, int32_t Max) const {
    return count_in_range(*this, 24, true, X, Min, Max);
}

int32_t TDIB::CountHColorPixelInRange(int32_t Y, int32_t Min, int32_t Max) const {
    return count_in_range(*this, 24, false, Y, Min, Max);
}

// ---- line tests ------------------------------------------------------------------------

int32_t TDIB::FindBorderLeft1Bit(double Percent, int32_t Color, int32_t MaxHoles) const {
    return scan_1bit(*this, side::left, Percent, Color, MaxHoles);
}
int32_t TDIB::FindBorderRight1Bit(double Percent, int32_t Color, int32_t MaxHoles) const {
    return scan_1bit(*this, side::right, Percent, Color, MaxHoles);
}
int32_t TDIB::FindBorderTop1Bit(double Percent, int32_t Color, int32_t MaxHoles) const {
    return scan_1bit(*this, side::top, Percent, Color, MaxHoles);
}
int32_t TDIB::FindBorderBottom1Bit(double Percent, int32_t Color, int32_t MaxHoles) const {
    return scan_1bit(*this, side::bottom, Percent, Color, MaxHoles);
}

int32_t TDIB::FindBorderLeft8Bit(double MaxNotBorderPercent, int32_t MinNotBorderColor,
                                 int32_t MaxNotBorderColor, int32_t MaxHoles) const {
    return scan_8bit(*this, side::left, MaxNotBorderPercent, MinNotBorderColor, MaxNotBorderColor, MaxHoles);
}
int32_t TDIB::FindBorderRight8Bit(double MaxNotBorderPercent, int32_t MinNotBorderColor,
                                  int32_t MaxNotBorderColor, int32_t MaxHoles) const {
    return scan_8bit(*this, side::right, MaxNotBorderPercent, MinNotBorderColor, MaxNotBorderColor, MaxHoles);
}
int32_t TDIB::FindBorderTop8Bit(double MaxNotBorderPercent, int32_t MinNotBorderColor,
                                int32_t MaxNotBorderColor, int32_t MaxHoles) const {
    return scan_8bit(*this, side::top, MaxNotBorderPercent, MinNotBorderColor, MaxNotBorderColor, MaxHoles);
}
int32_t TDIB::FindBorderBottom8Bit(double MaxNotBorderPercent, int32_t MinNotBorderColor,
                                   int32_t MaxNotBorderColor, int32_t MaxHoles) const {
    return scan_8bit(*this, side::bottom, MaxNotBorderPercent, MinNotBorderColor, MaxNotBorderColor,
                     MaxHoles);
}

int32_t TDIB::FindBorderLeft24Bit(double Percent, int32_t MinColor, int32_t MaxColor,
                                  int32_t MaxHoles) const {
    return scan_24bit(*this, side::left, Percent, MinColor, MaxColor, MaxHoles);
}
int32_t TDIB::FindBorderRight24Bit(double Percent, int32_t MinColor, int32_t MaxColor,
                                   int32_t MaxHoles) const {
    return scan_24bit(*this, side::right, Percent, MinColor, MaxColor, MaxHoles);
}
int32_t TDIB::FindBorderTop24Bit(double Percent, int32_t MinColor, int32_t MaxColor, int32_t MaxHoles) const {
    return scan_24bit(*this, side::top, Percent, MinColor, MaxColor, MaxHoles);
}
int32_t TDIB::FindBorderBottom24Bit(double Percent, int32_t MinColor, int32_t MaxColor,
                                    int32_t MaxHoles) const {
    return scan_24bit(*this, side::bottom, Percent, MinColor, MaxColor, MaxHoles);
}

TRect TDIB::FindBorder1Bit(double Percent, int32_t Color, int32_t MaxHoles) const {
    TRect r;
    r.Left = FindBorderLeft1Bit(Percent, Color, MaxHoles);
    r.Top = FindBorderTop1Bit(Percent, Color, MaxHoles);
    r.Right = FindBorderRight1Bit(Percent, Color, MaxHoles);
    r.Bottom = FindBorderBottom1Bit(Percent, Color, MaxHoles);
    return r;
}

TRect TDIB::FindBorder8Bit(double MaxNotBorderPercent, int32_t MinNotBorderColor, int32_t MaxNotBorderColor,
                           int32_t MaxHoles) const {
    TRect r;
    r.Left = FindBorderLeft8Bit(MaxNotBorderPercent, MinNotBorderColor, MaxNotBorderColor, MaxHoles);
    r.Top = FindBorderTop8Bit(MaxNotBorderPercent, MinNotBorderColor, MaxNotBorderColor, MaxHoles);
    r.Right = FindBorderRight8Bit(MaxNotBorderPercent, MinNotBorderColor, MaxNotBorderColor, MaxHoles);
    r.Bottom = FindBorderBottom8Bit(MaxNotBorderPercent, MinNotBorderColor, MaxNotBorderColor, MaxHoles);
    return r;
}

TRect TDIB::FindBorder24Bit(double Percent, int32_t MinColor, int32_t MaxColor, int32_t MaxHoles) const {
    TRect r;
    r.Left = FindBorderLeft24Bit(Percent, MinColor, MaxColor, MaxHoles);
    r.Top = FindBorderTop24Bit(Percent, MinColor, MaxColor, MaxHoles);
    r.Right = FindBorderRight24Bit(Percent, MinColor, MaxColor, MaxHoles);
    r.Bottom = FindBorderBottom24Bit(Percent, MinColor, MaxColor, MaxHoles);
    return r;
}

// ---- frames --------------------------------------------------------------------------

TRect TDIB::FindBlackBorder(double MaxWhitePercent, int32_t MaxHoles) const {
    require_image(*this);
    return frame_border(*this, true, MaxWhitePercent, MaxHoles);
}

TRect TDIB::FindWhiteBorder(double MaxBlackPercent, int32_t MaxHoles) const {
    require_image(*this);
    return frame_border(*this, false, MaxBlackPercent, MaxHoles);
}

TRect TDIB::FindBlackBorderSoft() const {
    // Hard border first; its lines are then widened while the variance of
    // the next line keeps at least half of the previous one.
    constexpr double hard_percent = 50.0;
    constexpr int32_t hard_holes = 10;
    const TRect r = FindBlackBorder(hard_percent, hard_holes);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    TRect result = r;
    result.Top = soft_edge(std::min(r.Top, h - 1), 1, -1, false, r.Top,
                           [&](int32_t y) { return CalcRowVariance(y, r.Left, r.Right); });
    result.Bottom = soft_edge(std::max(r.Bottom, 0), h - 2, 1, false, r.Bottom,
                              [&](int32_t y) { return CalcRowVariance(y, r.Left, r.Right); });
    result.Left = soft_edge(std::min(r.Left, w - 1), 1, -1, true, r.Left,
                            [&](int32_t x) { return CalcColVariance(x, r.Top, r.Bottom); });
    result.Right = soft_edge(std::max(r.Right, 0), w - 2, 1, true, r.Right,
                             [&](int32_t x) { return CalcColVariance(x, r.Top, r.Bottom); });
    return result;
}

// ---- profile change ------------------------------------------------------------------

int32_t TDIB::FindBorderChangeLeft(double MinDeltaPercent, double MaxBorderSize, bool DarkToLight) const {
    return border_change(*this, side::left, MinDeltaPercent, MaxBorderSize, DarkToLight);
}
int32_t TDIB::FindBorderChangeRight(double MinDeltaPercent, double MaxBorderSize, bool DarkToLight) const {
    return border_change(*this, side::right, MinDeltaPercent, MaxBorderSize, DarkToLight);
}
int32_t TDIB::FindBorderChangeTop(double MinDeltaPercent, double MaxBorderSize, bool DarkToLight) const {
    return border_change(*this, side::top, MinDeltaPercent, MaxBorderSize, DarkToLight);
}
int32_t TDIB::FindBorderChangeBottom(double MinDeltaPercent, double MaxBorderSize, bool DarkToLight) const {
    return border_change(*this, side::bottom, MinDeltaPercent, MaxBorderSize, DarkToLight);
}

TRect TDIB::FindBorderChange(double MinAllowedDelta, double MaxBorderSize, bool DarkToLight) const {
    TRect r;
    r.Left = FindBorderChangeLeft(MinAllowedDelta, MaxBorderSize, DarkToLight);
    r.Top = FindBorderChangeTop(MinAllowedDelta, MaxBorderSize, DarkToLight);
    r.Right = FindBorderChangeRight(MinAllowedDelta, MaxBorderSize, DarkToLight);
    r.Bottom = FindBorderChangeBottom(MinAllowedDelta, MaxBorderSize, DarkToLight);
    return r;
}

// ---- line fit ----------------------------------------------------------------------------

int32_t TDIB::FindLineBorderLeft(double MaxBorderSize, int32_t MinLinePercentage) const {
    return line_border(*this, side::left, MaxBorderSize, MinLinePercentage);
}
int32_t TDIB::FindLineBorderRight(double MaxBorderSize, int32_t MinLinePercentage) const {
    return line_border(*this, side::right, MaxBorderSize, MinLinePercentage);
}
int32_t TDIB::FindLineBorderTop(double MaxBorderSize, int32_t MinLinePercentage) const {
    return line_border(*this, side::top, MaxBorderSize, MinLinePercentage);
}
int32_t TDIB::FindLineBorderBottom(double MaxBorderSize, int32_t MinLinePercentage) const {
    return line_border(*this, side::bottom, MaxBorderSize, MinLinePercentage);
}
