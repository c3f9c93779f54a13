// Plate layouts and the flat plate (see plate_layout.h).
#include "plate_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace scenes {

namespace {

// Builds plate geometry and paints flat plates. A layout holds one box per pattern symbol plus the
// gaps between groups. The Italian layouts come from fixed template-pixel tables; the din layout
// is computed from the pattern and the font's width ratio. render_flat_plate paints into an RGBA
// image in three layers: the ground (a sampled template, or the drawn din outline, frame and
// bands), then separators at the gaps, then glyphs, so characters cover separators. random_text
// yields one symbol per pattern symbol, the length render_flat_plate requires.
constexpr double din_width = 208.0, din_height = 44.0;  // 520 x 110 mm
constexpr double din_cap = 30.0;
constexpr double din_max_width_ratio = 0.62;
// With a cap height of 30, this gives 3.6 template pixels between characters and 13.5 between
// groups. The widest box is 0.62 x 30 = 18.6.
constexpr double din_spacing = 0.12, din_group_gap = 0.45;  // of the cap height
constexpr double din_band = 16.0;                           // blue band width
constexpr double din_margin = 5.0;                          // text to frame, no band

// Boxes of the two Italian templates (plate_layout.h, table).
constexpr double it_x[] = {25, 45, 77, 96, 115, 136, 155};
constexpr double it_y = 8, it_w = 17, it_h = 28;
constexpr double moto_top_x[] = {31, 50};
constexpr double moto_top_y = 7.5, moto_top_h = 29;
constexpr double moto_bottom_x0 = 8, moto_bottom_pitch = 18.25;
constexpr double moto_bottom_y = 46, moto_bottom_h = 30;
constexpr double moto_w = 16;

// Group gaps of a line of boxes, found where the pattern has a break.
void add_gaps(plate_layout &l, size_t first_box, const std::string &line_pattern) {
    // box counts the symbols seen so far, so a break after them opens a gap between boxes[box - 1]
    // and boxes[box]. For "AA 999 AA" on the it boxes, the first gap runs from 62 to 77: centre
    // 69.5, width 15. A break before any symbol, or past the last box, adds nothing.
    size_t box = first_box;
    bool after_symbol = false;
    for (char c : line_pattern) {
        if (c == 'A' || c == '9') {
            ++box;
            after_symbol = true;
            continue;
        }
        // Only the first of several break marks makes a gap.
        const bool opens_gap = after_symbol;
        after_symbol = false;
        if (!opens_gap || box >= l.boxes.size()) continue;
        const char_box &before = l.boxes[box - 1], &after = l.boxes[box];
        const double x0 = before.x + before.w, x1 = after.x;
        l.gaps.push_back({(x0 + x1) / 2.0, before.y, before.h, std::max(0.0, x1 - x0)});
    }
}

void fill_rect(rgba_image &img, double x0, double y0, double x1, double y1, rgba c) {
    const int ix0 = std::max(0, static_cast<int>(std::lround(x0)));
    const int iy0 = std::max(0, static_cast<int>(std::lround(y0)));
    // Coordinates are rounded to whole pixels and clipped; the range is half-open, and alpha is
    // overwritten with c's alpha.
    const int ix1 = std::min(img.w, static_cast<int>(std::lround(x1)));
    const int iy1 = std::min(img.h, static_cast<int>(std::lround(y1)));
    for (int y = iy0; y < iy1; ++y)
        for (int x = ix0; x < ix1; ++x) img.at(x, y) = c;
}

// The din plate's ground: rounded outline, frame, bands (template units
// times `s`).
void draw_din_ground(const plate_layout &l, const plate_look &look, double s, rgba_image &img) {
    const float ground = look.white_on_black ? 20.f : look.paper;
    const float frame = look.white_on_black ? look.paper : look.ink;
    const double radius = 3.0 * s;
    // Clamping the pixel centre into the rectangle inset by the radius finds the nearest point of
    // the outline's core. Inside that rectangle d is 0 and alpha is 1; in a corner, alpha falls
    // from 1 to 0 across the pixel where d passes the radius. At s = 3 the radius is 9 pixels.
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            // Distance into the rounded corner decides the outline.
            const double cx = std::clamp(x + 0.5, radius, img.w - radius);
            const double cy = std::clamp(y + 0.5, radius, img.h - radius);
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            const float a = static_cast<float>(std::clamp(radius - d + 0.5, 0.0, 1.0));
            img.at(x, y) = rgba{ground, ground, ground, a};
        }
    const double f0 = 1.0 * s, f1 = 2.2 * s;  // frame from 1 to 2.2 template px in
    auto frame_rect = [&](double x0, double y0, double x1, double y1) {
        fill_rect(img, x0, y0, x1, y1, rgba{frame, frame, frame, 1.f});
    };
    frame_rect(f0, f0, img.w - f0, f1);
    frame_rect(f0, img.h - f1, img.w - f0, img.h - f0);
    frame_rect(f0, f0, f1, img.h - f0);
    frame_rect(img.w - f1, f0, img.w - f0, img.h - f0);
    const rgba blue{25.f, 55.f, 160.f, 1.f};
    // Bands start inside the frame and end 18 template units in, which is why a banded din line
    // starts at 20.
    if (l.band_left) fill_rect(img, f1, f1, (2.0 + din_band) * s, img.h - f1, blue);
    if (l.band_right) fill_rect(img, img.w - (2.0 + din_band) * s, f1, img.w - f1, img.h - f1, blue);
}

