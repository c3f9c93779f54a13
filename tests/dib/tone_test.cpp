// Grey and sepia toning, colour-table normalisation, lookup tables and
// colour images from channel images.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anpr_dib.h"
#include "dib/dib_support.h"

namespace {

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return b | g << 8 | r << 16;
}
uint32_t weighted(uint32_t r, uint32_t g, uint32_t b) {
    return uint32_t(std::rint(r * 0.30L) + std::rint(g * 0.59L) + std::rint(b * 0.11L));
}

TEST(Tone, GrayScaleByDepth) {
    // 8 bits: identity ramp, each pixel the weighted grey of its old entry.
    TDIB g8;
    dibtest::make_random(g8, 8, 5, 2, 3);
    std::vector<uint32_t> old(10);
    for (int i = 0; i < 10; ++i) old[i] = g8.GetPixelRGB(i % 5, i / 5);
    g8.ConvertToGrayScale();
    EXPECT_TRUE(g8.IsPaletteNormalized());
    for (int i = 0; i < 10; ++i) {
        uint32_t c = old[i];
        EXPECT_EQ(g8.GetPixelValue(i % 5, i / 5), weighted(c >> 16 & 255, c >> 8 & 255, c & 255));
    }

    // 4 bits: the ramp of 16 (0, 16, ..., 240), each pixel the nearest entry.
    TDIB g4;
    g4.New(5, 1, pf4bit, 0, 0);
    const uint32_t entries[] = {rgb(0, 0, 0), rgb(255, 255, 255), rgb(255, 0, 0), rgb(27, 0, 0),
                                rgb(30, 0, 0)};
    for (int x = 0; x < 5; ++x) {
        g4.SetPaletteEntry(x, entries[x]);
        g4.SetPixelValue(x, 0, uint32_t(x));
    }
    g4.ConvertToGrayScale();
    // greys 0, 254, 76, 8 (a tie between 0 and 16: the lower) and 9
    const uint32_t nibbles[] = {0, 15, 5, 0, 1};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(g4.GetPixelValue(x, 0), nibbles[x]) << x;
    EXPECT_EQ(g4.GetPaletteEntry(5), rgb(80, 80, 80));
    EXPECT_EQ(g4.LineBits()[0][2] & 0x0F, 0) << "padding nibble stays clear";

    // A 4-bit image made by New keeps its pixels: each ramp entry's grey
    // lands on its own entry again.
    TDIB ramp;
    ramp.New(16, 1, pf4bit, 0, 0);
    for (uint32_t x = 0; x < 16; ++x) ramp.SetPixelValue(int32_t(x), 0, x);
    ramp.ConvertToGrayScale();
    for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(ramp.GetPixelValue(int32_t(x), 0), x);

    // 24 bits: every channel the weighted grey.
    TDIB c24;
    c24.New(1, 1, pf24bit, 0, 0);
    c24.SetPixelRGB(0, 0, rgb(255, 255, 255));
    c24.ConvertToGrayScale();
    EXPECT_EQ(c24.GetPixelRGB(0, 0), rgb(254, 254, 254));
}

TEST(Tone, Sepia) {
    TDIB d;
    d.New(2, 1, pf24bit, 0, 0);
    d.SetPixelRGB(0, 0, rgb(90, 60, 30));
    d.SetPixelRGB(1, 0, rgb(250, 250, 250));
    d.ConvertToSepia(20);
    EXPECT_EQ(d.GetPixelRGB(0, 0), rgb(100, 80, 60));
    EXPECT_EQ(d.GetPixelRGB(1, 0), rgb(255, 255, 250));

    TDIB mono;  // converted to 24 bits first
    mono.New(1, 1, pf1bit, 0, 0);
    mono.ConvertToSepia(10);
    EXPECT_EQ(mono.GetBitCount(), 24);
    EXPECT_EQ(mono.GetPixelRGB(0, 0), rgb(20, 10, 0));

    TDIB words;
    words.New(1, 1, pf16bit, 0, 0);
    EXPECT_THROW(words.ConvertToSepia(10), EDIBError);
    EXPECT_EQ(words.GetBitCount(), 16);
}

TEST(Tone, PaletteNormalisationAndFix) {
    TDIB mono;
    mono.New(1, 1, pf1bit, 0, 0);
    EXPECT_FALSE(mono.IsPaletteNormalized()) << "black first";
    mono.SetPaletteEntry(0, 0xFFFFFF);
    mono.SetPaletteEntry(1, 0);
    EXPECT_TRUE(mono.IsPaletteNormalized());

    TDIB rgb24;
    rgb24.New(1, 1, pf24bit, 0, 0);
    EXPECT_TRUE(rgb24.IsPaletteNormalized());

    // An inverted grey table: FixGrayPalette maps pixels by the blue byte.
    TDIB g8;
    g8.New(3, 1, pf8bit, 0, 0);
    for (int i = 0; i < 256; ++i) g8.SetPaletteEntry(i, rgb(0, 0, 255u - uint32_t(i)));
    g8.SetPixelValue(0, 0, 0);
    g8.SetPixelValue(1, 0, 100);
    g8.SetPixelValue(2, 0, 255);
    EXPECT_FALSE(g8.IsPaletteNormalized());
    g8.FixGrayPalette();
    EXPECT_TRUE(g8.IsPaletteNormalized());
    EXPECT_EQ(g8.GetPixelValue(0, 0), 255u);
    EXPECT_EQ(g8.GetPixelValue(1, 0), 155u);
    EXPECT_EQ(g8.GetPixelValue(2, 0), 0u);
}

