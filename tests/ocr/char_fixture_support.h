// Small character fixtures for the character-analysis tests: candidates and
// binarised crops drawn from text pictures ('#' ink, anything else paper).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imgproc/labelling.h"
#include "imgproc/region_subset.h"
#include "ocr/char_candidate.h"

struct fann;

namespace anpr {
namespace test {

using picture = std::vector<std::string>;

// Loads a picture into a candidate (ink 0, background 255) as a load does:
// box relative, image box at (x, y) of an imaginary crop, kind 1.
void load_picture(char_candidate &c, const picture &p, int32_t index = 0, int32_t x = 0, int32_t y = 0);

// The candidate's box contents as a picture ('#' ink, '.' paper).
picture box_picture(const char_candidate &c);

// A filled rectangle picture of h rows and w columns.
picture bar(int32_t h, int32_t w);

// A bar `stroke` columns wide and h rows high (h >= 2) leaning right by
// `shift` columns over its height: the top row sits `shift` columns to the
// right of the bottom row.
picture leaning_bar(int32_t h, int32_t stroke, int32_t shift);

// A binary crop: ink 0, paper 255.
struct crop_image {
    int32_t rows = 0;
    int32_t cols = 0;
    std::vector<uint16_t> px;
    crop_image(int32_t r, int32_t c) : rows(r), cols(c), px(static_cast<size_t>(r) * c, 255) {}
    void draw(const picture &p, int32_t x, int32_t y);
    void fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
};

// Region record with a box and the fields character analysis reads.
region_item region_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t index = -1);

// Labels a crop (components of value 0 with at least min_pixels pixels).
void label_crop(const crop_image &crop, label_map &map, int32_t min_pixels = 4);

// Character regions of a labelled crop, left to right, each with class 0, a
// positive aspect percent and its index in the map.
void char_regions(const label_map &map, region_subset &out);

// A 242 -> 32 -> 32 -> 32 network (the classifier's shape) whose 32 outputs
// are `outputs` whatever the input: every weight 0 except the output biases.
// The caller owns it (install takes it over).
struct fann *network_with_outputs(const float *outputs);

}  // namespace test
}  // namespace anpr
