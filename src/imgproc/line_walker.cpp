// Bresenham walks over the pixels of a segment.
//
// Walks
//   init, walk, walk_thin, walk_thick, step, visit
//
// Notes
//   1. The thin walk and the iterator share one advance, so a caller that
//      loops over step() gets the thin walk's pixels without the end point.
//   2. The thick walk scans each step across the line with error terms in
//      64 bits, and stops its cross scan as soon as a visit asks to stop.
#include "imgproc/line_walker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace anpr {
namespace {

// Limits a coordinate to ±2^28, so a difference between two limited values and twice an error term
// both still fit in 32 bits.
int32_t limit_coordinate(int32_t v) {
    return std::clamp(v, -walker_coordinate_limit, walker_coordinate_limit);
}

}  // namespace

// Takes absolute dx and negated dy, so error starts at dx - dy; for (0,0)->(4,2) that gives dx 4,
// minus_dy -2 and error 2.
void breseman_walker::init(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    start_x = limit_coordinate(x0);
    start_y = limit_coordinate(y0);
    end_x = limit_coordinate(x1);
    end_y = limit_coordinate(y1);
    current_x = walk_x = start_x;
    current_y = walk_y = start_y;
    target_x = end_x;
    target_y = end_y;
    dx = std::abs(end_x - start_x);
    minus_dy = -std::abs(end_y - start_y);
    sx = start_x < end_x ? 1 : -1;
    sy = start_y < end_y ? 1 : -1;
    error = dx + minus_dy;
}

bool breseman_walker::visit(int32_t, int32_t) {
    return false;
}

bool breseman_walker::outside_clip(int32_t x, int32_t y) const {
    return clip_x0 >= 0 && (x < clip_x0 || x > clip_x1 || y < clip_y0 || y > clip_y1);
}

// One Bresenham step in which both branches can fire, giving a diagonal move: with error 2 for
// (0,0)->(4,2), doubled 4 moves x (error 0) and then, since 4 >= 4, also moves y (error 4),
// reaching (1,1).
void breseman_walker::advance() {
    doubled_error = 2 * error;
    if (doubled_error >= minus_dy) {
        error += minus_dy;
        walk_x += sx;
    }
    if (dx >= doubled_error) {
        error += dx;
        walk_y += sy;
    }
}

void breseman_walker::walk() {
    // Only a width of exactly 1.0 takes the thin walk; any other value, NaN included, goes to
    // walk_thick, which treats a non-finite width as 1.
    if (width == 1.0f)
        walk_thin();
    else
        walk_thick();
}

// current_x/current_y keep the last pixel reached, so after a stop they show where the walk ended;
// an out-of-clip pixel ends the walk before it is visited.
void breseman_walker::walk_thin() {
    for (;;) {
        current_x = walk_x;
        current_y = walk_y;
        if (outside_clip(walk_x, walk_y)) return;
        if (visit(walk_x, walk_y)) return;
        if (walk_x == target_x && walk_y == target_y) return;
        advance();
    }
}

// Null pointers return false without advancing; at the end point the coordinates are still written
// but false is returned.
bool breseman_walker::step(int32_t *x, int32_t *y) {
    if (x == nullptr || y == nullptr) return false;
    *x = walk_x;
    *y = walk_y;
    if (outside_clip(walk_x, walk_y)) return false;
    if (walk_x == target_x && walk_y == target_y) return false;
    advance();
    return true;
}

// Starts from current_x/current_y, which init sets to the start point; the error is recomputed
// from the whole segment.
void breseman_walker::walk_thick() {
    float w = std::isfinite(width) ? width : 1.0f;
    w = std::min(w, walker_max_width);
    walk_x = current_x;
    walk_y = current_y;
    const int64_t ddx = std::llabs(static_cast<int64_t>(end_x) - start_x);
    const int64_t ddy = std::llabs(static_cast<int64_t>(end_y) - start_y);
    const int32_t stepx = start_x < end_x ? 1 : -1;
    const int32_t stepy = start_y < end_y ? 1 : -1;
    int64_t err = ddx - ddy;
    // ed is the segment length (1 for a single point), and reach scales it by half the width plus
    // one; for (0,0)->(10,0) at width 3, ed is 10 and reach 20.
    const float ed = ddx + ddy == 0 ? 1.0f : std::sqrt(static_cast<float>(ddx * ddx + ddy * ddy));
    const float reach = ed * ((w + 1.0f) * 0.5f);
    const bool clipping = clip_x0 >= 0;
    bool stop = false;
    for (;;) {
        current_x = walk_x;
        current_y = walk_y;
        if (outside_clip(walk_x, walk_y)) return;
        if (visit(walk_x, walk_y)) return;
        // The error is snapshotted so both branches below decide on the same value even though the
        // first changes err.
        const int64_t e2 = err;
        int32_t x2 = walk_x;
        if (2 * e2 >= -ddx) {
            int64_t e = e2 + ddy;
            int32_t y2 = walk_y;
            // In the horizontal example e starts at 10, so one extra pixel per column is visited
            // at y2 = -1, because stepy is -1 when start_y equals end_y; then e reaches 20 and the
            // scan stops.
            while (static_cast<float>(e) < reach && (y2 != end_y || ddx > ddy)) {
                y2 += stepy;
                // Clipped cross pixels are skipped without stopping the scan, so pixels further
                // along can still be visited.
                if (!(clipping && (y2 < clip_y0 || y2 > clip_y1)) && visit(walk_x, y2)) {
                    stop = true;
                    break;
                }
                e += ddx;
            }
            if (stop || walk_x == end_x) return;
            err -= ddy;
            walk_x += stepx;
        }
        if (2 * e2 <= ddy) {
            int64_t e = ddx - e2;
            while (static_cast<float>(e) < reach && (x2 != end_x || ddx < ddy)) {
                x2 += stepx;
                if (!(clipping && (x2 < clip_x0 || x2 > clip_x1)) && visit(x2, walk_y)) {
                    stop = true;
                    break;
                }
                e += ddy;
            }
            if (stop || walk_y == end_y) return;
            err += ddx;
            walk_y += stepy;
        }
    }
}

}  // namespace anpr
