// TDIB: rectangle histograms (per-column and per-row profiles) and
// black-pixel counts.
//
// Operations
//   Brightness     CreateY/XHist8BitBrightness, CreateY/XHist24BitBrightness
//   Counts         CreateY/XHist1Bit, CreateY/XHist8bitThresholded,
//                  CreateY/XHist24bitThresholded
//   Darkness       CreateY/XHist8bitProportional
//   Run lengths    CreateHorzSizesHist1Bit, CreateVertSizesHist1Bit,
//                  CreateYRLHist8bit, CreateXRLHist8bit
//   By depth       CreateY/XHistBrightness, CreateY/XHistBlack
//   Black pixels   CountBlackPixels, CountBlackPixelsPercentage
//
// Notes
//   1. Every rectangle is checked on all four sides before anything is
//      allocated: a side outside the image, or a rectangle turned inside
//      out, raises the message of the side ("Invalid start line", "Invalid
//      end line", "Invalid start column", "Invalid end column"; "Invalid
//      rect !" for the 1-bit and run-size profiles).  The profiles never
//      read outside the image.
//   2. Each profile needs the depth of its name and raises the depth
//      message otherwise, so a row is never read past its bytes.
//   3. Per-column brightness divides the column sum by 256, per-row
//      brightness the row sum by 255 (rounded, halves to even); a 24-bit
//      pixel's level is (blue + green + red) div 3, as in the thresholded
//      24-bit profiles.
//   4. The per-column black profile without thresholding counts darkness
//      towards the image's black value, like its per-row twin: 255 - v when
//      black is 0, v when black is the top of the palette.
//   5. MinColor and MaxColor are clamped to 0..255; MaxColor < MinColor
//      gives an all-zero profile.
#include <algorithm>
#include <cmath>
#include <memory>

#include "dibproc/analysis_support.h"

using namespace anpr::dibproc::analysis;

