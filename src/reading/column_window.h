// Character detection in a column window of the plate: where the region
// analysis found no character, look for one among the labelled regions
// between the text line's top and bottom line, or by projection.
//
// Records
//   band_region            a region's ink inside the window's band
//
// Operations
//   collect_band_regions   the regions with ink in the band, one entry each
//   detect_plate_chars     decides whether the window holds a character and
//                          localises it
//   find_char_window       a character-wide column window by projection
//
// Notes
//   1. A region taken over as a character of its own (a region of the right
//      height lying shifted against the lines) keeps its region index
//      through localisation, so its pixels are the position's own ink.  At
//      most one region is taken over per call.
//   2. The band list holds at most max_band_regions entries; regions met
//      after it is full are not listed.
//   3. Labels are read only inside the label map's rectangle.
//   4. The "accepted" list of the walk only ever holds the first region:
//      regions in the band that are near it join the position's attached
//      list instead, as the tuning was done with it.
#pragma once

#include <cstdint>
#include <vector>

#include "imgproc/region_subset.h"
#include "reading/plate_reader.h"

namespace anpr {

constexpr int32_t max_band_regions = 400;
constexpr int32_t detect_placed = 1;
constexpr int32_t detect_failed = -1;
constexpr int32_t detect_nothing = 0;

struct band_region {
    int32_t index = -1;     // the region's index field
    int32_t position = -1;  // its position in the label map's region array
    int32_t x_min = -1;
    int32_t x_max = -1;
    int32_t y_min = -1;
    int32_t y_max = -1;
    int32_t count = 0;  // ink pixels inside the band
};

// Fills list with the regions that have labelled pixels between the top and
// bottom line of text line k over columns xa .. xb; returns the entry count.
int32_t collect_band_regions(const plate_recognizer &reader, int32_t xa, int32_t xb,
                             std::vector<band_region> &list, int32_t line);

// Looks for one character in columns xa .. xb of text line k.  c is prepared
// by the caller (reset, region value, line index, side depths).  Returns 1
// when c holds an accepted character, -1 when a character was placed but
// failed the final tests, 0 when nothing was placed.  May append one region
// to the subset.
int32_t detect_plate_chars(const plate_recognizer &reader, int32_t xa, int32_t xb, region_subset &subset,
                           char_loc &c, int32_t line);

// A character-wide window inside xa .. xb chosen by the ink profile; true
// with xa and xb moved to it.
bool find_char_window(const plate_recognizer &reader, int32_t &xa, int32_t &xb, const region_subset &subset,
                      int32_t wanted);

}  // namespace anpr
