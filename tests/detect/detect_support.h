// Fixtures of the localisation tests: region items and small images drawn
// in code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imgproc/region_item.h"

namespace anpr_test {

// An item of box (x0, y0, x1, y1), its extreme points on the box edges
// (top and bottom at the horizontal centre), pixel count count (-1: the
// box area / 2), class and value.
anpr::region_item make_item(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t cls = 0,
                            uint16_t value = 0, int32_t count = -1);

struct image16 {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint16_t> pixels;

    image16(int32_t w, int32_t h, uint16_t fill) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
    uint16_t &at(int32_t x, int32_t y) { return pixels[std::size_t(y) * width + x]; }
    void fill_rect(int32_t x0, int32_t y0, int32_t w, int32_t h, uint16_t v);
    // A rectangular ring of thickness t: a character-like blob (fill about half).
    void ring(int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t t, uint16_t v);
    // A "C": left stroke, top and bottom bars of thickness t, open on the
    // right (no enclosed background, so no light blob inside).
    void open_glyph(int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t t, uint16_t v);
    void glyph_row(int32_t n, int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t gap, uint16_t v,
                   int32_t t = 2);
    // A row of n rings of w x h, gap pixels apart, starting at (x0, y0).
    void ring_row(int32_t n, int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t gap, uint16_t v,
                  int32_t t = 2);
};

}  // namespace anpr_test
