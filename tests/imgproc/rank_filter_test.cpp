// Tests of the rank filter: kernel shape by radius, mean and variance against
// a naive reference, rows filtered together, NaN reach, mean and variance in
// one pass, and results that do not depend on threads or on two filters
// running at once.

#include "imgproc/rank_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace anpr {
namespace {

// Fills an h-by-w row-major image with uniform values in [0, scale), so the same seed always gives
// the same image; the size is computed in size_t so h·w cannot overflow int.
std::vector<float> random_image(int h, int w, unsigned seed, float scale = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(0.0f, scale);
    std::vector<float> img(static_cast<size_t>(h) * w);
    for (float &v : img) v = dist(rng);
    return img;
}

// Naive reference: every kernel point summed anew, edges replicated.
std::vector<double> naive(const std::vector<float> &img, int h, int w, int x0, int x1, int y0, int y1,
                          double radius, int type) {
    // The kernel comes from the filter under test, so this reference checks the summing and edge
    // handling, not the kernel shape, which the RankKernel test covers on its own.
    const rank_kernel k = RankFilter::make_kernel(radius);
    std::vector<double> out;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            double s1 = 0, s2 = 0;
            // Row dy of the kernel runs from left to right at index dy+radius, because the arrays
            // start with the top row at index 0.
            for (int dy = -k.radius; dy <= k.radius; ++dy) {
                for (int dx = k.left[dy + k.radius]; dx <= k.right[dy + k.radius]; ++dx) {
                    // Clamping both coordinates repeats the edge pixels: at y = 0 with dy = -2,
                    // row 0 is read again in place of the missing rows above.
                    const int yy = std::clamp(y + dy, 0, h - 1);
                    const int xx = std::clamp(x + dx, 0, w - 1);
                    const double v = img[static_cast<size_t>(yy) * w + xx];
                    s1 += v;
                    s2 += v * v;
                }
            }
            // Variance is taken as E[v²] − m² and floored at zero, since rounding can leave it
            // slightly negative on flat areas; results are pushed row by row over the rectangle,
            // the order the callers walk with a running index.
            const double m = s1 / k.points;
            out.push_back(type == rank_filter_mean ? m : std::max(0.0, s2 / k.points - m * m));
        }
    }
    return out;
}

// Each radius must give a kernel of 2·radius+1 rows whose row half-widths match the table,
// mirrored left and right; the point count is the sum of 2·half-width+1 over the rows, e.g. radius
// 2.0 gives 3+5+5+5+3 = 21.
TEST(RankKernel, PointsAndRowWidthsFollowTheRadius) {
    struct row {
        double radius;
        int kernel_radius;
        int points;
        std::vector<int> half_widths;
    };
    // Radii 1.6 and 2.7 give the same shapes as 1.5 and 2.5, so in this table a fractional radius
    // is rounded up to the kernel radius, while the half-widths follow the exact value.
    const row table[] = {
        {1.0, 1, 9, {1, 1, 1}},
        {1.5, 2, 13, {0, 1, 2, 1, 0}},
        {1.6, 2, 13, {0, 1, 2, 1, 0}},
        {2.0, 2, 21, {1, 2, 2, 2, 1}},
        {2.5, 3, 29, {0, 2, 2, 3, 2, 2, 0}},
        {2.7, 3, 29, {0, 2, 2, 3, 2, 2, 0}},
        {3.0, 3, 37, {1, 2, 3, 3, 3, 2, 1}},
    };
    for (const row &r : table) {
        SCOPED_TRACE(r.radius);
        const rank_kernel k = RankFilter::make_kernel(r.radius);
        EXPECT_EQ(k.radius, r.kernel_radius);
        EXPECT_EQ(k.height, 2 * r.kernel_radius + 1);
        EXPECT_EQ(k.points, r.points);
        // ASSERT rather than EXPECT, so the loop below never indexes past a shorter right array.
        ASSERT_EQ(k.right.size(), r.half_widths.size());
        for (size_t i = 0; i < r.half_widths.size(); ++i) {
            EXPECT_EQ(k.right[i], r.half_widths[i]);
            EXPECT_EQ(k.left[i], -r.half_widths[i]);
        }
    }
}

