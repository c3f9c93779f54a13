// Binary character bitmaps: shape operations and degradations.
//
// Notes
//   1. Components are 8-connected, as the library's labeller counts them.
//   2. Degradations imitate what binarisation and the trimming steps leave
//      on real plates: one-pixel stroke growth or loss, stray pixels, short
//      spurs on the outline, thin breaks across strokes, rows cut by the
//      plate's top or bottom line, columns cut by the column trim.
#include "bitmap_ops.h"

#include <algorithm>
#include <cmath>

namespace train {

int bitmap::ink() const {
    int n = 0;
    for (uint8_t v : px) n += v != 0;
    return n;
}

box ink_bounds(const bitmap &b) {
    // The box starts inverted (x1 < x0), so a bitmap without ink returns an empty box.
    box r{b.w, b.h, -1, -1};
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x)
            if (b.at(x, y)) {
                r.x0 = std::min(r.x0, x);
                r.x1 = std::max(r.x1, x);
                r.y0 = std::min(r.y0, y);
                r.y1 = std::max(r.y1, y);
            }
    return r;
}

bitmap crop(const bitmap &b, const box &r) {
    // Cells are read through at(), so any part of r outside b comes out as background.
    if (r.empty()) return bitmap();
    bitmap out(r.width(), r.height());
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) out.set(x, y, b.at(r.x0 + x, r.y0 + y));
    return out;
}

// This is a plus-shaped neighbourhood. at() reads outside cells as 0, so ink cannot grow past the
// frame, and erode clears any ink touching the border.
bitmap dilate(const bitmap &b) {
    bitmap out(b.w, b.h);
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x)
            out.set(x, y, b.at(x, y) || b.at(x - 1, y) || b.at(x + 1, y) || b.at(x, y - 1) || b.at(x, y + 1));
    return out;
}

bitmap erode(const bitmap &b) {
    bitmap out(b.w, b.h);
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x)
            out.set(x, y, b.at(x, y) && b.at(x - 1, y) && b.at(x + 1, y) && b.at(x, y - 1) && b.at(x, y + 1));
    return out;
}

// The fill is depth-first with an explicit stack. A pixel is labelled when pushed, so it is pushed
// only once. Ids follow the raster order of each component's first pixel, and sizes[id] is that
// component's count.
std::vector<int> label_components(const bitmap &b, std::vector<int> &label) {
    label.assign(b.px.size(), -1);
    std::vector<int> sizes;
    std::vector<int> stack;
    for (int start = 0; start < static_cast<int>(b.px.size()); ++start) {
        if (!b.px[start] || label[start] >= 0) continue;
        const int id = static_cast<int>(sizes.size());
        int size = 0;
        stack.push_back(start);
        label[start] = id;
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            ++size;
            const int px = p % b.w, py = p / b.w;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = px + dx, ny = py + dy;
                    if (nx < 0 || ny < 0 || nx >= b.w || ny >= b.h) continue;
                    const int q = ny * b.w + nx;
                    if (b.px[q] && label[q] < 0) {
                        label[q] = id;
                        stack.push_back(q);
                    }
                }
        }
        sizes.push_back(size);
    }
    return sizes;
}

int count_components(const bitmap &b, int min_size) {
    std::vector<int> label;
    int n = 0;
    for (int s : label_components(b, label)) n += s >= min_size;
    return n;
}

// Example: with fraction 0.3 and a largest component of 100 pixels, components of 30 or more
// survive. An inkless bitmap gives a blank one of the same size.
bitmap keep_main_components(const bitmap &b, double fraction) {
    std::vector<int> label;
    const std::vector<int> sizes = label_components(b, label);
    bitmap out(b.w, b.h);
    if (sizes.empty()) return out;
    const int largest = *std::max_element(sizes.begin(), sizes.end());
    for (size_t i = 0; i < b.px.size(); ++i)
        if (label[i] >= 0 && sizes[label[i]] >= fraction * largest) out.px[i] = 1;
    return out;
}

// Each output cell spans sx by sy source cells. cover is the inked area overlapping it, and its
// share of the span is compared with level. Example: halving 10x10 to 5x5 gives 2x2 spans; three
// inked cells give 0.75, which is ink at level 0.5.
bitmap scale_area(const bitmap &b, int nw, int nh, double level) {
    if (b.empty() || nw <= 0 || nh <= 0) return bitmap();
    bitmap out(nw, nh);
    const double sx = static_cast<double>(b.w) / nw, sy = static_cast<double>(b.h) / nh;
    for (int y = 0; y < nh; ++y) {
        const double fy0 = y * sy, fy1 = (y + 1) * sy;
        for (int x = 0; x < nw; ++x) {
            const double fx0 = x * sx, fx1 = (x + 1) * sx;
            double cover = 0.0;
            // The span runs from the floor of fy0 to the ceiling of fy1, capped at the bitmap's
            // height; partly covered rows count by their overlap oy.
            for (int yy = static_cast<int>(fy0); yy < std::min(b.h, static_cast<int>(std::ceil(fy1))); ++yy) {
                const double oy = std::min(fy1, yy + 1.0) - std::max(fy0, static_cast<double>(yy));
                for (int xx = static_cast<int>(fx0); xx < std::min(b.w, static_cast<int>(std::ceil(fx1)));
                     ++xx) {
                    if (!b.at(xx, yy)) continue;
                    const double ox = std::min(fx1, xx + 1.0) - std::max(fx0, static_cast<double>(xx));
                    cover += ox * oy;
                }
            }
            out.set(x, y, cover / (sx * sy) > level);
        }
    }
    return out;
}

