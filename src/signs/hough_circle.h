// Circle Hough transform over a 16-bit image.
//
// Records
//   circle_template               the ring of offsets of one radius
//   circle_maximum                one local maximum of the votes
//   hough_circle                  the job (image, readable rectangle, radii,
//                                 window, band) and its results (maxima,
//                                 best)
// Detection
//   hough_circle::detect          prepare, templates, vote, maxima
//   hough_circle::release         frees templates, accumulator and maxima
//   hough_circle::fits            the job's sizes are within the caps
//   hough_circle::job_cells       the counters a job needs
// Steps (also callable on their own)
//   hough_circle::prepare_accumulator   window and zeroed counters
//   hough_circle::build_templates       one ring of offsets per radius
//   hough_circle::vote                  band pixels vote for centres
//   hough_circle::find_maxima           3 x 3 x 3 local maxima, kept list
//
// Notes
//   1. Every window is clipped to the image and to the readable rectangle
//      (note 8), a given one as well as the square around a centre: voting
//      never reads outside the pixels.  A window with no centre and no
//      rectangle is the whole readable rectangle.
//   2. Plane size and cell count are 64-bit; a job of more than
//      hough_max_cells counters (or template points), or whose voting would
//      exceed hough_max_vote_work template visits, is refused (no maxima)
//      before anything large is allocated.  A failed allocation refuses it
//      too; one while maxima are listed keeps those already listed.
//   3. The angle count n = round_half_up(8 * rmin) serves every radius, so
//      the outer rings are sampled no more densely than the smallest; the
//      votes of a full ring are then about 2 pi r at rmin and fewer beyond.
//   4. A radius step above 1 is honoured consistently: plane k, template k
//      and the reported radius rmin + k * step agree.  A step below 1 is 1.
//   5. A minimum radius below 1 (no angle to sample) or a maximum below the
//      minimum gives no maxima.
//   6. A maximum ties with an equal neighbour (plateaus give several); among
//      kept maxima of equal votes the one stored last is the best.
//   7. An unlimited list of maxima grows as a vector does, not by blocks of
//      50: the list can reach millions of entries on a noisy job.
//   8. The readable rectangle (default: the whole image) is the only part
//      of the pixels the job reads: the window is clipped to it, and an
//      edge pixel's neighbour outside it is skipped, as one outside the
//      image is.  A caller whose image holds meaningful values only in part
//      (a sign's binarisation in a shared work image) sets it to that part,
//      so that whatever lies round it (values left by other work, or never
//      written) cannot make an edge at its border.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace anpr {

constexpr int64_t hough_max_cells = int64_t{1} << 24;      // 64 MB of counters
constexpr int64_t hough_max_vote_work = int64_t{1} << 30;  // template visits of one vote
constexpr int32_t hough_maxima_block = 50;                 // first room of a list
constexpr double hough_angles_per_radius = 8.0;
constexpr float hough_two_pi_f = 6.2831855f;  // 2 pi in single precision

struct circle_template {
    int32_t radius = 0;
    int32_t point_count = 0;
    std::vector<int32_t> dx;
    std::vector<int32_t> dy;
};

struct circle_maximum {
    int32_t x = 0;  // image column of the centre
    int32_t y = 0;  // image row of the centre
    int32_t radius = 0;
    uint32_t votes = 0;
};

class hough_circle {
public:
    // The job.
    const uint16_t *pixels = nullptr;  // not owned; row stride = width
    int32_t height = 0;
    int32_t width = 0;
    int32_t centre_x = -1;  // -1: no centre
    int32_t centre_y = -1;
    int32_t min_radius = -1;
    int32_t max_radius = -1;
    int32_t read_x0 = -1;  // inclusive; read_y0 < 0: the whole image (note 8)
    int32_t read_x1 = -1;
    int32_t read_y0 = -1;
    int32_t read_y1 = -1;
    int32_t window_x0 = -1;  // inclusive; window_y0 < 0: not set
    int32_t window_x1 = -1;
    int32_t window_y0 = -1;
    int32_t window_y1 = -1;
    uint16_t band_low = 0;
    uint16_t band_high = 0;
    bool edge_only = false;
    int32_t radius_step = -1;  // < 1 is taken as 1

    // Results.
    std::vector<circle_maximum> maxima;
    int32_t maximum_count = 0;
    int32_t best = -1;

    // Working state, owned between detect and release.
    std::vector<circle_template> templates;
    int32_t template_count = 0;
    int32_t acc_width = 0;
    int32_t acc_height = 0;
    int32_t plane_count = 0;
    int64_t plane_size = 0;
    int64_t cell_count = 0;
    std::unique_ptr<uint32_t[]> accumulator;

    hough_circle() = default;
    ~hough_circle() { release(); }
    hough_circle(const hough_circle &) = delete;
    hough_circle &operator=(const hough_circle &) = delete;

    // Runs the four steps; at most max_kept maxima (<= 0: unlimited) whose
    // votes cover at least min_percent of a full circumference (<= 0: no
    // test).  Returns the number of maxima kept; 0 for a refused job.
    int32_t detect(int32_t max_kept, int32_t min_percent);
    void release();

    // The radius of plane (or template) k.
    int32_t plane_radius(int32_t k) const { return min_radius + k * step(); }
    int32_t step() const { return radius_step < 1 ? 1 : radius_step; }

    // Whether the job's window, planes and templates are within
    // hough_max_cells; reads only sizes, radii, centre and window (no
    // pixels), allocates nothing.
    bool fits() const;
    // The counters the job needs (clipped window times planes), from the
    // same sizes as fits(); 0 for a job with no window or radii, INT64_MAX
    // when a factor alone is past hough_max_cells.
    int64_t job_cells() const;

    // False (nothing allocated) for a bad or oversized job.  Leaves the
    // window and the readable rectangle clipped to the image (and the window
    // to the rectangle).
    bool prepare_accumulator();
    int32_t build_templates();
    // False when the vote was refused as too costly.
    bool vote();
    int32_t find_maxima(int32_t max_kept, int32_t min_percent);

private:
    bool job_valid() const;
    // The readable rectangle clipped to the image (x0, x1, y0, y1); false
    // when nothing of it is inside.
    bool clipped_readable(int64_t out[4]) const;
    // The job's window clipped to the readable rectangle (x0, x1, y0, y1);
    // false when nothing of it is inside.
    bool clipped_window(int64_t out[4]) const;
    int64_t planes_needed() const;
    bool in_band(uint16_t v) const { return v >= band_low && v <= band_high; }
    bool is_edge(int32_t x, int32_t y) const;
};

}  // namespace anpr
