// SVG reader, paths, shapes and paints (see svg_paths.h for the map and
// notes).
#include "diag/svg_paths.h"

#include <algorithm>
#include <cmath>

namespace anpr {

namespace {

constexpr float pi_f = 3.14159265358979f;
// Control-point distance of a quarter circle, and its complement measured
// from the corner of a rounded rect.
constexpr float kappa90 = 0.5522848f;
constexpr float corner_kappa = 0.44771522f;
// Tolerance for arcs: a chord or radius below it makes a straight line, and a flag argument above
// it counts as set.
constexpr float arc_epsilon = 1e-6f;
// Rect corners are rounded only when both radii reach this value.
constexpr float radius_epsilon = 1e-5f;
// Tolerance for the derivative roots in svg_cubic_bounds; it also keeps roots at t = 0 and t = 1
// out, because the end points are already in the box.
constexpr double root_epsilon = 1e-12;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Checks that the point buffer can take `floats` more values within svg_max_points. Each line or
// cubic needs 6 (three points). On refusal it sets element_dropped, and svg_add_shape then
// discards every sub-path of the element instead of keeping a partial outline.
bool room_for(svg_parser &p, size_t floats) {
    if (p.points.size() + floats > svg_max_points) {
        p.element_dropped = true;
        return false;
    }
    return true;
}

// Appends without checking capacity, so callers call room_for first.
void add_point(svg_parser &p, float x, float y) {
    p.points.push_back(x);
    p.points.push_back(y);
}

// Signed angle from u to v in [-pi, pi]. The sign comes from the cross product ux*vy - uy*vx. A
// zero-length vector gives 0. The clamp keeps rounding from pushing the cosine past ±1, where acos
// would return NaN.
float vector_angle(float ux, float uy, float vx, float vy) {
    const float lu = std::sqrt(ux * ux + uy * uy), lv = std::sqrt(vx * vx + vy * vy);
    if (!(lu > 0) || !(lv > 0)) return 0;
    const float r = std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0f, 1.0f);
    return (ux * vy < uy * vx ? -1.0f : 1.0f) * std::acos(r);
}

// Numbers consumed by one use of a command. Z and unknown letters give 0, so the numbers that
// follow them are skipped.
int argument_count(char c) {
    switch (c) {
        case 'A':
        case 'a':
            return 7;
        case 'C':
        case 'c':
            return 6;
        case 'H':
        case 'h':
        case 'V':
        case 'v':
            return 1;
        case 'L':
        case 'l':
        case 'M':
        case 'm':
        case 'T':
        case 't':
            return 2;
        case 'Q':
        case 'q':
        case 'S':
        case 's':
            return 4;
        default:
            return 0;
    }
}

// The common attributes go to the level; the others are handed to take.
template <class Take>
void each_attribute(svg_parser &p, const svg_attribute_list &attributes, Take take) {
    // svg_parse_attribute returns true when it handled the name itself; only the names it declines
    // reach take.
    for (const auto &[name, value] : attributes)
        if (!svg_parse_attribute(p, name, value)) take(name, value);
}

// Makes b the union of two boxes laid out as min x, min y, max x, max y.
void widen(std::array<float, 4> &b, const std::array<float, 4> &o) {
    b[0] = std::min(b[0], o[0]);
    b[1] = std::min(b[1], o[1]);
    b[2] = std::max(b[2], o[2]);
    b[3] = std::max(b[3], o[3]);
}

// Keeps the low 24 colour bits and replaces the top byte with opacity * 255, truncated. For
// example, opacity 0.5 gives 127.
uint32_t with_alpha(uint32_t colour, float opacity) {
    const float o = std::clamp(opacity, 0.0f, 1.0f);
    return (colour & 0xFFFFFFu) | uint32_t(o * 255.0f) << 24;
}

void finish_shape(svg_parser &p) {
    svg_add_path(p, false);
    svg_add_shape(p, false);
}

}  // namespace

// ---- point buffer ---------------------------------------------------------------

void svg_reset_path(svg_parser &p) {
    // Clears only the point buffer; sub-paths already finished in p.paths stay.
    p.points.clear();
}

// When the buffer already holds points, the last one is overwritten rather than appended. Repeated
// moves therefore leave a single start point.
void svg_move_to(svg_parser &p, float x, float y) {
    if (!p.points.empty()) {
        p.points[p.points.size() - 2] = x;
        p.points[p.points.size() - 1] = y;
    } else if (room_for(p, 2)) {
        add_point(p, x, y);
    }
}