TEST(Tone, LookupTableKeepsNibblesAndPadding) {
    TGrayLut lut;
    for (int i = 0; i < 256; ++i) lut[i] = uint8_t(255 - i);

    TDIB g4;  // width 3: the last byte holds one pixel and a padding nibble
    g4.New(3, 1, pf4bit, 0, 0);
    g4.SetPixelValue(0, 0, 1);
    g4.SetPixelValue(2, 0, 2);
    g4.ApplyLUT(lut);
    EXPECT_EQ(g4.GetPixelValue(0, 0), (255u - 1) & 15);
    EXPECT_EQ(g4.GetPixelValue(1, 0), 255u & 15);
    EXPECT_EQ(g4.GetPixelValue(2, 0), (255u - 2) & 15);
    EXPECT_EQ(g4.LineBits()[0][1] & 0x0F, 0);

    TDIB m;  // width 10: six padding bits in the second byte
    m.New(10, 1, pf1bit, 0, 0);
    m.ApplyLUT(lut);
    EXPECT_EQ(m.LineBits()[0][0], 0xFF);
    EXPECT_EQ(m.LineBits()[0][1], 0xC0);

    TDIB c24;  // every channel byte
    c24.New(1, 1, pf24bit, 0, 0);
    c24.SetPixelRGB(0, 0, rgb(1, 2, 3));
    c24.ApplyLUT(lut);
    EXPECT_EQ(c24.GetPixelRGB(0, 0), rgb(254, 253, 252));
}

void fill(TDIB &d, TPixelFormat f, int32_t w, int32_t h, uint32_t base) {
    d.New(w, h, f, 72, 72);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) d.SetPixelValue(x, y, base + uint32_t(x + 3 * y));
}

TEST(Tone, ColourFromChannels) {
    TDIB r, g, b;
    fill(r, pf8bit, 3, 2, 100);
    fill(g, pf8bit, 2, 3, 50);
    fill(b, pf8bit, 4, 4, 10);
    r.SetXResolution(300);
    TDIB out;
    out.NewColorImageFromChannels(r, g, b);
    ASSERT_EQ(out.GetWidth(), 2u);
    ASSERT_EQ(out.GetHeight(), 2u);
    EXPECT_EQ(out.GetXResolution(), 300);
    EXPECT_EQ(out.GetPixelRGB(1, 1), rgb(104, 54, 14));

    TDIB n1, n2, n3;  // nibbles are scaled by 17
    fill(n1, pf4bit, 1, 1, 15);
    fill(n2, pf4bit, 1, 1, 1);
    fill(n3, pf4bit, 1, 1, 0);
    out.NewColorImageFromChannels(n1, n2, n3);
    EXPECT_EQ(out.GetPixelRGB(0, 0), rgb(255, 17, 0));

    try {
        out.NewColorImageFromChannels(r, n2, b);
        ADD_FAILURE();
    } catch (const EDIBError &e) {
        EXPECT_STREQ(e.what(), "R, G and B channels havent same bit depth !");
    }
    try {
        out.NewColorImageFromPR2Channels(r, g, n3);
        ADD_FAILURE();
    } catch (const EDIBError &e) {
        EXPECT_STREQ(e.what(), "R, G and RG channels havent same bit depth !");
    }
    EXPECT_EQ(out.GetPixelRGB(0, 0), rgb(255, 17, 0)) << "refused before anything changed";

    // This image as one of its own channels.
    TDIB self;
    fill(self, pf8bit, 2, 2, 7);
    self.NewColorImageFromChannels(self, self, self);
    EXPECT_EQ(self.GetBitCount(), 24);
    EXPECT_EQ(self.GetPixelRGB(1, 1), rgb(11, 11, 11));
}

TEST(Tone, ColourFromRedGreenChannels) {
    struct pr2_case {
        uint32_t r, g, rg;
        uint32_t blue;
    } cases[] = {
        {100, 50, 40, 36},  // h 44, t 100, e 64: blue 36 (past the inverse table)
        {30, 0, 0, 195},    // t 30, e 9: inverse of 21 is 195
        {60, 70, 60, 66},   // channels close: blue = h = round(66.0)
        {0, 0, 250, 227},   // h capped at 255; t - e = 255 - 28
    };
    for (const pr2_case &c : cases) {
        TDIB r, g, rg, out;
        fill(r, pf8bit, 1, 1, c.r);
        fill(g, pf8bit, 1, 1, c.g);
        fill(rg, pf8bit, 1, 1, c.rg);
        out.NewColorImageFromPR2Channels(r, g, rg);
        EXPECT_EQ(out.GetPixelRGB(0, 0), rgb(c.r, c.g, c.blue)) << c.r << " " << c.g << " " << c.rg;
    }
}

}  // namespace