void add_spurs(bitmap &b, sample_rng &rng, int count) {
    // The spur length is up to an eighth of... no: up to h/12 pixels, and at least 2.
    const int size = std::max(2, b.h / 12);
    for (int n = 0; n < count; ++n) {
        // Find an outline pixel, then grow a short spur outwards.
        for (int tries = 0; tries < 50; ++tries) {
            const int x = rng.range(0, b.w - 1), y = rng.range(0, b.h - 1);
            if (!b.at(x, y)) continue;
            const int dir = rng.range(0, 3);
            const int dx = dir == 0 ? 1 : dir == 1 ? -1 : 0;
            const int dy = dir == 2 ? 1 : dir == 3 ? -1 : 0;
            if (b.at(x + dx, y + dy)) continue;
            const int len = rng.range(1, size);
            for (int k = 1; k <= len; ++k) b.set(x + dx * k, y + dy * k, 1);
            break;
        }
    }
}

void break_strokes(bitmap &b, sample_rng &rng) {
    // A thin background line across the glyph, mostly horizontal or vertical.
    const double angle = rng.uniform(0.0, pi);
    const double cx = rng.uniform(0.25, 0.75) * b.w, cy = rng.uniform(0.2, 0.8) * b.h;
    const double ux = std::cos(angle), uy = std::sin(angle);
    const int reach = std::max(b.w, b.h);
    // Bitmaps over 40 rows get a second line, offset one pixel perpendicular to the direction
    // (-uy, ux).
    const int thick = b.h > 40 ? 2 : 1;
    for (int t = -reach; t <= reach; ++t)
        for (int k = 0; k < thick; ++k)
            b.set(static_cast<int>(std::lround(cx + t * ux - k * uy)),
                  static_cast<int>(std::lround(cy + t * uy + k * ux)), 0);
}

// Flips are made in place, so pixels later in raster order see earlier flips. Since at() reads
// outside as 0, ink on the border always qualifies as an edge.
void flip_speckles(bitmap &b, sample_rng &rng, double rate) {
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) {
            if (!rng.chance(rate)) continue;
            // Speckles stick to strokes: flip only pixels next to an edge.
            const uint8_t v = b.at(x, y);
            if (b.at(x - 1, y) != v || b.at(x + 1, y) != v || b.at(x, y - 1) != v || b.at(x, y + 1) != v)
                b.set(x, y, !v);
        }
}

bitmap column_window(const bitmap &b, int x0, int width) {
    if (width <= 0) return bitmap();
    // The box may run past the bitmap's columns; those columns come out blank.
    const bitmap w = crop(b, box{x0, 0, x0 + width - 1, b.h - 1});
    const box ink = ink_bounds(w);
    // Only rows are trimmed to the ink; the width stays as asked. A window with no ink gives an
    // empty bitmap.
    return ink.empty() ? bitmap() : crop(w, box{0, ink.y0, w.w - 1, ink.y1});
}

bitmap clip_edges(const bitmap &b, sample_rng &rng, int max_rows, int max_cols) {
    box r = ink_bounds(b);
    if (r.empty()) return b;
    // Rows come off only one side, top or bottom at random, while columns come off both. If the
    // result is under 2 wide or 4 tall, the input is returned unchanged.
    if (max_rows > 0) {
        if (rng.chance(0.5))
            r.y0 += rng.range(0, max_rows);
        else
            r.y1 -= rng.range(0, max_rows);
    }
    if (max_cols > 0) {
        r.x0 += rng.range(0, max_cols);
        r.x1 -= rng.range(0, max_cols);
    }
    if (r.empty() || r.width() < 2 || r.height() < 4) return b;
    return crop(b, r);
}

bool is_narrow(const bitmap &glyph, int width) {
    // Example: with width 16, a glyph 10 wide is narrow (16 >= 16) and one 11 wide is not.
    return glyph.w > 0 && glyph.w * 1.6 <= width;
}

bitmap pad_narrow(const bitmap &glyph, int width) {
    if (!is_narrow(glyph, width)) return glyph;
    double sum = 0.0;
    int n = 0;
    for (int y = 0; y < glyph.h; ++y)
        for (int x = 0; x < glyph.w; ++x)
            if (glyph.at(x, y)) {
                sum += x;
                ++n;
            }
    if (n == 0) return glyph;
    // The centroid is truncated. The clamp keeps the whole glyph inside the box. Example: width
    // 20, glyph 8 wide, centroid 3 give shift 7, within [0, 12].
    const int centroid = static_cast<int>(sum / n);
    int shift = width / 2 - centroid;
    shift = std::clamp(shift, 0, width - glyph.w);
    bitmap out(width, glyph.h);
    for (int y = 0; y < glyph.h; ++y)
        for (int x = 0; x < glyph.w; ++x) out.set(x + shift, y, glyph.at(x, y));
    return out;
}

double middle_half_mean(std::vector<double> values, double fallback) {
    if (values.empty()) return fallback;
    std::sort(values.begin(), values.end());
    double sum = 0.0;
    int n = 0;
    // Sorted indices from n/4 up to but not including 3n/4 are averaged; for n=8 that is indices 2
    // to 5. With one value, no index is taken and that value is returned.
    for (size_t i = values.size() / 4; i < values.size() * 3 / 4; ++i, ++n) sum += values[i];
    return n ? sum / n : values[values.size() / 2];
}

std::vector<uint16_t> to_grey(const bitmap &b) {
    std::vector<uint16_t> g(b.px.size());
    for (size_t i = 0; i < g.size(); ++i) g[i] = b.px[i] ? 0 : 255;
    return g;
}

}  // namespace train
