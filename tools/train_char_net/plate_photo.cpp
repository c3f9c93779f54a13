// Flat plates, their photographs and their binarisation (see plate_photo.h).
#include "plate_photo.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace train {

// Coordinates outside the image are clamped, so reads past an edge repeat the border pixel; this
// lets bilinear read x0 + 1 on the last column without a bounds check. It needs w and h of at
// least 1.
float grey_image::get(int x, int y) const {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return px[static_cast<size_t>(y) * w + x];
}

// Weights the four neighbours by distance, e.g. x = 2.25 gives x0 = 2, fx = 0.25, so 0.75 of
// column 2 plus 0.25 of column 3. floor keeps negative coordinates on the correct cell.
float grey_image::bilinear(double x, double y) const {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = static_cast<float>(x - x0), fy = static_cast<float>(y - y0);
    return (get(x0, y0) * (1 - fx) + get(x0 + 1, y0) * fx) * (1 - fy) +
           (get(x0, y0 + 1) * (1 - fx) + get(x0 + 1, y0 + 1) * fx) * fy;
}

// The rectangle is clipped to the image; an empty or fully outside rectangle changes nothing.
void grey_image::fill(int x0, int y0, int x1, int y1, float v) {
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w, x1); ++x) at(x, y) = v;
}

// Glyphs are all rendered first, so a symbol that cannot be drawn returns false before `out` is
// touched, though rng draws are already used. The plate width then follows from the summed pens,
// and the draws below come in a fixed order so one generator state gives one plate.
bool draw_flat_plate(const glyph_renderer &r, int font, const std::string &text,
                     const std::vector<int> &group_ends, sample_rng &rng, flat_plate &out) {
    const double cap = flat_cap_height;
    // Negative values thin the strokes, by up to 2% of the cap height.
    const double embolden = rng.uniform(-0.02, 0.05) * cap;
    const double spacing = rng.uniform(0.95, 1.15);
    const double group_gap = rng.uniform(0.2, 0.5) * cap;
    const double margin_x = rng.uniform(0.4, 0.8) * cap;
    // chance() is drawn every time and uniform() only on success, so the band decision shifts
    // every later draw.
    const double band = rng.chance(0.5) ? rng.uniform(0.5, 0.8) * cap : 0.0;
    const double margin_y = rng.uniform(0.2, 0.35) * cap;
    std::vector<glyph_coverage> glyphs;
    std::vector<double> pens;
    double pen = 0.0;
    for (size_t k = 0; k < text.size(); ++k) {
        glyphs.push_back(r.coverage(font, text[k], cap, embolden));
        if (glyphs.back().w == 0) return false;
        pens.push_back(pen);
        pen += glyphs.back().advance * spacing;
        // A gap follows each listed index; group_ends {1, 4} on "AB123CD" puts gaps after B and
        // after 3.
        if (std::find(group_ends.begin(), group_ends.end(), static_cast<int>(k)) != group_ends.end())
            pen += group_gap;
    }
    // Room for both margins and both bands, e.g. pen 300, margin_x 40, no band gives 380 pixels.
    const int pw = static_cast<int>(std::lround(pen + 2 * margin_x + 2 * band));
    const int ph = static_cast<int>(std::lround(cap + 2 * margin_y));
    out.text = text;
    out.paper = static_cast<float>(rng.uniform(175, 250));
    out.ink = static_cast<float>(rng.uniform(5, 70));
    out.img = grey_image(pw, ph, out.paper);
    out.chars.clear();
    grey_image &plate = out.img;
    // At least 2 pixels: cap 64 with a factor of 0.05 gives lround(3.2) = 3.
    const int frame = std::max(2, static_cast<int>(std::lround(cap * rng.uniform(0.03, 0.07))));
    const float frame_v = static_cast<float>(rng.uniform(10, 90));
    plate.fill(0, 0, pw, frame, frame_v);
    plate.fill(0, ph - frame, pw, ph, frame_v);
    plate.fill(0, 0, frame, ph, frame_v);
    plate.fill(pw - frame, 0, pw, ph, frame_v);
    if (band > 0.0) {
        const float band_v = static_cast<float>(rng.uniform(50, 110));
        plate.fill(frame, frame, static_cast<int>(band), ph - frame, band_v);
        plate.fill(pw - static_cast<int>(band), frame, pw - frame, ph - frame, band_v);
    }
    const double baseline = margin_y + cap;
    for (size_t k = 0; k < glyphs.size(); ++k) {
        const glyph_coverage &g = glyphs[k];
        const int ox = static_cast<int>(std::lround(margin_x + band + pens[k])) + g.left;
        // Glyph origins sit on a shared baseline, shifted by each glyph's own left and top
        // bearings.
        const int oy = static_cast<int>(std::lround(baseline)) - g.top;
        // Starts inverted so any inked pixel shrinks it; a glyph with no pixel at half coverage
        // keeps x1 < x0.
        box ink{pw, ph, -1, -1};
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x) {
                const int px = ox + x, py = oy + y;
                if (px < 0 || py < 0 || px >= pw || py >= ph) continue;
                const float a = g.a[static_cast<size_t>(y) * g.w + x];
                // Blends over what is already there, so glyphs that overlap a band, the frame or
                // each other mix with it.
                plate.at(px, py) = plate.at(px, py) * (1 - a) + out.ink * a;
                // Only pixels at least half covered count, so the antialiased fringe stays outside
                // the ink box.
                if (a >= 0.5f) {
                    ink.x0 = std::min(ink.x0, px);
                    ink.x1 = std::max(ink.x1, px);
                    ink.y0 = std::min(ink.y0, py);
                    ink.y1 = std::max(ink.y1, py);
                }
            }
        out.chars.push_back(ink);
    }
    return true;
}

