// Speed-limit discs beside real plates (see sign_scene.h).
#include "sign_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scene_compose.h"

namespace scenes {

namespace {

using anpr::eval::box;

// Used only to turn the tilt option from degrees into radians and the angle back into degrees for
// the note.
constexpr double pi = 3.14159265358979323846;
// keep_sign_backgrounds compares each background's layout string with this literal by content, and
// only exact matches are kept.
constexpr const char *italian_layout = "AA999AA";
// The range draws a count of tens that plan_disc multiplies by 10, so every value is a multiple of
// ten.
constexpr int min_value_tens = 3, max_value_tens = 13;  // 30 .. 130
// Factors on the plate's character height (sign_plate_char_share times the labelled box height)
// that give the digit height.
constexpr double digit_share_lo = 0.8, digit_share_hi = 1.4;
constexpr double face_lo = 0.9, face_hi = 1.1;    // face radius / digit height
constexpr double ring_lo = 0.22, ring_hi = 0.30;  // ring width / face radius
constexpr double rim_share = 0.05;                // rim width / ring's outer radius
constexpr double rim_chance = 0.7;
constexpr double digit_gap = 0.10;          // of the digit height
constexpr double digits_fit = 1.55;         // widest digit row, in face radii
constexpr double clear_of_plate = 0.10;     // plate widths between plate and disc
constexpr double farthest = 2.5;            // plate widths, centre to centre
constexpr double above = 2.0, below = 0.5;  // disc radii from the plate's middle
// Caps the flat disc at about this many pixels across, though never below one flat pixel per scene
// pixel; see the clamp in make_sign_scene.
constexpr double max_flat_side = 900.0;     // flat pixels across the disc
constexpr double flat_oversample = 3.0;
// Passed to paste_plate as its subsample count.
constexpr int subsamples = 3;

// The font the digits are drawn in: DIN 1451 (the second of the DIN / FE
// faces scene_resources opens).
int digit_font(const scene_resources &res) {
    // din_fonts must hold at least one face, since back() is taken without a check.
    return res.din_fonts.back();
}

// Where the disc's centre may go on one side: the farthest distance from the
// plate's centre that keeps the disc in the picture, or -1.
double room_on_side(double side, double pcx, double r, int w) {
    // For the right side, this is the distance the centre may move before the disc's edge reaches
    // w-2; for the left, before it reaches 1. It is negative when there is no room at all.
    // Example: w=1000, pcx=800, r=60 gives right 938-800=138 and left 800-61=739.
    return side > 0 ? (w - 2.0 - r) - pcx : pcx - (1.0 + r);
}

// snprintf truncates to the 160-byte buffer, so an over-long note is cut rather than overflowing.
std::string disc_note(const disc_plan &d, double plate_char_height) {
    char buf[160];
    std::snprintf(buf, sizeof buf, " sign=%d digits=%.1f ratio=%.2f side=%s tilt=%.1f blur=%.2f", d.value,
                  d.digit_height, d.digit_height / plate_char_height, d.side > 0 ? "right" : "left",
                  d.angle * 180.0 / pi, d.blur);
    return buf;
}

}  // namespace

// Matching entries are moved into a fresh vector, which is then swapped in, so the caller keeps
// them in their old order and the rest are dropped. error is touched only when nothing is left.
bool keep_sign_backgrounds(std::vector<background> &backgrounds, std::string &error) {
    std::vector<background> kept;
    for (background &b : backgrounds)
        if (b.layout == italian_layout) kept.push_back(std::move(b));
    backgrounds.swap(kept);
    if (backgrounds.empty()) error = "no photo with an Italian plate for the sign scenes";
    return !backgrounds.empty();
}

// Every random draw happens before the fit test, in a fixed order. A given generator state
// therefore always yields the same plan, and a failed plan still consumes its draws.
bool plan_disc(const scene_options &opt, const box &plate, int w, int h, train::sample_rng &rng,
               disc_plan &out) {
    disc_plan d;
    d.value = 10 * rng.range(min_value_tens, max_value_tens);
    // Example: a 44-pixel box gives 28-pixel characters, so digits of 22.4 to 39.2 pixels.
    d.digit_height = sign_plate_char_share * plate.h * rng.uniform(digit_share_lo, digit_share_hi);
    d.face_radius = d.digit_height * rng.uniform(face_lo, face_hi);
    d.ring_width = d.face_radius * rng.uniform(ring_lo, ring_hi);
    d.rim_width = rng.chance(rim_chance) ? (d.face_radius + d.ring_width) * rim_share : 0.0;
    // opt.tilt is in degrees; the angle is stored in radians.
    d.angle = rng.uniform(-opt.tilt, opt.tilt) * pi / 180.0;
    d.gain = rng.uniform(0.55, 1.1);
    d.gamma = rng.uniform(0.8, 1.25);
    d.blur = rng.uniform(0.0, opt.blur);

    const double r = d.outer_radius();
    const double pcx = plate.x + plate.w / 2.0, pcy = plate.y + plate.h / 2.0;
    // Example: plate.w=200 and r=40 give 100+40+20=160 pixels, centre to centre.
    const double nearest = plate.w / 2.0 + r + clear_of_plate * plate.w;
    d.side = rng.chance(0.5) ? 1.0 : -1.0;
    // The max keeps the range valid when a large disc makes nearest exceed 2.5 plate widths; the
    // draw then returns nearest.
    const double wanted = rng.uniform(nearest, std::max(nearest, farthest * plate.w));
    if (room_on_side(d.side, pcx, r, w) < nearest) d.side = -d.side;  // note 4
    const double room = room_on_side(d.side, pcx, r, w);
    // The height test guarantees 1+r <= h-2-r, which std::clamp below needs as its lower and upper
    // bound.
    if (room < nearest || h < 2.0 * r + 3.0) return false;
    // The distance is shortened to the room available on the chosen side.
    d.cx = pcx + d.side * std::min(wanted, room);
    // The offset runs from -2r (upward, since y grows down) to +0.5r, and is then clamped to keep
    // the whole disc inside the picture.
    d.cy = std::clamp(pcy + rng.uniform(-above, below) * r, 1.0 + r, h - 2.0 - r);
    out = d;
    return true;
}

bool render_flat_disc(const disc_plan &d, double scale, const scene_resources &res, train::sample_rng &rng,
                      flat_plate &out, std::string &error) {
    const double r = d.outer_radius();
    // s is recomputed from the rounded side so that the disc fills the square exactly. Example:
    // r=40, scale=3 gives side=240 and s=3.
    const int side = std::max(1, static_cast<int>(std::ceil(2.0 * r * scale)));
    rgba_image img(side, side);
    const double s = side / (2.0 * r);  // flat pixels per scene pixel
    const float white = static_cast<float>(rng.uniform(215, 250));
    const rgba red{static_cast<float>(rng.uniform(170, 225)), static_cast<float>(rng.uniform(15, 50)),
                   static_cast<float>(rng.uniform(20, 55)), 1.f};
    const double face = d.face_radius * s, ring = (d.face_radius + d.ring_width) * s;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double dist = std::hypot(x + 0.5 - r * s, y + 0.5 - r * s);
            // Alpha is 1 inside the outer radius, 0 outside, and falls linearly over about one
            // flat pixel at the edge.
            const float a = static_cast<float>(std::clamp(r * s - dist + 0.5, 0.0, 1.0));
            // White is used inside the face and beyond the ring (the rim), red in between.
            rgba p = dist < face || dist >= ring ? rgba{white, white, white, 1.f} : red;
            p.a = a;
            img.at(x, y) = p;
        }

