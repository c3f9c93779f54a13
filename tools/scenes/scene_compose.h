// Putting a flat plate into a photo: where it goes (a plane-to-plane map),
// covering the plate the photo had, pasting, and what light and the camera
// do to the result.
//
// Geometry
//   homography           3 x 3 map of the plate's plane to the scene
//   plate_pose           centre, scale, rotation, shear and keystone of a plate
//   pose_map             the homography of a pose for a plate of w x h
//   warped_box           the pixel box that holds the mapped plate outline
//
// Pixels
//   cover_box            paints over a box with a smooth surface made from
//                        the pixels round it (hides the photo's own plate)
//   paste_plate          draws a flat plate through a homography
//   cast_shadow          darkens the scene beyond a soft line (a bumper's
//                        shadow across a plate)
//   adjust_tone          gain, gamma and contrast on all pixels
//   add_noise            Gaussian sensor noise
//
// Notes
//   1. The pose maps template coordinates (u, v), origin at the plate's
//      top-left corner, in this order: to the centre, keystone (a projective
//      row, so the far side shrinks), shear (x += shear * y), scale,
//      rotation (counter-clockwise on the screen for positive angles, i.e.
//      with y down), then to the centre (cx, cy) in the scene.
//   2. paste_plate averages n x n sub-samples per scene pixel, each a
//      bilinear look-up of the flat plate through the inverse map; the
//      plate's alpha (its rounded outline) blends it with the photo.
//   3. The labelled box is the bounding box of the four mapped corners,
//      clamped to the picture: every painted pixel lies inside it.
#pragma once

#include <array>

#include "measures.h"
#include "plate_layout.h"
#include "sample_rng.h"
#include "scene_image.h"

namespace scenes {

struct homography {
    std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};  // row major
    // (x, y) = H (u, v, 1) after division; false when the point maps to
    // infinity (never inside a plate's outline for the poses made here).
    bool apply(double u, double v, double &x, double &y) const;
    homography inverse() const;
    homography operator*(const homography &o) const;
};

struct plate_pose {
    double cx = 0, cy = 0;                  // scene pixels
    double scale = 1;                       // scene pixels per template pixel
    double angle = 0;                       // radians (note 1)
    double shear = 0;                       // x += shear * y
    double keystone_x = 0, keystone_y = 0;  // relative shrink across the plate, |k| < 0.5
};

homography pose_map(const plate_pose &pose, double width, double height);

// Note 3; an empty box (w or h 0) when the plate misses the picture.
anpr::eval::box warped_box(const homography &h, double width, double height, int img_w, int img_h);

// Replaces the pixels of `b` (clipped to the picture) by the surface
// interpolated between its four borders, plus noise of `noise` grey levels.
void cover_box(rgba_image &scene, const anpr::eval::box &b, double noise, train::sample_rng &rng);

// Note 2.  `h` maps template coordinates of `plate` to the scene.
void paste_plate(rgba_image &scene, const flat_plate &plate, const homography &h, int subsamples);

// Multiplies by `darkness` (0..1) the pixels of `region` on the far side of
// the line through (px, py) with direction angle `angle` (radians; the side
// the normal (-sin, cos) points to is lit), with a ramp `soft` pixels wide.
void cast_shadow(rgba_image &scene, const anpr::eval::box &region, double px, double py, double angle,
                 double darkness, double soft);

// v -> 255 * ((gain * v / 255) ^ gamma), then towards 128 by `contrast`
// (1 keeps it), on the colour planes of `region` (the whole picture when
// the box is empty).
void adjust_tone(rgba_image &img, double gain, double gamma, double contrast,
                 const anpr::eval::box &region = {});

void add_noise(rgba_image &img, double sigma, train::sample_rng &rng);

}  // namespace scenes
