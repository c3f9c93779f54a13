// Character candidates: one character-like region of the plate being read,
// cut out into a small private image with the measures analysis adds.
//
// Records
//   stroke_angle_block          one stroke-angle measurement
//   char_candidate              private image, region copy, boxes, angles,
//                               side lines, kind and counts
//
// Loading
//   char_candidate::reset             back to the constructed state (keeps
//                                     the heap block of the pixel store)
//   char_candidate::load_from_labels  from a labelled crop
//   char_candidate::load_from_grey    from a grey (or binary) image by value
//
// Rendering
//   char_candidate::render, render_at_origin
//
// Reshaping support
//   char_candidate::box_inside_image   may the box be sheared, rotated, trimmed
//   char_candidate::adopt_whole_image  a reshaped image becomes the private one
//
// Line test
//   line_y_at                   row of a line record at a column
//
// Notes
//   1. The private image lives in the candidate's t_MATRIX: 2,000 pixels
//      inline, else one heap block reused across readings.  `pixels` points
//      into it, so candidates are not copied (a copy would point into the
//      original); they are made in place and reset.
//   2. A reset clears rows, cols and the loaded flag, so a candidate loaded
//      for an earlier reading is never taken for one loaded now.
//   3. A load whose box is unset, inverted or larger than
//      max_candidate_pixels leaves the candidate empty (not loaded) and
//      returns null; pixels of the box outside the source image are
//      background, so a box reaching past the image reads nothing outside it.
//      A grey load given a window (the cells a binarisation wrote) takes the
//      pixels outside the window as background too.
//   4. Lines clip a load only when both are given and both are fitted: an
//      unfitted line (slope 0, intercept 0) would otherwise wipe the
//      character.
//   5. Render writes only inside its target.
#pragma once

#include <cstdint>

#include "config/results.h"
#include "imgproc/inline_stacks.h"
#include "imgproc/labelling.h"
#include "imgproc/region_item.h"
#include "imgproc/region_subset.h"

namespace anpr {

constexpr int32_t char_candidate_slots = 24;   // candidates held by a session
constexpr int32_t max_loaded_candidates = 12;  // characters loaded for one reading
constexpr int32_t location_measure_count = 13;
constexpr int32_t stroke_block_count = 4;
constexpr int64_t max_candidate_pixels = 4000000;  // a larger box is not a character
constexpr int32_t line_vertical_row = 999999;      // row of a vertical line

// Candidate kinds (the character-location kinds; 4 is a merged blob).
constexpr int32_t kind_none = 0;
constexpr int32_t kind_single = char_loc_single;
constexpr int32_t kind_outreaching = char_loc_outreaching;
constexpr int32_t kind_assembled = char_loc_assembled;
constexpr int32_t kind_merged = char_loc_merged;
constexpr int32_t kind_no_region = char_loc_no_region;

// Side-line slots.
constexpr int32_t side_left = 0;
constexpr int32_t side_right = 1;
constexpr int32_t side_middle = 2;

struct stroke_angle_block {
    float angle = not_computed_angle;  // degrees, 90 upright
    int32_t steadiness = 0;            // 1 side lines, 2 slices
    int32_t method = 0;                // 1 side lines, 2 slices, 6 single stroke
    int32_t outcome = 0;               // 1 agreeing, 2 middle line/one slice, 3 alternative, 4 narrow
    plate_line line;                   // the line the angle came from

    void reset() { *this = stroke_angle_block{}; }
    bool computed() const { return angle != not_computed_angle; }
};

// Row of a line at column x: 999999 for a vertical line, else
// round_half_up(slope x + intercept).
int32_t line_y_at(const plate_line &line, int32_t x);

struct char_candidate {
    uint16_t *pixels = nullptr;  // rows x cols, row-major, inside `store`
    int32_t rows = 0;
    int32_t cols = 0;
    int32_t index = -1;
    region_item region;  // box relative to the private image after a load
    int32_t region_index = -1;
    int32_t image_box[4] = {-1, -1, -1, -1};  // x-min, x-max, y-min, y-max in the crop
    float tilt = 0.0f;
    stroke_angle_block blocks[stroke_block_count];
    plate_line lines[3];                              // left, right, middle
    int32_t corner_ink[2][2] = {{-1, -1}, {-1, -1}};  // [left/right][top/bottom]
    int32_t expected_count = 1;
    int32_t kind = kind_none;
    float location[location_measure_count] = {};
    uint16_t ink = 0;
    int32_t margin = 0;
    bool loaded = false;  // a private image was loaded for this reading
    t_MATRIX store;

    char_candidate() = default;
    char_candidate(const char_candidate &) = delete;
    char_candidate &operator=(const char_candidate &) = delete;

    void reset();
    // Sizes the private image from the region copy's box (contents not
    // kept); false (candidate left empty) for an empty or oversized box.
    bool size_from_box();
    // Background value of the private image: 255 - ink, modulo 256.
    uint16_t background() const { return static_cast<uint16_t>((255 - ink) & 0xFF); }
    uint16_t at(int32_t x, int32_t y) const { return pixels[static_cast<int64_t>(y) * cols + x]; }
    bool is_ink(int32_t x, int32_t y) const { return at(x, y) == ink; }
    // A private image is loaded and the region box is a non-empty box inside
    // it: the precondition of every step that reshapes the image.
    bool box_inside_image() const {
        return loaded && pixels != nullptr && region.x0 >= 0 && region.y0 >= 0 && region.x1 < cols &&
               region.y1 < rows && region.x1 >= region.x0 && region.y1 >= region.y0;
    }
    // Makes an image taken from `store` (image_rows x image_cols) the
    // private image, its box the whole of it.
    void adopt_whole_image(uint16_t *image, int32_t image_rows, int32_t image_cols);

    // From a labelled crop: the region at `position` of the map's list.
    // Returns the region copy, or null (candidate empty) for bad input.
    const region_item *load_from_labels(const label_map &map, int32_t position, const plate_line *top,
                                        const plate_line *bottom);
    // From a grey image (rows x cols, stride cols): the pixels of the
    // record's box equal to the candidate's ink value become ink, those
    // outside `window` ({x-min, x-max, y-min, y-max}; null: the whole image)
    // excepted.  The image box and region index are left as they were.
    const region_item *load_from_grey(const uint16_t *image, int32_t image_rows, int32_t image_cols,
                                      const region_item &record, const plate_line *top,
                                      const plate_line *bottom, const int32_t *window = nullptr);

    // Draws the candidate's ink into a target (background 255 - ink
    // elsewhere) at (place_x, place_y); `out` receives the region record in
    // target coordinates.  False only for a bad target.
    bool render(uint16_t *target, int32_t target_rows, int32_t target_cols, int32_t place_x, int32_t place_y,
                region_item &out);
    bool render_at_origin(uint16_t *target, int32_t target_rows, int32_t target_cols, region_item &out) {
        return render(target, target_rows, target_cols, 0, 0, out);
    }
};

}  // namespace anpr
