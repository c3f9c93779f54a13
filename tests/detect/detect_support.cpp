// Fixtures of the localisation tests: region items and small 16-bit images
// drawn in code (see detect_support.h).

#include "detect/detect_support.h"

namespace anpr_test {

// A count of -1 or below gives half the box area, for example 100 for a 10 x 20 box. The centre
// uses integer division, so a box 0..9 gets its top and bottom points at column 4.
anpr::region_item make_item(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t cls, uint16_t value,
                            int32_t count) {
    anpr::region_item it;
    it.x0 = x0;
    it.y0 = y0;
    it.x1 = x1;
    it.y1 = y1;
    it.class_code = cls;
    it.value = value;
    it.pixel_count = count >= 0 ? count : (x1 - x0 + 1) * (y1 - y0 + 1) / 2;
    const int32_t cx = (x0 + x1) / 2;
    const int32_t cy = (y0 + y1) / 2;
    it.topmost = {cx, y0};
    it.bottommost = {cx, y1};
    it.leftmost = {x0, cy};
    it.rightmost = {x1, cy};
    return it;
}

// Pixels outside the image are skipped, so rectangles that run over an edge draw only their inside
// part, as the tests that start rows at negative x rely on.
void image16::fill_rect(int32_t x0, int32_t y0, int32_t w, int32_t h, uint16_t v) {
    for (int32_t y = y0; y < y0 + h; ++y)
        for (int32_t x = x0; x < x0 + w; ++x)
            if (x >= 0 && y >= 0 && x < width && y < height) at(x, y) = v;
}

// The four bars overlap at the corners, which are simply written twice.
void image16::ring(int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t t, uint16_t v) {
    fill_rect(x0, y0, w, t, v);
    fill_rect(x0, y0 + h - t, w, t, v);
    fill_rect(x0, y0, t, h, v);
    fill_rect(x0 + w - t, y0, t, h, v);
}

// There is no right-hand stroke, so the glyph encloses no background.
void image16::open_glyph(int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t t, uint16_t v) {
    fill_rect(x0, y0, w, t, v);
    fill_rect(x0, y0 + h - t, w, t, v);
    fill_rect(x0, y0, t, h, v);
}

// Glyph k starts at x0 + k * (w + gap); for example w 10 and gap 4 give starts 14 apart.
void image16::glyph_row(int32_t n, int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t gap, uint16_t v,
                        int32_t t) {
    for (int32_t k = 0; k < n; ++k) open_glyph(x0 + k * (w + gap), y0, w, h, t, v);
}

void image16::ring_row(int32_t n, int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t gap, uint16_t v,
                       int32_t t) {
    for (int32_t k = 0; k < n; ++k) ring(x0 + k * (w + gap), y0, w, h, t, v);
}

}  // namespace anpr_test
