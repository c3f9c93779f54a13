// Plate confidence and the extra score of a reading.
//
// Scores
//   compute_plate_confidence   the 0..100 confidence of a reading under its
//                              placement, stored in the reading
//   score_plate_candidate      the extra score: character kinds and stroke
//                              width, which steers a second pass and the
//                              next binarisation level
#pragma once

#include <cstdint>

#include "config/results.h"
#include "reading/plate_reader.h"

namespace anpr {

// The plate confidence of `reading` from its characters' chosen
// confidences, its placement score (aux_value) and its regularity (score),
// lowered by the share `penalty`; stored in reading.confidence and
// returned.  Returns -2 for a negative regularity and -1 without characters,
// storing nothing then.
float compute_plate_confidence(float penalty, plate_reading &reading);

// The extra score of the reading in the reader's slot, from its characters'
// kinds and the stroke width of their positions against the typical
// character width; 0 without a slot.
int32_t score_plate_candidate(const plate_recognizer &reader);

}  // namespace anpr
