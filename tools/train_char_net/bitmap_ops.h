// Binary character bitmaps and the operations the sample maker applies.
//
// Record
//   bitmap                   w x h cells, 1 ink, 0 background
//
// Shape
//   ink_bounds, crop, dilate, erode, keep_main_components
//   scale_area               resample to a new size by coverage, then threshold
//
// Degrading
//   add_spurs, break_strokes, flip_speckles, clip_edges
//
// Boxing for the classifier
//   pad_narrow               centre a narrow glyph in a box of the mean width
//   to_grey                  ink 0 / background 255, as the reading road renders
//
// Notes
//   1. The box the classifier sees is tight vertically and tight on the
//      component horizontally; only narrow glyphs are padded, with their ink
//      centroid at the middle of a box as wide as the plate's mean character.
#pragma once

#include <cstdint>
#include <vector>

#include "sample_rng.h"

namespace train {

struct bitmap {
    int w = 0;
    int h = 0;
    std::vector<uint8_t> px;
    bitmap() = default;
    bitmap(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height, 0) {}
    uint8_t at(int x, int y) const {
        return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : px[static_cast<size_t>(y) * w + x];
    }
    void set(int x, int y, uint8_t v) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = v;
    }
    bool empty() const { return w <= 0 || h <= 0; }
    int ink() const;
};

struct box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty when x1 < x0
    bool empty() const { return x1 < x0 || y1 < y0; }
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

box ink_bounds(const bitmap &b);
bitmap crop(const bitmap &b, const box &r);
bitmap dilate(const bitmap &b);
bitmap erode(const bitmap &b);
// Labels the 8-connected components: label[i] is the component of pixel i
// (-1 for background); returns the components' pixel counts.
std::vector<int> label_components(const bitmap &b, std::vector<int> &label);
// Keeps the 8-connected components holding at least `fraction` of the
// largest one's pixels.
bitmap keep_main_components(const bitmap &b, double fraction);
// Number of 8-connected components of at least min_size pixels.
int count_components(const bitmap &b, int min_size);
// Resamples to nw x nh by cell coverage and keeps cells covered above `level`.
bitmap scale_area(const bitmap &b, int nw, int nh, double level);

void add_spurs(bitmap &b, sample_rng &rng, int count);
void break_strokes(bitmap &b, sample_rng &rng);
void flip_speckles(bitmap &b, sample_rng &rng, double rate);
// Columns [x0, x0 + width) (blank outside the bitmap), tight vertically on
// their ink: the window the reading road classifies when it splits a blob.
bitmap column_window(const bitmap &b, int x0, int width);
// Removes up to the given number of rows/columns from each side.
bitmap clip_edges(const bitmap &b, sample_rng &rng, int max_rows, int max_cols);

// A glyph narrower than width / 1.6 centred (by ink centroid) in a box of
// `width` columns; returns the glyph unchanged otherwise.
bitmap pad_narrow(const bitmap &glyph, int width);
bool is_narrow(const bitmap &glyph, int width);

// Mean of the middle half of the sorted values (the median for fewer than
// four, `fallback` for none): the width of a plate's ordinary characters,
// whatever its narrow and wide ones.
double middle_half_mean(std::vector<double> values, double fallback);

// Grey image of the bitmap: ink 0, background 255.
std::vector<uint16_t> to_grey(const bitmap &b);

}  // namespace train
