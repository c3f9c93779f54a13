// Scenes drawn in the API tests (see scene_support.h).
#include "scene_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "diag/bitmap_font.h"
#include "diag/bmp_writer.h"

namespace scene_test {

// The pixels start at 0 and are stored row by row from the top, one byte each; the size is
// computed as size_t, so width times height does not overflow int.
grey_scene::grey_scene(int w, int h) : width(w), height(h), px(static_cast<size_t>(w) * h, 0) {}

void grey_scene::fill_rect(int x0, int y0, int x1, int y1, uint8_t v) {
    // The inclusive corners are clamped to the picture, so a rectangle partly outside is drawn
    // only in part and one wholly outside draws nothing. For example, the cut plate at x = -18 on
    // a 1000-wide picture fills columns 0 to 222.
    for (int y = std::max(y0, 0); y <= std::min(y1, height - 1); ++y)
        for (int x = std::max(x0, 0); x <= std::min(x1, width - 1); ++x)
            px[static_cast<size_t>(y) * width + x] = v;
}

void grey_scene::fill_ring(double cx, double cy, double r_in, double r_out, uint8_t v) {
    // Every pixel is tested, so a call costs width times height whatever the ring's size. Both
    // radii are inclusive, and r_in = 0 fills a whole disc.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            if (d >= r_in && d <= r_out) px[static_cast<size_t>(y) * width + x] = v;
        }
}

void grey_scene::text(const char *s, int font_height, int x, int baseline, uint8_t v, int box[4]) {
    // The font draws into an RGB buffer: mark its ink there, copy it over.
    std::vector<uint8_t> rgb(px.size() * 3, 0);
    // Ink is drawn in white on a zeroed buffer, so any nonzero red byte marks ink. The ink pixels
    // become `v` whatever the scene held before, and the rest stay unchanged.
    anpr::draw_text(rgb.data(), height, width, 0xFFFFFF, font_height, x, baseline, s, box);
    for (size_t i = 0; i < px.size(); ++i)
        if (rgb[3 * i] != 0) px[i] = v;
}

void grey_scene::speckle(uint32_t seed) {
    // `seed` is a copy, so the caller's value is not advanced. The same seed always gives the same
    // picture.
    for (uint8_t &v : px) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte modulo 7, minus 3, gives an offset from -3 to +3. The clamp keeps the
        // result in range, so 254 + 3 gives 255.
        const int n = static_cast<int>((seed >> 24) % 7) - 3;
        v = static_cast<uint8_t>(std::clamp(v + n, 0, 255));
    }
}

