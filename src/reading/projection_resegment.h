// Projection re-segmentation: the candidate's regions rebuilt from ink
// projections, one region per character column.
//
// Operations
//   resegment_by_projections   column profile -> character columns -> per
//                              column a row profile cut into vertical
//                              extents -> lines -> one region per column
//   pick_line_point            the point of a tag nearest to a line
//   longest_inner_zero_run     the longest zero run of a profile stretch
//                              that is followed by ink inside it
//
// Notes
//   1. Rows are walked level when the plate angle is not computed (100000)
//      or small; only a computed angle above 1 leans the walks.
//   2. The distance of a point from a vertical line is measured across
//      (|x - intercept|), as for every other line of the reader.
//   3. Row profiles are accumulated before the ink of a column is read from
//      them, and the ink between the top and the bottom row counts both.
//   4. A new region takes the place of an old one only when exactly one old
//      region stands for it and reaches into no other new region (see the
//      source): a character broken in two keeps the new region instead of
//      its first piece, and a blob of two touching characters is not given
//      back in place of one of their columns.
//   5. The fitted lines are used whether or not the fit reports success, as
//      the best line it left; with no points at all they are level at 0.
#pragma once

#include <cstdint>

#include "imgproc/inline_stacks.h"
#include "imgproc/region_subset.h"
#include "reading/plate_reader.h"

namespace anpr {

constexpr int32_t reseg_min_regions = 3;
constexpr int32_t reseg_max_regions = 10;
constexpr float reseg_line_divisor = 18.0f;  // B = H / 18, 1.5 .. 5
constexpr float reseg_line_min = 1.5f;
constexpr float reseg_line_max = 5.0f;
constexpr int32_t reseg_max_zero_run = 5;  // a longer gap inside an extent rejects it
constexpr int32_t reseg_fit_count = 5;     // old regions on the lines that keep the slot's lines
constexpr int32_t reseg_ink_percent = 80;
constexpr float reseg_lean_angle = 1.0f;

struct reseg_line {
    float slope = 0.0f;
    float intercept = 0.0f;
};

// 1 with the nearest point of the tag when its distance is within limit,
// else 0 (also when no point carries the tag).
int32_t pick_line_point(int_point &out, int32_t tag, const point_stack &points, const reseg_line &line,
                        float limit);

// The longest run of zeros in values[s..e] that a non-zero value inside
// s..e follows.
int32_t longest_inner_zero_run(const int32_t *values, int32_t s, int32_t e);

// Rebuilds the subset; the new region count, or 0 (subset unchanged).
int32_t resegment_by_projections(plate_recognizer &reader, region_subset &subset);

}  // namespace anpr
