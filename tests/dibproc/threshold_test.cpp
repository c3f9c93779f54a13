// Threshold selection, thresholding, ordered dithering and tone tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "tone_fixtures.h"

using namespace tonetest;

namespace {

using bins = std::vector<std::pair<int, int64_t>>;

// A histogram with the given counts (THistoValues is an array, so it is
// filled rather than returned).
struct histo {
    // Value-initialised, so every level the bins do not name counts zero.
    THistoValues h{};
    explicit histo(const bins &b) {
        // Each pair is (level, count). A later pair for the same level overwrites the earlier one,
        // and levels must lie in the table's 0..255 range.
        for (auto &p : b) h[p.first] = p.second;
    }
};

}  // namespace

// Each row lists a histogram and what every threshold method should return for it.
TEST(ThresholdMethods, ReferenceHistograms) {
    struct row {
        const char *name;
        bins hist;
        // fbc_low and fbc_high are what CalcFBCThreshold writes through its two pointers; the
        // other five are returned levels.
        int otsu, lloyd, ridcal, minmax, fbc, fbc_low, fbc_high;
    };
    // "one level" puts 40 pixels at 77: every method but Otsu returns 77, and Otsu gives 127. In
    // "empty" the FBC bounds come back crossed, low 255 above high 0.
    const row rows[] = {
        {"one level", {{77, 40}}, 127, 77, 77, 77, 77, 77, 77},
        {"two spikes", {{50, 10}, {200, 10}}, 50, 125, 125, 125, 125, 50, 200},
        {"black and white", {{0, 5}, {255, 5}}, 0, 128, 128, 127, 127, 0, 255},
        {"empty", {}, 128, 127, 127, 127, 127, 255, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const histo made(r.hist);
        const THistoValues &hist = made.h;
        EXPECT_EQ(r.otsu, CalcOtsuThreshold(hist));
        EXPECT_EQ(r.lloyd, CalcLloydThreshold(hist));
        EXPECT_EQ(r.ridcal, CalcRidCalThreshold(hist));
        EXPECT_EQ(r.minmax, CalcMinMaxThreshold(hist));
        // Both start at 1, a value no row expects, so a bound the call failed to write would show.
        uint8_t lo = 1, hi = 1;
        EXPECT_EQ(r.fbc, CalcFBCThreshold(hist, &lo, &hi));
        EXPECT_EQ(r.fbc_low, lo);
        EXPECT_EQ(r.fbc_high, hi);
        // Null pointers for both bounds must not change the returned level.
        EXPECT_EQ(r.fbc, CalcFBCThreshold(hist, nullptr, nullptr));
    }
}

TEST(ThresholdMethods, LloydMovesTowardTheSmallerClass) {
    // Many dark pixels, few light ones, equal spread: the minimum-error
    // level lies above the midpoint of the means, toward the light class.
    const histo h(bins{{40, 300}, {50, 400}, {60, 300}, {190, 30}, {200, 40}, {210, 30}});
    // The class means are 50 and 200, so the midpoint is 125; the bounds ask for a level strictly
    // above it yet below the light peak at 190.
    const int32_t t = CalcLloydThreshold(h.h);
    EXPECT_GT(t, 125);
    EXPECT_LT(t, 190);
}

TEST(ThresholdMethods, Sigma) {
    // A single level gives that level whatever the factor, since there is no spread.
    EXPECT_EQ(77, CalcSigmaThreshold(histo(bins{{77, 3}}).h, 2.0));
    const histo wide(bins{{0, 1}, {255, 1}});  // mean 127.5, deviation 127.5
    // The expectations fit mean plus factor times deviation, cut toward zero: 127.5 + 0 gives 127,
    // 127.5 + 3 x 127.5 = 510, and 127.5 - 2 x 127.5 = -127.5 gives -127. The result is not
    // clamped to 0..255.
    EXPECT_EQ(127, CalcSigmaThreshold(wide.h, 0));
    EXPECT_EQ(510, CalcSigmaThreshold(wide.h, 3));
    EXPECT_EQ(-127, CalcSigmaThreshold(wide.h, -2));
    // An empty histogram yields 127.
    EXPECT_EQ(127, CalcSigmaThreshold(histo(bins{}).h, 1));
}

TEST(ThresholdMethods, UniformErrorOnBlocks) {
    TDIB thin;
    // One pixel wide and nine high, every pixel 30.
    fill8(thin, 1, 9, 30);
    EXPECT_EQ(127, thin.CalcUniErrThreshold()) << "no whole 2 x 2 block";
    TDIB img;
    make8(img, 8, 8);
    // (x / 2 + y / 2) % 2 alternates every two pixels in both directions, so the image is a board
    // of 2 x 2 blocks.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) img.SetPixelValue(x, y, (x / 2 + y / 2) % 2 ? 220 : 20);
    // Blocks of 20 and of 220, half each: every level from 20 to 219 leaves
    // half the pixels, pairs and blocks above it (ratio 1, so the search
    // goes up), 220 and above none (ratio 0, down).  The search's last level
    // is 220: 127, 191, 223, 207, 215, 219, 221, 220.
    EXPECT_EQ(220, img.CalcUniErrThreshold());
    // Blocks of 20 with one pixel of 220 each: from 20 on a quarter of the
    // pixels and no pair or block lie above, below 20 everything does; the
    // ratio is 0 at every level and the search runs down to 1.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) img.SetPixelValue(x, y, x % 2 == 0 && y % 2 == 0 ? 220 : 20);
    EXPECT_EQ(1, img.CalcUniErrThreshold());
}

TEST(Thresholding, LevelsAndConversion) {
    TDIB img;
    make8(img, 4, 1, {0, 128, 129, 255});
    // Pixels at or below the level take the low value and those above it the high value: 0 and 128
    // become 10, while 129 and 255 become 200.
    img.Threshold(128, false, 10, 200);
    EXPECT_EQ((std::vector<uint32_t>{10, 10, 200, 200}), values(img));

    make8(img, 4, 1, {0, 128, 129, 255});
    for (int32_t i = 0; i < 256; ++i) img.SetPaletteEntry(i, 0x123456);  // a table that is no grey ramp
    // The result still splits 0 and 128 from 129 and 255, so the decision follows the pixel
    // indices, not the table's single colour. With conversion the image becomes 1 bit with indices
    // 0 and 1.
    img.Threshold(128, true, 0, 255);
    ASSERT_EQ(1, img.GetBitCount());
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 1, 1}), values(img));

    TDIB mono;
    make1(mono, 3, 1, "101");
    // On a 1-bit image, level 0 with conversion leaves the pixels as they were.
    mono.Threshold(0, true, 0, 255);
    EXPECT_EQ((std::vector<uint32_t>{1, 0, 1}), values(mono));
    // AutoThreshold on a 1-bit image returns 127 and again leaves the pixels unchanged.
    EXPECT_EQ(127, mono.AutoThreshold(tmOtsu, true, 0, 255));
    EXPECT_EQ((std::vector<uint32_t>{1, 0, 1}), values(mono));

    TDIB colour;
    make24(colour, 2, 1, 200, 200, 200);
    // A 24-bit image comes out as 8 bits: grey 200 lies above level 100 and becomes the high value
    // 255.
    colour.Threshold(100, false, 0, 255);
    ASSERT_EQ(8, colour.GetBitCount());
    EXPECT_EQ((std::vector<uint32_t>{255, 255}), values(colour));
}

