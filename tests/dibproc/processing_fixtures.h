// Small images drawn in code for the tests of the filters, edge maps,
// colour planes, bilevel morphology and geometry of the image library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "anpr_dib.h"
#include "pixel_fixtures.h"
#include "tone_fixtures.h"

namespace proctest {

// An 8-bit grey image of `width` columns holding `pixels` row by row from
// the top (the height follows from the count).
inline void grey(TDIB &image, int32_t width, const std::vector<int> &pixels, int32_t dpi = 72) {
    const int32_t height = int32_t(pixels.size() / size_t(width));
    image.New(width, height, pf8bit, dpi, dpi);
    for (size_t i = 0; i < pixels.size(); ++i)
        image.SetPixelValue(int32_t(i % size_t(width)), int32_t(i / size_t(width)), uint32_t(pixels[i]));
}

inline void flat(TDIB &image, int32_t width, int32_t height, uint8_t value, TPixelFormat format = pf8bit) {
    image.New(width, height, format, 72, 72);
    image.FillAll(value);
}

// The pixel values row by row from the top.
inline std::vector<int> values(const TDIB &image) {
    std::vector<int> v;
    for (int32_t y = 0; y < int32_t(image.GetHeight()); ++y)
        for (int32_t x = 0; x < int32_t(image.GetWidth()); ++x) v.push_back(int(image.GetPixelValue(x, y)));
    return v;
}

// A 1-bit image with the standard table (0 black, 1 white) from rows of
// '#' (black) and '.' (white).
inline void mono(TDIB &image, const std::vector<std::string> &rows) {
    image.New(int32_t(rows[0].size()), int32_t(rows.size()), pf1bit, 72, 72);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            image.SetPixelValue(int32_t(x), int32_t(y), rows[y][x] == '#' ? 0u : 1u);
}

// The rows of a 1-bit image as '#' (the black value) and '.'.
inline std::vector<std::string> mono_rows(const TDIB &image) {
    return pixel_fixtures::rows_of(image);
}

// 24-bit colours as (red, green, blue).
struct rgb {
    int r, g, b;
    bool operator==(const rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};
inline void put(TDIB &image, int32_t x, int32_t y, rgb c) {
    image.SetPixelRGB(x, y, uint32_t(c.b) | uint32_t(c.g) << 8 | uint32_t(c.r) << 16);
}
inline rgb get(const TDIB &image, int32_t x, int32_t y) {
    const uint32_t v = image.GetPixelRGB(x, y);
    return rgb{int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)};
}
inline void colour(TDIB &image, int32_t width, int32_t height, rgb c) {
    image.New(width, height, pf24bit, 72, 72);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) put(image, x, y, c);
}

// Runs f and expects EDIBError with exactly this message.
using tonetest::expect_error;

}  // namespace proctest

namespace proctest {

// Fills every pixel with values of a fixed pseudo-random sequence (each
// value limited to `mask`).
inline void scramble(TDIB &image, uint32_t seed, uint32_t mask) {
    for (int32_t y = 0; y < int32_t(image.GetHeight()); ++y)
        for (int32_t x = 0; x < int32_t(image.GetWidth()); ++x) {
            seed = seed * 1664525u + 1013904223u;
            image.SetPixelValue(x, y, (seed >> 8) & mask);
        }
}

}  // namespace proctest
