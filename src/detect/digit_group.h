// The digit-group test of round-sign reading and localisation.
//
// Operations
//   check_digit_group    whether two or three regions look like the digits
//                        of one group; writes the lines through their tops
//                        and bottoms
//
// Notes
//   1. The test reads only the subset's items in order (their boxes); the
//      two lines are written only once the first two items passed the shape
//      tests, and are left as they were otherwise.
//   2. The third item's points are given to point_near_line as (row,
//      column): the distance to a line does not change when both axes swap.
//   3. The third digit's width follows the second's, except after a narrow
//      stroke: the "1" of a "110" is a third as wide as the "0" after it in
//      the DIN faces of speed discs.  A second item at least
//      digit_stroke_aspect times as high as wide is taken for such a stroke,
//      and the third must then be at least as wide as it and within the
//      first two's width tolerance of it.
//   4. Two digits of a disc often touch (a "20" or "00" of a 120 or 100 at
//      small sizes and with blur) and come as one blob about as wide as it
//      is high beside the narrow "1".  split_touching_digits cuts such a
//      blob at its middle column, where the two equal digit cells of the
//      disc meet, into two items of no label-map region (index -1), so that
//      readers take their pixels from the image within each half's box.
//   5. The third digit's top (bottom) may lie 1.5 pixels off the line
//      through the first two tops (bottoms).  When those two differ, by
//      quantisation and blur as often as by a tilt, the line's tilt is no
//      better than that difference, and the allowance grows by what it makes
//      at the third: the difference times the third's distance from the
//      second over the second's from the first.  Two 22-pixel digits whose
//      bottoms differ by a pixel put a level third two pixels off.  Only a
//      difference of a pixel, or of a twentieth of the first digit's height
//      for large digits, counts as such noise; level first two, and first
//      two further apart (a tilt, or a piece that is no digit), keep the
//      1.5 pixels.
//   6. Small digits are measured to a pixel: a 10-pixel 5 comes out 7 wide
//      (under 1.5 times as high) and two 9- or 10-pixel digits 11 % apart.
//      The first two pass the aspect test when they would with a pixel less
//      width, and their heights always when they differ by a pixel.
#pragma once

#include "config/results.h"
#include "imgproc/region_subset.h"

namespace anpr {

constexpr float digit_min_aspect = 1.5f;           // height / width of the first two
constexpr float digit_height_tolerance = 10.0f;    // percent
constexpr float digit_width_tolerance_2 = 75.0f;   // percent, two digits
constexpr float digit_width_tolerance_3 = 150.0f;  // percent, three digits
constexpr int32_t digit_third_width_tolerance = 20;
constexpr float digit_stroke_aspect = 2.5f;  // height / width of a "1" (note 3)
constexpr float digit_slope_tolerance = 0.17f;
constexpr float digit_line_distance = 1.5f;
constexpr int32_t digit_row_noise_share = 20;  // rows of noise: a twentieth of the height (note 5)

constexpr float touching_min_aspect = 0.8f;  // height / width of two touching digits (note 4)
constexpr float touching_max_aspect = 1.3f;

// top and bottom may be null.
bool check_digit_group(const region_subset &subset, plate_line *top, plate_line *bottom);

// A group of a narrow stroke and a blob of two touching digits (note 4)
// becomes three items, the blob cut at its middle column; true when cut.
// Any other subset is left as it is.
bool split_touching_digits(region_subset &subset);

}  // namespace anpr
