// TDIB: gradients, edge tests and difference measures.
//
// Operations
//   Gradients      Sobel
//   Edges          IsEdge, ExpandEdge
//   Measures       Activity, MyFilter, GraySimilarity
//
// Notes
//   1. Sobel needs an 8-bit image and 8-bit targets of its size; a missing
//      neighbour row or column is stood in for by the edge one.  Directions
//      are 0..255, 64 codes per quadrant, from an arctangent table of 257
//      entries: 0 points right (dark to light left to right), 64 down, 128
//      left, 192 up.  A pixel without gradient keeps the code of its left
//      neighbour (0 in the first column).
//   2. The pseudo image places each pixel inside the band of its magnitude
//      class c (4c^2 .. 4(c + 1)^2 - 1, the last band starting at 192):
//      B[c] + A[c] x d div 256, so magnitude and direction read together.
//   3. ExpandEdge reflects through a mirror of period 2n (edge repeated) or
//      2n - 2 (edge not repeated), so any depth works, even one larger than
//      the image.  24- and 32-bit pixels enter as their weighted grey.  The
//      constant modes write 0 (zero_expand 1) or -zero_expand limited to
//      0..255 (zero_expand negative).  The depth must be 0..max_window_side.
//   4. Activity of an image without any activity is all zeros (the largest
//      activity is 0: nothing to scale).  Values are scaled in integers,
//      activity x 255 div largest, so the most active pixel is exactly 255.
//   5. MyFilter limits every intermediate value to 0..255; storing the low
//      byte of a difference beyond +-127 would turn a steep dark edge into a
//      light one.
//   6. GraySimilarity carries the sums and the bound in 64 bits (comparing
//      only their low 32 bits makes the score meaningless above about
//      130,000 pixels).  Template must be an 8-bit image at least as large
//      as this 8-bit image.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "dibproc/filter_support.h"
#include "dibproc/tone_support.h"

using namespace anpr::dibproc;

namespace {

struct direction_table {
    uint8_t t[257];
    direction_table() {
        const double pi = std::acos(-1.0);
        // The small lift keeps atan(1) x 128 / pi at 32 despite rounding.
        for (int i = 0; i <= 256; ++i) t[i] = uint8_t(std::floor(std::atan(i / 256.0) * 128.0 / pi + 1e-9));
    }
};
const direction_table directions;

// Class widths and starts of the pseudo image (note 2).
constexpr uint8_t class_width[8] = {4, 12, 20, 28, 36, 44, 52, 60};
constexpr uint8_t class_start[8] = {0, 4, 16, 36, 64, 100, 144, 192};

uint8_t direction_code(int32_t gx, int32_t gy) {
    const uint8_t *T = directions.t;
    if (gx > 0 && gy >= 0) return gx > gy ? T[256 * gy / gx] : uint8_t(63 - T[256 * gx / gy]);
    if (gx <= 0 && gy > 0)
        return -gx > gy ? uint8_t(127 - T[256 * gy / -gx]) : uint8_t(64 + T[256 * -gx / gy]);
    if (gx < 0 && gy <= 0)
        return -gy < -gx ? uint8_t(128 + T[256 * -gy / -gx]) : uint8_t(191 - T[256 * -gx / -gy]);
    return -gy < gx ? uint8_t(255 - T[256 * -gy / gx]) : uint8_t(192 + T[256 * gx / -gy]);
}

uint8_t magnitude_class(int32_t m) {
    uint8_t c = 0;
    while (c < 7 && 4 * (c + 1) * (c + 1) <= m) ++c;
    return c;
}

void require_target(const TDIB &image, const TDIB &target) {
    require_bits(target, 8);
    if (target.GetWidth() != image.GetWidth() || target.GetHeight() != image.GetHeight())
        anpr::dib::raise("This operation requires same size bitmaps !");
}

// Mirror of index i into 0..n-1 (note 3).
int64_t reflect(int64_t i, int64_t n, bool repeat_edge) {
    if (n == 1) return 0;
    const int64_t period = repeat_edge ? 2 * n : 2 * n - 2;
    int64_t m = i % period;
    if (m < 0) m += period;
    if (m >= n) m = repeat_edge ? period - 1 - m : period - m;
    return m;
}

uint8_t grey_value(const TDIB &image, int32_t x, int32_t y) {
    const int32_t bits = image.GetBitCount();
    if (bits == 24 || bits == 32) return image.GetPixelGray(x, y);
    return uint8_t(image.GetPixelValue(x, y));
}

}  // namespace

void TDIB::Sobel(TDIB &Magnitude, TDIB *Angle, TDIB *Pseudo) const {
    require_bits(*this, 8);
    require_target(*this, Magnitude);
    if (Angle) require_target(*this, *Angle);
    if (Pseudo) require_target(*this, *Pseudo);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t *a = FLinesBits[y > 0 ? y - 1 : 0];
        const uint8_t *c = FLinesBits[y];
        const uint8_t *b = FLinesBits[y < H - 1 ? y + 1 : H - 1];
        uint8_t *mag = Magnitude.LineBits()[y];
        uint8_t *ang = Angle ? Angle->LineBits()[y] : nullptr;
        uint8_t *pse = Pseudo ? Pseudo->LineBits()[y] : nullptr;
        uint8_t d = 0;
        for (int32_t x = 0; x < W; ++x) {
            const int32_t l = x > 0 ? x - 1 : 0, r = x < W - 1 ? x + 1 : W - 1;
            const int32_t gx = (a[r] + 2 * c[r] + b[r]) - (a[l] + 2 * c[l] + b[l]);
            const int32_t gy = (b[l] + 2 * b[x] + b[r]) - (a[l] + 2 * a[x] + a[r]);
            const int32_t m = std::min(std::abs(gx) + std::abs(gy), 255);
            mag[x] = uint8_t(m);
            if (ang) {
                if (gx != 0 || gy != 0)
                    d = direction_code(gx, gy);
                else if (x == 0)
                    d = 0;
                ang[x] = d;
            }
            if (pse) {
                const uint8_t k = magnitude_class(m);
                pse[x] = uint8_t(class_start[k] + class_width[k] * d / 256);
            }
        }
    }
}

