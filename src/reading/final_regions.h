// Character statistics of the candidate being read and the final regions
// the character recogniser reads: one region per position of the kept
// schema placements.
//
// Statistics
//   measure_char_heights   typical width W, mean height H, typical gap G,
//                          mean pixel count P
//
// Final regions
//   build_final_regions    one region per position of the kept placements
//   max_final_regions      what the recogniser reads at most
#pragma once

#include <cstdint>

#include "config/results.h"
#include "imgproc/region_subset.h"
#include "reading/plate_reader.h"

namespace anpr {

// Final regions a candidate gets at most: the characters the recogniser
// reads.
constexpr int32_t max_final_regions = max_plate_chars;

// Measures the reader's character statistics from the regions of `subset`
// (the caller's): char_width (W), char_height (H), char_gap (G) and
// char_pixels (P), each -1 when not measured.  Sorts the subset by left
// edge and may give its items much wider than a character the class
// class_merged_chars.
void measure_char_heights(plate_recognizer &reader, region_subset &subset);

// Empties `out` and fills it with one region per position covered by a
// kept placement of the reader's best-match table (at most
// max_final_regions), the best placement first; fills reader.final_of
// (position -> region of out, -1 for none).  Placements that cannot be
// mapped, score 0 or below, or disagree with the best lose their used flag.
// Returns the number of regions in out.
int32_t build_final_regions(plate_recognizer &reader, region_subset &out);

}  // namespace anpr
