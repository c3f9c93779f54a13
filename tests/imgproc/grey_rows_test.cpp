// Colour rows to grey: every one of the 2^24 colours, in 3- and 4-byte
// pixels, gives what the double-precision weighted sum gives.
#include "imgproc/grey_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace anpr {
namespace {

TEST(GreyRows, EveryColourGivesTheDoubleSum) {
    for (int step : {3, 4}) {
        SCOPED_TRACE(step);
        // One row per red and green value, its pixels running through blue.
        std::vector<unsigned char> row(static_cast<size_t>(step) * 256, 77);
        std::vector<uint16_t> out(256);
        int differing = 0, whole_numbers_differ = 0;
        for (unsigned r = 0; r < 256; ++r)
            for (unsigned g = 0; g < 256; ++g) {
                for (unsigned b = 0; b < 256; ++b) {
                    row[step * b] = static_cast<unsigned char>(b);
                    row[step * b + 1] = static_cast<unsigned char>(g);
                    row[step * b + 2] = static_cast<unsigned char>(r);
                }
                grey_row_bgr(row.data(), step, 256, out.data());
                for (unsigned b = 0; b < 256; ++b) {
                    const uint16_t want = grey_of_rgb(r, g, b);
                    differing += out[b] != want;
                    whole_numbers_differ += (2989 * r + 5870 * g + 1140 * b) / 10000 != want;
                }
            }
        EXPECT_EQ(differing, 0);
        // The colours where the sum in whole numbers truncates differently
        // are among those compared.
        EXPECT_EQ(whole_numbers_differ, 296);
    }
}

TEST(GreyRows, OtherPixelSizesAndEmptyRowsWriteNothing) {
    const unsigned char row[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    for (int step : {0, 1, 2, 5}) {
        uint16_t out[2] = {1234, 1234};
        grey_row_bgr(row, step, 2, out);
        EXPECT_EQ(out[0], 1234) << step;
    }
    uint16_t out[1] = {1234};
    grey_row_bgr(row, 3, 0, out);
    EXPECT_EQ(out[0], 1234);
}

}  // namespace
}  // namespace anpr
