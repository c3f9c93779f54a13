// The grey weight tables of the image library (red 0.30, green 0.59, blue
// 0.11 per entry), shared by pixel access, conversions and processing.
#pragma once

#include <cstdint>

namespace anpr::dib {

extern const uint8_t GrayWeightR[256];
extern const uint8_t GrayWeightG[256];
extern const uint8_t GrayWeightB[256];

// Grey of a colour: red[r] + green[g] + blue[b] (0..254).
inline uint8_t weighted_gray(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint8_t>(GrayWeightR[r] + GrayWeightG[g] + GrayWeightB[b]);
}

}  // namespace anpr::dib
