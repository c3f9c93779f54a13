// Speed-limit discs beside real plates: the sign scenes of anpr-scenes
// (--signs).  A photo of photos/eu keeps its own labelled plate, which the
// library reads as it is; a round speed sign is drawn beside it and
// labelled too, so a set measures whether signs are read and whether they
// cost any plate its reading.
//
// Records
//   disc_plan            the sign to draw: value, sizes, colours, place
//
// Operations
//   keep_sign_backgrounds  the photos whose plate the built-in layouts read
//   plan_disc              value, digit height, ring and place for a plate
//   render_flat_disc       the disc, flat, at a given number of pixels per
//                          scene pixel
//   make_sign_scene        one scene: photo, its plate's label, a disc and
//                          its label
//
// Notes
//   1. Backgrounds are the photos whose plate is in the Italian layout
//      within the reading alphabet (label layout AA999AA): a sign is read
//      only beside a plate the library keeps, the built-in layouts are the
//      Italian ones, and a plate with O, I, Q or U cannot be read right.
//   2. The plate's characters are taken as sign_plate_char_share of its
//      labelled box height (the Italian template's 28 of 44 pixels; the
//      labelled boxes of photos/eu are about as tall as the plates).  The
//      digits are 0.8 to 1.4 times that, the white face's radius 0.9 to 1.1
//      times the digits' height, the red ring 0.22 to 0.30 of the face's
//      radius, with a thin white rim outside in most signs: the proportions
//      of the discs on lorries and trailers.
//   3. Values run from 30 to 130 in tens (two and three digits); the digits
//      come in the DIN 1451 face of the shared fonts, three digits narrowed
//      to fit the face.
//   4. The disc stands on either side of the plate, its centre between just
//      clear of the plate and 2.5 plate widths from the plate's centre (so
//      within four plate widths), from two radii above the plate's middle
//      to a little below; it is rotated by up to the tilt option, lit on its
//      own (gain and gamma) and blurred by up to the blur option.  The side
//      with room is taken when the drawn one has none.
//   5. The photo keeps its size unless a character-height range is given
//      (the plate's characters are then brought to a height from it, as in
//      the plate scenes); it is not blurred, noised or dimmed as a whole, so
//      its plate reads as in photos/eu, and is saved at the JPEG quality
//      range given.
//   6. Labels: the plate's (its text and layout from photos/eu) and the
//      sign's: text "MS" and the value, layout "sign", the box of the whole
//      disc.  anpr-eval reads the "sign" layout as a sign label.
#pragma once

#include <string>
#include <vector>

#include "scene_maker.h"

namespace scenes {

constexpr const char *sign_label_layout = "sign";
constexpr double sign_plate_char_share = 28.0 / 44.0;

struct disc_plan {
    int value = 50;
    double digit_height = 20;  // scene pixels
    double face_radius = 20, ring_width = 5, rim_width = 0;
    double cx = 0, cy = 0;  // scene pixels
    double angle = 0;       // radians
    double gain = 1, gamma = 1, blur = 0;
    double side = 1;  // +1 right of the plate, -1 left
    double outer_radius() const { return face_radius + ring_width + rim_width; }
};

// Note 1.  False with `error` set when none is left.
bool keep_sign_backgrounds(std::vector<background> &backgrounds, std::string &error);

// Note 2 to 4, for a plate of box `plate` in a picture of w x h.  False
// when the disc fits on neither side.
bool plan_disc(const scene_options &opt, const anpr::eval::box &plate, int w, int h, train::sample_rng &rng,
               disc_plan &out);

// The disc with its digits, `scale` flat pixels per scene pixel; its
// template size is the disc's outer diameter in scene pixels.  False when
// the font lacks a digit.
bool render_flat_disc(const disc_plan &d, double scale, const scene_resources &res, train::sample_rng &rng,
                      flat_plate &out, std::string &error);

// Note 5, 6.
bool make_sign_scene(const scene_options &opt, const background &bg, const scene_resources &res,
                     train::sample_rng &rng, scene &out, std::string &error);

}  // namespace scenes
