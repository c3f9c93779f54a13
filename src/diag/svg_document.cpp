// SVG reader, document layer (see svg_document.h for the map and notes).
//
// Notes
//   1. Numbers follow the SVG grammar and are converted without regard to
//      the process's locale (std::from_chars).
//   2. The tag scanner cuts the name at a blank or "/", so "<g/>" is an
//      empty g element.
//   3. The document driver cuts tags at ">" outside quotes, so a quoted ">"
//      (a glyph for that character) stays inside its tag.
#include "diag/svg_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "diag/svg_font.h"
#include "diag/svg_paths.h"

namespace anpr {

namespace {

constexpr float pi_f = 3.14159265358979f;
// Inches per millimetre and per centimetre.
constexpr float inch_per_mm = 0.03937008f;
constexpr float inch_per_cm = 0.3937008f;
// Height of an x over the font size.
constexpr float ex_per_em = 0.52f;
// Colour returned for a name svg_parse_colour does not know: 128 in each of the three channels.
constexpr uint32_t unknown_colour_grey = 0x808080;

// The six ASCII blanks, tested directly so the result does not depend on the locale.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Cuts to svg_name_chars - 1 characters; used for gradient ids and glyph unicode text.
std::string capped(std::string_view s, size_t chars = svg_name_chars - 1) {
    return std::string(s.substr(0, chars));
}

// substr clamps to s, so a shorter s compares unequal instead of reading past its end.
bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The dispatch of element starts and ends as scanner callbacks.
void start_callback(void *user, std::string_view name, const svg_attribute_list &attributes) {
    // user is the svg_parser that svg_parse_document hands to the scanner.
    svg_start_element(*static_cast<svg_parser *>(user), name, attributes);
}
void end_callback(void *user, std::string_view name) {
    svg_end_element(*static_cast<svg_parser *>(user), name);
}
// Text between tags is accepted and ignored.
void content_callback(void *, std::string_view) {}

// Each open element leaves one entry of flags telling its end what to undo (pop attributes, leave
// a defs); past svg_max_nesting it is counted in nesting_overflow instead, and svg_end_element
// consumes those counts before any entry.
void open_element(svg_parser &p, uint8_t what) {
    if (p.open_elements.size() >= svg_max_nesting) {
        ++p.nesting_overflow;
        if (what & svg_element_pushed) svg_pop_attrib(p);  // cannot be undone later
        return;
    }
    p.open_elements.push_back(what);
}

}  // namespace

// The parser owns the image until svg_parse_document moves it out.
std::unique_ptr<svg_parser> svg_parser_create() {
    auto p = std::make_unique<svg_parser>();
    p->image = std::make_unique<svg_image>();
    return p;
}

// ---- scanners ----------------------------------------------------------------

void svg_parse_element(std::string_view tag, svg_start_callback start, svg_end_callback end, void *user) {
    size_t i = 0;
    const size_t n = tag.size();
    while (i < n && is_blank(tag[i])) ++i;
    bool is_end = false;
    // A "/" before the name makes this an end tag, which reads no attributes.
    if (i < n && tag[i] == '/') {
        is_end = true;
        ++i;
    }
    // Declarations and processing instructions that reach the scanner produce no callback.
    if (i >= n || tag[i] == '!' || tag[i] == '?') return;
    const size_t name_start = i;
    while (i < n && !is_blank(tag[i]) && tag[i] != '/') ++i;
    const std::string_view name = tag.substr(name_start, i - name_start);
    if (name.empty()) return;
    svg_attribute_list attributes;
    bool empty_element = false;
    // Attributes past svg_max_attributes are ignored.
    while (!is_end && i < n && attributes.size() < size_t(svg_max_attributes)) {
        while (i < n && is_blank(tag[i])) ++i;
        if (i >= n) break;
        // A "/" where an attribute name would start marks an empty element and ends the scan.
        if (tag[i] == '/') {
            empty_element = true;
            break;
        }
        const size_t a = i;
        while (i < n && !is_blank(tag[i]) && tag[i] != '=') ++i;
        const std::string_view attr_name = tag.substr(a, i - a);
        while (i < n && tag[i] != '"' && tag[i] != '\'') ++i;
        if (i >= n) break;
        const char quote = tag[i++];
        const size_t v = i;
        while (i < n && tag[i] != quote) ++i;
        if (i >= n) break;  // unterminated value: the scan ends
        attributes.emplace_back(attr_name, tag.substr(v, i - v));
        ++i;
    }
    // An empty element ends with "/" (also after the last attribute).
    const std::string_view all = trim(tag);
    // Also catches a trailing "/" the loop did not reach, as when it stopped at the attribute
    // limit.
    if (!is_end && !all.empty() && all.back() == '/') empty_element = true;
    if (!is_end && start) start(user, name, attributes);
    // An empty element gets its start and then its end, so attributes its start pushed are popped
    // at once.
    if ((is_end || empty_element) && end) end(user, name);
}

void svg_parse_content(std::string_view text, svg_content_callback content, void *user) {
    // Blank-only text makes no callback.
    const std::string_view t = trim(text);
    if (!t.empty() && content) content(user, t);
}

// ---- element dispatch --------------------------------------------------------

void svg_start_element(svg_parser &p, std::string_view name, const svg_attribute_list &attributes) {
    p.element_dropped = false;
    uint8_t what = 0;
    // Inside defs only gradients, stops, fonts, font faces, glyphs and nested defs are read;
    // shapes and groups there are ignored.
    if (p.defs > 0) {
        if (name == "linearGradient") {
            svg_parse_gradient(p, attributes, svg_paint_linear);
        } else if (name == "radialGradient") {
            svg_parse_gradient(p, attributes, svg_paint_radial);
        } else if (name == "stop") {
            svg_parse_stop(p, attributes);
        } else if (name == "font") {
            // A font keeps its level pushed until its end, so glyphs inside it start from a copy
            // of the font's attributes.
            svg_push_attrib(p);
            svg_parse_attributes(p, attributes);
            svg_add_font(p);
            what = svg_element_pushed;
        } else if (name == "font-face") {
            // Font faces and glyphs push and pop around their own parse, so their attributes never
            // reach later siblings.
            svg_push_attrib(p);
            svg_parse_font_face(p, attributes);
            svg_pop_attrib(p);
        } else if (name == "glyph") {
            svg_push_attrib(p);
            svg_parse_path(p, attributes, true);
            svg_pop_attrib(p);
        } else if (name == "defs") {
            ++p.defs;
            what = svg_element_defs;
        }
    } else {
        if (name == "g") {
            // A group's level stays pushed until its end, so its children start from a copy
            // carrying the group's attributes.
            svg_push_attrib(p);
            svg_parse_attributes(p, attributes);
            what = svg_element_pushed;
        } else if (name == "path") {
            svg_push_attrib(p);
            svg_parse_path(p, attributes, false);
            svg_pop_attrib(p);
        } else if (name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
                   name == "polyline" || name == "polygon") {
            svg_push_attrib(p);
            if (name == "rect")
                svg_parse_rect(p, attributes);
            else if (name == "circle")
                svg_parse_circle(p, attributes);
            else if (name == "ellipse")
                svg_parse_ellipse(p, attributes);
            else if (name == "line")
                svg_parse_line(p, attributes);
            else
                svg_parse_poly(p, attributes, name == "polygon");
            svg_pop_attrib(p);
        } else if (name == "linearGradient") {
            svg_parse_gradient(p, attributes, svg_paint_linear);
        } else if (name == "radialGradient") {
            svg_parse_gradient(p, attributes, svg_paint_radial);
        } else if (name == "stop") {
            svg_parse_stop(p, attributes);
        } else if (name == "defs") {
            ++p.defs;
            what = svg_element_defs;
        } else if (name == "svg") {
            // The svg element writes into the current level without pushing, so its presentation
            // attributes stay in force for the rest of the document.
            svg_parse_svg(p, attributes);
        }
    }
    // Every start, even one with no flags, records an entry, so each end pops exactly one.
    open_element(p, what);
}

void svg_end_element(svg_parser &p, std::string_view name) {
    (void)name;
    if (p.nesting_overflow > 0) {
        --p.nesting_overflow;
        return;
    }
    // An end with no open element changes nothing.
    if (p.open_elements.empty()) return;  // an end without a start
    const uint8_t what = p.open_elements.back();
    p.open_elements.pop_back();
    if (what & svg_element_pushed) svg_pop_attrib(p);
    // The defs count never goes below 0.
    if ((what & svg_element_defs) && p.defs > 0) --p.defs;
}

// ---- attribute stack ---------------------------------------------------------

void svg_push_attrib(svg_parser &p) {
    // The new level starts as a copy of its parent, which is how attributes are inherited; with
    // the stack full the push is only counted, and the matching pop then just removes the count.
    if (p.attr_top < svg_max_levels - 1) {
        const size_t top = static_cast<size_t>(p.attr_top);
        p.attrs[top + 1] = p.attrs[top];
        ++p.attr_top;
    } else {
        ++p.attr_overflow;
    }
}

void svg_pop_attrib(svg_parser &p) {
    // Counted overflow pushes are undone first; level 0 is never popped.
    if (p.attr_overflow > 0)
        --p.attr_overflow;
    else if (p.attr_top > 0)
        --p.attr_top;
}

svg_attrib &svg_current_attrib(svg_parser &p) {
    return p.attrs[size_t(p.attr_top)];
}

void svg_parse_attributes(svg_parser &p, const svg_attribute_list &attributes) {
    // Attributes are applied in tag order, so a later one overrides an earlier one, and a style
    // attribute's declarations take effect where the style stands.
    for (const auto &[name, value] : attributes) {
        if (name == "style")
            svg_parse_style(p, value);
        else
            svg_parse_attribute(p, name, value);
    }
}

void svg_parse_style(svg_parser &p, std::string_view style) {
    while (!style.empty()) {
        // Declarations are split at ";"; each is cut to svg_style_part_chars before its ":" is
        // sought, and one without ":" is skipped.
        const size_t semi = style.find(';');
        std::string_view part = style.substr(0, semi);
        style = semi == std::string_view::npos ? std::string_view() : style.substr(semi + 1);
        part = part.substr(0, svg_style_part_chars);
        const size_t colon = part.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = trim(part.substr(0, colon)), value = trim(part.substr(colon + 1));
        // A "style" inside a style is ignored, so style parsing never recurses.
        if (!name.empty() && name != "style") svg_parse_attribute(p, name, value);
    }
}

namespace {

// Reads "none", "url(...)" or a colour; for "url(#grad1)" the id is "grad1", the "#" is optional
// and the id ends at ")". The colour keeps its old value for none and url.
void parse_paint(std::string_view value, uint8_t &kind, uint32_t &colour, std::string &gradient) {
    value = trim(value);
    if (value == "none") {
        kind = svg_paint_none;
    } else if (starts_with(value, "url(")) {
        std::string_view id = value.substr(4);
        if (!id.empty() && id.front() == '#') id.remove_prefix(1);
        id = id.substr(0, id.find(')'));
        kind = svg_paint_gradient;
        gradient = capped(id);
    } else {
        kind = svg_paint_colour;
        colour = svg_parse_colour(value);
    }
}

}  // namespace

// Writes into the current attribute level; returns false for a name it does not know, which lets
// svg_parse_svg try its own attributes.
bool svg_parse_attribute(svg_parser &p, std::string_view name, std::string_view value) {
    svg_attrib &a = svg_current_attrib(p);
    if (name == "style") {
        svg_parse_style(p, value);
    } else if (name == "display") {
        // Any display other than "none" makes the element visible.
        a.visible = trim(value) == "none" ? 0 : 1;
    } else if (name == "fill") {
        parse_paint(value, a.fill_kind, a.fill_colour, a.fill_gradient);
    } else if (name == "stroke") {
        parse_paint(value, a.stroke_kind, a.stroke_colour, a.stroke_gradient);
    } else if (name == "fill-opacity") {
        a.fill_opacity = svg_parse_opacity(value);
    } else if (name == "stroke-opacity") {
        a.stroke_opacity = svg_parse_opacity(value);
    } else if (name == "stop-opacity") {
        a.stop_opacity = svg_parse_opacity(value);
    } else if (name == "stroke-width") {
        // Stroke width and font size are lengths of orientation 2, so their percentages take the
        // view box's normalised diagonal.
        a.stroke_width = svg_parse_length(&p, value, 2);
    } else if (name == "font-size") {
        a.font_size = svg_parse_length(&p, value, 2);
    } else if (name == "offset") {
        // With no parser only percentages convert: "50%" gives 0.5, and other units are ignored.
        a.stop_offset = svg_parse_length(nullptr, value, 2);
    } else if (name == "horiz-adv-x") {
        a.horiz_adv_x = svg_parse_length(nullptr, value, 2);
    } else if (name == "transform") {
        // Premultiplying makes the element's own transform act on points before the inherited one.
        svg_xform_premultiply(a.xform, svg_parse_transform(value));
    } else if (name == "stop-color") {
        a.stop_colour = svg_parse_colour(value);
    } else if (name == "unicode") {
        a.unicode = capped(value);
    } else {
        return false;
    }
    return true;
}

// ---- numbers, lengths, colours -------------------------------------------------

size_t svg_parse_number(std::string_view s, float &value) {
    value = 0;
    size_t i = 0;
    const size_t n = s.size();
    bool negative = false;
    // The sign is handled here and from_chars gets only the unsigned part, since from_chars does
    // not accept a leading "+".
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const size_t mantissa = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    const size_t int_digits = i - mantissa;
    size_t frac_digits = 0;
    if (i < n && s[i] == '.') {
        size_t j = i + 1;
        while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
        frac_digits = j - i - 1;
        // A lone "." with no digit on either side is not consumed.
        if (int_digits > 0 || frac_digits > 0) i = j;
    }
    if (int_digits == 0 && frac_digits == 0) return 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        const size_t exp_start = j;
        while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
        if (j > exp_start) i = j;
    }
    double v = 0;
    const auto r = std::from_chars(s.data() + mantissa, s.data() + i, v, std::chars_format::general);
    // Out of the range of a double: read as 0, like any non-finite value.
    if (r.ec != std::errc()) v = 0;
    // A value that fits a double but not a float, such as 1e39, becomes infinite here and is then
    // read as 0.
    float f = float(negative ? -v : v);
    if (!std::isfinite(f)) f = 0;
    value = f;
    return i;
}

