// One evaluation scene (see scene_maker.h).
#include "scene_maker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scene_compose.h"

namespace scenes {

namespace {

using anpr::eval::box;

// min_photo_scale and max_photo_scale bound the factor scale_photo applies. max_scene_pixels caps
// the resized area, subsamples = 3 means 9 samples per pixel in paste_plate, and place_tries is
// the number of positions tried for each extra plate.
constexpr double pi = 3.14159265358979323846;
constexpr double min_photo_scale = 0.2, max_photo_scale = 4.0;
constexpr double max_scene_pixels = 16e6;
constexpr int subsamples = 3;
constexpr int place_tries = 40;

box grow(const box &b, double fx, double fy) {
    // Grows each side by the rounded fraction of the size: b.w = 100 and fx = 0.2 give dx = 20, so
    // x − 20 and w = 140. The result may extend past the picture.
    const int dx = static_cast<int>(std::lround(b.w * fx)), dy = static_cast<int>(std::lround(b.h * fy));
    return box{b.x - dx, b.y - dy, b.w + 2 * dx, b.h + 2 * dy};
}

bool overlaps(const box &a, const box &b) {
    // The inequalities are strict, so boxes that only touch along an edge do not count as
    // overlapping.
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// A plate to draw: layout, text, look and a word for the note.
struct plate_plan {
    plate_layout layout;
    std::string text;
    plate_look look;
    // Layout name plus style words; add_label appends the pose figures.
    std::string note;
};

// Random draws happen in a fixed order, so reordering or adding a draw changes every later scene
// made from the same generator state. `out` is only written on success. The caller has already
// checked that opt.layouts is not empty.
bool plan_plate(const scene_options &opt, const scene_resources &res, train::sample_rng &rng, plate_plan &out,
                std::string &error) {
    plate_plan p;
    std::string name =
        opt.layouts[static_cast<size_t>(rng.range(0, static_cast<int>(opt.layouts.size()) - 1))];
    const bool white_on_black = rng.chance(opt.p_white_on_black);
    if (white_on_black) name = "din";  // the Italian templates are black on white
    p.look.white_on_black = white_on_black;
    p.look.paper = static_cast<float>(rng.uniform(215, 250));
    p.look.ink = static_cast<float>(rng.uniform(10, 50));
    p.look.embolden = rng.uniform(-0.02, 0.04);
    if (rng.chance(opt.p_separator))
        p.look.sep = rng.chance(0.6) ? plate_look::separator::dash : plate_look::separator::band;
    const bool low_contrast = rng.chance(opt.p_low_contrast);
    p.look.ink_contrast = low_contrast ? rng.uniform(0.3, 0.55) : 1.0;
    if (name == "din") {
        p.look.font =
            res.din_fonts[static_cast<size_t>(rng.range(0, static_cast<int>(res.din_fonts.size()) - 1))];
        // band_right can only be true when band_left is. Because of short-circuiting, the second
        // chance is drawn only after band_left comes out true, so the number of draws varies.
        const bool band_left = rng.chance(0.7), band_right = band_left && rng.chance(0.4);
        if (!make_din_layout(opt.din_pattern, res.renderer.mean_width_ratio(p.look.font), band_left,
                             band_right, p.layout)) {
            error = "bad plate pattern \"" + opt.din_pattern + "\"";
            return false;
        }
    } else {
        p.look.font = res.italian_font;
        if (!find_layout(name, p.layout)) {
            error = "unknown layout \"" + name + "\"";
            return false;
        }
    }
    p.text = random_text(p.layout, rng);
    p.note = name;
    if (white_on_black) p.note += " white-on-black";
    if (low_contrast) p.note += " low-contrast";
    if (p.look.sep == plate_look::separator::dash) p.note += " dashes";
    if (p.look.sep == plate_look::separator::band) p.note += " band";
    out = std::move(p);
    return true;
}

// Character height of a layout in template pixels (its first box).
double template_char_height(const plate_layout &l) {
    // Used as a divisor when scales are derived, so an empty layout returns 1.0 rather than 0.
    return l.boxes.empty() ? 1.0 : l.boxes.front().h;
}

plate_pose random_pose(const scene_options &opt, train::sample_rng &rng, double cx, double cy, double scale) {
    plate_pose pose;
    pose.cx = cx, pose.cy = cy, pose.scale = scale;
    // opt.tilt is in degrees; opt.tilt = 5 gives an angle within ±0.087 rad. Vertical keystone
    // gets half the horizontal range.
    pose.angle = rng.uniform(-opt.tilt, opt.tilt) * pi / 180.0;
    pose.shear = rng.uniform(-opt.shear, opt.shear);
    pose.keystone_x = rng.uniform(-opt.keystone, opt.keystone);
    pose.keystone_y = rng.uniform(-opt.keystone, opt.keystone) * 0.5;
    return pose;
}

// Moves the pose so the whole plate is in the picture, when it can be.
void keep_inside(plate_pose &pose, const plate_layout &l, int w, int h) {
    // The unclipped extent of the four corners (warped_box clips).
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    // Corner extent is computed here directly, because warped_box clips to the picture and would
    // hide how far the plate sticks out.
    const homography m = pose_map(pose, l.width, l.height);
    for (int k = 0; k < 4; ++k) {
        double x, y;
        m.apply(k & 1 ? l.width : 0.0, k & 2 ? l.height : 0.0, x, y);
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    // Only done when the span fits. Since `place` is the last factor, changing cx shifts every
    // corner by the same amount. For w = 640, x0 = −10.5 and x1 = 90, cx moves by 11.5 and x0
    // becomes 1.
    if (x1 - x0 < w - 2) pose.cx += std::max(0.0, 1.0 - x0) - std::max(0.0, x1 - (w - 1));
    if (y1 - y0 < h - 2) pose.cy += std::max(0.0, 1.0 - y0) - std::max(0.0, y1 - (h - 1));
}

// Light on the plate itself: gain, gamma, and less contrast for a dull one.
void light_plate(flat_plate &p, train::sample_rng &rng, bool low_contrast) {
    // Lighting covers the whole flat image. Contrast is lowered only when the plan is
    // low-contrast, and it then stacks on top of ink_contrast.
    adjust_tone(p.img, rng.uniform(0.6, 1.05), rng.uniform(0.8, 1.25),
                low_contrast ? rng.uniform(0.6, 0.85) : 1.0);
}

bool draw_plate(const plate_plan &plan, const plate_pose &pose, const scene_resources &res,
                train::sample_rng &rng, rgba_image &img, std::string &error) {
    // About three flat pixels per scene pixel (plate_layout.h, note 2).
    const double flat_scale = std::max(1.0, 3.0 * pose.scale);
    flat_plate flat;
    if (!render_flat_plate(plan.layout, plan.text, plan.look, flat_scale, res.templates_dir, res.renderer,
                           rng, flat, error))
        return false;
    light_plate(flat, rng, plan.look.ink_contrast < 1.0);
    // The homography takes template units, and paste_plate converts them to the flat image's
    // pixels, so flat_scale does not enter the map.
    paste_plate(img, flat, pose_map(pose, plan.layout.width, plan.layout.height), subsamples);
    return true;
}

std::string pose_note(const plate_pose &pose, double char_height) {
    char buf[96];
    // Char height is in scene pixels and tilt in degrees, for example " ch=24.0 tilt=-3.2
    // shear=0.05".
    std::snprintf(buf, sizeof buf, " ch=%.1f tilt=%.1f shear=%.2f", char_height, pose.angle * 180.0 / pi,
                  pose.shear);
    return buf;
}

void add_label(scene &out, const plate_plan &plan, const plate_pose &pose, const std::string &extra) {
    anpr::eval::label l;
    l.text = plan.text;
    l.layout = plan.layout.label_layout;
    // Uses the same map and clipping that paste_plate uses, so every painted pixel lies inside
    // this box.
    l.where = warped_box(pose_map(pose, plan.layout.width, plan.layout.height), plan.layout.width,
                         plan.layout.height, out.img.w, out.img.h);
    // Labels and notes are pushed together, so notes[k] describes labels[k]; make_scene relies on
    // front() being the main plate.
    out.labels.push_back(l);
    out.notes.push_back(plan.note + pose_note(pose, pose.scale * template_char_height(plan.layout)) + extra);
}

// A bumper's shadow across the plate: darker above a near-level line.
void shadow_across(rgba_image &img, const box &plate, train::sample_rng &rng) {
    const double angle = rng.uniform(-12.0, 12.0) * pi / 180.0;
    const double px = plate.x + plate.w * rng.uniform(0.2, 0.8),
                 py = plate.y + plate.h * rng.uniform(0.25, 0.75);
    // For plate {100, 200, 120, 30} the region is {40, 155, 240, 70}: y runs from 155 to 225, so
    // the shadow can fall from above onto the top five sixths of the plate.
    const box region{plate.x - plate.w / 2, plate.y - plate.h * 3 / 2, plate.w * 2,
                     plate.h * 2 + plate.h / 3};
    // The normal (−sin, cos) points roughly downwards here, so the side below the line stays lit.
    // Pixels above it are scaled by 0.3..0.6, and the ramp is 3..15 % of the plate height.
    cast_shadow(img, region, px, py, angle, rng.uniform(0.3, 0.6), plate.h * rng.uniform(0.03, 0.15));
}

// Extra plates on free ground (note 3).
bool add_extra_plates(const scene_options &opt, const scene_resources &res, double char_height,
                      train::sample_rng &rng, scene &out, std::string &error) {
    // With no chance drawn, or a failed one, there are no extras and the call succeeds. Only
    // plan_plate or drawing failures return false.
    if (opt.extra_plates <= 0 || !rng.chance(opt.p_extra)) return true;
    const int count = rng.range(1, opt.extra_plates);
    for (int k = 0; k < count; ++k) {
        plate_plan plan;
        if (!plan_plate(opt, res, rng, plan, error)) return false;
        const double ch = char_height * rng.uniform(0.6, 1.3);
        const double scale = ch / template_char_height(plan.layout);
        bool placed = false;
        plate_pose pose;
        // A candidate is rejected if its box is empty or if, grown by 20 % of its width and 50 %
        // of its height on each side, it meets any label grown the same way. Labels are added as
        // each plate is placed, so later extras avoid earlier ones as well.
        for (int t = 0; t < place_tries && !placed; ++t) {
            pose = random_pose(opt, rng, rng.uniform(0, out.img.w), rng.uniform(0, out.img.h), scale);
            keep_inside(pose, plan.layout, out.img.w, out.img.h);
            const box b = warped_box(pose_map(pose, plan.layout.width, plan.layout.height), plan.layout.width,
                                     plan.layout.height, out.img.w, out.img.h);
            placed = b.w > 0 && b.h > 0;
            for (const anpr::eval::label &l : out.labels)
                if (placed && overlaps(grow(b, 0.2, 0.5), grow(l.where, 0.2, 0.5))) placed = false;
        }
        // A plate that finds no free spot in place_tries attempts is dropped without error.
        if (!placed) continue;
        if (!draw_plate(plan, pose, res, rng, out.img, error)) return false;
        add_label(out, plan, pose, " extra");
    }
    return true;
}

// The camera: blur, tone of the whole picture, noise, compression.
void camera(const scene_options &opt, train::sample_rng &rng, scene &out) {
    // gaussian_blur does nothing for σ < 0.1, so small draws leave the picture sharp.
    gaussian_blur(out.img, rng.uniform(0.0, opt.blur));
    adjust_tone(out.img, rng.uniform(0.85, 1.15), rng.uniform(0.9, 1.1), 1.0);
    // The lower bound of 0.5 keeps the range valid even when opt.noise is smaller; it then
    // collapses to exactly 0.5.
    add_noise(out.img, rng.uniform(0.5, std::max(0.5, opt.noise)), rng);
    out.jpeg_quality = static_cast<int>(std::lround(pick(rng, opt.jpeg_quality)));
}

}  // namespace

double pick(train::sample_rng &rng, const range &r) {
    // A range with hi ≤ lo is fixed at lo.
    return r.hi > r.lo ? rng.uniform(r.lo, r.hi) : r.lo;
}

double pick_log(train::sample_rng &rng, const range &r) {
    // Log-uniform: for 10..40 the median is 20, the geometric mean. It needs lo > 0 whenever hi >
    // lo.
    return r.hi > r.lo ? std::exp(rng.uniform(std::log(r.lo), std::log(r.hi))) : r.lo;
}

double scale_photo(rgba_image &photo, box &plate, double wanted) {
    // The cap keeps the resized area at or below max_scene_pixels; an 8000 x 6000 photo gives
    // sqrt(16e6 / 48e6) ≈ 0.577.
    const double pixel_cap = std::sqrt(max_scene_pixels / (static_cast<double>(photo.w) * photo.h));
    const double scale = std::clamp(wanted, min_photo_scale, std::min(max_photo_scale, pixel_cap));
    // Within 2 % of 1 the photo and the plate box are left as they are.
    if (std::fabs(scale - 1.0) <= 0.02) return scale;  // kept as it is
    const int nw = std::max(1, static_cast<int>(std::lround(photo.w * scale)));
    const int nh = std::max(1, static_cast<int>(std::lround(photo.h * scale)));
    const double kx = static_cast<double>(nw) / photo.w, ky = static_cast<double>(nh) / photo.h;
    photo = resample(photo, nw, nh);
    // Uses the factors actually obtained after rounding, flooring the origin and rounding the size
    // up. For scale 1.5, {400, 500, 120, 30} becomes {600, 750, 180, 45}.
    plate = box{static_cast<int>(std::floor(plate.x * kx)), static_cast<int>(std::floor(plate.y * ky)),
                static_cast<int>(std::ceil(plate.w * kx)), static_cast<int>(std::ceil(plate.h * ky))};
    // Returns the clamped requested scale, not kx or ky.
    return scale;
}

bool scene_resources::open(const std::string &data_dir, std::string &error) {
    const std::string fonts = data_dir + "/fonts/";
    italian_font = renderer.load(fonts + "italian-plates-1999.ttf");
    din_fonts.clear();
    for (const char *name : {"fe-font.ttf", "din1451-alt.ttf"}) {
        const int f = renderer.load(fonts + name);
        // Fonts the renderer fails on (a negative index) are left out. Both DIN fonts are required
        // below, and what did load is kept even when the call fails.
        if (f >= 0) din_fonts.push_back(f);
    }
    templates_dir = data_dir + "/plate-templates";
    if (italian_font < 0 || din_fonts.size() != 2) {
        error = "cannot open the plate fonts under " + fonts;
        return false;
    }
    return true;
}

bool make_scene(const scene_options &opt, const background &bg, const scene_resources &res,
                train::sample_rng &rng, scene &out, std::string &error) {
    if (opt.layouts.empty()) {
        error = "no layout";
        return false;
    }
    // `out` is cleared first; if a later step fails it is left partly filled.
    out = scene();
    rgba_image photo;
    if (!load_photo(bg.path, photo, error)) return false;
    plate_plan plan;
    if (!plan_plate(opt, res, rng, plan, error)) return false;

    // Size (note 1).
    const double f = pick(rng, opt.width_factor);
    const double tpl_ch = template_char_height(plan.layout);
    double photo_scale = 1.0, tpl_scale;
    // With a char-height range, the new plate's size is drawn first and the photo is rescaled so
    // the old plate box is 1/f of its width. For layout width 520, tpl_ch 80, char height 20 and f
    // = 1, tpl_scale = 0.25 gives a 130 px plate, and bg.plate.w = 260 gives photo_scale 0.5.
    // Clamping in scale_photo can make this match inexact.
    if (opt.char_height.hi > 0) {
        tpl_scale = pick_log(rng, opt.char_height) / tpl_ch;
        photo_scale = plan.layout.width * tpl_scale / (f * bg.plate.w);
    } else {
        // Without a char-height range the photo is kept, and the plate is sized to f times the old
        // plate's width.
        tpl_scale = f * bg.plate.w / plan.layout.width;
    }
    box plate = bg.plate;
    photo_scale = scale_photo(photo, plate, photo_scale);
    out.img = std::move(photo);

    // The old plate goes (note 2); the new one takes its place.
    cover_box(out.img, grow(plate, 0.1, 0.3), 1.5, rng);
    plate_pose pose = random_pose(opt, rng, plate.x + plate.w * rng.uniform(0.45, 0.55),
                                  plate.y + plate.h * rng.uniform(0.4, 0.6), tpl_scale);
    keep_inside(pose, plan.layout, out.img.w, out.img.h);
    if (!draw_plate(plan, pose, res, rng, out.img, error)) return false;
    add_label(out, plan, pose, "");
    const bool shadow = rng.chance(opt.p_shadow);
    if (shadow) {
        // The shadow is placed from the main label's clipped box.
        shadow_across(out.img, out.labels.front().where, rng);
        out.notes.front() += " shadow";
    }
    // Extras are sized from the main plate's char height in scene pixels.
    if (!add_extra_plates(opt, res, tpl_scale * tpl_ch, rng, out, error)) return false;
    // Runs last, so blur, tone, noise and quality apply alike to the photo and to every pasted
    // plate.
    camera(opt, rng, out);
    char buf[64];
    std::snprintf(buf, sizeof buf, " photo-scale=%.2f", photo_scale);
    // The front note belongs to the main plate because its label was added first.
    out.notes.front() = "bg=" + bg.file + " " + out.notes.front() + buf;
    return true;
}

}  // namespace scenes
