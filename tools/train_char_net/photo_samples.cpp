// Characters cut from photographed plates (see photo_samples.h).
//
// Steps of photo_char_samples
//   1. A line of 4 to 8 random symbols, sometimes split into groups.
//   2. The photograph: pose, background, blur, noise, JPEG.
//   3. Binarisation: background subtraction (mostly) or a global threshold.
//   4. Each character's component, cut and boxed as the road does.
#include "photo_samples.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "plate_photo.h"

namespace train {

namespace {

// The residual pose of a plate the road has already turned upright: the
// road rotates by the plate's tilt and shears strokes upright, so what is
// left is a few degrees.
plate_pose residual_pose(double cap, sample_rng &rng) {
    plate_pose pose;
    pose.scale = cap / flat_cap_height;
    pose.angle = rng.clamped_normal(1.5, 4.0) * pi / 180.0;
    pose.shear = rng.clamped_normal(0.035, 0.09);
    pose.persp = rng.uniform(-0.05, 0.05);
    return pose;
}

// A picture holding the whole plate with a margin round it; sets the pose's
// centre.
grey_image picture_for(const flat_plate &plate, plate_pose &pose, double margin, sample_rng &rng) {
    pose.cx = pose.cy = 0.0;
    double x0, y0, x1, y1;
    mapped_bounds(plate, pose, box{0, 0, plate.img.w - 1, plate.img.h - 1}, x0, y0, x1, y1);
    pose.cx = margin - x0;
    pose.cy = margin - y0;
    return grey_image(static_cast<int>(std::ceil(x1 - x0 + 2 * margin)),
                      static_cast<int>(std::ceil(y1 - y0 + 2 * margin)),
                      static_cast<float>(rng.uniform(20, 220)));
}

bitmap binarize(const grey_image &pic, const flat_plate &plate, double cap, sample_rng &rng) {
    if (rng.chance(0.25)) return binarize_otsu(pic);
    // The road subtracts a box mean of about half the character height and
    // keeps what is darker than it by a level; levels differ per attempt.
    const int radius = std::max(2, static_cast<int>(std::lround(cap * rng.uniform(0.4, 0.8))));
    return binarize_mean_offset(pic, radius, (plate.paper - plate.ink) * rng.uniform(0.12, 0.45));
}

// The ink of component `id` inside `b` (blank outside the picture).
bitmap component_in(const bitmap &ink, const std::vector<int> &label, int id, const box &b) {
    bitmap out(b.width(), b.height());
    for (int y = std::max(0, b.y0); y <= std::min(ink.h - 1, b.y1); ++y)
        for (int x = std::max(0, b.x0); x <= std::min(ink.w - 1, b.x1); ++x)
            if (label[static_cast<size_t>(y) * ink.w + x] == id) out.set(x - b.x0, y - b.y0, 1);
    return out;
}

// Cuts character `where` out of the labelled picture; empty when
// binarisation broke it into pieces or ate it away.
bitmap cut_character(const bitmap &ink, const std::vector<int> &label, const box &where, int clean_ink,
                     int mean_width, double cap, sample_rng &rng, const photo_options &opt) {
    std::map<int, int> under;
    for (int y = std::max(0, where.y0); y <= std::min(ink.h - 1, where.y1); ++y)
        for (int x = std::max(0, where.x0); x <= std::min(ink.w - 1, where.x1); ++x) {
            const int id = label[static_cast<size_t>(y) * ink.w + x];
            if (id >= 0) ++under[id];
        }
    int main = -1, most = 0, total = 0;
    for (const auto &kv : under) {
        total += kv.second;
        if (kv.second > most) main = kv.first, most = kv.second;
    }
    if (main < 0 || most < 0.75 * total) return bitmap();
    if (clean_ink > 0 && (most < 0.6 * clean_ink || most > 1.5 * clean_ink)) return bitmap();
    box own{ink.w, ink.h, -1, -1};
    for (int y = 0; y < ink.h; ++y)
        for (int x = 0; x < ink.w; ++x)
            if (label[static_cast<size_t>(y) * ink.w + x] == main) {
                own.x0 = std::min(own.x0, x), own.x1 = std::max(own.x1, x);
                own.y0 = std::min(own.y0, y), own.y1 = std::max(own.y1, y);
            }
    const int slack = std::max(2, static_cast<int>(std::lround(0.2 * cap)));
    const bool merged_rows = own.y0 < where.y0 - slack || own.y1 > where.y1 + slack;
    const bool merged_cols = own.x0 < where.x0 - slack || own.x1 > where.x1 + slack;
    if (merged_rows) {
        // Clipped to the plate's lines.
        own.y0 = std::max(own.y0, where.y0 - 1);
        own.y1 = std::min(own.y1, where.y1 + 1);
    }
    bitmap g;
    if (merged_cols) {
        // Split as a merged blob: the window of the mean width over the
        // character.
        const int x0 = (where.x0 + where.x1 + 1 - mean_width) / 2 + rng.range(-1, 1);
        g = column_window(component_in(ink, label, main, box{x0, own.y0, x0 + mean_width - 1, own.y1}), 0,
                          mean_width);
    } else {
        g = component_in(ink, label, main, own);
        // Now and then the road's trimming takes an edge row or column.
        if (rng.chance(opt.edge_trim)) g = clip_edges(g, rng, std::max(1, static_cast<int>(cap / 14)), 1);
        g = crop(g, ink_bounds(g));
        if (g.h >= 0.6 * where.height()) g = box_for_plate(g, mean_width, rng, 1.0, opt.wide_window);
    }
    return g.empty() || g.h < 0.6 * where.height() ? bitmap() : g;
}

}  // namespace

std::vector<bitmap> cut_characters(const bitmap &ink, const std::vector<box> &where,
                                   const std::vector<int> &clean_ink, int mean_width, double cap,
                                   sample_rng &rng, const photo_options &opt) {
    std::vector<int> label;
    label_components(ink, label);
    std::vector<bitmap> out;
    for (size_t k = 0; k < where.size(); ++k)
        out.push_back(cut_character(ink, label, where[k], k < clean_ink.size() ? clean_ink[k] : 0, mean_width,
                                    cap, rng, opt));
    return out;
}

std::vector<photo_char> photo_char_samples(const glyph_renderer &r, int font, sample_rng &rng,
                                           const photo_options &opt) {
    std::vector<photo_char> out;
    // 1. The line.
    const int n = rng.range(4, 8);
    std::string text;
    std::vector<int> group_ends;
    for (int k = 0; k < n; ++k) {
        text += symbol_text[rng.range(0, symbol_count - 1)];
        if (k + 1 < n && rng.chance(0.25)) group_ends.push_back(k);
    }
    for (char c : text)
        if (!r.has_symbol(font, c)) return out;
    flat_plate plate;
    if (!draw_flat_plate(r, font, text, group_ends, rng, plate)) return out;

    // 2. The photograph.
    const double cap = rng.log_uniform(opt.min_height, opt.max_height);
    plate_pose pose = residual_pose(cap, rng);
    grey_image pic = picture_for(plate, pose, std::max(4.0, 0.6 * cap), rng);
    draw_plate(plate, pose, pic);
    const bitmap clean = binarize_at(pic, (plate.paper + plate.ink) / 2.0);
    const int blurs = rng.chance(0.4) ? 0 : rng.chance(0.7) ? 1 : 2;
    for (int k = 0; k < blurs; ++k) blur3(pic);
    add_sensor_noise(pic, rng.uniform(1.0, 6.0), rng);
    if (!jpeg_round_trip(pic, rng.range(40, 95))) return out;

    // 3. Binarisation.
    const bitmap ink = binarize(pic, plate, cap, rng);

    // 4. The characters.
    std::vector<box> where;
    std::vector<int> clean_ink;
    std::vector<double> widths;
    for (size_t k = 0; k < text.size(); ++k) {
        if (plate.chars[k].empty()) return out;
        where.push_back(plate_box_in_picture(plate, pose, plate.chars[k], pic.w, pic.h));
        clean_ink.push_back(crop(clean, where.back()).ink());
        if (text[k] != '1') widths.push_back(where.back().width());
    }
    const int mean_width = static_cast<int>(std::lround(middle_half_mean(widths, where[0].width())));
    const std::vector<bitmap> cut = cut_characters(ink, where, clean_ink, mean_width, cap, rng, opt);
    for (size_t k = 0; k < text.size(); ++k) {
        if (cut[k].empty()) continue;
        photo_char c;
        c.label = symbol_index(text[k]);
        c.height = static_cast<int>(std::lround(cap));
        c.glyph = cut[k];
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace train