// Works about the plate centre: v is scaled by 1 + persp * u / hw, so with persp 0.1 the right end
// is 10% taller and the left end 10% shorter. Shear, scale, rotation and the move to (cx, cy)
// follow in that order.
void flat_to_picture(const flat_plate &p, const plate_pose &pose, double u, double v, double &x, double &y) {
    const double hw = p.img.w / 2.0, hh = p.img.h / 2.0;
    u -= hw;
    v -= hh;
    const double vv = v * (1.0 + pose.persp * u / hw);
    const double xx = (u + pose.shear * vv) * pose.scale, yy = vv * pose.scale;
    const double ca = std::cos(pose.angle), sa = std::sin(pose.angle);
    x = pose.cx + ca * xx - sa * yy;
    y = pose.cy + sa * xx + ca * yy;
}

// The map sends straight edges to straight edges, so the four corners give the exact bounds; bit 0
// of k picks the right edge, bit 1 the bottom edge.
void mapped_bounds(const flat_plate &p, const plate_pose &pose, const box &b, double &x0, double &y0,
                   double &x1, double &y1) {
    x0 = y0 = 1e9;
    x1 = y1 = -1e9;
    for (int k = 0; k < 4; ++k) {
        double x, y;
        flat_to_picture(p, pose, k & 1 ? b.x1 + 1.0 : b.x0, k & 2 ? b.y1 + 1.0 : b.y0, x, y);
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
}

// Low bounds are floored and high bounds ceiled minus one, e.g. 10.3..20.0 gives pixels 10..19. A
// box mapped wholly outside the picture comes back with x0 > x1 or y0 > y1.
box plate_box_in_picture(const flat_plate &p, const plate_pose &pose, const box &b, int w, int h) {
    double bx0, by0, bx1, by1;
    mapped_bounds(p, pose, b, bx0, by0, bx1, by1);
    return box{std::max(0, static_cast<int>(std::floor(bx0))), std::max(0, static_cast<int>(std::floor(by0))),
               std::min(w - 1, static_cast<int>(std::ceil(bx1)) - 1),
               std::min(h - 1, static_cast<int>(std::ceil(by1)) - 1)};
}

// Each sub-sample is mapped back to the flat plate by undoing, in reverse order, the steps of
// flat_to_picture. Only pixels of the box from plate_box_in_picture are visited.
box draw_plate(const flat_plate &p, const plate_pose &pose, grey_image &picture) {
    const box whole{0, 0, p.img.w - 1, p.img.h - 1};
    const box out = plate_box_in_picture(p, pose, whole, picture.w, picture.h);
    const double hw = p.img.w / 2.0;
    const double ca = std::cos(pose.angle), sa = std::sin(pose.angle);
    // Sub-samples per picture pixel and axis: at least one per 1.5 flat
    // pixels, so that a small plate is averaged rather than point-sampled.
    const int n = std::clamp(static_cast<int>(std::ceil(1.5 / pose.scale)), 3, 8);
    // Scale 0.25 gives n = 6 and 36 sub-samples; scale 0.1 would ask for 15 and is held at 8.
    const float all = static_cast<float>(n * n);
    for (int y = out.y0; y <= out.y1; ++y)
        for (int x = out.x0; x <= out.x1; ++x) {
            float sum = 0.0f;
            int inside = 0;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    const double dx = x + (sx + 0.5) / n - pose.cx, dy = y + (sy + 0.5) / n - pose.cy;
                    const double xx = (ca * dx + sa * dy) / pose.scale,
                                 yy = (-sa * dx + ca * dy) / pose.scale;
                    // Shear is undone with yy, which equals the perspective-scaled vv of the
                    // forward map.
                    const double u0 = xx - pose.shear * yy;  // perspective leaves u alone
                    const double v0 = yy / (1.0 + pose.persp * u0 / hw);
                    const double u = u0 + hw, v = v0 + p.img.h / 2.0;
                    // Sub-samples falling off the flat plate are skipped and leave the scene to
                    // show through.
                    if (u < 0 || v < 0 || u > p.img.w - 1 || v > p.img.h - 1) continue;
                    sum += p.img.bilinear(u, v);
                    ++inside;
                }
            // The scene keeps the share of sub-samples that missed the plate, e.g. n = 4 with 8
            // inside gives (old * 8 + sum) / 16, which antialiases the plate's outline.
            if (inside > 0) picture.at(x, y) = (picture.at(x, y) * (all - inside) + sum) / all;
        }
    return out;
}

