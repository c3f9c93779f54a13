// Float colour pictures for making evaluation scenes: the photo a plate is
// pasted on, the flat plate before it is warped, and their files.
//
// Record
//   rgba_image           w x h pixels, 4 floats each (red, green, blue 0..255,
//                        alpha 0..1), rows top first
//
// Files
//   load_photo           a JPEG/PNG/BMP/GIF photo through the image library
//   save_jpeg            the picture (alpha ignored) as a colour JPEG
//   load_png_rgba        a PNG with its transparency (plate templates)
//
// Sampling and filters
//   rgba_image::bilinear premultiplied bilinear sample at a continuous point
//   resample             to a new size (area mean when shrinking, bilinear
//                        when growing)
//   gaussian_blur        separable blur of the colour planes
//
// Notes
//   1. Photos go through TDIB, the loader the library and anpr-eval use, so
//      a scene's pixel grid is the grid the labels are read against.  TDIB
//      drops transparency, so templates are read with libpng directly.
//   2. Continuous coordinates put pixel (x, y) over [x, x+1) x [y, y+1); its
//      centre is (x + 0.5, y + 0.5).
//   3. Bilinear samples weight colour by alpha, so a transparent neighbour
//      fades a sample out instead of darkening it.
#pragma once

#include <string>
#include <vector>

namespace scenes {

struct rgba {
    float r = 0.f, g = 0.f, b = 0.f, a = 0.f;
};

struct rgba_image {
    int w = 0, h = 0;
    std::vector<rgba> px;

    rgba_image() = default;
    rgba_image(int width, int height, rgba fill = rgba{})
        : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
    bool empty() const { return w <= 0 || h <= 0; }
    rgba &at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    const rgba &at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    // Colour and alpha at the continuous point (x, y) (notes 2, 3): colour
    // not premultiplied, alpha 0 beyond the picture's edge.
    rgba bilinear(double x, double y) const;
};

// Loads a photo (note 1), alpha 1.  Returns false with `error` set when the
// file cannot be read.
bool load_photo(const std::string &path, rgba_image &out, std::string &error);

// Writes the colour planes, rounded and clamped to 0..255, as a baseline
// JPEG of quality 1..100.  Returns false with `error` set on a fault.
bool save_jpeg(const rgba_image &img, const std::string &path, int quality, std::string &error);

// Loads a PNG as colour plus alpha (note 1).
bool load_png_rgba(const std::string &path, rgba_image &out, std::string &error);

// A copy of `img` at nw x nh (both > 0).
rgba_image resample(const rgba_image &img, int nw, int nh);

// Blurs the colour planes by a Gaussian of `sigma` pixels (none when
// sigma < 0.1); alpha is kept.
void gaussian_blur(rgba_image &img, double sigma);

}  // namespace scenes
