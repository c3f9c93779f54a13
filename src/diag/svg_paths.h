// SVG reader, paths, shapes and paints: path data and the basic shapes as
// cubic Bezier sub-paths, finished sub-paths with their bounds, shapes with
// their paints, and gradient elements resolved into paints.
//
// Point buffer
//   svg_reset_path, svg_move_to, svg_line_to, svg_cubic_to, svg_path_arc_to
//
// Elements
//   svg_parse_path            path data (glyph outlines in glyph mode)
//   svg_parse_rect, svg_parse_circle, svg_parse_ellipse, svg_parse_line,
//   svg_parse_poly
//   svg_parse_gradient, svg_parse_stop
//
// Finishing
//   svg_add_path              the point buffer as a transformed sub-path
//   svg_add_shape             the finished sub-paths as a shape (or glyph)
//   svg_create_gradient       a gradient paint from its id
//   svg_cubic_bounds          tight bounds of one cubic segment
//
// Notes
//   1. Path numbers follow the SVG grammar: ".5.5" is 0.5 and 0.5, and a
//      second point starts a new number.  Numbers before the first command
//      (or after an unknown letter) are ignored.
//   2. A rect with a width or height of 0 or less makes nothing; corners are
//      rounded when both radii reach 1e-5.
//   3. A shape's stroke width is the level's times sqrt(|det|) of the level
//      transform, so a rotation keeps it.
//   4. Gradient transforms run geometry, then the element's
//      gradientTransform, then the level's transform.  A radial focus is
//      taken relative to the centre (fx, fy default to cx, cy); a radius of
//      0 or less resolves to no paint.  Reference chains are followed at
//      most svg_max_gradient_hops times, so a cycle ends.
//   5. Sub-paths of a shape keep their document order.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "diag/svg_document.h"

namespace anpr {

void svg_reset_path(svg_parser &p);
void svg_move_to(svg_parser &p, float x, float y);
void svg_line_to(svg_parser &p, float x, float y);
void svg_cubic_to(svg_parser &p, float c1x, float c1y, float c2x, float c2y, float x, float y);
// Arc from the current point (cx, cy) with the seven arguments of the A
// command (absolute end point); leaves the end as the current point.
void svg_path_arc_to(svg_parser &p, float &cx, float &cy, const float *args);

void svg_parse_path(svg_parser &p, const svg_attribute_list &attributes, bool glyph_mode);
void svg_parse_rect(svg_parser &p, const svg_attribute_list &attributes);
void svg_parse_circle(svg_parser &p, const svg_attribute_list &attributes);
void svg_parse_ellipse(svg_parser &p, const svg_attribute_list &attributes);
void svg_parse_line(svg_parser &p, const svg_attribute_list &attributes);
void svg_parse_poly(svg_parser &p, const svg_attribute_list &attributes, bool closed);

void svg_add_path(svg_parser &p, bool closed);
void svg_add_shape(svg_parser &p, bool glyph_mode);

void svg_parse_gradient(svg_parser &p, const svg_attribute_list &attributes, uint8_t kind);
void svg_parse_stop(svg_parser &p, const svg_attribute_list &attributes);
std::shared_ptr<svg_gradient> svg_create_gradient(const svg_parser &p, std::string_view id, uint8_t &kind);

// Min x, min y, max x, max y of the cubic from four points (x, y pairs).
std::array<float, 4> svg_cubic_bounds(const float *curve);

}  // namespace anpr
