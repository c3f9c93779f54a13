// SVG reader: path data, arcs, shapes, bounds and gradient paints.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "diag/svg_paths.h"

using namespace anpr;

namespace {

// Wraps shapes in a bare svg root with no size or view box.
std::unique_ptr<svg_image> doc(const std::string &body) {
    return svg_parse_document("<svg>" + body + "</svg>");
}

// The end point of the last segment of a path.
std::pair<float, float> last_point(const svg_path &p) {
    // Points are flat x, y floats, so the last two are the final point. The path must hold at
    // least one point.
    return {p.points[p.points.size() - 2], p.points.back()};
}

}  // namespace

// Every segment is stored as a cubic: three points after the start. Start + 3 segments × 3 = 10,
// and a straight line's first control point lies at one third, which is 10 / 3.
TEST(SvgPathData, ImplicitLinesAndClose) {
    const auto img = doc("<path d='M0 0 10 0 10 10 Z'/>");
    ASSERT_EQ(1u, img->shapes.size());
    ASSERT_EQ(1u, img->shapes[0].paths.size());
    const svg_path &p = img->shapes[0].paths[0];
    EXPECT_TRUE(p.closed);
    EXPECT_EQ(10, p.point_count());  // start, two lines, the closing line
    EXPECT_EQ(std::make_pair(0.0f, 0.0f), last_point(p));
    EXPECT_FLOAT_EQ(10.0f / 3, p.points[2]);
}

// After Z, "m5 5" is relative to the subpath start (10,10), which gives (15,15) and opens a second
// path. "M.5.5" splits at the second dot. Numbers before the first M and the unknown X command
// with its numbers are skipped.
TEST(SvgPathData, RelativeCommandsAndLeadingPoints) {
    struct row {
        const char *d;
        size_t paths;
        float start_x, start_y, end_x, end_y;
    };
    for (const row &r :
         {row{"M10 10 L20 10 L20 20 Z m5 5 l1 0", 2, 15, 15, 16, 15},
          row{"M.5.5l-.5,.25", 1, 0.5f, 0.5f, 0, 0.75f}, row{"m1 1 h4 v2 H0 V0", 1, 1, 1, 0, 0},
          row{"3 4 M1 1 L2 2 X 7 8 L3 3", 1, 1, 1, 3, 3},
          row{"M0 0 C0 10 10 10 10 0 S20 -10 20 0", 1, 0, 0, 20, 0},
          row{"M0 0 Q5 10 10 0 T20 0", 1, 0, 0, 20, 0}}) {
        const auto img = doc(std::string("<path d='") + r.d + "'/>");
        ASSERT_EQ(1u, img->shapes.size()) << r.d;
        const auto &paths = img->shapes[0].paths;
        ASSERT_EQ(r.paths, paths.size()) << r.d;
        EXPECT_NEAR(r.start_x, paths.back().points[0], 1e-5) << r.d;
        EXPECT_NEAR(r.start_y, paths.back().points[1], 1e-5) << r.d;
        EXPECT_NEAR(r.end_x, last_point(paths.back()).first, 1e-5) << r.d;
        EXPECT_NEAR(r.end_y, last_point(paths.back()).second, 1e-5) << r.d;
    }
    // S reflects the last control point: the curve stays symmetric.
    const auto s = doc("<path d='M0 0 C0 10 10 10 10 0 S20 -10 20 0'/>");
    EXPECT_NEAR(-7.5, s->shapes[0].bounds[1], 1e-4);
    EXPECT_NEAR(7.5, s->shapes[0].bounds[3], 1e-4);
}

// The end points lie 10 apart, so the radius grows to half that, 5. One y bound stays at 0 and the
// other reaches ±5, so their sum has magnitude 5.
TEST(SvgPathData, Arcs) {
    // Radii too small for the end points grow to a half circle of radius 5.
    const auto half = doc("<path d='M0 0 A1 1 0 0 1 10 0'/>");
    // Content above y = 0 and no size given: the view is not squashed flat.
    const svg_path &h = half->shapes[0].paths[0];
    EXPECT_EQ(std::make_pair(10.0f, 0.0f), last_point(h));
    EXPECT_NEAR(5, std::fabs(h.bounds[1] + h.bounds[3]), 1e-3);
    EXPECT_NEAR(0, h.bounds[0], 1e-4);
    EXPECT_NEAR(10, h.bounds[2], 1e-4);
    // Under 45 degrees: one cubic ending exactly at the end point.
    const auto small = doc("<path d='M10 0 A10 10 0 0 1 9.659258 2.588190'/>");
    const svg_path &s = small->shapes[0].paths[0];
    EXPECT_EQ(4, s.point_count());
    EXPECT_EQ(std::make_pair(9.659258f, 2.588190f), last_point(s));
    // Flags pick the arc: large and sweep give three quarters of a circle.
    const auto large = doc("<path d='M10 0 A10 10 0 1 1 0 10'/>");
    EXPECT_EQ(10, large->shapes[0].paths[0].point_count());
    // Degenerate radii draw a line.
    const auto flat = doc("<path d='M0 0 A0 5 0 0 1 10 0'/>");
    EXPECT_EQ(4, flat->shapes[0].paths[0].point_count());
}

