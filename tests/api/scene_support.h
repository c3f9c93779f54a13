// Scenes drawn in the API tests: a grey street picture with a car, its
// plate and a speed disc beside it, saved as a BMP file for the library to
// load; and the 24-bit BMP files the library writes, read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scene_test {

struct grey_scene {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> px;  // rows top first

    grey_scene(int w, int h);
    void fill_rect(int x0, int y0, int x1, int y1, uint8_t v);
    // Every pixel whose centre lies between radii r_in and r_out of (cx, cy).
    void fill_ring(double cx, double cy, double r_in, double r_out, uint8_t v);
    // `text` in the built-in bitmap font of the given height, baseline y.
    // Returns the ink box (x0, x1, y0, y1) through box.
    void text(const char *text, int font_height, int x, int baseline, uint8_t v, int box[4]);
    // A light, repeatable speckle of +-3 grey levels.
    void speckle(uint32_t seed);
};

// The parts of the drawn car scene, in scene pixels (x0, x1, y0, y1).
struct car_scene {
    grey_scene picture;
    int plate[4] = {};
    int plate_text[4] = {};
    int disc_digits[4] = {};
    int disc_centre[2] = {};
    int disc_face_radius = 0;  // the white face inside the ring
};

// A 1000 x 700 picture: the rear of a car with a white plate carrying
// `plate_text` (40-pixel font, dark on light) and, right of the plate, a
// speed disc (dark ring, white face, `disc_text` in the same font, at the
// height of the plate's characters; three digits at a narrower pitch).
car_scene draw_car_scene(const char *plate_text, const char *disc_text);

// Writes the picture as a 24-bit BMP file (grey in all three channels), the
// kind of file a client loads with ANPR_LoadImage; false when it cannot.
bool save_scene(const grey_scene &scene, const std::string &path);

// A 24-bit BMP read back: rows top first, each pixel packed as red in the
// low byte, then green, then blue.  Empty (width 0) when the file is missing
// or is not an uncompressed 24-bit BMP.
struct rgb_picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};
rgb_picture read_bmp24(const std::string &path);

}  // namespace scene_test
