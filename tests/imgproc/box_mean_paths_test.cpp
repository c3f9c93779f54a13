// The two ways of taking box means (from a caller's integral image, or
// streamed row by row without one) must give the same value at every pixel,
// and background subtraction must match the table applied to those means.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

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

}  // namespace
}  // namespace anpr
