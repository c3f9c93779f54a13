// SVG fonts, glyph outlines and their flattening into pixel chains.
//
// Fonts
//   svg_add_font               a font element: a new font of the image
//   svg_parse_font_face        its metrics, on the last font
//   (glyph elements are paths in glyph mode, see svg_paths.h)
//
// Outline records
//   bez4_char, bez4_outline_piece, bez4_char_fontFamily, bez4_global_family
//
// Flattening
//   bezier_flattener           the last emitted point and the point cap
//   flatten_bezier4            one cubic segment into integer pixels
//   join_points_bresenham      the pixels strictly between two points
//
// Notes
//   1. The last emitted point belongs to a flattener the caller owns and
//      resets per outline (a process-wide pair would leak between outlines
//      and threads, and (-1, -1) is a legal point of a descender).
//   2. A piece still bending at the depth limit is emitted as flat, so an
//      outline always reaches its end point.
//   3. Points whose coordinates are not finite or lie beyond
//      walker_coordinate_limit are not emitted; a flattener stops adding
//      points at its cap, so a hostile outline cannot exhaust memory.
//   4. bez4_char_fontFamily::clear frees every character and piece and
//      leaves the family empty (name, count, array).
//   5. "fontStretch" and the SVG name "font-stretch" both set the stretch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diag/svg_document.h"
#include "imgproc/inline_stacks.h"

namespace anpr {

inline constexpr int bezier_max_depth = 12;
inline constexpr size_t bezier_default_point_cap = size_t(1) << 20;

void svg_add_font(svg_parser &p);
void svg_parse_font_face(svg_parser &p, const svg_attribute_list &attributes);

struct bez4_outline_piece {
    std::vector<float> points;  // x, y pairs
};

struct bez4_char {
    std::string key;  // at most 63 characters
    std::vector<bez4_outline_piece> pieces;
    int piece_count() const { return int(pieces.size()); }
};

class bez4_char_fontFamily {
public:
    bez4_char_fontFamily() = default;
    ~bez4_char_fontFamily();
    bez4_char_fontFamily(const bez4_char_fontFamily &) = delete;
    bez4_char_fontFamily &operator=(const bez4_char_fontFamily &) = delete;

    void clear();
    unsigned char_count() const { return unsigned(characters.size()); }

    std::string name;  // at most 255 characters
    std::vector<bez4_char> characters;
};

// The library's one family record, empty until someone fills it.
bez4_char_fontFamily &bez4_global_family();

struct bezier_flattener {
    bool has_last = false;
    int32_t last_x = 0;
    int32_t last_y = 0;
    size_t point_cap = bezier_default_point_cap;

    void reset() { has_last = false; }
};

void flatten_bezier4(bezier_flattener &f, point_stack &points, float x1, float y1, float x2, float y2,
                     float x3, float y3, float x4, float y4, float tolerance, int depth);
// Appends the pixels of the Bresenham line strictly between the two points
// (tag depth, flag set), up to the flattener's cap.
void join_points_bresenham(const bezier_flattener &f, point_stack &points, int32_t x0, int32_t y0, int32_t x1,
                           int32_t y1, int depth);

}  // namespace anpr