namespace {

// Owns an array until it is handed to the caller.
struct int_array {
    explicit int_array(int64_t n) : p(new_int_array(n)) {}
    explicit int_array(PIntArray owned) : p(owned) {}
    ~int_array() { delete[] p; }
    int_array(const int_array &) = delete;
    int_array &operator=(const int_array &) = delete;
    PIntArray release() {
        PIntArray r = p;
        p = nullptr;
        return r;
    }
    int32_t &operator[](int64_t i) { return p[i]; }
    PIntArray p;
};

void check_lines(const TDIB &image, const TRect &r) {
    if (r.Top < 0 || r.Top > height_of(image) - 1) raise(msg_invalid_start_line);
    if (r.Bottom > height_of(image) - 1 || r.Bottom < r.Top) raise(msg_invalid_end_line);
}
void check_columns(const TDIB &image, const TRect &r) {
    if (r.Left < 0 || r.Left > width_of(image) - 1) raise(msg_invalid_start_column);
    if (r.Right > width_of(image) - 1 || r.Right < r.Left) raise(msg_invalid_end_column);
}
// Lines then columns for a column profile, columns then lines for a row
// profile: the order decides which message a rectangle bad on both sides
// raises.
void check_across_first(const TDIB &image, const TRect &r, bool columns) {
    if (columns) {
        check_lines(image, r);
        check_columns(image, r);
    } else {
        check_columns(image, r);
        check_lines(image, r);
    }
}
void check_rect(const TDIB &image, const TRect &r) {
    const TRect whole{0, 0, width_of(image) - 1, height_of(image) - 1};
    if (r.Right < r.Left || r.Bottom < r.Top || !IsRectInside(r, whole)) raise(msg_invalid_rect);
}

// Level of pixel x of a row of the depth (8 or 24 bits, note 3).
inline uint32_t level_at(const uint8_t *row, int32_t x, int bits) {
    if (bits == 8) return row[x];
    const uint8_t *p = row + 3 * int64_t(x);
    return (uint32_t(p[0]) + p[1] + p[2]) / 3;
}

// Sums of table[level] per column (columns true) or per row over the
// rectangle, each passed through finish.
template <class Finish>
PIntArray profile(const TDIB &image, const TRect &r, int bits, bool columns, const int64_t (&table)[256],
                  Finish finish) {
    const int32_t n = columns ? r.Right - r.Left + 1 : r.Bottom - r.Top + 1;
    int_array out(n);
    std::unique_ptr<int64_t[]> sums(new int64_t[size_t(n)]());
    for (int32_t y = r.Top; y <= r.Bottom; ++y) {
        const uint8_t *row = row_of(image, y);
        for (int32_t x = r.Left; x <= r.Right; ++x) {
            sums[columns ? x - r.Left : y - r.Top] += table[level_at(row, x, bits)];
        }
    }
    for (int32_t i = 0; i < n; ++i) out[i] = finish(sums[i]);
    return out.release();
}

void identity_table(int64_t (&t)[256]) {
    for (int i = 0; i < 256; ++i) t[i] = i;
}
void darkness_table(int64_t (&t)[256], bool inverted) {
    for (int i = 0; i < 256; ++i) t[i] = inverted ? 255 - i : i;
}
void range_table(int64_t (&t)[256], int32_t min_color, int32_t max_color) {
    const int32_t lo = std::clamp(min_color, 0, 256), hi = std::clamp(max_color, -1, 255);
    for (int i = 0; i < 256; ++i) t[i] = (i >= lo && i <= hi) ? 1 : 0;
}

PIntArray brightness(const TDIB &image, const TRect &r, int bits, bool columns) {
    require_depth(image, bits);
    check_lines(image, r);
    check_columns(image, r);
    int64_t t[256];
    identity_table(t);
    const long double divisor = columns ? 256.0L : 255.0L;
    return profile(image, r, bits, columns, t,
                   [divisor](int64_t s) { return round_even(static_cast<long double>(s) / divisor); });
}

PIntArray thresholded(const TDIB &image, const TRect &r, int bits, bool columns, int32_t lo, int32_t hi) {
    require_depth(image, bits);
    check_across_first(image, r, columns);
    int64_t t[256];
    range_table(t, lo, hi);
    return profile(image, r, bits, columns, t, [](int64_t s) { return int32_t(s); });
}

PIntArray proportional(const TDIB &image, const TRect &r, bool columns, bool inverted) {
    require_depth(image, 8);
    check_across_first(image, r, columns);
    int64_t t[256];
    darkness_table(t, inverted);
    return profile(image, r, 8, columns, t, [](int64_t s) { return int32_t(s / 255); });
}

// Lengths of the runs of the wanted bit along rows (horizontal) or columns.
PIntArray run_sizes(const TDIB &image, const TRect &r, bool one_pixels, bool horizontal) {
    require_depth(image, 1);
    check_rect(image, r);
    const uint32_t wanted = one_pixels ? 1 : 0;
    const int32_t outer0 = horizontal ? r.Top : r.Left, outer1 = horizontal ? r.Bottom : r.Right;
    const int32_t inner0 = horizontal ? r.Left : r.Top, inner1 = horizontal ? r.Right : r.Bottom;
    int_array out(int64_t(inner1) - inner0 + 2);
    for (int32_t o = outer0; o <= outer1; ++o) {
        int32_t run = 0;
        for (int32_t i = inner0; i <= inner1; ++i) {
            const uint32_t bit = horizontal ? image.GetPixelValue1Bit(i, o) : image.GetPixelValue1Bit(o, i);
            if (bit == wanted) {
                ++run;
            } else if (run > 0) {
                ++out[run];
                run = 0;
            }
        }
        if (run > 0) ++out[run];
    }
    return out.release();
}

// Runs of equal bytes along rows lo..hi (horizontal) or down columns.
PIntArray byte_runs(const TDIB &image, int32_t lo, int32_t hi, bool horizontal) {
    require_depth(image, 8);
    const int32_t w = width_of(image), h = height_of(image);
    const int32_t outer_max = (horizontal ? h : w) - 1, inner_n = horizontal ? w : h;
    lo = std::max(lo, 0);
    hi = std::min(hi, outer_max);
    int_array out(int64_t(inner_n) + 1);
    for (int32_t o = lo; o <= hi; ++o) {
        auto at = [&](int32_t i) { return horizontal ? row_of(image, o)[i] : row_of(image, i)[o]; };
        uint8_t value = at(0);
        int32_t run = 1;
        for (int32_t i = 1; i < inner_n; ++i) {
            const uint8_t v = at(i);
            if (v == value) {
                ++run;
            } else {
                ++out[run];
                value = v;
                run = 1;
            }
        }
        ++out[run];
    }
    return out.release();
}

PIntArray one_bit(const TDIB &image, bool one_pixels, const TRect &r, bool columns) {
    require_depth(image, 1);
    check_rect(image, r);
    const int32_t n = columns ? r.Right - r.Left + 1 : r.Bottom - r.Top + 1;
    int_array out(n);
    const uint8_t color = one_pixels ? 1 : 0;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = columns ? image.CountVPixelSegment1Bit(r.Left + i, r.Top, r.Bottom - r.Top + 1, color)
                         : image.CountHPixelSegment1Bit(r.Left, r.Top + i, r.Right - r.Left + 1, color);
    }
    return out.release();
}

