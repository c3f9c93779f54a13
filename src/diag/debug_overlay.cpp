// Debug overlay (see debug_overlay.h).
//
// Canvas
//   debug_canvas::release, debug_canvas_defaults, debug_canvas_from_grey_fit,
//   debug_canvas_from_grey, grey_to_rgb
//
// Drawing
//   band_colour, choose_label_heights, plate_char_bounds,
//   draw_plate_overlay, draw_sign_overlay
//
// Notes
//   1. Boxes go from source to canvas pixels by multiplying each coordinate
//      by its scale and rounding half up, so a box keeps its place when the
//      canvas is smaller than the image.
//   2. The plate text's height comes from the box height brought back to
//      source pixels: the same plate gets the same text size whatever the
//      canvas size.  The sign text's height divides the region height (in
//      source pixels already) by the scale once more; it only picks between
//      two sizes, and is kept as tuned.
//   3. Text that would leave the top of the canvas goes below the box.
//   4. Sizes are multiplied in 64 bits and checked before any allocation.
#include "diag/debug_overlay.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "diag/bitmap_font.h"
#include "imgproc/float_image.h"
#include "imgproc/imgproc_status.h"
#include "imgproc/numeric_helpers.h"
#include "imgproc/region_subset.h"

namespace anpr {

namespace {

constexpr double pi = 3.14159265358979323846;

bool size_ok(int64_t rows, int64_t columns) {
    return rows > 0 && columns > 0 && rows * columns <= max_canvas_pixels;
}

// Scaled box (x0, x1, y0, y1) of a source box.
void scale_box(const debug_canvas &c, const int in[4], int out[4]) {
    out[0] = round_half_up(in[0] * static_cast<double>(c.x_scale));
    out[1] = round_half_up(in[1] * static_cast<double>(c.x_scale));
    out[2] = round_half_up(in[2] * static_cast<double>(c.y_scale));
    out[3] = round_half_up(in[3] * static_cast<double>(c.y_scale));
}

float min_scale(const debug_canvas &c) {
    return std::min(c.x_scale, c.y_scale);
}

int trunc_height(double f) {
    if (!(f > 0)) return 0;
    return f >= INT32_MAX ? INT32_MAX : static_cast<int>(f);
}

int clamp_int(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool box_set(const int32_t b[4]) {
    return b[1] >= b[0] && b[3] >= b[2] && b[1] >= 0 && b[3] >= 0;
}

}  // namespace

void debug_canvas::release() {
    canvas.reset();
    canvas_rows = canvas_columns = 0;
}

void debug_canvas_defaults(debug_canvas &c) {
    c.drawing = true;
    c.boxes = true;
    c.text = true;
    c.thickness = debug_default_thickness;
    for (int i = 0; i < debug_bands; ++i) {
        c.plate_bands[i] = c.sign_bands[i] = debug_band_limits[i];
        c.plate_colours[i] = plate_band_colours[i];
        c.sign_colours[i] = sign_band_colours[i];
    }
}

std::unique_ptr<uint8_t[]> grey_to_rgb(int rows, int columns, const uint16_t *grey) {
    if (!grey || !size_ok(rows, columns)) return nullptr;
    const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[n * 3]);
    if (!out) return nullptr;
    for (size_t i = 0; i < n; ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = grey[i] & 0xFF;
    return out;
}

bool debug_canvas_from_grey(debug_canvas &c, const uint16_t *grey, int rows, int columns, int canvas_rows,
                            int canvas_columns) {
    c.release();
    if (!size_ok(rows, columns) || !size_ok(canvas_rows, canvas_columns)) return false;
    c.source_rows = rows;
    c.source_columns = columns;
    c.x_scale = static_cast<float>(canvas_columns) / static_cast<float>(columns);
    c.y_scale = static_cast<float>(canvas_rows) / static_cast<float>(rows);
    const size_t n = static_cast<size_t>(canvas_rows) * static_cast<size_t>(canvas_columns);

    if (!grey) {
        c.canvas.reset(new (std::nothrow) uint8_t[n * 3]);
        if (!c.canvas) return false;
        fill_rgb(c.canvas.get(), canvas_rows, canvas_columns, no_image_colour.packed());
    } else if (canvas_rows == rows && canvas_columns == columns) {
        c.canvas = grey_to_rgb(rows, columns, grey);
    } else {
        std::unique_ptr<uint16_t[]> resized(new (std::nothrow) uint16_t[n]);
        if (!resized) return false;
        const bool enlarging =
            static_cast<int64_t>(canvas_rows) * canvas_columns > static_cast<int64_t>(rows) * columns;
        if (resize_image(grey, rows, columns, 0, columns - 1, 0, rows - 1, resized.get(), canvas_rows,
                         canvas_columns, enlarging ? resize_bicubic : resize_bilinear) != imgproc_ok)
            return false;
        c.canvas = grey_to_rgb(canvas_rows, canvas_columns, resized.get());
    }
    if (!c.canvas) return false;
    c.canvas_rows = canvas_rows;
    c.canvas_columns = canvas_columns;
    return true;
}

bool debug_canvas_from_grey_fit(debug_canvas &c, const uint16_t *grey, int rows, int columns,
                                int largest_side) {
    if (rows <= 0 || columns <= 0) {
        c.release();
        return false;
    }
    int64_t r = rows, k = columns;
    const int64_t l = largest_side;
    if (l > 0 && (r > l || k > l)) {
        if (r < k) {
            r = r * l / k;
            k = l;
        } else {
            k = k * l / r;
            r = l;
        }
        // An extreme aspect ratio would round a side down to nothing.
        r = std::max<int64_t>(r, 1);
        k = std::max<int64_t>(k, 1);
    }
    return debug_canvas_from_grey(c, grey, rows, columns, static_cast<int>(r), static_cast<int>(k));
}

rgb_colour band_colour(float confidence, const float bands[debug_bands],
                       const rgb_colour colours[debug_bands]) {
    for (int i = 0; i < debug_bands; ++i)
        if (confidence > bands[i]) return colours[i];
    return below_bands_colour;
}

void choose_label_heights(const debug_canvas &, int box_height, int *text_height, int *label_height) {
    const bool small = box_height < label_height_switch;
    if (text_height) *text_height = small ? 30 : 40;
    if (label_height) *label_height = small ? 15 : 20;
}

bool plate_char_bounds(const plate_reading &reading, int box[4]) {
    // A position that was never read keeps an unset box; the union is taken
    // over the others, so it cannot stretch the plate box to the corner.
    plate_reading placed;
    const int n = std::clamp<int>(reading.char_count, 0, max_plate_chars);
    for (int i = 0; i < n; ++i)
        if (box_set(reading.chars[i].box2)) placed.chars[placed.char_count++] = reading.chars[i];
    int32_t mean_size[4];
    bounds(placed, box, mean_size);
    return placed.char_count > 0;
}

void draw_plate_overlay(debug_canvas &c, const plate_result &plate) {
    uint8_t *buf = c.pixels();
    if (!buf || c.canvas_rows <= 0 || c.canvas_columns <= 0) return;
    const plate_reading &reading = plate.reading;
    const int colour = band_colour(reading.confidence, c.plate_bands, c.plate_colours).packed();

    int source_box[4], box[4];
    if (!plate_char_bounds(reading, source_box)) return;
    scale_box(c, source_box, box);
    const int thickness = static_cast<int16_t>(c.thickness);

    if (c.boxes)
        draw_rgb_rect(buf, c.canvas_rows, c.canvas_columns, colour, colour, box[0], box[1], box[2], box[3],
                      rect_mode_fill, rect_style_outside, static_cast<int16_t>(thickness));
    if (!c.text) return;

    const double f = (static_cast<double>(box[3]) - box[2] + 1) / min_scale(c);
    int text_h, label_h;
    choose_label_heights(c, trunc_height(f), &text_h, &label_h);
    const int x = clamp_int(static_cast<int64_t>(box[0]) - thickness);
    int64_t y_wide = static_cast<int64_t>(box[2]) - thickness;
    if (y_wide - text_h < 0) y_wide = static_cast<int64_t>(box[3]) + text_h;
    const int y = clamp_int(y_wide);

    char text[max_plate_chars + 1];
    const size_t len = strnlen(reading.text, max_plate_chars);
    std::memcpy(text, reading.text, len);
    text[len] = '\0';
    int text_box[4];
    draw_text(buf, c.canvas_rows, c.canvas_columns, colour, text_h, x, y, text, text_box);
    // Labels follow the ink; with no ink (an empty text) they start at the
    // text's position rather than at the canvas's left edge.
    const int lx = clamp_int(static_cast<int64_t>(text_box[1] >= 0 ? text_box[1] : x) + label_gap);

    char label[32];
    if (c.confidence_label) {
        std::snprintf(label, sizeof label, "%d%%", round_half_up(reading.confidence));
        draw_text(buf, c.canvas_rows, c.canvas_columns, colour, label_h, lx, clamp_int(y_wide - label_h),
                  label, nullptr);
    }
    if (c.time_label) {
        std::snprintf(label, sizeof label, "%" PRId64 "ms", static_cast<int64_t>(reading.elapsed_ms));
        draw_text(buf, c.canvas_rows, c.canvas_columns, colour, label_h, lx, y, label, nullptr);
    }
}

void draw_sign_overlay(debug_canvas &c, const sign_result &sign) {
    uint8_t *buf = c.pixels();
    if (!buf || c.canvas_rows <= 0 || c.canvas_columns <= 0) return;
    const int colour =
        band_colour(static_cast<float>(sign.confidence), c.sign_bands, c.sign_colours).packed();
    const int thickness = static_cast<int16_t>(c.thickness);
    const int32_t *circle = sign.circle_box;
    const int32_t *area = sign.area_box;
    const bool has_circle = sign.shape == 1 && box_set(circle);

    if (c.boxes && has_circle) {
        // The centre in whole source pixels (truncated), then scaled.
        const int64_t source_cx = (static_cast<int64_t>(circle[0]) + circle[1]) / 2;
        const int64_t source_cy = (static_cast<int64_t>(circle[2]) + circle[3]) / 2;
        const int cx = round_half_up(static_cast<double>(source_cx) * static_cast<double>(c.x_scale));
        const int cy = round_half_up(static_cast<double>(source_cy) * static_cast<double>(c.y_scale));
        const float rx =
            static_cast<float>((static_cast<double>(circle[1]) - circle[0] + 1) * 0.5 * c.x_scale);
        const float ry =
            static_cast<float>((static_cast<double>(circle[3]) - circle[2] + 1) * 0.5 * c.y_scale);
        const float rotation =
            sign.angle != not_computed_angle ? static_cast<float>(sign.angle * 180.0 / pi) : 0.0f;
        draw_rgb_ellipse(buf, c.canvas_rows, c.canvas_columns, colour, cx, cy, rx, ry, rotation,
                         rect_style_centred, static_cast<int16_t>(thickness));
    }
    if (c.boxes && area[2] >= 0 && box_set(area)) {
        int box[4];
        scale_box(c, area, box);
        draw_rgb_rect(buf, c.canvas_rows, c.canvas_columns, colour, colour, box[0], box[1], box[2], box[3],
                      rect_mode_fill, rect_style_outside, 1);
    }

    const size_t len = strnlen(sign.text, sizeof sign.text - 1);
    if (!c.text || len == 0) return;
    const int32_t *anchor = has_circle ? circle : (box_set(area) ? area : nullptr);
    if (!anchor) return;
    const double f = (static_cast<double>(area[3]) - area[2] + 1) / min_scale(c);
    int text_h;
    choose_label_heights(c, trunc_height(f), &text_h, nullptr);
    const int64_t sx = static_cast<int64_t>(anchor[0]) - thickness;
    int64_t sy = static_cast<int64_t>(anchor[2]) - thickness;
    if (sy - text_h < 0) sy = static_cast<int64_t>(anchor[3]) + text_h;
    const int x = round_half_up(sx * static_cast<double>(c.x_scale));
    const int y = round_half_up(sy * static_cast<double>(c.y_scale));
    char text[sizeof sign.text];
    std::memcpy(text, sign.text, len);
    text[len] = '\0';
    draw_text(buf, c.canvas_rows, c.canvas_columns, colour, text_h, x, y, text, nullptr);
}

}  // namespace anpr