bool TDIB::IsEdge(int32_t x, int32_t y) const {
    require_bits(*this, 1);
    RequirePixel(x, y);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    if (x == 0 || y == 0 || x == W - 1 || y == H - 1) return true;
    const uint32_t v = GetPixelValue1Bit(x, y);
    return GetPixelValue1Bit(x + 1, y) != v || GetPixelValue1Bit(x - 1, y) != v ||
           GetPixelValue1Bit(x, y + 1) != v || GetPixelValue1Bit(x, y - 1) != v;
}

std::unique_ptr<TDIB> TDIB::ExpandEdge(int32_t zero_expand, int32_t even_expand, int32_t expand_depth) const {
    require_image(*this);
    if (expand_depth < 0 || expand_depth > max_window_side) anpr::dib::raise(msg_invalid_argument);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    const int32_t d = expand_depth;
    auto out = std::make_unique<TDIB>();
    out->New(W + 2 * d, H + 2 * d, pf8bit, 0, 0);
    const int32_t nw = W + 2 * d, nh = H + 2 * d;
    const bool constant = zero_expand == 1 || zero_expand < 0;
    const uint8_t border = zero_expand == 1 ? 0 : uint8_t(std::min<int64_t>(-int64_t(zero_expand), 255));
    const bool repeat_edge = even_expand != 0;
    for (int32_t v = 0; v < nh; ++v) {
        uint8_t *row = out->LineBits()[v];
        for (int32_t u = 0; u < nw; ++u) {
            const int32_t x = u - d, y = v - d;
            if (x >= 0 && x < W && y >= 0 && y < H)
                row[u] = grey_value(*this, x, y);
            else if (constant)
                row[u] = border;
            else
                row[u] = grey_value(*this, int32_t(reflect(x, W, repeat_edge)),
                                    int32_t(reflect(y, H, repeat_edge)));
        }
    }
    return out;
}

std::unique_ptr<TDIB> TDIB::Activity() const {
    require_image(*this);
    const auto e = ExpandEdge(0, 0, 2);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    std::vector<int32_t> act(size_t(W) * size_t(H));
    int32_t largest = 0;
    uint8_t **E = e->LineBits();
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const int32_t u = x + 2, v = y + 2;
            int32_t s = 0;
            for (int32_t j = -1; j <= 1; ++j)
                for (int32_t i = -1; i <= 1; ++i)
                    s += std::abs(E[v + j][u + i - 1] - E[v + j][u + i + 1]) +
                         std::abs(E[v + j - 1][u + i] - E[v + j + 1][u + i]);
            act[size_t(y) * size_t(W) + size_t(x)] = s;
            if (s > largest) largest = s;
        }
    auto out = std::make_unique<TDIB>();
    out->New(W, H, pf8bit, GetXResolution(), GetYResolution());
    if (largest == 0) return out;
    for (int32_t y = 0; y < H; ++y) {
        uint8_t *row = out->LineBits()[y];
        for (int32_t x = 0; x < W; ++x)
            row[x] = uint8_t(int64_t(act[size_t(y) * size_t(W) + size_t(x)]) * 255 / largest);
    }
    return out;
}

void TDIB::MyFilter() {
    require_bits(*this, 8);
    auto s = Duplicate();
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    uint8_t **P = FLinesBits;
    uint8_t **S = s->LineBits();
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x + 1 < W; ++x) S[y][x] = clamp_byte_i(int32_t(P[y][x]) - P[y][x + 1] + 128);
    for (int32_t y = 0; y + 1 < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            S[y][x] = clamp_byte_i((int32_t(P[y][x]) - P[y + 1][x] + S[y][x] + 128) >> 1);
    Copy(*s);
}

double TDIB::GraySimilarity(const TDIB &Template) const {
    require_bits(*this, 8);
    require_bits(Template, 8);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    if (Template.GetWidth() < GetWidth() || Template.GetHeight() < GetHeight())
        anpr::dib::raise("This operation requires same size bitmaps !");
    std::vector<uint8_t> diff(size_t(W) * size_t(H));
    int64_t sum = 0;
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t *p = FLinesBits[y];
        const uint8_t *t = Template.LineBits()[y];
        for (int32_t x = 0; x < W; ++x) {
            const uint8_t g = clamp_byte_i(int32_t(p[x]) - t[x] + 128);
            diff[size_t(y) * size_t(W) + size_t(x)] = g;
            sum += g;
        }
    }
    const int64_t n = int64_t(W) * H;
    const int64_t mean = sum / n;
    int64_t var = 0;
    for (uint8_t g : diff) var += (g - mean) * (g - mean);
    const int64_t bound = std::max(n * (128 - mean) * (128 - mean), n * mean * mean);
    return 100.0L - (long double)var / bound * 100.0L;
}