// A line is stored as a cubic whose control points sit at the thirds of the segment. For example,
// (0,0) to (3,6) gets controls (1,2) and (2,4). The buffer is thus always one start point plus 6
// floats per segment. A line with no start point is ignored.
void svg_line_to(svg_parser &p, float x, float y) {
    if (p.points.empty() || !room_for(p, 6)) return;
    const float px = p.points[p.points.size() - 2], py = p.points[p.points.size() - 1];
    const float dx = x - px, dy = y - py;
    add_point(p, px + dx / 3.0f, py + dy / 3.0f);
    add_point(p, x - dx / 3.0f, y - dy / 3.0f);
    add_point(p, x, y);
}

void svg_cubic_to(svg_parser &p, float c1x, float c1y, float c2x, float c2y, float x, float y) {
    if (p.points.empty() || !room_for(p, 6)) return;
    add_point(p, c1x, c1y);
    add_point(p, c2x, c2y);
    add_point(p, x, y);
}

// Converts the SVG end-point form of an arc into a centre and angles, then emits cubics. The signs
// of the radii are ignored.
void svg_path_arc_to(svg_parser &p, float &cx, float &cy, const float *args) {
    float rx = std::fabs(args[0]), ry = std::fabs(args[1]);
    const float rotation = args[2] / 180.0f * pi_f;
    const bool large_arc = std::fabs(args[3]) > arc_epsilon, sweep = std::fabs(args[4]) > arc_epsilon;
    const float x1 = cx, y1 = cy, x2 = args[5], y2 = args[6];
    float dx = x1 - x2, dy = y1 - y2;
    // A zero-length chord or a near-zero radius cannot define an ellipse, so a straight line to
    // the end point is drawn instead.
    if (std::sqrt(dx * dx + dy * dy) < arc_epsilon || rx < arc_epsilon || ry < arc_epsilon) {
        svg_line_to(p, x2, y2);
        cx = x2;
        cy = y2;
        return;
    }
    const float sin_r = std::sin(rotation), cos_r = std::cos(rotation);
    // (x1p, y1p) is half the chord from end to start, rotated into the ellipse's own axes.
    const float x1p = cos_r * dx / 2.0f + sin_r * dy / 2.0f;
    const float y1p = -sin_r * dx / 2.0f + cos_r * dy / 2.0f;
    float d = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
    // When the radii are too small to span the chord, both are scaled by sqrt(d). For example, d =
    // 4 doubles them, and the arc becomes half an ellipse.
    if (d > 1) {
        d = std::sqrt(d);
        rx *= d;
        ry *= d;
    }
    float sa = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    const float sb = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // Negative values can come only from rounding after the scale-up above, so they are clamped to
    // 0.
    if (sa < 0) sa = 0;
    float s = sb > 0 ? std::sqrt(sa / sb) : 0.0f;
    // Of the two centres that fit, equal flags take the one on the negative side.
    if (large_arc == sweep) s = -s;
    const float cxp = s * rx * y1p / ry, cyp = s * -ry * x1p / rx;
    const float centre_x = (x1 + x2) / 2.0f + cos_r * cxp - sin_r * cyp;
    const float centre_y = (y1 + y2) / 2.0f + sin_r * cxp + cos_r * cyp;
    const float ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
    const float vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    const float a1 = vector_angle(1.0f, 0.0f, ux, uy);
    float da = vector_angle(ux, uy, vx, vy);
    // Sweep 0 forces a negative (decreasing-angle) sweep and sweep 1 a positive one; this may turn
    // the short way round into the long way.
    if (!sweep && da > 0)
        da -= 2 * pi_f;
    else if (sweep && da < 0)
        da += 2 * pi_f;
    if (!std::isfinite(da) || !std::isfinite(a1) || !std::isfinite(centre_x) || !std::isfinite(centre_y)) {
        // Numbers too large to measure the arc: a line keeps the end point.
        svg_line_to(p, x2, y2);
        cx = x2;
        cy = y2;
        return;
    }
    const svg_xform t{cos_r, sin_r, -sin_r, cos_r, centre_x, centre_y};
    // One cubic per quarter turn, rounded, and at least one. For example, da = pi gives n = 2 with
    // half = pi/4.
    const int n = std::max(1, int(std::nearbyint(std::fabs(da) / (pi_f / 2))));
    const float half = da / float(n) / 2.0f;
    const float sin_h = std::sin(half);
    // Control-arm length for a segment of angle 2*half, relative to the radius. For a quarter arc
    // (half = pi/4) it is 4/3 * (1 - 0.7071) / 0.7071 ≈ 0.5523, which equals kappa90.
    float kappa = std::fabs(sin_h) < 1e-12f ? 0.0f : std::fabs(4.0f / 3.0f * (1.0f - std::cos(half)) / sin_h);
    // The sign follows the sweep, so the tangents point along the direction of travel.
    if (da < 0) kappa = -kappa;
    float px = 0, py = 0, ptx = 0, pty = 0;
    for (int i = 0; i <= n; ++i) {
        const float a = a1 + da * (float(i) / float(n));
        const float ex = std::cos(a), ey = std::sin(a);
        float x, y;
        svg_xform_point(t, ex * rx, ey * ry, x, y);
        // The tangent is the derivative (-sin a * rx, cos a * ry) scaled by kappa and rotated by
        // the linear part of t, without the translation.
        const float tx = (-ey * rx * kappa) * t[0] + (ex * ry * kappa) * t[2];
        const float ty = (-ey * rx * kappa) * t[1] + (ex * ry * kappa) * t[3];
        if (i == n) {
            x = x2;  // the arc ends exactly where it was asked to
            y = y2;
        }
        // Each segment leaves the previous point along its tangent and enters the new point
        // against its own tangent.
        if (i > 0) svg_cubic_to(p, px + ptx, py + pty, x - tx, y - ty, x, y);
        px = x;
        py = y;
        ptx = tx;
        pty = ty;
    }
    cx = x2;
    cy = y2;
}