    // The digits, centred on the face (note 3).
    plate_look look;
    look.font = digit_font(res);
    look.ink = static_cast<float>(rng.uniform(10, 40));
    look.embolden = rng.uniform(-0.01, 0.03);
    const std::string digits = std::to_string(d.value);
    const int n = static_cast<int>(digits.size());
    // Digit sizes are in scene pixels and relative to the disc square, whose centre is (r, r);
    // draw_glyph converts them with s.
    double cw = res.renderer.mean_width_ratio(look.font) * d.digit_height;
    double gap = digit_gap * d.digit_height;
    const double row = n * cw + (n - 1) * gap, room = digits_fit * d.face_radius;
    // Width and gap shrink by the same factor so the row fits exactly. Example: digit height 30,
    // face 30, width ratio 0.5 gives cw=15 and gap=3; three digits make a row of 51 against room
    // of 46.5, so both scale by 0.912.
    if (row > room) cw *= room / row, gap *= room / row;
    const double x0 = r - (n * cw + (n - 1) * gap) / 2.0, y0 = r - d.digit_height / 2.0;
    for (int k = 0; k < n; ++k) {
        const char_box b{x0 + k * (cw + gap), y0, cw, d.digit_height};
        if (!draw_glyph(digits[static_cast<size_t>(k)], b, look, s, res.renderer, rng, img)) {
            error = "the DIN font has no digit " + digits.substr(static_cast<size_t>(k), 1);
            return false;
        }
    }
    // Tone and blur apply to the disc alone. Blur comes after tone, and d.blur is in scene pixels,
    // so it is multiplied by s.
    adjust_tone(img, d.gain, d.gamma, 1.0);
    gaussian_blur(img, d.blur * s);
    out.img = std::move(img);
    out.width = out.height = 2.0 * r;
    return true;
}

