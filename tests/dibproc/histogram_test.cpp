// Grey histogram statistics and drawing, the running regression line, and
// the correlation of two images.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drawn_images.h"

namespace {

using analysis_test::draw_grey;
using analysis_test::draw_mono;

// Holds the outputs of GetStatistics in its argument order.
struct stats {
    int32_t n;
    uint8_t min, max, mode, median;
    double mean, sd, skew, kurt;
};

stats statistics_of(const THistogram &h) {
    stats s{};
    h.GetStatistics(s.n, s.min, s.max, s.mode, s.median, s.mean, s.sd, s.skew, s.kurt);
    return s;
}

// Writes counts straight into Frequency(), so the tests need no image.
THistogram with_counts(std::vector<std::pair<int, int>> counts) {
    THistogram h;
    for (auto [level, n] : counts) h.Frequency()[level] = n;
    return h;
}

// Empty: min 255 above max 0, mode and median 255, and mean and sd NaN from 0/0. For levels 10 and
// 20, sd sqrt(50) shows an n - 1 divisor (squared deviations 25 + 25 over 1). Kurtosis 1 is the
// population m4 / m2^2 = 625 / 25^2, and for an even count the median is the lower middle.
TEST(Histogram, StatisticsOfSmallHistograms) {
    stats e = statistics_of(THistogram());
    EXPECT_EQ(e.n, 0);
    EXPECT_EQ(e.min, 255);
    EXPECT_EQ(e.max, 0);
    EXPECT_EQ(e.mode, 255);
    EXPECT_EQ(e.median, 255);
    EXPECT_TRUE(std::isnan(e.mean));
    EXPECT_TRUE(std::isnan(e.sd));
    EXPECT_EQ(e.skew, 0);
    EXPECT_EQ(e.kurt, 0);

    stats top = statistics_of(with_counts({{255, 1}}));
    EXPECT_EQ(top.min, 255);
    EXPECT_EQ(top.max, 255);
    EXPECT_EQ(top.mode, 255);
    EXPECT_EQ(top.median, 255);

    stats two = statistics_of(with_counts({{10, 1}, {20, 1}}));
    EXPECT_EQ(two.n, 2);
    EXPECT_DOUBLE_EQ(two.mean, 15);
    EXPECT_DOUBLE_EQ(two.sd, std::sqrt(50.0));
    EXPECT_EQ(two.median, 10);
    EXPECT_EQ(two.mode, 10);
    EXPECT_NEAR(two.skew, 0, 1e-12);
    EXPECT_NEAR(two.kurt, 1, 1e-12);

    // The median of an odd count is its middle pixel.
    EXPECT_EQ(statistics_of(with_counts({{10, 1}, {20, 1}, {30, 1}})).median, 20);
    EXPECT_EQ(statistics_of(with_counts({{10, 2}, {20, 1}, {30, 2}})).median, 20);
    // Mode: the first of the highest counts.
    EXPECT_EQ(statistics_of(with_counts({{5, 3}, {9, 7}, {12, 7}})).mode, 9);
    // One level repeated: no spread, undefined skewness.
    stats flat = statistics_of(with_counts({{40, 5}}));
    EXPECT_DOUBLE_EQ(flat.sd, 0);
    EXPECT_TRUE(std::isnan(flat.skew));
    EXPECT_EQ(flat.kurt, 0);
    // A skewed sample: levels 0, 0, 0, 4 have m3 / v^1.5 = 2/sqrt(3).
    EXPECT_NEAR(statistics_of(with_counts({{0, 3}, {4, 1}})).skew, 2 / std::sqrt(3.0), 1e-12);
}

// Of the 100 pixels, the answer is the first level whose running count reaches p percent of the
// total: p = 1 and p = 25 give 10 (25 reached), 26 gives 20 (50), and 51 gives 30. p = 0 gives 0.
// When nothing reaches, as at 101 or on an empty histogram, the answer is 255.
TEST(Histogram, PercentileLevels) {
    THistogram h = with_counts({{10, 25}, {20, 25}, {30, 50}});
    struct Case {
        double p;
        int level;
    } cases[] = {{0, 0}, {1, 10}, {25, 10}, {26, 20}, {50, 20}, {51, 30}, {100, 30}, {101, 255}};
    for (const Case &c : cases) EXPECT_EQ(h.GetPercentileLevel(c.p), c.level) << c.p;
    EXPECT_EQ(with_counts({{255, 1}}).GetPercentileLevel(50), 255);
    EXPECT_EQ(THistogram().GetPercentileLevel(50), 255);
}

// Calculate clears old counts before counting, so the preset 9 at level 100 disappears. A 24-bit
// image throws EHistogramError and leaves the previous counts (6) in place.
TEST(Histogram, CalculateCountsStoredBytes) {
    TDIB image;
    draw_grey(image, {{0, 7, 7}, {255, 7, 0}});
    THistogram h;
    h.Frequency()[100] = 9;  // cleared first
    h.Calculate(image);
    EXPECT_EQ(h.GetCount(), 6);
    EXPECT_EQ(h.Frequency()[7], 3);
    EXPECT_EQ(h.Frequency()[0], 2);
    EXPECT_EQ(h.Frequency()[255], 1);
    EXPECT_EQ(h.Frequency()[100], 0);

    TDIB colour;
    colour.New(2, 2, pf24bit, 72, 72);
    try {
        h.Calculate(colour);
        FAIL();
    } catch (const EHistogramError &e) {
        EXPECT_STREQ(e.what(), "Bitmap to histogram must be 8 bits...");
    }
    EXPECT_EQ(h.GetCount(), 6);
}

// Incrementing a count already at INT32_MAX must throw, and so must a total that overflows 32
// bits.
TEST(Histogram, CountsDoNotWrap) {
    THistogram h = with_counts({{1, 0x7FFFFFFF}});
    EXPECT_THROW(h.Increment(1), EDIBError);
    h.Frequency()[2] = 1;
    EXPECT_THROW(h.GetCount(), EDIBError);
}

// Records what Draw asks of the canvas.
class recording_canvas : public TCanvas {
public:
    TRect clip{0, 0, 256, 100};
    struct line {
        uint32_t color;
        int32_t x0, y0, x1, y1;
    };
    std::vector<line> lines;
    std::vector<std::pair<TRect, std::string>> texts;  // Left/Top hold the place
    uint32_t pen = 0;
    int32_t cx = 0, cy = 0;

