// SVG fonts and the flattening of glyph outlines into pixel chains.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "diag/svg_font.h"

using namespace anpr;

namespace {

const char *font_document =
    "<svg><defs>"
    "<glyph unicode='orphan' d='M0 0 L1 1'/>"
    "<font horiz-adv-x='500'>"
    "<font-face font-family='Plate Mono' units-per-em='1000' ascent='800' descent='-200' cap-height='700'"
    " underline-position='-100' underline-thickness='50' font-weight='700' fontStretch='5' bbox='1 2 3 4'"
    " unicode-range='U+0-7F'/>"
    "<glyph unicode='A' horiz-adv-x='600' d='M0 0 L100 0 L50 100 Z'/>"
    "<glyph unicode='&#xd7;' d='M0 0 L10 10 M10 0 L0 10'/>"
    "<missing-glyph d='M0 0 L5 5'/>"
    "</font></defs></svg>";

std::vector<std::pair<int, int>> points_of(const point_stack &s) {
    std::vector<std::pair<int, int>> v;
    v.reserve(static_cast<size_t>(s.count > 0 ? s.count : 0));
    for (int32_t i = 0; i < s.count; ++i) v.emplace_back(s.points[i].x, s.points[i].y);
    return v;
}

bool eight_connected(const std::vector<std::pair<int, int>> &v) {
    for (size_t i = 1; i < v.size(); ++i)
        if (std::abs(v[i].first - v[i - 1].first) > 1 || std::abs(v[i].second - v[i - 1].second) > 1)
            return false;
    return true;
}

}  // namespace

TEST(SvgFonts, FontFaceAndGlyphs) {
    const auto img = svg_parse_document(font_document);
    ASSERT_TRUE(img);
    ASSERT_EQ(1u, img->fonts.size());
    const svg_font &f = img->fonts[0];
    EXPECT_EQ("Plate Mono", f.family);
    EXPECT_EQ(500, f.advance);
    EXPECT_EQ(1000, f.units_per_em);
    EXPECT_EQ(800, f.ascent);
    EXPECT_EQ(-200, f.descent);
    EXPECT_EQ(700, f.cap_height);
    EXPECT_EQ(-100, f.underline_position);
    EXPECT_EQ(50, f.underline_thickness);
    EXPECT_EQ(700, f.weight);
    EXPECT_EQ(5, f.stretch);
    EXPECT_EQ((std::array<float, 4>{2, 1, 4, 3}), f.bbox);
    EXPECT_EQ("U+0-7F", f.unicode_range);
    ASSERT_EQ(2u, f.glyphs.size());
    EXPECT_EQ("A", f.glyphs[0].unicode);
    EXPECT_EQ(600, f.glyphs[0].advance);
    EXPECT_EQ((std::array<float, 4>{0, 0, 100, 100}), f.glyphs[0].bounds);
    EXPECT_EQ("&#xd7;", f.glyphs[1].unicode);
    // Without its own horiz-adv-x a glyph takes the font's.
    EXPECT_EQ(500, f.glyphs[1].advance);
    EXPECT_EQ(2u, f.glyphs[1].paths.size());
    EXPECT_TRUE(img->shapes.empty());
}

TEST(SvgFonts, FamilyRecordClearsEverything) {
    bez4_char_fontFamily family;
    family.name = "plates";
    family.characters.resize(3);
    family.characters[1].key = "A";
    family.characters[1].pieces.resize(2);
    family.characters[1].pieces[0].points = {0, 0, 1, 1};
    family.clear();
    EXPECT_EQ(0u, family.char_count());
    EXPECT_TRUE(family.name.empty());

    // The library's one record: every call answers the same family, so what
    // one caller fills another reads, and clearing it empties it for all.
    bez4_char_fontFamily &global = bez4_global_family();
    ASSERT_EQ(&global, &bez4_global_family());
    global.name = "shared";
    global.characters.resize(2);
    EXPECT_EQ(2u, bez4_global_family().char_count());
    EXPECT_EQ("shared", bez4_global_family().name);
    bez4_global_family().clear();
    EXPECT_EQ(0u, global.char_count());
    EXPECT_TRUE(global.name.empty());
}

TEST(Flattening, StraightCurvesAndJoins) {
    bezier_flattener f;
    point_stack s;
    // A straight cubic is flat at depth 0: its end point only.
    flatten_bezier4(f, s, 0, 0, 1, 0, 2, 0, 3, 0, 0.5f, 0);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{3, 0}}), points_of(s));
    EXPECT_EQ(0, s.tags[0]);
    EXPECT_TRUE(s.flags[0]);
    // The same integer point again adds nothing.
    flatten_bezier4(f, s, 3, 0, 3.2f, 0, 3.4f, 0, 3.6f, 0.4f, 0.5f, 0);
    EXPECT_EQ(1, s.count);
    // (0, 0) then (5, 2): the four Bresenham pixels between come first.
    bezier_flattener g;
    point_stack t;
    flatten_bezier4(g, t, -1, 0, -0.6f, 0, -0.3f, 0, 0.2f, 0.3f, 0.5f, 0);
    flatten_bezier4(g, t, 0, 0, 2, 0.8f, 4, 1.6f, 5, 2, 0.5f, 0);
    const auto v = points_of(t);
    ASSERT_EQ(6u, v.size());
    EXPECT_EQ(std::make_pair(0, 0), v.front());
    EXPECT_EQ(std::make_pair(5, 2), v.back());
    EXPECT_TRUE(eight_connected(v));
}

TEST(Flattening, CurvesStayConnectedAndReachTheirEnd) {
    struct row {
        float tolerance;
        float offset;  // moves the outline through negative coordinates
    };
    for (const row &r : {row{0.5f, 0}, row{0.0f, 0}, row{0.5f, -1}, row{2.0f, -50}}) {
        bezier_flattener f;
        point_stack s;
        const float k = 0.5522848f * 20, o = r.offset;
        // A circle of radius 20 in four cubics, starting at its rightmost point.
        const float c[4][8] = {{20, 0, 20, k, k, 20, 0, 20},
                               {0, 20, -k, 20, -20, k, -20, 0},
                               {-20, 0, -20, -k, -k, -20, 0, -20},
                               {0, -20, k, -20, 20, -k, 20, 0}};
        for (const auto &q : c)
            flatten_bezier4(f, s, q[0] + o, q[1] + o, q[2] + o, q[3] + o, q[4] + o, q[5] + o, q[6] + o,
                            q[7] + o, r.tolerance, 0);
        const auto v = points_of(s);
        ASSERT_FALSE(v.empty());
        EXPECT_TRUE(eight_connected(v)) << r.tolerance << " " << r.offset;
        EXPECT_EQ(std::make_pair(int(std::trunc(20 + o)), int(std::trunc(o))), v.back()) << r.tolerance;
        EXPECT_GT(v.size(), 100u);
    }
    // The cap bounds what a flattener adds.
    bezier_flattener capped;
    capped.point_cap = 10;
    point_stack s;
    flatten_bezier4(capped, s, 0, 0, 0, 0, 0, 0, 1, 0, 0.5f, 0);
    flatten_bezier4(capped, s, 1, 0, 1, 0, 1, 0, 1000, 0, 0.5f, 0);
    EXPECT_LE(s.count, 10);
    // Points off any pixel grid are not emitted.
    bezier_flattener h;
    point_stack u;
    flatten_bezier4(h, u, 0, 0, 0, 0, 0, 0, NAN, 1e30f, 0.5f, 0);
    EXPECT_EQ(0, u.count);
}