TEST(Thresholding, RgbDecidesPerChannel) {
    TDIB img;
    img.New(3, 1, pf24bit, 0, 0);
    // Red and green at 50 lie below the level and only blue at 101 lies above it, yet the pixel
    // comes out high, so one channel above the level is enough.
    img.SetPixelRGB(0, 0, 101 | 50 << 8 | 50 << 16);  // blue 101
    // All three channels at 100 equal the level, which is not above it, so this pixel becomes low.
    img.SetPixelRGB(1, 0, 100 | 100 << 8 | 100 << 16);
    img.SetPixelRGB(2, 0, 0xFFFFFF);
    TDIB high;
    high.New(1, 1, pf24bit, 0, 0);
    high.SetPixelRGB(0, 0, 0xFFFFFF);
    img.ThresholdRGB(100, false, 0, 255);
    ASSERT_EQ(8, img.GetBitCount());
    EXPECT_EQ((std::vector<uint32_t>{255, 0, 255}), values(img));
    high.ThresholdRGB(254, false, 3, 9);  // white stays light even at 254
    EXPECT_EQ((std::vector<uint32_t>{9}), values(high));
}

TEST(Thresholding, PaletteOnly) {
    TDIB img;
    make8(img, 2, 1, {0, 255});
    // Only the colour table is rewritten: entries up to 128 become black and those above become
    // white.
    img.ThresholdPalette(128, 0, 255);
    EXPECT_EQ(0u, img.GetPaletteEntry(128) & 0xFFFFFF);
    EXPECT_EQ(0xFFFFFFu, img.GetPaletteEntry(129) & 0xFFFFFF);
    EXPECT_EQ((std::vector<uint32_t>{0, 255}), values(img)) << "pixels untouched";
    TDIB mono;
    make1(mono, 2, 1);
    mono.ThresholdPalette(10, 7, 9);  // two entries only
    // Entry 0 takes the low value and entry 1 the high value, even though index 1 lies below level
    // 10.
    EXPECT_EQ(0x070707u, mono.GetPaletteEntry(0) & 0xFFFFFF);
    EXPECT_EQ(0x090909u, mono.GetPaletteEntry(1) & 0xFFFFFF);
    TDIB colour;
    make24(colour, 1, 1, 1, 2, 3);
    colour.ThresholdPalette(10, 7, 9);
    EXPECT_EQ(0x030201u, colour.GetPixelValue(0, 0)) << "no colour table: nothing written";
}

