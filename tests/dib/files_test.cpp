// Image files: round trips through every format, the forms of each format
// the loaders accept (BMP: bit-field masks, RLE and OS/2 files, and hostile
// ones refused), sniffing by content and saving by extension.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "anpr_dib.h"
#include "dib/codec_fixtures.h"
#include "dib/dib_support.h"

using namespace dibtest;

namespace {

// Compares two images in one of two ways. With same_table set, it requires equal depth, equal
// colour-table entries and equal raw pixel values. Otherwise it compares only the colour each
// pixel resolves to through color_at, so images of different depths can still match. A failed
// ASSERT ends this helper at once; the calling test continues and is marked failed.
void expect_same_image(const TDIB &a, const TDIB &b, bool same_table) {
    ASSERT_EQ(a.GetWidth(), b.GetWidth());
    ASSERT_EQ(a.GetHeight(), b.GetHeight());
    if (same_table) {
        ASSERT_EQ(a.GetBitCount(), b.GetBitCount());
        // Only a.Colors() entries are compared, so the table length is taken from the first image.
        for (int32_t i = 0; i < a.Colors(); ++i) ASSERT_EQ(a.GetPaletteEntry(i), b.GetPaletteEntry(i)) << i;
    }
    for (int32_t y = 0; y < int32_t(a.GetHeight()); ++y)
        for (int32_t x = 0; x < int32_t(a.GetWidth()); ++x) {
            if (same_table) {
                ASSERT_EQ(a.GetPixelValue(x, y), b.GetPixelValue(x, y)) << x << "," << y;
            } else {
                ASSERT_EQ(color_at(a, x, y), color_at(b, x, y)) << x << "," << y;
            }
        }
}

// Widths on either side of 32 exercise row padding. At 1 bit, width 31 fills 4 bytes and width 33
// needs 5 bytes padded to 8. At 24 bits, width 3 is 9 bytes padded to 12.
const int widths[] = {1, 3, 31, 33};

TEST(RoundTrip, BmpKeepsEveryDepthExactly) {
    for (int bits : {1, 4, 8, 16, 24, 32})
        for (int w : widths) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << w);
            TDIB a, b;
            // Each depth and width pair gets its own seed, for example 8 bits at width 31 gives
            // 831, so no two cases draw the same pixels.
            make_random(a, bits, w, 5, uint32_t(bits * 100 + w));
            ASSERT_EQ(load(b, save_bmp(a)), dibFormatBMP);
            expect_same_image(a, b, true);
            EXPECT_EQ(b.GetXResolution(), 96);
            EXPECT_EQ(b.GetYResolution(), 120);
            // An equal memory size means loading added no extra table entries, masks or padding
            // beyond what the original block held.
            EXPECT_EQ(b.MemorySize(), a.MemorySize());
        }
}

TEST(RoundTrip, PngKeepsPalettesAndColours) {
    for (int bits : {1, 4, 8, 16, 24, 32})
        for (int w : widths) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << w);
            TDIB a, b;
            // The seed formula bits * 7 + w differs from the BMP test's, so PNG sees other pixels.
            make_random(a, bits, w, 4, uint32_t(bits * 7 + w));
            ASSERT_EQ(load(b, save_png(a)), dibFormatPNG);
            // Colour-table images keep depth and table; the others come back as 24 bits.
            EXPECT_EQ(b.GetBitCount(), bits <= 8 ? bits : 24);
            // At 16 and 32 bits the loaded image is 24-bit, so only resolved colours can be
            // compared. At 8 bits or less the indices and the table must survive unchanged.
            expect_same_image(a, b, bits <= 8);
            EXPECT_EQ(b.GetXResolution(), 96);
            EXPECT_EQ(b.GetYResolution(), 120);
        }
}

TEST(RoundTrip, GifKeepsPalettesAndQuantisesTrueColour) {
    // Colour-table depths must survive GIF exactly. The loaded resolution is 72 whatever the
    // source image carried.
    for (int bits : {1, 4, 8})
        for (int w : widths) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << w);
            TDIB a, b;
            make_random(a, bits, w, 4, uint32_t(bits * 13 + w));
            ASSERT_EQ(load(b, save_gif(a)), dibFormatGIF);
            expect_same_image(a, b, true);
            EXPECT_EQ(b.GetXResolution(), 72);
        }
    // True-colour sources are reduced to an 8-bit table. Each channel may then drift by at most
    // 26. The shift s of 0, 8 and 16 picks blue, green and red from the 0xRRGGBB value.
    for (int bits : {16, 24, 32}) {
        TDIB a, b;
        make_random(a, bits, 33, 3, 5);
        ASSERT_EQ(load(b, save_gif(a)), dibFormatGIF);
        ASSERT_EQ(b.GetBitCount(), 8);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 33; ++x) {
                uint32_t p = color_at(a, x, y), q = color_at(b, x, y);
                for (int s = 0; s < 24; s += 8)
                    ASSERT_LE(std::abs(int(p >> s & 255) - int(q >> s & 255)), 26);
            }
    }
}