TEST(SvgShapes, RectCircleEllipseLinePoly) {
    const auto img =
        doc("<rect x='1' y='2' width='40' height='100' rx='100'/>"
            "<rect width='10' height='10' rx='5'/>"
            "<rect width='0' height='5'/><rect width='-3' height='5'/>"
            "<circle cx='10' cy='10' r='0'/><circle cx='10' cy='10' r='5'/>"
            "<ellipse cx='0' cy='0' rx='3' ry='0'/><ellipse rx='3' ry='2'/>"
            "<line x1='1' y1='2' x2='3' y2='4'/>"
            "<polyline points='0,0 5,0 5,5'/><polygon points='0 0 5 0 5 5 7'/>");
    // There are eleven elements but 7 shapes. The rects of width 0 and −3, the circle with r = 0
    // and the ellipse with ry = 0 produce nothing. That leaves the index order rect, rect, circle,
    // ellipse, line, polyline, polygon.
    ASSERT_EQ(7u, img->shapes.size());
    // rx 100 on a 40-wide rect: 20; ry copies rx and is limited to 50.
    EXPECT_FLOAT_EQ(21, img->shapes[0].paths[0].points[0]);
    EXPECT_FLOAT_EQ(2, img->shapes[0].paths[0].points[1]);
    EXPECT_EQ((std::array<float, 4>{1, 2, 41, 102}), img->shapes[0].bounds);
    // rx 5 on a 10-wide rect puts the start point at x = 0 + 5.
    EXPECT_EQ(5, int(img->shapes[1].paths[0].points[0]));
    // The circle at (10,10) with r = 5 has bounds 5, 5, 15, 15.
    for (float v : {img->shapes[2].bounds[0] - 5, img->shapes[2].bounds[1] - 5, img->shapes[2].bounds[2] - 15,
                    img->shapes[2].bounds[3] - 15})
        EXPECT_NEAR(0, v, 1e-4);
    EXPECT_NEAR(-3, img->shapes[3].bounds[0], 1e-4);
    // The line and polyline stay open, and the polygon closes. The polygon's trailing lone 7 is
    // ignored, leaving 3 points: 1 + 3 segments × 3 = 10.
    EXPECT_FALSE(img->shapes[4].paths[0].closed);
    EXPECT_FALSE(img->shapes[5].paths[0].closed);
    EXPECT_TRUE(img->shapes[6].paths[0].closed);
    EXPECT_EQ(10, img->shapes[6].paths[0].point_count());
}

// The bounds come from the curve's extremes, not its control points. The y controls 0, 10, 10, 0
// peak at t = 0.5 with 0.375 × 10 × 2 = 7.5.
TEST(SvgBounds, TightCubicBounds) {
    const float curve[8] = {0, 0, 0, 10, 10, 10, 10, 0};
    const auto b = svg_cubic_bounds(curve);
    EXPECT_NEAR(0, b[0], 1e-6);
    EXPECT_NEAR(0, b[1], 1e-6);
    EXPECT_NEAR(10, b[2], 1e-6);
    EXPECT_NEAR(7.5, b[3], 1e-5);
    // The x controls 0, 10, −10, 0 reach about −2.88675 (−5 / √3), well inside the control box
    // minimum of −10.
    const float s[8] = {0, 0, 10, 5, -10, 5, 0, 10};
    EXPECT_NEAR(-2.88675, svg_cubic_bounds(s)[0], 1e-4);
}