// Skips "%", commas and blanks between numbers and stops at the first other character or after max
// values: "0 0 100,50" gives four values.
std::vector<float> svg_parse_number_list(std::string_view s, size_t max) {
    std::vector<float> out;
    size_t i = 0;
    while (i < s.size() && out.size() < max) {
        const char c = s[i];
        if (c == '%' || c == ',' || is_blank(c)) {
            ++i;
            continue;
        }
        float v;
        const size_t used = svg_parse_number(s.substr(i), v);
        if (used == 0) break;
        out.push_back(v);
        i += used;
    }
    return out;
}

// Only the unit's first two characters count. pt, pc, mm, cm and in go through inches at the
// parser's dpi, so 72pt at 96 dpi is 96; px and unknown units return the value unchanged.
float svg_convert_units(const svg_parser *p, float value, std::string_view unit, int orientation) {
    const std::string_view u = unit.substr(0, 2);
    if (!p) return u.substr(0, 1) == "%" ? value / 100.0f : value;
    const float dpi = p->dpi;
    if (u == "pt") return value / 72.0f * dpi;
    if (u == "pc") return value / 6.0f * dpi;
    if (u == "mm") return value * inch_per_mm * dpi;
    if (u == "cm") return value * inch_per_cm * dpi;
    if (u == "in") return value * dpi;
    // Percentages are of the view box width (orientation 0), its height (1) or its diagonal over
    // the square root of 2: for a 300 by 400 box, 10% of the diagonal is 500 / 1.414 * 0.1, about
    // 35.4.
    if (u.substr(0, 1) == "%") {
        const float w = p->view_box[2], h = p->view_box[3];
        if (orientation == 0) return value / 100.0f * w;
        if (orientation == 1) return value / 100.0f * h;
        return value / 100.0f * std::sqrt(w * w + h * h) / std::sqrt(2.0f);
    }
    // em and ex use the font size at the top of the attribute stack.
    const float font_size = p->attrs[size_t(p->attr_top)].font_size;
    if (u == "em") return value * font_size;
    if (u == "ex") return value * font_size * ex_per_em;
    return value;
}

