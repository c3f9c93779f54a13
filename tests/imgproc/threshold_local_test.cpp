// Tests of the local thresholds: integral images and box means (exact when
// sums outgrow a float), background subtraction, adaptive, Niblack and
// Phansalkar thresholds on flat images and strokes of either polarity.

#include "imgproc/threshold_local.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace anpr {
namespace {

// Row-major 16-bit test image: at(x, y) reads px[y * w + x], and the const overload lets const
// images such as the stroke pattern be read back.
struct image {
    int h, w;
    std::vector<uint16_t> px;
    image(int rows, int cols, uint16_t fill = 0) : h(rows), w(cols), px(size_t(rows) * cols, fill) {}
    uint16_t &at(int x, int y) { return px[size_t(y) * w + x]; }
    uint16_t at(int x, int y) const { return px[size_t(y) * w + x]; }
};

// integral_image stores inclusive prefix sums, so the last cell holds 1 + 2 + 3 + 4 + 5 + 6 = 21.
// The in-range variant only counts values within 2..5: with -1 a counted pixel adds its own value
// (cell (1, 1) = 2 + 4 + 5 = 11), and with 1 it adds 1.
TEST(IntegralImage, PlainAndInRange) {
    const uint16_t src[6] = {1, 2, 3, 4, 5, 6};
    uint32_t out[6];
    ASSERT_EQ(integral_image(src, 2, 3, out), imgproc_ok);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 6), (std::vector<uint32_t>{1, 3, 6, 5, 12, 21}));
    ASSERT_EQ(integral_image_in_range(src, 2, 3, out, 2, 5, -1), imgproc_ok);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 6), (std::vector<uint32_t>{0, 2, 5, 4, 11, 14}));
    ASSERT_EQ(integral_image_in_range(src, 2, 3, out, 2, 5, 1), imgproc_ok);  // counted pixels count 1
    EXPECT_EQ(std::vector<uint32_t>(out, out + 6), (std::vector<uint32_t>{0, 1, 2, 1, 3, 4}));
    EXPECT_EQ(integral_image(nullptr, 2, 3, out), imgproc_bad_argument);
    EXPECT_EQ(integral_image(src, 0, 3, out), imgproc_bad_argument);
}

// The box is clipped to the image and also leaves out row 0 and column 0, so boxes touching the
// top-left edge lose area.
TEST(BoxMean, BoxSkipsTheFirstRowAndColumn) {
    image src(5, 6);  // value x + 10 y
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) src.at(x, y) = static_cast<uint16_t>(x + 10 * y);
    struct row {
        int x, y, r;
        uint16_t want;
    };
    // Means truncate toward zero. Second row: (23 + 24 + 25 + 33 + 34 + 35 + 43 + 44 + 45) / 9 =
    // 34.
    const row table[] = {
        {0, 0, 2, 16},  // rows 1..2, columns 1..2: 11 12 21 22 -> 16.5 -> 16
        {4, 3, 1, 34},  // rows 2..4, columns 3..5
        {5, 4, 0, 45},  // radius 0: the pixel alone
        {3, 0, 0, 0},   // radius 0 on the first row: zero area, mean 0
    };
    for (const row &r : table) {
        image dst(5, 6, 7);
        ASSERT_EQ(box_mean(src.px.data(), 5, 6, dst.px.data(), r.r, r.r), imgproc_ok);
        EXPECT_EQ(dst.at(r.x, r.y), r.want) << r.x << "," << r.y << " r=" << r.r;
    }
    // One row or one column: every box has zero area and a mean of 0.
    for (auto [h, w] : {std::pair{1, 9}, std::pair{9, 1}}) {
        image flat(h, w, 200), dst(h, w, 7);
        ASSERT_EQ(box_mean(flat.px.data(), h, w, dst.px.data(), 2, 2), imgproc_ok);
        EXPECT_EQ(dst.px, std::vector<uint16_t>(size_t(h) * w, 0));
    }
}

