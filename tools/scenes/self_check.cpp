// The kit's check of its geometry (see self_check.h).
#include "self_check.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "scene_compose.h"
#include "scene_maker.h"
#include "scene_sets.h"

namespace scenes {

namespace {

using anpr::eval::box;

// Prints one line per check and counts the failures; a skip is printed but neither passes nor
// fails.
struct checker {
    std::ostream &out;
    int failures = 0;
    void check(bool ok, const std::string &what) {
        out << (ok ? "ok    " : "FAIL  ") << what << "\n";
        if (!ok) ++failures;
    }
    void skip(const std::string &what) { out << "skip  " << what << "\n"; }
};

struct pose_case {
    const char *name;
    // The angle is in degrees here; pose_of turns it into the radians that plate_pose holds.
    double angle_deg, shear, keystone_x, keystone_y, scale;
};

// Poses at the edges of what the sets use.
const pose_case pose_cases[] = {
    {"level", 0.0, 0.0, 0.0, 0.0, 1.0},      {"tilt +15", 15.0, 0.0, 0.0, 0.0, 1.3},
    {"tilt -15", -15.0, 0.1, 0.0, 0.0, 0.7}, {"shear and keystone", 4.0, -0.15, 0.2, 0.1, 1.0},
    {"small", -7.0, 0.05, -0.1, 0.03, 0.36}, {"large", 9.0, 0.0, 0.06, -0.03, 2.9},
};

plate_pose pose_of(const pose_case &c, double cx, double cy) {
    plate_pose p;
    p.cx = cx, p.cy = cy, p.scale = c.scale;
    p.angle = c.angle_deg * 3.14159265358979323846 / 180.0;
    p.shear = c.shear, p.keystone_x = c.keystone_x, p.keystone_y = c.keystone_y;
    return p;
}

void check_inverse(checker &ck) {
    for (const pose_case &c : pose_cases) {
        // A 200 by 44 plate centred at (210, 140).
        const homography h = pose_map(pose_of(c, 210.0, 140.0), 200.0, 44.0), back = h.inverse();
        double worst = 0.0;
        // Nine points (the corners, points on the edges and an inner point) so that each part of
        // the plate is tried.
        for (double u : {0.0, 37.5, 200.0})
            for (double v : {0.0, 21.0, 44.0}) {
                double x, y, u2, v2;
                // A point that the map or its inverse cannot send anywhere counts as a failure,
                // through a huge error.
                if (!h.apply(u, v, x, y) || !back.apply(x, y, u2, v2)) worst = 1e9;
                worst = std::max(worst, std::hypot(u2 - u, v2 - v));
            }
        // A limit of 1e-6 pixels leaves room only for rounding error.
        ck.check(worst < 1e-6, std::string("map and inverse agree: ") + c.name);
    }
}

// A flat plate without fonts: a light ground and a darker bar where text
// goes, both far enough above the scene's grey 128 that no blend of them can
// pass for an unpainted pixel.
flat_plate test_plate() {
    flat_plate p;
    p.width = 200, p.height = 44;
    // The picture is three times the plate's 200 by 44 size on each axis, the same 3 that is
    // passed to paste_plate below; the bar spans x 75..525 and y 24..108 of it.
    p.img = rgba_image(600, 132, rgba{240.f, 240.f, 240.f, 1.f});
    for (int y = 24; y < 108; ++y)
        for (int x = 75; x < 525; ++x) p.img.at(x, y) = rgba{180.f, 180.f, 180.f, 1.f};
    return p;
}

// True when the whole pixel (x, y) maps inside the plate's outline.
bool pixel_inside_plate(const homography &back, int x, int y, double width, double height) {
    // k walks the four corners of the pixel square: bit 0 adds one to x and bit 1 adds one to y.
    for (int k = 0; k < 4; ++k) {
        double u, v;
        if (!back.apply(x + (k & 1), y + (k >> 1), u, v) || u < 0 || v < 0 || u > width || v > height)
            return false;
    }
    return true;
}

void check_box_holds_paste(checker &ck) {
    const flat_plate plate = test_plate();
    for (const pose_case &c : pose_cases) {
        // A uniform grey ground, so any pixel whose red value moved by half a level or more was
        // painted by the paste.
        rgba_image scene(640, 400, rgba{128.f, 128.f, 128.f, 1.f});
        const homography h = pose_map(pose_of(c, 320.0, 200.0), plate.width, plate.height);
        paste_plate(scene, plate, h, 3);
        const box b = warped_box(h, plate.width, plate.height, scene.w, scene.h);
        const homography back = h.inverse();
        // Every pixel the plate covers whole is painted (found without the
        // box), and every painted pixel lies in the box.
        int outside = 0, missed = 0, x0 = scene.w, y0 = scene.h, x1 = -1, y1 = -1;
        for (int y = 0; y < scene.h; ++y)
            for (int x = 0; x < scene.w; ++x) {
                const bool changed = std::fabs(scene.at(x, y).r - 128.f) >= 0.5f;
                if (!changed) {
                    if (pixel_inside_plate(back, x, y, plate.width, plate.height)) ++missed;
                    continue;
                }
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                if (x < b.x || y < b.y || x >= b.x + b.w || y >= b.y + b.h) ++outside;
            }
        // The painted extent must come within 2 pixels of every box edge, so a box that is merely
        // large fails; x1 of -1 means nothing was painted, which fails too.
        const bool tight =
            x1 >= 0 && x0 - b.x <= 2 && y0 - b.y <= 2 && b.x + b.w - 1 - x1 <= 2 && b.y + b.h - 1 - y1 <= 2;
        ck.check(outside == 0 && missed == 0 && tight,
                 std::string("labelled box holds the whole pasted plate, tightly: ") + c.name);
    }
    // A positive angle turns the plate counter-clockwise on the screen: its
    // right end rises.
    double xl, yl, xr, yr;
    // pose_cases[1] is the +15 degree case; screen y grows downward, so a rising right end has the
    // smaller y, and the 10-pixel margin keeps a near-level result from passing.
    const homography h = pose_map(pose_of(pose_cases[1], 320.0, 200.0), plate.width, plate.height);
    ck.check(h.apply(0.0, 22.0, xl, yl) && h.apply(200.0, 22.0, xr, yr) && yr < yl - 10.0 && xr > xl,
             "a positive tilt raises the plate's right end");
}

void check_layouts(checker &ck) {
    std::vector<plate_layout> layouts;
    // A layout that find_layout cannot make is simply left out; the count of 7 below (3 named
    // layouts and 4 DIN patterns) then shows the loss.
    for (const char *name : {"it", "moto", "square"}) {
        plate_layout l;
        if (find_layout(name, l)) layouts.push_back(l);
    }
    for (const char *pattern : {"AA 999 AA", "AA-999-AA", "AAA 9999", "A 99999999 A"}) {
        plate_layout l;
        if (make_din_layout(pattern, 0.62, true, true, l)) layouts.push_back(l);
    }
    ck.check(layouts.size() == 7, "every layout is made");
    for (const plate_layout &l : layouts) {
        bool ok = !l.boxes.empty();
        for (size_t i = 0; i < l.boxes.size(); ++i) {
            const char_box &b = l.boxes[i];
            ok = ok && b.x >= 0 && b.y >= 0 && b.x + b.w <= l.width && b.y + b.h <= l.height;
            for (size_t j = 0; j < i; ++j) {
                const char_box &o = l.boxes[j];
                // Two axis-aligned boxes are apart when one lies wholly to the left of, right of,
                // above or below the other; boxes that only touch at an edge count as apart.
                ok = ok && (b.x >= o.x + o.w || o.x >= b.x + b.w || b.y >= o.y + o.h || o.y >= b.y + b.h);
            }
        }
        // A fixed seed keeps the drawn text the same from run to run.
        train::sample_rng rng(7, 0, 0);
        const std::string text = random_text(l, rng);
        bool follows = true;
        size_t k = 0;
        // Only A and 9 stand for characters of the text; spaces and dashes in the pattern take
        // none, so k indexes the text, and ending with k equal to its length rules out extra
        // characters.
        for (char c : l.pattern) {
            if (c != 'A' && c != '9') continue;
            const std::string set = c == 'A' ? plate_letters : plate_digits;
            follows = follows && k < text.size() && set.find(text[k]) != std::string::npos;
            ++k;
        }
        ck.check(
            ok && follows && k == text.size(),
            "boxes inside the plate, apart, text follows the pattern: " + l.name + " \"" + l.pattern + "\"");
    }
    plate_layout bad;
    // A pattern with letters other than A or digits other than 9 must be refused, and so must the
    // empty pattern.
    ck.check(
        !make_din_layout("AB 123", 0.5, false, false, bad) && !make_din_layout("", 0.5, false, false, bad),
        "a pattern of other symbols is refused");
}

void check_split(checker &ck) {
    // Pinned: a change of the hash would move photos between dev and test.
    struct pin {
        const char *file;
        split which;
    };
    const pin pins[] = {{"eu1.jpg", split::test},
                        {"eu2.jpg", split::dev},
                        {"eu10.jpg", split::test},
                        {"eu11.jpg", split::dev}};
    bool ok = true;
    for (const pin &p : pins) ok = ok && split_of(p.file) == p.which;
    ck.check(ok, "the dev/test split of pinned file names");
}

void check_same_scene(checker &ck, const std::string &data_dir) {
    namespace fs = std::filesystem;
    std::vector<background> backgrounds;
    std::string error;
    scene_resources res;
    // Without the photo folder, a readable dev split or the fonts, the check is skipped rather
    // than failed.
    if (!fs::is_directory(data_dir + "/photos/eu") ||
        !read_backgrounds(data_dir + "/photos/eu", split::dev, backgrounds, error) ||
        !res.open(data_dir, error)) {
        ck.skip("the same generator gives the same scene (no shared data)");
        return;
    }
    scene_options opt;
    opt.layouts = {"it", "moto", "din"};
    // Variations at a half share and always two extra plates send one scene down many branches of
    // make_scene, and so through many generator draws.
    opt.p_shadow = opt.p_separator = opt.p_white_on_black = 0.5;
    opt.extra_plates = 2;
    opt.p_extra = 1.0;
    scene a, b;
    // Two generators with identical seed, stream and index must drive identical scenes.
    train::sample_rng ra(3, 0, 5), rb(3, 0, 5);
    const bool made = make_scene(opt, backgrounds.front(), res, ra, a, error) &&
                      make_scene(opt, backgrounds.front(), res, rb, b, error);
    bool same = made && a.img.w == b.img.w && a.img.h == b.img.h && a.labels.size() == b.labels.size();
    // Pixels are compared on the red channel only; the loop stops at the first difference.
    for (size_t i = 0; same && i < a.img.px.size(); ++i) same = a.img.px[i].r == b.img.px[i].r;
    // A scene with no label fails this check too.
    bool inside = made && !a.labels.empty();
    for (const anpr::eval::label &l : a.labels)
        inside = inside && l.where.w > 0 && l.where.h > 0 && l.where.x + l.where.w <= a.img.w &&
                 l.where.y + l.where.h <= a.img.h;
    ck.check(same, "the same generator gives the same scene" + (made ? std::string() : ": " + error));
    ck.check(inside, "every label of a scene with extra plates lies in the picture");
}

}  // namespace

int self_check(const std::string &data_dir, std::ostream &out) {
    checker ck{out};
    check_inverse(ck);
    check_box_holds_paste(ck);
    check_layouts(ck);
    check_split(ck);
    check_same_scene(ck, data_dir);
    out << (ck.failures ? "self-check FAILED: " + std::to_string(ck.failures) + " check(s)\n"
                        : std::string("self-check passed\n"));
    // The exit status is 1 when any check failed; skipped checks do not count.
    return ck.failures ? 1 : 0;
}

}  // namespace scenes
