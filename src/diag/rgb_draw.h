// Drawing on a plain 24-bit RGB buffer.
//
// Buffer and colour
//   put_rgb              write a colour into one pixel's three bytes
//   rgb_colour           a colour as three bytes, in buffer order
//
// Angles
//   sin_table            sines of whole degrees 0..450 (cosine of i = entry 450 - i)
//   sin_cos_deg          cosine and sine of a whole-degree angle
//
// Filling
//   fill_rgb             every pixel
//   fill_rgb_rect        a clipped rectangle, optionally sparing one colour
//   draw_rgb_rect        a rectangle outline: centred bars, outside or inside lines
//
// Ellipses and lines
//   ellipse_points       the points of a rotated elliptic arc, whole degrees
//   draw_rgb_ellipse     a rotated ellipse as a closed polyline
//   line_drawer          the walker that puts the pixels of every segment
//
// Notes
//   1. The buffer has 3 bytes per pixel, rows top first and no padding:
//      pixel (x, y) starts at byte (y * columns + x) * 3.  It does not know
//      its size; every primitive is given rows and columns and writes only
//      inside them.
//   2. A colour is an int whose low byte goes to a pixel's first byte, the
//      next to the second and the third to the third.  The overlay keeps red,
//      green, blue in that order; the BMP writer reverses them.
//   3. Boxes are (x0, x1, y0, y1), inclusive, as everywhere in the engine.
//      Coordinates are widened to 64 bits before thickness is added, so boxes
//      near the int range cannot overflow.
//   4. Angles are normalised with a remainder, not by adding 360 once, so any
//      rotation indexes the sine table inside its bounds.
//   5. Ellipse radii past max_ellipse_radius or centres past the walker's
//      coordinate range draw nothing: such a polyline could not meet a buffer
//      an image can have, and walking it would take very long.
//   6. The line drawer's dash patterns count the pixels of one segment, so
//      they restart at every vertex of a polyline; a segment's end pixel is
//      always drawn, which closes the polyline whatever the pattern.
#pragma once

#include <cstdint>

#include "imgproc/inline_stacks.h"
#include "imgproc/line_walker.h"

namespace anpr {

constexpr int sin_table_size = 451;
constexpr float max_ellipse_radius = 65536.0f;

// Modes of fill_rgb_rect.
constexpr int rect_mode_fill = 0;
constexpr int rect_mode_spare = 1;  // leave pixels of the skip colour as they are

// Styles of draw_rgb_rect.
constexpr int rect_style_centred = 0;  // bars 2 * (h / 2) + 1 thick on the box lines
constexpr int rect_style_outside = 1;  // one-pixel lines h pixels outside the box
constexpr int rect_style_inside = 2;   // one-pixel lines h pixels inside the box

// Styles of line_drawer.
constexpr int line_style_solid = 0;
constexpr int line_style_dotted = 3;
constexpr int line_style_dashed = 4;
constexpr int dash_period = 10;
constexpr int dash_on = 5;

struct rgb_colour {
    uint8_t first = 0, second = 0, third = 0;  // red, green, blue in the overlay
    int packed() const { return first | (second << 8) | (third << 16); }
};

inline void put_rgb(uint8_t *pixel, int colour) {
    pixel[0] = static_cast<uint8_t>(colour & 0xFF);
    pixel[1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
    pixel[2] = static_cast<uint8_t>((colour >> 16) & 0xFF);
}

// The 451 entries sin(i degrees); exact 0, 1 and -1 at multiples of 90.
const float *sin_table();

// Cosine and sine of a whole-degree angle (any value).
void sin_cos_deg(int angle, float *cosine, float *sine);

void fill_rgb(uint8_t *buffer, int rows, int columns, int colour);

// Fills x0..x1, y0..y1 clipped to the buffer.  Mode 0 writes every pixel,
// mode 1 only pixels that differ from skip_colour, other modes nothing.
void fill_rgb_rect(uint8_t *buffer, int rows, int columns, int colour, int skip_colour, int x0, int x1,
                   int y0, int y1, int mode);

// Outline of the box x0..x1, y0..y1 in one of the rect_style_* styles, with
// thickness h, as four fill_rgb_rect bars: top, right, bottom, left.
void draw_rgb_rect(uint8_t *buffer, int rows, int columns, int colour, int skip_colour, int x0, int x1,
                   int y0, int y1, int mode, int style, int16_t h);

// Fills `points` (emptied first) with the distinct points of the arc from
// start to end degrees of the ellipse with radii rx, ry rotated by rotation
// degrees about (cx, cy), every step degrees; the last point is always at
// the end angle.  An empty arc gives the centre.  False for step < 1 or when
// the stack cannot grow.
bool ellipse_points(int cx, int cy, int rx, int ry, int rotation, int start, int end, int step,
                    point_stack &points);

// A rotated ellipse drawn as a closed polyline of whole-degree points.
void draw_rgb_ellipse(uint8_t *buffer, int rows, int columns, int colour, int cx, int cy, float rx, float ry,
                      float rotation, int16_t style, int16_t thickness);

// Puts the pixels of a segment into an RGB buffer: set the fields, call
// init with the segment and walk.
class line_drawer : public breseman_walker {
public:
    uint8_t *buffer = nullptr;  // not owned
    int rows = 0;
    int columns = 0;
    int colour = 0;
    int style = line_style_solid;
    int64_t pixel_count = 0;  // pixels visited since init

    void init(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    bool visit(int32_t x, int32_t y) override;
};

}  // namespace anpr
