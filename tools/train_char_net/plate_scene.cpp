// Synthetic plate scenes (see plate_scene.h).
#include "plate_scene.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace train {

namespace {

constexpr const char *letters = "ABCDEFGHJKLMNPRSTVWXYZ";
constexpr const char *digits = "0123456789";
constexpr double flat_cap = 64.0;  // cap height of the flat plate, pixels
constexpr double pi = 3.14159265358979;

struct grey {
    int w = 0, h = 0;
    std::vector<float> px;
    grey(int w_, int h_, float v) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_, v) {}
    float &at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    float get(int x, int y) const {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return px[static_cast<size_t>(y) * w + x];
    }
    float bilinear(double x, double y) const {
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const float fx = static_cast<float>(x - x0), fy = static_cast<float>(y - y0);
        return (get(x0, y0) * (1 - fx) + get(x0 + 1, y0) * fx) * (1 - fy) +
               (get(x0, y0 + 1) * (1 - fx) + get(x0 + 1, y0 + 1) * fx) * fy;
    }
};

void fill(grey &g, int x0, int y0, int x1, int y1, float v) {
    for (int y = std::max(0, y0); y < std::min(g.h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(g.w, x1); ++x) g.at(x, y) = v;
}

void blur3(std::vector<float> &px, int w, int h) {
    const std::vector<float> c = px;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            float s = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    s += c[static_cast<size_t>(y + dy) * w + x + dx] * (dx == 0 && dy == 0 ? 4.0f : 1.0f);
            px[static_cast<size_t>(y) * w + x] = s / 12.0f;
        }
}

}  // namespace

struct plate_scene_maker::impl {
    FT_Library lib = nullptr;
    std::vector<FT_Face> faces;
    std::vector<std::string> names;
};

plate_scene_maker::plate_scene_maker(const std::vector<std::string> &font_paths) : d_(new impl) {
    if (FT_Init_FreeType(&d_->lib) != 0) return;
    for (const std::string &p : font_paths) {
        FT_Face f = nullptr;
        if (FT_New_Face(d_->lib, p.c_str(), 0, &f) != 0) continue;
        d_->faces.push_back(f);
        d_->names.push_back(p.substr(p.find_last_of('/') + 1));
    }
}

plate_scene_maker::~plate_scene_maker() {
    for (FT_Face f : d_->faces) FT_Done_Face(f);
    if (d_->lib) FT_Done_FreeType(d_->lib);
}

int plate_scene_maker::font_count() const {
    return static_cast<int>(d_->faces.size());
}