// Text with no number reads as 0; the unit is at most svg_unit_chars characters after the number,
// and a non-finite result becomes 0.
float svg_parse_length(const svg_parser *p, std::string_view text, int orientation) {
    text = trim(text);
    float v;
    const size_t used = svg_parse_number(text, v);
    const std::string_view unit = text.substr(used, svg_unit_chars);
    const float r = svg_convert_units(p, v, unit, orientation);
    return std::isfinite(r) ? r : 0.0f;
}

// "50%" gives 0.5; any value is clamped into 0..1.
float svg_parse_opacity(std::string_view text) {
    text = trim(text);
    float v;
    const size_t used = svg_parse_number(text, v);
    if (used < text.size() && text[used] == '%') v /= 100.0f;
    return std::clamp(v, 0.0f, 1.0f);
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Red goes to the low byte and blue to the third.
uint32_t rgb_value(int r, int g, int b) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

}  // namespace

// Only spaces are stripped, and only from the front.
uint32_t svg_parse_colour(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!text.empty() && text.front() == '#') {
        // Counts the hex digits after "#"; exactly 6 or 3 make a colour, and "#f80" gives 255,
        // 136, 0 because each short digit is multiplied by 17. Any other count gives black, and
        // characters after the digits are ignored.
        size_t digits = 1;
        while (digits < text.size() && hex_value(text[digits]) >= 0) ++digits;
        --digits;
        auto h = [&](size_t i) { return hex_value(text[1 + i]); };
        if (digits == 6) return rgb_value(h(0) * 16 + h(1), h(2) * 16 + h(3), h(4) * 16 + h(5));
        if (digits == 3) return rgb_value(h(0) * 17, h(1) * 17, h(2) * 17);
        return 0;
    }
    if (starts_with(text, "rgb(")) {
        int c[3] = {0, 0, 0};
        // Whether all three channels are percentages is decided by a "%" seen before the second
        // number: "rgb(50%,0%,100%)" gives 127, 0, 255.
        bool percent = false;
        size_t i = 4;
        for (int k = 0; k < 3; ++k) {
            bool had_percent = false;
            while (i < text.size() &&
                   (text[i] == '%' || text[i] == ',' || text[i] == ' ' || text[i] == '\t')) {
                had_percent |= text[i] == '%';
                ++i;
            }
            if (k == 1) percent = had_percent;
            bool negative = false;
            if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
            long v = 0;
            bool any = false;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                // Digits saturate at 100000 so long input cannot overflow before the clamp to
                // 0..255.
                v = std::min(v * 10 + (text[i] - '0'), 100000L);
                ++i;
                any = true;
            }
            // A missing component stops the scan and leaves the remaining channels at 0.
            if (!any) break;
            c[k] = int(negative ? -v : v);
        }
        for (int &v : c) v = std::clamp(percent ? v * 255 / 100 : v, 0, 255);
        return rgb_value(c[0], c[1], c[2]);
    }
    struct named {
        const char *name;
        uint32_t colour;
    };
    static const named names[] = {
        {"red", rgb_value(255, 0, 0)},      {"green", rgb_value(0, 128, 0)},
        {"blue", rgb_value(0, 0, 255)},     {"yellow", rgb_value(255, 255, 0)},
        {"cyan", rgb_value(0, 255, 255)},   {"magenta", rgb_value(255, 0, 255)},
        {"black", rgb_value(0, 0, 0)},      {"grey", rgb_value(128, 128, 128)},
        {"gray", rgb_value(128, 128, 128)}, {"white", rgb_value(255, 255, 255)},
    };
    // Names must match exactly, case included; unknown text gives the mid grey.
    for (const named &n : names)
        if (text == n.name) return n.colour;
    return unknown_colour_grey;
}

