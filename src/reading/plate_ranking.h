// The order in which a recognition hands its plates to the client: the plate
// a client most likely wants comes first.
//
// Operations
//   plate_recognised_chars   characters read under the plate's layout
//   plate_fully_inside       whether the plate's box keeps clear of the
//                            image's edges
//   plate_ranked_before      whether one kept plate goes before another
//   rank_plates              the kept plates in that order
//
// Notes
//   1. Why: the plates are kept in the order localisation found their
//      candidates, which follows the image, not the plates; with two plates
//      in a photo (a car behind another, a plate on a trailer) a client that
//      reads the first plate got whichever lay first.
//   2. The order, each rule deciding only when the ones before it tie:
//        a. more complete: more characters recognised under the layout
//           (a character the layout could not place, or that was not
//           recognised, does not count);
//        b. better placed: a plate whose box keeps clear of the image's
//           edges before one the edge cuts (part of it may be missing);
//        c. more confident.
//      Plates that tie on all three keep their order (the sort is stable).
//   3. Only the plates' order changes; each plate's contents stay as read.
#pragma once

#include <cstdint>

#include "config/results.h"

namespace anpr {

// Characters of the plate's reading recognised under its layout (chosen
// alternative set and the character recognised).
int32_t plate_recognised_chars(const plate_result &plate);

// Whether the plate's box lies inside the width x height image without
// touching its first or last row or column.
bool plate_fully_inside(const plate_result &plate, int32_t width, int32_t height);

// Whether plate a goes before plate b in a width x height image (rules 2a-2c).
bool plate_ranked_before(const plate_result &a, const plate_result &b, int32_t width, int32_t height);

// Orders plates[0..count-1] by plate_ranked_before, stably; a count outside
// 0..max_kept_plates does nothing.
void rank_plates(plate_result *plates, int32_t count, int32_t width, int32_t height);

}  // namespace anpr
