// Projection profiles of the binarised candidate and their cut into
// character columns.
//
// Records
//   projections              one profile: values, running sums, walked bounds
//   segment_counter          the state of one counting walk
//
// Counting
//   count_segment_pixels     pixels of the wanted value on a straight segment,
//                            with the label rule
//   project_between_lines    column profile, each column counted between the
//                            top and bottom line of a text line
//
// Columns
//   column_min_width_percent the narrowest column, by plate angle
//   find_char_columns        character-wide column segments of a profile
//
// Notes
//   1. Label rule: without a label map every pixel of the wanted value
//      counts; with one, pixels outside its rectangle never count, label 0
//      counts, and any other label counts when every label is wanted or when
//      no region of the plate's characters carries it.  Pixels outside the
//      counter's window are background (255), whatever the buffer holds
//      there; the profiles of the read take the binarised window
//      (plate_reader.h note 8).
//   2. The column range of a profile is kept within the slot's columns (the
//      capacity formula assumes it), so a caller's range can never outgrow
//      the arrays.
//   3. Following the top line: where the line leaves the slot's rows at an
//      end of the range, that end moves to the column where the line meets
//      the nearer row edge, kept within the slot's columns.  A level line
//      never meets a row edge; the end then stays where it is (instead of
//      jumping to column 999999 and emptying the profile).
//   4. A text line that is not fitted is replaced by the slot box's rows.
//   5. The plate angle of the minimum column width is taken as stored: a
//      negative angle asks for 60 % of the width, a not-computed one (and
//      anything beyond 0.34 rad) for 40 %.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "imgproc/labelling.h"
#include "imgproc/region_subset.h"
#include "reading/plate_reader.h"

namespace anpr {

constexpr int32_t columns_one_segmentation = 1;  // find_char_columns: segments of the first cut
constexpr int32_t columns_first_segments = 2;    // the first segment of each alternative cut
constexpr int32_t max_column_alternatives = 5;
constexpr float column_width_percent_level = 60.0f;
constexpr float column_width_percent_steep = 40.0f;
constexpr float column_width_percent_slope = 58.82353f;  // per radian, 60 at 0 down to 40 at 0.34
constexpr float follow_margin_marker_slope = 100000.0f;

struct projections {
    int32_t count = 0;
    std::vector<int32_t> values;
    std::vector<int32_t> cumulative;
    int32_t x_min = -1;
    int32_t x_max = -1;
    int32_t y_min = -1;
    int32_t y_max = -1;

    // Zeroes the first count values and running sums.
    void zero();
    // Fills the running sums from the values; false when there are none.
    bool accumulate();
};

struct segment_counter {
    const uint16_t *pixels = nullptr;
    int32_t height = 0;
    int32_t width = 0;
    int32_t wanted = 0;
    const label_map *labels = nullptr;  // may be absent
    const region_subset *subset = nullptr;
    int32_t count = 0;
    // The cells the binarisation wrote: x-min, x-max, y-min, y-max.
    int32_t window[4] = {0, INT32_MAX, 0, INT32_MAX};
    bool every_label = false;
};

// Sets count to the pixels of the wanted value on the digital segment from
// (xa, ya) to (xb, yb), ends included, that pass the label rule; returns it.
int32_t count_segment_pixels(segment_counter &counter, int32_t xa, int32_t ya, int32_t xb, int32_t yb);

// Fills profile with one value per column of xa .. xb (moved along the top
// line of text line k when follow is set) and returns the sum.
int32_t project_between_lines(const plate_recognizer &reader, const region_subset &subset,
                              projections &profile, int32_t xa, int32_t xb, bool follow, bool every_label,
                              int32_t wanted, int32_t line);

// Minimum column width in percent of the mean character width for a plate
// angle as stored (note 5).
float column_min_width_percent(float angle);

// Cuts the profile into column segments (image columns, ends inclusive):
// the segments of one segmentation (mode 1) or the first segment of up to 5
// alternative segmentations (mode 2).  Returns their number.
int32_t find_char_columns(const plate_recognizer &reader, const projections &profile,
                          std::vector<std::pair<int32_t, int32_t>> &columns, int32_t mode);

}  // namespace anpr
