// Tests of the overlay's RGB drawing: the sine table, filled and outlined
// rectangles with clipping and styles, ellipse points and arcs, and dashed
// lines partly outside the buffer.

#include "diag/rgb_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "diag/rgb_support.h"

namespace {

using anpr::draw_rgb_ellipse;
using anpr::draw_rgb_rect;
using anpr::ellipse_points;
using anpr::fill_rgb_rect;
using anpr::line_drawer;
using anpr::point_stack;
using anpr_test::rect_pixels;
using anpr_test::rgb_buffer;

// Packed like the overlay's colours, first byte red; no two of its bytes are equal, so a pixel
// written with its bytes in the wrong order would not match it.
constexpr int ink = 0x3020C0;  // bytes C0, 20, 30
// A second colour, used as a pixel already present and as the colour that spare mode skips.
constexpr int other = 0x010203;

// Exact equality is required at multiples of 90 degrees, so the table must hold exact 0, 1 and -1
// there; 3690 is ten turns plus 90, giving sin 1, and -3690 reduces to -90, giving sin -1.
TEST(SinTable, ExactAtRightAnglesAndCosineFromTheSameTable) {
    float c, s;
    const int angles[] = {0, 90, 180, 270, 360, -90, -360, 3690, -3690};
    const float want_cos[] = {1, 0, -1, 0, 1, 0, 1, 0, 0};
    const float want_sin[] = {0, 1, 0, -1, 0, -1, 0, 1, -1};
    for (size_t i = 0; i < std::size(angles); ++i) {
        anpr::sin_cos_deg(angles[i], &c, &s);
        EXPECT_EQ(c, want_cos[i]) << angles[i];
        EXPECT_EQ(s, want_sin[i]) << angles[i];
    }
    anpr::sin_cos_deg(30, &c, &s);
    EXPECT_NEAR(s, 0.5f, 1e-6f);
    EXPECT_NEAR(c, std::sqrt(3.0f) / 2, 1e-6f);
}

// Ranges are inclusive in x0, x1, y0, y1 order; a rectangle sticking out is clipped to the buffer,
// e.g. -3..1 by -3..0 keeps only (0..1, 0..0); mode 2 is not a known mode and paints nothing.
TEST(FillRgbRect, ClipsAtEveryEdgeAndHonoursTheMode) {
    struct row {
        const char *name;
        int rows, columns, x0, x1, y0, y1, mode;
        std::vector<int> box;  // expected painted box, empty for none
    };
    const row table[] = {
        {"inside", 4, 6, 1, 3, 1, 2, 0, {1, 3, 1, 2}},
        {"left of the buffer", 4, 6, -5, -1, 0, 3, 0, {}},
        {"above the buffer", 4, 6, 0, 5, -9, -1, 0, {}},
        {"right of the buffer", 4, 6, 6, 9, 0, 3, 0, {}},
        {"below the buffer", 4, 6, 0, 5, 4, 9, 0, {}},
        {"sticks out right and bottom", 4, 6, 4, 10, 2, 10, 0, {4, 5, 2, 3}},
        {"sticks out left and top", 4, 6, -3, 1, -3, 0, 0, {0, 1, 0, 0}},
        {"taller than wide, down to the last row", 8, 3, 0, 1, 5, 20, 0, {0, 1, 5, 7}},
        {"inverted range", 4, 6, 3, 2, 0, 3, 0, {}},
        {"unknown mode", 4, 6, 0, 5, 0, 3, 2, {}},
        {"huge range", 4, 6, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, 0, {0, 5, 0, 3}},
    };
    // The full int range must clip to the whole 6 x 4 buffer without overflow while widths are
    // worked out, and guards_intact is checked for each row so a stray write is reported by name.
    for (const row &t : table) {
        rgb_buffer b(t.rows, t.columns);
        fill_rgb_rect(b.data(), t.rows, t.columns, ink, 0, t.x0, t.x1, t.y0, t.y1, t.mode);
        // rect_pixels turns inclusive boxes into the set of (x, y) pixels they cover.
        auto want = t.box.empty() ? std::set<std::pair<int, int>>{} : rect_pixels({t.box});
        EXPECT_EQ(b.pixels_of(ink), want) << t.name;
        EXPECT_TRUE(b.guards_intact()) << t.name;
    }
}

// Spare mode paints the 3 x 3 box but leaves pixels already in the skip colour, so 9 - 1 = 8
// pixels take the ink.
TEST(FillRgbRect, SpareModeLeavesTheSkipColour) {
    rgb_buffer b(3, 3);
    b.set(1, 1, other);
    fill_rgb_rect(b.data(), 3, 3, ink, other, 0, 2, 0, 2, anpr::rect_mode_spare);
    EXPECT_EQ(b.at(1, 1), other);
    EXPECT_EQ(b.pixels_of(ink).size(), 8u);
}

// Centred style with h=2 paints bars from one pixel inside an edge to one pixel outside it (top:
// rows 19..21); outside style moves each line h pixels out (top at 20 - 2 = 18) and inside style
// moves it h pixels in (top at 22).
TEST(DrawRgbRect, StylesAroundTheSameBox) {
    // Box (10, 20)-(30, 40); each row lists the rectangles whose union must
    // be exactly the painted set.
    struct row {
        const char *name;
        int style, h;
        std::vector<std::vector<int>> rects;
    };
    const row table[] = {
        {"centred h=2: three-pixel bars",
         0,
         2,
         {{9, 31, 19, 21}, {29, 31, 21, 39}, {9, 31, 39, 41}, {9, 11, 21, 39}}},
        {"centred h=1: one-pixel bars",
         0,
         1,
         {{10, 30, 20, 20}, {30, 30, 20, 40}, {10, 30, 40, 40}, {10, 10, 20, 40}}},
        {"outside h=2: lines two pixels out, open corners",
         1,
         2,
         {{8, 32, 18, 18}, {32, 32, 20, 40}, {8, 32, 42, 42}, {8, 8, 20, 40}}},
        {"inside h=2", 2, 2, {{10, 30, 22, 22}, {28, 28, 22, 38}, {10, 30, 38, 38}, {12, 12, 22, 38}}},
        {"unknown style", 7, 2, {}},
    };
    for (const row &t : table) {
        rgb_buffer b(60, 50);
        // Thickness goes in as int16_t; the mode argument is 0 throughout, so only the style and h
        // change between rows.
        draw_rgb_rect(b.data(), 60, 50, ink, ink, 10, 30, 20, 40, 0, t.style, static_cast<int16_t>(t.h));
        EXPECT_EQ(b.pixels_of(ink), rect_pixels(t.rects)) << t.name;
    }
}

// A box spanning the whole int range, and an outside-style box whose x1 + h would pass INT32_MAX,
// must both be clipped without writing past the buffer.
TEST(DrawRgbRect, BoxesAtTheIntLimitsStayInside) {
    rgb_buffer b(5, 5);
    draw_rgb_rect(b.data(), 5, 5, ink, ink, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, 0, 0, INT16_MAX);
    draw_rgb_rect(b.data(), 5, 5, ink, ink, INT32_MAX - 1, INT32_MAX, -3, 2, 0, 1, INT16_MAX);
    EXPECT_TRUE(b.guards_intact());
}

// Zero radii collapse the ellipse to its centre, a single point; with rx 20 and ry 10 the arc
// starts at (70, 40) and ends at (50, 50), since y grows downward.
TEST(EllipsePoints, ArcsEndExactlyOnTheEndAngle) {
    point_stack p;
    ASSERT_TRUE(ellipse_points(50, 40, 0, 0, 0, 0, 360, 1, p));
    ASSERT_EQ(p.count, 1);
    EXPECT_EQ(p.points[0].x, 50);
    EXPECT_EQ(p.points[0].y, 40);

    // A step of 100 is larger than the 90 degree span, yet the last point must still fall on the
    // end angle.
    for (int step : {1, 7, 100}) {
        ASSERT_TRUE(ellipse_points(50, 40, 20, 10, 0, 0, 90, step, p)) << step;
        EXPECT_EQ(p.points[0].x, 70) << step;
        EXPECT_EQ(p.points[0].y, 40) << step;
        EXPECT_EQ(p.points[p.count - 1].x, 50) << step;
        EXPECT_EQ(p.points[p.count - 1].y, 50) << step;
    }

    // Reversed bounds give the same arc.
    point_stack forward, reversed;
    ASSERT_TRUE(ellipse_points(50, 40, 20, 10, 0, 0, 90, 1, forward));
    ASSERT_TRUE(ellipse_points(50, 40, 20, 10, 0, 90, 0, 1, reversed));
    ASSERT_EQ(forward.count, reversed.count);
    for (int i = 0; i < forward.count; ++i) EXPECT_TRUE(forward.points[i] == reversed.points[i]) << i;

    // A step of zero is refused and leaves the stack empty.
    EXPECT_FALSE(ellipse_points(50, 40, 20, 10, 0, 0, 90, 0, p));
    EXPECT_EQ(p.count, 0);
}

// y grows downward, so a 90 degree turn moves the angle-0 point (70, 40) to (50, 60); 3690 reduces
// to 90 and -3690 to 270.
TEST(EllipsePoints, RotationOfAnyMagnitudeIsNormalised) {
    // The point at angle 0 of an ellipse with rx = 20: rotated by 90 it lies
    // below the centre, by 270 above it.  Rotations past two turns must
    // behave the same and stay inside the sine table.
    struct row {
        int rotation, x, y;
    };
    const row table[] = {{0, 70, 40},    {90, 50, 60},    {270, 50, 20},     {-90, 50, 20},
                         {3690, 50, 60}, {-3690, 50, 20}, {INT32_MAX, 0, 0}, {INT32_MIN, 0, 0}};
    for (const row &t : table) {
        point_stack p;
        ASSERT_TRUE(ellipse_points(50, 40, 20, 10, t.rotation, 0, 0, 1, p)) << t.rotation;
        ASSERT_EQ(p.count, 1);
        // Entries with x 0 mark the int extremes, where only success and a single point are
        // checked.
        if (t.x == 0) continue;  // only the bounds matter for the extremes
        EXPECT_EQ(p.points[0].x, t.x) << t.rotation;
        EXPECT_EQ(p.points[0].y, t.y) << t.rotation;
    }
}

TEST(EllipsePoints, FullTurnHasNoRepeatedPointsAndLiesOnTheCurve) {
    point_stack p;
    // A span of -720..720 is cut to one turn, so the points at 0 and 360 must not both appear.
    ASSERT_TRUE(ellipse_points(0, 0, 30, 12, 0, -720, 720, 1, p));  // span over a turn: 0..360
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < p.count; ++i) {
        EXPECT_TRUE(seen.insert({p.points[i].x, p.points[i].y}).second) << i;
        // A point on the ellipse gives (x/30)^2 + (y/12)^2 = 1; integer rounding is allowed up to
        // 0.1.
        double e = std::pow(p.points[i].x / 30.0, 2) + std::pow(p.points[i].y / 12.0, 2);
        EXPECT_NEAR(e, 1.0, 0.1) << i;
    }
    EXPECT_GT(p.count, 100);
}

