// Characters cut from photographed plates, boxed as the reading road boxes
// them.
//
// Making samples
//   photo_char_samples    one plate line of random symbols, photographed,
//                         binarised and cut into character boxes
//   cut_characters        the cutting step alone, on a binarised picture
//
// Notes
//   1. The plate is drawn and photographed by plate_photo.h at a character
//      height drawn log-uniformly, so the blur, sensor noise, JPEG blocks
//      and the ragged edges a local threshold leaves are those of a small
//      plate in a photograph, not of a thresholded outline.
//   2. Each character is its largest ink component under its own box, with
//      every other component blanked, as the road keeps a character's own
//      region.  A component that runs into a neighbour, the frame or a band
//      is cut as the road cuts it: its rows to the plate's lines, its
//      columns to a window of the mean character width over the
//      character.  A character that binarisation broke into pieces, or
//      whose ink is under 0.6 or over 1.5 times what a clean threshold of
//      the sharp picture gives (strokes eaten away, counters flooded), is
//      left out: no reader could name it, and the junk samples cover
//      pieces.
//   3. Boxing then follows box_for_plate (char_samples.h): wide glyphs read
//      through a window of the mean width, narrow ones centred in it, and
//      now and then a row or column trimmed at an edge.
//   4. Only code of this folder and the library's grid sampler is involved,
//      not the reading road itself: the samples, and so the trained table,
//      do not change when the road's localisation or reading changes.
#pragma once

#include <vector>

#include "char_samples.h"

namespace train {

struct photo_options {
    int min_height = 10;  // cap height range of the photographed plate, pixels
    int max_height = 80;
    double wide_window = 0.8;  // box_for_plate's chance for wide glyphs
    double edge_trim = 0.2;    // chance of an edge row or column trimmed (clip_edges)
};

struct photo_char {
    int label = -1;  // alphabet index
    int height = 0;  // cap height of the photographed plate, pixels
    bitmap glyph;    // boxed as the classifier sees it
};

// The characters of one photographed plate line in `font`; fewer than the
// line holds (or none) when binarisation spoiled some of them.
std::vector<photo_char> photo_char_samples(const glyph_renderer &r, int font, sample_rng &rng,
                                           const photo_options &opt);

// Cuts the characters whose picture boxes are `where` out of the binarised
// picture `ink` (note 2), for a plate whose mean character width is
// `mean_width` and cap height `cap`; `clean_ink` holds the ink count of
// each box in a clean binarisation (0 or missing: not checked).  One bitmap
// per box, empty for a character left out.
std::vector<bitmap> cut_characters(const bitmap &ink, const std::vector<box> &where,
                                   const std::vector<int> &clean_ink, int mean_width, double cap,
                                   sample_rng &rng, const photo_options &opt);

}  // namespace train