// ---- transforms ----------------------------------------------------------------

svg_xform svg_xform_identity() {
    return svg_xform{1, 0, 0, 1, 0, 0};
}

// Sets t to t followed by s: a point mapped by the result goes through t first, then s, with
// points as row vectors (ox = x * t[0] + y * t[2] + t[4]). The new entries 0, 2 and 4 wait in
// temporaries because entries 1, 3 and 5 are computed from the old values.
void svg_xform_multiply(svg_xform &t, const svg_xform &s) {
    const float t0 = t[0] * s[0] + t[1] * s[2];
    const float t2 = t[2] * s[0] + t[3] * s[2];
    const float t4 = t[4] * s[0] + t[5] * s[2] + s[4];
    t[1] = t[0] * s[1] + t[1] * s[3];
    t[3] = t[2] * s[1] + t[3] * s[3];
    t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
    t[0] = t0;
    t[2] = t2;
    t[4] = t4;
}

// Sets t to s followed by t.
void svg_xform_premultiply(svg_xform &t, const svg_xform &s) {
    svg_xform r = s;
    svg_xform_multiply(r, t);
    t = r;
}

svg_xform svg_xform_inverse(const svg_xform &t) {
    const double det = double(t[0]) * t[3] - double(t[2]) * t[1];
    // A determinant below 1e-6 in magnitude, or NaN, gives the identity instead of a huge inverse.
    if (!(std::fabs(det) >= 1e-6)) return svg_xform_identity();
    const double inv = 1.0 / det;
    return svg_xform{float(t[3] * inv),
                     float(-t[1] * inv),
                     float(-t[2] * inv),
                     float(t[0] * inv),
                     float((double(t[2]) * t[5] - double(t[3]) * t[4]) * inv),
                     float((double(t[1]) * t[4] - double(t[0]) * t[5]) * inv)};
}

