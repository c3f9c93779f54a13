// Reading of a fitted candidate: one run of the character recogniser over
// the final regions, then one reading per kept schema placement, the most
// confident of which goes into the candidate's slot.
//
// Read
//   read_plate       recognise, assemble, apply the schema, score, keep
//   ocr_char_slots   characters one run of the recogniser may return
#pragma once

#include <cstdint>

#include "reading/plate_reader.h"

namespace anpr {

// Characters the recogniser may return from one run over the final regions.
constexpr int32_t ocr_char_slots = 24;

// Runs the reader's character recogniser once over its final regions (the
// network recogniser, made once and kept by the reader, when it has none),
// reads every used placement of its best-match table into a plate reading
// and keeps the preferred one in the reader's slot (whose reading is reset
// first).  False without a slot; otherwise true when the slot's confidence
// is at least confidence_keep afterwards.
bool read_plate(plate_recognizer &reader);

}  // namespace anpr