bool make_sign_scene(const scene_options &opt, const background &bg, const scene_resources &res,
                     train::sample_rng &rng, scene &out, std::string &error) {
    // The reset clears the labels and notes of any earlier scene held in out.
    out = scene();
    rgba_image photo;
    if (!load_photo(bg.path, photo, error)) return false;
    box plate = bg.plate;
    double photo_scale = 1.0;
    // Example: a 44-pixel box implies 28-pixel characters; a picked height of 14 asks for a factor
    // of 0.5. scale_photo also rescales plate, which plan_disc then uses.
    if (opt.char_height.hi > 0)  // note 5
        photo_scale =
            scale_photo(photo, plate, pick_log(rng, opt.char_height) / (sign_plate_char_share * bg.plate.h));
    out.img = std::move(photo);

    disc_plan d;
    if (!plan_disc(opt, plate, out.img.w, out.img.h, rng, d)) {
        error = "no room for a sign beside the plate of " + bg.file;
        return false;
    }
    // Example: outer radius 50 gives 900/100=9, clamped to 3; radius 600 gives 0.75, raised to 1.
    const double flat_scale = std::clamp(max_flat_side / (2.0 * d.outer_radius()), 1.0, flat_oversample);
    flat_plate flat;
    if (!render_flat_disc(d, flat_scale, res, rng, flat, error)) return false;
    plate_pose pose;
    pose.cx = d.cx, pose.cy = d.cy, pose.angle = d.angle;
    const homography m = pose_map(pose, flat.width, flat.height);
    paste_plate(out.img, flat, m, subsamples);

    anpr::eval::label plate_label;
    plate_label.text = bg.text;
    plate_label.layout = bg.layout;
    plate_label.where = plate;
    anpr::eval::label sign_label;
    sign_label.text = "MS" + std::to_string(d.value);
    sign_label.layout = sign_label_layout;
    // The sign box is the whole warped template, found through the same map m used for pasting.
    sign_label.where = warped_box(m, flat.width, flat.height, out.img.w, out.img.h);
    out.labels = {plate_label, sign_label};
    char scale_note[48];
    std::snprintf(scale_note, sizeof scale_note, " photo-scale=%.2f", photo_scale);
    // There is one note per label, in the same order as out.labels.
    out.notes = {"bg=" + bg.file + scale_note,
                 "bg=" + bg.file + disc_note(d, sign_plate_char_share * plate.h)};
    out.jpeg_quality = static_cast<int>(std::lround(pick(rng, opt.jpeg_quality)));
    return true;
}

}  // namespace scenes
