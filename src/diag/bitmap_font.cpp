// Bitmap-font text: font choice, glyph unpacking and blitting.
//
// Text
//   choose_font, find_glyph, draw_text
//
// Glyphs
//   bit_array, alloc_glyph_mask, unpack_glyph, blit_glyph
//
// Notes
//   1. Every size is checked before it is used as an index: a glyph must fit
//      its 30 bit words, and a mask is refused when width * height would
//      overflow.  The built-in glyphs always pass; the checks guard callers
//      that hand in their own records.
//   2. Drawing never writes outside the buffer: each pixel is tested against
//      rows and columns, so a text may start left of or above the buffer.
//   3. The mask's pixel block is freed after each glyph, as the record form
//      asks; the fonts are small enough that this costs nothing visible.
#include "diag/bitmap_font.h"

#include <climits>
#include <cstring>
#include <new>

#include "diag/rgb_draw.h"

namespace anpr {

bit_array::bit_array(int bit_count) {
    if (bit_count < 0) return;
    int words = bit_count / bits_per_word + 1;
    words_.reset(new (std::nothrow) uint32_t[words]());
    if (!words_) return;
    bit_count_ = bit_count;
    word_count_ = words;
}

bool bit_array::test(int j) const {
    if (j < 0 || j >= bit_count_) return false;
    return (words_[j / bits_per_word] >> (j % bits_per_word)) & 1u;
}

int choose_font(int height) {
    int best = 0;
    long best_distance = LONG_MAX;
    for (int f = 0; f < bitmap_font_count; ++f) {
        long d = static_cast<long>(height) - bitmap_font_heights[f];
        if (d < 0) d = -d;
        if (d < best_distance) {  // strict: on a tie the earlier, taller font stays
            best_distance = d;
            best = f;
        }
    }
    return best;
}

int find_glyph(const char *key) {
    if (!key) return -1;
    for (int g = 0; g < bitmap_font_glyphs; ++g)
        if (std::strcmp(bitmap_font_keys[g], key) == 0) return g;
    return -1;
}

bool alloc_glyph_mask(glyph_mask &mask, int width, int height) {
    mask.pixels.reset();
    mask.width = mask.height = 0;
    if (width < 0 || height < 0) return false;
    if (width != 0 && height > max_glyph_mask_pixels / width) return false;
    size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    mask.pixels.reset(new (std::nothrow) uint8_t[n > 0 ? n : 1]);
    if (!mask.pixels) return false;
    std::memset(mask.pixels.get(), glyph_clear, n);
    mask.width = width;
    mask.height = height;
    return true;
}

bool unpack_glyph(glyph_mask &mask, const bitmap_glyph &glyph) {
    size_t key_len = strnlen(glyph.key, bitmap_glyph_key_size - 1);
    std::memcpy(mask.key, glyph.key, key_len);
    mask.key[key_len] = '\0';
    if (glyph.width < 0 || glyph.height < 0) return false;
    long bits = static_cast<long>(glyph.width) * glyph.height;
    if (bits > static_cast<long>(bitmap_glyph_words) * bit_array::bits_per_word) return false;
    if (!alloc_glyph_mask(mask, glyph.width, glyph.height)) return false;

    bit_array packed(static_cast<int>(bits));
    if (!packed.valid()) return false;
    // The packed form holds bits / 32 + 1 words, which can be one more than
    // the glyph carries when bits is a multiple of 32*30; copy what exists.
    int copy_words = packed.word_count() < bitmap_glyph_words ? packed.word_count() : bitmap_glyph_words;
    std::memcpy(packed.words(), glyph.bits, sizeof(uint32_t) * copy_words);
    for (int j = 0; j < bits; ++j) mask.pixels[j] = packed.test(j) ? glyph_ink : glyph_clear;
    return true;
}

namespace {
void widen_box(int box[4], int x, int y) {
    if (box[0] < 0 || x < box[0]) box[0] = x;
    if (x > box[1]) box[1] = x;
    if (box[2] < 0 || y < box[2]) box[2] = y;
    if (y > box[3]) box[3] = y;
}
}  // namespace

void blit_glyph(const glyph_mask &mask, uint8_t *buffer, int rows, int columns, int y, int x, int box[4],
                int colour_second, int colour_ink) {
    int local[4];
    int *b = box ? box : local;
    b[0] = b[1] = b[2] = b[3] = -1;
    if (!buffer || rows <= 0 || columns <= 0 || !mask.pixels || mask.width <= 0 || mask.height <= 0) return;
    for (int i = 0; i < mask.height; ++i) {
        long row = static_cast<long>(y) + i - mask.height;
        if (row < 0 || row >= rows) continue;
        for (int j = 0; j < mask.width; ++j) {
            long col = static_cast<long>(x) + j;
            if (col < 0 || col >= columns) continue;
            uint8_t v = mask.pixels[static_cast<size_t>(i) * mask.width + j];
            int colour;
            if (v == glyph_second_ink) {
                colour = colour_second;
            } else if (v == glyph_ink) {
                colour = colour_ink;
            } else {
                continue;
            }
            put_rgb(buffer + (static_cast<size_t>(row) * columns + col) * 3, colour);
            widen_box(b, static_cast<int>(col), static_cast<int>(row));
        }
    }
}

namespace {
void merge_box(int box[4], const int add[4]) {
    if (add[0] < 0) return;
    widen_box(box, add[0], add[2]);
    widen_box(box, add[1], add[3]);
}
}  // namespace

int draw_text(uint8_t *buffer, int rows, int columns, int colour, int height, int x, int y, const char *text,
              int box[4]) {
    int local[4];
    int *b = box ? box : local;
    b[0] = b[1] = b[2] = b[3] = -1;
    if (!buffer || rows <= 0 || columns <= 0 || !text) return x;
    int font = choose_font(height);
    int advance = bitmap_font_widths[font];
    glyph_mask mask;
    for (const char *p = text; *p; ++p) {
        // Stop advancing once the pen is past the buffer: nothing further can
        // show, and the column would otherwise overflow on very long texts.
        if (x > columns) break;
        if (*p == ' ') {
            x += advance;
            continue;
        }
        char key[2] = {*p, '\0'};
        int g = find_glyph(key);
        if (g < 0) continue;
        if (!unpack_glyph(mask, bitmap_fonts[font][g])) continue;
        int glyph_box[4];
        blit_glyph(mask, buffer, rows, columns, y, x, glyph_box, colour, colour);
        mask.pixels.reset();
        merge_box(b, glyph_box);
        x += advance;
    }
    return x;
}

}  // namespace anpr
