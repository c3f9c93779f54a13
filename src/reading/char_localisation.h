// Character localisation: which ink of the binarised candidate belongs to
// one character position, how that ink is built (runs and gaps), how clear
// the character stands of foreign ink, and how much it is trusted.
//
// Localisation
//   locate_plate_chars       refits a position's box to its ink, lists the
//                            foreign regions, measures runs, probes the
//                            sides and grades the position
//   find_region_neighbours   regions whose border pixels come within a margin
//                            of a region's border pixels, with their gaps
//   probe_char_sides         foreign ink above, below, left and right
//   scale_char_confidence    lowers a high grade for attached or inside regions
//
// Shared by the pass-1 stages
//   char_stats, pass_char_stats   W, H, G, P with fallbacks when not measured
//   text_line_count               1, or 2 for a two-line candidate
//   clamp_text_line               a line index forced into 0 .. lines - 1
//   item_text_line                the text line an item carries
//   band_row_top, band_row_bottom a line's row at a column, or the slot
//                                 box's row when the line is not fitted
//   slot_angle                    the slot's plate angle, 0 when not computed
//   is_ink                        a crop pixel inside the binarised window
//                                 that is not 255
//
// Notes
//   1. The plate angle is read from the slot being read, not from the
//      reader's copy, which the read only refreshes after pass 1: a stale
//      angle of the previous candidate would make results depend on the
//      order of the candidates.  100000 (not computed) reads as 0.
//   2. Labels are read through label_at, which gives 0 ("no label")
//      outside the label map's rectangle; the side probes reach one row past
//      the candidate's box, and 0 is never the own region's label.  Pixels
//      are read through is_ink, which takes that row, and anything else
//      outside the slot's box, as background: the binarised buffer there
//      holds another candidate's binarisation or nothing written.
//   3. A region index past the label map's regions (the re-segmentation
//      gives its new regions such indices) counts as "no own region".
//   4. The corner zone of a first box (foreign ink there is neither
//      accepted nor counted) is the set of pixels whose squared distance to
//      one of the four corners is below T = round((H f)^2), H f being the
//      slant allowance.
//   5. The row count of the row-edge arrays comes from the stored text lines;
//      it is kept within 1 .. image height, so a vertical line record
//      (row 999999) cannot ask for a million rows.
//   6. Statistics that were not measured (-1), are not finite or exceed
//      the image (a size beyond its larger side, a pixel count beyond its
//      area) are replaced by the subset's means, so no threshold turns
//      negative or overflows: W by the mean item width, H by the mean item
//      height, G by 0.2 H, P by the mean item pixel count.
//   7. Side depths are kept within the image's larger side, the run
//      histogram within the image width, the walked rows within the image.
#pragma once

#include <cstdint>
#include <vector>

#include "imgproc/region_subset.h"
#include "reading/plate_reader.h"

namespace anpr {

// Side records of a character position.
constexpr int32_t side_above = 0;
constexpr int32_t side_below = 1;
constexpr int32_t side_left = 2;
constexpr int32_t side_right = 3;

// Run classes and grades of locate_plate_chars.
constexpr float slant_angle_limit = 0.34f;        // radians: beyond it the slant allowance is fixed
constexpr float slant_factor_max = 0.5f;          // the fixed allowance
constexpr float slant_factor_slope = 1.4705882f;  // 0.5 / 0.34
constexpr int32_t grade_none = 0;
constexpr int32_t grade_low = 10;
constexpr int32_t grade_mid = 50;
constexpr int32_t grade_full = 100;
constexpr int32_t white_pixel = 255;
constexpr float max_char_statistic = 1.0e7f;  // no statistic above it is taken, whatever the image

// The character statistics a pass works with.
struct char_stats {
    float width = 0.0f;   // typical character width W
    float height = 0.0f;  // mean character height H
    float gap = 0.0f;     // typical gap G
    float pixels = 0.0f;  // mean character pixel count P
};

// The reader's statistics; those not measured (<= 0, or G < 0) come from
// the subset (note 6).
char_stats pass_char_stats(const plate_recognizer &reader, const region_subset &subset);
// 2 when the subset is a two-line candidate, else 1.
int32_t text_line_count(const region_subset &subset);
int32_t clamp_text_line(int32_t line, int32_t lines);
// The text line an item carries (its second value), forced into range.
int32_t item_text_line(const region_item &item, int32_t lines);
// Top (bottom) line of text line k at column x; the slot box's first (last)
// row when that line is not fitted or there is no slot.
int32_t band_row_top(const plate_recognizer &reader, int32_t line, int32_t x);
int32_t band_row_bottom(const plate_recognizer &reader, int32_t line, int32_t x);
// The slot's plate angle (radians), 0 when not computed or without a slot.
float slot_angle(const plate_recognizer &reader);
// True for a pixel inside the binarised window (the slot's box within the
// image, plate_reader.h note 8) whose value is not 255: everything outside
// the window is background.
bool is_ink(const plate_recognizer &reader, int32_t x, int32_t y);
// The label map region at a position, null outside the region array.
const region_item *map_region(const plate_recognizer &reader, int32_t position);
// Whether some item of the subset has this region index.
bool subset_holds_region(const region_subset &subset, int32_t index);

// Localises position c: the caller sets its box, region index, kind,
// region value, line index, confidence 0 and the four side depths, and
// passes its three region lists empty.  No result; c is updated.
void locate_plate_chars(const plate_recognizer &reader, char_loc &c, const region_subset &subset);

// Neighbours of region r: the other regions whose border ink lies within a
// of r's border ink, inside clip {x0, x1, y0, y1}; one gap per neighbour.
void find_region_neighbours(const plate_recognizer &reader, int32_t r, int32_t a, const int32_t clip[4],
                            std::vector<int32_t> &neighbours, std::vector<int32_t> &gaps);

// Fills c's four side records (their depths are inputs).  c's box is the
// first box; left and right hold the ink's row edges (rows counted from the
// first box's top), box the accepted ink {x-min, x-max, y-min, y-max}.
void probe_char_sides(const plate_recognizer &reader, char_loc &c, const int32_t *left, const int32_t *right,
                      int32_t rows, const int32_t box[4]);

// A grade above 80 is lowered for attached and inside regions; returns and
// stores the new confidence.
int32_t scale_char_confidence(const plate_recognizer &reader, char_loc &c);

}  // namespace anpr