TEST(RoundTrip, JpegStaysCloseAndIsBaselineUnlessAskedOtherwise) {
    // Neither the widths nor the height of 17 are multiples of 8, so the encoder must handle
    // partial blocks at the right and bottom edges.
    for (int w : {1, 3, 31, 33}) {
        SCOPED_TRACE(w);
        TDIB a, b;
        make_smooth(a, w, 17);
        std::vector<uint8_t> file = save_jpeg(a);
        ASSERT_EQ(load(b, file), dibFormatJPEG);
        ASSERT_EQ(b.GetBitCount(), 24);
        ASSERT_EQ(b.GetWidth(), uint32_t(w));
        double total = 0;
        for (int32_t y = 0; y < 17; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint32_t p = a.GetPixelRGB(x, y), q = b.GetPixelRGB(x, y);
                for (int s = 0; s < 24; s += 8) {
                    int d = std::abs(int(p >> s & 255) - int(q >> s & 255));
                    EXPECT_LE(d, 24);
                    total += d;
                }
            }
        // The mean absolute error per channel sample must stay under 4. For width 31 the total is
        // divided by 31 * 17 * 3 = 1581 samples.
        EXPECT_LT(total / (w * 17 * 3), 4.0);
        EXPECT_EQ(b.GetXResolution(), 72);
        // SOF0 (baseline) present, SOF2 (progressive) absent.
        std::string s(file.begin(), file.end());
        // A plain byte search is enough here. JPEG stuffs a zero after any 0xFF inside
        // entropy-coded data, so 0xFF 0xC0 can only appear as a real frame marker.
        EXPECT_NE(s.find("\xFF\xC0"), std::string::npos);
        EXPECT_EQ(s.find("\xFF\xC2"), std::string::npos);
    }
    TDIB a, b;
    make_smooth(a, 40, 30);
    // The second argument asks for a progressive file, which must carry the SOF2 marker and still
    // load.
    std::vector<uint8_t> progressive = save_jpeg(a, true);
    EXPECT_NE(std::string(progressive.begin(), progressive.end()).find("\xFF\xC2"), std::string::npos);
    ASSERT_EQ(load(b, progressive), dibFormatJPEG);

    TDIB grey, back;  // an 8-bit grey image becomes a grey JPEG and loads as 8 bits
    grey.New(9, 9, pf8bit, 0, 0);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 9; ++x) grey.SetPixelValue(x, y, uint32_t(20 * x + 5 * y));
    ASSERT_EQ(load(back, save_jpeg(grey)), dibFormatJPEG);
    EXPECT_EQ(back.GetBitCount(), 8);
    EXPECT_NEAR(double(back.GetPixelValue(8, 8)), 200.0, 6.0);
    // Unlike the make_smooth images above, which come back at 72, this grey image is expected to
    // load with resolution 0.
    EXPECT_EQ(back.GetXResolution(), 0);
}

// ---- BMP forms ------------------------------------------------------------------

std::vector<uint8_t> rows_of(std::initializer_list<uint8_t> bytes) {
    // Turns a braced byte list into a vector so the layouts below can take it directly as pixel
    // data.
    return std::vector<uint8_t>(bytes);
}

// Every unusual BMP form below must load into one plain block: a 40-byte header, no compression,
// the colour table directly after the header, and the bits directly after that table. Each loaded
// image must then save and load again unchanged.
TEST(BmpForms, LoadIntoThePlainLayout) {
    struct row {
        const char *what;
        bmp_layout layout;
        int bits;                      // container depth expected
        std::vector<uint32_t> colors;  // expected colours, top row first, left to right
    };
    std::vector<row> rows;
    {  // 4-bit file with a two-entry table and biClrUsed 2
        bmp_layout s;
        s.bits = 4;
        s.width = 3;
        s.height = 1;
        s.colors_used = 2;
        // Entries are stored blue, green, red, reserved. Entry 0 is therefore 0x030201 and entry 1
        // is 0xCAC9C8.
        s.table = {1, 2, 3, 0, 200, 201, 202, 0};
        // The nibbles of 0x10, 0x10 give indices 1, 0, 1 for the three pixels. The row uses 2
        // bytes and is padded to 4.
        s.pixels = rows_of({0x10, 0x10, 0, 0});
        rows.push_back({"short colour table", s, 4, {0xCAC9C8, 0x030201, 0xCAC9C8}});
    }
    {  // 8 bits, biClrUsed 0 but bfOffBits leaves room for only 2 entries
        bmp_layout s;
        s.bits = 8;
        s.width = 2;
        s.height = 1;
        // With biClrUsed 0, an 8-bit file normally means a 256-entry table. Here only 8 table
        // bytes sit before the pixels, so the loader must size the table from the pixel offset
        // instead.
        s.table = {0, 0, 0, 0, 255, 255, 255, 0};
        s.pixels = rows_of({1, 0, 0, 0});
        rows.push_back({"table cut short by bfOffBits", s, 8, {0xFFFFFF, 0}});
    }
    {  // top-down 24 bits: first stored row is the top
        bmp_layout s;
        s.bits = 24;
        s.width = 1;
        s.height = -2;
        // Each row holds 3 bytes plus 1 pad byte. Because the height is negative, the first stored
        // row (1, 2, 3) is the top row and reads 0x030201.
        s.pixels = rows_of({1, 2, 3, 0, 4, 5, 6, 0});
        rows.push_back({"top-down", s, 24, {0x030201, 0x060504}});
    }
    {  // BITFIELDS 5-6-5 at 16 bits: converted to 24 bits
        bmp_layout s;
        s.bits = 16;
        s.width = 2;
        s.height = 1;
        s.compression = 3;
        s.masks = {0xF800, 0x07E0, 0x001F};
        // The little-endian words are 0xF800, the full red field, and 0x07E0, the full green
        // field.
        s.pixels = rows_of({0x00, 0xF8, 0xE0, 0x07});  // pure red, pure green
        rows.push_back({"BITFIELDS 565", s, 24, {0xFF0000, 0x00FF00}});
    }
    {  // BITFIELDS 5-5-5 at 16 bits: kept
        bmp_layout s;
        s.bits = 16;
        s.width = 1;
        s.height = 1;
        s.compression = 3;
        // These masks equal the default 5-5-5 layout of an uncompressed 16-bit BMP, so the pixels
        // can stay 16-bit once the masks are dropped.
        s.masks = {0x7C00, 0x03E0, 0x001F};
        s.pixels = rows_of({0x1F, 0x00, 0, 0});
        rows.push_back({"BITFIELDS 555", s, 16, {0x0000FF}});
    }
    {  // V5 header with RGBA masks in the header, alpha first in the word
        bmp_layout s;
        s.header_size = 124;
        s.bits = 32;
        s.width = 1;
        s.height = 1;
        s.compression = 3;
        s.masks = {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF};
        // The bytes form the little-endian word 0x33221180. Under these masks alpha is 0x80 in the
        // low byte, and red 0x11, green 0x22 and blue 0x33 sit in the higher bytes, giving
        // 0x112233.
        s.pixels = rows_of({0x80, 0x11, 0x22, 0x33});  // a, r, g, b
        rows.push_back({"V5 with masks", s, 32, {0x112233}});
    }
    {  // a 108-byte header with plain rows
        bmp_layout s;
        // A 108-byte header with no compression must still come back with a 40-byte header.
        s.header_size = 108;
        s.bits = 24;
        s.width = 1;
        s.height = 1;
        s.pixels = rows_of({7, 8, 9, 0});
        rows.push_back({"V4 plain", s, 24, {0x090807}});
    }
    {  // bfSize understating the data by 100 bytes, and bfSize 0
        bmp_layout s;
        s.bits = 24;
        s.width = 40;
        s.height = 2;
        // Width 40 at 24 bits is 120 bytes a row with no padding, so two rows take 240 bytes.
        s.pixels.assign(240, 0x55);
        // Here bfSize is 194 while the file really holds 294 bytes. The loader must rely on the
        // header and pixel offset rather than this field.
        s.file_size = 14 + 40 + 240 - 100;
        rows.push_back({"bfSize understated", s, 24, {0x555555}});
        s.file_size = 0;
        rows.push_back({"bfSize zero", s, 24, {0x555555}});
    }
    {  // the last row may lack its padding
        bmp_layout s;
        s.bits = 24;
        s.width = 1;
        s.height = 2;
        // The bottom row (1, 1, 1) has its pad byte but the top row ends after 3 bytes. The
        // expected list starts with the top row, 0x020202.
        s.pixels = rows_of({1, 1, 1, 0, 2, 2, 2});
        rows.push_back({"last row unpadded", s, 24, {0x020202, 0x010101}});
    }
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        TDIB d;
        ASSERT_EQ(load(d, build_bmp(r.layout)), dibFormatBMP);
        EXPECT_EQ(d.GetBitCount(), r.bits);
        EXPECT_EQ(d.Header()->biSize, 40u);
        EXPECT_EQ(d.Header()->biCompression, 0u);
        EXPECT_EQ(d.Palette(), reinterpret_cast<TRGBQuad *>(d.DibInfoPointer() + 40));
        EXPECT_EQ(d.Bits(), d.DibInfoPointer() + 40 + 4 * d.Colors());
        size_t i = 0;
        // The index i stops the scan once every listed colour has been checked. This lets a case
        // such as the bfSize ones list just the first pixel.
        for (int32_t y = 0; y < int32_t(d.GetHeight()) && i < r.colors.size(); ++y)
            for (int32_t x = 0; x < int32_t(d.GetWidth()) && i < r.colors.size(); ++x, ++i)
                EXPECT_EQ(color_at(d, x, y), r.colors[i]) << x << "," << y;
        // The plain block saves and loads again unchanged.
        TDIB again;
        // Saving the normalised block and loading it again must reproduce depth, table and indices
        // exactly.
        ASSERT_EQ(load(again, save_bmp(d)), dibFormatBMP);
        expect_same_image(d, again, true);
    }
}