// Only the inclusive rectangle x0..x1, y0..y1 may change; every pixel there must match the
// double-precision reference, and every pixel outside must keep its exact value.
TEST(RankFilter, MeanAndVarianceMatchANaiveReference) {
    struct row {
        int h, w, x0, x1, y0, y1;
        double radius;
    };
    const row table[] = {
        {17, 23, 0, 22, 0, 16, 1},   // whole image, full sums on every column
        {17, 23, 0, 22, 0, 16, 3},   // whole image, running sums, all borders
        {17, 23, 4, 15, 5, 11, 2},   // inside, no border contact
        {17, 23, 0, 6, 10, 16, 5},   // bottom-left corner, kernel wider than the rectangle
        {1, 9, 0, 8, 0, 0, 2},       // one row: above and below repeat it
        {9, 1, 0, 0, 0, 8, 2},       // one column
        {30, 40, 3, 39, 0, 2, 4},    // three rows: three workers
        {12, 12, 0, 11, 0, 11, 20},  // kernel much larger than the image
    };
    for (const row &r : table) {
        for (int type : {rank_filter_mean, rank_filter_variance}) {
            SCOPED_TRACE(testing::Message() << r.h << "x" << r.w << " r=" << r.radius << " type=" << type);
            // The seed depends on the size, so each case gets its own image; original is kept
            // because the filter writes in place and the reference must read unfiltered pixels.
            const std::vector<float> original = random_image(r.h, r.w, 7u + r.h * 31u + r.w);
            std::vector<float> img = original;
            ASSERT_EQ(rank_filter_pixels(img.data(), r.h, r.w, r.x0, r.x1, r.y0, r.y1, r.radius, type),
                      imgproc_ok);
            const std::vector<double> ref = naive(original, r.h, r.w, r.x0, r.x1, r.y0, r.y1, r.radius, type);
            // n advances only on inside pixels, in the row-major order in which naive produced its
            // results.
            size_t n = 0;
            for (int y = 0; y < r.h; ++y) {
                for (int x = 0; x < r.w; ++x) {
                    const float got = img[static_cast<size_t>(y) * r.w + x];
                    const bool inside = x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
                    if (!inside) {
                        ASSERT_EQ(got, original[static_cast<size_t>(y) * r.w + x]) << "outside touched";
                        continue;
                    }
                    const double want = ref[n++];
                    // The tolerance is 1e-6 relative to the magnitude (at least 1), plus 2e-7
                    // absolute whenever type is nonzero, which leaves room for the cancellation in
                    // a variance.
                    ASSERT_NEAR(got, want, 1e-6 * std::max(1.0, std::fabs(want)) + (type ? 2e-7 : 0))
                        << "at " << x << "," << y;
                }
            }
        }
    }
}

