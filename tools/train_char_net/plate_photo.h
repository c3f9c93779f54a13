// Plates drawn flat from a font, then photographed: placed into a grey
// picture at some size and pose, blurred, given sensor noise and passed
// through JPEG, and binarised as a plate reader would binarise them.
//
// Records
//   grey_image              float grey levels 0..255, rows top first
//   flat_plate              a plate drawn upright at a fixed cap height, with
//                           the ink box of every character
//   plate_pose              scale, rotation, shear, perspective and centre of
//                           the plate in the picture
//
// Drawing
//   draw_flat_plate         paper, frame, optional side bands, text in groups
//   draw_plate              the flat plate mapped into a picture (area-sampled)
//   mapped_bounds, plate_box_in_picture   where a box of the flat plate
//                           lands in the picture
//
// Photographing
//   blur3, add_sensor_noise, jpeg_encode, jpeg_round_trip
//
// Binarising
//   binarize_mean_offset    ink where a pixel is darker than its box mean by
//                           more than a level (background subtraction)
//   binarize_at             one given global threshold
//   binarize_otsu           one global threshold between two grey classes
//
// Notes
//   1. Everything random is drawn from the caller's generator, so a given
//      generator state always gives the same picture; JPEG uses the integer
//      DCT, which gives the same bytes on every CPU.
//   2. The flat plate is drawn at a large cap height (flat_cap_height) and
//      each picture pixel averages a grid of sub-samples fine enough for the
//      scale, so small characters come out as a camera sees them: strokes
//      spread into grey, not aliased.
#pragma once

#include <string>
#include <vector>

#include "bitmap_ops.h"
#include "glyph_renderer.h"
#include "sample_rng.h"

namespace train {

constexpr double flat_cap_height = 64.0;  // cap height of a flat plate, pixels

struct grey_image {
    int w = 0, h = 0;
    std::vector<float> px;
    grey_image() = default;
    grey_image(int width, int height, float v)
        : w(width), h(height), px(static_cast<size_t>(width) * height, v) {}
    float &at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    // The nearest pixel inside the image.
    float get(int x, int y) const;
    float bilinear(double x, double y) const;
    // Sets the pixels of [x0, x1) x [y0, y1) inside the image to v.
    void fill(int x0, int y0, int x1, int y1, float v);
};

struct flat_plate {
    grey_image img;
    std::string text;
    std::vector<box> chars;  // ink box of each character, flat pixels
    float paper = 0.0f, ink = 0.0f;
};

// Draws `text` in `font` (groups end after the character indices listed in
// `group_ends`) on a plate with a frame and, at random, blue-band-like side
// bands; stroke weight, spacing, margins and grey levels are drawn from
// `rng`.  False when a symbol cannot be drawn.
bool draw_flat_plate(const glyph_renderer &r, int font, const std::string &text,
                     const std::vector<int> &group_ends, sample_rng &rng, flat_plate &out);

struct plate_pose {
    double scale = 1.0;  // picture pixels per flat pixel
    double angle = 0.0;  // radians
    double shear = 0.0;  // x += shear * y in the flat plate
    double persp = 0.0;  // relative height change from the plate's centre to its right end
    double cx = 0.0, cy = 0.0;
};

// Maps a flat-plate point (pixels from its top left corner) into the picture.
void flat_to_picture(const flat_plate &p, const plate_pose &pose, double u, double v, double &x, double &y);
// The bounds of the flat box `b` after mapping (picture pixels, unclipped;
// the box covers its pixels, so its far edges are x1 + 1 and y1 + 1).
void mapped_bounds(const flat_plate &p, const plate_pose &pose, const box &b, double &x0, double &y0,
                   double &x1, double &y1);
// The picture box (clipped to w x h) holding the flat box `b` after mapping.
box plate_box_in_picture(const flat_plate &p, const plate_pose &pose, const box &b, int w, int h);
// Draws the plate into the picture; returns the picture box it covers.
box draw_plate(const flat_plate &p, const plate_pose &pose, grey_image &picture);

// 3 x 3 blur (centre weight 4) of the inner pixels.
void blur3(grey_image &g);
// Gaussian noise of standard deviation `sigma`, clamped to 0..255.
void add_sensor_noise(grey_image &g, double sigma, sample_rng &rng);
// Baseline JPEG of the picture (grey levels rounded) at `quality` 10..100.
bool jpeg_encode(const grey_image &g, int quality, std::vector<unsigned char> &out);
// The picture as a JPEG decoder returns it.
bool jpeg_round_trip(grey_image &g, int quality);

// Ink (1) where mean(box of radius `radius`) - pixel > level.
bitmap binarize_mean_offset(const grey_image &g, int radius, double level);
// Ink (1) at or below `level`.
bitmap binarize_at(const grey_image &g, double level);
// Ink (1) at or below Otsu's threshold of the whole picture.
bitmap binarize_otsu(const grey_image &g);

}  // namespace train
