// sample-gen: renders a synthetic street photo with one Italian-style plate,
// the sample the README's first command reads.
//
//   sample-gen FONT TEXT OUT.jpg [SEED]
//
// The scene is drawn from nothing but the font: a sky-to-road gradient, a
// car body, a white plate with blue bands and the text, then a slight
// perspective, blur and sensor noise, so the picture exercises the whole
// reading road without being anybody's photograph.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Renders the text argument onto a flat 520 x 112 float RGB plate with FreeType, then builds a
// 1024 x 768 scene and pastes the plate in by mapping each pixel of a fixed window back into plate
// coordinates and sampling bilinearly. Every stage edits rgb_image's float buffer in place, so
// values may leave 0..255 until write_jpeg rounds and clamps them. The order matters: the plate is
// finished before it is warped, the blur runs on the whole scene, and the noise comes after the
// blur so it stays per pixel.
struct rgb_image {
    int w, h;
    std::vector<float> px;  // r, g, b in 0..255
    rgb_image(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_ * 3, 0.0f) {}
    float *at(int x, int y) { return &px[(size_t(y) * w + x) * 3]; }
};

// Clips the half-open rectangle [x0, x1) x [y0, y1) to the image, so a rectangle that is off the
// image or inverted paints nothing.
void fill_rect(rgb_image &img, int x0, int y0, int x1, int y1, float r, float g, float b) {
    for (int y = std::max(0, y0); y < std::min(img.h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.w, x1); ++x) {
            float *p = img.at(x, y);
            p[0] = r, p[1] = g, p[2] = b;
        }
}

// Draws the text centred in the box, black on what is there.
bool draw_text(rgb_image &img, FT_Face face, const std::string &text, int x0, int y0, int x1, int y1,
               int gap_after) {
    // Two passes size the font. The first pass, at the box height, only measures the ink extent
    // above and below the baseline. The second pass sets the size so that extent fills 80% of the
    // box: for box_h 84 and an extent of 70, scale is 0.96 and the size is int(80.64) = 80.
    int box_h = y1 - y0;
    FT_Set_Pixel_Sizes(face, 0, box_h);
    // Measure.
    int total = 0, max_top = 0, max_bottom = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (FT_Load_Char(face, text[i], FT_LOAD_RENDER)) return false;
        // Advances are 26.6 fixed point, so shifting by 6 gives whole pixels. Each space gets
        // gap_after extra pixels, as in the drawing loop, so the measured width centres the line.
        total += face->glyph->advance.x >> 6;
        if (text[i] == ' ') total += gap_after;
        max_top = std::max(max_top, face->glyph->bitmap_top);
        max_bottom = std::max(max_bottom, int(face->glyph->bitmap.rows) - face->glyph->bitmap_top);
    }
    // Scale the glyphs so the capitals fill 80% of the box height.
    float scale = 0.8f * box_h / float(max_top + max_bottom);
    FT_Set_Pixel_Sizes(face, 0, int(box_h * scale));
    total = 0;
    max_top = 0;
    for (char c : text) {
        FT_Load_Char(face, c, FT_LOAD_RENDER);
        total += face->glyph->advance.x >> 6;
        if (c == ' ') total += gap_after;
        max_top = std::max(max_top, face->glyph->bitmap_top);
    }
    // Centres the measured width horizontally. The baseline is placed so that the span from
    // baseline - max_top to the baseline is centred in the box, which leaves descenders below that
    // centre.
    int pen = x0 + ((x1 - x0) - total) / 2;
    int baseline = y0 + (box_h + max_top) / 2;
    for (char c : text) {
        FT_Load_Char(face, c, FT_LOAD_RENDER);
        FT_GlyphSlot g = face->glyph;
        for (unsigned r = 0; r < g->bitmap.rows; ++r)
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                int x = pen + g->bitmap_left + int(col), y = baseline - g->bitmap_top + int(r);
                if (x < 0 || y < 0 || x >= img.w || y >= img.h) continue;
                // Glyph coverage is the blend weight towards grey 20, so anti-aliased edges mix
                // with whatever ground was painted underneath.
                float a = g->bitmap.buffer[r * g->bitmap.pitch + col] / 255.0f;
                float *p = img.at(x, y);
                for (int k = 0; k < 3; ++k) p[k] = p[k] * (1 - a) + 20.0f * a;
            }
        pen += g->advance.x >> 6;
        if (c == ' ') pen += gap_after;
    }
    return true;
}

void sample_bilinear(rgb_image &src, float x, float y, float out[3]) {
    // Neighbour coordinates are clamped, so samples at the edge repeat the border pixel. For x =
    // 2.25, columns 2 and 3 get weights 0.75 and 0.25.
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - x0, fy = y - y0;
    for (int k = 0; k < 3; ++k) {
        auto v = [&](int xx, int yy) {
            xx = std::clamp(xx, 0, src.w - 1);
            yy = std::clamp(yy, 0, src.h - 1);
            return src.at(xx, yy)[k];
        };
        out[k] = (v(x0, y0) * (1 - fx) + v(x0 + 1, y0) * fx) * (1 - fy) +
                 (v(x0, y0 + 1) * (1 - fx) + v(x0 + 1, y0 + 1) * fx) * fy;
    }
}

