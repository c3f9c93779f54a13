// The two ways of taking box means (from a caller's integral image, or
// streamed row by row without one) must give the same value at every pixel,
// and background subtraction must match the table applied to those means,
// whether the image is streamed in one pass or in row bands on threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "imgproc/row_bands.h"
#include "imgproc/threshold_local.h"

namespace anpr {
namespace {

TEST(BoxMeanPaths, StreamedMeansEqualTheIntegralsAtEveryPixel) {
    struct row {
        int rows, cols, rx, ry;
        uint16_t max_value;
    };
    const row table[] = {
        {1, 1, 0, 0, 255},     {1, 9, 2, 2, 255},
        {9, 1, 2, 2, 255},     {2, 2, 0, 0, 255},
        {7, 5, 0, 3, 255},     {5, 7, 3, 0, 255},
        {13, 17, 2, 4, 255},   {16, 11, 9, 9, 255},
        {31, 29, 40, 40, 255}, {40, 64, 6, 6, 255},
        {23, 37, 1, 1, 255},   {60, 70, 20, 20, 65535},  // 16-bit values: the running sums wrap past 32 bits
    };
    std::mt19937 rng(7);
    for (const row &r : table) {
        SCOPED_TRACE(testing::Message() << r.rows << "x" << r.cols << " r=" << r.rx << "," << r.ry);
        const size_t n = size_t(r.rows) * r.cols;
        std::vector<uint16_t> src(n);
        std::uniform_int_distribution<int> value(0, r.max_value);
        for (uint16_t &v : src) v = static_cast<uint16_t>(value(rng));
        std::vector<uint32_t> integral(n);
        ASSERT_EQ(integral_image(src.data(), r.rows, r.cols, integral.data()), imgproc_ok);
        std::vector<uint16_t> from_integral(n, 7), streamed(n, 9);
        ASSERT_EQ(box_mean(src.data(), r.rows, r.cols, from_integral.data(), r.rx, r.ry, integral.data()),
                  imgproc_ok);
        ASSERT_EQ(box_mean(src.data(), r.rows, r.cols, streamed.data(), r.rx, r.ry), imgproc_ok);
        ASSERT_EQ(streamed, from_integral);

        if (r.rx != r.ry) continue;
        // subtract_background with window w uses radius w / 2 + 1.
        const int window = 2 * (r.rx - 1) < 0 ? 0 : 2 * (r.rx - 1);
        if (window / 2 + 1 != r.rx) continue;
        std::vector<uint16_t> whole(n, 7), roi(n, 7);
        ASSERT_EQ(subtract_background(src.data(), whole.data(), r.rows, r.cols, 200, background_mode_box_mean,
                                      window, 12),
                  imgproc_ok);
        ASSERT_EQ(subtract_background_roi(src.data(), roi.data(), r.rows, r.cols, 200, r.rx, r.ry, 12,
                                          integral.data(), 0, r.cols - 1, 0, r.rows - 1),
                  imgproc_ok);
        ASSERT_EQ(whole, roi);
    }
}

std::vector<uint16_t> random_image(int rows, int cols, int max_value, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(0, max_value);
    std::vector<uint16_t> px(size_t(rows) * cols);
    for (uint16_t &v : px) v = static_cast<uint16_t>(value(rng));
    return px;
}

TEST(BoxMeanPaths, RowBandsGiveTheOnePassResultBitForBit) {
    struct row {
        int rows, cols, window, bands, max_value;
    };
    const row table[] = {
        {1, 9, 4, 4, 255},         // one row: one band whatever is asked
        {3, 11, 4, 4, 255},        // fewer rows than bands
        {10, 7, 2, 4, 255},        // bands of 2, 3, 2 and 3 rows
        {37, 23, 6, 3, 255},       // uneven bands, boxes taller than a band
        {50, 40, 0, 4, 255},       // radius 1: boxes within a band
        {64, 33, 30, 4, 255},      // boxes past both image edges in every band
        {29, 31, 8, 7, 65535},     // 16-bit values: the column sums wrap
        {200, 97, 40, 4, 65535},   // wrapping sums over long bands
        {90, 13, 6, 100000, 255},  // far more bands asked than threads allowed
    };
    for (const row &r : table) {
        SCOPED_TRACE(testing::Message()
                     << r.rows << "x" << r.cols << " window " << r.window << " bands " << r.bands);
        const size_t n = size_t(r.rows) * r.cols;
        const std::vector<uint16_t> src = random_image(r.rows, r.cols, r.max_value, 11u + unsigned(r.rows));
        std::vector<uint16_t> one(n, 7), banded(n, 9);
        ASSERT_EQ(subtract_background_bands(src.data(), one.data(), r.rows, r.cols, 200,
                                            background_mode_box_mean, r.window, 12, 1),
                  imgproc_ok);
        ASSERT_EQ(subtract_background_bands(src.data(), banded.data(), r.rows, r.cols, 200,
                                            background_mode_box_mean, r.window, 12, r.bands),
                  imgproc_ok);
        ASSERT_EQ(banded, one);

        // Rectangles at the image's edges, taken from the integral image,
        // hold the banded result.
        std::vector<uint32_t> integral(n);
        ASSERT_EQ(integral_image(src.data(), r.rows, r.cols, integral.data()), imgproc_ok);
        const int radius = r.window / 2 + 1, x_mid = r.cols / 2, y_mid = r.rows / 2;
        const int rects[][4] = {
            {0, x_mid, 0, y_mid}, {x_mid, r.cols - 1, y_mid, r.rows - 1}, {0, r.cols - 1, y_mid, y_mid}};
        for (const auto &q : rects) {
            std::vector<uint16_t> roi(n, 5);
            ASSERT_EQ(subtract_background_roi(src.data(), roi.data(), r.rows, r.cols, 200, radius, radius, 12,
                                              integral.data(), q[0], q[1], q[2], q[3]),
                      imgproc_ok);
            for (int y = q[2]; y <= q[3]; ++y)
                for (int x = q[0]; x <= q[1]; ++x)
                    ASSERT_EQ(roi[size_t(y) * r.cols + x], banded[size_t(y) * r.cols + x]) << x << "," << y;
        }
    }
}

TEST(BoxMeanPaths, ImagesLargeEnoughForThreadsKeepTheOnePassResult) {
    // Odd sizes just past the threaded minimum: the default call splits them.
    const int rows = 517, cols = int(threaded_band_min_pixels / rows) + 3;
    const size_t n = size_t(rows) * cols;
    const std::vector<uint16_t> src = random_image(rows, cols, 255, 5);
    std::vector<uint16_t> one(n, 7), threaded(n, 9);
    ASSERT_EQ(subtract_background_bands(src.data(), one.data(), rows, cols, 255, background_mode_box_mean, 25,
                                        20, 1),
              imgproc_ok);
    ASSERT_EQ(
        subtract_background(src.data(), threaded.data(), rows, cols, 255, background_mode_box_mean, 25, 20),
        imgproc_ok);
    ASSERT_EQ(threaded, one);

    std::vector<uint32_t> integral(n);
    ASSERT_EQ(integral_image(src.data(), rows, cols, integral.data()), imgproc_ok);
    std::vector<uint16_t> from_integral(n, 7), streamed(n, 9);
    ASSERT_EQ(box_mean(src.data(), rows, cols, from_integral.data(), 9, 4, integral.data()), imgproc_ok);
    ASSERT_EQ(box_mean(src.data(), rows, cols, streamed.data(), 9, 4), imgproc_ok);
    ASSERT_EQ(streamed, from_integral);
}

}  // namespace
}  // namespace anpr
