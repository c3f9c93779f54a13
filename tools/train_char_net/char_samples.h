// Character samples for training and measuring the network.
//
// Sources
//   font_set                  the plate fonts with their weights
//   load_real_crops           the binarised real crops, split by file name
//
// Making samples
//   render_char_sample        a rendered, degraded, boxed symbol
//   real_crop_sample          a real crop, optionally rescaled and degraded
//   junk_sample               something the classifier must not read
//   grid_of                   the classifier's own grid of a boxed bitmap
//
// Notes
//   1. Labels are alphabet indices 0..31; junk is -1 (all targets -1).
//   2. The real crops are split by a hash of their file name: one crop in
//      five (hash % 5 == 0) is held out for measurement and never trained.
//   3. Every sample is boxed the way the reading road boxes characters:
//      tight on the ink, narrow glyphs padded to the plate's mean width.
#pragma once

#include <string>
#include <vector>

#include "bitmap_ops.h"
#include "glyph_renderer.h"

namespace train {

constexpr int grid_cells = 242;
constexpr int symbol_count = 32;
constexpr const char *symbol_text = "ABCDEFGHJKLMNPRSTVWXYZ0123456789";
constexpr int junk_label = -1;

int symbol_index(char c);

struct font_entry {
    std::string file;     // relative to the fonts folder
    double weight;        // share of the rendered samples
    double photo_weight;  // share of the photographed plate lines (plate faces only)
};
// Fonts in the order they are used; the Italian plate font first.
const std::vector<font_entry> &plate_fonts();
// Loads the fonts found under `fonts_dir`; returns the renderer indices of
// plate_fonts() entries (-1 for a missing file).
std::vector<int> load_plate_fonts(glyph_renderer &r, const std::string &fonts_dir);
// A font of `ids` (load_plate_fonts) drawn by the weights of plate_fonts()
// (the photo weights when `photographed`); `first_weight` >= 0 replaces the
// Italian plate font's weight.  -1 when no font is loaded.
int pick_plate_font(sample_rng &rng, const std::vector<int> &ids, double first_weight = -1.0,
                    bool photographed = false);

struct real_crop {
    std::string group;  // the folder (country) of the crop
    std::string file;
    int label = -1;
    bool held_out = false;
    bitmap glyph;  // tight on its main components
};
std::vector<real_crop> load_real_crops(const std::string &chars_dir);
// Mean width / height of the non-narrow crops of each group.
double group_width_ratio(const std::vector<real_crop> &crops, const std::string &group);

struct sample_options {
    int min_height = 10;
    int max_height = 80;
    double degrade = 1.0;  // 0: clean renders; 1: the full set of degradations
    // Chance that a glyph a third wider than the plate's mean character is
    // read through a window of the mean width, as the reading road reads it
    // when it takes the glyph for two merged characters (an M or a W
    // without its outer stems).
    double wide_window = 0.0;
};

// Boxes a tight glyph as the reading road boxes a character of a plate whose
// mean character width is `mean_width`: a wide glyph (is_wide), with chance
// `wide_window`, becomes a window of the mean width at a random offset, as
// the road splits it when it takes it for merged characters; a narrow one is
// centred in the mean width (left tight with chance 0.15 d).
bitmap box_for_plate(const bitmap &glyph, int mean_width, sample_rng &rng, double d, double wide_window);
// At least a third wider than the mean width: the road's merged-blob width.
bool is_wide(const bitmap &glyph, int mean_width);

// A boxed bitmap of one symbol of one font; empty when it cannot be made.
bitmap render_char_sample(const glyph_renderer &r, int font, int label, sample_rng &rng,
                          const sample_options &opt);
// A boxed bitmap of one real crop: as it is (augment false) or rescaled and
// degraded.
bitmap real_crop_sample(const real_crop &c, double width_ratio, sample_rng &rng, bool augment);
// A boxed bitmap of junk: pieces of two glyphs, half glyphs, screws, dashes,
// border pieces, noise blobs.
bitmap junk_sample(const glyph_renderer &r, int font, sample_rng &rng, const sample_options &opt);

// The 22 x 11 grid through the library's sampler; false when the bitmap is
// empty or the grid has fewer inked cells than the classifier needs.
bool grid_of(const bitmap &b, float *grid);

// PGM contact sheet of grids (for looking at the data).
void write_contact_sheet(const std::string &path, const std::vector<const float *> &grids, int per_row);

}  // namespace train