void svg_xform_point(const svg_xform &t, float x, float y, float &ox, float &oy) {
    ox = x * t[0] + y * t[2] + t[4];
    oy = x * t[1] + y * t[3] + t[5];
}

// The transforms of the list are premultiplied in turn, so the last one acts on points first: with
// "translate(10) scale(2)" the point (1, 0) becomes (2, 0), then (12, 0). Characters that start no
// keyword are skipped one at a time.
svg_xform svg_parse_transform(std::string_view text) {
    static const std::string_view keywords[] = {"matrix", "translate", "scale", "rotate", "skewX", "skewY"};
    svg_xform result = svg_xform_identity();
    size_t i = 0;
    while (i < text.size()) {
        int which = -1;
        for (int k = 0; k < 6; ++k)
            if (starts_with(text.substr(i), keywords[k])) {
                which = k;
                break;
            }
        if (which < 0) {
            ++i;
            continue;
        }
        i += keywords[which].size();
        const size_t open = text.find('(', i),
                     close = open == std::string_view::npos ? open : text.find(')', open);
        // With no "(" or no ")" after a keyword the rest of the text is ignored.
        if (close == std::string_view::npos) break;
        // Up to 7 numbers are read so a matrix with too many arguments fails the n == 6 test; a
        // transform with a wrong count is dropped and the rest of the list still applies.
        const std::vector<float> a = svg_parse_number_list(text.substr(open + 1, close - open - 1), 7);
        i = close + 1;
        const size_t n = a.size();
        svg_xform t = svg_xform_identity();
        bool valid = true;
        switch (which) {
            case 0:
                valid = n == 6;
                if (valid) std::copy(a.begin(), a.end(), t.begin());
                break;
            case 1:
                valid = n == 1 || n == 2;
                if (valid) t = {1, 0, 0, 1, a[0], n == 2 ? a[1] : 0.0f};
                break;
            case 2:
                valid = n == 1 || n == 2;
                if (valid) t = {a[0], 0, 0, n == 2 ? a[1] : a[0], 0, 0};
                break;
            case 3:
                valid = n == 1 || n == 3;
                if (valid) {
                    const float r = a[0] / 180.0f * pi_f, c = std::cos(r), s = std::sin(r);
                    t = {c, s, -s, c, 0, 0};
                    if (n == 3) {
                        // Rotation about (cx, cy): move the point by (-cx, -cy), rotate, then move
                        // it back; rotate(90, 10, 0) leaves (10, 0) in place.
                        svg_xform_premultiply(t, svg_xform{1, 0, 0, 1, -a[1], -a[2]});
                        svg_xform_multiply(t, svg_xform{1, 0, 0, 1, a[1], a[2]});
                    }
                }
                break;
            case 4:
                valid = n == 1;
                // skewX adds tan(angle) * y to x; skewY below adds tan(angle) * x to y.
                if (valid) t = {1, 0, std::tan(a[0] / 180.0f * pi_f), 1, 0, 0};
                break;
            default:
                valid = n == 1;
                if (valid) t = {1, std::tan(a[0] / 180.0f * pi_f), 0, 1, 0, 0};
                break;
        }
        if (valid) svg_xform_premultiply(result, t);
    }
    return result;
}