// The Italian template, sampled at the flat plate's resolution; its white
// ground takes the look's paper grey.
bool draw_template_ground(const plate_layout &l, const plate_look &look, const std::string &templates_dir,
                          rgba_image &img, std::string &error) {
    rgba_image tpl;
    if (!load_png_rgba(templates_dir + "/" + l.template_file, tpl, error)) return false;
    // Each output pixel centre is mapped into template pixels. Multiplying by paper / 255 turns
    // the template's white into the paper grey (255 becomes 240 at the default) and leaves the
    // template's alpha unchanged.
    const double sx = static_cast<double>(tpl.w) / img.w, sy = static_cast<double>(tpl.h) / img.h;
    const float tint = look.paper / 255.f;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            rgba p = tpl.bilinear((x + 0.5) * sx, (y + 0.5) * sy);
            p.r *= tint, p.g *= tint, p.b *= tint;
            img.at(x, y) = p;
        }
    return true;
}

void draw_separators(const plate_layout &l, const plate_look &look, double s, rgba_image &img) {
    const float ink = look.white_on_black ? look.paper : look.ink;
    for (const plate_layout::gap &g : l.gaps) {
        if (look.sep == plate_look::separator::dash) {
            // A dash's half width is the smaller of 0.4 of the gap and 0.18 of the line height;
            // its height is 0.1 of the line height plus one pixel. For an it gap (width 15, height
            // 28) the half width is min(6, 5.04) = 5.04 template pixels.
            const double half_w = std::min(0.4 * g.width, 0.18 * g.height) * s;
            const double mid = (g.top + g.height / 2.0) * s, half_h = 0.05 * g.height * s + 0.5;
            fill_rect(img, g.x * s - half_w, mid - half_h, g.x * s + half_w, mid + half_h,
                      rgba{ink, ink, ink, 1.f});
        } else if (look.sep == plate_look::separator::band) {
            // A band covers 0.6 of the gap and reaches 12% of the line height above and below the
            // characters.
            const double half_w = 0.3 * g.width * s;
            fill_rect(img, g.x * s - half_w, (g.top - 0.12 * g.height) * s, g.x * s + half_w,
                      (g.top + 1.12 * g.height) * s, rgba{25.f, 55.f, 160.f, 1.f});
        }
    }
}

}  // namespace

