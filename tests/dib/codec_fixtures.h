// Image files written directly with the codec libraries, to feed the
// loaders forms that the savers never produce.
#pragma once

#include <cstdint>
#include <vector>

namespace dibtest {

struct png_fixture {
    uint32_t width = 3, height = 2;
    int color_type = 0;  // PNG_COLOR_TYPE_*
    int depth = 8;
    bool interlaced = false;
    bool phys = false;
    uint32_t ppm_x = 0, ppm_y = 0;
    std::vector<uint8_t> palette;  // r, g, b triples
    std::vector<uint8_t> rows;     // packed rows as PNG stores them, top first
};
std::vector<uint8_t> write_png(const png_fixture &f);

struct gif_fixture {
    int screen_w = 4, screen_h = 4;
    int background = 0;
    std::vector<uint8_t> global_table;  // r, g, b triples; empty = none
    std::vector<uint8_t> local_table;
    int left = 0, top = 0, width = 4, height = 4;
    bool interlaced = false;
    std::vector<uint8_t> pixels;  // width x height indices, top row first
};
std::vector<uint8_t> write_gif(const gif_fixture &f);

struct jpeg_fixture {
    int width = 16, height = 8;
    int components = 3;  // 1 grey, 3 RGB, 4 CMYK
    int density_unit = 0, x_density = 1, y_density = 1;
    bool adobe = false;           // write an Adobe marker (CMYK stored inverted)
    std::vector<uint8_t> pixels;  // width x height x components
};
std::vector<uint8_t> write_jpeg(const jpeg_fixture &f);

}  // namespace dibtest
