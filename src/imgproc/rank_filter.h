// Rank filter: local mean and local variance over a circular neighbourhood.
//
// Operations
//   Filtering
//     rank_filter              filters a rectangle of a float image in place
//     rank_filter_pixels       the same on a bare float array (height x width)
//     rank_filter_mean_variance  mean and variance of one source in one pass
//   One call, step by step
//     RankFilter::make_kernel  the circular kernel of a radius (rows, points)
//     RankFilter::setup        checks the call, builds the kernel and the
//                              padded copy of the rectangle
//     RankFilter::setup_outputs  the same with a source and one or two outputs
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
//   7. The mean and the variance come from the same two sums, formed the same
//      way whichever is wanted, so one pass can write both (Phansalkar and
//      Niblack need both): each output is bit for bit that of its own pass.
//   8. The padded copy is stored column by column: the four rows a worker
//      moves together then read each kernel row's entering and leaving
//      values as four neighbouring floats.
#pragma once

#include <atomic>
#include <cstddef>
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
    // Filters the rectangle of source into the same rectangle of the
    // outputs that are not null (at least one; not the same array; either
    // may be source), all height x width (note 7).  Codes as setup.
    int32_t setup_outputs(const float *source, float *mean_pixels, float *variance_pixels, int height,
                          int width, int x0, int x1, int y0, int y1, double radius);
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
    std::vector<float> padded_;  // (rows + 2r) x (cols + 2r), column by column
    int padded_height_ = 0;
    // Offsets of the values entering and leaving each kernel row (note 8).
    std::vector<ptrdiff_t> enter_, leave_;
    float *mean_out_ = nullptr;
    float *variance_out_ = nullptr;
    int width_ = 0;
    int x0_ = 0, y0_ = 0, rows_ = 0, cols_ = 0;
    std::atomic<int> next_row_{0};
};

// Filters the inclusive rectangle [x0..x1] x [y0..y1] of image in place with
// filter type 0 (mean) or 3 (variance).  max_threads limits the workers
// (values below 1 count as 1).  Returns imgproc_ok, imgproc_bad_argument
// or imgproc_no_memory.
int rank_filter(floatImage *image, int x0, int x1, int y0, int y1, double radius, int filter_type,
                int max_threads = rank_filter_max_threads);

// rank_filter on a bare float array of height x width.
int rank_filter_pixels(float *pixels, int height, int width, int x0, int x1, int y0, int y1, double radius,
                       int filter_type, int max_threads = rank_filter_max_threads);

// The mean and the variance of the rectangle of source (height x width) in
// one pass, into the same rectangle of mean_pixels and variance_pixels
// (height x width each, distinct; either may be source): bit for bit what
// two rank_filter_pixels calls give (note 7).  Codes as rank_filter.
int rank_filter_mean_variance(const float *source, float *mean_pixels, float *variance_pixels, int height,
                              int width, int x0, int x1, int y0, int y1, double radius,
                              int max_threads = rank_filter_max_threads);

}  // namespace anpr