// The running sums as one row alone takes them: the padded copy with the
// edges repeated, a full sum at the first column, after a NaN and for radii
// below 2, otherwise one value in and one out per kernel row.
std::vector<float> one_row_at_a_time(const std::vector<float> &img, int h, int w, int x0, int x1, int y0,
                                     int y1, double radius, int type) {
    // Mirrors the filter's arithmetic exactly, so the test below can demand identical bits rather
    // than closeness.
    const rank_kernel k = RankFilter::make_kernel(radius);
    const int r = k.radius;
    // Reads clamp like the naive reference, so positions outside the image repeat the nearest edge
    // pixel.
    auto at = [&](int y, int x) {
        return img[static_cast<size_t>(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)];
    };
    // Starts from a copy, so pixels outside the rectangle keep their values and the whole buffer
    // can be compared with the filter's in-place output.
    std::vector<float> out = img;
    for (int y = y0; y <= y1; ++y) {
        // Each row starts afresh with a full sum at its first column; nothing carries over from
        // the row above.
        double s1 = 0, s2 = 0;
        bool full = true;
        for (int x = x0; x <= x1; ++x) {
            // Kernels of radius below 2 are summed in full at every column instead of sliding.
            if (full || r < 2) {
                s1 = s2 = 0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = k.left[dy + r]; dx <= k.right[dy + r]; ++dx) {
                        const double v = at(y + dy, x + dx);
                        s1 += v;
                        s2 += v * v;
                    }
            } else {
                // Sliding step: each kernel row adds the pixel entering at x+right and removes the
                // one at x+left-1, which was the leftmost of the previous window; with half-width
                // 2 at x = 10, x = 12 comes in and x = 7 goes out.
                for (int dy = -r; dy <= r; ++dy) {
                    const double in = at(y + dy, x + k.right[dy + r]);
                    const double gone = at(y + dy, x + k.left[dy + r] - 1);
                    s1 += in;
                    s1 -= gone;
                    s2 += in * in;
                    s2 -= gone * gone;
                }
            }
            // A NaN cannot be subtracted back out, since NaN − NaN is still NaN, so a NaN sum
            // forces the next column to be summed in full; this keeps a NaN inside the kernel's
            // reach.
            full = std::isnan(s1);
            float &o = out[static_cast<size_t>(y) * w + x];
            if (type == rank_filter_mean) {
                o = static_cast<float>(s1 / k.points);
            } else {
                // The variance is (s2 − s1²/points)/points, arranged differently from the naive
                // reference; the bit-exact test depends on this exact formula and order.
                const double var = (s2 - s1 * s1 / k.points) / k.points;
                // A NaN variance fails the `< 0.0` test and so passes through as NaN.
                o = var < 0.0 ? 0.0f : static_cast<float>(var);
            }
        }
    }
    return out;
}

// With 1 and 3 threads, the filter must reproduce the exact bits of one_row_at_a_time, so
// filtering rows in groups may not change the rounding of any pixel.
TEST(RankFilter, RowsFilteredTogetherGiveTheBitsOfOneRowAlone) {
    struct row {
        int h, w, x0, x1, y0, y1;
        double radius;
        bool with_nan;
    };
    const row table[] = {
        {40, 50, 0, 49, 0, 39, 7, false},    // four-row groups, all borders
        {23, 31, 2, 28, 1, 21, 2.5, true},   // 21 rows: a last group of one, NaNs
        {11, 60, 0, 59, 3, 9, 4, true},      // 7 rows: one group of four, one of three
        {9, 9, 0, 8, 0, 8, 1, false},        // full sums on every column
        {64, 48, 5, 40, 10, 53, 12, false},  // larger kernel inside the image
    };
    for (const row &r : table)
        for (int type : {rank_filter_mean, rank_filter_variance})
            for (int threads : {1, 3}) {
                SCOPED_TRACE(testing::Message() << r.h << "x" << r.w << " r=" << r.radius << " type=" << type
                                                << " threads=" << threads);
                // A band of huge values amid small ones: once the kernel has
                // left the band its sums have cancelled down to the small
                // values, and the rounding of every step shows in the result.
                std::vector<float> img = random_image(r.h, r.w, 99u + r.h, 1.0f);
                // Columns in [w/4, w/3) are scaled by 2^50, e.g. columns 12 to 16 when w = 50.
                for (size_t i = 0; i < img.size(); ++i) {
                    const int x = static_cast<int>(i % static_cast<size_t>(r.w));
                    if (x >= r.w / 4 && x < r.w / 3) img[i] = std::ldexp(img[i], 50);
                }
                // The NaN goes in the middle row at column w/3, the first column past the huge
                // band.
                if (r.with_nan) img[static_cast<size_t>(r.h / 2) * r.w + r.w / 3] = std::nanf("");
                // The expected image is built before filtering, because rank_filter_pixels
                // overwrites img.
                const std::vector<float> want =
                    one_row_at_a_time(img, r.h, r.w, r.x0, r.x1, r.y0, r.y1, r.radius, type);
                ASSERT_EQ(
                    rank_filter_pixels(img.data(), r.h, r.w, r.x0, r.x1, r.y0, r.y1, r.radius, type, threads),
                    imgproc_ok);
                int differing = 0;
                // memcmp compares bits, so NaN outputs count as equal when their bits match and a
                // 0 against a -0 counts as different, neither of which == would do.
                for (size_t i = 0; i < img.size(); ++i)
                    differing += std::memcmp(&img[i], &want[i], sizeof(float)) != 0;
                EXPECT_EQ(differing, 0);
            }
}

