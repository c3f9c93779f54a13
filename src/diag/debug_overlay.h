// Debug overlay: what a recognition found, drawn over an RGB copy of its image.
//
// Canvas
//   debug_canvas                  the drawing surface of one overlay
//   debug_canvas_defaults         flags, thickness, confidence bands and colours
//   debug_canvas_from_grey_fit    canvas whose longer side is at most a limit
//   debug_canvas_from_grey        canvas of a given size from a grey image
//   grey_to_rgb                   grey pixels -> RGB bytes
//
// Drawing
//   band_colour                   colour of a confidence
//   choose_label_heights          text heights for a box height
//   draw_plate_overlay            box, text and labels of one plate
//   draw_sign_overlay             circle, box and text of one round sign
//   plate_char_bounds             union of a reading's character boxes in
//                                 image pixels (their second rectangles)
//
// Notes
//   1. Order of use (the recognition driver): debug_canvas_defaults; set the
//      boxes and text flags; debug_canvas_from_grey_fit (largest side 800);
//      draw_plate_overlay per plate, draw_sign_overlay per sign;
//      save_rgb_bmp (bmp_writer.h) over the whole canvas.  The canvas frees
//      its pixels itself (or call release()).
//   2. Colours are in canvas order: red, green, blue.  A confidence takes the
//      colour of the first band it exceeds (strictly); below every band it is
//      dark olive (50, 50, 0).
//   3. A fitted canvas never has a side of 0: an extreme aspect ratio keeps
//      at least one row or column.  A source of 0 rows or columns makes no
//      canvas (nothing to scale from) and the functions return false.
//   4. A plate's box is the union of its characters' second rectangles
//      (box2, image pixels), never of their first (the classifier's render
//      coordinates).  A plate whose reading holds no character box draws
//      nothing (no box at the corner); characters without a box are left out
//      of the union.
//   5. A sign's text is placed by its circle box, or by its region box when
//      no circle was confirmed, and is not drawn when neither is set.
//   6. The confidence and time labels are off by default; the recognition
//      driver turns them on together with the texts.
#pragma once

#include <cstdint>
#include <memory>

#include "config/results.h"
#include "diag/rgb_draw.h"

namespace anpr {

constexpr int debug_largest_side = 800;
constexpr int debug_default_thickness = 2;
constexpr int debug_bands = 3;
constexpr float debug_band_limits[debug_bands] = {90.0f, 75.0f, 60.0f};
constexpr rgb_colour plate_band_colours[debug_bands] = {{0, 255, 0}, {255, 255, 0}, {255, 0, 0}};
constexpr rgb_colour sign_band_colours[debug_bands] = {{0, 0, 255}, {0, 128, 255}, {0, 255, 255}};
constexpr rgb_colour below_bands_colour = {50, 50, 0};
constexpr rgb_colour no_image_colour = {10, 10, 10};
// Canvases past this many pixels are refused (about 800 MB of RGB).
constexpr int64_t max_canvas_pixels = int64_t(1) << 28;
// Box heights (source pixels) below this get the smaller text.
constexpr int label_height_switch = 40;
constexpr int label_gap = 2;  // columns between the plate text and its labels

struct debug_canvas {
    int32_t source_rows = 0;
    int32_t source_columns = 0;
    std::unique_ptr<uint8_t[]> canvas;  // canvas_rows * canvas_columns * 3
    int32_t canvas_rows = 0;
    int32_t canvas_columns = 0;
    int32_t thickness = debug_default_thickness;
    float x_scale = 1.0f;  // canvas columns / source columns
    float y_scale = 1.0f;  // canvas rows / source rows
    bool drawing = false;
    bool boxes = false;
    bool text = false;
    bool time_label = false;
    bool confidence_label = false;
    float plate_bands[debug_bands] = {};
    rgb_colour plate_colours[debug_bands] = {};
    float sign_bands[debug_bands] = {};
    rgb_colour sign_colours[debug_bands] = {};
    bool keep_times = false;

    uint8_t *pixels() const { return canvas.get(); }
    void release();
};

// Drawing, boxes and text flags on, thickness 2, the bands and colours; the
// label and keep-times flags are left as they are.
void debug_canvas_defaults(debug_canvas &canvas);

// Keeps the size when neither side exceeds largest_side (or largest_side <=
// 0); else the longer side becomes largest_side and the other follows in
// proportion (at least 1).  Then debug_canvas_from_grey.  Returns whether
// the canvas was made.
bool debug_canvas_from_grey_fit(debug_canvas &canvas, const uint16_t *grey, int rows, int columns,
                                int largest_side);

// Records the sizes and scales and makes the RGB canvas: the grey image
// resampled to the canvas size (bicubic when enlarging, bilinear otherwise),
// or filled with (10, 10, 10) when grey is null.  Returns false (no canvas)
// for a size of 0, a size past max_canvas_pixels or no memory.
bool debug_canvas_from_grey(debug_canvas &canvas, const uint16_t *grey, int rows, int columns,
                            int canvas_rows, int canvas_columns);

// A new block of rows * columns * 3 bytes, each pixel the low byte of its
// grey value three times; null for a bad size or no memory.
std::unique_ptr<uint8_t[]> grey_to_rgb(int rows, int columns, const uint16_t *grey);

rgb_colour band_colour(float confidence, const float bands[debug_bands],
                       const rgb_colour colours[debug_bands]);

// Text height 30 and label height 15 below a box height of 40; 40 and 20 from 40 on.
void choose_label_heights(const debug_canvas &canvas, int box_height, int *text_height, int *label_height);

// Union (x0, x1, y0, y1) of the second rectangles (image pixels) of the
// reading's characters that have one; false and -1s when none has.
bool plate_char_bounds(const plate_reading &reading, int box[4]);

void draw_plate_overlay(debug_canvas &canvas, const plate_result &plate);
void draw_sign_overlay(debug_canvas &canvas, const sign_result &sign);

}  // namespace anpr
