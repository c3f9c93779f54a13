// font_gen: renders the four built-in bitmap fonts from a TrueType face.
//
// Usage
//   font_gen [--font FILE] OUTPUT.cpp     write the glyph table
//   font_gen [--font FILE] --check FILE   exit 1 when FILE differs from what
//                                         would be written
//   font_gen [--font FILE] --preview N    print font N's glyphs as text
//
// Operations
//   render_font     fit one face size into a cell and pack its 84 glyphs
//   pack_glyph      one rendered bitmap -> row-major LSB-first bit words
//   write_table     the C++ source of the table
//
// Notes
//   1. The face is DejaVu Sans Mono Bold (a free Debian font).  Rendering is
//      1-bit with the face's own hinting, which keeps strokes crisp at the
//      smallest cell (7 x 15); anti-aliased grey thresholded at 50 % loses
//      thin joins there.
//   2. Size: the largest pixel size (in 1/4-pixel steps) at which every
//      glyph's ink fits the cell with one empty row above and one below, and
//      no glyph is wider than the cell.  The baseline is the same for all
//      glyphs of a font, and the ink block is centred vertically in the cell.
//   3. Each glyph is centred horizontally on the face's advance; a glyph
//      whose ink would leave the cell is pushed back inside.
//   4. The output is byte-for-byte reproducible from the same face and
//      FreeType version, so --check can tell whether the committed table is
//      current.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diag/bitmap_font.h"

namespace {

using anpr::bitmap_font_count;
using anpr::bitmap_font_glyphs;
using anpr::bitmap_font_heights;
using anpr::bitmap_font_keys;
using anpr::bitmap_font_widths;
using anpr::bitmap_glyph_words;

const char *const default_font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
constexpr int size_steps_per_pixel = 4;  // 26.6 sizes tried in quarter pixels
constexpr int cell_margin_rows = 1;      // empty rows kept above and below the ink

// The code point a key stands for: the one character, or the multiplication
// sign for the character-reference key.
unsigned long key_code_point(const char *key) {
    if (std::strcmp(key, "&#xd7;") == 0) return 0xD7;
    return static_cast<unsigned char>(key[0]);
}

struct rendered {
    int left = 0, top = 0;  // bitmap origin relative to the pen and baseline
    int rows = 0, cols = 0;
    int advance = 0;           // pixels
    std::vector<uint8_t> ink;  // rows * cols, 1 = ink
};

bool render_glyph(FT_Face face, unsigned long code, rendered &out) {
    FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0) return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
    const FT_Bitmap &bm = face->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO) return false;
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    out.rows = static_cast<int>(bm.rows);
    out.cols = static_cast<int>(bm.width);
    out.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    out.ink.assign(static_cast<size_t>(out.rows) * out.cols, 0);
    for (int r = 0; r < out.rows; ++r) {
        const unsigned char *row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
        for (int c = 0; c < out.cols; ++c) out.ink[r * out.cols + c] = (row[c >> 3] >> (7 - (c & 7))) & 1;
    }
    return true;
}

struct font_cells {
    double pixel_size = 0;
    std::vector<std::vector<uint32_t>> words;  // per glyph, bitmap_glyph_words each
    std::vector<std::vector<uint8_t>> cells;   // per glyph, height * width, for the preview
};

// Places every glyph at pixel size `size64` / 64; false when some glyph does
// not fit the cell.
bool place_glyphs(FT_Face face, int size64, int height, int width, font_cells &out) {
    if (FT_Set_Char_Size(face, 0, size64, 72, 72) != 0) return false;
    std::vector<rendered> glyphs(bitmap_font_glyphs);
    int ascent = 0, descent = 0;
    for (int g = 0; g < bitmap_font_glyphs; ++g) {
        if (!render_glyph(face, key_code_point(bitmap_font_keys[g]), glyphs[g])) return false;
        const rendered &r = glyphs[g];
        if (r.cols > width) return false;
        if (r.rows == 0) continue;
        ascent = std::max(ascent, r.top);
        descent = std::max(descent, r.rows - r.top);
    }
    int room = height - 2 * cell_margin_rows;
    if (ascent + descent > room) return false;
    int baseline = cell_margin_rows + (room - (ascent + descent)) / 2 + ascent;

    out.pixel_size = size64 / 64.0;
    out.words.assign(bitmap_font_glyphs, std::vector<uint32_t>(bitmap_glyph_words, 0));
    out.cells.assign(bitmap_font_glyphs, std::vector<uint8_t>(static_cast<size_t>(height) * width, 0));
    for (int g = 0; g < bitmap_font_glyphs; ++g) {
        const rendered &r = glyphs[g];
        int pen = (width - r.advance) / 2;
        int x0 = pen + r.left;
        x0 = std::max(0, std::min(x0, width - r.cols));
        int y0 = baseline - r.top;
        for (int row = 0; row < r.rows; ++row) {
            for (int col = 0; col < r.cols; ++col) {
                if (!r.ink[row * r.cols + col]) continue;
                int j = (y0 + row) * width + (x0 + col);
                out.cells[g][j] = 1;
                out.words[g][j / 32] |= 1u << (j % 32);
            }
        }
    }
    return true;
}