bool plate_scene_maker::make(sample_rng &rng, plate_scene &out) const {
    if (d_->faces.empty()) return false;
    const int fi = rng.range(0, font_count() - 1);
    FT_Face face = d_->faces[static_cast<size_t>(fi)];
    out.font = d_->names[static_cast<size_t>(fi)];
    out.text.clear();
    for (int k = 0; k < 7; ++k)
        out.text += (k < 2 || k > 4) ? letters[rng.range(0, 21)] : digits[rng.range(0, 9)];

    // Size the face so that the capital H is flat_cap pixels high.
    FT_Set_Transform(face, nullptr, nullptr);
    FT_Set_Char_Size(face, 0, 200 * 64, 72, 72);
    if (FT_Load_Char(face, 'H', FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
    FT_BBox bb;
    FT_Outline_Get_CBox(&face->glyph->outline, &bb);
    const double cap200 = (bb.yMax - bb.yMin) / 64.0;
    if (cap200 <= 1.0) return false;
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(200.0 * flat_cap / cap200 * 64.0)), 72, 72);

    // The flat plate.
    const double embolden = rng.uniform(-0.02, 0.05) * flat_cap;
    const double spacing = rng.uniform(0.95, 1.15);
    const double group_gap = rng.uniform(0.2, 0.5) * flat_cap;
    const double margin_x = rng.uniform(0.4, 0.8) * flat_cap;
    const double band = rng.chance(0.5) ? rng.uniform(0.5, 0.8) * flat_cap : 0.0;
    const double margin_y = rng.uniform(0.2, 0.35) * flat_cap;
    struct placed {
        std::vector<float> a;
        int w, h, left, top;
        double pen;
    };
    std::vector<placed> glyphs;
    double pen = 0.0;
    for (size_t k = 0; k < out.text.size(); ++k) {
        if (FT_Load_Char(face, static_cast<unsigned char>(out.text[k]),
                         FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            return false;
        FT_Outline_Embolden(&face->glyph->outline, static_cast<FT_Pos>(std::lround(embolden * 64.0)));
        const double advance = face->glyph->advance.x / 64.0 + embolden;
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
        const FT_Bitmap &b = face->glyph->bitmap;
        placed p{{},
                 static_cast<int>(b.width),
                 static_cast<int>(b.rows),
                 face->glyph->bitmap_left,
                 face->glyph->bitmap_top,
                 pen};
        p.a.resize(static_cast<size_t>(p.w) * p.h);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                p.a[static_cast<size_t>(y) * p.w + x] = b.buffer[y * b.pitch + x] / 255.0f;
        glyphs.push_back(std::move(p));
        pen += advance * spacing;
        if (k == 1 || k == 4) pen += group_gap;
    }
    const int pw = static_cast<int>(std::lround(pen + 2 * margin_x + 2 * band));
    const int ph = static_cast<int>(std::lround(flat_cap + 2 * margin_y));
    const float paper = static_cast<float>(rng.uniform(175, 250));
    const float ink = static_cast<float>(rng.uniform(5, 70));
    grey plate(pw, ph, paper);
    const int frame = std::max(2, static_cast<int>(std::lround(flat_cap * rng.uniform(0.03, 0.07))));
    const float frame_v = static_cast<float>(rng.uniform(10, 90));
    fill(plate, 0, 0, pw, frame, frame_v);
    fill(plate, 0, ph - frame, pw, ph, frame_v);
    fill(plate, 0, 0, frame, ph, frame_v);
    fill(plate, pw - frame, 0, pw, ph, frame_v);
    if (band > 0.0) {
        const float band_v = static_cast<float>(rng.uniform(50, 110));
        fill(plate, frame, frame, static_cast<int>(band), ph - frame, band_v);
        fill(plate, pw - static_cast<int>(band), frame, pw - frame, ph - frame, band_v);
    }
    const double baseline = margin_y + flat_cap;
    for (const placed &g : glyphs) {
        const int ox = static_cast<int>(std::lround(margin_x + band + g.pen)) + g.left;
        const int oy = static_cast<int>(std::lround(baseline)) - g.top;
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x) {
                const int px = ox + x, py = oy + y;
                if (px < 0 || py < 0 || px >= pw || py >= ph) continue;
                const float a = g.a[static_cast<size_t>(y) * g.w + x];
                plate.at(px, py) = plate.at(px, py) * (1 - a) + ink * a;
            }
    }

    // The scene: a gradient, a car body and some clutter.
    const int sw = 800, sh = 600;
    grey scene(sw, sh, 0.0f);
    const double top_v = rng.uniform(60, 230), bottom_v = rng.uniform(40, 200);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) scene.at(x, y) = static_cast<float>(top_v + (bottom_v - top_v) * y / sh);
    fill(scene, rng.range(50, 200), rng.range(150, 250), rng.range(600, 750), rng.range(450, 590),
         static_cast<float>(rng.uniform(20, 200)));
    for (int k = rng.range(2, 6); k > 0; --k) {
        const int x = rng.range(0, sw - 20), y = rng.range(0, sh - 20);
        fill(scene, x, y, x + rng.range(10, 200), y + rng.range(5, 60),
             static_cast<float>(rng.uniform(0, 255)));
    }

    // Plate to scene: perspective along x, shear, scale, rotation, placement.
    const double char_h = std::exp(rng.uniform(std::log(14.0), std::log(46.0)));
    const double s = char_h / flat_cap;
    const double angle = std::clamp(rng.normal() * 2.0, -5.0, 5.0) * pi / 180.0;
    const double shear = std::clamp(rng.normal() * 0.04, -0.1, 0.1);
    const double persp = rng.uniform(-0.12, 0.12);
    const double hw = pw / 2.0, hh = ph / 2.0;
    const double reach = std::hypot(hw, hh) * s * 1.2 + 4;
    if (2 * reach >= sw) return false;
    const double cx = rng.uniform(reach, sw - reach);
    const double cy = 2 * reach < sh ? rng.uniform(reach, sh - reach) : sh / 2.0;
    const double ca = std::cos(angle), sa = std::sin(angle);
    auto forward = [&](double u, double v, double &x, double &y) {
        const double vv = v * (1.0 + persp * u / hw);
        const double xx = (u + shear * vv) * s, yy = vv * s;
        x = cx + ca * xx - sa * yy;
        y = cy + sa * xx + ca * yy;
    };
    double bx0 = 1e9, by0 = 1e9, bx1 = -1e9, by1 = -1e9;
    for (int k = 0; k < 4; ++k) {
        double x, y;
        forward(k & 1 ? hw : -hw, k & 2 ? hh : -hh, x, y);
        bx0 = std::min(bx0, x), by0 = std::min(by0, y), bx1 = std::max(bx1, x), by1 = std::max(by1, y);
    }
    out.x0 = std::max(0, static_cast<int>(std::floor(bx0)));
    out.y0 = std::max(0, static_cast<int>(std::floor(by0)));
    out.x1 = std::min(sw - 1, static_cast<int>(std::ceil(bx1)));
    out.y1 = std::min(sh - 1, static_cast<int>(std::ceil(by1)));
    // Each scene pixel averages 3 x 3 sub-samples of the flat plate.
    for (int y = out.y0; y <= out.y1; ++y)
        for (int x = out.x0; x <= out.x1; ++x) {
            float sum = 0.0f;
            int n = 0;
            for (int sy = 0; sy < 3; ++sy)
                for (int sx = 0; sx < 3; ++sx) {
                    const double dx = x + (sx + 0.5) / 3.0 - cx, dy = y + (sy + 0.5) / 3.0 - cy;
                    const double xx = (ca * dx + sa * dy) / s, yy = (-sa * dx + ca * dy) / s;
                    const double u0 = xx - shear * yy;  // perspective leaves u alone
                    const double v0 = yy / (1.0 + persp * u0 / hw);
                    const double u = u0 + hw, v = v0 + hh;
                    if (u < 0 || v < 0 || u > pw - 1 || v > ph - 1) continue;
                    sum += plate.bilinear(u, v);
                    ++n;
                }
            if (n > 0) scene.at(x, y) = (scene.at(x, y) * (9 - n) + sum) / 9.0f;
        }
    for (int k = rng.range(0, 2); k > 0; --k) blur3(scene.px, sw, sh);
    const double sigma = rng.uniform(1.0, 7.0);
    for (float &v : scene.px) v = static_cast<float>(std::clamp(v + sigma * rng.normal(), 0.0, 255.0));
    out.w = sw;
    out.h = sh;
    out.px = std::move(scene.px);
    return true;
}

bool write_grey_jpeg(const plate_scene &s, const std::string &path, int quality) {
    if (s.w <= 0 || s.h <= 0 || s.px.size() != static_cast<size_t>(s.w) * s.h) return false;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(s.w);
    c.image_height = static_cast<JDIMENSION>(s.h);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, std::clamp(quality, 10, 100), TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(s.w));
    while (c.next_scanline < c.image_height) {
        const float *p = &s.px[static_cast<size_t>(c.next_scanline) * s.w];
        for (int i = 0; i < s.w; ++i)
            row[static_cast<size_t>(i)] = static_cast<unsigned char>(std::lround(p[i]));
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

}  // namespace train
