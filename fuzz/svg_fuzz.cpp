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
#include "seed_files.h"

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

// Seed: a font with a face, glyphs of straight, quadratic, cubic and arc
// segments in absolute and relative form, an entity and a missing glyph.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *dir = fuzz_seeds::folder();
    if (!dir) return 0;
    fuzz_seeds::write(
        dir, "font.svg",
        "<svg xmlns='http://www.w3.org/2000/svg'><defs><font horiz-adv-x='500'>"
        "<font-face font-family='Plate Mono' units-per-em='1000' ascent='800' descent='-200'/>"
        "<missing-glyph d='M0 0 L5 5'/>"
        "<glyph unicode='A' horiz-adv-x='600' d='M0 0 L100 0 L50 100 Z'/>"
        "<glyph unicode='B' d='M0 0 H80 Q120 25 80 50 T80 100 H0 Z'/>"
        "<glyph unicode='C' d='m100 0 c-60 0 -100 40 -100 50 s40 50 100 50 a50 50 0 0 1 -10 -20 z'/>"
        "<glyph unicode='&#xd7;' d='M0 0 L10 10 M10 0 L0 10 V5 h-3 v2 l1-1'/>"
        "</font></defs></svg>");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto image = anpr::svg_parse_document(text);
    if (!image) return 0;
    for (const anpr::svg_font &font : image->fonts)
        for (const anpr::svg_shape &glyph : font.glyphs) flatten_glyph(glyph);
    return 0;
}
