// Synthetic plate scenes (see plate_scene.h).
#include "plate_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plate_photo.h"

namespace train {

namespace {

// Indices 0..21 in make cover all 22 letters.
constexpr const char *letters = "ABCDEFGHJKLMNPRSTVWXYZ";
constexpr const char *digits = "0123456789";
constexpr int scene_w = 800, scene_h = 600;

}  // namespace

// names[k] is the file name of the face loaded as fonts[k].
struct plate_scene_maker::impl {
    glyph_renderer renderer;
    std::vector<int> fonts;
    std::vector<std::string> names;
};

// Names are the part after the last '/'; a path without one keeps its whole text, since npos + 1
// is 0.
plate_scene_maker::plate_scene_maker(const std::vector<std::string> &font_paths) : d_(new impl) {
    for (const std::string &p : font_paths) {
        const int id = d_->renderer.load(p);
        if (id < 0) continue;
        d_->fonts.push_back(id);
        d_->names.push_back(p.substr(p.find_last_of('/') + 1));
    }
}

plate_scene_maker::~plate_scene_maker() = default;

int plate_scene_maker::font_count() const {
    return static_cast<int>(d_->fonts.size());
}

// Letters at positions 0-1 and 5-6 and digits at 2-4, e.g. "AB123CD", spaced into three groups.
// out.font and out.text are already set when drawing fails and false is returned.
bool plate_scene_maker::make(sample_rng &rng, plate_scene &out) const {
    if (d_->fonts.empty()) return false;
    const int fi = rng.range(0, font_count() - 1);
    out.font = d_->names[static_cast<size_t>(fi)];
    out.text.clear();
    for (int k = 0; k < 7; ++k)
        out.text += (k < 2 || k > 4) ? letters[rng.range(0, 21)] : digits[rng.range(0, 9)];
    flat_plate plate;
    if (!draw_flat_plate(d_->renderer, d_->fonts[static_cast<size_t>(fi)], out.text, {1, 4}, rng, plate))
        return false;

    // The scene: a gradient, a car body and some clutter.
    grey_image scene(scene_w, scene_h, 0.0f);
    const double top_v = rng.uniform(60, 230), bottom_v = rng.uniform(40, 200);
    for (int y = 0; y < scene_h; ++y)
        for (int x = 0; x < scene_w; ++x)
            scene.at(x, y) = static_cast<float>(top_v + (bottom_v - top_v) * y / scene_h);
    // A large rectangle of random grey standing for the car body.
    scene.fill(rng.range(50, 200), rng.range(150, 250), rng.range(600, 750), rng.range(450, 590),
               static_cast<float>(rng.uniform(20, 200)));
    // Two to six rectangles of random size and grey.
    for (int k = rng.range(2, 6); k > 0; --k) {
        const int x = rng.range(0, scene_w - 20), y = rng.range(0, scene_h - 20);
        scene.fill(x, y, x + rng.range(10, 200), y + rng.range(5, 60),
                   static_cast<float>(rng.uniform(0, 255)));
    }

    // Plate to scene: perspective along x, shear, scale, rotation, placement.
    plate_pose pose;
    const double char_h = rng.log_uniform(14.0, 46.0);
    // A character height of 32 gives scale 0.5.
    pose.scale = char_h / flat_cap_height;
    pose.angle = rng.clamped_normal(2.0, 5.0) * pi / 180.0;
    pose.shear = rng.clamped_normal(0.04, 0.1);
    pose.persp = rng.uniform(-0.12, 0.12);
    // Half the plate's diagonal in scene pixels, enlarged by 20% plus 4 pixels, bounds where the
    // plate can reach from its centre; a plate that cannot fit across the scene fails.
    const double reach = std::hypot(plate.img.w / 2.0, plate.img.h / 2.0) * pose.scale * 1.2 + 4;
    if (2 * reach >= scene_w) return false;
    pose.cx = rng.uniform(reach, scene_w - reach);
    // Too tall for a random height, the plate is centred vertically.
    pose.cy = 2 * reach < scene_h ? rng.uniform(reach, scene_h - reach) : scene_h / 2.0;
    // The recorded box is the plate's drawn extent, taken before blur and noise.
    const box where = draw_plate(plate, pose, scene);
    out.x0 = where.x0;
    out.y0 = where.y0;
    out.x1 = where.x1;
    out.y1 = where.y1;
    for (int k = rng.range(0, 2); k > 0; --k) blur3(scene);
    add_sensor_noise(scene, rng.uniform(1.0, 7.0), rng);
    out.w = scene_w;
    out.h = scene_h;
    out.px = std::move(scene.px);
    return true;
}

// Fails on encoding, on opening the file, on a short write or on closing; a failed write can leave
// a partial file.
bool write_grey_jpeg(const plate_scene &s, const std::string &path, int quality) {
    grey_image g;
    g.w = s.w;
    g.h = s.h;
    g.px = s.px;
    std::vector<unsigned char> bytes;
    if (!jpeg_encode(g, quality, bytes)) return false;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace train
