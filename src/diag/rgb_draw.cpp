// Drawing on a plain 24-bit RGB buffer (see rgb_draw.h).
//
// Angles
//   sin_table, sin_cos_deg
//
// Filling
//   fill_rgb, fill_rgb_rect, draw_rgb_rect
//
// Ellipses and lines
//   ellipse_points, draw_rgb_ellipse, line_drawer::init, line_drawer::visit
//
// Notes
//   1. The sine table is built once, on first use, in double precision and
//      stored as floats; the multiples of 90 degrees are set exactly so that
//      axis-aligned ellipses come out symmetric.
//   2. Clipping is done on 64-bit coordinates before the loops, so the loops
//      run only over pixels inside the buffer.
//   3. ellipse_points keeps points in order and drops repeats: a repeated
//      point would make a zero-length segment, and a point met again (small
//      radii) would fold the polyline back on itself.
#include "diag/rgb_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imgproc/numeric_helpers.h"

namespace anpr {

namespace {

// Builds all 451 entries in its constructor; sin_table keeps one instance as a function-local
// static, so the table is filled once, on the first call.
struct sine_entries {
    float v[sin_table_size];
    sine_entries() {
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < sin_table_size; ++i) {
            // Switching on i % 360 also reaches entries 360 and 450, which get an exact 0 and 1
            // like entries 0 and 90.
            switch (i % 360) {
                case 0:
                case 180:
                    v[i] = 0.0f;
                    break;
                case 90:
                    v[i] = 1.0f;
                    break;
                case 270:
                    v[i] = -1.0f;
                    break;
                default:
                    v[i] = static_cast<float>(std::sin(i * pi / 180.0));
            }
        }
    }
};

// A null buffer or a non-positive size makes every primitive return without writing.
bool buffer_ok(const uint8_t *buffer, int rows, int columns) {
    return buffer && rows > 0 && columns > 0;
}

// The offset is computed in size_t so y * columns cannot overflow int on large buffers; x and y
// must already lie inside the buffer.
uint8_t *pixel_at(uint8_t *buffer, int columns, int x, int y) {
    return buffer + (static_cast<size_t>(y) * static_cast<size_t>(columns) + static_cast<size_t>(x)) * 3;
}

// Takes 64-bit corners so draw_rgb_rect can add thickness to any int box; each side is clamped to
// the buffer, and a box wholly outside returns before the loops.
void fill_rect_wide(uint8_t *buffer, int rows, int columns, int colour, int skip_colour, int64_t x0,
                    int64_t x1, int64_t y0, int64_t y1, int mode) {
    if (!buffer_ok(buffer, rows, columns)) return;
    if (mode != rect_mode_fill && mode != rect_mode_spare) return;
    x0 = std::max<int64_t>(x0, 0);
    // Testing x0 right after clamping it catches a box to the right of the buffer; a box to the
    // left ends with x1 clamped below x0 and is caught by the x0 > x1 test.
    if (x0 >= columns) return;
    x1 = std::min<int64_t>(x1, columns - 1);
    y0 = std::max<int64_t>(y0, 0);
    if (y0 >= rows) return;
    y1 = std::min<int64_t>(y1, rows - 1);
    if (x0 > x1 || y0 > y1) return;
    // The skip colour is turned into its three bytes once, so spare mode compares each pixel with
    // one memcmp.
    uint8_t skip[3];
    put_rgb(skip, skip_colour);
    for (int y = static_cast<int>(y0); y <= y1; ++y) {
        for (int x = static_cast<int>(x0); x <= x1; ++x) {
            uint8_t *p = pixel_at(buffer, columns, x, y);
            if (mode == rect_mode_spare && std::memcmp(p, skip, 3) == 0) continue;
            put_rgb(p, colour);
        }
    }
}

// The remainder keeps the sign of the angle, so a negative one is lifted once: -90 % 360 is -90,
// giving 270, and -720 gives 0.
int normalise_degrees(int64_t angle) {
    int64_t a = angle % 360;
    return static_cast<int>(a < 0 ? a + 360 : a);
}

}  // namespace

const float *sin_table() {
    static const sine_entries table;
    return table.v;
}

void sin_cos_deg(int angle, float *cosine, float *sine) {
    // Any angle maps into 0..359, where the table holds both functions.
    int i = normalise_degrees(angle);
    const float *t = sin_table();
    if (sine) *sine = t[i];
    // cos(i) = sin(90 - i) = sin(450 - i), and with i in 0..359 the index stays in 91..450; for i
    // = 0 it reads entry 450, which is exactly 1.
    if (cosine) *cosine = t[450 - i];
}