// Reads from a copy so every output uses unblurred neighbours. The weights sum to 12, and the
// outer rows and columns are left as they were.
void blur3(grey_image &g) {
    const std::vector<float> c = g.px;
    for (int y = 1; y < g.h - 1; ++y)
        for (int x = 1; x < g.w - 1; ++x) {
            float s = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    s += c[static_cast<size_t>(y + dy) * g.w + x + dx] * (dx == 0 && dy == 0 ? 4.0f : 1.0f);
            g.at(x, y) = s / 12.0f;
        }
}

// One normal draw per pixel in row order, so the noise depends on the generator state only.
void add_sensor_noise(grey_image &g, double sigma, sample_rng &rng) {
    for (float &v : g.px) v = static_cast<float>(std::clamp(v + sigma * rng.normal(), 0.0, 255.0));
}

// Returns false only for a size mismatch; errors inside libjpeg go to its standard handler, which
// ends the program. The memory destination buffer is allocated by libjpeg and released with free
// after the bytes are copied out.
bool jpeg_encode(const grey_image &g, int quality, std::vector<unsigned char> &out) {
    if (g.w <= 0 || g.h <= 0 || g.px.size() != static_cast<size_t>(g.w) * g.h) return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = static_cast<JDIMENSION>(g.w);
    c.image_height = static_cast<JDIMENSION>(g.h);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    c.dct_method = JDCT_ISLOW;  // integer DCT: the same bytes on every CPU
    jpeg_set_quality(&c, std::clamp(quality, 10, 100), TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(g.w));
    while (c.next_scanline < c.image_height) {
        const float *p = &g.px[static_cast<size_t>(c.next_scanline) * g.w];
        for (int i = 0; i < g.w; ++i)
            row[static_cast<size_t>(i)] =
                static_cast<unsigned char>(std::lround(std::clamp(p[i], 0.0f, 255.0f)));
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    out.assign(buf, buf + size);
    jpeg_destroy_compress(&c);
    std::free(buf);
    return true;
}

// Decodes into `g` in place; on a size or channel mismatch, rows are still read so decompression
// can finish, but `g` is left as it was and false is returned.
bool jpeg_round_trip(grey_image &g, int quality) {
    std::vector<unsigned char> bytes;
    if (!jpeg_encode(g, quality, bytes)) return false;
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d, TRUE);
    // Set after jpeg_read_header, which fills in the decoder's default parameters.
    d.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&d);
    bool ok = static_cast<int>(d.output_width) == g.w && static_cast<int>(d.output_height) == g.h &&
              d.output_components == 1;
    std::vector<unsigned char> row(d.output_width * static_cast<size_t>(d.output_components));
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = row.data();
        const int y = static_cast<int>(d.output_scanline);
        jpeg_read_scanlines(&d, &r, 1);
        for (int x = 0; ok && x < g.w; ++x) g.at(x, y) = row[static_cast<size_t>(x)];
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return ok;
}