// The integral total is 1500 * 1500 * 255 = 573,750,000. A float sum would round it, so a constant
// image must still give 255 everywhere.
TEST(BoxMean, StaysExactWhenSumsOutgrowAFloat) {
    // The sums reach 5.7e8, far past a float's 24-bit mantissa.
    const int n = 1500;
    image src(n, n, 255), dst(n, n);
    ASSERT_EQ(box_mean(src.px.data(), n, n, dst.px.data(), 3, 3), imgproc_ok);
    // The strides 37 and 41 sample a sparse grid of pixels. The far corner is checked separately
    // because neither stride lands on it.
    for (int y = 1; y < n; y += 37)
        for (int x = 1; x < n; x += 41) ASSERT_EQ(dst.at(x, y), 255) << x << "," << y;
    EXPECT_EQ(dst.at(n - 1, n - 1), 255);
}

// The fifth argument, 200, is the value written for background.
TEST(SubtractBackground, RadiusThresholdAndTable) {
    // A flat 125 with a test pixel at (20, 20); an optional bright row at a
    // given distance below tells whether the box (radius window/2 + 1) holds it.
    struct row {
        const char *what;
        int window, threshold, bright_row_offset;
        uint16_t pixel, want;
    };
    // With window 11 the radius is 6, and with window 9 it is 5. A bright row inside the box
    // raises the local mean enough that 110 is ink; one row further out it no longer counts.
    const row table[] = {
        {"darker by 25", 11, 20, 0, 100, 0},
        {"darker by 15", 11, 20, 0, 110, 200},
        {"bright row at distance 6 is in the box", 11, 20, 6, 110, 0},
        {"bright row at distance 7 is not", 11, 20, 7, 110, 200},
        {"window 9: distance 6 is out", 9, 20, 6, 110, 200},
        {"threshold 0: equal to background is ink", 11, 0, 0, 124, 0},
        {"threshold 0: brighter is background", 11, 0, 0, 126, 200},
    };
    for (const row &r : table) {
        SCOPED_TRACE(r.what);
        image src(40, 40, 125), dst(40, 40, 7);
        if (r.bright_row_offset)
            for (int x = 0; x < 40; ++x) src.at(x, 20 + r.bright_row_offset) = 255;
        src.at(20, 20) = r.pixel;
        ASSERT_EQ(subtract_background(src.px.data(), dst.px.data(), 40, 40, 200, background_mode_box_mean,
                                      r.window, r.threshold),
                  imgproc_ok);
        EXPECT_EQ(dst.at(20, 20), r.want);
    }
}

// With background_mode_none there is no local estimate. Every pixel maps to the same output, even
// the clamped 60000, and the threshold alone decides between 255 and 0.
TEST(SubtractBackground, WithoutEstimateEveryPixelTakesTheSameEntry) {
    image src(6, 6);
    for (int i = 0; i < 36; ++i) src.px[i] = static_cast<uint16_t>(i * 7);
    src.px[5] = 60000;  // out-of-range grey: the table index is clamped
    for (auto [threshold, want] : {std::pair{5, 255}, std::pair{0, 0}, std::pair{-3, 0}}) {
        image dst(6, 6, 7);
        ASSERT_EQ(
            subtract_background(src.px.data(), dst.px.data(), 6, 6, 255, background_mode_none, 11, threshold),
            imgproc_ok);
        EXPECT_EQ(dst.px, std::vector<uint16_t>(36, want)) << threshold;
    }
}

// subtract_background_roi takes the radii directly: 4 equals window 7 / 2 + 1, which makes it
// comparable with the whole-image call. Its rectangle x 10..39, y 5..20 is inclusive.
TEST(SubtractBackground, RoiMatchesTheWholeImageInsideAndKeepsTheRest) {
    image src(30, 50);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x) src.at(x, y) = static_cast<uint16_t>((x * 37 + y * 11) % 256);
    image whole(30, 50), roi(30, 50, 7);
    ASSERT_EQ(
        subtract_background(src.px.data(), whole.px.data(), 30, 50, 255, background_mode_box_mean, 7, 12),
        imgproc_ok);
    // The roi variant reads a caller-built integral image instead of building its own.
    std::vector<uint32_t> integral(30 * 50);
    ASSERT_EQ(integral_image(src.px.data(), 30, 50, integral.data()), imgproc_ok);
    ASSERT_EQ(subtract_background_roi(src.px.data(), roi.px.data(), 30, 50, 255, 4, 4, 12, integral.data(),
                                      10, 39, 5, 20),
              imgproc_ok);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 50; ++x) {
            const bool inside = x >= 10 && x <= 39 && y >= 5 && y <= 20;
            ASSERT_EQ(roi.at(x, y), inside ? whole.at(x, y) : 7) << x << "," << y;
        }
    }
}