// A constant 0.7 image must keep its level in the mean and give a variance in [0, 1e-7), despite
// the rounding in the sums.
TEST(RankFilter, ConstantImageGivesItsLevelAndNoVariance) {
    const int h = 9, w = 14;
    for (int type : {rank_filter_mean, rank_filter_variance}) {
        std::vector<float> img(h * w, 0.7f);
        ASSERT_EQ(rank_filter_pixels(img.data(), h, w, 0, w - 1, 0, h - 1, 3.0, type), imgproc_ok);
        for (float v : img) {
            if (type == rank_filter_mean) {
                EXPECT_NEAR(v, 0.7f, 1e-6f);
            } else {
                EXPECT_GE(v, 0.0f);  // rounding never leaves a negative variance
                EXPECT_LT(v, 1e-7f);
            }
        }
    }
}

// Every pixel whose kernel covers the NaN must become NaN, and every other pixel must match the
// reference taken on the NaN-free original.
TEST(RankFilter, NanStaysWithinTheKernelReach) {
    const int h = 11, w = 30, nx = 10, ny = 5;
    const double radius = 2.0;  // running sums, half-widths 1,2,2,2,1
    const std::vector<float> original = random_image(h, w, 99);
    std::vector<float> with_nan = original;
    with_nan[ny * w + nx] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> img = with_nan;
    ASSERT_EQ(rank_filter_pixels(img.data(), h, w, 0, w - 1, 0, h - 1, radius, rank_filter_mean), imgproc_ok);
    const rank_kernel k = RankFilter::make_kernel(radius);
    const std::vector<double> ref = naive(original, h, w, 0, w - 1, 0, h - 1, radius, rank_filter_mean);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // dy and dx are the offset from (x, y) to the NaN pixel; the pixel is covered when
            // that offset lies inside kernel row dy.
            const int dy = ny - y, dx = nx - x;
            // The check on |dy| comes first, so the left and right arrays are only indexed within
            // range.
            const bool covers =
                std::abs(dy) <= k.radius && dx >= k.left[dy + k.radius] && dx <= k.right[dy + k.radius];
            const float got = img[y * w + x];
            if (covers) {
                EXPECT_TRUE(std::isnan(got)) << x << "," << y;
            } else {
                // The index y·w+x matches ref only because the rectangle is the whole image.
                EXPECT_NEAR(got, ref[y * w + x], 1e-6) << x << "," << y;
            }
        }
    }
}

// Results with 2, 3, 8 and 64 threads must equal the single-thread bits; 64 threads is more than
// the 60 rows.
TEST(RankFilter, OutputDoesNotDependOnTheThreadCount) {
    const int h = 60, w = 200;
    const std::vector<float> original = random_image(h, w, 5, 255.0f);
    for (int type : {rank_filter_mean, rank_filter_variance}) {
        for (double radius : {1.0, 4.0, 9.0}) {
            std::vector<float> one = original;
            ASSERT_EQ(rank_filter_pixels(one.data(), h, w, 0, w - 1, 0, h - 1, radius, type, 1), imgproc_ok);
            for (int threads : {2, 3, 8, 64}) {
                std::vector<float> many = original;
                ASSERT_EQ(rank_filter_pixels(many.data(), h, w, 0, w - 1, 0, h - 1, radius, type, threads),
                          imgproc_ok);
                EXPECT_EQ(0, std::memcmp(one.data(), many.data(), one.size() * sizeof(float)))
                    << "type " << type << " radius " << radius << " threads " << threads;
            }
        }
    }
}

