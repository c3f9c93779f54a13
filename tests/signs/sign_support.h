// Fixtures of the round-sign tests: 16-bit pictures drawn in code (rings,
// bars, digits from the built-in bitmap font).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sign_test {

struct picture16 {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint16_t> px;

    picture16(int32_t w, int32_t h, uint16_t fill) : width(w), height(h), px(std::size_t(w) * h, fill) {}
    uint16_t &at(int32_t x, int32_t y) { return px[std::size_t(y) * width + x]; }
    void set(int32_t x, int32_t y, uint16_t v) {
        if (x >= 0 && y >= 0 && x < width && y < height) at(x, y) = v;
    }
    void fill_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t v);

    // A one-pixel digital circle: the rounded points of r (cos a, sin a) for
    // a fine sweep of angles, except those whose angle (degrees, 0..360) lies
    // in one of the gaps [from, to).
    void thin_ring(double cx, double cy, double r, uint16_t v,
                   const std::vector<std::pair<double, double>> &gaps = {});
    // Every pixel whose centre lies between radii r_in and r_out.
    void thick_ring(double cx, double cy, double r_in, double r_out, uint16_t v,
                    const std::vector<std::pair<double, double>> &gaps = {});
    // A digit of the largest built-in bitmap font, cropped to its ink and
    // scaled (nearest pixel) into the box x0..x0+w-1, y0..y0+h-1.
    void digit(char d, int32_t x0, int32_t y0, int32_t w, int32_t h, uint16_t v);
    // The "1" of a speed disc in the box x0..x0+w-1, y0..y0+h-1: a 6-pixel
    // stroke at the box's right and a flag from its top down to the box's
    // left edge, with no foot (the bitmap font's 1 stands on one; beside two
    // wide zeros the network reads that as a 2).
    void disc_one(int32_t x0, int32_t y0, int32_t w, int32_t h, uint16_t v);
};

}  // namespace sign_test