// The calls are refused for a null source, a destination overlapping the source, a negative
// window, zero height, and a rectangle whose right edge equals the width. A refused call leaves
// dst unchanged.
TEST(SubtractBackground, RefusesBadCalls) {
    image src(4, 4, 9), dst(4, 4, 7);
    std::vector<uint32_t> integral(16);
    EXPECT_EQ(subtract_background(nullptr, dst.px.data(), 4, 4, 255, 1, 5, 5), imgproc_bad_argument);
    EXPECT_EQ(subtract_background(src.px.data(), src.px.data() + 2, 4, 4, 255, 1, 5, 5),
              imgproc_bad_argument);
    EXPECT_EQ(subtract_background(src.px.data(), dst.px.data(), 4, 4, 255, 1, -5, 5), imgproc_bad_argument);
    EXPECT_EQ(subtract_background(src.px.data(), dst.px.data(), 0, 4, 255, 1, 5, 5), imgproc_bad_argument);
    EXPECT_EQ(subtract_background_roi(src.px.data(), dst.px.data(), 4, 4, 255, 2, 2, 5, integral.data(), 0, 4,
                                      0, 3),
              imgproc_bad_argument);  // rectangle past the right edge
    EXPECT_EQ(dst.px, std::vector<uint16_t>(16, 7));
}

TEST(AdaptiveThreshold, CountAndSumFollowTheTunedBox) {
    // Window 11: the sum covers 11 x 11 pixels but counts 10 x 10, so with
    // percent 11 the cut lies at 0.89 x sum / 100 per pixel: 215 on a flat 200.
    struct row {
        uint16_t v, want;
    };
    // The pixel at 215 is still at or under the cut and becomes 0. Above it, at 216, the pixel
    // becomes 255.
    const row table[] = {{205, 0}, {215, 0}, {216, 255}, {231, 255}};
    for (const row &r : table) {
        image src(30, 30, 200), dst(30, 30, 7);
        src.at(15, 15) = r.v;
        ASSERT_EQ(adaptive_threshold(src.px.data(), 30, 30, dst.px.data(), 11, 11.0f), imgproc_ok);
        EXPECT_EQ(dst.at(15, 15), r.want) << r.v;
    }
}

// The window version must equal the full routine run on a cropped copy. Its boxes are therefore
// clipped at the window, not at the image.
TEST(AdaptiveThreshold, WindowVersionWritesOnlyItsWindow) {
    image src(20, 20), dst(20, 20, 7);
    for (int i = 0; i < 400; ++i) src.px[i] = static_cast<uint16_t>((i * 29) % 256);
    ASSERT_EQ(adaptive_threshold_window(src.px.data(), 20, 20, 3, 12, 4, 9, dst.px.data(), 5, 5.0f),
              imgproc_ok);
    // The inclusive window x 3..12, y 4..9 is 10 columns by 6 rows.
    image part(6, 10), want(6, 10);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) part.at(x, y) = src.at(3 + x, 4 + y);
    ASSERT_EQ(adaptive_threshold(part.px.data(), 6, 10, want.px.data(), 5, 5.0f), imgproc_ok);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 3 && x <= 12 && y >= 4 && y <= 9;
            ASSERT_EQ(dst.at(x, y), inside ? want.at(x - 3, y - 4) : 7);
        }
    }
    // x1 = 20 equals the width and is refused.
    EXPECT_EQ(adaptive_threshold_window(src.px.data(), 20, 20, 3, 20, 4, 9, dst.px.data(), 5, 5.0f),
              imgproc_bad_argument);
    EXPECT_EQ(adaptive_threshold(src.px.data(), 20, 20, dst.px.data(), -1, 5.0f), imgproc_bad_argument);
}