// Each pixel must lie 9 to 11 from the centre (20, 20) and have mirror images at 40 - x and 40 -
// y.
TEST(DrawRgbEllipse, CircleIsClosedSymmetricAndOnItsRadius) {
    rgb_buffer b(41, 41);
    draw_rgb_ellipse(b.data(), 41, 41, ink, 20, 20, 10.0f, 10.0f, 0.0f, 0, 1);
    auto px = b.pixels_of(ink);
    ASSERT_FALSE(px.empty());
    for (auto [x, y] : px) {
        double d = std::hypot(x - 20, y - 20);
        EXPECT_GE(d, 9.0);
        EXPECT_LE(d, 11.0);
        EXPECT_TRUE(px.count({40 - x, y}) && px.count({x, 40 - y})) << x << "," << y;
    }
    // Closed: every row from top to bottom of the circle is met on both sides.
    for (int y = 10; y <= 30; ++y) {
        bool left = false, right = false;
        for (int x = 0; x < 41; ++x) {
            if (!px.count({x, y})) continue;
            (x <= 20 ? left : right) = true;
        }
        EXPECT_TRUE(left && right) << y;
    }
}

TEST(DrawRgbEllipse, RotationThicknessAndClipping) {
    // rx 12, ry 3 rotated by 90 degrees stands upright.
    rgb_buffer upright(41, 41);
    draw_rgb_ellipse(upright.data(), 41, 41, ink, 20, 20, 12.0f, 3.0f, 90.0f, 0, 1);
    // Turned upright, the ellipse spans 20 +/- 3 across and 20 +/- 12 down; ink_box gives x0, x1,
    // y0, y1.
    EXPECT_EQ(upright.ink_box(0), (std::vector<int>{17, 23, 8, 32}));

    // Rotated by 45 degrees its far ends lie on the falling diagonal.
    rgb_buffer diagonal(41, 41);
    // At 45 degrees the ends lie at 20 +/- 12 cos 45, about 8.5, rounding to 28 and 12 on the
    // falling diagonal; the rising-diagonal point (28, 12) stays clear.
    draw_rgb_ellipse(diagonal.data(), 41, 41, ink, 20, 20, 12.0f, 3.0f, 45.0f, 0, 1);
    EXPECT_EQ(diagonal.at(28, 28), ink);
    EXPECT_EQ(diagonal.at(12, 12), ink);
    EXPECT_NE(diagonal.at(28, 12), ink);

    rgb_buffer thin(41, 41), thick(41, 41);
    draw_rgb_ellipse(thin.data(), 41, 41, ink, 20, 20, 10.0f, 10.0f, 0.0f, 0, 1);
    draw_rgb_ellipse(thick.data(), 41, 41, ink, 20, 20, 10.0f, 10.0f, 0.0f, 0, 3);
    // Thickness 3 must cover more than one and a half times as many pixels as thickness 1.
    EXPECT_GT(thick.pixels_of(ink).size(), thin.pixels_of(ink).size() * 3 / 2);

    // Centred on a corner, far outside, huge or not a number: never outside the buffer.
    const float radii[] = {10.0f, 1e6f, NAN, INFINITY};
    // Huge, infinite and NaN radii, a rotation of 1e9 and centres at the int limits must all stay
    // within the buffer.
    for (float r : radii) {
        rgb_buffer b(12, 12);
        draw_rgb_ellipse(b.data(), 12, 12, ink, 0, 0, r, r, 1e9f, 4, 5);
        draw_rgb_ellipse(b.data(), 12, 12, ink, -50, 500, r, r, 0.0f, 0, 2);
        draw_rgb_ellipse(b.data(), 12, 12, ink, INT32_MAX, INT32_MIN, r, r, 0.0f, 0, 2);
        EXPECT_TRUE(b.guards_intact()) << r;
    }
    // Only a quarter of this circle is inside; the points that fall outside are dropped, but (10,
    // 0) and (0, 10) are still drawn.
    rgb_buffer corner(12, 12);
    draw_rgb_ellipse(corner.data(), 12, 12, ink, 0, 0, 10.0f, 10.0f, 0.0f, 0, 1);
    EXPECT_EQ(corner.at(10, 0), ink);
    EXPECT_EQ(corner.at(0, 10), ink);
}

