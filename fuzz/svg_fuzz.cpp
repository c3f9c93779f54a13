// libFuzzer target: the SVG glyph-font reader.  Any text parses into an
// image (or nothing) without overrunning, and the glyph outlines it finds
// flatten into 8-connected pixel chains once scaled into a small cell, as
// the bitmap-font tool would use them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "diag/svg_font.h"

namespace {

// Side of the cell the glyphs are scaled into before flattening.
constexpr float cell = 64.0f;

void flatten_glyph(const anpr::svg_shape &glyph) {
    const auto &b = glyph.bounds;
    const float w = b[2] - b[0], h = b[3] - b[1];
    if (!std::isfinite(w) || !std::isfinite(h)) return;
    const float s = cell / std::max(1.0f, std::max(w, h));
    anpr::bezier_flattener f;
    f.point_cap = 1 << 16;
    anpr::point_stack points;
    for (const anpr::svg_path &path : glyph.paths) {
        f.reset();
        const int32_t first = points.count;
        auto x = [&](size_t i) { return (path.points[i] - b[0]) * s; };
        auto y = [&](size_t i) { return (path.points[i + 1] - b[1]) * s; };
        for (size_t i = 0; i + 8 <= path.points.size(); i += 6)
            anpr::flatten_bezier4(f, points, x(i), y(i), x(i + 2), y(i + 2), x(i + 4), y(i + 4), x(i + 6),
                                  y(i + 6), 0.5f, 0);
        // Within one sub-path the chain is 8-connected.
        for (int32_t i = first + 1; i < points.count; ++i)
            if (std::abs(points.points[i].x - points.points[i - 1].x) > 1 ||
                std::abs(points.points[i].y - points.points[i - 1].y) > 1)
                std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto image = anpr::svg_parse_document(text);
    if (!image) return 0;
    for (const anpr::svg_font &font : image->fonts)
        for (const anpr::svg_shape &glyph : font.glyphs) flatten_glyph(glyph);
    return 0;
}