bool render_font(FT_Face face, int font, font_cells &out) {
    int height = bitmap_font_heights[font];
    int width = bitmap_font_widths[font];
    for (int size = height * size_steps_per_pixel; size >= size_steps_per_pixel; --size) {
        int size64 = size * 64 / size_steps_per_pixel;
        if (place_glyphs(face, size64, height, width, out)) return true;
    }
    return false;
}

std::string write_table(const std::vector<font_cells> &fonts, const char *font_path) {
    std::ostringstream s;
    const char *base = std::strrchr(font_path, '/');
    base = base ? base + 1 : font_path;
    s << "// The four built-in bitmap fonts: 84 glyphs each, packed row by row, least\n"
         "// significant bit first (see bitmap_font.h).\n"
         "//\n"
         "// Generated by tools/font_gen from "
      << base
      << "; do not edit by hand.\n"
         "// Regenerate: build with -DANPR_BUILD_TRAINER=ON, then run\n"
         "//   font_gen src/diag/bitmap_fonts_data.cpp\n"
         "#include \"diag/bitmap_font.h\"\n\nnamespace anpr {\n\n"
         "// clang-format off\n"
         "const bitmap_glyph bitmap_fonts[bitmap_font_count][bitmap_font_glyphs] = {\n";
    for (int f = 0; f < bitmap_font_count; ++f) {
        int height = bitmap_font_heights[f], width = bitmap_font_widths[f];
        int used = (height * width + 31) / 32;
        char size_text[32];
        std::snprintf(size_text, sizeof size_text, "%.2f", fonts[f].pixel_size);
        s << "    {\n        // font " << f << ": " << width << " x " << height << " cells, face size "
          << size_text << " px\n";
        for (int g = 0; g < bitmap_font_glyphs; ++g) {
            std::string key;
            for (const char *k = bitmap_font_keys[g]; *k; ++k) {
                if (*k == '\\' || *k == '"') key += '\\';
                key += *k;
            }
            s << "        {\"" << key << "\", " << height << ", " << width << ", {";
            for (int w = 0; w < used; ++w) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "0x%08x", fonts[f].words[g][w]);
                s << (w ? ", " : "") << hex;
            }
            s << "}},\n";
        }
        s << "    },\n";
    }
    s << "};\n// clang-format on\n\n}  // namespace anpr\n";
    return s.str();
}

void preview(const font_cells &font, int index) {
    int height = bitmap_font_heights[index], width = bitmap_font_widths[index];
    std::printf("font %d: %d x %d, face size %.2f px\n", index, width, height, font.pixel_size);
    constexpr int per_line = 12;
    for (int first = 0; first < bitmap_font_glyphs; first += per_line) {
        int last = std::min(first + per_line, bitmap_font_glyphs);
        for (int r = 0; r < height; ++r) {
            for (int g = first; g < last; ++g) {
                for (int c = 0; c < width; ++c) std::putchar(font.cells[g][r * width + c] ? '#' : '.');
                std::putchar(' ');
            }
            std::putchar('\n');
        }
        std::putchar('\n');
    }
}

int usage() {
    std::fprintf(stderr,
                 "usage: font_gen [--font FILE] OUTPUT.cpp\n"
                 "       font_gen [--font FILE] --check FILE\n"
                 "       font_gen [--font FILE] --preview FONT\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    const char *font_path = default_font;
    const char *output = nullptr;
    const char *check = nullptr;
    int preview_font = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--font" && i + 1 < argc) {
            font_path = argv[++i];
        } else if (a == "--check" && i + 1 < argc) {
            check = argv[++i];
        } else if (a == "--preview" && i + 1 < argc) {
            preview_font = std::atoi(argv[++i]);
            if (preview_font < 0 || preview_font >= bitmap_font_count) return usage();
        } else if (a[0] != '-' && !output) {
            output = argv[i];
        } else {
            return usage();
        }
    }
    if (!output && !check && preview_font < 0) return usage();

    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "font_gen: FreeType did not start\n");
        return 1;
    }
    if (FT_New_Face(library, font_path, 0, &face) != 0) {
        std::fprintf(stderr, "font_gen: cannot open the face %s\n", font_path);
        FT_Done_FreeType(library);
        return 1;
    }
    std::vector<font_cells> fonts(bitmap_font_count);
    for (int f = 0; f < bitmap_font_count; ++f) {
        if (!render_font(face, f, fonts[f])) {
            std::fprintf(stderr, "font_gen: font %d does not fit its cell\n", f);
            return 1;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    if (preview_font >= 0) {
        preview(fonts[preview_font], preview_font);
        return 0;
    }
    std::string table = write_table(fonts, font_path);
    if (check) {
        std::ifstream in(check, std::ios::binary);
        std::stringstream held;
        held << in.rdbuf();
        if (!in || held.str() != table) {
            std::fprintf(stderr, "font_gen: %s is not what the face renders; regenerate it\n", check);
            return 1;
        }
        return 0;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << table;
    out.close();
    if (!out) {
        std::fprintf(stderr, "font_gen: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
