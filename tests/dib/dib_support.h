// Helpers shared by the image-library tests: images drawn in code, BMP files
// written byte by byte, and comparisons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "anpr_dib.h"

namespace dibtest {

// An image of the depth (1, 4, 8, 16, 24, 32) with a random colour table
// (for 8 bits or less) and random pixels, from a fixed seed.
void make_random(TDIB &image, int bits, int32_t width, int32_t height, uint32_t seed);
// A smooth colour picture (gradients), which JPEG keeps well.
void make_smooth(TDIB &image, int32_t width, int32_t height);

// The colour (blue + green x 256 + red x 65536) of a pixel of any depth.
uint32_t color_at(const TDIB &image, int32_t x, int32_t y);

std::vector<uint8_t> save_bmp(TDIB &image);
std::vector<uint8_t> save_png(TDIB &image);
std::vector<uint8_t> save_gif(TDIB &image);
std::vector<uint8_t> save_jpeg(TDIB &image, bool progressive = false, uint8_t quality = 80);

// Loads bytes through LoadFromStream; answers the format code.
int32_t load(TDIB &image, const std::vector<uint8_t> &bytes);

// A BMP file assembled field by field.
struct bmp_layout {
    uint32_t header_size = 40;
    int32_t width = 4;
    int32_t height = 2;
    uint16_t planes = 1;
    uint16_t bits = 8;
    uint32_t compression = 0;
    uint32_t colors_used = 0;
    int32_t xppm = 0, yppm = 0;
    std::vector<uint32_t> masks;  // written inside a long header or after a 40-byte one
    std::vector<uint8_t> table;   // colour-table bytes as written
    std::vector<uint8_t> pixels;  // pixel bytes as written
    uint32_t gap = 0;             // bytes between table and pixels
    int64_t off_bits = -1;        // -1: computed
    int64_t file_size = -1;       // -1: computed
};
std::vector<uint8_t> build_bmp(const bmp_layout &layout);

void put16(std::vector<uint8_t> &b, size_t at, uint16_t v);
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v);
uint32_t get32be(const std::vector<uint8_t> &b, size_t at);

std::string temp_path(const std::string &name);

}  // namespace dibtest
