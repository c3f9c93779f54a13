// Convolution, mean, high-pass, sharpening, Gaussian and polynomial filters.
#include <cmath>
#include <numeric>

#include "dibproc/filter_support.h"
#include "processing_fixtures.h"

using namespace proctest;

// A 1×1 kernel of weight 1 with divisor 1 and offset 0 must reproduce every grey value, including
// 0 and 255; the second pass then exercises division, offset, rounding and the upper clamp.
TEST(Convolve, OneByOneKernelScalesAndOffsets) {
    TKernel k;
    AllocateMatrix(k, 1, 1, kvZero);
    k.Values[0][0] = 1;
    TDIB image;
    grey(image, 5, {0, 1, 3, 100, 255});
    image.Convolve(k, 1, 0);
    EXPECT_EQ((std::vector<int>{0, 1, 3, 100, 255}), values(image));
    // Round(v / 2 + 128), halves to even, limited to 255.
    image.Convolve(k, 2, 128);
    // Traced: 1 gives 128.5 and rounds down to 128, 3 gives 129.5 and rounds up to 130, 100 gives
    // 178, and 255 gives 255.5, which is capped at 255.
    EXPECT_EQ((std::vector<int>{128, 128, 130, 178, 255}), values(image));
}

TEST(Convolve, KernelIsACorrelationWithRepeatedEdges) {
    // Only Values[2][1] (right column, middle row): every pixel takes its
    // right neighbour, the last column its own value.
    TKernel k;
    AllocateMatrix(k, 3, 3, kvZero);
    k.Values[2][1] = 1;
    TDIB image;
    // The image is 4 pixels wide with two rows, 1..4 and 5..8, so the first index of Values is the
    // column and the second is the row.
    grey(image, 4, {1, 2, 3, 4, 5, 6, 7, 8});
    image.Convolve(k, 1, 0);
    // 4 and 8 each appear twice because the last column reads itself. Rows never borrow from each
    // other.
    EXPECT_EQ((std::vector<int>{2, 3, 4, 4, 6, 7, 8, 8}), values(image));
    // Values[1][0]: the pixel above, the top row its own.
    AllocateMatrix(k, 3, 3, kvZero);
    k.Values[1][0] = 1;
    // Two pixels wide, three rows: {1,2}, {3,4}, {5,6}. Every row moves down one, and the top row
    // stays as it was.
    grey(image, 2, {1, 2, 3, 4, 5, 6});
    image.Convolve(k, 1, 0);
    EXPECT_EQ((std::vector<int>{1, 2, 1, 2, 3, 4}), values(image));
}

