// Bitmap-font text on an RGB buffer.
//
// Records
//   bitmap_glyph       one packed glyph of a built-in font
//   glyph_mask         one unpacked glyph: a byte per pixel
//   bit_array          a packed bit vector (LSB first)
//
// Data
//   bitmap_fonts       the four built-in fonts, 84 glyphs each (generated)
//   bitmap_font_keys   the glyph keys, in the same order in every font
//   font_heights, font_widths
//
// Text
//   draw_text          draw a text in the font nearest to a height
//   choose_font        index of the font nearest to a height
//   find_glyph         index of a key in the glyph list
//
// Glyphs
//   unpack_glyph       bitmap_glyph -> glyph_mask
//   alloc_glyph_mask   give a mask its pixel block, all clear
//   blit_glyph         copy a mask's ink into an RGB buffer
//
// Notes
//   1. A glyph's bits run row by row from the top, left to right; pixel j is
//      bit j % 32 of word j / 32.  Bits past width * height are zero, so the
//      unpacker may copy one word more than it needs.
//   2. The glyph cell is the advance: the fonts are monospaced.  The text's
//      y is the row just below the cells, so a glyph covers rows y - height
//      .. y - 1; the cells hold the descenders, so the visible baseline sits a
//      few rows above y.
//   3. The glyph pixels were rendered from a free monospaced bold face by
//      tools/font_gen; only their form, sizes, order and keys matter here.
//   4. The last key is the multiplication sign written as a character
//      reference.  A one-character key never equals it, so draw_text never
//      draws it; it is kept for the fixed glyph order.
#pragma once

#include <cstdint>
#include <memory>

namespace anpr {

constexpr int bitmap_font_count = 4;
constexpr int bitmap_font_glyphs = 84;
constexpr int bitmap_glyph_key_size = 64;
constexpr int bitmap_glyph_words = 30;
constexpr int max_glyph_mask_pixels = 1 << 20;  // far above any glyph; guards alloc_glyph_mask
constexpr int bitmap_font_heights[bitmap_font_count] = {40, 30, 20, 15};
constexpr int bitmap_font_widths[bitmap_font_count] = {21, 15, 10, 7};

// Values of a glyph_mask pixel.
constexpr uint8_t glyph_ink = 0;
constexpr uint8_t glyph_second_ink = 100;
constexpr uint8_t glyph_clear = 255;

struct bitmap_glyph {
    char key[bitmap_glyph_key_size];
    int32_t height;
    int32_t width;
    uint32_t bits[bitmap_glyph_words];
};

// The glyph keys in font order.
constexpr const char *bitmap_font_keys[bitmap_font_glyphs] = {
    "!", "$",     "%", "(", ")", "*", "+", ",", "-", ".", "/",            //
    "0", "1",     "2", "3", "4", "5", "6", "7", "8", "9",                 //
    ":", ";",     "=", "?",                                               //
    "A", "B",     "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",  //
    "N", "O",     "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",  //
    "[", "\\",    "]", "^", "_",                                          //
    "a", "b",     "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",  //
    "n", "o",     "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",  //
    "|", "&#xd7;"};

extern const bitmap_glyph bitmap_fonts[bitmap_font_count][bitmap_font_glyphs];

struct glyph_mask {
    char key[bitmap_glyph_key_size] = {};
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<uint8_t[]> pixels;  // width * height; 0 ink, 255 clear
};

class bit_array {
public:
    static constexpr int bits_per_word = 32;

    // Room for `bit_count` bits in bit_count / 32 + 1 words, all zero.
    explicit bit_array(int bit_count);
    bool valid() const { return words_ != nullptr; }
    int bit_count() const { return bit_count_; }
    int word_count() const { return word_count_; }
    uint32_t *words() { return words_.get(); }
    bool test(int j) const;

private:
    std::unique_ptr<uint32_t[]> words_;
    int bit_count_ = 0;
    int word_count_ = 0;
};

// Index of the font whose height is nearest to `height`; a tie goes to the
// taller font.
int choose_font(int height);

// Index of the glyph whose key equals `key`, or -1.
int find_glyph(const char *key);

// Gives the mask a block of width * height clear pixels.  Returns false (mask
// emptied) for a negative or oversized size or when no memory is available.
bool alloc_glyph_mask(glyph_mask &mask, int width, int height);

// Unpacks a glyph into the mask.  Returns false for a glyph whose size does
// not fit its bit words.
bool unpack_glyph(glyph_mask &mask, const bitmap_glyph &glyph);

// Copies the mask's ink into the buffer so that its bottom row lands on row
// y - 1 and its left column on column x; pixels outside the buffer are not
// written.  `box` (x0, x1, y0, y1) receives the pixels written, -1s if none.
void blit_glyph(const glyph_mask &mask, uint8_t *buffer, int rows, int columns, int y, int x, int box[4],
                int colour_second, int colour_ink);

// Draws a zero-terminated text with the cells' bottom on row y - 1, starting
// at column x.  A space advances one cell; a character without a glyph is
// skipped without advancing.  `box` receives the pixels written (x0, x1, y0,
// y1), -1s if none.  Returns the pen column after the text; the pen stops
// moving once it is past the right edge.
int draw_text(uint8_t *buffer, int rows, int columns, int colour, int height, int x, int y, const char *text,
              int box[4]);

}  // namespace anpr
