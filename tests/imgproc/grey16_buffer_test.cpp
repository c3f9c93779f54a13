// The grow-only grey buffer: kept while large enough, replaced when not.
#include "imgproc/grey16_buffer.h"

#include <gtest/gtest.h>

#include <utility>

#include "imgproc/imgproc_status.h"

namespace anpr {
namespace {

TEST(Grey16Buffer, GrowsOnlyWhenTooSmall) {
    grey16_buffer b;
    EXPECT_EQ(b.pixels, nullptr);
    ASSERT_EQ(b.reserve(20, 30), imgproc_ok);
    uint16_t *first = b.pixels;
    first[599] = 9;
    ASSERT_EQ(b.reserve(30, 20), imgproc_ok);  // same pixel count: kept
    EXPECT_EQ(b.pixels, first);
    EXPECT_EQ(b.rows, 20);  // rows and cols describe the allocation
    ASSERT_EQ(b.reserve(5, 5), imgproc_ok);
    EXPECT_EQ(b.pixels, first);
    ASSERT_EQ(b.reserve(31, 20), imgproc_ok);
    EXPECT_EQ(b.rows, 31);
    EXPECT_EQ(b.cols, 20);
    b.pixels[31 * 20 - 1] = 1;

    grey16_buffer moved(std::move(b));
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.rows, 0);
    EXPECT_EQ(moved.capacity(), 620);
    moved.release();
    EXPECT_EQ(moved.pixels, nullptr);
    EXPECT_EQ(moved.cols, 0);
}

TEST(Grey16Buffer, RefusesBadSizes) {
    grey16_buffer b;
    EXPECT_EQ(b.reserve(-1, 5), imgproc_bad_argument);
    EXPECT_EQ(b.reserve(1 << 30, 1 << 30), imgproc_no_memory);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.reserve(0, 0), imgproc_ok);  // an empty request is served
}

}  // namespace
}  // namespace anpr