TEST(Niblack, FlatAreasAndOffset) {
    struct row {
        double k, offset;
        bool ink_dark;
        uint16_t want;
    };
    // On a flat image the deviation is 0, so the threshold is the mean adjusted by the offset.
    // Only the offset and the polarity change the result.
    const row table[] = {
        {0.0, 0.0, true, 0},     // k = 0.2, t = m = v: not below, ink
        {0.0, 0.0, false, 255},  // reversed polarity
        {0.0, 10.0, true, 255},  // t = v - 10 lies below v
        {0.0, -10.7, true, 0},   // offset truncated to -10: t above v
        {0.5, 0.0, true, 0},     // any k: no deviation on a flat area
    };
    for (const row &r : table) {
        image src(12, 16, 100), dst(12, 16, 7);
        ASSERT_EQ(binarize_niblack(dst.px.data(), 12, 16, src.px.data(), 3.0, r.k, r.offset, r.ink_dark),
                  imgproc_ok);
        EXPECT_EQ(dst.px, std::vector<uint16_t>(12 * 16, r.want))
            << r.k << " " << r.offset << " " << r.ink_dark;
    }
    // A NaN offset, or a NaN in the third parameter, is refused before anything is written.
    image src(12, 16, 100), dst(12, 16, 7);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(binarize_niblack(dst.px.data(), 12, 16, src.px.data(), 3.0, 0.0, nan, true),
              imgproc_bad_argument);
    EXPECT_EQ(binarize_niblack(dst.px.data(), 12, 16, src.px.data(), nan, 0.0, 0.0, true),
              imgproc_bad_argument);
    EXPECT_EQ(dst.px, std::vector<uint16_t>(12 * 16, 7));
}

// A bright background with dark strokes on every fourth column.
image strokes(uint16_t bg, uint16_t ink) {
    image img(24, 32, bg);
    for (int y = 4; y < 20; ++y)
        for (int x = 4; x < 28; x += 4) img.at(x, y) = ink;
    return img;
}

// On a flat image the deviation is zero, so the mean alone sets the threshold. Grey 53 still falls
// on the ink side and 54 on the background side.
TEST(Phansalkar, FlatImagesSplitAtGrey53) {
    for (auto [grey, want] : {std::pair{30, 0}, std::pair{53, 0}, std::pair{54, 255}, std::pair{200, 255}}) {
        image src(10, 12, static_cast<uint16_t>(grey)), dst(10, 12, 7);
        ASSERT_EQ(binarize_phansalkar(dst.px.data(), 10, 12, src.px.data(), 5.0, 0.25, 0.5, true),
                  imgproc_ok);
        EXPECT_EQ(dst.px, std::vector<uint16_t>(120, static_cast<uint16_t>(want))) << grey;
    }
}

// Only the stroke pixels become 0; everything else, including the flat margins, becomes 255.
// Passing 0.0 in place of the last numeric parameter 0.5 is refused.
TEST(Phansalkar, StrokesAreInkOnEitherPolarity) {
    const image dark_on_bright = strokes(210, 40);
    image dst(24, 32, 7);
    ASSERT_EQ(binarize_phansalkar(dst.px.data(), 24, 32, dark_on_bright.px.data(), 5.0, 0.25, 0.5, true),
              imgproc_ok);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(dst.at(x, y), dark_on_bright.at(x, y) == 40 ? 0 : 255) << x << "," << y;
    EXPECT_EQ(binarize_phansalkar(dst.px.data(), 24, 32, dark_on_bright.px.data(), 5.0, 0.25, 0.0, true),
              imgproc_bad_argument);
}

// Negative inputs become 0 instead of NaN. A null image pointer returns without touching memory.
TEST(SqrtInPlace, NegativesBecomeZero) {
    floatImage img;
    ASSERT_EQ(img.allocate(1, 4), imgproc_ok);
    const float values[4] = {-1.0f, 0.0f, 4.0f, 2.25f};
    std::copy(values, values + 4, img.data);
    sqrt_in_place(&img);
    EXPECT_EQ(std::vector<float>(img.data, img.data + 4), (std::vector<float>{0.0f, 0.0f, 2.0f, 1.5f}));
    sqrt_in_place(nullptr);
}

}  // namespace
}  // namespace anpr