TEST(BmpForms, ResolutionAndOneBitHeader) {
    bmp_layout s;
    s.bits = 1;
    s.width = 9;
    s.height = 3;
    // These values convert to 72 and 96 dots per inch: 2835 * 0.0254 is about 72.01 and 3780 *
    // 0.0254 is about 96.01.
    s.xppm = 2835;
    s.yppm = 3780;
    s.table = {0, 0, 0, 0, 255, 255, 255, 0};
    // Width 9 at 1 bit needs 2 bytes, padded to 4, so three rows take 12 bytes.
    s.pixels.assign(12, 0);
    TDIB d;
    ASSERT_EQ(load(d, build_bmp(s)), dibFormatBMP);
    EXPECT_EQ(d.GetXResolution(), 72);
    EXPECT_EQ(d.GetYResolution(), 96);
    std::vector<uint8_t> saved = save_bmp(d);
    // 14 bytes of file header, 40 of info header and 2 table entries of 4 bytes give 62. The saved
    // table keeps just the two entries it was loaded with.
    EXPECT_EQ(saved[10], 62);  // bfOffBits
    EXPECT_EQ(saved.size(), 14u + 48 + 3 * 4);
    // bfSize is read from its two low bytes only, which is enough because the file holds just 74
    // bytes.
    EXPECT_EQ(saved[2] | saved[3] << 8, int(saved.size()));
}