// The grey ranges that count as black for the thresholded black profiles.
constexpr int32_t dark_top = 127, light_bottom = 128;

}  // namespace

PIntArray TDIB::CreateYHist8BitBrightness(const TRect &TheRect) const {
    RequireImage();
    return brightness(*this, TheRect, 8, true);
}
PIntArray TDIB::CreateXHist8BitBrightness(const TRect &TheRect) const {
    RequireImage();
    return brightness(*this, TheRect, 8, false);
}
PIntArray TDIB::CreateYHist24BitBrightness(const TRect &TheRect) const {
    RequireImage();
    return brightness(*this, TheRect, 24, true);
}
PIntArray TDIB::CreateXHist24BitBrightness(const TRect &TheRect) const {
    RequireImage();
    return brightness(*this, TheRect, 24, false);
}
PIntArray TDIB::CreateYHist1Bit(bool OnePixels, const TRect &TheRect) const {
    RequireImage();
    return one_bit(*this, OnePixels, TheRect, true);
}
PIntArray TDIB::CreateXHist1Bit(bool OnePixels, const TRect &TheRect) const {
    RequireImage();
    return one_bit(*this, OnePixels, TheRect, false);
}
PIntArray TDIB::CreateYHist8bitThresholded(int32_t MinColor, int32_t MaxColor, const TRect &TheRect) const {
    RequireImage();
    return thresholded(*this, TheRect, 8, true, MinColor, MaxColor);
}
PIntArray TDIB::CreateXHist8bitThresholded(int32_t MinColor, int32_t MaxColor, const TRect &TheRect) const {
    RequireImage();
    return thresholded(*this, TheRect, 8, false, MinColor, MaxColor);
}
PIntArray TDIB::CreateYHist24bitThresholded(int32_t MinColor, int32_t MaxColor, const TRect &TheRect) const {
    RequireImage();
    return thresholded(*this, TheRect, 24, true, MinColor, MaxColor);
}
PIntArray TDIB::CreateXHist24bitThresholded(int32_t MinColor, int32_t MaxColor, const TRect &TheRect) const {
    RequireImage();
    return thresholded(*this, TheRect, 24, false, MinColor, MaxColor);
}
PIntArray TDIB::CreateYHist8bitProportional(const TRect &TheRect) const {
    RequireImage();
    return proportional(*this, TheRect, true, true);
}
PIntArray TDIB::CreateXHist8bitProportional(const TRect &TheRect, bool Inverted) const {
    RequireImage();
    return proportional(*this, TheRect, false, Inverted);
}
PIntArray TDIB::CreateHorzSizesHist1Bit(bool OnePixels, const TRect &TheRect) const {
    RequireImage();
    return run_sizes(*this, TheRect, OnePixels, true);
}
PIntArray TDIB::CreateVertSizesHist1Bit(bool OnePixels, const TRect &TheRect) const {
    RequireImage();
    return run_sizes(*this, TheRect, OnePixels, false);
}
PIntArray TDIB::CreateYRLHist8bit(int32_t StartLine, int32_t EndLine) const {
    RequireImage();
    return byte_runs(*this, StartLine, EndLine, true);
}
PIntArray TDIB::CreateXRLHist8bit(int32_t StartColumn, int32_t EndColumn) const {
    RequireImage();
    return byte_runs(*this, StartColumn, EndColumn, false);
}

