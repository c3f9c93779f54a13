// A plain reference labelling for the labelling tests: a scan that visits
// every cell of the rectangle in column (or row) order, a plain last-in,
// first-out fill (neighbours row by row from the top, columns from the left,
// labelled when pushed), and the classifier's verdict as the labeller takes
// it (kept regions numbered in order, rejected ones reset to
// label_rejected_cell or left labelled).
#pragma once

#include <cstdint>
#include <vector>

#include "imgproc/labelling.h"

namespace anpr {

struct reference_labelling {
    std::vector<int32_t> cells;  // the rectangle's cells, row by row; 0 never labelled
    std::vector<region_item> regions;
};

// Labels rect (x0, y0, x1, y1, inclusive) of the picture (image_cols wide).
reference_labelling reference_label(const std::vector<uint16_t> &pixels, int image_cols, const int rect[4],
                                    int32_t wanted_values, bool column_order, bool reset_rejected,
                                    region_class &cls);

}  // namespace anpr
