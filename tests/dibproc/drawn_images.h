// Small images drawn in code for the analysis tests: a picture is a list of
// text rows, '#' black and '.' white (1 bit), or a table of grey levels.
#pragma once

#include <string>
#include <vector>

#include "anpr_dib.h"
#include "pixel_fixtures.h"

namespace analysis_test {

// A 1-bit image with the standard palette (0 black, 1 white) from text rows.
inline void draw_mono(TDIB &image, const std::vector<std::string> &rows) {
    const int32_t h = int32_t(rows.size()), w = h ? int32_t(rows[0].size()) : 0;
    image.New(w, h, pf1bit, 72, 72);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) image.SetPixelValue(x, y, rows[size_t(y)][size_t(x)] == '#' ? 0 : 1);
}

// An 8-bit grey image from a table of levels.
inline void draw_grey(TDIB &image, const std::vector<std::vector<int>> &rows) {
    const int32_t h = int32_t(rows.size()), w = h ? int32_t(rows[0].size()) : 0;
    image.New(w, h, pf8bit, 72, 72);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) image.SetPixelValue(x, y, uint32_t(rows[size_t(y)][size_t(x)]));
}

// A 1-bit image of the size, every pixel from a function of (x, y): true is
// black.
template <class F>
void draw_mono_fn(TDIB &image, int32_t w, int32_t h, F black) {
    image.New(w, h, pf1bit, 72, 72);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) image.SetPixelValue(x, y, black(x, y) ? 0 : 1);
}

// The picture as text rows: '#' where the pixel is the black value.
using pixel_fixtures::rows_of;

}  // namespace analysis_test
