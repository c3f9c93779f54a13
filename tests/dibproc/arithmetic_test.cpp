// Byte-wise image arithmetic, inversion, watermark, grey-level reduction,
// error-diffusion dithering and the histogram plot.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "tone_fixtures.h"

using namespace tonetest;

TEST(Arithmetic, TwoImageFormulas) {
    const std::vector<uint8_t> s = {0, 10, 200, 255, 100};
    const std::vector<uint8_t> a = {0, 3, 100, 255, 0};
    struct row {
        const char *name;
        std::function<void(TDIB &, const TDIB &)> op;
        std::vector<uint32_t> expected;
    } rows[] = {
        {"or", [](TDIB &d, const TDIB &x) { d.AddOr(x); }, {0, 11, 236, 255, 100}},
        {"xor", [](TDIB &d, const TDIB &x) { d.AddXor(x); }, {0, 9, 172, 0, 100}},
        {"and", [](TDIB &d, const TDIB &x) { d.AddAnd(x); }, {0, 2, 64, 255, 0}},
        {"max", [](TDIB &d, const TDIB &x) { d.AddMax(x); }, {0, 10, 200, 255, 100}},
        {"min", [](TDIB &d, const TDIB &x) { d.AddMin(x); }, {0, 3, 100, 255, 0}},
        {"sum", [](TDIB &d, const TDIB &x) { d.AddSum(x, 10); }, {0, 3, 255, 255, 90}},
        {"sub", [](TDIB &d, const TDIB &x) { d.AddSub(x, 128); }, {128, 135, 228, 128, 228}},
        {"avg", [](TDIB &d, const TDIB &x) { d.AddAvg(x, -127); }, {0, 0, 187, 255, 37}},
        {"mul", [](TDIB &d, const TDIB &x) { d.AddMul(x, 100); }, {0, 0, 200, 255, 0}},
        {"mul negative", [](TDIB &d, const TDIB &x) { d.AddMul(x, -1); }, {0, 0, 0, 0, 0}},
        {"div", [](TDIB &d, const TDIB &x) { d.AddDiv(x, 10); }, {255, 33, 20, 10, 255}},
        {"div negative", [](TDIB &d, const TDIB &x) { d.AddDiv(x, -10); }, {255, 0, 0, 0, 255}},
        {"mix", [](TDIB &d, const TDIB &x) { d.AddMix(x, 50, 50); }, {0, 7, 150, 255, 50}},
        {"mix above 100", [](TDIB &d, const TDIB &x) { d.AddMix(x, 300, 0); }, {0, 30, 255, 255, 255}},
    };
    for (const row &r : rows) {
        TDIB dst, src;
        make8(dst, 5, 1, s);
        make8(src, 5, 1, a);
        r.op(dst, src);
        EXPECT_EQ(r.expected, values(dst)) << r.name;
    }
    TDIB dst, src, sub;
    make8(dst, 3, 1, {100, 100, 100});
    make8(src, 3, 1, {0, 255, 200});
    make8(sub, 3, 1, {0, 10, 250});
    dst.AddDiv2(src, sub);  // a zero divisor counts as 1
    EXPECT_EQ((std::vector<uint32_t>{255, 90, 0}), values(dst));
}

