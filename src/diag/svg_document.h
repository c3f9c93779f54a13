// SVG reader, document layer: the reader's records and state, the tag and
// text scanners, element dispatch, attributes (units, colours, transforms),
// the svg element, the mapping from the view box to the image, and a
// driver that reads a whole document.
//
// Records
//   svg_attrib, svg_path, svg_paint, svg_shape, svg_gradient_stop,
//   svg_gradient, svg_gradient_data, svg_font, svg_image, svg_parser
//
// Scanning
//   svg_parse_element        one tag (without < >): name and attributes
//   svg_parse_content        the text between tags
//   svg_start_element        start of an element: dispatch
//   svg_end_element          end of an element
//
// Attributes
//   svg_push_attrib, svg_pop_attrib, svg_current_attrib
//   svg_parse_attributes, svg_parse_attribute, svg_parse_style
//   svg_convert_units, svg_parse_length, svg_parse_number_list
//   svg_parse_colour
//   svg_parse_transform, svg_xform_identity, svg_xform_multiply,
//   svg_xform_premultiply, svg_xform_inverse, svg_xform_point
//
// Document
//   svg_parser_create, svg_parse_svg, svg_scale_to_viewbox,
//   svg_parse_document (text), svg_load_file (file)
//
// Notes
//   1. The reader takes untrusted text.  Every scan is bounded by the text
//      it was given; names and ids keep at most svg_name_chars - 1
//      characters; the attribute stack, the attributes of a tag, points,
//      paths, shapes, gradients, stops, fonts and glyphs all have caps
//      (svg_max_*), past which the element being built is dropped.
//   2. Glyph texts are kept exactly as written (character references such
//      as "&#xd7;" are not decoded): they are the keys of the bitmap fonts.
//   3. A level pushed past the top of the attribute stack is counted, so its
//      pop does not remove a level of the parent; an end tag pops only a
//      level its start pushed (a g inside defs pushes nothing), and defs
//      nest by a count.
//   4. Opacities are numbers (or percentages) limited to 0..1; rgb()
//      channels are limited to 0..255, missing ones being 0.
//   5. Transform lists read at most six numbers per transform; a transform
//      with more numbers than it takes, or too few, is skipped.
//   6. The dpi must be above 0 (the driver uses 96); a unit that converts to
//      0 or less scales by 1, and so does a view size of 0 (a document
//      without a size whose content ends at 0 is not squashed onto an
//      axis).  Gradient transforms are mapped to the image by composing the
//      view's translation and scale, then inverted.
//   7. Colours are 0x00BBGGRR (red in the low byte); a paint colour carries
//      its alpha (opacity x 255, truncated) in the top byte.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace anpr {

inline constexpr int svg_max_levels = 128;
inline constexpr int svg_max_attributes = 127;
inline constexpr size_t svg_name_chars = 64;
inline constexpr size_t svg_style_part_chars = 511;
inline constexpr size_t svg_unit_chars = 31;
inline constexpr size_t svg_max_points = size_t(1) << 20;  // floats of one element's sub-paths
inline constexpr size_t svg_max_paths = 1 << 16;           // sub-paths of one element
inline constexpr size_t svg_max_shapes = 1 << 16;
inline constexpr size_t svg_max_gradients = 4096;
inline constexpr size_t svg_max_stops = 1024;
inline constexpr size_t svg_max_fonts = 256;
inline constexpr size_t svg_max_glyphs = 1 << 16;
inline constexpr size_t svg_max_nesting = 1 << 16;  // open elements tracked for their pops
inline constexpr int svg_max_gradient_hops = 32;
inline constexpr float svg_default_dpi = 96.0f;

// Paint kinds of an attribute level and of a shape.
inline constexpr uint8_t svg_paint_none = 0;
inline constexpr uint8_t svg_paint_colour = 1;
inline constexpr uint8_t svg_paint_gradient = 2;  // attribute level: a gradient id
inline constexpr uint8_t svg_paint_linear = 2;    // shape: resolved gradients
inline constexpr uint8_t svg_paint_radial = 3;

using svg_xform = std::array<float, 6>;  // x' = a x + c y + e, y' = b x + d y + f

struct svg_attrib {
    svg_xform xform{1, 0, 0, 1, 0, 0};
    uint32_t fill_colour = 0;
    uint32_t stroke_colour = 0;
    float fill_opacity = 1;
    float stroke_opacity = 1;
    std::string fill_gradient;
    std::string stroke_gradient;
    std::string unicode;
    float horiz_adv_x = 0;
    float stroke_width = 1;
    float font_size = 0;
    uint32_t stop_colour = 0;
    float stop_opacity = 1;
    float stop_offset = 0;
    uint8_t fill_kind = svg_paint_none;
    uint8_t stroke_kind = svg_paint_none;
    uint8_t visible = 1;
};

// A sub-path: a start point, then (control 1, control 2, end) per cubic.
struct svg_path {
    std::vector<float> points;  // x, y pairs
    bool closed = false;
    std::array<float, 4> bounds{0, 0, 0, 0};  // min x, min y, max x, max y
    int point_count() const { return int(points.size() / 2); }
};

struct svg_gradient_stop {
    uint32_t colour = 0;
    float offset = 0;
};

struct svg_gradient {
    svg_xform xform{1, 0, 0, 1, 0, 0};
    uint8_t spread = 0;
    float fx = 0, fy = 0;
    std::vector<svg_gradient_stop> stops;
};

struct svg_paint {
    uint8_t kind = svg_paint_none;
    uint32_t colour = 0;
    std::shared_ptr<svg_gradient> gradient;
};

