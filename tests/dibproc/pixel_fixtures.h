// Images drawn in code for the counter, profile, drawing and shape tests:
// 1-bit pictures from text rows ('#' black, '.' white), grey pictures from
// tables of levels, uniform colour pictures, and the reverse readings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "anpr_dib.h"

namespace pixel_fixtures {

// A 1-bit image with New's palette (0 black, 1 white); with inverted true
// the palette is swapped (0 white, 1 black) and the bits follow, so the
// picture looks the same.
inline void mono(TDIB &image, const std::vector<std::string> &rows, bool inverted = false) {
    const int32_t h = int32_t(rows.size()), w = int32_t(rows.at(0).size());
    image.New(w, h, pf1bit, 300, 300);
    if (inverted) {
        image.SetPaletteEntry(0, 0xFFFFFF);
        image.SetPaletteEntry(1, 0x000000);
    }
    const uint32_t black = inverted ? 1 : 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image.SetPixelValue(x, y, rows[size_t(y)][size_t(x)] == '#' ? black : 1 - black);
}

inline void grey(TDIB &image, const std::vector<std::vector<int>> &rows) {
    const int32_t h = int32_t(rows.size()), w = int32_t(rows.at(0).size());
    image.New(w, h, pf8bit, 300, 300);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) image.SetPixelValue(x, y, uint32_t(rows[size_t(y)][size_t(x)]));
}

inline void uniform_grey(TDIB &image, int32_t w, int32_t h, int level) {
    image.New(w, h, pf8bit, 300, 300);
    image.FillAll(uint8_t(level));
}

// A 24-bit image of one colour (red, green, blue).
inline void uniform_rgb(TDIB &image, int32_t w, int32_t h, int r, int g, int b) {
    image.New(w, h, pf24bit, 300, 300);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image.SetPixelRGB(x, y, uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16);
}

// The picture as text rows: '#' where the pixel is the black value.
inline std::vector<std::string> rows_of(const TDIB &image) {
    std::vector<std::string> rows;
    const uint32_t black = uint32_t(image.GetBlackValue());
    for (int32_t y = 0; y < int32_t(image.GetHeight()); ++y) {
        std::string r;
        for (int32_t x = 0; x < int32_t(image.GetWidth()); ++x)
            r += image.GetPixelValue(x, y) == black ? '#' : '.';
        rows.push_back(r);
    }
    return rows;
}

inline std::vector<std::vector<int>> levels_of(const TDIB &image) {
    std::vector<std::vector<int>> rows;
    for (int32_t y = 0; y < int32_t(image.GetHeight()); ++y) {
        std::vector<int> r;
        for (int32_t x = 0; x < int32_t(image.GetWidth()); ++x) r.push_back(int(image.GetPixelValue(x, y)));
        rows.push_back(r);
    }
    return rows;
}

// Takes a library array of n entries into a vector and frees it.
inline std::vector<int32_t> take(PIntArray a, int32_t n) {
    std::vector<int32_t> v(a, a + n);
    TDIB::FreeHist(a);
    return v;
}

}  // namespace pixel_fixtures