TEST(Arithmetic, LayoutChecksLeaveTheImageAlone) {
    TDIB dst, other;
    make8(dst, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    const auto before = values(dst);
    make1(other, 4, 2);
    expect_error("This operation requires same bit per pixel bitmap !", [&] { dst.AddOr(other); });
    make8(other, 4, 3);
    expect_error("This operation requires same size bitmaps !", [&] { dst.AddSum(other, 0); });
    make8(other, 3, 2);
    expect_error("This operation requires same size bitmaps !", [&] { dst.AddXor(other); });
    TDIB same;
    make8(same, 4, 2);
    expect_error("This operation requires same size bitmaps !", [&] { dst.AddDiv2(same, other); });
    expect_error("Invalid argument !", [&] { dst.AddMul(same, 0); });
    EXPECT_EQ(before, values(dst));

    // Rows of 9 and 16 pixels hold the same two bytes, yet the pictures differ.
    TDIB nine, sixteen;
    make1(nine, 9, 1);
    make1(sixteen, 16, 1);
    expect_error("This operation requires same size bitmaps !", [&] { nine.AddAnd(sixteen); });
}

TEST(Arithmetic, ConstantsAndInversion) {
    TDIB img;
    make8(img, 3, 1, {0, 100, 250});
    img.AddConst(10);
    EXPECT_EQ((std::vector<uint32_t>{10, 110, 255}), values(img));
    img.AddConst(-50);
    EXPECT_EQ((std::vector<uint32_t>{0, 60, 205}), values(img));
    img.MulConst(1.25);
    EXPECT_EQ((std::vector<uint32_t>{0, 75, 255}), values(img));
    img.MulConst(-1);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0}), values(img));
    img.Invert();
    EXPECT_EQ((std::vector<uint32_t>{255, 255, 255}), values(img));

    TDIB mono;
    make1(mono, 3, 1, "100");
    mono.InvertPaletteAnPixels();
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 1}), values(mono));
    EXPECT_EQ(0xFFFFFFu, mono.GetPaletteEntry(0) & 0xFFFFFF);
    EXPECT_EQ(0u, mono.GetPaletteEntry(1) & 0xFFFFFF);
    mono.InvertPaletteAnPixels();
    EXPECT_EQ((std::vector<uint32_t>{1, 0, 0}), values(mono));
    EXPECT_EQ(0u, mono.GetPaletteEntry(0) & 0xFFFFFF);
}

TEST(Watermark, GreyOpacityMaskAndClipping) {
    TDIB img, mark, mask;
    fill8(img, 4, 2, 100);
    fill8(mark, 2, 2, 200);
    img.Watermark(mark, nullptr, 3, 1, 100);  // only (3, 1) lies inside
    EXPECT_EQ((std::vector<uint32_t>{100, 100, 100, 100, 100, 100, 100, 200}), values(img));
    fill8(img, 4, 2, 100);
    make8(mask, 2, 2, {0, 255, 0, 0});
    img.Watermark(mark, &mask, 0, 0, 50);
    EXPECT_EQ((std::vector<uint32_t>{150, 100, 100, 100, 150, 150, 100, 100}), values(img));
    TDIB small;
    make8(small, 1, 2);
    expect_error("This operation requires same size bitmaps !",
                 [&] { img.Watermark(mark, &small, 0, 0, 50); });

    TDIB colour;
    make24(colour, 2, 1, 0, 0, 0);
    TDIB grey;
    fill8(grey, 1, 1, 200);
    colour.Watermark(grey, nullptr, 1, 0, 50);
    EXPECT_EQ(0u, colour.GetPixelValue(0, 0));
    EXPECT_EQ(0x646464u, colour.GetPixelValue(1, 0));
}

TEST(Watermark, OneBitPrintsFaintMarksOnWhiteOnly) {
    TDIB mono, mark;
    make1(mono, 2, 1, "01");  // black, white
    make1(mark, 2, 1, "00");  // all black
    mono.Watermark(mark, nullptr, 0, 0, 70);
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), values(mono));

    make1(mono, 2, 1, "01");
    make1(mark, 2, 1, "11");
    mono.Watermark(mark, nullptr, 0, 0, 30);  // written only where the target is white
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), values(mono));
    mono.Watermark(mark, nullptr, 0, 0, 70);
    EXPECT_EQ((std::vector<uint32_t>{1, 1}), values(mono));
}

TEST(GreyLevels, ReduceToBands) {
    struct row {
        int32_t levels;
        std::vector<std::pair<int, int>> samples;  // level -> reduced level
    } rows[] = {{2, {{0, 0}, {127, 0}, {128, 255}, {255, 255}}},
                {3, {{84, 0}, {85, 128}, {169, 128}, {170, 255}}},
                {4, {{63, 0}, {64, 85}, {128, 170}, {255, 255}}},
                {5, {{50, 0}, {51, 64}, {152, 128}, {153, 191}, {204, 255}, {255, 255}}}};
    for (const row &r : rows) {
        TDIB img;
        make8(img, 256, 1);
        for (int32_t x = 0; x < 256; ++x) img.SetPixelValue(x, 0, uint32_t(x));
        img.ReduceGrayLevels(r.levels);
        for (auto &s : r.samples) EXPECT_EQ(uint32_t(s.second), img.GetPixelValue(s.first, 0)) << r.levels;
    }
    TDIB img;
    make8(img, 2, 1, {3, 4});
    for (int32_t bad : {1, 0, -3}) expect_error("Invalid argument !", [&] { img.ReduceGrayLevels(bad); });
    EXPECT_EQ((std::vector<uint32_t>{3, 4}), values(img));
}

