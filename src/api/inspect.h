// A look inside the last recognition, for the project's own tools.
//
// Operations
//   candidate_boxes   the plate candidates localisation found on a handle
//
// Notes
//   1. Not part of the C interface: the evaluation tool links the engine
//      statically and uses this to measure localisation on its own.
#pragma once

#include <cstdint>
#include <vector>

#include "anpr.h"

namespace anpr {

struct candidate_box {
    int32_t x_min, x_max, y_min, y_max;  // inclusive image pixels
    int32_t type;                        // the candidate's kind from localisation
};

// The candidates of the handle's last recognition; -2 for an unknown handle.
int candidate_boxes(ANPR_HANDLE handle, std::vector<candidate_box> &out);

}  // namespace anpr
