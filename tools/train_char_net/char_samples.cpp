// Character samples: rendered symbols, real crops and junk, boxed as the
// reading road boxes them, sampled through the library's grid sampler.
//
// Notes
//   1. Heights are drawn log-uniformly so that the small characters, where
//      the bilinear grid aliases most, are as well represented as large ones.
//   2. Degradations are drawn independently with small probabilities, so most
//      samples carry one or two of them and some are clean.
//   3. Junk windows are exactly W columns wide (the split scans windows of
//      the mean character width) and tight vertically; pieces and blobs are
//      tight on their ink.
#include "char_samples.h"

#include <png.h>

#include <dirent.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ocr/char_grid.h"

namespace train {

namespace {

uint32_t fnv1a(const std::string &s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

std::vector<std::string> list_dir(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool read_png_binary(const std::string &path, bitmap &out) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_GRAY;
    if (img.width == 0 || img.height == 0 || img.width > 4000 || img.height > 4000) {
        png_image_free(&img);
        return false;
    }
    std::vector<uint8_t> grey(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, grey.data(), 0, nullptr)) return false;
    out = bitmap(static_cast<int>(img.width), static_cast<int>(img.height));
    for (size_t i = 0; i < out.px.size(); ++i) out.px[i] = grey[i] < 128;
    return true;
}

render_params draw_params(sample_rng &rng, double height, double d) {
    render_params p;
    p.cap_height = height;
    p.width_scale = 1.0 + d * rng.uniform(-0.15, 0.15);
    p.rotation = d * rng.clamped_normal(1.8, 4.5) * pi / 180.0;
    p.shear = d * rng.clamped_normal(0.04, 0.09);
    // Real binarised plates are mostly bolder than the font.
    p.embolden = d * rng.uniform(-0.03, 0.07);
    p.threshold = 0.5 + d * rng.uniform(-0.13, 0.13);
    p.noise = d * rng.uniform(0.0, 0.2);
    p.offset_x = rng.unit();
    p.offset_y = rng.unit();
    return p;
}

bitmap degrade(bitmap g, sample_rng &rng, double d, int height) {
    if (g.empty() || d <= 0.0) return g;
    auto with_border = [](const bitmap &b) {
        bitmap out(b.w + 4, b.h + 4);
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x) out.set(x + 2, y + 2, b.at(x, y));
        return out;
    };
    g = with_border(g);
    // One pixel is a small change on a large glyph and a third of a stroke on
    // a 12-pixel one: the pixel-sized degradations wait for glyphs of 16 rows
    // and more (the outline emboldening already varies small strokes in
    // proportion).
    const bool pixel_scale = height >= 16;
    if (pixel_scale && rng.chance(0.08 * d))
        g = dilate(g);
    else if (height > 18 && rng.chance(0.10 * d))
        g = erode(g);
    if (pixel_scale && rng.chance(0.06 * d)) break_strokes(g, rng);
    if (height >= 20 && rng.chance(0.15 * d)) flip_speckles(g, rng, 0.04);
    // The reading road keeps only the character's own component.
    g = keep_main_components(g, 0.3);
    if (rng.chance(0.2 * d)) add_spurs(g, rng, rng.range(1, 2));
    g = crop(g, ink_bounds(g));
    if (g.empty()) return g;
    if (rng.chance(0.25 * d)) g = clip_edges(g, rng, std::max(1, height / 14), 1);
    return crop(g, ink_bounds(g));
}

// A degraded glyph that kept most of its ink and its extent.
bool intact(const bitmap &before, const bitmap &after) {
    if (after.empty()) return false;
    return after.ink() >= 0.8 * before.ink() && after.h >= 0.8 * before.h && after.w >= 0.7 * before.w;
}

constexpr int attempts = 4;

double fill_ratio(const bitmap &b) {
    return b.empty() ? 0.0 : static_cast<double>(b.ink()) / (static_cast<double>(b.w) * b.h);
}

void fill_disc(bitmap &b, double cx, double cy, double r, double hole) {
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) {
            const double dd = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (dd <= r && dd >= hole) b.set(x, y, 1);
        }
}

void fill_rect(bitmap &b, int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) b.set(x, y, 1);
}

}  // namespace

int symbol_index(char c) {
    const char *p = std::strchr(symbol_text, c);
    return (p && c) ? static_cast<int>(p - symbol_text) : -1;
}

