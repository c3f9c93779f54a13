// TDIB: page-level analysis and clean-up of scanned documents.
//
// Operations
//   Cropping        AutoCrop, AutoSize
//   Clean-up        CleanBorders
//   Tests           BorderIsBlack, DetectInversion, AutoInvert
//   Colours         GetBackGroundColor, GetForegroundColor
//   Runs            CountHSimilarPixels, CountVSimilarPixels
//   Border paths    GetBlackBorderPathTop, GetBlackBorderPathBottom
//   Glyph shapes    IsMinus, IsSlash, IsBackSlash
//
// Notes
//   1. AutoSize keeps the content and gives it the margins of the allowed
//      paper size closest by area.  The new page is exactly the paper's size
//      (Right = Left + width - 1), is centred on the content also when the
//      paper is smaller than the content area, and a page without content
//      is left alone instead of raising "Invalid crop area!".
//   2. CleanBorders fills only the bands that lie outside Area: an area
//      touching an image edge leaves that edge's pixels alone.
//   3. The Otsu level is the last level of the dark class: the light side
//      of an 8-bit page is T + 1..255 (0..T with an inverted table), so the
//      background is never taken from the dark class's top level.  In the
//      colour branch likewise a pixel of luminosity T belongs to the dark
//      side (the foreground), not to neither side.
//   4. The colour branch of the background and foreground colours returns
//      red + green x 256 + blue x 65536.
//   5. CountVSimilarPixels raises "Invalid argument !" for a step of 0 (the
//      run would never end); both run counters need a pixel of the image.
//   6. The border paths check that the image is 1 bit, that Area lies inside
//      the image and that Path holds Area.Right + 1 entries, before writing.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "dibproc/tone_support.h"

using namespace anpr::dibproc;