struct svg_shape {
    svg_paint fill;
    svg_paint stroke;
    float stroke_width = 0;
    std::array<float, 4> bounds{0, 0, 0, 0};
    std::string unicode;
    float advance = 0;
    std::vector<svg_path> paths;
};

struct svg_gradient_data {
    std::string id;
    std::string ref;
    uint8_t kind = svg_paint_linear;
    uint8_t units = 0;
    uint8_t spread = 0;
    svg_xform xform{1, 0, 0, 1, 0, 0};
    // Linear: x1, y1, x2, y2.  Radial: cx, cy, r, fx, fy.
    std::array<float, 5> geometry{0, 0, 0, 0, 0};
    bool focus_x_given = false, focus_y_given = false;
    std::vector<svg_gradient_stop> stops;
};

struct svg_font {
    std::string family;
    float advance = 0;
    float units_per_em = 0;
    float stretch = 0;
    float ascent = 0, descent = 0, cap_height = 0;
    float underline_position = 0, underline_thickness = 0;
    float weight = 0;
    std::array<float, 4> bbox{0, 0, 0, 0};  // stored pair-swapped: b, a, d, c
    std::string unicode_range;
    std::vector<svg_shape> glyphs;
};

struct svg_image {
    float width = 0;
    float height = 0;
    std::vector<svg_shape> shapes;
    std::vector<svg_font> fonts;
};

struct svg_parser {
    std::array<svg_attrib, svg_max_levels> attrs;
    int attr_top = 0;
    int attr_overflow = 0;  // pushes past the top still to be popped (note 3)
    std::vector<float> points;
    std::vector<svg_path> paths;  // finished sub-paths of the current element
    std::unique_ptr<svg_image> image;
    std::vector<svg_gradient_data> gradients;  // most recent last
    std::array<float, 4> view_box{0, 0, 0, 0};
    int align_x = 1, align_y = 1;
    int align_kind = 0;  // 0 stretch, 1 meet, 2 slice
    float dpi = svg_default_dpi;
    int defs = 0;                        // depth of defs elements
    std::vector<uint8_t> open_elements;  // per open element: svg_element_* bits
    size_t nesting_overflow = 0;         // open elements past svg_max_nesting
    bool element_dropped = false;        // the element being built hit a cap
    bool gradient_dropped = false;       // the last gradient element hit the cap
};

// What the start of an open element did, undone by its end (note 3).
inline constexpr uint8_t svg_element_pushed = 1;
inline constexpr uint8_t svg_element_defs = 2;

using svg_attribute_list = std::vector<std::pair<std::string_view, std::string_view>>;
using svg_start_callback = void (*)(void *user, std::string_view name, const svg_attribute_list &attributes);
using svg_end_callback = void (*)(void *user, std::string_view name);
using svg_content_callback = void (*)(void *user, std::string_view text);

std::unique_ptr<svg_parser> svg_parser_create();

void svg_parse_element(std::string_view tag, svg_start_callback start, svg_end_callback end, void *user);
void svg_parse_content(std::string_view text, svg_content_callback content, void *user);
void svg_start_element(svg_parser &p, std::string_view name, const svg_attribute_list &attributes);
void svg_end_element(svg_parser &p, std::string_view name);

void svg_push_attrib(svg_parser &p);
void svg_pop_attrib(svg_parser &p);
svg_attrib &svg_current_attrib(svg_parser &p);
void svg_parse_attributes(svg_parser &p, const svg_attribute_list &attributes);
bool svg_parse_attribute(svg_parser &p, std::string_view name, std::string_view value);
void svg_parse_style(svg_parser &p, std::string_view style);

// A number of the SVG grammar at the start of s ([sign] digits [. digits]
// or . digits, [exponent]); answers the characters used (0: none) and the
// value (non-finite values read as 0).
size_t svg_parse_number(std::string_view s, float &value);
// Numbers separated by any run of "%", ",", blanks; at most `max` of them.
std::vector<float> svg_parse_number_list(std::string_view s, size_t max);
float svg_convert_units(const svg_parser *p, float value, std::string_view unit, int orientation);
float svg_parse_length(const svg_parser *p, std::string_view text, int orientation);
// An opacity: a number or a percentage, limited to 0..1 (note 4).
float svg_parse_opacity(std::string_view text);
uint32_t svg_parse_colour(std::string_view text);

svg_xform svg_xform_identity();
void svg_xform_multiply(svg_xform &t, const svg_xform &s);
void svg_xform_premultiply(svg_xform &t, const svg_xform &s);
svg_xform svg_xform_inverse(const svg_xform &t);
void svg_xform_point(const svg_xform &t, float x, float y, float &ox, float &oy);
svg_xform svg_parse_transform(std::string_view text);

void svg_parse_svg(svg_parser &p, const svg_attribute_list &attributes);
void svg_scale_to_viewbox(svg_parser &p, std::string_view unit);

// Whole documents: cuts the text into tags and text runs (comments, CDATA
// and declarations skipped whole), parses them and scales to the view box.
// dpi must be above 0.  nullptr when dpi is not.
std::unique_ptr<svg_image> svg_parse_document(std::string_view text, float dpi = svg_default_dpi,
                                              std::string_view unit = "px");
// nullptr when the file cannot be read or holds more than max_bytes.
std::unique_ptr<svg_image> svg_load_file(const std::string &path, float dpi = svg_default_dpi,
                                         std::string_view unit = "px", size_t max_bytes = size_t(64) << 20);

}  // namespace anpr