// Bit-field masks: each one run of bits inside the pixel and none sharing
// a bit, or the file is refused; a zero mask is a channel that reads 0.
TEST(BmpForms, BitFieldMasksAreOneRunEachOrRefused) {
    struct row {
        const char *what;
        uint16_t bits;
        std::vector<uint32_t> masks;  // red, green, blue (, alpha)
        std::vector<uint8_t> pixels;  // one row of two pixels
        bool accepted;
        std::vector<uint32_t> colors;  // expected, left to right
    };
    // The 32-bit pixels are the words 0xFFFF0000 and 0xFFFFFFFF. Under 8-8-8 masks they read as
    // red and white, and the top byte falls outside every colour mask.
    const std::vector<uint8_t> red_white_32 = {0, 0, 255, 0xFF, 255, 255, 255, 0xFF};
    // These 16-bit words are 0xF800 and 0xFFFF: red under 5-6-5 masks, and white under any masks.
    const std::vector<uint8_t> red_white_16 = {0x00, 0xF8, 0xFF, 0xFF};
    const std::vector<row> rows = {
        {"32-bit 8-8-8", 32, {0xFF0000, 0xFF00, 0xFF}, red_white_32, true, {0xFF0000, 0xFFFFFF}},
        {"32-bit 10-10-10",
         32,
         {0x3FF00000, 0xFFC00, 0x3FF},
         {0, 0, 0xF0, 0x3F, 0xFF, 0xFF, 0xFF, 0x3F},
         true,
         {0xFF0000, 0xFFFFFF}},
        {"32-bit zero red mask reads no red", 32, {0, 0xFF00, 0xFF}, red_white_32, true, {0, 0x00FFFF}},
        {"16-bit 5-6-5", 16, {0xF800, 0x07E0, 0x001F}, red_white_16, true, {0xFF0000, 0xFFFFFF}},
        {"16-bit 4-4-4 with alpha 0xF000",
         16,
         {0x0F00, 0x00F0, 0x000F, 0xF000},
         {0x00, 0x0F, 0xFF, 0xFF},
         true,
         {0xFF0000, 0xFFFFFF}},
        {"32-bit red 0x6e6e0000: not one run", 32, {0x6E6E0000, 0xFF00, 0xFF}, red_white_32, false, {}},
        {"32-bit red and green overlap", 32, {0xFFFF00, 0xFF00, 0xFF}, red_white_32, false, {}},
        {"32-bit alpha overlaps blue", 32, {0xFF0000, 0xFF00, 0xFF, 0x000000FF}, red_white_32, false, {}},
        {"16-bit red 0xF0F0: two runs", 16, {0xF0F0, 0x0F00, 0x000F}, red_white_16, false, {}},
        {"16-bit green overlaps blue", 16, {0xF800, 0x07FF, 0x001F}, red_white_16, false, {}},
        {"16-bit red past the 16 bits of a pixel", 16, {0x1F0000, 0x07E0, 0x001F}, red_white_16, false, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        bmp_layout s;
        // A fourth mask (alpha) only fits in a 108-byte header. Three masks follow a 40-byte
        // header instead.
        s.header_size = r.masks.size() == 4 ? 108 : 40;
        s.bits = r.bits;
        s.width = 2;
        s.height = 1;
        s.compression = 3;
        s.masks = r.masks;
        s.pixels = r.pixels;
        TDIB d;
        if (!r.accepted) {
            EXPECT_THROW(load(d, build_bmp(s)), EDIBError);
            continue;
        }
        // Refused cases have already moved on; only accepted ones reach the colour check.
        ASSERT_EQ(load(d, build_bmp(s)), dibFormatBMP);
        for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(color_at(d, x, 0), r.colors[size_t(x)]) << x;
    }
}

// An OS/2 file: 14-byte file header, 12-byte core header (16-bit sizes),
// 3-byte colour-table entries, then the rows.
std::vector<uint8_t> build_os2_bmp(uint16_t width, uint16_t height, uint16_t bits,
                                   const std::vector<uint8_t> &table3, const std::vector<uint8_t> &pixels) {
    // The pixel offset is set once the table length is known, and bfSize is set after the pixels
    // are appended. The 12-byte core header stores width, height, planes and bits as 16-bit
    // fields.
    std::vector<uint8_t> b(14 + 12, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 10, uint32_t(b.size() + table3.size()));
    put32(b, 14, 12);
    put16(b, 18, width);
    put16(b, 20, height);
    put16(b, 22, 1);
    put16(b, 24, bits);
    b.insert(b.end(), table3.begin(), table3.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    put32(b, 2, uint32_t(b.size()));
    return b;
}

// The 4-byte entries of a table of 3-byte ones.
std::vector<uint8_t> quads_of(const std::vector<uint8_t> &table3) {
    std::vector<uint8_t> q;
    // The bound i + 2 < size drops a trailing partial entry. Each whole entry gains a zero
    // reserved byte.
    for (size_t i = 0; i + 2 < table3.size(); i += 3)
        q.insert(q.end(), {table3[i], table3[i + 1], table3[i + 2], 0});
    return q;
}

// A colour table of n distinct colours, 3 bytes an entry.
std::vector<uint8_t> table3_of(int n) {
    std::vector<uint8_t> t(3 * size_t(n));
    for (size_t i = 0; i < size_t(n); ++i) {
        // The bytes wrap as uint8_t. Entry 2, for example, is 21, 186, 4. The first two bytes
        // together stay distinct for any n up to 256, so the entries never repeat.
        t[3 * i] = uint8_t(10 * i + 1);
        t[3 * i + 1] = uint8_t(200 - 7 * i);
        t[3 * i + 2] = uint8_t(i * i);
    }
    return t;
}

// A plain (BI_RGB, 40-byte header) file of the same picture.
std::vector<uint8_t> plain_bmp(int32_t width, int32_t height, uint16_t bits,
                               const std::vector<uint8_t> &table, const std::vector<uint8_t> &rows) {
    bmp_layout s;
    // colors_used stays 0, so the table length comes only from the bytes placed before the pixels.
    s.width = width;
    s.height = height;
    s.bits = bits;
    s.table = table;
    s.pixels = rows;
    return build_bmp(s);
}

// A compressed file of a 5 x 3 picture, 8 or 4 bits, with an 8-entry table.
std::vector<uint8_t> rle_bmp(uint16_t bits, const std::vector<uint8_t> &data, int32_t height = 3) {
    bmp_layout s;
    s.width = 5;
    s.height = height;
    s.bits = bits;
    // Compression 1 is RLE8 and 2 is RLE4, as in the BMP format.
    s.compression = bits == 8 ? 1 : 2;
    s.table = quads_of(table3_of(8));
    s.pixels = data;
    return build_bmp(s);
}

// RLE8, RLE4 and OS/2 files read pixel for pixel as the same picture saved
// uncompressed (rows bottom first, each padded to 4 bytes).
TEST(BmpForms, RleAndOs2FilesReadAsTheirPlainTwin) {
    struct row {
        const char *what;
        std::vector<uint8_t> file;
        std::vector<uint8_t> plain;
    };
    const std::vector<uint8_t> table8 = quads_of(table3_of(8));
    // Each pair holds a compressed or OS/2 file and a hand-written uncompressed file of the same
    // pixels. Plain 5-pixel rows at 8 bits take 5 bytes plus 3 of padding.
    const std::vector<row> rows = {
        {"RLE8 runs, absolute runs odd and even with their padding, end of bitmap",
         rle_bmp(
             8, {0x00, 0x03, 5,    6,    7,    0x00, 0x02, 7, 0x00, 0x00,  // bottom: absolute 3 (+pad), run 2
                 0x00, 0x04, 1,    2,    3,    4,    0x01, 5, 0x00, 0x00,  // absolute 4 (no pad), run 1
                 0x05, 0x03, 0x00, 0x00, 0x00, 0x01}),
         plain_bmp(5, 3, 8, table8,
                   {5, 6, 7, 7, 7, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 3, 3, 3, 3, 3, 0, 0, 0})},
        {"RLE8 delta within a row and across rows, early end of line and of bitmap leave 0",
         rle_bmp(8, {0x00, 0x02, 0x02, 0x00, 0x02, 4, 0x00, 0x00,  // bottom: 2 skipped, run 2, rest 0
                     0x01, 6, 0x00, 0x02, 0x01, 0x01, 0x01, 7, 0x00, 0x01}),  // 6, then 1 right and 1 up
         plain_bmp(5, 3, 8, table8,
                   {0, 0, 4, 4, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0})},
        {"RLE8 ending on the last end of line, with no end of bitmap",
         rle_bmp(8, {0x05, 1, 0x00, 0x00, 0x05, 2, 0x00, 0x00, 0x05, 3, 0x00, 0x00}),
         plain_bmp(5, 3, 8, table8,
                   {1, 1, 1, 1, 1, 0, 0, 0, 2, 2, 2, 2, 2, 0, 0, 0, 3, 3, 3, 3, 3, 0, 0, 0})},
        {"RLE4 alternating runs, absolute runs with and without padding, delta",
         rle_bmp(4, {0x05, 0x12, 0x00, 0x00,                          // bottom: 1 2 1 2 1
                     0x00, 0x05, 0x34, 0x56, 0x70, 0x00, 0x00, 0x00,  // absolute 5 in 3 bytes (+pad)
                     0x00, 0x02, 0x01, 0x00, 0x00, 0x03, 0x65, 0x40, 0x01, 0x77, 0x00, 0x01}),
         plain_bmp(5, 3, 4, table8, {0x12, 0x12, 0x10, 0, 0x34, 0x56, 0x70, 0, 0x06, 0x54, 0x70, 0})},
        {"OS/2 1-bit", build_os2_bmp(10, 2, 1, table3_of(2), {0xA5, 0x40, 0, 0, 0x0F, 0xC0, 0, 0}),
         plain_bmp(10, 2, 1, quads_of(table3_of(2)), {0xA5, 0x40, 0, 0, 0x0F, 0xC0, 0, 0})},
        {"OS/2 4-bit", build_os2_bmp(3, 2, 4, table3_of(16), {0x1F, 0xE0, 0, 0, 0x23, 0x40, 0, 0}),
         plain_bmp(3, 2, 4, quads_of(table3_of(16)), {0x1F, 0xE0, 0, 0, 0x23, 0x40, 0, 0})},
        {"OS/2 8-bit", build_os2_bmp(2, 2, 8, table3_of(256), {255, 0, 0, 0, 17, 200, 0, 0}),
         plain_bmp(2, 2, 8, quads_of(table3_of(256)), {255, 0, 0, 0, 17, 200, 0, 0})},
        {"OS/2 24-bit", build_os2_bmp(1, 2, 24, {}, {1, 2, 3, 0, 4, 5, 6, 0}),
         plain_bmp(1, 2, 24, {}, {1, 2, 3, 0, 4, 5, 6, 0})},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        TDIB d, twin;
        ASSERT_EQ(load(d, r.file), dibFormatBMP);
        ASSERT_EQ(load(twin, r.plain), dibFormatBMP);
        expect_same_image(d, twin, true);
        // Decompressed and OS/2 images are stored like plain ones, with no compression flag and a
        // 40-byte header.
        EXPECT_EQ(d.Header()->biCompression, 0u);
        EXPECT_EQ(d.Header()->biSize, 40u);
    }
}

// Compressed and OS/2 files that lie or are cut short are refused with the
// library's exception: no run or delta leaves the picture.
TEST(BmpForms, HostileRleAndOs2FilesAreRefused) {
    struct row {
        const char *what;
        std::vector<uint8_t> file;
    };
    // The lambda gets the vector by value and patches a copy, so good8 stays intact for later
    // cases. The offsets used below are 10 for the pixel offset, 14 for the header size, 22 for
    // the height and 30 for the compression.
    auto with = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
        put32(b, at, v);
        return b;
    };
    // Three rows of 5 pixels: each of the first two ends with an end-of-line code and the last
    // with end-of-bitmap.
    const std::vector<uint8_t> good8 =
        rle_bmp(8, {0x05, 1, 0x00, 0x00, 0x05, 2, 0x00, 0x00, 0x05, 3, 0x00, 0x01});
    // Width is 5 and height 3 in every RLE case. Runs of 6 or 7 pixels, or a delta right of 6,
    // overrun a row, and a delta up of 4 leaves the picture.
    const std::vector<row> rows = {
        {"RLE8 run past the end of its row", rle_bmp(8, {0x06, 1, 0x00, 0x01})},
        {"RLE8 run past the row after a delta", rle_bmp(8, {0x00, 0x02, 0x03, 0x00, 0x03, 1, 0x00, 0x01})},
        {"RLE8 absolute run past the end of its row", rle_bmp(8, {0x00, 0x06, 1, 2, 3, 4, 5, 6, 0x00, 0x01})},
        {"RLE4 run past the end of its row", rle_bmp(4, {0x06, 0x12, 0x00, 0x01})},
        {"RLE4 absolute run past the end of its row",
         rle_bmp(4, {0x00, 0x07, 0x12, 0x34, 0x56, 0x70, 0x00, 0x01})},
        {"delta past the right edge", rle_bmp(8, {0x00, 0x02, 0x06, 0x00, 0x00, 0x01})},
        {"delta past the top", rle_bmp(8, {0x00, 0x02, 0x00, 0x04, 0x00, 0x01})},
        {"data end inside an absolute run", rle_bmp(8, {0x00, 0x04, 1, 2})},
        {"data end between codes, rows still to come", rle_bmp(8, {0x05, 1, 0x00, 0x00})},
        {"no data at all", rle_bmp(8, {})},
        {"top-down RLE", with(good8, 22, uint32_t(-3))},
        {"RLE8 at 4 bits", with(rle_bmp(4, {0x00, 0x01}), 30, 1)},
        {"RLE4 at 8 bits", with(good8, 30, 2)},
        {"RLE data offset past the end", with(good8, 10, 4000)},
        {"OS/2 2.x header of 16 bytes", with(good8, 14, 16)},
        {"OS/2 2.x Huffman 1D (3 at 1 bit)",
         with(plain_bmp(8, 1, 1, quads_of(table3_of(2)), {0x5A, 0, 0, 0}), 30, 3)},
        {"OS/2 at 16 bits", build_os2_bmp(1, 1, 16, {}, {1, 2, 0, 0})},
        {"OS/2 at 32 bits", build_os2_bmp(1, 1, 32, {}, {1, 2, 3, 4})},
        {"OS/2 width 0", build_os2_bmp(0, 1, 24, {}, {1, 2, 3, 0})},
        {"OS/2 rows cut short", build_os2_bmp(2, 2, 24, {}, {1, 2, 3, 4, 5, 6, 0, 0, 1})},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        TDIB d;
        EXPECT_THROW(load(d, r.file), EDIBError);
    }
    // Every cut of a good file that ends on its end-of-bitmap mark is refused.
    TDIB whole;
    ASSERT_EQ(load(whole, good8), dibFormatBMP);
    // Every prefix from empty to one byte short of the whole file must throw, including ones too
    // short to hold a header.
    for (size_t n = 0; n < good8.size(); ++n) {
        TDIB d;
        EXPECT_THROW(load(d, std::vector<uint8_t>(good8.begin(), good8.begin() + long(n))), EDIBError) << n;
    }
}

// ---- PNG forms ------------------------------------------------------------------

TEST(PngForms, EveryColourTypeMapsToAContainerFormat) {
    // Each PNG colour type and bit depth must load into a container depth, giving the listed
    // colours for the first row.
    struct row {
        const char *what;
        png_fixture f;
        int bits;
        std::vector<uint32_t> colors;  // first row, left to right
    };
    std::vector<row> rows;
    auto fx = [](int type, int depth, uint32_t w, std::vector<uint8_t> data,
                 std::vector<uint8_t> palette = {}) {
        png_fixture f;
        f.color_type = type;
        f.depth = depth;
        f.width = w;
        f.height = 1;
        f.rows = std::move(data);
        f.palette = std::move(palette);
        return f;
    };
    // 0xA0 holds the bits 1, 0, 1 for three pixels: white, black, white, kept at 1 bit.
    rows.push_back({"grey 1", fx(PNG_COLOR_TYPE_GRAY, 1, 3, {0xA0}), 1, {0xFFFFFF, 0, 0xFFFFFF}});
    // 0x1B holds the 2-bit values 0, 1, 2, 3, which widen to 0x00, 0x55, 0xAA and 0xFF in an 8-bit
    // image.
    rows.push_back({"grey 2", fx(PNG_COLOR_TYPE_GRAY, 2, 4, {0x1B}), 8, {0, 0x555555, 0xAAAAAA, 0xFFFFFF}});
    // The 4-bit values 1 and 15 widen by a factor of 17, to 0x11 and 0xFF.
    rows.push_back({"grey 4", fx(PNG_COLOR_TYPE_GRAY, 4, 2, {0x1F}), 8, {0x111111, 0xFFFFFF}});
    // Of the 16-bit sample 0xABCD, only the high byte 0xAB is kept.
    rows.push_back({"grey 16", fx(PNG_COLOR_TYPE_GRAY, 16, 1, {0xAB, 0xCD}), 8, {0xABABAB}});
    // Alpha 0 is dropped and grey 0x40 is kept, so transparency does not blank the pixel.
    rows.push_back({"grey alpha", fx(PNG_COLOR_TYPE_GRAY_ALPHA, 8, 1, {0x40, 0x00}), 8, {0x404040}});
    // 0x60 holds the indices 1 and 2. PNG palette entries are red, green, blue, so entry 1 is
    // 0x040506.
    rows.push_back({"palette 2",
                    fx(PNG_COLOR_TYPE_PALETTE, 2, 2, {0x60}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
                    8,
                    {0x040506, 0x070809}});
    // A 4-bit palette image keeps 4 bits, and 0x10 holds the indices 1 and 0.
    rows.push_back(
        {"palette 4", fx(PNG_COLOR_TYPE_PALETTE, 4, 2, {0x10}, {1, 2, 3, 4, 5, 6}), 4, {0x040506, 0x010203}});
    // Each 16-bit channel keeps its high byte, giving 0x12, 0x34 and 0x56.
    rows.push_back({"rgb 16", fx(PNG_COLOR_TYPE_RGB, 16, 1, {0x12, 0, 0x34, 0, 0x56, 0}), 24, {0x123456}});
    rows.push_back({"rgba", fx(PNG_COLOR_TYPE_RGB_ALPHA, 8, 1, {9, 8, 7, 0}), 24, {0x090807}});
    for (row &r : rows) {
        SCOPED_TRACE(r.what);
        TDIB d;
        ASSERT_EQ(load(d, write_png(r.f)), dibFormatPNG);
        EXPECT_EQ(d.GetBitCount(), r.bits);
        for (size_t x = 0; x < r.colors.size(); ++x) EXPECT_EQ(color_at(d, int32_t(x), 0), r.colors[x]) << x;
        EXPECT_EQ(d.GetXResolution(), 0);  // no pHYs
    }
}

TEST(PngForms, InterlacedAndResolution) {
    png_fixture f;
    f.color_type = PNG_COLOR_TYPE_GRAY;
    f.width = 11;
    // Odd sizes leave the Adam7 passes with partial rows and columns.
    f.height = 9;
    f.interlaced = true;
    f.phys = true;
    // 11811 * 0.0254 is about 299.999, which rounds to 300. 2835 gives 72.
    f.ppm_x = 11811;  // 300 dpi
    f.ppm_y = 2835;
    for (uint32_t i = 0; i < 99; ++i) f.rows.push_back(uint8_t(i * 2));
    TDIB d;
    ASSERT_EQ(load(d, write_png(f)), dibFormatPNG);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 11; ++x) ASSERT_EQ(d.GetPixelValue(x, y), uint32_t((y * 11 + x) * 2));
    EXPECT_EQ(d.GetXResolution(), 300);
    EXPECT_EQ(d.GetYResolution(), 72);
}

TEST(PngForms, SavingPutsPhysRightBehindTheHeader) {
    png_fixture f;
    f.color_type = PNG_COLOR_TYPE_GRAY;
    f.width = 1;
    f.rows = {5};
    TDIB d;
    ASSERT_EQ(load(d, write_png(f)), dibFormatPNG);
    EXPECT_EQ(d.Header()->biXPelsPerMeter, 0);
    // The loaded image has no resolution, yet the saved PNG must still carry a pHYs chunk.
    std::vector<uint8_t> saved = save_png(d);
    // signature (8), IHDR chunk (8 + 13 + 4), then the second chunk's type.
    EXPECT_EQ(std::string(saved.begin() + 37, saved.begin() + 41), "pHYs");
}

// ---- GIF forms ------------------------------------------------------------------

TEST(GifForms, FramePlacementTablesAndInterlace) {
    // Four RGB entries: black, red, green, blue.
    const std::vector<uint8_t> four = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    {  // a 2 x 2 frame at (1, 1) of a 4 x 3 screen over background 2
        gif_fixture g;
        g.screen_w = 4;
        g.screen_h = 3;
        g.background = 2;
        g.global_table = four;
        g.left = 1;
        g.top = 1;
        g.width = 2;
        g.height = 2;
        // Pixels outside the frame take background index 2, and the frame's 2 x 2 indices sit at
        // columns 1 and 2, rows 1 and 2.
        g.pixels = {1, 3, 3, 1};
        TDIB d;
        ASSERT_EQ(load(d, write_gif(g)), dibFormatGIF);
        // A 4-entry table is expected to load into a 4-bit image, whose 16 entries leave entries 4
        // and above zero.
        EXPECT_EQ(d.GetBitCount(), 4);
        const uint32_t expect[3][4] = {{2, 2, 2, 2}, {2, 1, 3, 2}, {2, 3, 1, 2}};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(d.GetPixelValue(x, y), expect[y][x]) << x << "," << y;
        EXPECT_EQ(d.GetPaletteEntry(1), 0xFF0000u);
        EXPECT_EQ(d.GetPaletteEntry(4), 0u);  // entries past the file's table are zero
        EXPECT_EQ(d.GetXResolution(), 72);
        EXPECT_EQ(d.GetYResolution(), 72);
    }
    {  // a local table wins over the global one; interlaced rows land in order
        gif_fixture g;
        g.screen_w = 3;
        g.screen_h = 10;
        g.global_table = four;
        // A 2-entry local table gives a 1-bit image. Its entry 1 (200, 100, 50) reads as 0xC86432.
        g.local_table = {9, 9, 9, 200, 100, 50};
        g.width = 3;
        g.height = 10;
        // Ten interlaced rows spread over all four GIF passes.
        g.interlaced = true;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 3; ++x) g.pixels.push_back(uint8_t((x + y) & 1));
        TDIB d;
        ASSERT_EQ(load(d, write_gif(g)), dibFormatGIF);
        EXPECT_EQ(d.GetBitCount(), 1);
        EXPECT_EQ(d.GetPaletteEntry(1), 0xC86432u);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(d.GetPixelValue(x, y), uint32_t((x + y) & 1)) << x << "," << y;
    }
    {  // no colour table at all: grey ramp at 8 bits; a frame beyond the screen is clipped
        gif_fixture g;
        g.screen_w = 2;
        g.screen_h = 2;
        g.global_table.assign(48, 0);  // written to set the code size, then removed
        g.left = 1;
        g.top = 1;
        g.width = 3;
        g.height = 3;
        g.pixels = {7, 8, 9, 10, 11, 12, 13, 14, 15};
        std::vector<uint8_t> file = write_gif(g);
        // Byte 10 is the screen descriptor's flag byte, whose top bit marks a global table. The 48
        // table bytes at offset 13 are then cut out.
        file[10] &= 0x7F;
        file.erase(file.begin() + 13, file.begin() + 13 + 48);
        TDIB d;
        ASSERT_EQ(load(d, file), dibFormatGIF);
        EXPECT_EQ(d.GetBitCount(), 8);
        // Only the frame pixel at (0, 0) falls on the 2 x 2 screen, at screen position (1, 1). The
        // rest of the 3 x 3 frame is clipped, and uncovered pixels read 0.
        EXPECT_EQ(d.GetPixelValue(1, 1), 7u);
        EXPECT_EQ(d.GetPixelValue(0, 1), 0u);
        EXPECT_EQ(d.GetPaletteEntry(7), 0x070707u);
    }
}

