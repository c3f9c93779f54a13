// TDIB: colour planes of 24-bit images and the page type.
//
// Operations
//   Channels       GetRedChannel, GetGreenChannel, GetBlueChannel
//   Hue, saturation GetHue, GetHueByte, GetSaturation
//   Page type      GetPageType
//
// Notes
//   1. The plane extractors need 24 bits ("This operation requires 24 bit
//      per pixel bitmap !") and answer new 8-bit grey images.
//   2. GetSaturation samples every XStep-th column and YStep-th row (steps
//      below 1 count as 1); a step larger than the image raises "Image too
//      small !" instead of making an image without pixels.
//   3. GetPageType reduces the colours to 4096 bins (4 bits a channel) and
//      gathers them into at most 256 clusters around the fullest bins.
//      Shares are in units of 1/100,000 of the image, count x 100000 div N
//      in 64 bits, so images of fewer than 200 pixels are classified too.
//      1-bit images are monochrome and 8-bit images greyscale whatever
//      their colour tables.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "dibproc/tone_support.h"

using namespace anpr::dibproc;

namespace {

// Page-type clustering: bins, rounds, and the thresholds in share units.
constexpr int32_t page_bins = 4096;
constexpr int32_t page_rounds = 256;
constexpr int64_t share_unit = 100000;  // the whole image
constexpr int64_t smallest_cluster = 2;
constexpr int64_t dominant_share = 80000;
constexpr int64_t ink_share = 120;
constexpr int32_t ink_distance = 100;

std::unique_ptr<TDIB> plane_image(int32_t width, int32_t height, int32_t xres, int32_t yres) {
    auto out = std::make_unique<TDIB>();
    out->New(width, height, pf8bit, xres, yres);
    return out;
}

std::unique_ptr<TDIB> channel(const TDIB &image, int32_t byte_index) {
    require_bits(image, 24);
    const int32_t W = int32_t(image.GetWidth()), H = int32_t(image.GetHeight());
    auto out = plane_image(W, H, image.GetXResolution(), image.GetYResolution());
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t *in = image.LineBits()[y];
        uint8_t *row = out->LineBits()[y];
        for (int32_t x = 0; x < W; ++x) row[x] = in[3 * x + byte_index];
    }
    return out;
}

struct unit_table {
    double v[256];
    unit_table() {
        for (int i = 0; i < 256; ++i) v[i] = i / 255.0;
    }
};

uint8_t hue_of(const unit_table &u, const uint8_t *px) {
    const double b = u.v[px[0]], g = u.v[px[1]], r = u.v[px[2]];
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    if (mx == mn) return 0;
    const double delta = mx - mn;
    double h;
    if (mx == r)
        h = (g - b) / delta;
    else if (mx == g)
        h = (b - r) / delta + 2;
    else
        h = (r - g) / delta + 4;
    h /= 6;
    if (h < 0) h += 1;
    return clamp_byte(std::nearbyint(h * 255));
}

uint8_t saturation_of(const unit_table &u, const uint8_t *px) {
    const double b = u.v[px[0]], g = u.v[px[1]], r = u.v[px[2]];
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    if (mx == mn) return 0;
    const double l = (mx + mn) / 2;
    const double s = l >= 0.5 ? (mx - mn) / (2 - mx - mn) : (mx - mn) / (mx + mn);
    return clamp_byte(std::nearbyint(s * 255));
}

int32_t bin_r(int64_t i) {
    return int32_t(i >> 8);
}
int32_t bin_g(int64_t i) {
    return int32_t((i >> 4) & 15);
}
int32_t bin_b(int64_t i) {
    return int32_t(i & 15);
}

}  // namespace

std::unique_ptr<TDIB> TDIB::GetRedChannel() const {
    return channel(*this, 2);
}
std::unique_ptr<TDIB> TDIB::GetGreenChannel() const {
    return channel(*this, 1);
}
std::unique_ptr<TDIB> TDIB::GetBlueChannel() const {
    return channel(*this, 0);
}

std::unique_ptr<TDIB> TDIB::GetHue() const {
    require_bits(*this, 24);
    const unit_table u;
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    auto out = plane_image(W, H, GetXResolution(), GetYResolution());
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t *in = FLinesBits[y];
        uint8_t *row = out->LineBits()[y];
        for (int32_t x = 0; x < W; ++x) row[x] = hue_of(u, in + 3 * x);
    }
    return out;
}

