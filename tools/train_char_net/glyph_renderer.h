// Rendering the 32 plate symbols from font files with FreeType.
//
// Renderer
//   glyph_renderer::load      open a font file (kept open for the run)
//   glyph_renderer::render    one symbol at a given cap height, transformed,
//                             emboldened or thinned, binarised
//   glyph_renderer::coverage  one symbol's anti-aliased coverage, upright,
//                             with its place on the pen line (for drawing
//                             whole plates)
//   glyph_renderer::mean_width_ratio   mean glyph width / cap height of a font
//
// Notes
//   1. Glyphs are rendered unhinted: plates in photographs are not hinted,
//      and FreeType ignores hinting under a transform anyway.
//   2. Rotation, shear, width scale and a sub-pixel offset go into the
//      outline transform, so the geometry is exact before any pixel exists;
//      stroke weight changes with the outline emboldening, and binarisation
//      is a threshold of the anti-aliased coverage with some noise, which
//      gives the ragged edges of binarised photographs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bitmap_ops.h"

namespace train {

struct render_params {
    double cap_height = 40.0;  // pixels
    double width_scale = 1.0;
    double rotation = 0.0;                  // radians, counter-clockwise
    double shear = 0.0;                     // x += shear * y (italic for positive values)
    double embolden = 0.0;                  // fraction of the cap height; negative thins
    double threshold = 0.5;                 // coverage that counts as ink
    double noise = 0.0;                     // coverage noise (standard deviation, 0..1)
    double offset_x = 0.0, offset_y = 0.0;  // sub-pixel placement, pixels
};

// Anti-aliased coverage of one glyph: 0 (paper) .. 1 (ink), rows top first.
struct glyph_coverage {
    int w = 0, h = 0;
    int left = 0, top = 0;  // bitmap origin from the pen position on the baseline (top is upwards)
    double advance = 0.0;   // pen advance, pixels
    std::vector<float> a;
};

class glyph_renderer {
public:
    glyph_renderer();
    ~glyph_renderer();
    glyph_renderer(const glyph_renderer &) = delete;
    glyph_renderer &operator=(const glyph_renderer &) = delete;

    // Returns the font's index, or -1 when the file cannot be opened.
    int load(const std::string &path);
    int font_count() const;
    const std::string &font_path(int font) const;
    bool has_symbol(int font, char symbol) const;
    // Binary glyph cropped to its ink; empty when the symbol is missing.
    // Not thread-safe per font: give each thread its own renderer.
    bitmap render(int font, char symbol, const render_params &p, sample_rng &rng) const;
    // Upright coverage of a symbol with the capital H `cap_height` pixels
    // high, its outline emboldened by `embolden` pixels (negative thins);
    // empty (w = 0) when the symbol is missing.  Not thread-safe per font.
    glyph_coverage coverage(int font, char symbol, double cap_height, double embolden) const;
    double mean_width_ratio(int font) const;

private:
    struct impl;
    std::unique_ptr<impl> d_;
};

}  // namespace train