// ---- the svg element and the view box --------------------------------------------

void svg_parse_svg(svg_parser &p, const svg_attribute_list &attributes) {
    for (const auto &[name, value] : attributes) {
        if (name == "style") {
            svg_parse_style(p, value);
        } else if (svg_parse_attribute(p, name, value)) {
        } else if (name == "width") {
            p.image->width = svg_parse_length(&p, value, 0);
        } else if (name == "height") {
            p.image->height = svg_parse_length(&p, value, 1);
        } else if (name == "viewBox") {
            // Fewer than four numbers change only the first entries of the view box.
            const std::vector<float> v = svg_parse_number_list(value, 4);
            for (size_t k = 0; k < v.size(); ++k) p.view_box[k] = v[k];
        } else if (name == "preserveAspectRatio") {
            // "none" stretches (kind 0); otherwise the alignment words found anywhere in the value
            // set x and y, and "slice" gives kind 2, else meet, kind 1: "xMidYMax slice" gives x
            // 1, y 2, kind 2.
            if (value.find("none") != std::string_view::npos) {
                p.align_kind = 0;
                continue;
            }
            if (value.find("xMin") != std::string_view::npos) p.align_x = 0;
            if (value.find("xMid") != std::string_view::npos) p.align_x = 1;
            if (value.find("xMax") != std::string_view::npos) p.align_x = 2;
            if (value.find("yMin") != std::string_view::npos) p.align_y = 0;
            if (value.find("yMid") != std::string_view::npos) p.align_y = 1;
            if (value.find("yMax") != std::string_view::npos) p.align_y = 2;
            p.align_kind = value.find("slice") != std::string_view::npos ? 2 : 1;
        }
    }
}