// Runs the ordinary (variant 0) or the iterated (variant 1) error diffusion.
void dither(TDIB &img, int variant, bool convert_1_bit, uint8_t lo_val, uint8_t hi_val) {
    if (variant == 0)
        img.DitherErrorDiffusion(convert_1_bit, lo_val, hi_val);
    else
        img.DitherErrorDiffusion2(convert_1_bit, lo_val, hi_val);
}

TEST(ErrorDiffusion, TwoLevelsOnly) {
    for (int variant = 0; variant < 2; ++variant) {
        TDIB img;
        make8(img, 16, 8);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 16; ++x) img.SetPixelValue(x, y, uint32_t(50 + 10 * x));
        dither(img, variant, false, 7, 9);
        ASSERT_EQ(8, img.GetBitCount());
        const auto v = values(img);
        EXPECT_EQ((std::set<uint32_t>{7, 9}), std::set<uint32_t>(v.begin(), v.end())) << variant;
        EXPECT_EQ(7u, img.GetPixelValue(0, 3)) << variant;  // the darkest column stays dark
        EXPECT_EQ(9u, img.GetPixelValue(15, 3)) << variant;
    }
}

// A dither keeps the tone: on a flat patch of level L between a black and a
// white row (so the picture spans 0..255) the share of HiVal dots is close
// to L / 255, where a plain threshold would give none or all.  The output
// values are neither 0 nor 255, so only LoVal and HiVal may appear.
TEST(ErrorDiffusion, FlatPatchesKeepTheirShareOfWhite) {
    constexpr uint8_t lo_val = 3, hi_val = 250;
    for (int variant = 0; variant < 2; ++variant)
        for (const int level : {16, 40, 64, 128, 192, 220, 240}) {
            SCOPED_TRACE(testing::Message() << "variant " << variant << " level " << level);
            TDIB img;
            make8(img, 40, 40);
            for (int32_t y = 0; y < 40; ++y)
                for (int32_t x = 0; x < 40; ++x)
                    img.SetPixelValue(x, y, y == 0 ? 0 : y == 39 ? 255 : uint32_t(level));
            dither(img, variant, false, lo_val, hi_val);
            for (uint32_t v : values(img)) ASSERT_TRUE(v == lo_val || v == hi_val) << v;
            int high = 0, count = 0;
            for (int32_t y = 4; y < 36; ++y)
                for (int32_t x = 4; x < 36; ++x, ++count) high += img.GetPixelValue(x, y) == hi_val;
            EXPECT_NEAR(double(high) / count, level / 255.0, 0.04);
        }
}

// The iterated diffusion keeps a pass only while it lowers the sum of the
// absolute errors and runs six passes at most.  Each 3 x 2 picture is
// decided differently by one more pass: the sums per pass are given.
TEST(ErrorDiffusion, IteratedPassesKeptWhileTheErrorFalls) {
    struct row {
        const char *why;
        std::vector<uint8_t> grey, expected;
    } rows[] = {
        // 242, then 771: undone, although the signed sums fall (-80, -771).
        {"second pass raises the sum", {80, 200, 200, 255, 40, 200}, {0, 255, 255, 255, 0, 255}},
        // 407, 357 (kept, the first pass gave 0 255 0 / 0 255 0), then 375.
        {"second pass lowers it", {80, 80, 120, 0, 200, 80}, {0, 255, 255, 0, 255, 0}},
        // 369, 347, 319, then 319 again: undone (kept, it would give
        // 0 0 0 / 0 255 255 after two more passes).
        {"an equal sum ends the passes", {80, 0, 40, 120, 255, 200}, {0, 0, 0, 255, 255, 255}},
        // 514, 476, 423, 396, 368, 340: a seventh pass (325) would give
        // 0 255 0 / 0 255 0.
        {"six passes at most", {80, 255, 0, 40, 80, 0}, {0, 255, 0, 255, 0, 0}},
    };
    for (const row &r : rows) {
        TDIB img;
        make8(img, 3, 2, r.grey);
        img.DitherErrorDiffusion2(false, 0, 255);
        const auto v = values(img);
        EXPECT_EQ(std::vector<uint32_t>(r.expected.begin(), r.expected.end()), v) << r.why;
    }
}

