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
    std::string file;  // relative to the fonts folder
    double weight;     // share of the rendered samples
};
// Fonts in the order they are used; the Italian plate font first.
const std::vector<font_entry> &plate_fonts();
// Loads the fonts found under `fonts_dir`; returns the renderer indices of
// plate_fonts() entries (-1 for a missing file).
std::vector<int> load_plate_fonts(glyph_renderer &r, const std::string &fonts_dir);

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
    // Chance that a glyph wider than the plate's mean character loses up to
    // a quarter of its columns on one side, as the reading road's boxes of
    // wide characters do (an M or W without its outer stem).  The training
    // data only: measurements keep 0, so their renders stay as they were.
    double wide_trim = 0.0;
};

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
