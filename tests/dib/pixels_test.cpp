// Pixel and colour-table access of TDIB.
#include <gtest/gtest.h>

#include "anpr_dib.h"

namespace {

TEST(Pixels, PackingPerDepth) {
    TDIB mono;
    mono.New(10, 1, pf1bit, 0, 0);
    mono.SetPixelValue(0, 0, 1);
    mono.SetPixelValue(2, 0, 7);  // any non-zero value sets the bit
    // Pixel 0 is the most significant bit of its byte, so setting pixels 0 and 2 gives 10100000,
    // which is 0xA0.
    EXPECT_EQ(mono.LineBits()[0][0], 0xA0);
    EXPECT_EQ(mono.GetPixelValue(0, 0), 1u);
    EXPECT_EQ(mono.GetPixelValue(1, 0), 0u);

    TDIB nibble;
    nibble.New(2, 1, pf4bit, 0, 0);
    nibble.SetPixelValue(0, 0, 9);
    nibble.SetPixelValue(1, 0, 0x1F);  // low nibble 15, high nibble kept
    // Pixel 0 takes the high nibble and pixel 1 the low one, so 9 and 15 pack to 0x9F.
    EXPECT_EQ(nibble.LineBits()[0][0], 0x9F);

    TDIB word;
    word.New(2, 1, pf16bit, 0, 0);
    word.SetPixelValue(1, 0, 0x12345);
    // A 16-bit pixel fills two bytes, low byte first, and only the low 16 bits are kept: 0x12345
    // is stored as 0x45, 0x23 at bytes 2 and 3 and reads back as 0x2345.
    EXPECT_EQ(word.LineBits()[0][2], 0x45);
    EXPECT_EQ(word.LineBits()[0][3], 0x23);
    EXPECT_EQ(word.GetPixelValue(1, 0), 0x2345u);

    TDIB rgb;
    rgb.New(1, 1, pf24bit, 0, 0);
    uint8_t *p = rgb.LineBits()[0];
    p[0] = 10;  // blue
    p[1] = 20;
    p[2] = 30;  // red
    // At 24 bits GetPixelValue puts the third stored byte lowest, while GetPixelRGB puts it in
    // bits 16 to 23, so the same bytes 10, 20, 30 give two different numbers.
    EXPECT_EQ(rgb.GetPixelValue(0, 0), 30u + 20u * 256 + 10u * 65536);
    EXPECT_EQ(rgb.GetPixelRGB(0, 0), 10u + 20u * 256 + 30u * 65536);

    TDIB quad;
    quad.New(1, 1, pf32bit, 0, 0);
    quad.SetPixelValue(0, 0, 0x11223344);
    // At 32 bits the value is stored low byte first, and GetPixelRGB returns all four bytes
    // unchanged.
    EXPECT_EQ(quad.LineBits()[0][0], 0x44);
    EXPECT_EQ(quad.GetPixelRGB(0, 0), 0x11223344u);
    quad.SetPixelRGB(0, 0, 0xFF010203);
    EXPECT_EQ(quad.GetPixelValue(0, 0), 0x00010203u);  // fourth byte cleared
}

TEST(Pixels, RowsAreTopFirst) {
    TDIB d;
    d.New(1, 3, pf8bit, 0, 0);
    // With three rows, row y = 0 starts at offset 2 × BytesPerLine in Bits, while LineBits is
    // indexed by y directly.
    d.SetPixelValue(0, 0, 5);
    EXPECT_EQ(d.Bits()[2 * d.BytesPerLine()], 5);  // the top row is stored last
}

TEST(Pixels, GreyAndNearestColour) {
    TDIB rgb;
    rgb.New(2, 1, pf24bit, 0, 0);
    rgb.SetPixelRGB(0, 0, 0xFFFFFF);
    rgb.SetPixelRGB(1, 0, 5u << 16);
    // The expected greys follow the tone tests' weights 0.30, 0.59 and 0.11, each rounded
    // separately: white gives 76 + 150 + 28 = 254, and red 5 alone gives 1.5, rounded to 2.
    EXPECT_EQ(rgb.GetPixelGray(0, 0), 254);
    EXPECT_EQ(rgb.GetPixelGray(1, 0), 2);
    rgb.SetPixelGray(1, 0, 99);
    // At 24 bits a grey is written to all three channels.
    EXPECT_EQ(rgb.GetPixelRGB(1, 0), 99u * 0x010101);

    TDIB ramp;
    ramp.New(1, 1, pf8bit, 0, 0);
    // At 8 bits SetPixelRGB stores the index of the nearest table colour, and New's grey ramp puts
    // (101, 100, 100) on entry 100.
    ramp.SetPixelRGB(0, 0, 101u | 100u << 8 | 100u << 16);
    EXPECT_EQ(ramp.GetPixelValue(0, 0), 100u);
    ramp.SetPixelGray(0, 0, 201);
    EXPECT_EQ(ramp.GetPixelValue(0, 0), 201u);
    EXPECT_EQ(ramp.GetPixelGray(0, 0), 201);

    TDIB nibble;  // ramp 0, 16, ..., 240: the first of equal distances wins
    nibble.New(1, 1, pf4bit, 0, 0);
    // Grey 24 is 8 away from both 16 (index 1) and 32 (index 2), so index 1 is stored.
    nibble.SetPixelGray(0, 0, 24);
    EXPECT_EQ(nibble.GetPixelValue(0, 0), 1u);
}

TEST(Pixels, WhiteBlackAndInvert) {
    struct row {
        TPixelFormat format;
        int32_t white, black;
    };
    for (const row &r : {row{pf1bit, 1, 0}, row{pf4bit, 0, 0}, row{pf8bit, 255, 0}, row{pf24bit, 16777215, 0},
                         row{pf32bit, 0, 1}}) {
        TDIB d;
        d.New(1, 1, r.format, 0, 0);
        EXPECT_EQ(d.GetWhiteValue(), r.white) << int(r.format);
        EXPECT_EQ(d.GetBlackValue(), r.black) << int(r.format);
    }
    TDIB mono, byte;
    mono.New(1, 1, pf1bit, 0, 0);
    mono.InvertPixelValue(0, 0);
    EXPECT_EQ(mono.GetPixelValue(0, 0), 1u);
    byte.New(1, 1, pf8bit, 0, 0);
    byte.SetPixelValue(0, 0, 200);
    // At 8 bits inversion gives 255 − value, so 200 becomes 55.
    byte.InvertPixelValue(0, 0);
    EXPECT_EQ(byte.GetPixelValue(0, 0), 55u);
}

TEST(Pixels, BlankUnusedPixelClearsOnlyPadding) {
    TDIB d;
    d.New(10, 2, pf1bit, 0, 0);
    d.FillAll(0xFF);
    // Each 1-bit row holds 4 bytes, which is 32 bits for 10 pixels. The count returned is the 22
    // unused bits of one row, though both rows are cleared.
    EXPECT_EQ(d.BlankUnusedPixel(), 22);
    for (int y = 0; y < 2; ++y) {
        const uint8_t *row = d.LineBits()[y];
        EXPECT_EQ(row[0], 0xFF);
        EXPECT_EQ(row[1], 0xC0);
        EXPECT_EQ(row[2], 0);
        EXPECT_EQ(row[3], 0);
    }
    TDIB q;
    q.New(3, 1, pf32bit, 0, 0);
    // Three 32-bit pixels fill the 12-byte row exactly, so there are no padding bits.
    EXPECT_EQ(q.BlankUnusedPixel(), 0);
    TDIB rgb;
    rgb.New(1, 1, pf24bit, 0, 0);
    rgb.FillAll(0xFF);
    // One 24-bit pixel uses 3 of the 4 row bytes, leaving 8 padding bits.
    EXPECT_EQ(rgb.BlankUnusedPixel(), 8);
    EXPECT_EQ(rgb.LineBits()[0][2], 0xFF);
    EXPECT_EQ(rgb.LineBits()[0][3], 0);
}

TEST(Pixels, HslBothWays) {
    TDIB d;
    d.New(1, 1, pf24bit, 0, 0);
    d.SetPixelRGB(0, 0, 0xFF0000);  // red
    THSL hsl = d.GetPixelHSL(0, 0);
    EXPECT_DOUBLE_EQ(hsl.Hue, 0);
    EXPECT_DOUBLE_EQ(hsl.Saturation, 1);
    EXPECT_DOUBLE_EQ(hsl.Luminosity, 0.5);
    // The byte form scales each part to 0..255: saturation 1 gives 255 and luminosity 0.5 gives
    // 128.
    THSLByte b = d.GetPixelHSLByte(0, 0);
    EXPECT_EQ(b.Hue, 0);
    EXPECT_EQ(b.Saturation, 255);
    EXPECT_EQ(b.Luminosity, 128);
    // Hue is a fraction of the full turn: 2/3 is blue and 1/3 is green.
    EXPECT_EQ(HSLToRGB(THSL{2.0 / 3, 1, 0.5}), 0x0000FFu);  // blue
    d.SetPixelHSL(0, 0, THSL{1.0 / 3, 1, 0.5});
    EXPECT_EQ(d.GetPixelRGB(0, 0), 0x00FF00u);
    d.SetPixelRGB(0, 0, 0xFF00FFu);  // magenta: hue byte wraps (-43 -> 213)
    EXPECT_EQ(d.GetPixelHSLByte(0, 0).Hue, 213);
}

TEST(Pixels, PaletteAccess) {
    TDIB d;
    d.New(1, 1, pf4bit, 0, 0);
    d.SetPaletteEntry(3, 0x01020304);
    EXPECT_EQ(d.GetPaletteEntry(3), 0x01020304u);
    TLogPalette lp{};
    lp.palVersion = 0x300;
    lp.palNumEntries = 20;  // only 16 fit
    for (int i = 0; i < 20; ++i) lp.palPalEntry[i] = TPaletteEntry{uint8_t(i), 0, 200, 9};
    d.SetPalette(lp);
    // Only entries 0 to 15 are copied. Each entry's first byte lands in bits 16 to 23, its third
    // byte in the low byte, and its fourth byte is dropped.
    EXPECT_EQ(d.GetPaletteEntry(15), 200u | 15u << 16);
}

TEST(Pixels, CheckedAccessRefusesOutsideCoordinates) {
    TDIB d;
    d.New(3, 2, pf8bit, 0, 0);
    // Each accessor refuses x outside 0..width−1 and y outside 0..height−1.
    for (auto xy : {std::pair<int, int>{3, 0}, {0, 2}, {-1, 0}, {0, -1}}) {
        EXPECT_THROW(d.GetPixelValue(xy.first, xy.second), EDIBError);
        EXPECT_THROW(d.SetPixelValue(xy.first, xy.second, 1), EDIBError);
        EXPECT_THROW(d.GetPixelRGB(xy.first, xy.second), EDIBError);
    }
    EXPECT_THROW(d.GetPaletteEntry(256), EDIBError);
    EXPECT_THROW(d.SetPaletteEntry(-1, 0), EDIBError);
    TDIB rgb;
    rgb.New(1, 1, pf24bit, 0, 0);
    EXPECT_THROW(rgb.GetPaletteEntry(0), EDIBError);  // no table at 24 bits
    TDIB empty;
    // A TDIB that was never given New has no pixels to fill.
    EXPECT_THROW(empty.FillAll(0), EDIBError);
}

}  // namespace