namespace {

constexpr int32_t max_area_difference = 2147483647;
constexpr double inverted_black_share = 50.0;

std::string upper(std::string s) {
    for (char &c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Most frequent bin of h within lo..hi; among equal counts the first met in
// the given direction wins.
int32_t mode(const THistoValues &h, bool upward) {
    int32_t best = upward ? 0 : 255;
    for (int32_t k = 0; k < 256; ++k) {
        const int32_t i = upward ? k : 255 - k;
        if (h[i] > h[best]) best = i;
    }
    return best;
}

int32_t side_mode(const THistoValues &h, int32_t start, int32_t lo, int32_t hi) {
    int32_t best = start;
    for (int32_t i = lo; i <= hi; ++i)
        if (h[i] > h[best]) best = i;
    return best;
}

// The colour mode of the pixels on one side of the Otsu level, packed red +
// green x 256 + blue x 65536.
int32_t colour_mode(const TDIB &image, bool light) {
    THistoValues g;
    image.CalcHisto(g);
    const int32_t t = CalcOtsuThreshold(g);
    THistoValues s{}, hue{}, l{};
    const int32_t w = int32_t(image.GetWidth()), h = int32_t(image.GetHeight());
    for (int32_t x = 0; x < w; ++x)
        for (int32_t y = 0; y < h; ++y) {
            const THSL c = image.GetPixelHSL(x, y);
            const int32_t lum = round_i32(c.Luminosity * 255.0L);
            if (light ? lum <= t : lum > t) continue;
            ++s[round_i32(c.Saturation * 255.0L) & 255];
            ++hue[round_i32(c.Hue * 255.0L) & 255];
            ++l[lum & 255];
        }
    const int32_t s0 = mode(s, true), h0 = mode(hue, true), l0 = mode(l, light);
    const uint32_t rgb = HSLToRGB(THSL{h0 / 255.0, s0 / 255.0, l0 / 255.0});  // blue in the low byte
    return int32_t(((rgb >> 16) & 255) | (rgb & 0xFF00) | (rgb & 255) << 16);
}

struct black_count {
    const TDIB *image;
    uint32_t black;
    int64_t count;
};

void count_black_pixel(int32_t X, int32_t Y, void *CustomData) {
    auto *d = static_cast<black_count *>(CustomData);
    if (X < 0 || Y < 0 || X >= int32_t(d->image->GetWidth()) || Y >= int32_t(d->image->GetHeight())) return;
    if (d->image->GetPixelValue(X, Y) == d->black) ++d->count;
}

int64_t black_on_line(const TDIB &image, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    require_bits(image, 1);
    black_count d{&image, uint32_t(image.GetBlackValue()), 0};
    image.ExecProcForPixelInLine(x1, y1, x2, y2, count_black_pixel, &d);
    return d.count;
}

}  // namespace

// ---- cropping --------------------------------------------------------------------------

TRect TDIB::AutoCrop(float MaxWhitePercent) {
    const TRect r = FindBlackBorder(MaxWhitePercent, 0);
    if (r.Left < r.Right && r.Top < r.Bottom) Crop(r);
    return r;
}

void TDIB::AutoSize(float BlackPercent, float MinBorderSize, const std::string &AllowedFormats,
                    float TolerancePercent) {
    TRect a = FindWhiteBorder(BlackPercent, 0);
    if (a.Left > a.Right || a.Top > a.Bottom) return;  // no content
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    const long double xres = GetXResolution(), yres = GetYResolution();
    const int64_t mx = round_i32(xres * MinBorderSize), my = round_i32(yres * MinBorderSize);
    a.Left = int32_t(std::max<int64_t>(0, a.Left - mx));
    a.Right = int32_t(std::min<int64_t>(w - 1, a.Right + mx));
    a.Top = int32_t(std::max<int64_t>(0, a.Top - my));
    a.Bottom = int32_t(std::min<int64_t>(h - 1, a.Bottom + my));
    if (a.Left <= 0 && a.Top <= 0 && a.Right >= w - 1 && a.Bottom >= h - 1) return;
    const int64_t aw = int64_t(a.Right) - a.Left + 1, ah = int64_t(a.Bottom) - a.Top + 1;
    const int64_t tol_w = round_i32(aw * static_cast<long double>(TolerancePercent) / 100);
    const int64_t tol_h = round_i32(ah * static_cast<long double>(TolerancePercent) / 100);
    if (AllowedFormats.empty()) {
        Crop(a);
        return;
    }
    const std::string allowed = upper(AllowedFormats);
    size_t count = 0;
    const TPaperFormat *papers = PaperFormats(count);
    int64_t best = max_area_difference;
    int64_t chosen_w = -1, chosen_h = -1;
    for (size_t i = 0; i < count; ++i) {
        if (allowed.find(upper(papers[i].Name)) == std::string::npos) continue;
        const int64_t pw = round_i32(xres * papers[i].Width), ph = round_i32(yres * papers[i].Height);
        const int64_t d = std::llabs(pw * ph - aw * ah);
        if (aw - tol_w <= pw && pw <= w + tol_w && ah - tol_h <= ph && ph <= h + tol_h) {
            if (d <= best) {
                best = d;
                chosen_w = pw;
                chosen_h = ph;
            }
        } else if (aw - tol_w <= ph && ph <= w + tol_w && ah - tol_h <= pw && pw <= h + tol_h) {
            if (d <= best) {
                best = d;
                chosen_w = ph;
                chosen_h = pw;
            }
        }
    }
    if (chosen_w < 1 || chosen_h < 1) return;
    const int64_t nw = std::min<int64_t>(chosen_w, w), nh = std::min<int64_t>(chosen_h, h);
    const int64_t left = nw == w ? 0 : std::max<int64_t>(0, a.Left - (nw - aw) / 2);
    const int64_t top = nh == h ? 0 : std::max<int64_t>(0, a.Top - (nh - ah) / 2);
    const TRect r{int32_t(left), int32_t(top), int32_t(std::min<int64_t>(left + nw - 1, w - 1)),
                  int32_t(std::min<int64_t>(top + nh - 1, h - 1))};
    Crop(r);
}

// ---- clean-up and tests ------------------------------------------------------------------

void TDIB::CleanBorders(const TRect &Area) {
    require_image(*this);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    const uint32_t c = uint32_t(GetBackGroundColor());
    const int32_t bits = GetBitCount();
    // 1 and 8 bits: a pixel value; 24 bits: the packed colour is the pixel
    // value; other depths: the colour stored through the colour access.
    const uint32_t quad = ((c >> 16) & 255) | (c & 0xFF00) | (c & 255) << 16;
    auto fill = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
        if (bits == 1 || bits == 8 || bits == 24) {
            clip_fill_rect(*this, l, t, r, b, c);
            return;
        }
        for (int32_t y = std::max(t, 0); y <= std::min(b, h - 1); ++y)
            for (int32_t x = std::max(l, 0); x <= std::min(r, w - 1); ++x) SetPixelRGB(x, y, quad);
    };
    if (Area.Top > 0) fill(0, 0, w - 1, Area.Top - 1);
    if (Area.Bottom < h - 1) fill(0, std::max(Area.Bottom + 1, 0), w - 1, h - 1);
    if (Area.Left > 0) fill(0, 0, Area.Left - 1, h - 1);
    if (Area.Right < w - 1) fill(std::max(Area.Right + 1, 0), 0, w - 1, h - 1);
}

bool TDIB::BorderIsBlack() const {
    require_image(*this);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    const uint32_t black = uint32_t(GetBlackValue());
    int64_t n = 0;
    for (int32_t x = 0; x < w; ++x)
        n += ((this->*FGetPixelValue)(x, h - 1) == black) + ((this->*FGetPixelValue)(x, 0) == black);
    for (int32_t y = 0; y < h; ++y)
        n += ((this->*FGetPixelValue)(0, y) == black) + ((this->*FGetPixelValue)(w - 1, y) == black);
    return n > int64_t(w) + h;
}

int32_t TDIB::GetBackGroundColor() const {
    require_image(*this);
    switch (GetBitCount()) {
        case 1:
            return GetWhiteValue();
        case 8: {
            THistoValues h;
            CalcHisto(h);
            const int32_t t = CalcOtsuThreshold(h);
            return GetWhiteValue() == 0 ? side_mode(h, 0, 0, t) : side_mode(h, 255, t + 1, 255);
        }
        default:
            return colour_mode(*this, true);
    }
}

int32_t TDIB::GetForegroundColor() const {
    require_image(*this);
    switch (GetBitCount()) {
        case 1:
            return GetBlackValue();
        case 8: {
            THistoValues h;
            CalcHisto(h);
            const int32_t t = CalcOtsuThreshold(h);
            return GetWhiteValue() == 0 ? side_mode(h, 255, t + 1, 255) : side_mode(h, 0, 0, t);
        }
        default:
            return colour_mode(*this, false);
    }
}

bool TDIB::DetectInversion() const {
    require_image(*this);
    return CountBlackPixelsPercentage(0, 0, int32_t(GetWidth()) - 1, int32_t(GetHeight()) - 1) >
           inverted_black_share;
}

bool TDIB::AutoInvert() {
    const bool inverted = DetectInversion();
    if (inverted) Invert();
    return inverted;
}

// ---- runs ----------------------------------------------------------------------------------

int32_t TDIB::CountHSimilarPixels(int32_t X, int32_t Y) const {
    const uint32_t v = GetPixelValue(X, Y);
    const int32_t w = int32_t(GetWidth());
    int32_t i = X + 1;
    while (i <= w - 1 && (this->*FGetPixelValue)(i, Y) == v) ++i;
    return i - X;
}

int32_t TDIB::CountVSimilarPixels(int32_t X, int32_t Y, int32_t YIncrement) const {
    if (YIncrement == 0) anpr::dib::raise(msg_invalid_argument);
    const uint32_t v = GetPixelValue(X, Y);
    const int64_t h = GetHeight();
    int64_t a = int64_t(Y) + YIncrement;
    if (YIncrement < 0) {
        while (a >= 0 && (this->*FGetPixelValue)(X, int32_t(a)) == v) a += YIncrement;
        return int32_t(Y - a);
    }
    while (a <= h - 1 && (this->*FGetPixelValue)(X, int32_t(a)) == v) a += YIncrement;
    return int32_t(a - Y);
}

// ---- black border paths --------------------------------------------------------------------

namespace {

void check_path_arguments(const TDIB &image, const TRect &area, const std::vector<int32_t> &path) {
    require_image(image);
    if (image.GetBitCount() != 1) anpr::dib::raise(msg_need_1_bits);
    if (area.Left < 0 || area.Top < 0 || area.Right < area.Left || area.Bottom < area.Top ||
        area.Right >= int32_t(image.GetWidth()) || area.Bottom >= int32_t(image.GetHeight()))
        anpr::dib::raise(msg_invalid_rect);
    if (path.size() < size_t(area.Right) + 1) anpr::dib::raise(msg_invalid_argument);
}

int64_t noise_limit(int32_t max_noise, int64_t black, int64_t next) {
    if (max_noise >= 0) return max_noise;
    return round_i32(std::abs(static_cast<long double>(max_noise)) * (black + next) / 100);
}

}  // namespace

void TDIB::GetBlackBorderPathTop(const TRect &Area, int32_t MaxNoise, std::vector<int32_t> &Path) const {
    check_path_arguments(*this, Area, Path);
    const uint32_t black_value = uint32_t(GetBlackValue());
    for (int32_t x = Area.Left; x <= Area.Right; ++x) {
        int64_t y = Area.Top;
        for (;;) {
            const int64_t c = CountVSimilarPixels(x, int32_t(y), 1);
            int64_t black, gap, next;
            if ((this->*FGetPixelValue)(x, int32_t(y)) == black_value) {
                black = c;
                gap = y + c <= Area.Bottom ? CountVSimilarPixels(x, int32_t(y + c), 1) : 0;
                next = y + c + gap <= Area.Bottom ? CountVSimilarPixels(x, int32_t(y + c + gap), 1) : 0;
            } else {
                black = 0;
                gap = c;
                next = y + c <= Area.Bottom ? CountVSimilarPixels(x, int32_t(y + c), 1) : 0;
            }
            if (gap > noise_limit(MaxNoise, black, next) || gap > next) {
                y += black;
                break;
            }
            y += black + gap;
            if (y >= Area.Bottom) break;
        }
        Path[size_t(x)] = int32_t(y);
    }
}

void TDIB::GetBlackBorderPathBottom(const TRect &Area, int32_t MaxNoise, std::vector<int32_t> &Path) const {
    check_path_arguments(*this, Area, Path);
    const uint32_t black_value = uint32_t(GetBlackValue());
    for (int32_t x = Area.Left; x <= Area.Right; ++x) {
        int64_t y = Area.Bottom;
        for (;;) {
            const int64_t c = CountVSimilarPixels(x, int32_t(y), -1);
            int64_t black, gap, next;
            if ((this->*FGetPixelValue)(x, int32_t(y)) == black_value) {
                black = c;
                gap = y - c >= Area.Top ? CountVSimilarPixels(x, int32_t(y - c), -1) : 0;
                next = y - c - gap >= Area.Top ? CountVSimilarPixels(x, int32_t(y - c - gap), -1) : 0;
            } else {
                black = 0;
                gap = c;
                next = y - c >= Area.Top ? CountVSimilarPixels(x, int32_t(y - c), -1) : 0;
            }
            if (gap > noise_limit(MaxNoise, black, next) || gap > next) {
                y -= black;
                break;
            }
            y -= black + gap;
            if (y <= Area.Top) break;
        }
        Path[size_t(x)] = int32_t(y);
    }
}

// ---- glyph shapes -----------------------------------------------------------------------------

double IsMinus(const TDIB &Image) {
    require_bits(Image, 1);
    const int32_t w = int32_t(Image.GetWidth()), h = int32_t(Image.GetHeight());
    return 100.0 * double(black_on_line(Image, 0, h >> 1, w - 1, h >> 1)) / w;
}

double IsSlash(const TDIB &Image) {
    require_bits(Image, 1);
    const int32_t w = int32_t(Image.GetWidth()), h = int32_t(Image.GetHeight());
    return 100.0 * double(black_on_line(Image, 0, h - 1, w - 1, 0)) /
           std::sqrt(double(w) * w + double(h) * h);
}

double IsBackSlash(const TDIB &Image) {
    require_bits(Image, 1);
    const int32_t w = int32_t(Image.GetWidth()), h = int32_t(Image.GetHeight());
    return 100.0 * double(black_on_line(Image, 0, 0, w - 1, h - 1)) /
           std::sqrt(double(w) * w + double(h) * h);
}
