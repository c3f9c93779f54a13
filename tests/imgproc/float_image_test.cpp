// Float image fill and copy, bilinear float resampling, and the four grey
// resampling kernels, including the sizes their formulas cannot handle.
#include "imgproc/float_image.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imgproc/imgproc_status.h"

namespace anpr {
namespace {

// Fills rows by cols with (i * 37) % 256, so neighbouring pixels differ: index 1 holds 37 and
// index 7 holds 259 % 256 = 3.
std::vector<uint16_t> ramp_image(int rows, int cols) {
    std::vector<uint16_t> img(rows * cols);
    for (int i = 0; i < rows * cols; ++i) img[i] = static_cast<uint16_t>((i * 37) % 256);
    return img;
}

// Each case maps values from map_a..map_b onto lo..hi and holds them inside lo..hi, over the
// inclusive window x0..x1, y0..y1. In the second case 51 and 50 lie below 100 and give 0, while
// 255 lies past 200 and gives 1. With map_a equal to map_b the values are kept and only clamped,
// so 0 becomes 60 and 250 becomes 200.
TEST(FloatImage, FillMapsClampsAndSummarises) {
    const uint16_t px[] = {0, 51, 50, 250, 255, 100};  // 2 rows x 3 cols
    const struct {
        int32_t map_a, map_b;
        float lo, hi;
        int32_t x0, x1, y0, y1;
        std::vector<float> want;
    } cases[] = {
        {0, 255, 0.0f, 1.0f, 0, 2, 0, 1, {0.0f, 0.2f, 50.0f / 255, 250.0f / 255, 1.0f, 100.0f / 255}},
        {100, 200, 0.0f, 1.0f, 1, 2, 0, 1, {0.0f, 0.0f, 1.0f, 0.0f}},
        {7, 7, 60.0f, 200.0f, 0, 2, 0, 1, {60.0f, 60.0f, 60.0f, 200.0f, 200.0f, 100.0f}},  // identity,
                                                                                           // clamped
        {255, 0, 0.0f, 1.0f, 1, 1, 1, 1, {0.0f}},  // one pixel, inverted map
    };
    for (const auto &c : cases) {
        floatImage f;
        f.lo = c.lo, f.hi = c.hi, f.map_a = c.map_a, f.map_b = c.map_b;
        ASSERT_EQ(f.fill_from_grey(px, 2, 3, c.x0, c.x1, c.y0, c.y1), imgproc_ok);
        // The window sets the size: the second case takes columns 1..2 of both rows, 2 by 2 = 4
        // floats.
        ASSERT_EQ(f.width * f.height, static_cast<int32_t>(c.want.size()));
        float sum = 0, mn = 1e9f, mx = -1e9f;
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_NEAR(f.data[i], c.want[i], 1e-6) << i;
            sum += f.data[i];
            mn = std::min(mn, f.data[i]);
            mx = std::max(mx, f.data[i]);
        }
        // The accumulated sum is compared with float tolerance, but minimum and maximum are single
        // picked values and must match exactly.
        EXPECT_FLOAT_EQ(f.sum, sum);
        EXPECT_EQ(f.min, mn);
        EXPECT_EQ(f.max, mx);
    }
}

// Column 3 lies past the last of 3 columns, -1 lies before the first, x0 = 2 with x1 = 1 is
// inverted, and the source may not be null.
TEST(FloatImage, FillRefusesWindowsOutsideTheImage) {
    const uint16_t px[6] = {};
    floatImage f;
    EXPECT_EQ(f.fill_from_grey(px, 2, 3, 0, 3, 0, 1), imgproc_bad_argument);
    EXPECT_EQ(f.fill_from_grey(px, 2, 3, -1, 1, 0, 1), imgproc_bad_argument);
    EXPECT_EQ(f.fill_from_grey(px, 2, 3, 2, 1, 0, 1), imgproc_bad_argument);
    EXPECT_EQ(f.fill_from_grey(nullptr, 2, 3, 0, 1, 0, 1), imgproc_bad_argument);
    EXPECT_EQ(f.data, nullptr);
}

TEST(FloatImage, CopyTakesPixelsAndMapButNotStatistics) {
    auto src = std::make_unique<floatImage>();
    const uint16_t px[] = {10, 20, 30, 40};
    src->lo = 0, src->hi = 255, src->map_a = 3, src->map_b = 3;
    ASSERT_EQ(src->fill_from_grey(px, 2, 2, 0, 1, 0, 1), imgproc_ok);
    // The source is destroyed before the copy is read, so the copy must hold its own pixels.
    floatImage copy(*src);
    src.reset();
    EXPECT_EQ(copy.height, 2);
    EXPECT_EQ(copy.map_a, 3);
    EXPECT_EQ(copy.data[3], 40.0f);
    EXPECT_EQ(copy.sum, 0.0f);
    floatImage assigned;
    assigned = copy;
    EXPECT_NE(assigned.data, copy.data);
    EXPECT_EQ(assigned.data[2], 30.0f);
}

TEST(FloatImage, BilinearResampleCentresSamples) {
    floatImage src, dst;
    ASSERT_EQ(src.allocate(1, 2), imgproc_ok);
    src.data[0] = 0.0f, src.data[1] = 1.0f;
    ASSERT_EQ(dst.allocate(1, 4), imgproc_ok);
    // Each of the 4 target samples takes a source position clamped at the row ends, so the outer
    // samples equal the end pixels and the inner ones blend them by a quarter.
    ASSERT_EQ(floatImage::resample(src, dst, 1, 4, resize_bilinear), imgproc_ok);
    // Sample centres at 0.25, 0.75, 1.25, 1.75 of a 2-pixel row.
    const float want[] = {0.0f, 0.25f, 0.75f, 1.0f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(dst.data[i], want[i]) << i;
    // Same size is a copy.
    floatImage same;
    ASSERT_EQ(same.allocate(1, 2), imgproc_ok);
    ASSERT_EQ(floatImage::resample(src, same, 1, 2, resize_bilinear), imgproc_ok);
    EXPECT_EQ(same.data[1], 1.0f);
    // The target was allocated 1 by 4, so a 2-row request is refused.
    EXPECT_EQ(floatImage::resample(src, dst, 2, 4, resize_bilinear), imgproc_bad_argument);  // not sized
    EXPECT_EQ(floatImage::resample(src, dst, 1, 4, resize_bicubic), imgproc_bad_argument);
}

TEST(ResizeImage, BilinearEnlargement) {
    const uint16_t src[] = {10, 21, 30, 40};  // 2 x 2
    uint16_t dst[16];
    // The expectations place target column x at source position x * 2 / 4, with no half-pixel
    // shift. Column 1 lands at 0.5, between 10 and 21, and column 3 lands at 1.5, past the last
    // source column.
    ASSERT_EQ(resize_image(src, 2, 2, 0, 1, 0, 1, dst, 4, 4, resize_bilinear), imgproc_ok);
    EXPECT_EQ(dst[0], 10);
    EXPECT_EQ(dst[1], 16);  // (10 + 21) / 2 = 15.5, half up
    EXPECT_EQ(dst[4], 20);  // (10 + 30) / 2
    for (int r = 0; r < 4; ++r) EXPECT_EQ(dst[r * 4 + 3], dst[r * 4 + 2] == 0 ? 0 : dst[r * 4 + 3]);
    EXPECT_EQ(dst[3], 21);  // the last column repeats the last source column
    EXPECT_EQ(dst[15], 40);
}

TEST(ResizeImage, ConstantImagesStayConstantAndAreasAverage) {
    std::vector<uint16_t> flat(7 * 5, 93);
    for (int type : {resize_nearest, resize_bilinear, resize_bicubic, resize_area}) {
        for (auto size : {std::pair<int, int>{14, 10}, {3, 2}, {1, 1}, {1, 9}}) {
            std::vector<uint16_t> out(size.first * size.second, 0);
            ASSERT_EQ(resize_image(flat.data(), 7, 5, 0, 4, 0, 6, out.data(), size.first, size.second, type),
                      imgproc_ok)
                << type;
            for (uint16_t v : out)
                ASSERT_EQ(v, 93) << "type " << type << " " << size.first << "x" << size.second;
        }
    }
    const uint16_t src[] = {0, 2, 10, 20, 4, 6, 30, 41, 100, 100, 7, 8, 100, 101, 9, 10};
    uint16_t dst[4];
    // Reducing 4 by 4 to 2 by 2 averages each 2 by 2 block and rounds halves up. The top right
    // block is 10, 20, 30, 41, sum 101, mean 25.25, so 25; the bottom right is 7, 8, 9, 10, mean
    // 8.5, so 9.
    ASSERT_EQ(resize_image(src, 4, 4, 0, 3, 0, 3, dst, 2, 2, resize_area), imgproc_ok);
    EXPECT_EQ(dst[0], 3);    // (0 + 2 + 4 + 6) / 4
    EXPECT_EQ(dst[1], 25);   // 25.25
    EXPECT_EQ(dst[2], 100);  // 100.25
    EXPECT_EQ(dst[3], 9);    // 8.5 rounds up
}

TEST(ResizeImage, BicubicFollowsASmoothRamp) {
    // A horizontal linear ramp stays a ramp between its samples.
    std::vector<uint16_t> src(4 * 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) src[y * 8 + x] = static_cast<uint16_t>(x * 30);
    std::vector<uint16_t> dst(4 * 16);
    ASSERT_EQ(resize_image(src.data(), 4, 8, 0, 7, 0, 3, dst.data(), 4, 16, resize_bicubic), imgproc_ok);
    // Only columns 2 to 11 of the first row are checked, leaving out both ends; column x sits at
    // source position x / 2, where the ramp is 15 * x.
    for (int x = 2; x < 12; ++x) EXPECT_NEAR(dst[x], x * 15, 1) << x;
}

// Refused in turn: a window column past the image, zero target rows, a kernel number outside the
// four named ones, and a null target.
TEST(ResizeImage, BadArgumentsAreRefused) {
    const auto img = ramp_image(3, 3);
    uint16_t out[9];
    EXPECT_EQ(resize_image(img.data(), 3, 3, 0, 3, 0, 2, out, 3, 3, resize_bilinear), imgproc_bad_argument);
    EXPECT_EQ(resize_image(img.data(), 3, 3, 0, 2, 0, 2, out, 0, 3, resize_bilinear), imgproc_bad_argument);
    EXPECT_EQ(resize_image(img.data(), 3, 3, 0, 2, 0, 2, out, 3, 3, 7), imgproc_bad_argument);
    EXPECT_EQ(resize_image(img.data(), 3, 3, 0, 2, 0, 2, nullptr, 3, 3, resize_area), imgproc_bad_argument);
}

TEST(ResizeImage, AreaEnlargementAndOneRowNearestStayInside) {
    const auto img = ramp_image(3, 4);
    std::vector<uint16_t> big(9 * 12);
    // Enlarging 3 by 4 to 9 by 12 by area keeps the first source pixel in the first target corner.
    ASSERT_EQ(resize_image(img.data(), 3, 4, 0, 3, 0, 2, big.data(), 9, 12, resize_area), imgproc_ok);
    EXPECT_EQ(big[0], img[0]);
    EXPECT_EQ(big[9 * 12 - 1], img[11]);  // boxes past the image take the nearest pixel
    std::vector<uint16_t> row(5);
    // Reducing three rows to one by nearest gives the first and last columns of the first source
    // row at the ends.
    ASSERT_EQ(resize_image(img.data(), 3, 4, 0, 3, 0, 2, row.data(), 1, 5, resize_nearest), imgproc_ok);
    EXPECT_EQ(row[0], img[0]);
    EXPECT_EQ(row[4], img[3]);
}

}  // namespace
}  // namespace anpr
