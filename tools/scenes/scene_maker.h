// One evaluation scene: a labelled photo whose plate is covered and replaced
// by a rendered plate of a known text, in a varied pose and light, with
// other plates pasted beside it when asked.
//
// Records
//   scene_options        what a set varies and how far
//   scene_resources      the open fonts and the template folder of a worker
//   background           a photo and the box of the plate it shows
//   scene                the picture, its labels and JPEG quality
//
// Operations
//   make_scene           draws one scene from a background and a generator
//   pick, pick_log       a value of a range
//   scale_photo          a photo and its plate box rescaled
//
// Notes
//   1. Size: with a character-height range the plate is drawn at a height
//      from it (log-uniform) and the photo is rescaled so the plate is a
//      width factor of the original plate's width (clamped to a scale of
//      0.2..4 and 16 Mpixel); without one the photo keeps its size and the
//      plate is the width factor of the original plate's width.
//   2. The original plate's box, grown by 10% across and 30% up and down, is
//      painted over (cover_box) before the new plate goes on, so no trace of
//      the old text is left beside a narrower plate.
//   3. Extra plates ("several cars") go to free places of the picture, away
//      from every plate box already placed, at 0.6..1.3 times the main
//      plate's character height; each is labelled.  A place is looked for
//      40 times and the plate left out when none is free.
//   4. The order of draws from the generator is part of the output: a
//      change in it changes every set made with the same seed.
#pragma once

#include <string>
#include <vector>

#include "glyph_renderer.h"
#include "labels.h"
#include "plate_layout.h"
#include "sample_rng.h"
#include "scene_image.h"

namespace scenes {

struct range {
    double lo = 0, hi = 0;
};

struct scene_options {
    std::vector<std::string> layouts{"it"};  // one picked per plate: it, moto, square, din
    std::string din_pattern = "AA 999 AA";
    range char_height{0, 0};  // pixels; hi 0: follow the width factor (note 1)
    range width_factor{0.75, 1.10};
    double tilt = 4.0;       // largest |rotation|, degrees
    double shear = 0.05;     // largest |shear|
    double keystone = 0.06;  // largest |keystone|
    double blur = 1.0;       // largest Gaussian sigma, pixels
    double noise = 4.0;      // largest noise sigma, grey levels
    range jpeg_quality{60, 95};
    double p_shadow = 0.0;  // shares of plates with each variation
    double p_low_contrast = 0.0;
    double p_white_on_black = 0.0;  // drawn as din plates
    double p_separator = 0.0;       // dashes or bands between the groups
    int extra_plates = 0;           // at most this many more plates...
    double p_extra = 0.0;           // ...in this share of the scenes
};

// Font indices in the renderer, in the order load_scene_fonts opens them.
struct scene_resources {
    train::glyph_renderer renderer;
    int italian_font = -1;
    std::vector<int> din_fonts;
    std::string templates_dir;
    // Opens the Italian plate font and the DIN / FE fonts under
    // `data_dir`/fonts and notes the template folder.  False with `error`
    // set when a font is missing.
    bool open(const std::string &data_dir, std::string &error);
};

struct background {
    std::string file;  // name in its folder
    std::string path;  // full path
    anpr::eval::box plate;
    std::string text, layout;  // the plate's label
};

struct scene {
    rgba_image img;
    std::vector<anpr::eval::label> labels;  // file left empty; note in `notes`
    std::vector<std::string> notes;         // one per label, no commas
    int jpeg_quality = 90;
};

// A value of the range, uniform or log-uniform (r.lo when the range is a
// point).
double pick(train::sample_rng &rng, const range &r);
double pick_log(train::sample_rng &rng, const range &r);

// Rescales the photo by `wanted` clamped as note 1 says, and the plate box
// with it (outward); returns the clamped scale (the photo is left as it is
// within 2% of 1).
double scale_photo(rgba_image &photo, anpr::eval::box &plate, double wanted);

// Draws one scene.  Returns false with `error` set when the photo cannot be
// read or a plate cannot be drawn.
bool make_scene(const scene_options &opt, const background &bg, const scene_resources &res,
                train::sample_rng &rng, scene &out, std::string &error);

}  // namespace scenes
