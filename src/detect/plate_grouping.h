// Character-region grouping of a labelled plate crop: the character regions
// of each text row of a candidate, with the row's top and bottom lines.
//
// Grouping
//   collect_plate_regions   every row of the candidate into one subset, the
//                           rows' lines and the text angle into the plate slot
//   group_char_regions      the character regions of one row
//   count_row_marks         how many regions the line fits gave to a row
//
// Notes
//   1. Rows are ordered top first by the intercepts of their top lines, but
//      only when both rows have fitted lines: a row whose fit failed carries
//      the line {false, 0, 0}, and its intercept 0 says nothing about where
//      the row lies.
//   2. A plate type other than 1 or 2 (a reset slot holds 0) is read as one
//      row, so the slot's two line pairs are never indexed past their end.
//   3. The row number of an item goes into its second value (value2), which
//      the reading stages read as the item's text line.
//   4. The extractor's region marks are indexed by the position of a region
//      among the gathered regions; every row gathers the same regions in the
//      same order (label-map order), so the marks of an earlier row keep its
//      regions out of the fit of a later row.
//   5. The second row of a two-line candidate is fitted through the regions
//      about as high as the characters of the first (near_height of the
//      first row's median height) whose centre lies off the first row's
//      band; the others are marked off_row_mark first.  The short row of
//      such a plate carries the plate's marks at its ends (a national band,
//      an emblem), and pieces of the first row the fit left over (a bolt, a
//      stroke of the frame) lie across the first row: a fit through two such
//      regions held as many as a fit through two letters, the first pair
//      tried won, and the row was read from the marks.
#pragma once

#include <cstdint>

#include "config/results.h"
#include "detect/plate_extractor.h"
#include "imgproc/labelling.h"
#include "imgproc/region_subset.h"

namespace anpr {

// A row's regions are gathered only when there are 1 to this many.
constexpr int32_t grouping_max_regions = 50;
// A row of at least this many kept regions may lose an isolated end region.
constexpr int32_t grouping_min_for_trim = 5;
// An end region further than this many character heights from its
// neighbour stands alone.
constexpr float grouping_isolation_heights = 2.0f;
// Region height limits, in character heights, and the lowest minimum.
constexpr float grouping_min_height_factor = 0.5f;
constexpr float grouping_max_height_factor = 1.5f;
constexpr int32_t grouping_min_height_floor = 5;
// Tolerance of the row's line fit: 2 at size 30, 16 at size 200.
constexpr float grouping_tolerance_lo = 2.0f;
constexpr float grouping_tolerance_hi = 16.0f;
constexpr float grouping_size_lo = 30.0f;
constexpr float grouping_size_hi = 200.0f;
// A row whose fit kept fewer regions than min(3, smallest count) gets no lines.
constexpr int32_t grouping_min_line_regions = 3;
// The mark of regions kept out of a row's fit (note 5).
constexpr int16_t off_row_mark = 2;

// Fills `out` with the character regions of every text row of the slot's
// candidate (plate_type rows, char_height H), writes the slot's top and
// bottom lines and its angle, and returns the highest regularity score
// reached (0 when no row was kept).  `table` gives the character-count
// bounds.  The label map's regions get their aspect and fill percents.
int32_t collect_plate_regions(region_subset &out, plate_result &slot, label_map &labels,
                              const char_count_table &table);

// What the first row of a two-line candidate tells the fit of the second
// (note 5): the height of its characters and its lines.
struct row_guide {
    int32_t char_height = 0;  // 0: no guide
    plate_line top;
    plate_line bottom;
};

// The regions of value `value` of one row: true when the row holds at least
// the smallest character count of the extractor's table.  With a guide only
// regions near its height (near_height) and off its band take part in the
// row's fit (note 5).
bool group_char_regions(region_subset &out, label_map &labels, plate_extractor &extractor, float char_height,
                        int32_t value, int32_t row, const row_guide *guide = nullptr);

// Marks equal to row (row >= 0), or marks >= 0 (row < 0).
int32_t count_row_marks(const plate_extractor &extractor, int32_t row);

}  // namespace anpr
