// Tests of the global thresholds: each histogram selector on degenerate and
// two-population histograms, binarisation of a window, the automatic choice
// of method, band and histogram-peak binarisation.

#include "imgproc/threshold_global.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace anpr {
namespace {

using histogram = std::vector<uint32_t>;

histogram levels(std::initializer_list<std::pair<int, uint32_t>> bins) {
    histogram h(grey_levels, 0);
    for (auto [v, n] : bins) h[v] = n;
    return h;
}

// Two populations spread around their centres (a rough bimodal picture).
histogram bimodal(int dark, int bright, uint32_t dark_count, uint32_t bright_count) {
    histogram h(grey_levels, 0);
    for (int d = -8; d <= 8; ++d) {
        const uint32_t w = 9 - std::abs(d);
        h[dark + d] += dark_count * w / 81;
        h[bright + d] += bright_count * w / 81;
    }
    return h;
}

TEST(ThresholdSelectors, DegenerateAndTwoLevelHistograms) {
    struct row {
        const char *what;
        histogram h;
        int otsu, kapur, moments, yen, huang;
    };
    const row table[] = {
        // One grey value: Otsu's score is 0 throughout (last j wins), Kapur's
        // entropies are all 0 (first wins), the others find nothing.
        {"one value", levels({{100, 50}}), 254, 0, -1, -1, -1},
        {"empty", histogram(grey_levels, 0), 254, -1, -1, -1, -1},
        // Two equal levels: Otsu's plateau spans 30..199 and ties go late.
        {"30 and 200", levels({{30, 40}, {200, 40}}), 199, 0, 200, -1, 30},
    };
    for (const row &r : table) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(threshold_otsu(r.h.data()), r.otsu);
        EXPECT_EQ(threshold_kapur(r.h.data()), r.kapur);
        EXPECT_EQ(threshold_moments(r.h.data()), r.moments);
        EXPECT_EQ(threshold_yen(r.h.data()), r.yen);
        EXPECT_EQ(threshold_huang(r.h.data()), r.huang);
    }
}

TEST(ThresholdSelectors, EverySelectorSeparatesTwoPopulations) {
    const histogram h = bimodal(50, 200, 3000, 6000);
    const std::pair<const char *, std::function<int(const uint32_t *)>> selectors[] = {
        {"otsu", threshold_otsu}, {"kapur", threshold_kapur}, {"moments", threshold_moments},
        {"yen", threshold_yen},   {"huang", threshold_huang},
    };
    for (const auto &[name, select] : selectors) {
        const int t = select(h.data());
        // Above the whole dark population, below the bright one's centre.
        EXPECT_GE(t, 58) << name;
        EXPECT_LT(t, 200) << name;
    }
}

TEST(ThresholdSelectors, PercentileNeedsToExceedItsShare) {
    const histogram h = levels({{10, 300}, {20, 1}, {30, 699}});
    EXPECT_EQ(threshold_percentile(h.data(), 1000, global_percentile_fraction), 20);  // 300 only reaches
    EXPECT_EQ(threshold_percentile(h.data(), 1000, 0.0f), 10);
    EXPECT_EQ(threshold_percentile(h.data(), 1000, 1.0f), -1);
}

struct image {
    int h, w;
    std::vector<uint16_t> px;
    image(int rows, int cols, uint16_t fill = 0) : h(rows), w(cols), px(size_t(rows) * cols, fill) {}
    uint16_t &at(int x, int y) { return px[size_t(y) * w + x]; }
};

TEST(BinarizeGlobal, WritesTheInclusiveWindowOnly) {
    struct row {
        const char *what;
        int method;
        uint16_t even, odd;  // pixel values on even and odd columns
        int want_return;
        uint16_t want_even, want_odd;
    };
    const row table[] = {
        {"otsu one value", global_otsu, 100, 100, 255, 0, 0},
        {"kapur one value", global_kapur, 100, 100, 1, 255, 255},
        {"huang one value: no threshold", global_huang, 100, 100, 0, 255, 255},
        {"otsu two levels", global_otsu, 30, 200, 200, 0, 255},
        {"percentile", global_percentile, 30, 200, 31, 0, 255},
    };
    for (const row &r : table) {
        SCOPED_TRACE(r.what);
        image src(8, 10), dst(8, 10, 7);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) src.at(x, y) = x % 2 ? r.odd : r.even;
        int lo = -5, hi = -5;
        EXPECT_EQ(binarize_global(dst.px.data(), src.px.data(), 8, 10, 2, 5, 1, 8, &lo, &hi, r.method),
                  r.want_return);
        EXPECT_EQ(lo, r.want_return);
        EXPECT_EQ(hi, 256);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 10; ++x) {
                const bool inside = y >= 2 && y <= 5 && x >= 1 && x <= 8;
                const uint16_t want = !inside ? 7 : (x % 2 ? r.want_odd : r.want_even);
                ASSERT_EQ(dst.at(x, y), want) << x << "," << y;
            }
        }
    }
}

