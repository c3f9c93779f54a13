// The plate candidate as character analysis sees it.
//
// Records
//   plate_image      the binarised crop with its size, its window, its labels,
//                    the text line's top and bottom lines, the character
//                    positions and the character regions to read
// Window
//   window_holds     whether a pixel lies in a window
//
// Notes
//   1. A view: every pointer belongs to the plate reader, which fills the
//      record just before it asks for the characters and keeps what it points
//      at alive until the call returns.  Character analysis never writes
//      through it: the binarised crop stays as the reader left it.
//   2. Region boxes, line rows and the label map's rectangle are all in the
//      crop's coordinates (x = column, y = row of `pixels`).
//   3. `angle` is the plate's tilt in radians; not_computed_angle (or any
//      value that is not finite) is read as 0, never as a real angle.
//   4. The crop is an image-sized buffer shared by every candidate and
//      attempt, and the plate's binarisation wrote only its window: outside
//      it lie other candidates' ink or cells never written.  Every pixel
//      outside the window is background to character analysis, whatever the
//      buffer holds there.  The default window is the whole crop.
#pragma once

#include <cstdint>

#include "config/results.h"
#include "imgproc/labelling.h"
#include "imgproc/region_subset.h"

namespace anpr {

struct plate_image {
    const uint16_t *pixels = nullptr;  // binarised crop: ink 0, background 255
    int32_t rows = 0;
    int32_t cols = 0;  // also the row stride
    // The cells the plate's binarisation wrote: x-min, x-max, y-min, y-max
    // (note 4).
    int32_t window[4] = {0, INT32_MAX, 0, INT32_MAX};
    float angle = not_computed_angle;   // the plate's tilt, radians
    const label_map *labels = nullptr;  // the crop's labelling, or null
    plate_line top_line;                // y = slope x + intercept; slope 999999 vertical
    plate_line bottom_line;
    int32_t char_loc_count = 0;  // records at char_locs
    const char_loc *char_locs = nullptr;
    const region_subset *regions = nullptr;  // the characters, left to right
};

// Whether (x, y) lies in window {x-min, x-max, y-min, y-max}, ends included.
inline bool window_holds(const int32_t window[4], int32_t x, int32_t y) {
    return x >= window[0] && x <= window[1] && y >= window[2] && y <= window[3];
}

}  // namespace anpr