TEST(Convolve, RejectsBadArgumentsBeforeChanging) {
    TKernel k;
    AllocateMatrix(k, 3, 3, kvZero);
    TDIB image;
    grey(image, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // A zero divisor, a NaN divisor and a kernel that was never allocated are each rejected with
    // the same message.
    expect_error("Invalid argument !", [&] { image.Convolve(k, 0, 0); });
    expect_error("Invalid argument !", [&] { image.Convolve(k, NAN, 0); });
    TKernel empty;
    expect_error("Invalid argument !", [&] { image.Convolve(empty, 1, 0); });
    // After the three rejections the pixels are unchanged, so the arguments are checked before any
    // pixel is written.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}), values(image));
    TDIB colour;
    colour.New(3, 3, pf24bit, 72, 72);
    // A 24-bit image gets a depth message, not the argument message, even with a valid kernel and
    // divisor.
    expect_error("This operation requires 8 bit per pixel bitmap !", [&] { colour.Convolve(k, 1, 0); });
}

TEST(Demean, KeepsFlatAreasAndSteepensEdges) {
    TDIB image;
    flat(image, 5, 5, 90);
    image.Demean(3, 3);
    // On a flat image each pixel equals its neighbourhood mean, so demeaning leaves 90 everywhere.
    EXPECT_EQ(std::vector<int>(25, 90), values(image));
    std::vector<int> px(25, 255);
    px[12] = 100;
    grey(image, 5, px);
    image.Demean(0, 0);
    // Centre: 9 x 100 - 8 x 255 < 0; its neighbours: 9 x 255 - 7 x 255 - 100.
    EXPECT_EQ(0u, image.GetPixelValue(2, 2));
    // 2295 − 7 × 255 − 100 = 410, which clamps to 255.
    EXPECT_EQ(255u, image.GetPixelValue(1, 1));
    // The corner's window never reaches the dark centre, so 9 × 255 − 8 × 255 gives exactly 255.
    EXPECT_EQ(255u, image.GetPixelValue(0, 0));
}

TEST(GaussianBlur, HalfWidthsOfTheTruncatedKernel) {
    struct row {
        int radius;
        size_t taps;
    };
    // A huge radius still cuts the outermost pair of the 201 weights.
    for (const row &r : {row{1, 5}, row{2, 11}, row{3, 17}, row{5, 29}, row{1000, 199}}) {
        const auto w = anpr::dibproc::gaussian_weights(r.radius);
        EXPECT_EQ(r.taps, w.size()) << r.radius;
        // The weights must sum to 1, or flat areas would drift brighter or darker.
        EXPECT_NEAR(1.0, std::accumulate(w.begin(), w.end(), 0.0), 1e-6);
        // Equal end weights show the kernel is symmetric about its centre.
        EXPECT_DOUBLE_EQ(w.front(), w.back());
    }
}

TEST(GaussianBlur, FlatImagesStayExactlyFlat) {
    // The extremes 1, 254 and 255 are included so that a rounding drift of one level, or an
    // overflow at the top, would show.
    for (int v : {1, 77, 128, 200, 254, 255}) {
        TDIB g;
        flat(g, 9, 7, uint8_t(v));
        g.GaussianBlur(3);
        EXPECT_EQ(std::vector<int>(63, v), values(g)) << v;
        TDIB c;
        colour(c, 6, 5, {v, 255 - v, v / 2});
        c.GaussianBlur(2);
        // The centre pixel and a corner pixel are both checked, so repeated edges must also keep
        // every channel exact.
        EXPECT_EQ((rgb{v, 255 - v, v / 2}), get(c, 3, 2)) << v;
        EXPECT_EQ((rgb{v, 255 - v, v / 2}), get(c, 0, 4)) << v;
    }
}

TEST(GaussianBlur, SpreadsAnImpulseSymmetrically) {
    std::vector<int> px(121, 0);
    // Index 60 is the centre (5, 5) of the 11 × 11 image.
    px[60] = 255;
    TDIB image;
    grey(image, 11, px);
    image.GaussianBlur(1);
    const auto v = values(image);
    EXPECT_LT(v[60], 255);
    EXPECT_GT(v[60], v[61]);
    // Indices 59 and 61 are the left and right neighbours.
    EXPECT_EQ(v[59], v[61]);
    // Indices 49 and 71 lie one row above and one row below the centre (60 ∓ 11).
    EXPECT_EQ(v[49], v[71]);
    // The total brightness is kept to within 12, which allows for per-pixel rounding of the spread
    // impulse.
    EXPECT_NEAR(255, std::accumulate(v.begin(), v.end(), 0), 12);
}

TEST(GaussianFilters, RejectRadiusBelowOne) {
    TDIB image;
    flat(image, 4, 4, 50);
    expect_error("Invalid radius !", [&] { image.GaussianBlur(0); });
    expect_error("Invalid radius !", [&] { image.GaussianHighPass(-1, 127); });
    expect_error("Invalid radius !", [&] { image.GaussianSharpen(0); });
    // None of the three rejected calls touched the pixels.
    EXPECT_EQ(std::vector<int>(16, 50), values(image));
}

TEST(HighPass, FlatImageGivesTheNormalizer) {
    struct row {
        int normalizer, expected;
    };
    // A flat image has no detail, so the output is the normalizer clamped to 0..255: 300 becomes
    // 255 and −5 becomes 0.
    for (const row &r : {row{127, 127}, row{0, 0}, row{300, 255}, row{-5, 0}}) {
        TDIB image;
        flat(image, 6, 5, 140);
        image.HighPass(3, 3, r.normalizer);
        EXPECT_EQ(std::vector<int>(30, r.expected), values(image)) << r.normalizer;
        flat(image, 6, 5, 140);
        // The Gaussian variant must give the same flat result as the box variant.
        image.GaussianHighPass(2, r.normalizer);
        EXPECT_EQ(std::vector<int>(30, r.expected), values(image)) << r.normalizer;
    }
}

TEST(MeanAndHighPass, LeaveOtherDepthsAlone) {
    TDIB mono;
    mono.New(8, 3, pf1bit, 72, 72);
    scramble(mono, 9, 1);
    const auto before = values(mono);
    mono.MeanFilter(3, 3);
    mono.HighPass(3, 3, 10);
    mono.Sharpen(3, 3);
    mono.GaussianSharpen(2);
    mono.GaussianHighPass(2, 10);
    // For a 1-bit image all five filters return without raising and leave the bits unchanged,
    // unlike Convolve, which raises for any non-8-bit image.
    EXPECT_EQ(before, values(mono));
}

TEST(Sharpen, AddsHalfTheDetail) {
    // A step: the dark side next to the edge gets darker, the light side
    // lighter, flat areas stay.
    std::vector<int> px;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x) px.push_back(x < 5 ? 60 : 180);
    TDIB image;
    grey(image, 10, px);
    image.Sharpen(3, 3);
    // Column 0 is far from the step, so it keeps 60.
    EXPECT_EQ(60u, image.GetPixelValue(0, 2));
    // The pixels on either side of the step overshoot: the dark one falls below 60 and the light
    // one rises above 180.
    EXPECT_LT(image.GetPixelValue(4, 2), 60u);
    EXPECT_GT(image.GetPixelValue(5, 2), 180u);
    EXPECT_EQ(180u, image.GetPixelValue(9, 2));

    TDIB gauss;
    grey(gauss, 10, px);
    // Gaussian sharpening with radius 1 must give the same overshoot on both sides.
    gauss.GaussianSharpen(1);
    EXPECT_LT(gauss.GetPixelValue(4, 2), 60u);
    EXPECT_GT(gauss.GetPixelValue(5, 2), 180u);
}

