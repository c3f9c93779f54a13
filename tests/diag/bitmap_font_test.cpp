// Tests of the overlay's bitmap fonts: glyph data, the choice of font by
// height, bit unpacking, and text drawn into an RGB buffer (advance, missing
// glyphs, the written box, clipping at the buffer's edges).

#include "diag/bitmap_font.h"

#include <gtest/gtest.h>

#include <cstring>

#include "diag/rgb_support.h"

namespace {

using anpr::bitmap_font_count;
using anpr::bitmap_font_glyphs;
using anpr::bitmap_fonts;
using anpr::draw_text;
using anpr_test::rgb_buffer;

constexpr int ink = 0x00FFFF;

bool bit(const anpr::bitmap_glyph &g, int j) {
    return (g.bits[j / 32] >> (j % 32)) & 1u;
}

TEST(BitmapFontData, EveryGlyphHasItsCellKeyAndMargins) {
    const int heights[] = {40, 30, 20, 15};
    const int widths[] = {21, 15, 10, 7};
    for (int f = 0; f < bitmap_font_count; ++f) {
        for (int g = 0; g < bitmap_font_glyphs; ++g) {
            const anpr::bitmap_glyph &glyph = bitmap_fonts[f][g];
            SCOPED_TRACE(std::string("font ") + std::to_string(f) + " glyph " + glyph.key);
            EXPECT_STREQ(glyph.key, anpr::bitmap_font_keys[g]);
            ASSERT_EQ(glyph.height, heights[f]);
            ASSERT_EQ(glyph.width, widths[f]);
            const int n = glyph.width * glyph.height;
            // Bits past the cell are zero: the unpacker may read one word more.
            for (int j = n; j < 32 * anpr::bitmap_glyph_words; ++j) ASSERT_FALSE(bit(glyph, j)) << j;
            int ink_pixels = 0;
            for (int j = 0; j < n; ++j) ink_pixels += bit(glyph, j);
            EXPECT_GT(ink_pixels, 0);
            for (int x = 0; x < glyph.width; ++x) {
                EXPECT_FALSE(bit(glyph, x)) << "top row";
                EXPECT_FALSE(bit(glyph, (glyph.height - 1) * glyph.width + x)) << "bottom row";
            }
        }
    }
    // The keys: the first and last of each group, and the character reference.
    EXPECT_EQ(anpr::find_glyph("!"), 0);
    EXPECT_EQ(anpr::find_glyph("0"), 11);
    EXPECT_EQ(anpr::find_glyph("A"), 25);
    EXPECT_EQ(anpr::find_glyph("\\"), 52);
    EXPECT_EQ(anpr::find_glyph("a"), 56);
    EXPECT_EQ(anpr::find_glyph("|"), 82);
    EXPECT_EQ(anpr::find_glyph("&#xd7;"), 83);
    EXPECT_EQ(anpr::find_glyph("#"), -1);
}

TEST(BitmapFont, NearestHeightWinsAndTiesGoToTheTallerFont) {
    const int requests[] = {35, 25, 17, 0, -40, 40, 1000, 20, 22, 18};
    const int fonts[] = {0, 1, 3, 3, 3, 0, 0, 2, 2, 2};
    for (size_t i = 0; i < std::size(requests); ++i)
        EXPECT_EQ(anpr::choose_font(requests[i]), fonts[i]) << requests[i];
}

TEST(BitmapFont, UnpackReadsBitsRowMajorLeastSignificantFirst) {
    anpr::bitmap_glyph g = {};
    std::strcpy(g.key, "x");
    g.width = 3;
    g.height = 2;
    g.bits[0] = 0b100001;  // pixels 0 (top left) and 5 (bottom right)
    anpr::glyph_mask m;
    ASSERT_TRUE(anpr::unpack_glyph(m, g));
    EXPECT_STREQ(m.key, "x");
    const uint8_t want[] = {0, 255, 255, 255, 255, 0};
    for (int j = 0; j < 6; ++j) EXPECT_EQ(m.pixels[j], want[j]) << j;

    // A size that does not fit the 30 bit words, or a negative one, is refused.
    g.width = 33;
    g.height = 30;
    EXPECT_FALSE(anpr::unpack_glyph(m, g));
    g.width = -3;
    EXPECT_FALSE(anpr::unpack_glyph(m, g));
}

TEST(BitmapFont, BlitMapsBothInkValuesAndLandsAboveY) {
    anpr::glyph_mask m;
    ASSERT_TRUE(anpr::alloc_glyph_mask(m, 2, 2));
    m.pixels[0] = anpr::glyph_second_ink;
    m.pixels[3] = anpr::glyph_ink;
    rgb_buffer b(10, 10);
    int box[4];
    anpr::blit_glyph(m, b.data(), 10, 10, 5, 3, box, 0x111111, 0x222222);
    EXPECT_EQ(b.at(3, 3), 0x111111);
    EXPECT_EQ(b.at(4, 4), 0x222222);
    EXPECT_EQ(b.pixels_of(0).size(), 98u);
    EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{3, 4, 3, 4}));
}