void fill_rgb(uint8_t *buffer, int rows, int columns, int colour) {
    if (!buffer_ok(buffer, rows, columns)) return;
    // The pixel count is formed in size_t so rows * columns does not overflow int.
    size_t n = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    for (size_t i = 0; i < n; ++i) put_rgb(buffer + i * 3, colour);
}

void fill_rgb_rect(uint8_t *buffer, int rows, int columns, int colour, int skip_colour, int x0, int x1,
                   int y0, int y1, int mode) {
    fill_rect_wide(buffer, rows, columns, colour, skip_colour, x0, x1, y0, y1, mode);
}

void draw_rgb_rect(uint8_t *buffer, int rows, int columns, int colour, int skip_colour, int x0_, int x1_,
                   int y0_, int y1_, int mode, int style, int16_t h_) {
    if (!buffer_ok(buffer, rows, columns)) return;
    // All corners and the thickness are widened first so that x0 - h and x1 + h cannot overflow
    // int.
    const int64_t x0 = x0_, x1 = x1_, y0 = y0_, y1 = y1_, h = h_;
    struct bar {
        int64_t xa, xb, ya, yb;
    };
    bar bars[4];
    switch (style) {
        case rect_style_centred: {
            // Both h = 2 and h = 3 give b = 1 and bars three pixels thick centred on the box
            // lines; the left and right bars run only from y0 + b to y1 - b, so they do not
            // overlap the top and bottom bars.
            const int64_t b = h / 2;  // toward zero
            bars[0] = {x0 - b, x1 + b, y0 - b, y0 + b};
            bars[1] = {x1 - b, x1 + b, y0 + b, y1 - b};
            bars[2] = {x0 - b, x1 + b, y1 - b, y1 + b};
            bars[3] = {x0 - b, x0 + b, y0 + b, y1 - b};
            break;
        }
        case rect_style_outside:
            bars[0] = {x0 - h, x1 + h, y0 - h, y0 - h};
            bars[1] = {x1 + h, x1 + h, y0, y1};
            bars[2] = {x0 - h, x1 + h, y1 + h, y1 + h};
            bars[3] = {x0 - h, x0 - h, y0, y1};
            break;
        case rect_style_inside:
            bars[0] = {x0, x1, y0 + h, y0 + h};
            bars[1] = {x1 - h, x1 - h, y0 + h, y1 - h};
            bars[2] = {x0, x1, y1 - h, y1 - h};
            bars[3] = {x0 + h, x0 + h, y0 + h, y1 - h};
            break;
        // An unknown style draws nothing.
        default:
            return;
    }
    // Each bar goes through the clipping fill, so a bar partly or wholly off the buffer is cut or
    // dropped, and the mode applies to each bar.
    for (const bar &b : bars)
        fill_rect_wide(buffer, rows, columns, colour, skip_colour, b.xa, b.xb, b.ya, b.yb, mode);
}

