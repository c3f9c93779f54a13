// Region analysis around the plate lines: the first step of pass 1.  Every
// labelled region of the crop is sorted against the text lines of the
// candidate, and the candidate's character positions are made.
//
// Operations
//   check_plate_lines               entry checks: lines known, short rows
//                                   not far from the box's edges
//   classify_band_regions           band classification of every region
//   classify_regions_around_plate   the checks, the band classification, the
//                                   positions from the regions and the probes
//                                   for missing characters; returns the count
//
// Notes
//   1. The five region-index lists are only appended to here; the reader's
//      re-targeting empties them.
//   2. A region already in the candidate is left alone whether it is of
//      class 0 or 3, so it is never appended a second time.
//   3. A region appended at a character place carries the text line it was
//      judged against, so later stages never see a line index of -1.
//   4. The band of text line k at a region runs from the smaller of the top
//      line's rows at the region's two edge columns to the larger of the
//      bottom line's rows there.
#pragma once

#include <cstdint>

#include "imgproc/region_subset.h"
#include "reading/plate_reader.h"

namespace anpr {

constexpr float short_row_gap_widths = 3.0f;  // a short row's gap to the box edge, in widths
constexpr int32_t short_row_items = 4;
constexpr float isolated_ink_share = 0.25f;   // of P: little ink in the band ...
constexpr int32_t isolated_own_percent = 75;  // ... mostly the region's own
constexpr int32_t isolated_white_per_dark = 95;
constexpr float both_lines_share = 0.1f;  // of the region's height
constexpr float both_lines_min = 2.0f;

// Phase 1: true when the analysis may go on.
bool check_plate_lines(const plate_recognizer &reader, const region_subset &subset);

// Phase 2: fills the index lists, marks classes 8 and 9 on label-map regions
// and appends character-sized regions the candidate missed (class 2);
// re-sorts the subset by left edge when it grew.
void classify_band_regions(plate_recognizer &reader, region_subset &subset);

// The whole analysis; the count of positions left in the reader (0 when a
// check of phase 1 fails, with nothing changed).  The reader's count must be
// 0 on entry.
int32_t classify_regions_around_plate(plate_recognizer &reader, region_subset &subset);

}  // namespace anpr
