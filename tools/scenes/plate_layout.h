// Plate layouts for evaluation scenes and the flat, unwarped plate drawn from
// one: its background, its characters, group separators.
//
// Layouts (character boxes in template pixels: x, y, width, height; the
// template's own pixel grid for the Italian ones)
//   it      Italian car plate since 1999, one line "AA 999 AA", on
//           plate-templates/empty-plate-auto.png (200 x 44).  Boxes, all
//           y 8, w 17, h 28: x 25, 45 | 77, 96, 115 | 136, 155.
//           Label layout "AA999AA".
//   moto    Italian motorcycle plate, two letters over five digits, on
//           plate-templates/empty-plate-moto.png (106 x 83).  Top line
//           y 7.5, h 29, w 16: x 31, 50.  Bottom line y 46, h 30, w 16:
//           x 8, 26.25, 44.5, 62.75, 81.  Label layout "moto".
//   square  Italian square rear car plate, two letters over three digits
//           and two letters ("ZA / 151 YM"), on the moto template with the
//           moto boxes.  Label layout "square".
//   din     a DIN / FE style one-line plate drawn without a template:
//           208 x 44 (520 x 110 mm), dark frame, optional blue band at the
//           left (and at the right, as French plates have), characters 30
//           high and as wide as the font's mean width (at most 0.62 of the
//           height), spaced 0.12 of the height, groups 0.45 of the height
//           apart, the whole line centred between the bands.  The groups
//           come from a pattern ("AA 999 AA" unless given): A a letter,
//           9 a digit, a space or '-' a group break.  Label layout is the
//           pattern without breaks ("AA999AA").
//
// Operations
//   find_layout          a layout by name (din with the default pattern)
//   make_din_layout      a din layout for a pattern and a font width ratio
//   random_text          a text for the layout from the 32-symbol alphabet
//   render_flat_plate    the flat plate at a given number of pixels per
//                        template pixel
//   draw_glyph           one symbol's ink centred in a box
//
// Notes
//   1. Boxes were measured on the filled templates next to the blank ones,
//      so text drawn in them sits where real plates print it; a schema for a
//      layout is written from these boxes.
//   2. Glyphs come from the trainer's FreeType renderer as ink masks at the
//      flat plate's resolution; the scene maker draws the flat plate at
//      about three pixels per scene pixel and averages sub-samples while
//      warping, which anti-aliases the edges.
//   3. Letters exclude I, O, Q and U, as the 32-symbol alphabet does.
#pragma once

#include <string>
#include <vector>

#include "glyph_renderer.h"
#include "sample_rng.h"
#include "scene_image.h"

namespace scenes {

// The reading alphabet: 22 letters, then the 10 digits.
constexpr const char *plate_letters = "ABCDEFGHJKLMNPRSTVWXYZ";
constexpr const char *plate_digits = "0123456789";

struct char_box {
    double x = 0, y = 0, w = 0, h = 0;  // template pixels
};

struct plate_layout {
    std::string name;           // "it", "moto", "square", "din"
    std::string label_layout;   // the labels.csv layout column
    std::string pattern;        // 'A' letter, '9' digit, ' ' group break, '/' line break
    std::string template_file;  // under plate-templates/; empty: drawn (din)
    double width = 0, height = 0;
    std::vector<char_box> boxes;  // one per pattern symbol, in reading order
    // Group breaks: the x of the middle of each gap, and the line it is on
    // (top and height of that line's boxes), for dashes and bands.
    struct gap {
        double x = 0, top = 0, height = 0, width = 0;
    };
    std::vector<gap> gaps;
    bool band_left = false, band_right = false;  // din only
    bool two_lines() const;
};

// The Italian layouts by name ("it", "moto", "square"); false when unknown.
bool find_layout(const std::string &name, plate_layout &out);

// A din layout (see the table above).  `width_ratio` is the font's mean
// glyph width over its cap height.  Returns false when the pattern has no
// symbol, a symbol other than A, 9, space or '-', or more than 10 symbols.
bool make_din_layout(const std::string &pattern, double width_ratio, bool band_left, bool band_right,
                     plate_layout &out);

// Random text for the layout: one symbol per box, letters for A, digits for 9.
std::string random_text(const plate_layout &layout, train::sample_rng &rng);

// How a plate looks, before light and weather.
struct plate_look {
    int font = 0;  // index in the renderer
    bool white_on_black = false;
    enum class separator { none, dash, band } sep = separator::none;
    double embolden = 0.0;      // fraction of the cap height; negative thins
    float paper = 240.f;        // grey of the plate's ground (din; tints the template)
    float ink = 25.f;           // grey of the characters
    double ink_contrast = 1.0;  // 1 full, lower brings the ink towards the paper
};

struct flat_plate {
    rgba_image img;                // alpha 0 outside the plate's outline
    double width = 0, height = 0;  // the template size it maps onto
};

// Paints the ink of `symbol` in the look's font and ink, its cap height the
// box's height and its middle on the box's middle, narrowed to the box when
// the face is wider; `s` image pixels per box unit.  False when the font
// has no such glyph.
bool draw_glyph(char symbol, const char_box &b, const plate_look &look, double s,
                const train::glyph_renderer &renderer, train::sample_rng &rng, rgba_image &img);

// Draws the flat plate: `scale` pixels per template pixel.  `templates_dir`
// holds the template PNGs.  Returns false with `error` set when the template
// cannot be read or a glyph is missing from the font.
bool render_flat_plate(const plate_layout &layout, const std::string &text, const plate_look &look,
                       double scale, const std::string &templates_dir, const train::glyph_renderer &renderer,
                       train::sample_rng &rng, flat_plate &out, std::string &error);

}  // namespace scenes
