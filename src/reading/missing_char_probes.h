// Probes for missing characters: a character without a region of its own
// in the candidate leaves a hole in the positions, at the left end, between
// two positions or at the right end.  Each such place is searched with the
// column-window detection, and what is found is put in left-to-right order.
//
// Operations
//   probe_sides_clear        the clearance test of an end probe
//   probe_left_end           before the leftmost item (one-line candidates)
//   gap_probe_limit          the smallest gap worth a probe
//   probe_gaps               between neighbouring positions
//   probe_right_end          after the rightmost item
//   trim_probed_positions    probed positions give way to their neighbours
//   probe_missing_chars      all four steps in order
//
// Notes
//   1. The table never holds more than max_char_locs positions: an end probe
//      into a full table is dropped, and a gap probe is made only while the
//      rebuilt table still has room for every remaining original position.
//   2. Gap probes look between a position and its right-hand neighbour on
//      the same text line, with that line's lines, and the probe is put right
//      after the left neighbour; on a two-line candidate (whose positions are
//      interleaved by left edge) no probe spans the two lines.  The right end
//      probe uses the text line of the rightmost item.  A one-line candidate
//      sees no difference.
//   3. Trimming moves a probed (kind 3) position's edge off its neighbours
//      of another kind on the same text line; a position that trimming
//      leaves with no columns is dropped (it would otherwise go on with an
//      inverted box).
#pragma once

#include <cstdint>

#include "imgproc/region_subset.h"
#include "reading/plate_reader.h"
#include "reading/region_positions.h"

namespace anpr {

constexpr float steep_plate_slope = 0.34f;  // mean line slope from which gaps are compared with the smallest

// Whether c's clean depth on every side named in sides (a bit per side,
// 1 << side) is at least min(threshold, deepest step reached).
bool probe_sides_clear(const char_loc &c, const clearance_thresholds &t, uint32_t sides);

// The smallest gap (in columns between boxes) that is probed: round(W), or
// on a steep plate 1.5 times the smallest gap of the table (1 when two
// positions overlap).
int32_t gap_probe_limit(const plate_recognizer &reader, float char_width);

bool probe_left_end(plate_recognizer &reader, region_subset &subset, char_loc &scratch, int32_t region_value,
                    const clearance_thresholds &t, const region_item &leftmost);
// Returns the number of accepted gap probes.
int32_t probe_gaps(plate_recognizer &reader, region_subset &subset, char_loc &scratch, int32_t region_value);
bool probe_right_end(plate_recognizer &reader, region_subset &subset, char_loc &scratch, int32_t region_value,
                     const clearance_thresholds &t, const region_item &rightmost);
void trim_probed_positions(plate_recognizer &reader);

// Runs the left, gap and right probes and the trimming; returns the count.
int32_t probe_missing_chars(plate_recognizer &reader, region_subset &subset, char_loc &scratch,
                            int32_t region_value, const clearance_thresholds &t);

}  // namespace anpr