// The decisions do not depend on the output values: swapping LoVal and
// HiVal swaps every pixel.
TEST(ErrorDiffusion, SwappedValuesInvertTheResult) {
    for (int variant = 0; variant < 2; ++variant) {
        TDIB plain;
        make8(plain, 12, 6);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 12; ++x) plain.SetPixelValue(x, y, uint32_t(20 * x + 7 * y));
        std::unique_ptr<TDIB> inverted = plain.Duplicate();
        dither(plain, variant, false, 0, 255);
        dither(*inverted, variant, false, 255, 0);
        const auto p = values(plain), i = values(*inverted);
        ASSERT_EQ(p.size(), i.size());
        for (size_t k = 0; k < p.size(); ++k) EXPECT_EQ(255 - p[k], i[k]) << variant << " " << k;
        EXPECT_NE(std::set<uint32_t>(p.begin(), p.end()).size(), 1u) << variant;
    }
}

// A page of one level has no error to spread and is decided at 127 by both
// variants: a light page stays light and a dark one dark.  Taking every pixel
// of such a page as LoVal would turn a white page black.
TEST(ErrorDiffusion, UniformPagesAndConversions) {
    struct row {
        uint8_t level;
        uint32_t expected;
    } rows[] = {{255, 1}, {200, 1}, {0, 0}, {100, 0}};
    for (const row &r : rows)
        for (int variant = 0; variant < 2; ++variant) {
            TDIB img;
            fill8(img, 6, 5, r.level);
            dither(img, variant, true, 0, 255);
            ASSERT_EQ(1, img.GetBitCount());
            for (uint32_t v : values(img)) ASSERT_EQ(r.expected, v) << int(r.level) << " " << variant;
        }

    TDIB colour;
    make24(colour, 4, 3, 255, 255, 255);
    colour.SetPixelRGB(0, 0, 0);
    colour.DitherErrorDiffusion(false, 255, 0);  // inverted output values
    ASSERT_EQ(8, colour.GetBitCount());
    EXPECT_EQ(255u, colour.GetPixelValue(0, 0));
    EXPECT_EQ(0u, colour.GetPixelValue(3, 2));

    // One row is decided pixel by pixel: diffused, the 90s would not all
    // stay dark (both decision levels are 90 or above here).
    for (int variant = 0; variant < 2; ++variant) {
        TDIB row;
        make8(row, 6, 1, {0, 90, 90, 90, 90, 255});
        dither(row, variant, false, 1, 2);
        EXPECT_EQ((std::vector<uint32_t>{1, 1, 1, 1, 1, 2}), values(row)) << variant;
    }
}

TEST(HistogramPlot, BarsPerLevel) {
    THistoValues h{};
    h[0] = 10;
    h[2] = 5;
    h[150] = 10;
    TDIB img;
    make8(img, 20, 100);
    img.DrawHistoNormalized(h);
    auto row = [&](int32_t y) {
        int32_t n = 0;
        for (int32_t x = 0; x < 20; ++x) n += img.GetPixelValue(x, y) == 0;
        return n;
    };
    EXPECT_EQ(20, row(0));
    EXPECT_EQ(0, row(1));
    EXPECT_EQ(11, row(2));                      // 5 x 20 / 10 = 10: columns 0..10
    EXPECT_EQ(255u, img.GetPixelValue(0, 99));  // level 150 lies below the image

    THistoValues empty{};
    make8(img, 4, 4);
    img.DrawHistoNormalized(empty);
    for (uint32_t v : values(img)) ASSERT_EQ(255u, v);
}