TEST(Thresholding, AutoMethods) {
    struct row {
        TThresholdMethod method;
        int32_t level;
    } rows[] = {{tmOtsu, 50}, {tmLloyd, 125}, {tmRidCal, 125}, {tmMinMax, 125},
                {tmFBC, 125}, {tmSigma, 125}, {tmUniErr, 127}, {tmMoments, 127}};
    for (const row &r : rows) {
        TDIB work;
        make8(work, 4, 1, {50, 50, 200, 200});
        // Whatever level each method returns, every method must split 50, 50, 200, 200 the same
        // way. Otsu picks the dark level 50, while UniErr and Moments give 127.
        EXPECT_EQ(r.level, work.AutoThreshold(r.method, false, 0, 255)) << int(r.method);
        EXPECT_EQ((std::vector<uint32_t>{0, 0, 255, 255}), values(work)) << int(r.method);
    }
}

TEST(Dithering, BayerScalesTheLevel) {
    struct row {
        uint8_t level;
        int32_t hi_per_tile;
    } rows[] = {{0, 0}, {3, 1}, {128, 32}, {255, 64}};
    for (const row &r : rows) {
        TDIB img;
        fill8(img, 16, 8, r.level);
        // Low value 1 and high value 2, so counting the 2s in the first 8 x 8 tile shows how many
        // cells fire: none at 0, 1 at 3, half at 128 and all 64 at 255.
        img.DitherBayer(false, 1, 2);
        int32_t hi = 0;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) hi += img.GetPixelValue(x, y) == 2;
        EXPECT_EQ(r.hi_per_tile, hi) << int(r.level);
        // The image is 16 wide, so columns 3 and 11 sit at the same place in two neighbouring
        // tiles.
        EXPECT_EQ(img.GetPixelValue(3, 5), img.GetPixelValue(11, 5)) << "the pattern repeats every 8";
    }
    TDIB mono;
    make1(mono, 8, 8);
    // Dithering accepts only 8-bit input and throws for a 1-bit image.
    expect_error("This operation requires 8 bit per pixel bitmap !", [&] { mono.DitherBayer(true, 0, 255); });
    TDIB img;
    fill8(img, 8, 8, 128);
    img.DitherBayer(true, 0, 255);
    // With conversion the 8-bit result is turned into a 1-bit image.
    EXPECT_EQ(1, img.GetBitCount());
}