namespace {

// Start alignment gives 0, mid half the spare room, max all of it.
float align_offset(float content, float container, int align) {
    if (align == 0) return 0;
    if (align == 1) return (container - content) / 2;
    return container - content;
}

// Bounds are (min x, min y, max x, max y).
void widen(std::array<float, 4> &b, const std::array<float, 4> &o) {
    b[0] = std::min(b[0], o[0]);
    b[1] = std::min(b[1], o[1]);
    b[2] = std::max(b[2], o[2]);
    b[3] = std::max(b[3], o[3]);
}

}  // namespace

// Maps every shape, path and gradient from user units to image units once all elements are read.
// An image with no shapes is left untouched, width and height included.
void svg_scale_to_viewbox(svg_parser &p, std::string_view unit) {
    svg_image &img = *p.image;
    if (img.shapes.empty()) return;
    std::array<float, 4> bounds = img.shapes.front().bounds;
    for (const svg_shape &s : img.shapes) widen(bounds, s.bounds);
    float vw = p.view_box[2], vh = p.view_box[3];
    // With no view box size, the width (height) attribute is used, else the right (bottom) edge of
    // the content.
    if (vw == 0) vw = img.width > 0 ? img.width : bounds[2];
    if (vh == 0) vh = img.height > 0 ? img.height : bounds[3];
    if (img.width == 0) img.width = vw;
    if (img.height == 0) img.height = vh;
    float tx = -p.view_box[0], ty = -p.view_box[1];
    // A view size of 0 (content that ends at 0, nothing given) has nothing to
    // scale: 1, not 0, so the shapes are not flattened onto an axis.
    float sx = vw != 0 ? img.width / vw : 1, sy = vh != 0 ? img.height / vh : 1;
    // us turns pixels into the requested unit: for "in" at 96 dpi one unit is 96 pixels and us is
    // 1 / 96.
    const float one = svg_convert_units(&p, 1.0f, unit, 0);
    const float us = one > 0 && std::isfinite(one) ? 1.0f / one : 1.0f;
    // Meet takes the smaller scale so the view fits, slice the larger so it covers; the alignment
    // offset is divided by s because tx is added before scaling. Example: a 200 by 100 image over
    // a 100 by 100 view with meet and xMid has s = 1, and tx grows by 50.
    if (p.align_kind == 1 || p.align_kind == 2) {
        const float s = p.align_kind == 1 ? std::min(sx, sy) : std::max(sx, sy);
        sx = sy = s;
        if (s != 0) {
            tx += align_offset(vw * s, img.width, p.align_x) / s;
            ty += align_offset(vh * s, img.height, p.align_y) / s;
        }
    }
    sx *= us;
    sy *= us;
    auto map_bounds = [&](std::array<float, 4> &b) {
        b = {(b[0] + tx) * sx, (b[1] + ty) * sy, (b[2] + tx) * sx, (b[3] + ty) * sy};
    };
    // The same mapping as a transform, applied to gradients.
    const svg_xform to_image{sx, 0, 0, sy, tx * sx, ty * sy};
    for (svg_shape &s : img.shapes) {
        map_bounds(s.bounds);
        for (svg_path &path : s.paths) {
            map_bounds(path.bounds);
            // Points are stored as x, y pairs; an odd last value is left as it is.
            for (size_t k = 0; k + 1 < path.points.size(); k += 2) {
                path.points[k] = (path.points[k] + tx) * sx;
                path.points[k + 1] = (path.points[k + 1] + ty) * sy;
            }
        }
        for (svg_paint *paint : {&s.fill, &s.stroke})
            if (paint->gradient) {
                // The gradient's transform is followed by the image mapping and then inverted, so
                // it takes image points back into the gradient's own space.
                svg_xform_multiply(paint->gradient->xform, to_image);
                paint->gradient->xform = svg_xform_inverse(paint->gradient->xform);
            }
    }
}

