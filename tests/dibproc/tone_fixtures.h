// Small images drawn in code for the tests of the tone, threshold, crop,
// border and arithmetic routines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "anpr_dib.h"

namespace tonetest {

// An 8-bit grey image (grey-ramp table) holding `pixels` row by row from the
// top; an empty vector leaves it 0.
inline void make8(TDIB &image, int32_t width, int32_t height, const std::vector<uint8_t> &pixels = {},
                  int32_t dpi = 0) {
    image.New(width, height, pf8bit, dpi, dpi);
    for (size_t i = 0; i < pixels.size(); ++i)
        image.SetPixelValue(int32_t(i % size_t(width)), int32_t(i / size_t(width)), pixels[i]);
}

inline void fill8(TDIB &image, int32_t width, int32_t height, uint8_t value, int32_t dpi = 0) {
    image.New(width, height, pf8bit, dpi, dpi);
    image.FillAll(value);
}

// A 1-bit image (entry 0 black, entry 1 white), all white unless `bits`
// (row by row, '1' set, '0' clear) says otherwise.
inline void make1(TDIB &image, int32_t width, int32_t height, const std::string &bits = {}, int32_t dpi = 0) {
    image.New(width, height, pf1bit, dpi, dpi);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            size_t i = size_t(y) * size_t(width) + size_t(x);
            image.SetPixelValue(x, y, bits.empty() ? 1u : uint32_t(bits[i] == '1'));
        }
}

// A 24-bit image filled with one colour (red, green, blue).
inline void make24(TDIB &image, int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b) {
    image.New(width, height, pf24bit, 0, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image.SetPixelRGB(x, y, uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16);
}

// The pixel values row by row from the top.
inline std::vector<uint32_t> values(const TDIB &image) {
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < int32_t(image.GetHeight()); ++y)
        for (int32_t x = 0; x < int32_t(image.GetWidth()); ++x) v.push_back(image.GetPixelValue(x, y));
    return v;
}

// Runs f and expects EDIBError with exactly this message.
inline void expect_error(const std::string &message, const std::function<void()> &f) {
    try {
        f();
        ADD_FAILURE() << "no error, expected \"" << message << "\"";
    } catch (const EDIBError &e) {
        EXPECT_EQ(message, e.what());
    }
}

}  // namespace tonetest