TEST(LineDrawer, DotAndDashPatternsAlwaysDrawTheEndPoint) {
    struct row {
        const char *name;
        int style, x1;
        std::set<int> drawn;  // columns on row 1
    };
    // Style 3 draws every second pixel and style 4 draws four pixels and then skips to column 9;
    // in both, the end point is drawn even when it falls in a gap.
    const row table[] = {
        {"dotted, 5 pixels", 3, 4, {0, 2, 4}},
        {"dotted, 4 pixels: end point in a gap", 3, 3, {0, 2, 3}},
        {"dashed, 12 pixels", 4, 11, {0, 1, 2, 3, 9, 10, 11}},
        {"dashed, 7 pixels: end point in a gap", 4, 6, {0, 1, 2, 3, 6}},
        {"solid", 0, 5, {0, 1, 2, 3, 4, 5}},
    };
    for (const row &t : table) {
        rgb_buffer b(3, 20);
        line_drawer d;
        d.buffer = b.data();
        d.rows = 3;
        d.columns = 20;
        d.colour = ink;
        d.style = t.style;
        d.init(0, 1, t.x1, 1);
        d.walk();
        std::set<int> got;
        for (auto [x, y] : b.pixels_of(ink)) {
            EXPECT_EQ(y, 1) << t.name;
            got.insert(x);
        }
        EXPECT_EQ(got, t.drawn) << t.name;
    }
}

