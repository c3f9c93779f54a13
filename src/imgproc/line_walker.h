// Bresenham walks over the pixels of a segment.
//
// Walker
//   breseman_walker              segment, optional clip rectangle and width
//   breseman_walker::init        set the segment
//   breseman_walker::walk        thin or thick walk calling visit per pixel
//   breseman_walker::walk_thin   one pixel per step, end point included
//   breseman_walker::walk_thick  extra pixels per step within the half-width
//   breseman_walker::step        iterator form: start up to, not including, the end
//   breseman_walker::visit       what a derived walker does per pixel
//
// Notes
//   1. All four clip bounds start at -1 (no clipping); clipping is active
//      when clip_x0 >= 0.
//   2. A thick line grows to the side towards which the segment steps only;
//      drawings depend on it, so it is kept.
//   3. Coordinates are limited to +-walker_coordinate_limit by init so that
//      the error terms cannot overflow; widths are limited to
//      walker_max_width so that one step cannot run for ever.
#pragma once

#include <cstdint>

namespace anpr {

constexpr int32_t walker_coordinate_limit = 1 << 28;
constexpr float walker_max_width = 4096.0f;

class breseman_walker {
public:
    breseman_walker() = default;
    virtual ~breseman_walker() = default;

    virtual void init(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // True stops the walk.
    virtual bool visit(int32_t x, int32_t y);

    void walk();
    void walk_thin();
    void walk_thick();
    bool step(int32_t *x, int32_t *y);

    int32_t current_x = 0;
    int32_t current_y = 0;
    int32_t clip_x0 = -1;
    int32_t clip_y0 = -1;
    int32_t clip_x1 = -1;
    int32_t clip_y1 = -1;
    int32_t start_x = 0;
    int32_t start_y = 0;
    int32_t end_x = 0;
    int32_t end_y = 0;
    int32_t walk_x = 0;
    int32_t walk_y = 0;
    int32_t target_x = 0;
    int32_t target_y = 0;
    int32_t dx = 0;
    int32_t minus_dy = 0;
    int32_t sx = -1;
    int32_t sy = -1;
    int32_t error = 0;
    int32_t doubled_error = 0;
    float width = 1.0f;

private:
    bool outside_clip(int32_t x, int32_t y) const;
    void advance();
};

}  // namespace anpr
