// Character candidates: reset, the two loaders and rendering.
//
// Operations
//   line_y_at                         row of a line record at a column
//   char_candidate::reset, size_from_box, adopt_whole_image
//   char_candidate::load_from_labels, load_from_grey
//   char_candidate::render
//
// Notes
//   1. Both loaders copy the region record first, so the candidate's box is
//      the record's box in the source's coordinates until the last step makes
//      it relative to the private image.
//   2. A source pixel outside the source (or outside the label map's
//      rectangle, or the window of a grey load) is background: a box that
//      reaches past the crop or the window loads what lies inside and
//      nothing else.
//   3. Sizes are computed in 64 bits and bounded by max_candidate_pixels
//      before the store is asked for memory.
#include "ocr/char_candidate.h"

#include <algorithm>

#include "imgproc/numeric_helpers.h"
#include "ocr/plate_image.h"

namespace anpr {

// A vertical line has no row per column, so it yields the fixed row 999999. Otherwise the row is
// slope times x plus intercept, rounded: slope 0.5, intercept 3, x 5 give 5.5 before rounding.
int32_t line_y_at(const plate_line &line, int32_t x) {
    if (line.slope == vertical_line_slope) return line_vertical_row;
    return round_half_up(static_cast<double>(line.slope) * x + line.intercept);
}

namespace {

// True when row y at column x lies between the two lines (both given and fitted).
bool between_lines(const plate_line *top, const plate_line *bottom, int32_t x, int32_t y) {
    // With either line missing or not fitted, nothing is clipped: every row counts as lying
    // between them.
    if (top == nullptr || bottom == nullptr || !top->fitted || !bottom->fitted) return true;
    // Both bounds are inclusive, so a pixel on either line is kept.
    return y >= line_y_at(*top, x) && y <= line_y_at(*bottom, x);
}

// The corner is saved first because r.x0 and r.y0 change below. A box x 10..14, y 3..8 becomes x
// 0..4, y 0..5, keeping its size.
void make_box_relative(region_item &r) {
    const int32_t left = r.x0, top = r.y0;
    r.x0 -= left;
    r.x1 -= left;
    r.y0 -= top;
    r.y1 -= top;
}

}  // namespace

// The pixel store is not touched, so its heap block survives for the next reading while `pixels`
// no longer points into it.
void char_candidate::reset() {
    pixels = nullptr;
    rows = 0;
    cols = 0;
    index = -1;
    region.reset();
    region.pixel_count = 0;
    region_index = -1;
    std::fill(image_box, image_box + 4, -1);
    tilt = 0.0f;
    for (stroke_angle_block &b : blocks) b.reset();
    for (plate_line &l : lines) l = plate_line{};
    corner_ink[0][0] = corner_ink[0][1] = corner_ink[1][0] = corner_ink[1][1] = -1;
    expected_count = 1;
    kind = kind_none;
    std::fill(location, location + location_measure_count, 0.0f);
    ink = 0;
    margin = 0;
    loaded = false;
}

// The candidate is emptied before any test, so every failing path leaves it not loaded. Box x
// 0..9, y 0..19 gives h 20 and w 10, 200 pixels. The product is taken in 64 bits and bounded by
// max_candidate_pixels, so the narrowing to int32 below cannot overflow.
bool char_candidate::size_from_box() {
    pixels = nullptr;
    rows = cols = 0;
    loaded = false;
    if (region.x0 < 0 || region.y0 < 0 || region.x1 < region.x0 || region.y1 < region.y0) return false;
    const int64_t h = static_cast<int64_t>(region.y1) - region.y0 + 1;
    const int64_t w = static_cast<int64_t>(region.x1) - region.x0 + 1;
    if (h * w > max_candidate_pixels) return false;
    uint16_t *p = store.acquire(static_cast<int32_t>(h), static_cast<int32_t>(w));
    if (p == nullptr) return false;
    pixels = p;
    rows = static_cast<int32_t>(h);
    cols = static_cast<int32_t>(w);
    loaded = true;
    return true;
}

// The loaded flag is left as it was.
void char_candidate::adopt_whole_image(uint16_t *image, int32_t image_rows, int32_t image_cols) {
    pixels = image;
    rows = image_rows;
    cols = image_cols;
    region.x0 = 0;
    region.x1 = image_cols - 1;
    region.y0 = 0;
    region.y1 = image_rows - 1;
}

const region_item *char_candidate::load_from_labels(const label_map &map, int32_t position,
                                                    const plate_line *top, const plate_line *bottom) {
    // The capacity test ensures that every cell of the map's rows x cols lies inside the labels
    // array before any cell is read.
    if (map.regions == nullptr || map.labels == nullptr || position < 0 || position >= map.region_count ||
        map.rows < 0 || map.cols < 0 || static_cast<int64_t>(map.rows) * map.cols > map.labels_capacity) {
        pixels = nullptr;
        rows = cols = 0;
        loaded = false;
        return nullptr;
    }
    const region_item &source = map.regions[position];
    // The whole record is copied, so the box stays in crop coordinates until make_box_relative.
    region = source;
    ink = source.value;
    image_box[0] = source.x0;
    image_box[1] = source.x1;
    image_box[2] = source.y0;
    image_box[3] = source.y1;
    region_index = position;
    // On failure, region, ink, image_box and region_index already hold the new record, but the
    // candidate is empty.
    if (!size_from_box()) return nullptr;
    const uint16_t bg = background();
    for (int32_t y = region.y0; y <= region.y1; ++y) {
        for (int32_t x = region.x0; x <= region.x1; ++x) {
            bool inked = false;
            // The label map covers only its own rectangle, offset by map.x0 and map.y0. Box pixels
            // outside it stay background.
            if (x >= map.x0 && y >= map.y0 && x - map.x0 < map.cols && y - map.y0 < map.rows) {
                const int64_t cell = static_cast<int64_t>(y - map.y0) * map.cols + (x - map.x0);
                // Only this region's own label is ink, so other regions overlapping the box become
                // background.
                inked = map.labels[cell] == source.label && between_lines(top, bottom, x, y);
            }
            pixels[static_cast<int64_t>(y - region.y0) * cols + (x - region.x0)] = inked ? ink : bg;
        }
    }
    make_box_relative(region);
    return &region;
}

const region_item *char_candidate::load_from_grey(const uint16_t *image, int32_t image_rows,
                                                  int32_t image_cols, const region_item &record,
                                                  const plate_line *top, const plate_line *bottom,
                                                  const int32_t *window) {
    // The record is copied first because size_from_box sizes the image from `region`. The ink
    // value is not changed: the candidate's current ink is the value looked for.
    region = record;
    if (image == nullptr || image_rows <= 0 || image_cols <= 0 || !size_from_box()) {
        pixels = nullptr;
        rows = cols = 0;
        loaded = false;
        return nullptr;
    }
    const uint16_t bg = background();
    for (int32_t y = region.y0; y <= region.y1; ++y) {
        for (int32_t x = region.x0; x <= region.x1; ++x) {
            // size_from_box has rejected negative x0 and y0, so only the upper bounds need
            // testing.
            const bool inside =
                x < image_cols && y < image_rows && (window == nullptr || window_holds(window, x, y));
            const bool inked = inside && image[static_cast<int64_t>(y) * image_cols + x] == ink &&
                               between_lines(top, bottom, x, y);
            pixels[static_cast<int64_t>(y - region.y0) * cols + (x - region.x0)] = inked ? ink : bg;
        }
    }
    make_box_relative(region);
    return &region;
}

bool char_candidate::render(uint16_t *target, int32_t target_rows, int32_t target_cols, int32_t place_x,
                            int32_t place_y, region_item &out) {
    if (target == nullptr || target_rows <= 0 || target_cols <= 0) return false;
    // These clamps change the stored region too, not only `out`.
    if (region.x1 > cols - 1) region.x1 = cols - 1;
    if (region.y1 > rows - 1) region.y1 = rows - 1;
    out = region;
    const uint16_t bg = background();
    std::fill(target, target + static_cast<int64_t>(target_rows) * target_cols, bg);
    const int32_t left = region.x0, right = region.x1, top = region.y0, bottom = region.y1;
    // A box larger than the target draws nothing. `out` becomes the whole target and the call
    // still succeeds.
    if (bottom - top + 1 > target_rows || right - left + 1 > target_cols) {
        out.x0 = 0;
        out.y0 = 0;
        out.x1 = target_cols - 1;
        out.y1 = target_rows - 1;
        return true;
    }
    int32_t first = -1, last = -1;
    // A box one column wide or one row high draws no ink.
    if (pixels != nullptr && right - left >= 1 && bottom - top >= 1 && left >= 0 && top >= 0) {
        for (int32_t y = top; y <= bottom; ++y) {
            const int32_t ty = place_y + y - top;
            for (int32_t x = left; x <= right; ++x) {
                if (!is_ink(x, y)) continue;
                const int32_t tx = place_x + x - left;
                // Each pixel is clipped on its own, so a placement partly off the target draws the
                // part that fits.
                if (tx < 0 || ty < 0 || tx >= target_cols || ty >= target_rows) continue;
                target[static_cast<int64_t>(ty) * target_cols + tx] = ink;
                // first and last record only rows whose ink was actually written.
                if (first < 0) first = y;
                last = y;
            }
        }
    }
    // With left 2, right 6 and place_x 10, `out` spans columns 10..14.
    out.x0 = left + place_x - left;
    out.x1 = right + place_x - left;
    // When no ink was drawn, y0 and y1 swap ends. With top 0, bottom 4 and place_y 3, y0 is 7 and
    // y1 is 3.
    if (first < 0) {
        out.y0 = bottom + place_y - top;
        out.y1 = top + place_y - top;
    } else {
        // The vertical extent shrinks to the inked rows. Inked rows 1..3 with place_y 3 and top 0
        // give 4..6.
        out.y0 = first + place_y - top;
        out.y1 = last + place_y - top;
    }
    return true;
}

}  // namespace anpr
