// SVG fonts, glyph outlines and flattening (see svg_font.h for the map and
// notes).
#include "diag/svg_font.h"

#include <cmath>

#include "imgproc/line_walker.h"

namespace anpr {

namespace {

// Keeps at most chars characters of s (by default svg_name_chars - 1); shorter text is copied
// whole.
std::string capped(std::string_view s, size_t chars = svg_name_chars - 1) {
    return std::string(s.substr(0, chars));
}

// Walker that appends the pixels strictly between two flattened points, so that points following
// each other in the stack join without gaps.
class joining_walker : public breseman_walker {
public:
    joining_walker(point_stack &points, size_t cap, int depth) : points_(points), cap_(cap), depth_(depth) {}
    bool visit(int32_t x, int32_t y) override {
        // Both end pixels are skipped: the start is already the last point appended, and
        // flatten_bezier4 appends the end after the walk.
        if ((x == start_x && y == start_y) || (x == end_x && y == end_y)) return false;
        // Answers true once the stack holds cap points or an append fails, false after a pixel is
        // added.
        if (size_t(points_.count) >= cap_) return true;
        return !points_.append(x, y, depth_, true);
    }

private:
    point_stack &points_;
    size_t cap_;
    int depth_;
};

// Truncates toward zero (-2.7 gives -2, 2.7 gives 2); non-finite values and magnitudes above
// walker_coordinate_limit are refused, so the cast cannot overflow.
bool pixel_coordinate(float v, int32_t &out) {
    if (!std::isfinite(v) || std::fabs(v) > float(walker_coordinate_limit)) return false;
    out = int32_t(std::trunc(v));
    return true;
}

}  // namespace

void svg_add_font(svg_parser &p) {
    // Past svg_max_fonts no font is added, so svg_parse_font_face writes the following face
    // attributes onto the last font kept.
    if (p.image->fonts.size() >= svg_max_fonts) return;
    svg_font font;
    font.advance = svg_current_attrib(p).horiz_adv_x;
    p.image->fonts.push_back(std::move(font));
}

void svg_parse_font_face(svg_parser &p, const svg_attribute_list &attributes) {
    for (const auto &[name, value] : attributes) {
        // Attributes the general parser accepts are not read again as font fields; before any font
        // exists, the face fields are dropped.
        if (svg_parse_attribute(p, name, value) || p.image->fonts.empty()) continue;
        svg_font &f = p.image->fonts.back();
        const std::string_view text = value;
        auto number = [&] { return svg_parse_length(nullptr, text, 2); };
        if (name == "font-family")
            f.family = capped(value);
        else if (name == "unicode-range")
            f.unicode_range = capped(value);
        else if (name == "units-per-em")
            f.units_per_em = number();
        else if (name == "font-weight")
            f.weight = number();
        else if (name == "fontStretch" || name == "font-stretch")
            f.stretch = number();
        else if (name == "ascent")
            f.ascent = number();
        else if (name == "descent")
            f.descent = number();
        else if (name == "cap-height")
            f.cap_height = number();
        else if (name == "underline-position")
            f.underline_position = number();
        else if (name == "underline-thickness")
            f.underline_thickness = number();
        else if (name == "bbox") {
            // Missing numbers stay 0, and each pair is swapped: "1 2 3 4" is stored as 2, 1, 4, 3.
            const std::vector<float> v = svg_parse_number_list(value, 4);
            float b[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < v.size(); ++k) b[k] = v[k];
            f.bbox = {b[1], b[0], b[3], b[2]};
        }
    }
}

bez4_char_fontFamily::~bez4_char_fontFamily() {
    clear();
}

void bez4_char_fontFamily::clear() {
    for (bez4_char &c : characters) c.pieces.clear();
    // Swapping with an empty vector releases the characters' storage instead of only emptying it.
    std::vector<bez4_char>().swap(characters);
    name.clear();
}

bez4_char_fontFamily &bez4_global_family() {
    // One family is shared by every caller and is built on first use.
    static bez4_char_fontFamily family;
    return family;
}

void join_points_bresenham(const bezier_flattener &f, point_stack &points, int32_t x0, int32_t y0, int32_t x1,
                           int32_t y1, int depth) {
    joining_walker w(points, f.point_cap, depth);
    w.init(x0, y0, x1, y1);
    w.walk_thin();
}

// Halves the curve at t = 1/2 (midpoints of midpoints give the curve point x1234) and recurses on
// both halves until each piece is flat.
void flatten_bezier4(bezier_flattener &f, point_stack &points, float x1, float y1, float x2, float y2,
                     float x3, float y3, float x4, float y4, float tolerance, int depth) {
    // Past bezier_max_depth a piece counts as flat without measuring, which bounds the recursion.
    bool flat = depth > bezier_max_depth;
    float x12 = 0, y12 = 0, x123 = 0, y123 = 0, x1234 = 0, y1234 = 0, x234 = 0, y234 = 0, x34 = 0, y34 = 0;
    if (!flat) {
        x12 = (x1 + x2) / 2;
        y12 = (y1 + y2) / 2;
        const float x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
        x34 = (x3 + x4) / 2;
        y34 = (y3 + y4) / 2;
        x123 = (x12 + x23) / 2;
        y123 = (y12 + y23) / 2;
        x234 = (x23 + x34) / 2;
        y234 = (y23 + y34) / 2;
        x1234 = (x123 + x234) / 2;
        y1234 = (y123 + y234) / 2;
        // Squared distance of the mid point from the chord.
        const float dx = x4 - x1, dy = y4 - y1;
        const float len2 = dx * dx + dy * dy;
        // Projects the mid point onto the chord, clamped to the segment. For example, chord
        // (0,0)-(10,0) and mid point (5,3) give t = 0.5 and d2 = 9; with tolerance 2, 9 > 4, so
        // the curve is split.
        float t = (x1234 - x1) * dx + (y1234 - y1) * dy;
        if (len2 > 0) t /= len2;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const float ex = x1 + t * dx - x1234, ey = y1 + t * dy - y1234;
        const float d2 = ex * ex + ey * ey;
        // The negated test makes a NaN distance count as flat.
        flat = !(d2 > tolerance * tolerance);
    }
    if (!flat) {
        flatten_bezier4(f, points, x1, y1, x12, y12, x123, y123, x1234, y1234, tolerance, depth + 1);
        flatten_bezier4(f, points, x1234, y1234, x234, y234, x34, y34, x4, y4, tolerance, depth + 1);
        return;
    }
    int32_t x, y;
    // Only the end of each flat piece is emitted; its start is the end of the previous piece.
    if (!pixel_coordinate(x4, x) || !pixel_coordinate(y4, y)) return;
    if (f.has_last && x == f.last_x && y == f.last_y) return;
    if (size_t(points.count) >= f.point_cap) return;
    // Gap pixels go in before the new point, so the stack stays in order along the curve.
    if (f.has_last) join_points_bresenham(f, points, f.last_x, f.last_y, x, y, depth);
    if (size_t(points.count) >= f.point_cap || !points.append(x, y, depth, true)) return;
    f.has_last = true;
    f.last_x = x;
    f.last_y = y;
}

}  // namespace anpr