// The stroke width is scaled by the level's transform. A rotation keeps 3, and scale(2) makes 6.
// The width is recorded even on the second path, which has no stroke paint.
TEST(SvgShapes, StrokeWidthFollowsTheTransform) {
    const auto img =
        doc("<g transform='rotate(90)'><path d='M0 0 L5 5' stroke='black' stroke-width='3'/></g>"
            "<g transform='scale(2)'><path d='M0 0 L5 5' stroke-width='3'/></g>");
    EXPECT_NEAR(3, img->shapes[0].stroke_width, 1e-5);
    EXPECT_NEAR(6, img->shapes[1].stroke_width, 1e-5);
    EXPECT_EQ(svg_paint_colour, img->shapes[0].stroke.kind);
    // Black with full alpha in the top byte.
    EXPECT_EQ(0xFF000000u, img->shapes[0].stroke.colour);
}

// Stops are ordered by offset with a stable sort, so the two stops at 0.5 keep red before white.
// 'user' takes its stops from 'base' through xlink:href. The loop1/loop2 cycle and the missing id
// both give no paint. url(base) without '#' still resolves.
TEST(SvgGradients, StopsAndReferences) {
    const auto img =
        doc("<defs><linearGradient id='base'><stop offset='0.5' stop-color='red'/><stop offset='20%'/>"
            "<stop offset='0.8' stop-color='blue' stop-opacity='0.5'/><stop offset='0.5' stop-color='white'/>"
            "</linearGradient>"
            "<linearGradient id='user' xlink:href='#base'/>"
            "<linearGradient id='loop1' xlink:href='#loop2'/><linearGradient id='loop2' href='loop1'/></defs>"
            "<rect width='5' height='5' fill='url(#user)'/><rect width='5' height='5' fill='url(#loop1)'/>"
            "<rect width='5' height='5' fill='url(#missing)' stroke='url(base)'/>");
    ASSERT_EQ(3u, img->shapes.size());
    const svg_paint &fill = img->shapes[0].fill;
    ASSERT_EQ(svg_paint_linear, fill.kind);
    ASSERT_EQ(4u, fill.gradient->stops.size());
    const float offsets[4] = {0.2f, 0.5f, 0.5f, 0.8f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(offsets[i], fill.gradient->stops[size_t(i)].offset);
    // Red with full alpha: low byte red, top byte alpha.
    EXPECT_EQ(0xFF0000FFu, fill.gradient->stops[1].colour);  // equal offsets keep their order
    EXPECT_EQ(0xFFFFFFFFu, fill.gradient->stops[2].colour);
    // Blue with stop-opacity 0.5 gives alpha 0x7F.
    EXPECT_EQ(0x7FFF0000u, fill.gradient->stops[3].colour);
    EXPECT_EQ(svg_paint_none, img->shapes[1].fill.kind);
    EXPECT_EQ(svg_paint_none, img->shapes[2].fill.kind);
    EXPECT_EQ(svg_paint_linear, img->shapes[2].stroke.kind);
}

// In the stored image-to-gradient transform, the position along the gradient vector comes out as
// v. For (30,0), undoing scale 2 gives 15, undoing the translate gives 10, and the vector of
// length 10 gives 1.
TEST(SvgGradients, TransformOrderAndRadialFocus) {
    // Geometry (0,0)-(10,0), then gradientTransform, then the level's
    // scale(2); the stored transform is the inverse (image to gradient).
    const auto img =
        doc("<defs><linearGradient id='g' x2='10' gradientTransform='translate(5 0)'><stop/></linearGradient>"
            "<radialGradient id='r' cx='10' cy='10' r='5' fx='15'><stop/></radialGradient>"
            "<radialGradient id='z' cx='10' cy='10' r='0'><stop/></radialGradient></defs>"
            "<g transform='scale(2)'><rect width='20' height='5' fill='url(#g)'/></g>"
            "<rect width='20' height='5' fill='url(#r)' stroke='url(#z)'/>");
    ASSERT_EQ(2u, img->shapes.size());
    const svg_gradient &g = *img->shapes[0].fill.gradient;
    float u, v;
    svg_xform_point(g.xform, 30, 0, u, v);
    EXPECT_NEAR(0, u, 1e-5);
    EXPECT_NEAR(1, v, 1e-5);
    svg_xform_point(g.xform, 10, 0, u, v);
    EXPECT_NEAR(0, v, 1e-5);
    // The focus is stored relative to the centre in radius units: (15 − 10) / 5 = 1. fy defaults
    // to cy, giving 0. The zero-radius gradient gives no stroke paint.
    const svg_gradient &r = *img->shapes[1].fill.gradient;
    EXPECT_EQ(svg_paint_radial, img->shapes[1].fill.kind);
    EXPECT_FLOAT_EQ(1, r.fx);
    EXPECT_FLOAT_EQ(0, r.fy);
    EXPECT_EQ(svg_paint_none, img->shapes[1].stroke.kind);
}
