// Rank filter: local mean and local variance over a circular neighbourhood.
//
// Operations
//   Filtering
//     rank_filter              filters a rectangle of a float image in place
//     rank_filter_pixels       the same on a bare float array (height x width)
//   One call, step by step
//     RankFilter::make_kernel  the circular kernel of a radius (rows, points)
//     RankFilter::setup        checks the call, builds the kernel and the
//                              padded copy of the rectangle
//     RankFilter::run          hands the rows to the workers and joins them
//     RankFilter::release      frees the copy
//
// Notes
//   1. Every output pixel is computed from the unfiltered image: the call
//      first takes a private copy of the rectangle grown by the kernel radius
//      on every side (pixels outside the image repeat the nearest edge pixel),
//      then writes the results into the image.  Rows are handed to workers
//      one at a time by an atomic counter, and each row is computed by one
//      worker alone with the same arithmetic, so the output does not depend
//      on the number of threads.
//   2. All coordination lives in the call: two filters may run at the same
//      time (two recognitions) without meeting.  The calling thread works as
//      one of at most rank_filter_max_threads workers, never more than the
//      rectangle's rows, and every extra thread is joined before the call
//      returns.  When the system refuses a thread the remaining workers take
//      its rows; the output is the same.
//   3. Sums run in double precision.  Moving one column to the right updates
//      them with one value entering and one leaving per kernel row; the first
//      column of a row, every column of a kernel of radius below 2, and the
//      column after one whose sum is NaN are summed in full, so a NaN does not
//      spread beyond the kernel's reach.
//   4. Variance is (s2 - s1^2 / n) / n, raised to 0 when rounding makes it
//      negative.  Types other than mean and variance are not provided.
//   5. A rectangle that is empty or not inside the image, an unknown type, or
//      a radius that is not finite or larger than rank_filter_max_radius is
//      refused with a status code and leaves the image untouched.
//   6. A worker takes four rows at a time and, where all four slide, moves
//      them along together: each row's sums take the same steps in the same
//      order as alone (so the results are bit for bit the same), but the
//      four rows' chains of dependent additions run side by side instead of
//      one waiting on the last.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "imgproc/float_image.h"
#include "imgproc/imgproc_status.h"

namespace anpr {

constexpr int rank_filter_mean = 0;
constexpr int rank_filter_variance = 3;
constexpr int rank_filter_max_threads = 8;
// Windows of the engine are a few dozen pixels; anything near this is a bug.
constexpr double rank_filter_max_radius = 1000.0;

struct rank_kernel {
    int radius = 0;                // kernel_radius: rows span -radius..+radius
    int height = 0;                // 2 * radius + 1
    int points = 0;                // number of pixels under the kernel
    std::vector<int> left, right;  // column offsets of each row, top first
};

// The state of one filtering call; nothing in it is shared with another call.
class RankFilter {
public:
    // The circular kernel of a radius: 1.5..1.75 is taken as 1.75 and
    // 2.5..2.85 as 2.85, r2 = (int)(radius^2) + 1, half-widths
    // (int)sqrt(r2 - dy^2).  A radius that is not finite or past
    // rank_filter_max_radius gives an empty kernel (0 points).
    static rank_kernel make_kernel(double radius);

    // imgproc_ok, imgproc_bad_argument or imgproc_no_memory (note 5).
    int32_t setup(float *pixels, int height, int width, int x0, int x1, int y0, int y1, double radius,
                  int filter_type);
    // Filters every row of the rectangle with at most max_threads workers.
    void run(int max_threads);
    void release();

private:
    // Rows filtered together by one worker (note 6).
    static constexpr int filter_lanes = 4;
    // The worker body: takes groups of rows from the shared counter until
    // none is left.
    void filter_rows();
    // Output rows first .. first + count - 1 (count 1..filter_lanes) of the
    // rectangle, from the padded copy.
    void filter_lines(int first, int count) const;

    rank_kernel kernel_;
    std::vector<float> padded_;  // (rows + 2r) x (cols + 2r), row-major
    int padded_width_ = 0;
    float *pixels_ = nullptr;
    int width_ = 0;
    int x0_ = 0, y0_ = 0, rows_ = 0, cols_ = 0;
    int filter_type_ = rank_filter_mean;
    std::atomic<int> next_row_{0};
};

// Filters the inclusive rectangle [x0..x1] x [y0..y1] of image in place with
// filter type 0 (mean) or 3 (variance).  max_threads limits the workers
// (values below 1 count as 1).  Returns imgproc_ok, imgproc_bad_argument
// or imgproc_no_memory.
int rank_filter(floatImage *image, int x0, int x1, int y0, int y1, double radius, int filter_type,
                int max_threads = rank_filter_max_threads);

int rank_filter_pixels(float *pixels, int height, int width, int x0, int x1, int y0, int y1, double radius,
                       int filter_type, int max_threads = rank_filter_max_threads);

}  // namespace anpr
