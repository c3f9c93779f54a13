// Grey-level and difference histograms, tone measures and running sums.
#include <gtest/gtest.h>

#include <cmath>

#include "tone_fixtures.h"

using namespace tonetest;

namespace {

// Sums all 256 bins, used to check that nothing beyond the expected pixels was counted.
int64_t total(const THistoValues &h) {
    int64_t n = 0;
    for (int64_t v : h) n += v;
    return n;
}

}  // namespace

TEST(GreyHistogram, RoutesByDepthAndTable) {
    TDIB mono;
    // 30 pixels: the first 7 set and the other 23 clear.
    make1(mono, 10, 3, std::string(7, '1') + std::string(23, '0'));
    mono.SetPaletteEntry(0, 0xFFFFFF);  // the table does not matter: bins count indices
    mono.SetPaletteEntry(1, 0);
    THistoValues h;
    mono.CalcHisto(h);
    // The counts stay with indices 1 and 0 even after the table's two colours were swapped.
    EXPECT_EQ(7, h[1]);
    EXPECT_EQ(23, h[0]);

    TDIB swapped;
    make8(swapped, 2, 1, {0, 7});
    swapped.SetPaletteEntry(0, 0xFFFFFF);
    swapped.SetPaletteEntry(255, 0);
    swapped.CalcHisto(h);
    // For 8 bits the bin comes from the table's grey: index 0, now white, lands in 255, while
    // index 7 keeps its ramp entry and lands in 7.
    EXPECT_EQ(1, h[255]);  // index 0 counted through the table
    EXPECT_EQ(1, h[7]);
    EXPECT_EQ(0, h[0]);

    TDIB white;
    make24(white, 3, 2, 255, 255, 255);
    white.CalcHisto(h);
    // Six white 24-bit pixels are counted at 254, not 255.
    EXPECT_EQ(6, h[254]);

    TDIB sixteen;
    sixteen.New(2, 2, pf16bit, 0, 0);
    // A 16-bit image yields an all-zero histogram rather than an error.
    sixteen.CalcHisto(h);
    EXPECT_EQ(0, total(h));
}

TEST(GreyHistogram, OddWidthFourBitCountsOnlyRealPixels) {
    TDIB img;
    img.New(3, 2, pf4bit, 0, 0);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) img.SetPixelValue(x, y, 5);
    // A width of 3 at 4 bits fills one and a half bytes, so the low nibble of byte 1 lies outside
    // the image.
    img.LineBits()[0][1] |= 0x0F;  // garbage in the padding nibble
    THistoValues a, b;
    img.CalcHistoOnPixels(a);
    img.CalcHistoOnPalette(b);
    EXPECT_EQ(6, total(a));
    EXPECT_EQ(6, a[5]);
    EXPECT_EQ(6, total(b));
    // Both the pixel and the palette routes count six pixels, and the padding byte keeps its set
    // nibble.
    EXPECT_EQ(0x0F, img.LineBits()[0][1] & 0x0F) << "the padding is left alone";
}

TEST(GreyHistogram, HslOfGreyAndRed) {
    TDIB img;
    make24(img, 2, 1, 255, 0, 0);
    THistoValues h, s, l;
    img.CalcHSLHisto(h, s, l);
    // Pure red gives hue 0 and full saturation 255 for both pixels.
    EXPECT_EQ(2, h[0]);
    EXPECT_EQ(2, s[255]);
    EXPECT_EQ(2, l[128]);  // 0.5 x 255 = 127.5 rounds to even
}

TEST(DeltaHistogram, InteriorPixelsOnly) {
    TDIB img;
    make8(img, 3, 3, {0, 0, 0, 0, 10, 0, 0, 0, 0});
    THistoValues h;
    // Only the centre pixel has all eight neighbours: full mode counts its eight differences of
    // 10, strong mode four of them.
    img.CalcDeltaHisto(ctFull, h);
    EXPECT_EQ(8, h[10]);
    EXPECT_EQ(8, total(h));
    img.CalcDeltaHisto(ctStrong, h);
    EXPECT_EQ(4, h[10]);
    EXPECT_EQ(4, total(h));

    TDIB thin;
    make8(thin, 5, 2);
    // Two rows leave no interior pixel, so nothing is counted.
    thin.CalcDeltaHistoFull(h);
    EXPECT_EQ(0, total(h));

    TDIB colour;
    make24(colour, 3, 3, 255, 255, 255);
    // The strong form accepts a 24-bit image and counts four zero differences around the single
    // interior pixel, while the full form throws for the same image.
    colour.CalcDeltaHistoStrong(h);
    EXPECT_EQ(4, h[0]);
    expect_error("This operation requires 8 bit per pixel bitmap !", [&] { colour.CalcDeltaHistoFull(h); });
    TDIB mono;
    make1(mono, 4, 4);
    expect_error("This operation requires 8 bit per pixel bitmap !", [&] { mono.CalcDeltaHistoStrong(h); });
}

TEST(ToneMeasures, Brightness) {
    TDIB mono;
    make1(mono, 4, 1, "1100");
    // Two of four pixels are set: (255 + 255 + 0 + 0) / 4 = 127.5.
    EXPECT_DOUBLE_EQ(127.5, mono.CalcBrightness());

    // A palette image is counted by grey level already: the level is not
    // mapped through the table a second time.
    TDIB inv;
    make8(inv, 2, 1, {0, 0});
    for (int32_t i = 0; i < 256; ++i) inv.SetPaletteEntry(i, uint32_t(255 - i) * 0x010101u);
    EXPECT_DOUBLE_EQ(255.0, inv.CalcBrightness());
}