const std::vector<font_entry> &plate_fonts() {
    // Photographed lines use the plate faces alone, the DIN styles more
    // than their renders do: their wide M and W are the characters the road
    // reads through windows (an Italian plate's are no wider than its
    // other letters).
    static const std::vector<font_entry> fonts = {
        {"italian-plates-1999.ttf", 20.0, 3.0},
        {"din1451-alt.ttf", 1.5, 1.0},
        {"fe-font.ttf", 1.5, 1.0},
        {"din1451-alt-embossed.ttf", 0.7, 0.5},
        {"debian/OSP-DIN.ttf", 1.0, 1.0},
        {"debian/BebasNeue-Regular.otf", 0.6, 0.0},
        {"debian/LiberationSansNarrow-Regular.ttf", 0.25, 0.0},
        {"debian/LiberationSansNarrow-Bold.ttf", 0.4, 0.0},
        {"debian/NimbusSansNarrow-Regular.otf", 0.25, 0.0},
        {"debian/NimbusSansNarrow-Bold.otf", 0.4, 0.0},
        {"debian/DejaVuSansCondensed.ttf", 0.2, 0.0},
        {"debian/DejaVuSansCondensed-Bold.ttf", 0.3, 0.0},
    };
    return fonts;
}

int pick_plate_font(sample_rng &rng, const std::vector<int> &ids, double first_weight, bool photographed) {
    auto weight = [&](size_t k) {
        if (k == 0 && first_weight >= 0.0) return first_weight;
        return photographed ? plate_fonts()[k].photo_weight : plate_fonts()[k].weight;
    };
    double total = 0.0;
    for (size_t k = 0; k < ids.size(); ++k)
        if (ids[k] >= 0) total += weight(k);
    double x = rng.unit() * total;
    for (size_t k = 0; k < ids.size(); ++k) {
        if (ids[k] < 0 || weight(k) <= 0.0) continue;
        x -= weight(k);
        if (x < 0.0) return ids[k];
    }
    for (int id : ids)
        if (id >= 0) return id;
    return -1;
}

std::vector<int> load_plate_fonts(glyph_renderer &r, const std::string &fonts_dir) {
    std::vector<int> ids;
    for (const auto &f : plate_fonts()) ids.push_back(r.load(fonts_dir + "/" + f.file));
    return ids;
}

std::vector<real_crop> load_real_crops(const std::string &chars_dir) {
    std::vector<real_crop> crops;
    for (const std::string &group : list_dir(chars_dir)) {
        const std::string gdir = chars_dir + "/" + group;
        for (const std::string &sym : list_dir(gdir)) {
            if (sym.size() != 1 || symbol_index(sym[0]) < 0) continue;
            for (const std::string &file : list_dir(gdir + "/" + sym)) {
                real_crop c;
                c.group = group;
                c.file = file;
                c.label = symbol_index(sym[0]);
                c.held_out = fnv1a(file) % 5 == 0;
                bitmap raw;
                if (!read_png_binary(gdir + "/" + sym + "/" + file, raw)) continue;
                c.glyph = keep_main_components(raw, 0.25);
                c.glyph = crop(c.glyph, ink_bounds(c.glyph));
                if (c.glyph.empty()) continue;
                crops.push_back(std::move(c));
            }
        }
    }
    return crops;
}

double group_width_ratio(const std::vector<real_crop> &crops, const std::string &group) {
    std::vector<double> r;
    for (const auto &c : crops)
        if (c.group == group && c.glyph.h > 0 && symbol_text[c.label] != '1')
            r.push_back(static_cast<double>(c.glyph.w) / c.glyph.h);
    return middle_half_mean(r, 0.55);
}

bool is_wide(const bitmap &glyph, int mean_width) {
    return mean_width > 0 && glyph.w >= mean_width + (mean_width + 1) / 3;
}

bitmap box_for_plate(const bitmap &g, int mean_width, sample_rng &rng, double d, double wide_window) {
    if (g.empty()) return g;
    if (wide_window > 0.0 && is_wide(g, mean_width) && rng.chance(wide_window)) {
        // The split reads a window at every offset and keeps the one read
        // most confidently, which may be any of them; the end windows (an M
        // without one stem, a W showing one V and a piece of the other) are
        // the ones most like another symbol, so half the windows are ends.
        const int spare = g.w - mean_width;
        const int x0 = rng.chance(0.5) ? (rng.chance(0.5) ? 0 : spare) : rng.range(0, spare);
        return column_window(g, x0, mean_width);
    }
    // Some narrow glyphs fail the road's narrow test and stay tight.
    if (is_narrow(g, mean_width) && !rng.chance(0.15 * d)) return pad_narrow(g, mean_width);
    return g;
}