void box_blur(rgb_image &img) {
    // Reads from a copy so that blurred neighbours never feed back. The centre weighs 4 and each
    // of the eight neighbours 1, for a total of 12. The one-pixel border keeps its values.
    rgb_image copy = img;
    for (int y = 1; y < img.h - 1; ++y)
        for (int x = 1; x < img.w - 1; ++x)
            for (int k = 0; k < 3; ++k) {
                float s = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        s += copy.at(x + dx, y + dy)[k] * ((dx == 0 && dy == 0) ? 4 : 1);
                img.at(x, y)[k] = s / 12.0f;
            }
}

bool write_jpeg(const rgb_image &img, const char *path) {
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = img.w;
    c.image_height = img.h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(size_t(img.w) * 3);
    // Each float row is rounded and clamped to bytes in one reused buffer, because blur and noise
    // can push values outside 0..255. Rows are passed to libjpeg top-down, one at a time.
    while (c.next_scanline < c.image_height) {
        const float *p = &img.px[size_t(c.next_scanline) * img.w * 3];
        for (int i = 0; i < img.w * 3; ++i) row[i] = (unsigned char)std::clamp(std::lround(p[i]), 0L, 255L);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: sample-gen FONT TEXT OUT.jpg [SEED]\n");
        return 2;
    }
    // Without a seed argument the seed is 7. strtoul gives 0 for non-numeric text, so every run
    // with the same argument reproduces the same noise.
    unsigned seed = argc > 4 ? unsigned(std::strtoul(argv[4], nullptr, 10)) : 7u;
    FT_Library ft;
    FT_Face face;
    if (FT_Init_FreeType(&ft) || FT_New_Face(ft, argv[1], 0, &face)) {
        std::fprintf(stderr, "sample-gen: cannot open font %s\n", argv[1]);
        return 1;
    }
    std::string text = argv[2];

    // The plate, flat: 520 x 112, white with blue bands at both ends.
    rgb_image plate(520, 112);
    // Layers in order: grey ground, a 4-pixel dark frame, then 48-pixel blue bands inside the
    // frame at both ends. The text box 60..460 lies between the bands, which end at 52 and start
    // at 468.
    fill_rect(plate, 0, 0, 520, 112, 236, 238, 240);
    fill_rect(plate, 0, 0, 520, 4, 30, 30, 30);
    fill_rect(plate, 0, 108, 520, 112, 30, 30, 30);
    fill_rect(plate, 0, 0, 4, 112, 30, 30, 30);
    fill_rect(plate, 516, 0, 520, 112, 30, 30, 30);
    fill_rect(plate, 4, 4, 52, 108, 20, 60, 170);
    fill_rect(plate, 468, 4, 516, 108, 20, 60, 170);
    if (!draw_text(plate, face, text, 60, 14, 460, 98, 6)) {
        std::fprintf(stderr, "sample-gen: cannot render the text\n");
        return 1;
    }

    // The scene: sky, road, a car body, the plate under a slight perspective.
    rgb_image scene(1024, 768);
    for (int y = 0; y < scene.h; ++y) {
        // t spans the full height, but only rows above 380 are sky, so the gradient stops near t =
        // 0.49; red there is 150 + 60 * 0.49 ≈ 180.
        float t = float(y) / scene.h;
        float sky[3] = {150 + 60 * t, 170 + 50 * t, 200 + 30 * t};
        float road[3] = {90, 90, 95};
        for (int x = 0; x < scene.w; ++x) {
            float *p = scene.at(x, y);
            for (int k = 0; k < 3; ++k) p[k] = y < 380 ? sky[k] : road[k];
        }
    }
    fill_rect(scene, 170, 250, 860, 640, 120, 24, 28);   // body
    fill_rect(scene, 250, 270, 780, 400, 60, 70, 80);    // rear window
    fill_rect(scene, 200, 560, 820, 600, 40, 40, 40);    // bumper
    fill_rect(scene, 180, 430, 270, 480, 230, 140, 40);  // lights
    fill_rect(scene, 760, 430, 850, 480, 230, 140, 40);

    // Scaling by 0.56 makes the plate about 291 x 63 pixels; it is tilted 2.5 degrees and sheared
    // 0.04 about (512, 505). The loop window 300..730 x 430..580 encloses that footprint.
    const float cx = 512, cy = 505, angle = 2.5f * float(M_PI) / 180.0f, sx = 0.56f, sy = 0.56f,
                shear = 0.04f;
    for (int y = 430; y < 580; ++y)
        for (int x = 300; x < 730; ++x) {
            // Inverse of: rotate, shear and scale the plate about its centre.
            float dx = x - cx, dy = y - cy;
            float rx = std::cos(angle) * dx + std::sin(angle) * dy;
            float ry = -std::sin(angle) * dx + std::cos(angle) * dy;
            // Undoes the shear and scale and moves the origin to the plate's corner. Pixels with u
            // or v beyond w - 1 or h - 1 are skipped, which keeps the bilinear neighbours inside
            // the plate and leaves the car body visible there.
            float u = (rx - shear * ry) / sx + plate.w / 2.0f;
            float v = ry / sy + plate.h / 2.0f;
            if (u < 0 || v < 0 || u > plate.w - 1 || v > plate.h - 1) continue;
            float c[3];
            sample_bilinear(plate, u, v, c);
            float *p = scene.at(x, y);
            for (int k = 0; k < 3; ++k) p[k] = c[k];
        }

    box_blur(scene);
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 4.0f);
    // Adds independent Gaussian noise with sigma 4 to every channel of every pixel, drawn from the
    // seeded generator.
    for (float &v : scene.px) v += noise(rng);

    if (!write_jpeg(scene, argv[3])) {
        std::fprintf(stderr, "sample-gen: cannot write %s\n", argv[3]);
        return 1;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(ft);
    return 0;
}
