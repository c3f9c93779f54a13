// What the labelling tests share: a picture of 16-bit values, and a plain
// reference labelling: a scan that visits
// every cell of the rectangle in column (or row) order, a plain last-in,
// first-out fill (neighbours row by row from the top, columns from the left,
// labelled when pushed), and the classifier's verdict as the labeller takes
// it (kept regions numbered in order, rejected ones reset to
// label_rejected_cell or left labelled).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imgproc/labelling.h"

namespace anpr {

// A picture of rows x cols values, row by row.
struct test_picture {
    int rows = 0, cols = 0;
    std::vector<uint16_t> px;
    uint16_t &at(int y, int x) { return px[static_cast<size_t>(y) * cols + x]; }
};

struct reference_labelling {
    std::vector<int32_t> cells;  // the rectangle's cells, row by row; 0 never labelled
    std::vector<region_item> regions;
};

// Labels rect (x0, y0, x1, y1, inclusive) of the picture (image_cols wide).
reference_labelling reference_label(const std::vector<uint16_t> &pixels, int image_cols, const int rect[4],
                                    int32_t wanted_values, bool column_order, bool reset_rejected,
                                    region_class &cls);

}  // namespace anpr