bool draw_glyph(char symbol, const char_box &b, const plate_look &look, double s,
                const train::glyph_renderer &renderer, train::sample_rng &rng, rgba_image &img) {
    train::render_params p;
    p.cap_height = b.h * s;
    p.embolden = look.embolden;
    train::bitmap g = renderer.render(look.font, symbol, p, rng);
    if (g.empty()) return false;
    const double box_w = b.w * s;
    // A glyph more than 5% wider than its box is rendered again with its width scaled by box width
    // / glyph width, keeping the same cap height.
    if (g.w > box_w * 1.05) {  // a wide face is narrowed to the box
        p.width_scale = box_w / g.w;
        g = renderer.render(look.font, symbol, p, rng);
        if (g.empty()) return false;
    }
    const float ink = look.white_on_black ? look.paper : look.ink;
    const int ox = static_cast<int>(std::lround((b.x + b.w / 2.0) * s - g.w / 2.0));
    const int oy = static_cast<int>(std::lround((b.y + b.h / 2.0) * s - g.h / 2.0));
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const int px = ox + x, py = oy + y;
            // The mask is treated as on or off, and the pixel's alpha is left as the ground set
            // it.
            if (!g.at(x, y) || px < 0 || py < 0 || px >= img.w || py >= img.h) continue;
            rgba &d = img.at(px, py);
            d.r = d.g = d.b = ink;
        }
    return true;
}

bool plate_layout::two_lines() const {
    return pattern.find('/') != std::string::npos;
}

bool find_layout(const std::string &name, plate_layout &out) {
    plate_layout l;
    l.name = name;
    if (name == "it") {
        l.label_layout = "AA999AA";
        l.pattern = "AA 999 AA";
        l.template_file = "empty-plate-auto.png";
        l.width = 200, l.height = 44;
        for (double x : it_x) l.boxes.push_back({x, it_y, it_w, it_h});
        add_gaps(l, 0, l.pattern);
    } else if (name == "moto" || name == "square") {
        // moto and square share the template and the boxes and differ only in pattern and label.
        // Gaps are sought on the bottom line only, whose first box is index 2, so "99999" gives no
        // gap and "999 AA" gives one. out is written only on success.
        l.label_layout = name;
        l.pattern = name == "moto" ? "AA/99999" : "AA/999 AA";
        l.template_file = "empty-plate-moto.png";
        l.width = 106, l.height = 83;
        for (double x : moto_top_x) l.boxes.push_back({x, moto_top_y, moto_w, moto_top_h});
        for (int k = 0; k < 5; ++k)
            l.boxes.push_back({moto_bottom_x0 + k * moto_bottom_pitch, moto_bottom_y, moto_w, moto_bottom_h});
        add_gaps(l, 2, l.pattern.substr(l.pattern.find('/') + 1));
    } else {
        return false;
    }
    out = std::move(l);
    return true;
}