TEST(ToneTables, Builders) {
    TDIB img;
    make8(img, 4, 1, {10, 20, 40, 61});
    TGrayLut lut;
    // With argument 0, levels 10..61 are spread over 0..255, so 20 maps to (20 - 10) x 255 / 51 =
    // 50. Levels outside that range clamp to 0 and 255.
    img.CalcStretchContrastLUT(0, lut);
    EXPECT_EQ(0, lut[10]);
    EXPECT_EQ(50, lut[20]);
    EXPECT_EQ(255, lut[61]);
    EXPECT_EQ(0, lut[5]);
    EXPECT_EQ(255, lut[70]);
    img.CalcStretchContrastLUT(1000, lut);  // the limit halves until a level holds more
    EXPECT_EQ(50, lut[20]);

    TDIB flat;
    fill8(flat, 4, 4, 90);
    flat.CalcStretchContrastLUT(0, lut);
    // A single grey level gives no range to stretch, so the table stays the identity.
    for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(i, lut[i]) << "one level: identity";

    // True only when every entry maps i to i.
    auto identity = [](const TGrayLut &t) {
        for (int32_t i = 0; i < 256; ++i)
            if (t[i] != i) return false;
        return true;
    };
    // A zero amount for contrast and brightness, and gamma 1, leave every level unchanged.
    img.CalcContrastLUT1(0, lut);
    EXPECT_TRUE(identity(lut));
    img.CalcContrastLUT2(0, lut);
    EXPECT_TRUE(identity(lut));
    img.CalcBrightnessLUT(0, lut);
    EXPECT_TRUE(identity(lut));
    img.CalcGammaLUT(1, lut);
    EXPECT_TRUE(identity(lut));

    img.CalcContrastLUT1(100, lut);
    // At 100 the contrast table becomes a hard step between 127 and 128.
    EXPECT_EQ(0, lut[127]);
    EXPECT_EQ(255, lut[128]);
    img.CalcContrastLUT1(1000, lut);  // beyond 200: still within the table
    EXPECT_EQ(0, lut[0]);
    EXPECT_EQ(255, lut[1]);
    // A negative amount squeezes the levels: 0 maps to 64 and 255 to 191.
    img.CalcContrastLUT1(-100, lut);
    EXPECT_EQ(64, lut[0]);
    EXPECT_EQ(191, lut[255]);
    img.CalcContrastLUT2(100, lut);
    // The second contrast table keeps 127 in place, sends 0 to 0 and saturates 200 at 255.
    EXPECT_EQ(0, lut[0]);
    EXPECT_EQ(127, lut[127]);
    EXPECT_EQ(255, lut[200]);
    img.CalcBrightnessLUT(-100, lut);
    // Brightness -100 leaves no level above 0.
    EXPECT_EQ(0, *std::max_element(lut, lut + 256));
    TGrayLut base;
    img.CalcContrastLUT2(100, base);
    // The brightness step is applied on top of the base table's entries rather than on the
    // identity.
    img.CalcBrightnessLUTOnLUT(base, 50, lut);
    EXPECT_EQ(190, lut[127]);  // 127 x 1.5 = 190.5 rounds to even
    img.CalcGammaLUT(2, lut);
    EXPECT_EQ(128, lut[64]);  // 255 x sqrt(64 / 255) = 127.75
    // Gamma must be positive: 0 and -1 throw the same error.
    expect_error("Invalid argument !", [&] { img.CalcGammaLUT(0, lut); });
    expect_error("Invalid argument !", [&] { img.CalcGammaLUT(-1, lut); });
}

TEST(ToneTables, EqualizeAndApply) {
    TDIB img;
    make8(img, 4, 1, {0, 0, 255, 255});
    TGrayLut lut;
    img.CalcEqualizeContrastLUT(lut);
    // Half the pixels are at 0 and half at 255, so levels 0..254 share the first half's cumulative
    // share and map to 128, while 255 maps to 255.
    EXPECT_EQ(128, lut[0]);
    EXPECT_EQ(128, lut[254]);
    EXPECT_EQ(255, lut[255]);

    // Far more pixels than a 32-bit cum x 255 can hold.
    TDIB big;
    // 4000 x 2500 = 10,000,000 pixels; times 255 that is 2,550,000,000, above the signed 32-bit
    // maximum.
    fill8(big, 4000, 2500, 10);
    big.CalcEqualizeContrastLUT(lut);
    EXPECT_EQ(0, lut[9]);
    // With every pixel at 10, the levels below it map to 0 and 10 itself maps to 255.
    EXPECT_EQ(255, lut[10]);

    make8(img, 3, 1, {10, 20, 61});
    img.StretchContrast(0);
    // The stretch table from above is applied to the pixels: 10, 20 and 61 become 0, 50 and 255.
    EXPECT_EQ((std::vector<uint32_t>{0, 50, 255}), values(img));
    img.ChangeBrigthness(-100);
    // Brightness -100 takes every pixel to 0, matching the all-zero table built earlier.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0}), values(img));

    TDIB mono;
    make1(mono, 2, 1);
    TGrayLut inv;
    for (int32_t i = 0; i < 256; ++i) inv[i] = uint8_t(255 - i);
    mono.ApplyLUTOnPalette(inv);
    // Each entry comes back as inv of its own index, giving 255 and 254.
    EXPECT_EQ(0xFFFFFFu, mono.GetPaletteEntry(0) & 0xFFFFFF);
    EXPECT_EQ(0xFEFEFEu, mono.GetPaletteEntry(1) & 0xFFFFFF);
    TDIB colour;
    make24(colour, 1, 1, 1, 2, 3);
    colour.ApplyLUTOnPalette(inv);
    // A 24-bit image has no table, so its pixel keeps its value.
    EXPECT_EQ(0x030201u, colour.GetPixelValue(0, 0)) << "no colour table: nothing written";
}
