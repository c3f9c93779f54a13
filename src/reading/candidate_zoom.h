// Reading small plates enlarged: a candidate whose characters are only a few
// pixels high is read from an enlarged copy of its neighbourhood, and the
// plate found there is carried back to the photo's coordinates.
//
// Records
//   zoom_frame            where the enlarged copy sits in the photo, and how
//                         much it is enlarged
//
// Operations
//   zoom_wanted           whether a candidate's characters are small enough
//   zoom_candidate        the enlarged neighbourhood as a session of its own,
//                         and the candidate enlarged into it
//   unzoom_plate          a plate read in the enlarged copy, in photo
//                         coordinates
//
// Notes
//   1. Why: the binarisation, the character localisation and the classifier
//      all lose the strokes of characters about ten to seventeen pixels
//      high; the same characters twice as large read like ordinary ones.
//      Localisation still finds such plates, so only the reading is moved
//      to the enlarged copy.
//   2. The copy is enlarged by a whole factor with a cubic (Catmull-Rom)
//      interpolation, pixel centres at half-pixel positions, so every photo
//      pixel maps to a block of factor x factor copy pixels and back by
//      integer division.  The cubic keeps the slope of a stroke's edges
//      where the bilinear copy spread them over the block: strokes one or
//      two photo pixels wide stayed a grey ramp that the binarisation broke
//      up or joined to their neighbours (dev small 136 -> 140 of 150).
//   3. The neighbourhood is the candidate's box with a margin of its mean
//      character height on every side, clipped to the photo: the
//      binarisation looks that far around the box (half the enlarged
//      character height), and a wider margin only costs time.
//   4. The candidate's hints (levels, windows, level percent) are grey
//      levels and percents, which enlargement does not change; its items'
//      boxes and pixel counts are enlarged with it, so the character height
//      the attempts use is the enlarged one.
#pragma once

#include <cstdint>

#include "detect/session.h"

namespace anpr {

// Characters below this mean height (photo pixels) are read enlarged.
constexpr int32_t zoom_below_height = 18;
// The enlargement of such a candidate.
constexpr int32_t zoom_factor = 2;

struct zoom_frame {
    int32_t x0 = 0;  // photo column of the copy's column 0
    int32_t y0 = 0;  // photo row of the copy's row 0
    int32_t factor = 1;
};

// Whether a candidate whose characters are mean_char_height high is read
// enlarged (a height of 0 or less is not measured and is not enlarged).
bool zoom_wanted(int32_t mean_char_height);

// Makes `zoomed` hold the enlarged neighbourhood of `candidate` in the grey
// image of `session` (and no candidates or plates of its own), `enlarged` the
// candidate in the copy's coordinates, and `frame` where the copy came from.
// False (and the outputs unusable) when the candidate has no box inside the
// image or memory runs out.
bool zoom_candidate(const anpr_session &session, const region_subset &candidate, anpr_session &zoomed,
                    region_subset &enlarged, zoom_frame &frame);

// Writes into `photo` the plate `zoomed` read in the enlarged copy, in photo
// coordinates: rectangle, character boxes, fitted lines and corners.  The
// destination keeps its char_height and plate_type (those of the photo's
// candidate).
void unzoom_plate(const plate_result &zoomed, const zoom_frame &frame, plate_result &photo);

}  // namespace anpr
