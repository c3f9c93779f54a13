// Fixtures of the round-sign tests (see sign_support.h).
#include "sign_support.h"

#include <algorithm>
#include <cmath>

#include "diag/bitmap_font.h"

namespace sign_test {

namespace {

// Degrees are turned to radians with this value in both ring drawers.
constexpr double pi = 3.14159265358979323846;

// Each gap is a half-open range [first, second) in degrees; with no gaps every angle is drawn.
bool in_gap(double deg, const std::vector<std::pair<double, double>> &gaps) {
    for (const auto &g : gaps)
        if (deg >= g.first && deg < g.second) return true;
    return false;
}

}  // namespace

// Both corners are inclusive, and set() drops pixels outside the picture; x0 > x1 or y0 > y1 draws
// nothing.
void picture16::fill_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t v) {
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) set(x, y, v);
}

void picture16::thin_ring(double cx, double cy, double r, uint16_t v,
                          const std::vector<std::pair<double, double>> &gaps) {
    // The sweep steps 0.05 degrees, so at radius 57 neighbouring points lie about 0.05 px apart:
    // many land on the same pixel, none leave a hole.
    const int steps = 7200;
    for (int i = 0; i < steps; ++i) {
        const double deg = 360.0 * i / steps;
        if (in_gap(deg, gaps)) continue;
        const double a = deg * pi / 180.0;
        set(static_cast<int32_t>(std::lround(cx + r * std::cos(a))),
            static_cast<int32_t>(std::lround(cy + r * std::sin(a))), v);
    }
}

void picture16::thick_ring(double cx, double cy, double r_in, double r_out, uint16_t v,
                           const std::vector<std::pair<double, double>> &gaps) {
    // Every pixel is tested, so at() needs no bounds check; both radii are inclusive, and r_in 0
    // gives a filled disc.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            if (d < r_in || d > r_out) continue;
            // atan2 returns -180..180; adding 360 to negatives puts the angle on the same 0..360
            // scale as the gaps.
            double deg = std::atan2(y - cy, x - cx) * 180.0 / pi;
            if (deg < 0) deg += 360.0;
            if (!in_gap(deg, gaps)) at(x, y) = v;
        }
}

void picture16::disc_one(int32_t x0, int32_t y0, int32_t w, int32_t h, uint16_t v) {
    constexpr int32_t stroke = 6, flag_rows = 12, flag_width = 4;
    fill_rect(x0 + w - stroke, y0, x0 + w - 1, y0 + h - 1, v);
    for (int32_t dy = 0; dy < flag_rows; ++dy) {
        // The flag slants from the stroke's left edge on the top row to the box's left edge on row
        // 11: for w = 10, xs runs from x0 + 4 at dy 0 to x0 at dy 11.
        const int32_t xs = x0 + (w - stroke) - dy * (w - stroke) / (flag_rows - 1);
        fill_rect(xs, y0 + dy, xs + flag_width - 1, y0 + dy, v);
    }
}

void picture16::digit(char d, int32_t x0, int32_t y0, int32_t w, int32_t h, uint16_t v) {
    const char key[2] = {d, '\0'};
    const int g = anpr::find_glyph(key);
    // An unknown character or an empty box draws nothing.
    if (g < 0 || w <= 0 || h <= 0) return;
    anpr::glyph_mask mask;
    if (!anpr::unpack_glyph(mask, anpr::bitmap_fonts[0][g])) return;
    // Only the largest piece of ink: the face dots its zero, a sign does not.
    const int mw = mask.width, mh = mask.height;
    std::vector<int> piece(static_cast<size_t>(mw) * mh, 0);
    int pieces = 0, best = 0, best_size = 0;
    // An 8-connected flood fill labels each piece of ink with an id from 1; 0 marks pixels not yet
    // labelled.
    for (int start = 0; start < mw * mh; ++start) {
        if (mask.pixels[start] == anpr::glyph_clear || piece[start] != 0) continue;
        const int id = ++pieces;
        std::vector<int> todo{start};
        piece[start] = id;
        int size = 0;
        while (!todo.empty()) {
            const int j = todo.back();
            todo.pop_back();
            ++size;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = j % mw + dx, y = j / mw + dy;
                    if (x < 0 || y < 0 || x >= mw || y >= mh) continue;
                    const int k = y * mw + x;
                    if (mask.pixels[k] != anpr::glyph_clear && piece[k] == 0) {
                        piece[k] = id;
                        todo.push_back(k);
                    }
                }
        }
        // Strictly greater, so on a tie the piece found first in raster order is kept.
        if (size > best_size) {
            best_size = size;
            best = id;
        }
    }
    for (int j = 0; j < mw * mh; ++j)
        if (piece[j] != best) mask.pixels[j] = anpr::glyph_clear;

    int gx0 = mask.width, gx1 = -1, gy0 = mask.height, gy1 = -1;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            if (mask.pixels[y * mask.width + x] != anpr::glyph_clear) {
                gx0 = std::min(gx0, x);
                gx1 = std::max(gx1, x);
                gy0 = std::min(gy0, y);
                gy1 = std::max(gy1, y);
            }
    // No ink left means nothing to draw.
    if (gx1 < 0) return;
    const int gw = gx1 - gx0 + 1, gh = gy1 - gy0 + 1;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Each box pixel samples the glyph at its centre, (x + 0.5) * gw / w, so the index
            // stays below gw: for w = 22 and gw = 11, x = 0 reads column 0 and x = 21 reads column
            // 10.
            const int sx = gx0 + (2 * x + 1) * gw / (2 * w);
            const int sy = gy0 + (2 * y + 1) * gh / (2 * h);
            if (mask.pixels[sy * mask.width + sx] != anpr::glyph_clear) set(x0 + x, y0 + y, v);
        }
}

}  // namespace sign_test