TEST(BinarizeGlobal, RefusesBadCallsAndClipsWindows) {
    image src(4, 4, 100), dst(4, 4, 7);
    int lo = -5;
    EXPECT_EQ(binarize_global(dst.px.data(), src.px.data(), 4, 4, 0, 3, 0, 3, &lo, nullptr, 8), -1);
    EXPECT_EQ(binarize_global(dst.px.data(), src.px.data(), 4, 4, 0, 3, 0, 3, &lo, nullptr, 1), -1);
    EXPECT_EQ(binarize_global(nullptr, src.px.data(), 4, 4, 0, 3, 0, 3, &lo, nullptr, 2), -1);
    EXPECT_EQ(lo, -5);
    EXPECT_EQ(dst.px, std::vector<uint16_t>(16, 7));
    // A window reaching past every side covers the image and nothing more.
    src.at(3, 3) = 300;  // out-of-range grey counts in the top bin
    EXPECT_EQ(
        binarize_global(dst.px.data(), src.px.data(), 4, 4, -5, 100, -5, 100, &lo, nullptr, global_otsu),
        255);
    EXPECT_EQ(dst.at(0, 0), 0);
    EXPECT_EQ(dst.at(3, 3), 255);
}

// A window whose two main grey values lie d apart, with a tail of other
// values so that the three candidate methods disagree.
image two_modes(int m1, int d) {
    image img(20, 30);
    std::mt19937 rng(m1 * 7 + d);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            const int k = (y * 30 + x) % 10;
            img.at(x, y) = k < 5 ? m1 : k < 8 ? m1 + d : static_cast<uint16_t>(rng() % 256);
        }
    }
    return img;
}

TEST(BinarizeAuto, ModeDistanceChoosesTheMethod) {
    struct row {
        int m1, d, method;
    };
    const row table[] = {
        {40, 50, global_huang},  {40, 59, global_huang}, {40, 60, global_kapur}, {40, 70, global_kapur},
        {40, 100, global_kapur}, {40, 101, global_otsu}, {40, 160, global_otsu},
    };
    for (const row &r : table) {
        SCOPED_TRACE(testing::Message() << "d=" << r.d);
        const image src = two_modes(r.m1, r.d);
        image got(20, 30, 7), want(20, 30, 7);
        int lo = 0, hi = 0, want_lo = 0;
        const int ret = binarize_auto(got.px.data(), src.px.data(), 20, 30, 0, 29, 0, 19, &lo, &hi);
        EXPECT_EQ(ret, binarize_global(want.px.data(), src.px.data(), 20, 30, 0, 19, 0, 29, &want_lo, nullptr,
                                       r.method));
        EXPECT_EQ(lo, want_lo);
        EXPECT_EQ(hi, 256);
        EXPECT_EQ(got.px, want.px);
    }
}

TEST(HistogramModes, FirstToReachTheTopCountWinsAndModeTwoKeepsItsDistance) {
    image src(1, 8);
    const uint16_t values[8] = {90, 10, 10, 90, 100, 100, 100, 7};  // 10 reaches 2 before 90
    for (int x = 0; x < 8; ++x) src.at(x, 0) = values[x];
    uint32_t h[grey_levels];
    histogram_modes_result r;
    // Half-open: the last column (7) is not counted.
    ASSERT_EQ(histogram_modes(src.px.data(), 1, 8, 0, 1, 0, 8, h, 25, &r), imgproc_ok);
    EXPECT_EQ(r.mode1, 100);
    EXPECT_EQ(r.mode2, 10);  // 10 and 90 tie at 2; 90 is too close; lowest bin wins
    EXPECT_EQ(r.max_count, 3u);
    ASSERT_EQ(histogram_modes(src.px.data(), 1, 8, 0, 1, 0, 7, h, 25, &r), imgproc_ok);
    EXPECT_EQ(h[7], 0u);
    EXPECT_EQ(histogram_modes(nullptr, 1, 8, 0, 1, 0, 7, h, 25, &r), imgproc_bad_argument);
}