TEST(Sharpen, ColourImagesAreSharpenedNotStretched) {
    TDIB image;
    colour(image, 8, 6, {200, 100, 30});
    image.Sharpen(3, 3);
    // A uniform colour stays as it is in all three channels.
    EXPECT_EQ((rgb{200, 100, 30}), get(image, 4, 3));
    // Only the red channel of one pixel is lowered, from 200 to 100. Green is already 100
    // everywhere, so only red has detail.
    put(image, 4, 3, {100, 100, 30});
    image.Sharpen(3, 3);
    EXPECT_LT(get(image, 4, 3).r, 100);
    // Green has no detail, so it stays at 100 exactly.
    EXPECT_EQ(100, get(image, 4, 3).g);
}

TEST(MeanFilter, AveragesFlatAndStepImages) {
    TDIB image;
    flat(image, 7, 5, 33);
    image.MeanFilter(3, 3);
    // A flat grey image stays flat after mean filtering.
    EXPECT_EQ(std::vector<int>(35, 33), values(image));
    TDIB c;
    colour(c, 5, 5, {10, 20, 30});
    c.MeanFilter(3, 3);
    // The centre of a flat colour image keeps all three channels.
    EXPECT_EQ((rgb{10, 20, 30}), get(c, 2, 2));
}

TEST(PolyFilter, WeightsOfTheFittedPolynomial) {
    const auto w = anpr::dibproc::poly_weights(5, 2, 2);
    // These are the Savitzky–Golay quadratic smoothing weights for five points, taken at the
    // centre.
    const double expected[5] = {-3, 12, 17, 12, -3};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(expected[i] / 35, w[size_t(i)], 1e-12);
    // Degree 0 and 1 on an odd window: the mean.
    for (int degree : {0, 1})
        for (double v : anpr::dibproc::poly_weights(7, degree, 3)) EXPECT_NEAR(1.0 / 7, v, 1e-12);
    // Degree n - 1 or more: the sample itself, however ill-conditioned the
    // powers would be.
    const auto id = anpr::dibproc::poly_weights(15, 14, 7);
    // The identity must hold exactly, with EXPECT_EQ, not just approximately.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(i == 7 ? 1.0 : 0.0, id[size_t(i)]);
    // High degrees still reproduce polynomials exactly.
    const auto w13 = anpr::dibproc::poly_weights(15, 12, 7);
    double s = 0;
    // With t = p − 7, the sum evaluates (t + 0.5)^12 at t = 0. The 0.5 shift brings in every power
    // up to 12, not just the even ones.
    for (int p = 0; p < 15; ++p) s += w13[size_t(p)] * std::pow(p - 7 + 0.5, 12);
    EXPECT_NEAR(std::pow(0.5, 12), s, 1e-6);
}

