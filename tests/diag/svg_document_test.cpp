// SVG reader, document layer: scanners, attribute stack, colours, units,
// transforms and the view box.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "diag/svg_document.h"

using namespace anpr;

namespace {

// Holds what the scanner callbacks report: one "start"/"end" string per event, plus every
// name/value pair from all start events in a single list.
struct recorded {
    std::vector<std::string> events;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// Start callback in the shape svg_parse_element expects, where user is the record passed to it.
// Names and values are copied into strings so the record stays usable after the scanned text is
// gone.
void on_start(void *user, std::string_view name, const svg_attribute_list &attributes) {
    auto *r = static_cast<recorded *>(user);
    r->events.push_back("start " + std::string(name));
    for (const auto &[n, v] : attributes) r->attributes.emplace_back(std::string(n), std::string(v));
}
void on_end(void *user, std::string_view name) {
    static_cast<recorded *>(user)->events.push_back("end " + std::string(name));
}

// Runs the element scanner over one tag's inner text and returns everything its callbacks saw.
recorded scan(std::string_view tag) {
    recorded r;
    svg_parse_element(tag, on_start, on_end, &r);
    return r;
}

// Packs red into the low byte, green next and blue into bits 16 to 23, so rgb(0, 0, 255) is
// 0xFF0000. Parsed colours compare against this layout. Alpha, where present, sits in the top
// byte.
uint32_t rgb(int r, int g, int b) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

}  // namespace

// Each case is the text between the angle brackets. A trailing slash adds an end event right after
// the start. A leading slash gives only an end. Comments, processing instructions and empty text
// give no events at all.
TEST(SvgScanner, TagsAndAttributes) {
    struct row {
        const char *tag;
        std::vector<std::string> events;
        size_t attributes;
    };
    const std::vector<row> cases = {
        {"path d='M0 0' fill=\"red\"", {"start path"}, 2},
        {"rect x='1'/", {"start rect", "end rect"}, 1},
        {"g/", {"start g", "end g"}, 0},
        {" /g ", {"end g"}, 0},
        {"!-- comment --", {}, 0},
        {"?xml version='1.0'?", {}, 0},
        {"", {}, 0},
        // An unterminated value ends the scan; what came before is kept.
        {"path fill='red' d='M0 0", {"start path"}, 1},
        {"path fill", {"start path"}, 0},
    };
    // Each case gets a fresh record, so events and attribute counts never leak from one tag into
    // the next.
    for (const auto &c : cases) {
        const recorded r = scan(c.tag);
        EXPECT_EQ(c.events, r.events) << c.tag;
        EXPECT_EQ(c.attributes, r.attributes.size()) << c.tag;
    }
    // Attributes keep their document order, and single and double quotes both delimit a value.
    const recorded r = scan("path d='M0 0' fill=\"red\"");
    EXPECT_EQ("d", r.attributes[0].first);
    EXPECT_EQ("M0 0", r.attributes[0].second);
    EXPECT_EQ("red", r.attributes[1].second);

    // This tag has 200 attributes. The scanner keeps the first svg_max_attributes of them and
    // drops the rest rather than failing the tag.
    std::string many = "g";
    for (int i = 0; i < 200; ++i) many += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    EXPECT_EQ(size_t(svg_max_attributes), scan(many).attributes.size());
}

// After 130 pushes, attr_top stops at the last slot while later pushes keep writing that slot, so
// the value 130 wins. Pops first cancel the pushes that did not fit, which keeps the stack
// balanced. The fourth pop here lands on the level written by push 126.
TEST(SvgAttributes, StackKeepsItsBalancePastTheTop) {
    auto p = svg_parser_create();
    for (int i = 1; i <= 130; ++i) {
        svg_push_attrib(*p);
        svg_current_attrib(*p).stroke_width = float(i);
    }
    EXPECT_EQ(svg_max_levels - 1, p->attr_top);
    EXPECT_EQ(130.0f, svg_current_attrib(*p).stroke_width);
    for (int i = 0; i < 3; ++i) svg_pop_attrib(*p);
    EXPECT_EQ(svg_max_levels - 1, p->attr_top);
    svg_pop_attrib(*p);
    EXPECT_EQ(126.0f, svg_current_attrib(*p).stroke_width);
    // Popping far past the bottom clamps at level 0, whose default stroke width is 1.
    for (int i = 0; i < 200; ++i) svg_pop_attrib(*p);
    EXPECT_EQ(0, p->attr_top);
    EXPECT_EQ(1.0f, svg_current_attrib(*p).stroke_width);
}

// Content inside defs is parsed but not drawn. The red group and the self-closed g pop only their
// own levels, so the later rect still inherits blue. The rect outside the group has no fill.
TEST(SvgAttributes, EndTagsPopOnlyWhatTheirStartPushed) {
    const auto img = svg_parse_document(
        "<svg><g fill='blue'><defs><g fill='red'></g><g/></defs><rect width='2' height='2'/></g>"
        "<rect width='3' height='3'/></svg>");
    ASSERT_TRUE(img);
    ASSERT_EQ(2u, img->shapes.size());
    EXPECT_EQ(svg_paint_colour, img->shapes[0].fill.kind);
    EXPECT_EQ(rgb(0, 0, 255) | 0xFF000000u, img->shapes[0].fill.colour);
    EXPECT_EQ(svg_paint_none, img->shapes[1].fill.kind);
}

// Whitespace around names and values is trimmed. An opacity of 1.5 clamps to 1, and a percentage
// becomes a fraction. The bare "junk" declaration is skipped, and url(#grad) becomes a gradient
// reference with its '#' removed.
TEST(SvgAttributes, StyleAndOpacities) {
    auto p = svg_parser_create();
    svg_parse_style(*p, " fill : #00ff00 ; fill-opacity:1.5;stroke-opacity: 50% ; junk; stroke:url(#grad)");
    const svg_attrib &a = svg_current_attrib(*p);
    EXPECT_EQ(svg_paint_colour, a.fill_kind);
    EXPECT_EQ(rgb(0, 255, 0), a.fill_colour);
    EXPECT_EQ(1.0f, a.fill_opacity);
    EXPECT_EQ(0.5f, a.stroke_opacity);
    EXPECT_EQ(svg_paint_gradient, a.stroke_kind);
    EXPECT_EQ("grad", a.stroke_gradient);
    // Returns true for a known attribute and clamps -3 up to 0. It returns false for a name it
    // does not handle, such as x here.
    EXPECT_TRUE(svg_parse_attribute(*p, "fill-opacity", "-3"));
    EXPECT_EQ(0.0f, svg_current_attrib(*p).fill_opacity);
    EXPECT_FALSE(svg_parse_attribute(*p, "x", "3"));
}

// Three hex digits double each one (#0f8 becomes 00ff88), and any other digit count gives 0.
// Percentages scale to 255, with 50% of 255 = 127.5 expected as 127. Components clamp to 0..255,
// and a missing one is 0. Names are case sensitive, so "Red" and "" fall back to grey.
TEST(SvgColours, FormsAndLimits) {
    struct row {
        const char *text;
        uint32_t colour;
    };
    for (const row &r :
         {row{"#0f8", rgb(0, 255, 0x88)}, row{"#00ff88", rgb(0, 255, 0x88)},
          row{"  #FFA500", rgb(255, 165, 0)}, row{"#12", 0}, row{"#1234567", 0},
          row{"rgb(100%, 0%, 50%)", rgb(255, 0, 127)}, row{"rgb(1,2,3)", rgb(1, 2, 3)},
          row{"rgb(300, -5, 20)", rgb(255, 0, 20)}, row{"rgb(7)", rgb(7, 0, 0)}, row{"green", rgb(0, 128, 0)},
          row{"white", rgb(255, 255, 255)}, row{"Red", rgb(128, 128, 128)}, row{"", rgb(128, 128, 128)}})
        EXPECT_EQ(r.colour, svg_parse_colour(r.text)) << r.text;
}

// svg_parse_number returns how many characters it used and writes the value. "1.5.5" stops at the
// second dot, "1e" takes only the 1, and "1e999" uses all 5 characters but yields 0. The value v
// starts at -7 so the test shows it is overwritten even when nothing is used.
TEST(SvgNumbers, GrammarAndUnits) {
    struct row {
        const char *text;
        size_t used;
        float value;
    };
    for (const row &r :
         {row{".5", 2, 0.5f}, row{"1.5.5", 3, 1.5f}, row{"-1e2", 4, -100}, row{"1e", 1, 1}, row{"e5", 0, 0},
          row{"+.5e-1x", 6, 0.05f}, row{"1e999", 5, 0}, row{"-", 0, 0}, row{"12px", 2, 12}}) {
        float v = -7;
        EXPECT_EQ(r.used, svg_parse_number(r.text, v)) << r.text;
        EXPECT_FLOAT_EQ(r.value, v) << r.text;
    }
    // A view box of 200 by 100 and a font size of 10 give percentages and em units something to
    // scale against. For example, 12pt = 12 × 96 / 72 = 16 px, 50% across is 100 and down is 50,
    // 1ex is 5.2, and an unknown suffix is ignored.
    auto p = svg_parser_create();
    p->view_box = {0, 0, 200, 100};
    svg_current_attrib(*p).font_size = 10;
    struct unit {
        const char *text;
        int orientation;
        float pixels;
    };
    for (const unit &u : {unit{"12pt", 0, 16}, unit{"50%", 0, 100}, unit{"50%", 1, 50}, unit{"1in", 0, 96},
                          unit{"6pc", 0, 96}, unit{"2em", 0, 20}, unit{"1ex", 0, 5.2f}, unit{"25.4mm", 0, 96},
                          unit{"3", 0, 3}, unit{"3furlongs", 0, 3}})
        EXPECT_NEAR(u.pixels, svg_parse_length(p.get(), u.text, u.orientation), 1e-3) << u.text;
    // Orientation 2 takes percentages of the normalised diagonal: sqrt(200² + 100²) / sqrt(2) ≈
    // 158.1, and half of that ≈ 79.06.
    EXPECT_NEAR(std::sqrt(200.0f * 200 + 100 * 100) / std::sqrt(2.0f) / 2,
                svg_parse_length(p.get(), "50%", 2), 1e-3);
    // Without a parser only percentages convert.
    EXPECT_FLOAT_EQ(0.5f, svg_parse_length(nullptr, "50%", 0));
    // With no parser, no unit scale applies, so 12pt stays 12.
    EXPECT_FLOAT_EQ(12.0f, svg_parse_length(nullptr, "12pt", 0));
}

// The rightmost transform acts on the point first. "translate(10) scale(2)" takes (1,1) to (2,2),
// then to (12,2). Reversed, it gives (11,1) × 2 = (22,2). rotate(90, 1, 1) turns about (1,1), so
// (2,1) goes to (1,2).
TEST(SvgTransforms, ListsComposeInOrder) {
    struct row {
        const char *text;
        float x, y, ex, ey;
    };
    for (const row &r :
         {row{"translate(10) scale(2)", 1, 1, 12, 2}, row{"scale(2) translate(10)", 1, 1, 22, 2},
          row{"rotate(90)", 1, 0, 0, 1}, row{"rotate(90, 1, 1)", 2, 1, 1, 2}, row{"skewX(45)", 0, 1, 1, 1},
          row{"skewY(45)", 1, 0, 1, 1}, row{"matrix(1 0 0 1 3 4)", 1, 1, 4, 5},
          // Wrong counts are skipped.
          row{"matrix(1 0 0 1 3)", 1, 1, 1, 1}, row{"translate(1 2 3) scale(3)", 1, 1, 3, 3},
          row{"rotate(90 1)", 1, 1, 1, 1}, row{"translate(5", 1, 1, 1, 1}}) {
        float x, y;
        svg_xform_point(svg_parse_transform(r.text), r.x, r.y, x, y);
        EXPECT_NEAR(r.ex, x, 1e-5) << r.text;
        EXPECT_NEAR(r.ey, y, 1e-5) << r.text;
    }
    // A round trip through the inverse must return the starting point to within 1e-4.
    const svg_xform t = svg_parse_transform("translate(3 -2) rotate(30) scale(2 0.5)");
    const svg_xform inv = svg_xform_inverse(t);
    float x, y, bx, by;
    svg_xform_point(t, 7, -4, x, y);
    svg_xform_point(inv, x, y, bx, by);
    EXPECT_NEAR(7, bx, 1e-4);
    EXPECT_NEAR(-4, by, 1e-4);
    // The first four coefficients give 1 × 4 − 2 × 2 = 0, a singular matrix, so the inverse falls
    // back to identity.
    EXPECT_EQ(svg_xform_identity(), svg_xform_inverse(svg_xform{1, 2, 2, 4, 5, 6}));
}

// Fitting a 10 × 10 view box into 100 × 50 with meet uses scale min(10, 5) = 5. The 50-wide result
// is centred at x offset (100 − 50) / 2 = 25, so bounds (x0, y0, x1, y1) are 25, 0, 75, 50.
TEST(SvgView, AspectRatioAndUnits) {
    const auto meet = svg_parse_document(
        "<svg width='100' height='50' viewBox='0 0 10 10' preserveAspectRatio='xMidYMid meet'>"
        "<rect width='10' height='10' fill='red'/></svg>");
    ASSERT_TRUE(meet);
    ASSERT_EQ(1u, meet->shapes.size());
    const auto b = meet->shapes[0].bounds;
    EXPECT_NEAR(25, b[0], 1e-4);
    EXPECT_NEAR(0, b[1], 1e-4);
    EXPECT_NEAR(75, b[2], 1e-4);
    EXPECT_NEAR(50, b[3], 1e-4);
    EXPECT_NEAR(25, meet->shapes[0].paths[0].points[0], 1e-4);

    // With no preserveAspectRatio the test expects a stretch: x scales by 10 and y by 5. The view
    // box origin at x = 10 moves the rect at x = 10 to 0.
    const auto stretch = svg_parse_document(
        "<svg width='100' height='50' viewBox='10 0 10 10'><rect x='10' width='10' height='10'/></svg>");
    ASSERT_TRUE(stretch);
    EXPECT_NEAR(0, stretch->shapes[0].bounds[0], 1e-4);
    EXPECT_NEAR(100, stretch->shapes[0].bounds[2], 1e-4);
    EXPECT_NEAR(50, stretch->shapes[0].bounds[3], 1e-4);

    // In inches at 96 dpi.
    const auto inches = svg_parse_document("<svg><rect width='96' height='48'/></svg>", 96, "in");
    ASSERT_TRUE(inches);
    EXPECT_NEAR(1, inches->shapes[0].bounds[2], 1e-5);
    // A dpi of 0 yields no image.
    EXPECT_EQ(nullptr, svg_parse_document("<svg/>", 0));
}

// The prolog, doctype, comment and CDATA contents produce no shapes. A '>' inside a quoted value
// does not end the tag. Stray text and the unterminated trailing "<rect" add nothing.
TEST(SvgDocument, SkipsCommentsAndKeepsQuotedBrackets) {
    const auto img = svg_parse_document(
        "<?xml version='1.0'?><!DOCTYPE svg><svg><!-- <rect width='5' height='5'/> -->"
        "<![CDATA[ <rect width='6' height='6'/> ]]><rect width='7' height='7' class='a>b'/>text<rect");
    ASSERT_TRUE(img);
    ASSERT_EQ(1u, img->shapes.size());
    EXPECT_NEAR(7, img->shapes[0].bounds[2], 1e-5);
    EXPECT_EQ(nullptr, svg_load_file("/nonexistent/file.svg"));
}
