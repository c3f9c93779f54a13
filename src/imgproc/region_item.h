// The record of one connected component, shared by every stage that handles
// regions (labelling, localisation, character analysis, reading).
//
// Records
//   region_item        value, label, class, index, box, pixel count, shape
//                      percents, two values for later stages, two reserved
//                      groups and the four extreme pixels
//
// Notes
//   1. A default item is "unset": box, index, percents and extreme points -1,
//      the reserved groups (-1, -1, -1, 0, 0).  Items copy field by field.
//   2. The extreme points keep the first pixel the flood fill reached among
//      pixels tied on the extreme coordinate (strict comparisons), so the
//      fill's visiting order is part of the result.
#pragma once

#include <cstdint>

#include "imgproc/inline_stacks.h"

namespace anpr {

constexpr int32_t region_reserved_size = 5;

struct region_item {
    uint16_t value = 0;
    int32_t label = 0;
    int32_t class_code = 0;  // the classifier's code (>= 0 for a kept region)
    int32_t index = -1;      // index in the label map's region array
    int32_t x0 = -1;
    int32_t y0 = -1;
    int32_t x1 = -1;
    int32_t y1 = -1;
    int32_t pixel_count = 0;
    int16_t aspect_percent = -1;
    int16_t fill_percent = -1;
    int32_t value1 = -1;
    int32_t value2 = -1;
    int32_t reserved1[region_reserved_size] = {-1, -1, -1, 0, 0};
    int32_t reserved2[region_reserved_size] = {-1, -1, -1, 0, 0};
    int_point topmost;
    int_point bottommost;
    int_point rightmost;
    int_point leftmost;

    // Back to the state of a new candidate: value, label and class 0, index,
    // box, percents, values and extreme points -1, pixel count 0.
    void reset();
    int32_t width() const { return x1 - x0 + 1; }
    int32_t height() const { return y1 - y0 + 1; }
};

}  // namespace anpr