// Draws `text` on a fresh buffer and returns it.
rgb_buffer drawn(int rows, int columns, int height, int x, int y, const char *text, int box[4] = nullptr) {
    rgb_buffer b(rows, columns);
    draw_text(b.data(), rows, columns, ink, height, x, y, text, box);
    return b;
}

TEST(DrawText, CellsAdvanceByTheFontWidthSpacesIncluded) {
    // "AB 12" in the 20-pixel font: cells at x, x+10, x+20 (space), x+30, x+40.
    rgb_buffer whole = drawn(30, 100, 20, 5, 25, "AB 12");
    rgb_buffer parts(30, 100);
    const char *glyphs[] = {"A", "B", "1", "2"};
    const int cells[] = {5, 15, 35, 45};
    for (int i = 0; i < 4; ++i) draw_text(parts.data(), 30, 100, ink, 20, cells[i], 25, glyphs[i], nullptr);
    EXPECT_TRUE(whole.same_pixels(parts));
    EXPECT_FALSE(whole.pixels_of(ink).empty());
    // The glyphs lie in rows y - 20 .. y - 1.
    auto box = whole.ink_box(0);
    EXPECT_GE(box[2], 5);
    EXPECT_LE(box[3], 24);
}

TEST(DrawText, CharactersWithoutAGlyphAreSkippedWithoutAdvancing) {
    // The multiplication sign has a glyph under a character-reference key,
    // which no single character matches.
    rgb_buffer plain = drawn(40, 120, 30, 2, 35, "AB");
    EXPECT_TRUE(drawn(40, 120, 30, 2, 35, "A#B").same_pixels(plain));
    EXPECT_TRUE(drawn(40, 120, 30, 2, 35,
                      "A\xc3\x97"
                      "B")
                    .same_pixels(plain));
}

TEST(DrawText, BoxIsTheInkWrittenOrMinusOnes) {
    const char *texts[] = {"MS40", "ABC123 87%", "jq|", ""};
    for (const char *text : texts) {
        int box[4];
        rgb_buffer b = drawn(50, 200, 40, 3, 45, text, box);
        EXPECT_EQ(std::vector<int>(box, box + 4), b.ink_box(0)) << text;
    }
    int box[4] = {7, 7, 7, 7};
    rgb_buffer spaces = drawn(20, 50, 15, 0, 18, "   ", box);
    EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{-1, -1, -1, -1}));
    EXPECT_TRUE(spaces.pixels_of(ink).empty());
}

TEST(DrawText, TextIsCutAtTheBufferEdges) {
    // A small buffer seen as a window of a large one at offset (40, 40): the
    // text drawn on both must agree inside the window.
    const int ox = 40, oy = 40, rows = 20, columns = 30;
    struct row {
        int x, y;
    };
    const row table[] = {{-8, 10}, {20, 10}, {5, 4}, {5, 200}, {-500, 10}};
    for (const row &t : table) {
        rgb_buffer small = drawn(rows, columns, 30, t.x, t.y, "Wg8");
        rgb_buffer large = drawn(rows + 2 * oy, columns + 2 * ox, 30, t.x + ox, t.y + oy, "Wg8");
        EXPECT_TRUE(small.guards_intact());
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                ASSERT_EQ(small.at(x, y), large.at(x + ox, y + oy))
                    << t.x << "," << t.y << " at " << x << "," << y;
    }
    // A long text running far past the right edge stays inside.
    std::string longer(5000, 'M');
    rgb_buffer b = drawn(20, 30, 15, INT32_MAX - 10, 18, longer.c_str());
    EXPECT_TRUE(b.guards_intact());
}

}  // namespace