// Pixel sums come from an integral image, so each window costs four lookups whatever the radius.
// Windows are clipped at the edges, e.g. radius 2 at x = 0 spans columns 0..2. With a non-negative
// level a flat region gives no ink.
bitmap binarize_mean_offset(const grey_image &g, int radius, double level) {
    bitmap out(g.w, g.h);
    if (g.w <= 0 || g.h <= 0) return out;
    radius = std::max(1, radius);
    // Integral image with one zero row and column in front.
    const size_t stride = static_cast<size_t>(g.w) + 1;
    std::vector<double> sum(stride * (g.h + 1), 0.0);
    for (int y = 0; y < g.h; ++y) {
        double row = 0.0;
        for (int x = 0; x < g.w; ++x) {
            row += g.px[static_cast<size_t>(y) * g.w + x];
            // Each entry holds the sum over all rows up to y and columns up to x.
            sum[(y + 1) * stride + x + 1] = sum[y * stride + x + 1] + row;
        }
    }
    for (int y = 0; y < g.h; ++y) {
        const int y0 = std::max(0, y - radius), y1 = std::min(g.h, y + radius + 1);
        for (int x = 0; x < g.w; ++x) {
            const int x0 = std::max(0, x - radius), x1 = std::min(g.w, x + radius + 1);
            // The window sum is obtained from the integral image by inclusion and exclusion of
            // four corners.
            const double s =
                sum[y1 * stride + x1] - sum[y0 * stride + x1] - sum[y1 * stride + x0] + sum[y0 * stride + x0];
            const double mean = s / (static_cast<double>(x1 - x0) * (y1 - y0));
            out.set(x, y, mean - g.px[static_cast<size_t>(y) * g.w + x] > level);
        }
    }
    return out;
}

bitmap binarize_at(const grey_image &g, double level) {
    bitmap out(g.w, g.h);
    for (size_t i = 0; i < g.px.size(); ++i) out.px[i] = g.px[i] <= level;
    return out;
}

// Maximises the between-class variance w0 * w1 * (m0 - m1)^2, left unnormalised, which does not
// change the best t. Levels where one class is empty are skipped, so an image of one grey level
// keeps the threshold 127. On ties the first t wins.
bitmap binarize_otsu(const grey_image &g) {
    bitmap out(g.w, g.h);
    double hist[256] = {};
    for (float v : g.px) ++hist[std::clamp(static_cast<int>(std::lround(v)), 0, 255)];
    const double n = static_cast<double>(g.px.size());
    double total = 0.0;
    for (int i = 0; i < 256; ++i) total += i * hist[i];
    double w0 = 0.0, s0 = 0.0, best = -1.0;
    int threshold = 127;
    for (int t = 0; t < 256; ++t) {
        w0 += hist[t];
        s0 += t * hist[t];
        const double w1 = n - w0;
        if (w0 <= 0.0 || w1 <= 0.0) continue;
        const double m0 = s0 / w0, m1 = (total - s0) / w1;
        const double between = w0 * w1 * (m0 - m1) * (m0 - m1);
        if (between > best) best = between, threshold = t;
    }
    // Level t belongs to the dark class.
    return binarize_at(g, threshold + 0.5);  // the histogram counts rounded levels
}

}  // namespace train