// ---- path data -------------------------------------------------------------------

void svg_parse_path(svg_parser &p, const svg_attribute_list &attributes, bool glyph_mode) {
    // The d string is held aside while every other attribute goes to the current level, so the
    // level is complete before any sub-path is transformed.
    std::string_view d;
    bool have_d = false;
    for (const auto &[name, value] : attributes) {
        if (name == "d") {
            d = value;
            have_d = true;
        } else {
            svg_parse_attribute(p, name, value);
        }
    }
    if (!have_d) return;
    svg_reset_path(p);
    // Clears the finished sub-paths so that the shape holds only this element's sub-paths.
    p.paths.clear();
    float cpx = 0, cpy = 0, cpx2 = 0, cpy2 = 0;
    bool closed = false;
    char cmd = 0;
    int nargs = 0, na = 0;
    float args[10];
    size_t i = 0;
    while (i < d.size()) {
        const char c = d[i];
        if (is_blank(c) || c == ',') {
            ++i;
            continue;
        }
        // e and E count as number characters, so they can never start a command.
        const bool numeric =
            (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
        if (!numeric) {
            ++i;
            cmd = c;
            nargs = argument_count(c);
            na = 0;
            // A move finishes the sub-path so far as open and starts a fresh buffer.
            if (c == 'M' || c == 'm') {
                svg_add_path(p, false);
                svg_reset_path(p);
                closed = false;
            } else if (c == 'Z' || c == 'z') {
                // Z draws back to the sub-path's first point, which then becomes the current point
                // and the start of any following segment.
                if (!p.points.empty()) {
                    cpx = p.points[0];
                    cpy = p.points[1];
                    cpx2 = cpx;
                    cpy2 = cpy;
                    svg_add_path(p, true);
                }
                closed = true;
                svg_reset_path(p);
                svg_move_to(p, cpx, cpy);
            }
            continue;
        }
        float v;
        size_t used = svg_parse_number(d.substr(i), v);
        if (used == 0) {
            v = 0;  // a lone sign, point or exponent letter
            used = 1;
        }
        i += used;
        // Numbers with no command that takes arguments are dropped.
        if (nargs == 0) continue;
        args[na++] = v;
        // Numbers are gathered until the command has all of them. The command then repeats for the
        // next group, as in "L 1 2 3 4".
        if (na < nargs) continue;
        na = 0;
        const bool rel = cmd >= 'a' && cmd <= 'z';
        // Relative commands add the current point; absolute ones add 0.
        const float ox = rel ? cpx : 0, oy = rel ? cpy : 0;
        switch (cmd) {
            case 'M':
            case 'm':
                cpx = args[0] + ox;
                cpy = args[1] + oy;
                svg_move_to(p, cpx, cpy);
                // Further pairs after a move are lines in the same (relative or absolute) mode.
                cmd = rel ? 'l' : 'L';
                // (cpx2, cpy2) is the last control point. After non-curve commands it is set to
                // the current point, so a following S or T reflects to the current point itself.
                cpx2 = cpx;
                cpy2 = cpy;
                break;
            case 'L':
            case 'l':
                cpx = args[0] + ox;
                cpy = args[1] + oy;
                svg_line_to(p, cpx, cpy);
                cpx2 = cpx;
                cpy2 = cpy;
                break;
            case 'H':
            case 'h':
                cpx = args[0] + ox;
                svg_line_to(p, cpx, cpy);
                cpx2 = cpx;
                cpy2 = cpy;
                break;
            case 'V':
            case 'v':
                cpy = args[0] + oy;
                svg_line_to(p, cpx, cpy);
                cpx2 = cpx;
                cpy2 = cpy;
                break;
            case 'C':
            case 'c':
            case 'S':
            case 's': {
                // S takes its first control point from the last one
                // reflected through the current point.
                float x1, y1;
                const float *rest = args;
                if (cmd == 'C' || cmd == 'c') {
                    x1 = args[0] + ox;
                    y1 = args[1] + oy;
                    rest = args + 2;
                } else {
                    // Reflection through the current point. For example, current (10,10) and
                    // previous control (8,6) give (12,14).
                    x1 = 2 * cpx - cpx2;
                    y1 = 2 * cpy - cpy2;
                }
                const float x2 = rest[0] + ox, y2 = rest[1] + oy, x = rest[2] + ox, y = rest[3] + oy;
                svg_cubic_to(p, x1, y1, x2, y2, x, y);
                cpx2 = x2;
                cpy2 = y2;
                cpx = x;
                cpy = y;
                break;
            }
            case 'Q':
            case 'q':
            case 'T':
            case 't': {
                float qx, qy, x, y;
                if (cmd == 'Q' || cmd == 'q') {
                    qx = args[0] + ox;
                    qy = args[1] + oy;
                    x = args[2] + ox;
                    y = args[3] + oy;
                } else {
                    qx = 2 * cpx - cpx2;
                    qy = 2 * cpy - cpy2;
                    x = args[0] + ox;
                    y = args[1] + oy;
                }
                // A quadratic becomes a cubic with controls two thirds of the way from each end
                // toward q. For example, (0,0), q (3,3), (6,0) gives controls (2,2) and (4,2).
                svg_cubic_to(p, cpx + 2.0f / 3.0f * (qx - cpx), cpy + 2.0f / 3.0f * (qy - cpy),
                             x + 2.0f / 3.0f * (qx - x), y + 2.0f / 3.0f * (qy - y), x, y);
                cpx2 = qx;
                cpy2 = qy;
                cpx = x;
                cpy = y;
                break;
            }
            case 'A':
            case 'a': {
                float a[7];
                // Only the end point is offset for a relative arc; radii, rotation and flags are
                // taken as given.
                std::copy(args, args + 7, a);
                a[5] += ox;
                a[6] += oy;
                svg_path_arc_to(p, cpx, cpy, a);
                cpx2 = cpx;
                cpy2 = cpy;
                break;
            }
            default:
                break;
        }
    }
    // Whatever remains in the buffer becomes the last sub-path, and all of them become one shape,
    // or a glyph in glyph mode.
    svg_add_path(p, closed);
    svg_add_shape(p, glyph_mode);
}

// ---- basic shapes ----------------------------------------------------------------

void svg_parse_rect(svg_parser &p, const svg_attribute_list &attributes) {
    // A radius of -1 marks it as not given.
    float x = 0, y = 0, w = 0, h = 0, rx = -1, ry = -1;
    each_attribute(p, attributes, [&](std::string_view name, std::string_view value) {
        if (name == "x") x = svg_parse_length(&p, value, 0);
        if (name == "y") y = svg_parse_length(&p, value, 1);
        if (name == "width") w = svg_parse_length(&p, value, 0);
        if (name == "height") h = svg_parse_length(&p, value, 1);
        if (name == "rx") rx = std::fabs(svg_parse_length(&p, value, 0));
        if (name == "ry") ry = std::fabs(svg_parse_length(&p, value, 1));
    });
    // A radius that is given serves for the missing one. For example, rx = 4 alone gives ry = 4,
    // and neither given means square corners.
    if (rx < 0 && ry >= 0) rx = ry;
    if (ry < 0 && rx >= 0) ry = rx;
    if (rx < 0) rx = 0;
    if (ry < 0) ry = 0;
    // The negated test also rejects NaN sizes.
    if (!(w > 0) || !(h > 0)) return;
    // Radii are limited to half the side. For example, w = 10 with rx = 8 uses rx = 5.
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    svg_reset_path(p);
    p.paths.clear();
    // Three lines suffice for square corners: closing in svg_add_path adds the fourth side.
    if (rx < radius_epsilon || ry < radius_epsilon) {
        svg_move_to(p, x, y);
        svg_line_to(p, x + w, y);
        svg_line_to(p, x + w, y + h);
        svg_line_to(p, x, y + h);
    } else {
        // Each corner control point lies 0.4477 radii from the corner, which is 0.5523 radii
        // (kappa90) from the arc's end point along the straight side.
        const float k = corner_kappa;
        svg_move_to(p, x + rx, y);
        svg_line_to(p, x + w - rx, y);
        svg_cubic_to(p, x + w - rx * k, y, x + w, y + ry * k, x + w, y + ry);
        svg_line_to(p, x + w, y + h - ry);
        svg_cubic_to(p, x + w, y + h - ry * k, x + w - rx * k, y + h, x + w - rx, y + h);
        svg_line_to(p, x + rx, y + h);
        svg_cubic_to(p, x + rx * k, y + h, x, y + h - ry * k, x, y + h - ry);
        svg_line_to(p, x, y + ry);
        svg_cubic_to(p, x, y + ry * k, x + rx * k, y, x + rx, y);
    }
    svg_add_path(p, true);
    svg_add_shape(p, false);
}

namespace {

// Starts at the rightmost point and runs through (cx, cy+ry), the leftmost point and (cx, cy-ry)
// back to the start. There are four quarter cubics, each with controls kappa90 radii from its
// on-curve points.
void ellipse_path(svg_parser &p, float cx, float cy, float rx, float ry) {
    const float k = kappa90;
    svg_reset_path(p);
    p.paths.clear();
    svg_move_to(p, cx + rx, cy);
    svg_cubic_to(p, cx + rx, cy + ry * k, cx + rx * k, cy + ry, cx, cy + ry);
    svg_cubic_to(p, cx - rx * k, cy + ry, cx - rx, cy + ry * k, cx - rx, cy);
    svg_cubic_to(p, cx - rx, cy - ry * k, cx - rx * k, cy - ry, cx, cy - ry);
    svg_cubic_to(p, cx + rx * k, cy - ry, cx + rx, cy - ry * k, cx + rx, cy);
    svg_add_path(p, true);
    svg_add_shape(p, false);
}

}  // namespace

void svg_parse_circle(svg_parser &p, const svg_attribute_list &attributes) {
    float cx = 0, cy = 0, r = 0;
    each_attribute(p, attributes, [&](std::string_view name, std::string_view value) {
        if (name == "cx") cx = svg_parse_length(&p, value, 0);
        if (name == "cy") cy = svg_parse_length(&p, value, 1);
        if (name == "r") r = std::fabs(svg_parse_length(&p, value, 2));
    });
    // r went through fabs, so only 0 or NaN makes no circle.
    if (r > 0) ellipse_path(p, cx, cy, r, r);
}

void svg_parse_ellipse(svg_parser &p, const svg_attribute_list &attributes) {
    float cx = 0, cy = 0, rx = 0, ry = 0;
    each_attribute(p, attributes, [&](std::string_view name, std::string_view value) {
        if (name == "cx") cx = svg_parse_length(&p, value, 0);
        if (name == "cy") cy = svg_parse_length(&p, value, 1);
        if (name == "rx") rx = std::fabs(svg_parse_length(&p, value, 0));
        if (name == "ry") ry = std::fabs(svg_parse_length(&p, value, 1));
    });
    // Both radii are needed; an ellipse with either radius 0 makes nothing.
    if (rx > 0 && ry > 0) ellipse_path(p, cx, cy, rx, ry);
}

void svg_parse_line(svg_parser &p, const svg_attribute_list &attributes) {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    each_attribute(p, attributes, [&](std::string_view name, std::string_view value) {
        if (name == "x1") x1 = svg_parse_length(&p, value, 0);
        if (name == "y1") y1 = svg_parse_length(&p, value, 1);
        if (name == "x2") x2 = svg_parse_length(&p, value, 0);
        if (name == "y2") y2 = svg_parse_length(&p, value, 1);
    });
    // Always one open sub-path of one segment, even when both ends coincide.
    svg_reset_path(p);
    p.paths.clear();
    svg_move_to(p, x1, y1);
    svg_line_to(p, x2, y2);
    finish_shape(p);
}

void svg_parse_poly(svg_parser &p, const svg_attribute_list &attributes, bool closed) {
    svg_reset_path(p);
    p.paths.clear();
    each_attribute(p, attributes, [&](std::string_view name, std::string_view value) {
        if (name != "points") return;
        // Pairs are read in order, and an odd trailing number is ignored. A single pair leaves
        // only a start point, which svg_add_path drops.
        const std::vector<float> v = svg_parse_number_list(value, svg_max_points);
        for (size_t k = 0; k + 1 < v.size(); k += 2) {
            if (k == 0)
                svg_move_to(p, v[0], v[1]);
            else
                svg_line_to(p, v[k], v[k + 1]);
        }
    });
    svg_add_path(p, closed);
    svg_add_shape(p, false);
}

// ---- finishing -----------------------------------------------------------------------

std::array<float, 4> svg_cubic_bounds(const float *curve) {
    // The box starts from the two end points, which the curve always passes through.
    std::array<float, 4> b{std::min(curve[0], curve[6]), std::min(curve[1], curve[7]),
                           std::max(curve[0], curve[6]), std::max(curve[1], curve[7])};
    for (int axis = 0; axis < 2; ++axis) {
        const double v0 = curve[axis], v1 = curve[2 + axis], v2 = curve[4 + axis], v3 = curve[6 + axis];
        const float lo = b[size_t(axis)], hi = b[size_t(2 + axis)];
        // A cubic lies inside the hull of its four points. When both controls are already within
        // the end-point range on this axis, the curve cannot leave it.
        if (v1 >= lo && v1 <= hi && v2 >= lo && v2 <= hi) continue;
        // a, bb and c are the coefficients of the curve's derivative a*t^2 + bb*t + c on this
        // axis. Its roots in (0, 1) are where the curve turns, and they are computed in double.
        const double a = -3 * v0 + 9 * v1 - 9 * v2 + 3 * v3;
        const double bb = 6 * v0 - 12 * v1 + 6 * v2;
        const double c = 3 * v1 - 3 * v0;
        double roots[2];
        int count = 0;
        // When the squared term vanishes, the derivative is linear with one root, or none when it
        // is constant.
        if (std::fabs(a) < root_epsilon) {
            if (std::fabs(bb) > root_epsilon) roots[count++] = -c / bb;
        } else {
            const double disc = bb * bb - 4 * c * a;
            // A discriminant at or below the tolerance yields no turning point.
            if (disc > root_epsilon) {
                const double s = std::sqrt(disc);
                roots[count++] = (-bb + s) / (2 * a);
                roots[count++] = (-bb - s) / (2 * a);
            }
        }
        for (int k = 0; k < count; ++k) {
            const double t = roots[k];
            if (!(t > root_epsilon && t < 1 - root_epsilon)) continue;
            const double u = 1 - t;
            const float v = float(u * u * u * v0 + 3 * u * u * t * v1 + 3 * u * t * t * v2 + t * t * t * v3);
            b[size_t(axis)] = std::min(b[size_t(axis)], v);
            b[size_t(2 + axis)] = std::max(b[size_t(2 + axis)], v);
        }
    }
    return b;
}

void svg_add_path(svg_parser &p, bool closed) {
    // Fewer than 8 floats means a lone start point with no segment, which is discarded.
    if (p.points.size() < 8) return;  // a start point and one cubic at least
    // Closing adds a line back to the first point, so the stored outline ends where it began.
    if (closed) svg_line_to(p, p.points[0], p.points[1]);
    if (p.paths.size() >= svg_max_paths) {
        p.element_dropped = true;
        return;
    }
    // Points are stored already transformed by the current level, so the bounds below are in image
    // space.
    const svg_xform &t = svg_current_attrib(p).xform;
    svg_path path;
    path.closed = closed;
    path.points.resize(p.points.size());
    for (size_t k = 0; k + 1 < p.points.size(); k += 2)
        svg_xform_point(t, p.points[k], p.points[k + 1], path.points[k], path.points[k + 1]);
    path.bounds = {path.points[0], path.points[1], path.points[0], path.points[1]};
    // Cubics sit 6 floats apart, each sharing its start point with the previous one's end, and
    // each spans 8 floats.
    for (size_t k = 0; k + 8 <= path.points.size(); k += 6)
        widen(path.bounds, svg_cubic_bounds(&path.points[k]));
    p.paths.push_back(std::move(path));
}

void svg_add_shape(svg_parser &p, bool glyph_mode) {
    if (p.paths.empty()) return;
    // If any sub-path or point of the element was refused, the whole element is discarded rather
    // than drawn in part.
    if (p.element_dropped) {
        p.paths.clear();
        return;
    }
    const svg_attrib &a = svg_current_attrib(p);
    svg_shape shape;
    const double det = double(a.xform[0]) * a.xform[3] - double(a.xform[2]) * a.xform[1];
    // For example, a uniform scale of 2 has det 4, so a stroke of 1 becomes 2.
    shape.stroke_width = float(a.stroke_width * std::sqrt(std::fabs(det)));
    shape.paths = std::move(p.paths);
    // Clearing after the move leaves p.paths known empty for the next element.
    p.paths.clear();
    shape.bounds = shape.paths.front().bounds;
    for (const svg_path &path : shape.paths) widen(shape.bounds, path.bounds);
    // Paint kinds other than colour and gradient leave the default paint untouched.
    auto paint = [&](svg_paint &out, uint8_t kind, uint32_t colour, float opacity, const std::string &id) {
        if (kind == svg_paint_colour) {
            out.kind = svg_paint_colour;
            out.colour = with_alpha(colour, opacity);
        } else if (kind == svg_paint_gradient) {
            uint8_t gradient_kind = svg_paint_none;
            out.gradient = svg_create_gradient(p, id, gradient_kind);
            // A gradient id that does not resolve gives no paint rather than a default colour.
            out.kind = out.gradient ? gradient_kind : svg_paint_none;
        }
    };
    paint(shape.fill, a.fill_kind, a.fill_colour, a.fill_opacity, a.fill_gradient);
    paint(shape.stroke, a.stroke_kind, a.stroke_colour, a.stroke_opacity, a.stroke_gradient);
    if (glyph_mode) {
        shape.advance = a.horiz_adv_x;
        shape.unicode = a.unicode;
        // A glyph outside any font, or beyond svg_max_glyphs, is discarded.
        if (p.image->fonts.empty() || p.image->fonts.back().glyphs.size() >= svg_max_glyphs) return;
        p.image->fonts.back().glyphs.push_back(std::move(shape));
        return;
    }
    // Shapes beyond svg_max_shapes are dropped without marking anything.
    if (p.image->shapes.size() < svg_max_shapes) p.image->shapes.push_back(std::move(shape));
}

// ---- gradients -----------------------------------------------------------------------

void svg_parse_gradient(svg_parser &p, const svg_attribute_list &attributes, uint8_t kind) {
    svg_gradient_data g;
    g.kind = kind;
    each_attribute(p, attributes, [&](std::string_view name, std::string_view value) {
        if (name == "gradientUnits") {
            // 1 means object-bounding-box units; any other value gives 0.
            g.units = value == "objectBoundingBox" ? 1 : 0;
        } else if (name == "gradientTransform") {
            g.xform = svg_parse_transform(value);
        } else if (kind == svg_paint_radial &&
                   (name == "cx" || name == "cy" || name == "r" || name == "fx" || name == "fy")) {
            // Radial geometry slots are cx, cy, r, fx, fy as 0 to 4. The flags record whether a
            // focus was given, so a missing focus can fall back to the centre.
            const size_t slot = name == "cx" ? 0 : name == "cy" ? 1 : name == "r" ? 2 : name == "fx" ? 3 : 4;
            g.geometry[slot] = svg_parse_length(&p, value, slot == 2 ? 2 : int(slot % 2 == 0 ? 0 : 1));
            if (slot == 3) g.focus_x_given = true;
            if (slot == 4) g.focus_y_given = true;
        } else if (kind == svg_paint_linear &&
                   (name == "x1" || name == "y1" || name == "x2" || name == "y2")) {
            // Linear slots are x1, y1, x2, y2 as 0 to 3, measured along x and y in turn.
            const size_t slot = name == "x1" ? 0 : name == "y1" ? 1 : name == "x2" ? 2 : 3;
            g.geometry[slot] = svg_parse_length(&p, value, int(slot % 2));
        } else if (name == "spreadMethod") {
            // 0 is the default (pad), 1 reflect, 2 repeat.
            g.spread = value == "reflect" ? 1 : value == "repeat" ? 2 : 0;
        } else if (name == "xlink:href" || name == "href") {
            std::string_view ref = value;
            // A leading '#' is stripped, and references and ids are cut to svg_name_chars - 1
            // characters.
            if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
            g.ref = std::string(ref.substr(0, svg_name_chars - 1));
        } else if (name == "id") {
            g.id = std::string(value.substr(0, svg_name_chars - 1));
        }
    });
    // The flag lets the stops that follow know their gradient was not kept, so they are not added
    // to an earlier one.
    p.gradient_dropped = p.gradients.size() >= svg_max_gradients;
    if (!p.gradient_dropped) p.gradients.push_back(std::move(g));
}

void svg_parse_stop(svg_parser &p, const svg_attribute_list &attributes) {
    svg_attrib &a = svg_current_attrib(p);
    // Resetting the stop fields before parsing keeps one stop's values from carrying into the
    // next.
    a.stop_offset = 0;
    a.stop_colour = 0;
    a.stop_opacity = 1;
    svg_parse_attributes(p, attributes);
    if (p.gradients.empty() || p.gradient_dropped) return;
    std::vector<svg_gradient_stop> &stops = p.gradients.back().stops;
    if (stops.size() >= svg_max_stops) return;
    const svg_attrib &now = svg_current_attrib(p);
    const svg_gradient_stop stop{with_alpha(now.stop_colour, now.stop_opacity), now.stop_offset};
    // upper_bound keeps the stops sorted by offset and puts an equal offset after those already
    // present. For example, a new 0.5 goes after the existing 0.5 stops, so document order holds
    // among ties.
    const auto at = std::upper_bound(stops.begin(), stops.end(), stop.offset,
                                     [](float o, const svg_gradient_stop &s) { return o < s.offset; });
    stops.insert(at, stop);
}

std::shared_ptr<svg_gradient> svg_create_gradient(const svg_parser &p, std::string_view id, uint8_t &kind) {
    // Searches from the newest gradient, so a later duplicate id wins.
    auto find = [&](std::string_view wanted) -> const svg_gradient_data * {
        for (auto it = p.gradients.rbegin(); it != p.gradients.rend(); ++it)
            if (it->id == wanted) return &*it;
        return nullptr;
    };
    const svg_gradient_data *data = find(id);
    if (!data) return nullptr;
    const svg_gradient_data *with_stops = data;
    // Follows references until a gradient with stops is found. Geometry, spread and kind still
    // come from the named gradient; only the stops are borrowed.
    for (int hops = 0; with_stops && with_stops->stops.empty(); ++hops)
        with_stops = hops < svg_max_gradient_hops ? find(with_stops->ref) : nullptr;
    if (!with_stops) return nullptr;
    auto g = std::make_shared<svg_gradient>();
    const auto &geo = data->geometry;
    if (data->kind == svg_paint_radial) {
        const float r = geo[2];
        if (!(r > 0)) return nullptr;
        g->xform = {r, 0, 0, r, geo[0], geo[1]};
        // The focus is kept in radius units relative to the centre. For example, cx = 50, r = 10,
        // fx = 55 gives fx = 0.5.
        g->fx = ((data->focus_x_given ? geo[3] : geo[0]) - geo[0]) / r;
        g->fy = ((data->focus_y_given ? geo[4] : geo[1]) - geo[1]) / r;
    } else {
        const float dx = geo[2] - geo[0], dy = geo[3] - geo[1];
        // Maps the unit y axis onto the gradient vector. The point (0, 1) lands on (x2, y2) and
        // (0, 0) on (x1, y1).
        g->xform = {dy, -dx, dx, dy, geo[0], geo[1]};
    }
    svg_xform_multiply(g->xform, data->xform);
    svg_xform_multiply(g->xform, p.attrs[size_t(p.attr_top)].xform);
    g->spread = data->spread;
    g->stops = with_stops->stops;
    // kind is written only on success, so a null result leaves the caller's value as it was.
    kind = data->kind;
    return g;
}

}  // namespace anpr
