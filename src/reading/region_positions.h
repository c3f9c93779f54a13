// Character positions from the candidate's regions: one localised position
// per region of the candidate, kept when it earns a grade, and the clearance
// the probes for missing characters ask of a new one.
//
// Operations
//   clear_scratch_position     resets a scratch position, side records kept
//   region_window              the columns a region's position is localised in
//   positions_from_regions     one position per subset item, graded
//   clearance_from_positions   the four clearance thresholds
//
// Notes
//   1. The table holds max_char_locs positions; items beyond it yield none.
//   2. A two-line candidate takes each item's own text line, forced into
//      0..1 (an item appended without one reads as line 0), so no line
//      record is ever indexed out of range.
//   3. The scratch position's side records carry over from one use to the
//      next; only their depth is set before each localisation.
#pragma once

#include <cstdint>

#include "imgproc/region_subset.h"
#include "reading/plate_reader.h"

namespace anpr {

constexpr float side_depth_share = 0.2f;      // side depth: trunc(0.2 H)
constexpr float clearance_share = 0.75f;      // of the mean clean depth
constexpr float window_widen_gap = 2.0f;      // typical gaps above it widen every window
constexpr int32_t window_widen_divisor = 15;  // margin h / 15 ...
constexpr int32_t window_widen_max = 3;       // ... at most 3

struct clearance_thresholds {
    int32_t side[4] = {0, 0, 0, 0};  // above, below, left, right
};

// Back to a fresh position except for its side records.
void clear_scratch_position(char_loc &c);

// Columns x0 .. x1 of the window in which an item's position is localised:
// the item's columns, widened (within the slot box columns) for tall
// narrow items or when the typical gap exceeds 2.
void region_window(const region_item &item, float gap, int32_t box_x0, int32_t box_x1, int32_t &x0,
                   int32_t &x1);

// Appends one position per item of the subset whose localisation earns a
// grade above 0; region_value is the value every position carries.
// Returns the table's count.
int32_t positions_from_regions(plate_recognizer &reader, const region_subset &subset, char_loc &scratch,
                               int32_t region_value);

// T_s = round(0.75 * mean clean depth on side s) over the table's positions.
clearance_thresholds clearance_from_positions(const plate_recognizer &reader);

}  // namespace anpr