car_scene draw_car_scene(const char *plate_text, const char *disc_text) {
    car_scene s{grey_scene(1000, 700)};
    grey_scene &p = s.picture;
    // This is a vertical gradient of 90 + y/10, from 90 on the top row to 159 on row 699.
    for (int y = 0; y < p.height; ++y) p.fill_rect(0, y, p.width - 1, y, static_cast<uint8_t>(90 + y / 10));
    p.fill_rect(200, 220, 800, 600, 60);  // the car's rear

    // The plate is stored in header order (x0, x1, y0, y1) = (300, 540, 430, 482), while fill_rect
    // takes (x0, y0, x1, y1), hence the reordered indices on the next lines.
    const int plate[4] = {300, 540, 430, 482};
    std::copy(plate, plate + 4, s.plate);
    p.fill_rect(plate[0], plate[2], plate[1], plate[3], 235);
    // The baseline is 482 - 3 = 479 and the text starts at x = 314, in grey 20. The ink box lands
    // in s.plate_text, whose y0 and y1 then give the disc's centre height cy.
    p.text(plate_text, 40, plate[0] + 14, plate[3] - 3, 20, s.plate_text);

    // The disc: a dark ring around a white face, its digits at the plate's
    // character height, centred on the face.
    const int cx = 680, cy = (s.plate_text[2] + s.plate_text[3]) / 2;
    s.disc_centre[0] = cx;
    s.disc_centre[1] = cy;
    s.disc_face_radius = 31;
    // The whole disc is filled light first, then the outer band from 31 to 40 is painted dark,
    // which leaves a white face of radius 31.
    p.fill_ring(cx, cy, 0, 40, 235);
    p.fill_ring(cx, cy, s.disc_face_radius, 40, 80);
    // Three digits stand closer, as on real discs, so they keep clear of
    // the ring.
    const int n = static_cast<int>(std::strlen(disc_text));
    const int pitch = n > 2 ? 19 : 21;
    // The digits are centred on cx by their span. For three digits, pitch 19 gives a span of 19*2
    // + 21 = 59, so x0 = 680 - 29 = 651. For two digits, pitch 21 gives a span of 42, so x0 = 659.
    const int x0 = cx - (pitch * (n - 1) + 21) / 2;
    int ink[4] = {-1, -1, -1, -1};
    for (int k = 0; k < n; ++k) {
        const char digit[2] = {disc_text[k], '\0'};
        int box[4];
        p.text(digit, 40, x0 + pitch * k, plate[3] - 3, 20, box);
        // A digit whose box starts negative is left out of the union.
        if (box[0] < 0) continue;
        // The boxes are merged: the first box seeds each -1 entry, even indices (x0, y0) take the
        // minimum and odd indices (x1, y1) take the maximum.
        for (int e = 0; e < 4; ++e)
            ink[e] = ink[e] < 0 ? box[e] : (e % 2 == 0 ? std::min(ink[e], box[e]) : std::max(ink[e], box[e]));
    }
    std::copy(ink, ink + 4, s.disc_digits);

    // Speckle comes last, so it also varies the plate, the disc and all the ink.
    p.speckle(12345);
    return s;
}

// The grey value is copied into all three channels. Success is reported only when save_rgb_bmp
// returns exactly 1.
bool save_scene(const grey_scene &scene, const std::string &path) {
    std::vector<uint8_t> rgb(scene.px.size() * 3);
    for (size_t i = 0; i < scene.px.size(); ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = scene.px[i];
    char message[anpr::diag_message_size];
    return anpr::save_rgb_bmp(path.c_str(), rgb.data(), scene.height, scene.width, 0, scene.height - 1, 0,
                              scene.width - 1, message) == 1;
}

rgb_picture read_bmp24(const std::string &path) {
    rgb_picture out;
    std::ifstream in(path, std::ios::binary);
    // The whole file is read into memory. A missing file gives an empty vector, which the size
    // check below turns into an empty picture.
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // This reads a little-endian 32-bit value at a byte offset.
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) |
               (static_cast<uint32_t>(b[at + 3]) << 24);
    };
    // The file needs the 54-byte header and the 'BM' tag, bit count 24 at offset 28 (only its low
    // byte is checked) and compression 0 at offset 30.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || b[28] != 24 || u32(30) != 0) return out;
    // The width is at offset 18 and the height at offset 22. A negative height, as a top-down file
    // stores it, fails the check below.
    const int w = static_cast<int>(u32(18)), h = static_cast<int>(u32(22));
    // The pixel data offset is at offset 10. Rows are padded to a multiple of 4 bytes, so a
    // 5-pixel row of 15 bytes takes 16.
    const size_t offset = u32(10), row_bytes = (static_cast<size_t>(w) * 3 + 3) & ~size_t(3);
    // Every row must lie inside the file before any of it is read.
    if (w <= 0 || h <= 0 || offset + row_bytes * h > b.size()) return out;
    out.width = w;
    out.height = h;
    out.px.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        // The file stores rows bottom first, so output row y comes from file row h-1-y.
        const uint8_t *row = b.data() + offset + static_cast<size_t>(h - 1 - y) * row_bytes;
        // The file's bytes run blue, green, red, so byte 2 becomes the low byte.
        for (int x = 0; x < w; ++x)
            out.px[static_cast<size_t>(y) * w + x] =
                row[3 * x + 2] | (row[3 * x + 1] << 8) | (static_cast<uint32_t>(row[3 * x]) << 16);
    }
    return out;
}

}  // namespace scene_test