// Two filters run at the same time on separate images, four rounds over, must each give the bits
// of a single-thread run.
TEST(RankFilter, TwoFiltersAtOnceGiveTheSingleThreadResult) {
    const int h = 80, w = 120;
    const std::vector<float> a0 = random_image(h, w, 1), b0 = random_image(h, w, 2);
    std::vector<float> a_ref = a0, b_ref = b0;
    ASSERT_EQ(rank_filter_pixels(a_ref.data(), h, w, 0, w - 1, 0, h - 1, 5.0, rank_filter_mean, 1),
              imgproc_ok);
    ASSERT_EQ(rank_filter_pixels(b_ref.data(), h, w, 0, w - 1, 0, h - 1, 5.0, rank_filter_variance, 1),
              imgproc_ok);
    for (int round = 0; round < 4; ++round) {
        std::vector<float> a = a0, b = b0;
        // -9 marks a return value that was never written.
        int ra = -9, rb = -9;
        std::thread ta(
            [&] { ra = rank_filter_pixels(a.data(), h, w, 0, w - 1, 0, h - 1, 5.0, rank_filter_mean); });
        std::thread tb(
            [&] { rb = rank_filter_pixels(b.data(), h, w, 0, w - 1, 0, h - 1, 5.0, rank_filter_variance); });
        // Both threads are joined before ra, rb, a and b are read, since the lambdas capture them
        // by reference.
        ta.join();
        tb.join();
        ASSERT_EQ(ra, imgproc_ok);
        ASSERT_EQ(rb, imgproc_ok);
        EXPECT_EQ(0, std::memcmp(a.data(), a_ref.data(), a.size() * sizeof(float)));
        EXPECT_EQ(0, std::memcmp(b.data(), b_ref.data(), b.size() * sizeof(float)));
    }
}