// ---- documents -------------------------------------------------------------------

std::unique_ptr<svg_image> svg_parse_document(std::string_view text, float dpi, std::string_view unit) {
    // A dpi that is not positive and finite, NaN included, gives no image.
    if (!(dpi > 0) || !std::isfinite(dpi)) return nullptr;
    auto p = svg_parser_create();
    p->dpi = dpi;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const size_t lt = text.find('<', i);
        svg_parse_content(text.substr(i, (lt == std::string_view::npos ? n : lt) - i), content_callback,
                          p.get());
        if (lt == std::string_view::npos) break;
        const std::string_view rest = text.substr(lt);
        // Comments, CDATA sections and declarations are skipped whole.
        const struct {
            std::string_view open, close;
        } skips[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}};
        bool skipped = false;
        // "<!--" and "<![CDATA[" are tried before "<!" so they end at their own closers, not at
        // the first ">"; an unclosed one swallows the rest of the text.
        for (const auto &s : skips)
            if (starts_with(rest, s.open)) {
                const size_t end = text.find(s.close, lt + s.open.size());
                i = end == std::string_view::npos ? n : end + s.close.size();
                skipped = true;
                break;
            }
        if (skipped) continue;
        size_t j = lt + 1;
        char quote = 0;
        // The tag ends at the first ">" outside quotes.
        while (j < n && (quote || text[j] != '>')) {
            if (quote && text[j] == quote)
                quote = 0;
            else if (!quote && (text[j] == '"' || text[j] == '\''))
                quote = text[j];
            ++j;
        }
        if (j >= n) break;  // an unterminated tag ends the document
        svg_parse_element(text.substr(lt + 1, j - lt - 1), start_callback, end_callback, p.get());
        i = j + 1;
    }
    // Scaling runs once, after the whole text; the image then leaves the parser, which is
    // destroyed on return.
    svg_scale_to_viewbox(*p, unit);
    return std::move(p->image);
}

std::unique_ptr<svg_image> svg_load_file(const std::string &path, float dpi, std::string_view unit,
                                         size_t max_bytes) {
    // The whole file is read into memory in 64 KiB chunks.
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    std::string text;
    char buffer[65536];
    size_t got;
    bool too_large = false;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        // A file past max_bytes, or a read error, gives null instead of part of the document.
        if (text.size() + got > max_bytes) {
            too_large = true;
            break;
        }
        text.append(buffer, got);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (too_large || failed) return nullptr;
    // An empty file gives an image with no shapes.
    return svg_parse_document(text, dpi, unit);
}

}  // namespace anpr