// ---- JPEG forms ------------------------------------------------------------------

TEST(JpegForms, GreyCmykAndDensity) {
    struct row {
        const char *what;
        jpeg_fixture f;
        int bits;
        uint32_t color;  // expected colour everywhere
        int dpi;
    };
    auto fx = [](int comps, std::vector<uint8_t> px, int unit, int dens, bool adobe) {
        jpeg_fixture f;
        f.width = 8;
        f.height = 8;
        f.components = comps;
        for (int i = 0; i < 64; ++i) f.pixels.insert(f.pixels.end(), px.begin(), px.end());
        f.density_unit = unit;
        f.x_density = f.y_density = dens;
        f.adobe = adobe;
        return f;
    };
    // In JFIF, density unit 1 is dots per inch and unit 2 dots per centimetre, so 100 per cm gives
    // 254 dpi. Unit 0 has no physical size, so the resolution is 0.
    std::vector<row> rows = {
        {"grey, dpi", fx(1, {128}, 1, 200, false), 8, 0x808080, 200},
        {"rgb, dots per cm", fx(3, {200, 100, 50}, 2, 100, false), 24, 0xC86432, 254},
        {"cmyk", fx(4, {0, 255, 255, 0}, 0, 1, false), 24, 0xFF0000, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        TDIB d;
        ASSERT_EQ(load(d, write_jpeg(r.f)), dibFormatJPEG);
        EXPECT_EQ(d.GetBitCount(), r.bits);
        // (3, 3) lies inside the single 8 x 8 block. Each channel is allowed a drift of 4.
        uint32_t c = color_at(d, 3, 3);
        for (int s = 0; s < 24; s += 8) EXPECT_NEAR(int(c >> s & 255), int(r.color >> s & 255), 4);
        EXPECT_EQ(d.GetXResolution(), r.dpi);
    }
}

// ---- sniffing and files ----------------------------------------------------------

void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    // The temporary stream flushes and closes at the end of this statement, before the file is
    // loaded.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
}