std::unique_ptr<TDIB> TDIB::GetHueByte() const {
    require_bits(*this, 24);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    auto out = plane_image(W, H, GetXResolution(), GetYResolution());
    for (int32_t y = 0; y < H; ++y) {
        uint8_t *row = out->LineBits()[y];
        for (int32_t x = 0; x < W; ++x) row[x] = clamp_byte(std::nearbyint(GetPixelHSL(x, y).Hue * 255));
    }
    return out;
}

std::unique_ptr<TDIB> TDIB::GetSaturation(int32_t XStep, int32_t YStep) const {
    require_bits(*this, 24);
    XStep = std::max(XStep, 1);
    YStep = std::max(YStep, 1);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    const int32_t nw = W / XStep, nh = H / YStep;
    if (nw < 1 || nh < 1) anpr::dib::raise("Image too small !");
    const unit_table u;
    auto out = plane_image(nw, nh, int32_t(std::nearbyint(double(GetXResolution()) / XStep)),
                           int32_t(std::nearbyint(double(GetYResolution()) / YStep)));
    for (int32_t j = 0; j < nh; ++j) {
        const uint8_t *in = FLinesBits[j * YStep];
        uint8_t *row = out->LineBits()[j];
        for (int32_t i = 0; i < nw; ++i) row[i] = saturation_of(u, in + 3 * size_t(i) * size_t(XStep));
    }
    return out;
}

TPageType TDIB::GetPageType(double MinColorPercent) const {
    require_image(*this);
    if (GetBitCount() == 1) return ptMonochrome;
    if (GetBitCount() == 8) return ptGrayscale;
    if (!std::isfinite(MinColorPercent)) anpr::dib::raise(msg_invalid_argument);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    const int64_t n = int64_t(W) * H;
    std::vector<int64_t> hist(page_bins, 0);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const uint32_t c = GetPixelRGB(x, y);
            const uint32_t b = c & 0xFF, g = (c >> 8) & 0xFF, r = (c >> 16) & 0xFF;
            ++hist[size_t((r >> 4) * 256 + (g >> 4) * 16 + (b >> 4))];
        }
    struct cluster {
        int64_t seed;
        int64_t share;
    };
    std::vector<cluster> clusters;
    for (int32_t round = 0; round < page_rounds; ++round) {
        const auto top = std::max_element(hist.begin(), hist.end());
        const int64_t bin = top - hist.begin();
        const int64_t share = *top * share_unit / n;
        *top = 0;
        bool joined = false;
        for (cluster &c : clusters)
            if (std::abs(bin_r(bin) - bin_r(c.seed)) <= 1 && std::abs(bin_g(bin) - bin_g(c.seed)) <= 1 &&
                std::abs(bin_b(bin) - bin_b(c.seed)) <= 1) {
                c.share += share;
                joined = true;
                break;
            }
        if (joined) continue;
        if (share < smallest_cluster) break;
        clusters.push_back({bin, share});
    }
    if (clusters.empty()) return ptEmpty;
    int64_t colour = 0;
    for (const cluster &c : clusters) {
        const int32_t r = bin_r(c.seed), g = bin_g(c.seed), b = bin_b(c.seed);
        const int32_t m = (r + g + b) / 3;
        const int32_t spread = (r - m) * (r - m) + (g - m) * (g - m) + (b - m) * (b - m);
        if (spread >= MinColorPercent * 5 / 100) colour += c.share;
    }
    if (colour > std::nearbyint(MinColorPercent * 1000)) return ptColor;
    const cluster &first = clusters.front();
    if (first.share <= dominant_share) return ptGrayscale;
    for (size_t i = 1; i < clusters.size(); ++i) {
        const cluster &c = clusters[i];
        const int32_t dr = bin_r(c.seed) - bin_r(first.seed), dg = bin_g(c.seed) - bin_g(first.seed),
                      db = bin_b(c.seed) - bin_b(first.seed);
        if (c.share > ink_share && dr * dr + dg * dg + db * db > ink_distance) return ptMonochrome;
    }
    return ptEmpty;
}