    TRect GetClipRect() const override { return clip; }
    void SetPenColor(uint32_t c) override { pen = c; }
    void MoveTo(int32_t x, int32_t y) override { cx = x, cy = y; }
    void LineTo(int32_t x, int32_t y) override {
        lines.push_back({pen, cx, cy, x, y});
        cx = x, cy = y;
    }
    void SetBrushClear() override {}
    void SetFontColor(uint32_t) override {}
    void TextOut(int32_t x, int32_t y, const std::string &t) override {
        texts.push_back({TRect{x, y, 0, 0}, t});
    }
    int32_t TextWidth(const std::string &t) override { return int32_t(t.size()) * 6; }
    int32_t TextHeight(const std::string &) override { return 10; }
};

// The clip is 256 wide and 100 tall, with the base at y = 99. The largest count, at level 0, rises
// the full 100; level 128 has half that count, rises 50, and is drawn grey. 50,000,000 x 100 is
// 5e9, beyond 32 bits. The segments after the 256 bars are blue ticks every 10 levels, 8 high at
// 50 and 4 high otherwise; the label sits 10 + 8 above the base.
TEST(Histogram, DrawScalesBarsToTheLargestCount) {
    recording_canvas canvas;
    THistogram().Draw(canvas);
    EXPECT_TRUE(canvas.lines.empty());
    EXPECT_TRUE(canvas.texts.empty());

    // Counts far past 2^31 / height still scale (a large photograph).
    THistogram h = with_counts({{0, 50000000}, {128, 25000000}});
    h.Draw(canvas);
    ASSERT_GE(canvas.lines.size(), 256u + 26 + 4);
    EXPECT_EQ(canvas.lines[0].y0, 99);
    EXPECT_EQ(canvas.lines[0].y1, 99 - 100);
    EXPECT_EQ(canvas.lines[128].color, 0x808080u);
    EXPECT_EQ(canvas.lines[128].y1, 99 - 50);
    EXPECT_EQ(canvas.lines[1].y1, 99);  // an empty level draws nothing above the base
    const auto &tick50 = canvas.lines[256 + 5];
    EXPECT_EQ(tick50.color, 0x0000FFu);
    EXPECT_EQ(tick50.x0, 50);
    EXPECT_EQ(tick50.y1, 99 - 8);
    EXPECT_EQ(canvas.lines[256 + 1].y1, 99 - 4);
    ASSERT_EQ(canvas.texts.size(), 3u);
    EXPECT_EQ(canvas.texts[0].second, "Max = 50000000");
    EXPECT_EQ(canvas.texts[2].second, "250");
    EXPECT_EQ(canvas.texts[2].first.Left, 256 - 24);
    EXPECT_EQ(canvas.texts[2].first.Top, 100 - 10 - 8);
}

// Empty input gives NaN. The points (0, 1), (1, 3), (2, 5) lie on y = 2x + 1, so a = 2, b = 1 and
// r = 1. In the second set the means are 1.5, Sxy = -4 and Sxx = Syy = 5, so r = -4 / 5.
TEST(Regression, LineAndCorrelation) {
    TLinearRegression r;
    double a = 0, b = 0;
    r.GetLineCoefficients(a, b);
    EXPECT_TRUE(std::isnan(a) && std::isnan(b));
    EXPECT_TRUE(std::isnan(r.CorrelationCoefficient()));
    for (auto [x, y] : {std::pair{0.0, 1.0}, {1.0, 3.0}, {2.0, 5.0}}) r.NextValue(x, y);
    r.GetLineCoefficients(a, b);
    EXPECT_DOUBLE_EQ(a, 2);
    EXPECT_DOUBLE_EQ(b, 1);
    EXPECT_DOUBLE_EQ(r.CorrelationCoefficient(), 1);

    r.ResetValues();
    for (auto [x, y] : {std::pair{0.0, 3.0}, {1.0, 1.0}, {2.0, 2.0}, {3.0, 0.0}}) r.NextValue(x, y);
    EXPECT_NEAR(r.CorrelationCoefficient(), -0.8, 1e-12);

    r.ResetValues();
    r.NextValue(4, 4);
    r.NextValue(4, 4);
    EXPECT_EQ(r.CorrelationCoefficient(), 1);  // a point: 0/0 counts as perfect
}

// b is a + 10 except for 250 -> 255, so it correlates closely but not perfectly. inverse is 255 -
// a, giving -1. Zero variance gives 0 instead of NaN, and an all-white mask selects nothing, which
// also gives 0.
TEST(Correlation, PlainAndMasked) {
    TDIB a, b, inverse, flat;
    draw_grey(a, {{0, 100, 200}, {50, 150, 250}});
    draw_grey(b, {{10, 110, 210}, {60, 160, 255}});
    draw_grey(inverse, {{255, 155, 55}, {205, 105, 5}});
    draw_grey(flat, {{9, 9, 9}, {9, 9, 9}});
    EXPECT_NEAR(a.Correlation(a), 1, 1e-12);
    EXPECT_GT(a.Correlation(b), 0.99);
    EXPECT_NEAR(a.Correlation(inverse), -1, 1e-12);
    EXPECT_EQ(flat.Correlation(flat), 0);
    EXPECT_EQ(a.Correlation(flat), 0);

    // A 1-bit image counts 0/1, an 8-bit one level/255: the same picture.
    TDIB mono, grey;
    draw_mono(mono, {"#.#", ".##"});
    draw_grey(grey, {{0, 255, 0}, {255, 0, 0}});
    EXPECT_NEAR(mono.Correlation(grey), 1, 1e-12);

    TDIB mask, none;
    draw_mono(mask, {"##.", "##."});
    draw_mono(none, {"...", "..."});
    EXPECT_EQ(a.CorrelationWithMask(b, none), 0);
    double masked = a.CorrelationWithMask(inverse, mask);
    EXPECT_LT(masked, -0.99);

    TDIB other;
    draw_grey(other, {{1, 2}, {3, 4}});
    struct Case {
        const TDIB *target, *mask;
        const char *message;
    } cases[] = {
        {&other, nullptr, "Correlation available only on same size image"},
        {&other, &mask, "Correlation available only on same size image"},
        {&b, &other, "Correlation available only on same size mask"},
        {&b, &b, "Correlation mask is not 1 bit per pixel"},
    };
    // Each invalid pair must throw its exact message. The target size is checked before the mask,
    // and the mask size before the mask depth.
    for (const Case &c : cases) {
        try {
            if (c.mask)
                a.CorrelationWithMask(*c.target, *c.mask);
            else
                a.Correlation(*c.target);
            ADD_FAILURE() << c.message;
        } catch (const EDIBError &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(Correlation, ColourImagesCompareBrightness) {
    // Black, red, green against their grey levels: packed colour words
    // (255 for red, 65280 for green) are not brightness and would not
    // correlate fully.
    TDIB colour, grey;
    colour.New(3, 1, pf24bit, 72, 72);
    colour.SetPixelRGB(0, 0, 0x000000);
    colour.SetPixelRGB(1, 0, 0xFF0000);
    colour.SetPixelRGB(2, 0, 0x00FF00);
    draw_grey(grey, {{colour.GetPixelGray(0, 0), colour.GetPixelGray(1, 0), colour.GetPixelGray(2, 0)}});
    EXPECT_LT(colour.GetPixelGray(1, 0), colour.GetPixelGray(2, 0));
    EXPECT_NEAR(colour.Correlation(grey), 1, 1e-12);
}

}  // namespace