TEST(BinarizeBand, HalfOpenWindowAndEdges) {
    image src(12, 12), dst(12, 12, 7);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) src.at(x, y) = static_cast<uint16_t>(40 + 10 * x);  // 40..150
    ASSERT_EQ(binarize_band(dst.px.data(), src.px.data(), 12, 12, 1, 11, 1, 11, 50, 120), imgproc_ok);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool inside = y >= 1 && y < 11 && x >= 1 && x < 11;
            const int v = src.at(x, y);
            ASSERT_EQ(dst.at(x, y), !inside ? 7 : (v >= 50 && v <= 120 ? 0 : 255)) << x << "," << y;
        }
    }
    // Windows past the image are clipped instead of written out of bounds.
    EXPECT_EQ(binarize_band(dst.px.data(), src.px.data(), 12, 12, -3, 40, -3, 40, 0, 255), imgproc_ok);
    EXPECT_EQ(dst.px, std::vector<uint16_t>(144, 0));
}

// Background around bg, strokes around ink on every third column; the last
// row and column carry a marker that the half-open window must not see.
image text_window(int bg, int ink) {
    image img(40, 60);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            img.at(x, y) = static_cast<uint16_t>((x % 3 == 0 ? ink : bg) + (x + y) % 11 - 5);
    return img;
}

TEST(BinarizeHistogramPeaks, MainPeakBecomesBackgroundOnEitherSide) {
    struct row {
        const char *what;
        int bg, ink;
    };
    const row table[] = {{"dark text on bright", 200, 60}, {"bright text on dark", 60, 200}};
    for (const row &r : table) {
        SCOPED_TRACE(r.what);
        const image src = text_window(r.bg, r.ink);
        image dst(40, 60, 7);
        int lo = -9, hi = -9;
        ASSERT_EQ(binarize_histogram_peaks(dst.px.data(), src.px.data(), 40, 60, 0, 39, 0, 59, 25, &lo, &hi),
                  imgproc_ok);
        EXPECT_EQ(hi, 256);
        // The reported threshold lies between the populations.
        EXPECT_GT(lo, std::min(r.bg, r.ink) + 5);
        EXPECT_LT(lo, std::max(r.bg, r.ink) - 5);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 60; ++x) {
                const uint16_t want = (y == 39 || x == 59) ? 7 : (x % 3 == 0 ? 0 : 255);
                ASSERT_EQ(dst.at(x, y), want) << x << "," << y;
            }
        }
    }
}

TEST(BinarizeHistogramPeaks, FewPeaksAndEmptyWindowsAreDefined) {
    // Mass only in the last ten bins: no peak at all, the window is background.
    image bright(10, 10, 250), dst(10, 10, 7);
    int lo = -9;
    ASSERT_EQ(
        binarize_histogram_peaks(dst.px.data(), bright.px.data(), 10, 10, 0, 10, 0, 10, 25, &lo, nullptr),
        imgproc_ok);
    EXPECT_EQ(dst.px, std::vector<uint16_t>(100, 255));
    // One population: the second peak is the first; the band grows around it.
    image one(20, 20);
    for (int i = 0; i < 400; ++i) one.px[i] = static_cast<uint16_t>(100 + i % 7);
    image out(20, 20, 7);
    ASSERT_EQ(binarize_histogram_peaks(out.px.data(), one.px.data(), 20, 20, 0, 20, 0, 20, 25, &lo, nullptr),
              imgproc_ok);
    for (uint16_t v : out.px) EXPECT_TRUE(v == 0 || v == 255);
    // Empty window (half-open x0 == x1): nothing written, outputs untouched.
    image keep(5, 5, 7);
    lo = -9;
    EXPECT_EQ(binarize_histogram_peaks(keep.px.data(), one.px.data(), 5, 5, 0, 5, 3, 3, 25, &lo, nullptr),
              imgproc_ok);
    EXPECT_EQ(lo, -9);
    EXPECT_EQ(keep.px, std::vector<uint16_t>(25, 7));
}

TEST(RotatePoint, QuarterTurnAndHalfUpRounding) {
    struct row {
        int x, y;
        float c, s;
        int cx, cy, want_x, want_y;
    };
    const row table[] = {
        {5, 0, 0.0f, 1.0f, 0, 0, 0, -5},      // quarter turn about the origin
        {12, 10, 0.0f, 1.0f, 10, 10, 10, 8},  // about another centre
        {3, 3, 0.5f, 0.0f, 0, 0, 2, 2},       // 1.5 rounds up
        {-3, -3, 0.5f, 0.0f, 0, 0, -1, -1},   // -1.5 rounds up too
    };
    for (const row &r : table) {
        EXPECT_EQ(rotate_point_x(r.x, r.y, r.c, r.s, r.cx, r.cy), r.want_x);
        EXPECT_EQ(rotate_point_y(r.x, r.y, r.c, r.s, r.cx, r.cy), r.want_y);
    }
}

}  // namespace
}  // namespace anpr