TEST(Files, FormatComesFromContentNotName) {
    TDIB a;
    make_smooth(a, 8, 8);
    struct row {
        std::string name;
        std::vector<uint8_t> bytes;
        int32_t code;
    };
    // Every name names the wrong format, and "z" has none, so only the bytes can decide the
    // loader.
    const row rows[] = {{"photo.bmp", save_jpeg(a), dibFormatJPEG},
                        {"x.png", save_bmp(a), dibFormatBMP},
                        {"y.jpg", save_gif(a), dibFormatGIF},
                        {"z", save_png(a), dibFormatPNG}};
    for (const row &r : rows) {
        std::string path = temp_path(r.name);
        write_file(path, r.bytes);
        TDIB d;
        EXPECT_EQ(d.LoadFromFile(path), r.code) << r.name;
        EXPECT_EQ(d.GetWidth(), 8u);
        // The temporary file is removed even when a check above failed, because gtest EXPECT does
        // not stop the test.
        std::remove(path.c_str());
    }
}

TEST(Files, SaveToFileChoosesByExtension) {
    TDIB a;
    make_smooth(a, 5, 4);
    // Mixed-case extensions must still pick their format. substr(2) drops the leading "a." before
    // the lowercased comparison.
    for (const char *name : {"a.bmp", "a.PNG", "a.Gif", "a.JPG"}) {
        std::string path = temp_path(name);
        a.SaveToFile(path);
        TDIB d;
        int32_t code = d.LoadFromFile(path);
        std::string ext = std::string(name).substr(2);
        for (char &c : ext) c = char(std::tolower(c));
        int32_t want = ext == "bmp"   ? dibFormatBMP
                       : ext == "png" ? dibFormatPNG
                       : ext == "gif" ? dibFormatGIF
                                      : dibFormatJPEG;
        EXPECT_EQ(code, want) << name;
        std::remove(path.c_str());
    }
    for (const char *name : {"a.jpeg", "a.tif", "noext"}) {
        std::string path = temp_path(name);
        // For "a.jpeg" the expected message starts with ".jpeg". For "noext" the prefix is empty,
        // so the text begins with a space.
        std::string ext = std::string(name).find('.') == std::string::npos ? "" : std::string(name).substr(1);
        try {
            a.SaveToFile(path);
            ADD_FAILURE() << name;
        } catch (const EDIBError &e) {
            EXPECT_EQ(std::string(e.what()), ext + " is unknown extension type!");
        }
        struct stat st;
        // stat must fail, showing that a refused extension leaves no file behind.
        EXPECT_NE(stat(path.c_str(), &st), 0) << "nothing is written";
    }
}