TEST(ToneMeasures, Focus) {
    // Left half 0, right half 200: the largest step and the spread are 200.
    TDIB img;
    make8(img, 20, 20);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 10; x < 20; ++x) img.SetPixelValue(x, y, 200);
    // The expected focus of 100 is half the 200 step.
    EXPECT_DOUBLE_EQ(100.0, img.CalcFocus());

    TDIB flat;
    fill8(flat, 10, 10, 9);
    // A flat image has no spread, so the measure comes out NaN.
    EXPECT_TRUE(std::isnan(flat.CalcFocus())) << "no spread";
    TDIB mono;
    make1(mono, 4, 4);
    expect_error("This operation requires 8 bits images !", [&] { mono.CalcFocus(); });
}

TEST(ToneMeasures, VarianceOfSegments) {
    TDIB img;
    make8(img, 100, 2);
    for (int32_t x = 0; x < 100; ++x) img.SetPixelValue(x, 0, x % 2 ? 10 : 0);
    // Row 0 alternates 0 and 10 with mean 5, so every pixel lies 5 away and the variance is 25.
    // The range -5..10000 is cut to the row.
    EXPECT_DOUBLE_EQ(25.0, img.CalcRowVariance(0, -5, 10000));
    EXPECT_DOUBLE_EQ(0.0, img.CalcRowVariance(1, 0, 99));
    // Column 1 holds 10 above 0, and the range -3..50 is cut to the two rows.
    EXPECT_DOUBLE_EQ(25.0, img.CalcColVariance(1, -3, 50));
    // A start past the end gives NaN, while a row or column outside the image throws.
    EXPECT_TRUE(std::isnan(img.CalcRowVariance(0, 50, 10)));
    expect_error("Pixel or colour index out of range !", [&] { img.CalcRowVariance(2, 0, 5); });
    expect_error("Pixel or colour index out of range !", [&] { img.CalcColVariance(-1, 0, 5); });

    TDIB two;
    make8(two, 2, 1, {10, 30});
    // mean 20: A = 200, B = 800 -> 25 %
    EXPECT_DOUBLE_EQ(25.0, two.CalcVariance());
}

TEST(ToneMeasures, Contrast) {
    TDIB img;
    make8(img, 3, 3, {0, 0, 0, 0, 100, 0, 0, 0, 0});
    // The centre's four differences of 100 lie above Delta 10, so the contrast is 100.
    EXPECT_DOUBLE_EQ(100.0, img.CalcContrast(ctStrong, 10, 0));
    EXPECT_DOUBLE_EQ(0.0, img.CalcContrast(ctStrong, 10, 5)) << "fewer differences than MinPixels";
    EXPECT_DOUBLE_EQ(0.0, img.CalcContrast(ctStrong, 300, 0)) << "Delta above 254: only 255 counts";
    TDIB full;
    make8(full, 3, 3, {0, 0, 0, 0, 255, 0, 0, 0, 0});
    EXPECT_DOUBLE_EQ(255.0, full.CalcContrast(ctStrong, 300, 0)) << "Delta above 254 still counts 255";
    // Differences 0 (3) and 100 (5): Delta -1 becomes (0 + 100) div 2.
    TDIB wide;
    make8(wide, 4, 3, {0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0});
    EXPECT_DOUBLE_EQ(100.0, wide.CalcContrast(ctStrong, -1, -1));
    TDIB thin;
    make8(thin, 2, 2);
    // A 2 x 2 image has no interior pixel, so the contrast is 0.
    EXPECT_DOUBLE_EQ(0.0, thin.CalcContrast(ctStrong, -1, 0));
    TDIB mono;
    make1(mono, 3, 3);
    expect_error("This operation requires 8 bit per pixel bitmap !",
                 [&] { mono.CalcContrast(ctStrong, 0, 0); });
}

TEST(ToneMeasures, ChecksBrightnessAndContrast) {
    TDIB img;
    make8(img, 10, 1, {255, 255, 255, 255, 255, 255, 255, 255, 0, 0});
    double b = 0, c = 0;
    img.CalcContrastAndBrightnessOnChecks(b, c);
    EXPECT_DOUBLE_EQ(100.0, b);
    EXPECT_DOUBLE_EQ(100.0, c);
}

TEST(RunningSums, SmallImageAndWrap) {
    TDIB img;
    make8(img, 2, 2, {1, 2, 3, 4});
    auto s = img.GetRunningSum();
    ASSERT_EQ(24, s->GetBitCount());
    // Each output sums the pixels above and to the left of it, inclusive: 1, 1 + 2, 1 + 3 and 1 +
    // 2 + 3 + 4. The squares 1, 4, 9 and 16 sum the same way.
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 4, 10}), values(*s));
    auto q = img.GetRunningSum2();
    EXPECT_EQ((std::vector<uint32_t>{1, 5, 10, 30}), values(*q));

    TDIB big;
    fill8(big, 300, 300, 255);
    auto w = big.GetRunningSum();
    // 300 x 300 x 255 = 22,950,000 exceeds the 24-bit range, so the corner holds it less
    // 16,777,216, which is 6,172,784.
    EXPECT_EQ(22950000u - (1u << 24), w->GetPixelValue(299, 299));

    TDIB mono;
    make1(mono, 2, 2);
    expect_error("This operation requires 8 bit per pixel bitmap !", [&] { mono.GetRunningSum(); });
}