bitmap render_char_sample(const glyph_renderer &r, int font, int label, sample_rng &rng,
                          const sample_options &opt) {
    if (label < 0 || label >= symbol_count) return bitmap();
    const double height = rng.log_uniform(opt.min_height, opt.max_height);
    // A degradation that tears the glyph apart, eats most of it or floods
    // its counters leaves something no reader could name; such draws are
    // retried milder, and the last attempt is clean.
    const bitmap clean = r.render(font, symbol_text[label], draw_params(rng, height, 0.0), rng);
    if (clean.empty()) return clean;
    const double clean_fill = fill_ratio(clean);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const double d = attempt + 1 == attempts ? 0.0 : opt.degrade * (1.0 - 0.35 * attempt);
        const render_params p = draw_params(rng, height, d);
        const bitmap g = r.render(font, symbol_text[label], p, rng);
        if (g.empty()) return g;
        if (d > 0.0 && count_components(g, 3) > 1) continue;
        const bitmap k = degrade(g, rng, d, static_cast<int>(height));
        if (!intact(g, k)) continue;
        const double fill = fill_ratio(k);
        if (d > 0.0 && (fill > std::min(0.9, clean_fill * 1.45 + 0.04) || fill < clean_fill * 0.55)) continue;
        const double jitter = 1.0 + d * rng.uniform(-0.1, 0.1);
        const int mean_width =
            static_cast<int>(std::lround(r.mean_width_ratio(font) * height * p.width_scale * jitter));
        return box_for_plate(k, mean_width, rng, d, opt.wide_window);
    }
    return bitmap();
}

bitmap real_crop_sample(const real_crop &c, double width_ratio, sample_rng &rng, bool augment) {
    bitmap g = c.glyph;
    if (g.empty()) return g;
    if (augment) {
        const int nh = static_cast<int>(std::lround(rng.log_uniform(12.0, 60.0)));
        const double xs = rng.uniform(0.85, 1.15);
        const int nw = std::max(1, static_cast<int>(std::lround(g.w * xs * nh / g.h)));
        const bitmap scaled = scale_area(g, nw, nh, rng.uniform(0.4, 0.6));
        bitmap k = degrade(scaled, rng, 0.7, nh);
        g = intact(scaled, k) ? k : crop(scaled, ink_bounds(scaled));
        if (g.empty()) return g;
    }
    const int mean_width = static_cast<int>(std::lround(width_ratio * g.h));
    return augment ? box_for_plate(g, mean_width, rng, 1.0, 0.0) : pad_narrow(g, mean_width);
}