TEST(Files, MissingFileAndUnknownFormat) {
    TDIB d;
    EXPECT_THROW(d.LoadFromFile(temp_path("does-not-exist.bmp")), EDIBError);
    // Five bytes of text match no signature and must raise this exact message.
    std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    try {
        load(d, text);
        ADD_FAILURE();
    } catch (const EDIBError &e) {
        EXPECT_STREQ(e.what(), "Invalid file format !");
    }
}

TEST(Files, FailedLoadKeepsThePreviousImage) {
    TDIB d;
    make_random(d, 8, 3, 3, 4);
    ANPR_HGLOBAL before = d.GetHandle();
    uint32_t pixel = d.GetPixelValue(1, 1);
    std::vector<uint8_t> broken = save_png(d);
    // Half a PNG must make the load throw.
    broken.resize(broken.size() / 2);
    EXPECT_THROW(load(d, broken), EDIBError);
    // The same handle and pixel show the image from before the failed load is still in place.
    EXPECT_EQ(d.GetHandle(), before);
    EXPECT_EQ(d.GetPixelValue(1, 1), pixel);
}

TEST(Files, RealPhotoLoads) {
    std::string path = std::string(ANPR_SHARED_DATA) + "/photos/eu/eu1.jpg";
    struct stat st;
    // The test is skipped rather than failed when the shared photo directory is absent.
    if (stat(path.c_str(), &st) != 0) GTEST_SKIP() << "no shared data";
    TDIB d;
    EXPECT_EQ(d.LoadFromFile(path), dibFormatJPEG);
    EXPECT_GT(d.GetWidth(), 100u);
    EXPECT_GT(d.GetHeight(), 100u);
    // A photo loads as 24-bit colour, or as 8-bit when the JPEG is grey.
    EXPECT_TRUE(d.GetBitCount() == 24 || d.GetBitCount() == 8);
    EXPECT_EQ(d.LockCount(), 1);
}

}  // namespace