// Sizes are compared first, so memcmp never reads past the shorter vector.
bool same_bits(const std::vector<float> &a, const std::vector<float> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// rank_filter_mean_variance must give the bits of two separate single-thread passes, for any
// thread count, and also when the mean is written over its own source.
TEST(RankFilter, MeanAndVarianceInOnePassAreTheBitsOfTwoPasses) {
    struct row {
        int h, w, x0, x1, y0, y1;
        double radius;
        float offset;  // a large offset leaves the variance to cancellation
        bool with_nan, in_place;
        int threads;
    };
    const row table[] = {
        {40, 50, 0, 49, 0, 39, 7, 0, false, false, 1},     // whole image, kernel past every edge
        {23, 31, 2, 28, 1, 21, 2.5, 0, true, false, 3},    // a rectangle, NaNs, a last group of one row
        {1, 30, 0, 29, 0, 0, 4, 1e5f, false, true, 4},     // one row; the mean written over the source
        {64, 48, 5, 40, 10, 53, 12, 1e5f, true, true, 1},  // inside the image, mean over the source
        {9, 9, 0, 8, 0, 8, 1, 3e4f, false, false, 2},      // full sums on every column
        {30, 70, 0, 69, 0, 29, 5, 1e5f, false, false, 1},  // sliding sums, cancelling variance
    };
    for (const row &r : table) {
        SCOPED_TRACE(testing::Message()
                     << r.h << "x" << r.w << " r=" << r.radius << " in place " << r.in_place);
        // Without an offset, huge values amid small ones (every rounding step of
        // the sums shows); with one, small changes on a large level.
        std::vector<float> img = random_image(r.h, r.w, 41u + r.h, 1.0f);
        // With offset 0, every seventh pixel (i % 7 == 3) is scaled by 2^40; otherwise the offset
        // is added to every pixel.
        for (size_t i = 0; i < img.size(); ++i)
            img[i] = i % 7 == 3 && r.offset == 0 ? std::ldexp(img[i], 40) : img[i] + r.offset;
        if (r.with_nan) img[static_cast<size_t>(r.h / 2) * r.w + r.w / 3] = std::nanf("");
        std::vector<float> mean_want = img, variance_want = img;
        ASSERT_EQ(rank_filter_pixels(mean_want.data(), r.h, r.w, r.x0, r.x1, r.y0, r.y1, r.radius,
                                     rank_filter_mean, 1),
                  imgproc_ok);
        ASSERT_EQ(rank_filter_pixels(variance_want.data(), r.h, r.w, r.x0, r.x1, r.y0, r.y1, r.radius,
                                     rank_filter_variance, 1),
                  imgproc_ok);
        // Outside the rectangle each output keeps what it held.
        std::vector<float> mean = img, variance = img;
        // In place, the source is the mean buffer, which starts as a copy of img, so the call
        // reads the pixels it is overwriting.
        const float *source = img.data();
        if (r.in_place) source = mean.data();
        ASSERT_EQ(rank_filter_mean_variance(source, mean.data(), variance.data(), r.h, r.w, r.x0, r.x1, r.y0,
                                            r.y1, r.radius, r.threads),
                  imgproc_ok);
        EXPECT_TRUE(same_bits(mean, mean_want));
        EXPECT_TRUE(same_bits(variance, variance_want));
    }
    // One output array for both, or none, is refused untouched.
    std::vector<float> img = random_image(5, 5, 8), kept = img;
    // The same array for mean and variance, and a null mean, must each return
    // imgproc_bad_argument.
    EXPECT_EQ(rank_filter_mean_variance(img.data(), img.data(), img.data(), 5, 5, 0, 4, 0, 4, 2.0),
              imgproc_bad_argument);
    EXPECT_EQ(rank_filter_mean_variance(img.data(), nullptr, img.data(), 5, 5, 0, 4, 0, 4, 2.0),
              imgproc_bad_argument);
    EXPECT_TRUE(same_bits(img, kept));
}

// Each refused call must return imgproc_bad_argument and leave every pixel as it was.
TEST(RankFilter, RefusedCallsLeaveTheImageUntouched) {
    const int h = 6, w = 8;
    struct row {
        const char *what;
        bool null_pixels;
        int x0, x1, y0, y1;
        double radius;
        int type;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rectangle is inclusive, so x1 = 8 on an 8-wide image is one column past the edge, y0 =
    // -1 is one row above it, and x0 > x1 is an inverted rectangle.
    const row table[] = {
        {"null pixels", true, 0, 7, 0, 5, 2, rank_filter_mean},
        {"unknown type", false, 0, 7, 0, 5, 2, 1},
        {"NaN radius", false, 0, 7, 0, 5, nan, rank_filter_mean},
        {"huge radius", false, 0, 7, 0, 5, 5000, rank_filter_mean},
        {"right of image", false, 0, 8, 0, 5, 2, rank_filter_mean},
        {"above image", false, 0, 7, -1, 5, 2, rank_filter_mean},
        {"inverted", false, 5, 4, 0, 5, 2, rank_filter_variance},
    };
    for (const row &r : table) {
        SCOPED_TRACE(r.what);
        const std::vector<float> original = random_image(h, w, 3);
        std::vector<float> img = original;
        EXPECT_EQ(rank_filter_pixels(r.null_pixels ? nullptr : img.data(), h, w, r.x0, r.x1, r.y0, r.y1,
                                     r.radius, r.type),
                  imgproc_bad_argument);
        // Vector == works here because the random image holds no NaN.
        EXPECT_EQ(img, original);
    }
}

}  // namespace
}  // namespace anpr