TEST(PolyFilter, SmoothsLikeABoxAndKeepsRamps) {
    TDIB image;
    image.New(9, 6, pf8bit, 72, 72);
    scramble(image, 21, 255);
    TDIB box;
    box.New(9, 6, pf8bit, 72, 72);
    box.Copy(image);
    box.PolyFilter(3, 1, 0);
    // Degree 0 along rows, window 3, edges repeated.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) {
            const int s = int(image.GetPixelValue(std::max(x - 1, 0), y) + image.GetPixelValue(x, y) +
                              image.GetPixelValue(std::min(x + 1, 8), y));
            // A tolerance of 0.5 allows for the filtered value being rounded to an integer pixel.
            EXPECT_NEAR(s / 3.0, double(box.GetPixelValue(x, y)), 0.5) << x << "," << y;
        }
    TDIB one;
    one.New(9, 6, pf8bit, 72, 72);
    one.Copy(image);
    one.PolyFilter(3, 3, 1);
    // Copy resets box to the scrambled source before the second comparison.
    box.Copy(image);
    box.PolyFilter(3, 3, 0);
    // Degree 1 and degree 0 on a 3 × 3 window give identical pixels, as the weights test predicts.
    EXPECT_EQ(values(box), values(one));

    std::vector<int> ramp;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) ramp.push_back(10 * x + 7 * y + 20);
    TDIB r;
    grey(r, 12, ramp);
    r.PolyFilter(5, 5, 2);
    // Away from the repeated edges a straight ramp is fitted exactly.
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 10; ++x) EXPECT_EQ(10 * x + 7 * y + 20, int(r.GetPixelValue(x, y)));
}

TEST(PolyFilter, IdentityCasesAndLimits) {
    TDIB image;
    image.New(8, 8, pf8bit, 72, 72);
    scramble(image, 4, 255);
    const auto before = values(image);
    // A 1 × 1 window cannot be smoothed, so any degree leaves the pixels unchanged.
    image.PolyFilter(1, 1, 3);
    EXPECT_EQ(before, values(image));
    // With 15 × 15 and degree 14, the degree is one below the window size, which gives the
    // identity weights.
    image.PolyFilter(15, 15, 14);
    EXPECT_EQ(before, values(image));
    // Rejected arguments: width 16 (15 is accepted above), height 0, degree 15 on a 3-pixel
    // window, and degree −1.
    for (auto args : {std::vector<int>{16, 3, 2}, {3, 0, 2}, {3, 3, 15}, {3, 3, -1}})
        expect_error("Invalid argument !", [&] { image.PolyFilter(args[0], args[1], args[2]); });
    TDIB colour;
    colour.New(3, 3, pf24bit, 72, 72);
    // An 8-bit-only message is raised for a 24-bit image.
    expect_error("This operation requires 8 bit per pixel bitmap !", [&] { colour.PolyFilter(3, 3, 1); });
}