bool make_din_layout(const std::string &pattern, double width_ratio, bool band_left, bool band_right,
                     plate_layout &out) {
    plate_layout l;
    l.name = "din";
    l.pattern = pattern;
    l.width = din_width, l.height = din_height;
    l.band_left = band_left, l.band_right = band_right;
    int symbols = 0, breaks = 0;
    bool after_symbol = false;
    for (char c : pattern) {
        if (c == 'A' || c == '9') {
            ++symbols;
            l.label_layout += c;
            after_symbol = true;
        } else if (c == ' ' || c == '-') {
            // Only the first break after a symbol is counted, and a trailing break is taken back
            // below: "AA 999 AA" has 7 symbols and 2 breaks, "AA-99-" has 4 and 1.
            if (after_symbol) ++breaks;
            after_symbol = false;
        } else {
            return false;
        }
    }
    if (symbols == 0 || symbols > 10) return false;
    if (!after_symbol) --breaks;  // a trailing break separates nothing
    // Widths in cap heights, then squeezed to the room between the bands.
    double cw = std::min(width_ratio, din_max_width_ratio) * din_cap;
    double sp = din_spacing * din_cap, gg = din_group_gap * din_cap;
    const double left = band_left ? 2.0 + din_band + 2.0 : din_margin;
    const double right = din_width - (band_right ? 2.0 + din_band + 2.0 : din_margin);
    // Example with ratio 0.5 and a left band: cw is 15, need is 7 x 15 + 4 x 3.6 + 2 x 13.5 =
    // 146.4, and the room is 203 - 20 = 183, so the line starts at 20 + 36.6 / 2 = 38.3. When need
    // exceeds the room, all three widths shrink by room / need and the line fills the room
    // exactly.
    const double need = symbols * cw + (symbols - 1 - breaks) * sp + breaks * gg;
    if (need > right - left) {
        const double k = (right - left) / need;
        cw *= k, sp *= k, gg *= k;
    }
    double x = left + (right - left - std::min(need, right - left)) / 2.0;
    const double y = (din_height - din_cap) / 2.0;
    bool pending_break = false;
    for (char c : pattern) {
        if (c == ' ' || c == '-') {
            // A break before the first box sets nothing, and several breaks in a row make a single
            // group gap.
            pending_break = !l.boxes.empty();
            continue;
        }
        if (!l.boxes.empty()) x += pending_break ? gg : sp;
        pending_break = false;
        l.boxes.push_back({x, y, cw, din_cap});
        x += cw;
    }
    add_gaps(l, 0, pattern);
    out = std::move(l);
    return true;
}

std::string random_text(const plate_layout &layout, train::sample_rng &rng) {
    std::string text;
    const int n_letters = static_cast<int>(std::strlen(plate_letters));
    // Characters other than A and 9 add nothing, so the text has exactly one symbol per box of a
    // layout built from this pattern.
    for (char c : layout.pattern) {
        if (c == 'A')
            text += plate_letters[rng.range(0, n_letters - 1)];
        else if (c == '9')
            text += plate_digits[rng.range(0, 9)];
    }
    return text;
}

bool render_flat_plate(const plate_layout &layout, const std::string &text, const plate_look &look,
                       double scale, const std::string &templates_dir, const train::glyph_renderer &renderer,
                       train::sample_rng &rng, flat_plate &out, std::string &error) {
    if (text.size() != layout.boxes.size()) {
        error = "text \"" + text + "\" does not fit layout " + layout.name;
        return false;
    }
    const int w = std::max(1, static_cast<int>(std::lround(layout.width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(layout.height * scale)));
    rgba_image img(w, h);
    // s is recomputed from the rounded width, so it can differ slightly from scale. At scale 3 an
    // it plate is 600 x 132 pixels with s = 3.
    const double s = static_cast<double>(w) / layout.width;
    if (layout.template_file.empty()) {
        draw_din_ground(layout, look, s, img);
    } else if (!draw_template_ground(layout, look, templates_dir, img, error)) {
        return false;
    }
    draw_separators(layout, look, s, img);
    plate_look glyph_look = look;
    // Low contrast: the ink is mixed towards the ground.
    const float ground = look.white_on_black ? 20.f : look.paper;
    const float full_ink = look.white_on_black ? look.paper : look.ink;
    // ink_contrast mixes the ink towards the ground: paper 240, ink 25 and contrast 0.5 give
    // 132.5. On white-on-black the ground is 20 and the characters use the paper grey, so the
    // mixed value is written into paper.
    const float ink = static_cast<float>(ground + (full_ink - ground) * look.ink_contrast);
    if (look.white_on_black)
        glyph_look.paper = ink;
    else
        glyph_look.ink = ink;
    for (size_t k = 0; k < text.size(); ++k) {
        if (!draw_glyph(text[k], layout.boxes[k], glyph_look, s, renderer, rng, img)) {
            error = std::string("the font has no glyph '") + text[k] + "'";
            return false;
        }
    }
    out.img = std::move(img);
    // The recorded size is the template's size, not the image's pixel size.
    out.width = layout.width;
    out.height = layout.height;
    return true;
}

}  // namespace scenes