bool ellipse_points(int cx, int cy, int rx, int ry, int rotation, int start_, int end_, int step,
                    point_stack &points) {
    // Emptied before any check, so a false return never leaves points from an earlier call.
    points.count = 0;
    if (step < 1) return false;

    int64_t start = start_, end = end_;
    // A reversed range is drawn as the same arc, from the smaller angle to the larger.
    if (end < start) std::swap(start, end);
    // A span of more than one turn becomes the full ellipse, 0..360.
    if (end - start > 360) {
        start = 0;
        end = 360;
    } else {
        // Shift both by whole turns: first until start >= 0, then until
        // end <= 360 (the same as repeated +-360, in one step each).
        if (start < 0) {
            // Ceiling of -start / 360 turns. Example: start -90, end 90 becomes 270..450, and the
            // second shift brings it back to -90..90, so start can still end negative; the loop
            // maps such angles into 0..359.
            int64_t turns = (-start + 359) / 360;
            start += 360 * turns;
            end += 360 * turns;
        }
        if (end > 360) {
            int64_t turns = (end - 360 + 359) / 360;
            start -= 360 * turns;
            end -= 360 * turns;
        }
    }

    float cos_r, sin_r;
    sin_cos_deg(normalise_degrees(rotation), &cos_r, &sin_r);
    int_point previous;  // (-1, -1)
    const float frx = static_cast<float>(rx), fry = static_cast<float>(ry);
    // Running to end + step and clamping to end puts the last point exactly on end: start 0, end
    // 10, step 4 gives the angles 0, 4, 8 and 10, then 14 stops the loop.
    for (int64_t i = start; i < end + step; i += step) {
        int64_t a = std::min(i, end);
        if (a < 0) a += 360;
        float cos_a, sin_a;
        sin_cos_deg(static_cast<int>(a), &cos_a, &sin_a);
        // The point (rx cos a, ry sin a) of the unrotated ellipse is rotated by the rotation angle
        // about the origin, moved to (cx, cy) and rounded with round_half_up.
        const float c = frx * cos_a;
        const float s = fry * sin_a;
        const int x = round_half_up(c * cos_r + static_cast<float>(cx) - s * sin_r);
        const int y = round_half_up(c * sin_r + static_cast<float>(cy) + s * cos_r);
        // A point equal to the previous one is skipped and does not become the previous point.
        if (x == previous.x && y == previous.y) continue;
        // A point found anywhere earlier in the stack is not added again but still becomes the
        // previous point; a failed append ends the call with false.
        if (points.find(x, y) < 0 && !points.append(x, y, 1, true)) return false;
        previous.x = x;
        previous.y = y;
    }
    // Keeps at least one point, the centre, so callers always get a non-empty polyline.
    if (points.count == 0 && !points.append(cx, cy, 1, true)) return false;
    return true;
}

void draw_rgb_ellipse(uint8_t *buffer, int rows, int columns, int colour, int cx, int cy, float rx, float ry,
                      float rotation, int16_t style, int16_t thickness) {
    if (!buffer_ok(buffer, rows, columns)) return;
    // The negated comparisons also reject NaN radii.
    if (!(std::fabs(rx) <= max_ellipse_radius) || !(std::fabs(ry) <= max_ellipse_radius)) return;
    // Leaves max_ellipse_radius of room around the centre within walker_coordinate_limit.
    const int64_t reach = walker_coordinate_limit - static_cast<int64_t>(max_ellipse_radius);
    if (cx < -reach || cx > reach || cy < -reach || cy > reach) return;

    point_stack points;
    // A non-finite rotation becomes 0; a finite one is rounded to whole degrees and brought into
    // 0..359.
    const int rotation_deg = normalise_degrees(std::isfinite(rotation) ? round_half_up(rotation) : 0);
    // The full turn gives up to 361 angles, but the point at 360 equals the one at 0 and is
    // dropped as a repeat; the wrap of k + 1 below closes the ring instead.
    if (!ellipse_points(cx, cy, round_half_up(rx), round_half_up(ry), rotation_deg, 0, 360, 1, points))
        return;

    line_drawer drawer;
    drawer.width = thickness;
    drawer.colour = colour;
    drawer.style = style;
    drawer.buffer = buffer;
    drawer.rows = rows;
    drawer.columns = columns;
    const int n = points.count;
    for (int k = 0; k < n; ++k) {
        const int_point &a = points.points[k];
        // The last point joins the first, closing the polyline; with a single point the segment
        // runs from that point to itself.
        const int_point &b = points.points[(k + 1) % n];
        drawer.init(a.x, a.y, b.x, b.y);
        drawer.walk();
    }
}

void line_drawer::init(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    breseman_walker::init(x0, y0, x1, y1);
    // Reset after the base init so the dash count of each segment starts at its first pixel.
    pixel_count = 0;
}

bool line_drawer::visit(int32_t x, int32_t y) {
    ++pixel_count;
    bool draw;
    switch (style) {
        case line_style_dotted:
            // Because the count is raised before the test, dotted draws the 1st, 3rd, 5th pixel
            // and so on.
            draw = pixel_count % 2 == 1;
            break;
        case line_style_dashed:
            // With a period of 10 and 5 on, pixels 1-4 are drawn, 5-9 skipped, 10-14 drawn, 15-19
            // skipped, and so on.
            draw = pixel_count % dash_period < dash_on;
            break;
        default:
            draw = true;
    }
    if (x == end_x && y == end_y) draw = true;
    // Pixels outside the buffer are walked and counted but not written.
    if (draw && buffer && x >= 0 && y >= 0 && x < columns && y < rows)
        put_rgb(pixel_at(buffer, columns, x, y), colour);
    return false;
}

}  // namespace anpr