bitmap junk_sample(const glyph_renderer &r, int font, sample_rng &rng, const sample_options &opt) {
    const double height = rng.log_uniform(std::max(12, opt.min_height), opt.max_height);
    const int mean_width = std::max(3, static_cast<int>(std::lround(r.mean_width_ratio(font) * height)));
    const int kind = rng.range(0, 9);
    switch (kind) {
        case 0:
        case 1:
        case 2:
        case 3: {
            // A window of the mean width straddling two neighbouring glyphs.
            const render_params p = draw_params(rng, height, opt.degrade);
            const bitmap a = r.render(font, symbol_text[rng.range(0, symbol_count - 1)], p, rng);
            const bitmap b = r.render(font, symbol_text[rng.range(0, symbol_count - 1)], p, rng);
            if (a.empty() || b.empty()) return bitmap();
            const int gap = static_cast<int>(std::lround(height * rng.uniform(0.05, 0.3)));
            const int w = a.w + gap + b.w, h = std::max(a.h, b.h);
            bitmap pair(w, h);
            for (int y = 0; y < a.h; ++y)
                for (int x = 0; x < a.w; ++x) pair.set(x, y + h - a.h, a.at(x, y));
            for (int y = 0; y < b.h; ++y)
                for (int x = 0; x < b.w; ++x) pair.set(x + a.w + gap, y + h - b.h, b.at(x, y));
            const int start = static_cast<int>(std::lround((a.w + gap) * rng.uniform(0.3, 0.72)));
            return column_window(pair, start, mean_width);
        }
        case 4: {
            // A vertical slice of one glyph, as a broken character leaves it.
            const render_params p = draw_params(rng, height, opt.degrade);
            const bitmap a = r.render(font, symbol_text[rng.range(0, symbol_count - 1)], p, rng);
            if (a.empty()) return a;
            const int keep = std::max(2, static_cast<int>(std::lround(a.w * rng.uniform(0.25, 0.5))));
            const bool left = rng.chance(0.5);
            bitmap piece = crop(a, box{left ? 0 : a.w - keep, 0, left ? keep - 1 : a.w - 1, a.h - 1});
            piece = keep_main_components(piece, 0.3);
            return crop(piece, ink_bounds(piece));
        }
        case 5: {
            // A screw head: a disc or a ring.
            const double rad = height * rng.uniform(0.12, 0.35);
            const int s = static_cast<int>(std::ceil(2 * rad)) + 2;
            bitmap b(s, s);
            fill_disc(b, s / 2.0, s / 2.0, rad, rng.chance(0.5) ? rad * rng.uniform(0.3, 0.7) : -1.0);
            if (rng.chance(0.5)) {
                // The slot of the screw.
                const int t = std::max(1, s / 8);
                for (int y = s / 2 - t; y <= s / 2 + t; ++y)
                    for (int x = 0; x < s; ++x) b.set(x, y, 0);
            }
            b = degrade(b, rng, 0.5, s);
            return crop(b, ink_bounds(b));
        }
        case 6: {
            // A dash or a dot.
            const int h = std::max(2, static_cast<int>(std::lround(height * rng.uniform(0.08, 0.2))));
            const int w = std::max(2, static_cast<int>(std::lround(h * rng.uniform(1.0, 5.0))));
            bitmap b(w + 4, h + 4);
            fill_rect(b, 2, 2, w + 1, h + 1);
            b = degrade(b, rng, 1.0, h);
            return crop(b, ink_bounds(b));
        }
        case 7: {
            // A piece of the plate border: a corner or a frame segment.
            const int h = static_cast<int>(std::lround(height * rng.uniform(0.8, 1.4)));
            const int w = std::max(3, static_cast<int>(std::lround(mean_width * rng.uniform(0.8, 2.0))));
            const int t = std::max(1, static_cast<int>(std::lround(height * rng.uniform(0.04, 0.12))));
            bitmap b(w, h);
            const bool top = rng.chance(0.5), left = rng.chance(0.5);
            if (rng.chance(0.8)) fill_rect(b, 0, top ? 0 : h - t, w - 1, top ? t - 1 : h - 1);
            if (rng.chance(0.7)) fill_rect(b, left ? 0 : w - t, 0, left ? t - 1 : w - 1, h - 1);
            if (b.ink() == 0) fill_rect(b, 0, 0, w - 1, t - 1);
            b = degrade(b, rng, 0.7, h);
            return crop(b, ink_bounds(b));
        }
        default: {
            // A blob of noise: a few overlapping discs.
            const int s = std::max(6, static_cast<int>(std::lround(height * rng.uniform(0.3, 1.0))));
            bitmap b(s, static_cast<int>(s * rng.uniform(0.8, 2.0)));
            const int n = rng.range(2, 6);
            for (int k = 0; k < n; ++k)
                fill_disc(b, rng.uniform(0, b.w), rng.uniform(0, b.h), s * rng.uniform(0.1, 0.3), -1.0);
            b = keep_main_components(b, 0.0);
            return crop(b, ink_bounds(b));
        }
    }
}

bool grid_of(const bitmap &b, float *grid) {
    if (b.empty() || b.w < 1 || b.h < 1) return false;
    const std::vector<uint16_t> grey = to_grey(b);
    if (anpr::sample_char_grid(grey.data(), b.h, b.w, 0, b.w - 1, 0, b.h - 1, grid, 0, anpr::char_grid_rows,
                               anpr::char_grid_cols) != anpr::grid_ok)
        return false;
    return anpr::count_inked_cells(grid, grid_cells) >= 11;
}

void write_contact_sheet(const std::string &path, const std::vector<const float *> &grids, int per_row) {
    if (grids.empty() || per_row <= 0) return;
    const int cw = 11 * 2 + 2, ch = 22 * 2 + 2;
    const int rows = (static_cast<int>(grids.size()) + per_row - 1) / per_row;
    const int W = per_row * cw, H = rows * ch;
    std::vector<uint8_t> img(static_cast<size_t>(W) * H, 128);
    for (size_t k = 0; k < grids.size(); ++k) {
        const int ox = static_cast<int>(k % per_row) * cw + 1, oy = static_cast<int>(k / per_row) * ch + 1;
        for (int y = 0; y < 44; ++y)
            for (int x = 0; x < 22; ++x)
                img[static_cast<size_t>(oy + y) * W + ox + x] =
                    static_cast<uint8_t>(255 - std::lround(255 * grids[k][(y / 2) * 11 + x / 2]));
    }
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fprintf(f, "P5\n%d %d\n255\n", W, H);
        std::fwrite(img.data(), 1, img.size(), f);
        std::fclose(f);
    }
}

}  // namespace train