// ---- by depth ------------------------------------------------------------------

namespace {
constexpr int32_t one_bit_brightness = 255;

PIntArray brightness_by_depth(const TDIB &image, const TRect &r, bool columns) {
    switch (image.GetBitCount()) {
        case 1: {
            const int32_t n = columns ? r.Right - r.Left + 1 : r.Bottom - r.Top + 1;
            int_array a(one_bit(image, image.GetWhiteValue() == 1, r, columns));
            for (int32_t i = 0; i < n; ++i) a[i] = checked_mul32(a[i], one_bit_brightness);
            return a.release();
        }
        case 8:
            return brightness(image, r, 8, columns);
        case 24:
            return brightness(image, r, 24, columns);
        default:
            return nullptr;
    }
}

PIntArray black_by_depth(const TDIB &image, const TRect &r, bool columns, bool thresholded_black) {
    const int32_t black = image.GetBlackValue();
    const int32_t lo = black != 0 ? light_bottom : 0, hi = black != 0 ? 255 : dark_top;
    switch (image.GetBitCount()) {
        case 1:
            return one_bit(image, black == 1, r, columns);
        case 8:
            if (thresholded_black) return thresholded(image, r, 8, columns, lo, hi);
            return proportional(image, r, columns, black == 0);
        case 24:
            return thresholded(image, r, 24, columns, lo, hi);
        default:
            return nullptr;
    }
}
}  // namespace

PIntArray TDIB::CreateYHistBrightness(const TRect &TheRect) const {
    RequireImage();
    return brightness_by_depth(*this, TheRect, true);
}
PIntArray TDIB::CreateXHistBrightness(const TRect &TheRect) const {
    RequireImage();
    return brightness_by_depth(*this, TheRect, false);
}
PIntArray TDIB::CreateYHistBlack(const TRect &TheRect, bool Thresholded) const {
    RequireImage();
    return black_by_depth(*this, TheRect, true, Thresholded);
}
PIntArray TDIB::CreateXHistBlack(const TRect &TheRect, bool Thresholded) const {
    RequireImage();
    return black_by_depth(*this, TheRect, false, Thresholded);
}

int32_t TDIB::CountBlackPixels(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) const {
    RequireImage();
    const TRect r{Left, Top, Right, Bottom};
    PIntArray a = CreateXHistBlack(r, true);
    if (!a) raise(msg_unsupported_depth);
    int64_t n = 0;
    for (int32_t i = 0; i <= Bottom - Top; ++i) n += a[i];
    FreeHist(a);
    return int32_t(n);
}

double TDIB::CountBlackPixelsPercentage(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) const {
    const int32_t n = CountBlackPixels(Left, Top, Right, Bottom);
    const double area = double(int64_t(Right) - Left + 1) * double(int64_t(Bottom) - Top + 1);
    return double(n) / area * 100.0;
}