// A row-2 line from x -5 to 10 is clipped to columns 0..5.
TEST(LineDrawer, SegmentsPartlyOutsideWriteOnlyInside) {
    rgb_buffer b(4, 6);
    line_drawer d;
    d.buffer = b.data();
    d.rows = 4;
    d.columns = 6;
    d.colour = ink;
    d.init(-5, 2, 10, 2);
    d.walk();
    EXPECT_EQ(b.pixels_of(ink), rect_pixels({{0, 5, 2, 2}}));
    // The same drawer is reused with a width of 5 and a new init, for a diagonal that runs mostly
    // outside the buffer.
    d.width = 5.0f;
    d.init(-20, -20, 30, 25);
    d.walk();
    EXPECT_TRUE(b.guards_intact());
}

TEST(RgbPrimitives, RandomShapesNeverWriteOutsideTheBuffer) {
    // A fixed seed keeps the 400 shapes the same on every run; coordinates reach well past the 17
    // x 13 buffer, and angles pass two turns.
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> coord(-30, 45), small(0, 6), angle(-800, 800);
    rgb_buffer b(13, 17);
    for (int i = 0; i < 400; ++i) {
        int x0 = coord(rng), x1 = coord(rng), y0 = coord(rng), y1 = coord(rng);
        // mode % 3 and style % 4 also reach mode 2 and style 3, values no table above paints with,
        // and they go through the same clipping checks.
        draw_rgb_rect(b.data(), 13, 17, ink, 0, x0, x1, y0, y1, small(rng) % 3, small(rng) % 4,
                      static_cast<int16_t>(small(rng)));
        draw_rgb_ellipse(b.data(), 13, 17, ink, x0, y0, static_cast<float>(small(rng) * 4),
                         static_cast<float>(small(rng) * 3), static_cast<float>(angle(rng)),
                         static_cast<int16_t>(small(rng)), static_cast<int16_t>(small(rng)));
    }
    // Writes build up across all iterations, and the guards are checked once at the end.
    EXPECT_TRUE(b.guards_intact());
}

}  // namespace
