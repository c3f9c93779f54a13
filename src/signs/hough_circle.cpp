// Circle Hough transform (see hough_circle.h for the map and notes).
#include "signs/hough_circle.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "imgproc/numeric_helpers.h"

namespace anpr {

namespace {

constexpr double two_pi = 6.283185307179586;

// Every ring shares one angle count, taken from the smallest radius alone. For example, rmin 10
// gives 80 samples, and a ring of radius 30 gets the same 80.
int32_t angle_count(int32_t rmin) {
    return round_half_up(static_cast<double>(rmin) * hough_angles_per_radius);
}

}  // namespace

// Only the pointer, image sizes and radii are checked here. The readable rectangle and the window
// are not rejected when out of range; they are clipped later.
bool hough_circle::job_valid() const {
    if (pixels == nullptr || height <= 0 || width <= 0) return false;
    if (min_radius < 1 || max_radius < min_radius) return false;
    return true;
}

// clear alone keeps a vector's capacity, so shrink_to_fit is what actually frees it. The job
// fields stay set, so detect can run again afterwards.
void hough_circle::release() {
    templates.clear();
    templates.shrink_to_fit();
    template_count = 0;
    accumulator.reset();
    maxima.clear();
    maxima.shrink_to_fit();
    maximum_count = 0;
}

// A negative read_y0 means the whole image, and then the other read_ bounds are ignored. Otherwise
// read_y0 is used as given and only the other three bounds are clamped. For example, width 100
// with read_x0 -5 and read_x1 120 gives columns 0..99.
bool hough_circle::clipped_readable(int64_t out[4]) const {
    out[0] = 0;
    out[1] = width - 1;
    out[2] = 0;
    out[3] = height - 1;
    if (read_y0 >= 0) {
        out[0] = std::max<int64_t>(read_x0, 0);
        out[1] = std::min<int64_t>(read_x1, width - 1);
        out[2] = read_y0;
        out[3] = std::min<int64_t>(read_y1, height - 1);
    }
    return out[0] <= out[1] && out[2] <= out[3];
}

// The window is chosen in this order: an explicit window (window_y0 >= 0); else the square of side
// 2 * max_radius + 1 around the centre, when both centre coordinates are set; else the readable
// rectangle. The choice is then intersected with the clipped rectangle. For example, centre x 5
// and max_radius 20 gives x -15..25, which clips to 0..25.
bool hough_circle::clipped_window(int64_t out[4]) const {
    int64_t r[4];
    if (!clipped_readable(r)) return false;
    int64_t x0, x1, y0, y1;
    if (window_y0 >= 0) {
        x0 = window_x0;
        x1 = window_x1;
        y0 = window_y0;
        y1 = window_y1;
    } else if (centre_x >= 0 && centre_y >= 0) {
        x0 = static_cast<int64_t>(centre_x) - max_radius;
        x1 = static_cast<int64_t>(centre_x) + max_radius;
        y0 = static_cast<int64_t>(centre_y) - max_radius;
        y1 = static_cast<int64_t>(centre_y) + max_radius;
    } else {
        x0 = r[0];
        x1 = r[1];
        y0 = r[2];
        y1 = r[3];
    }
    out[0] = std::max(x0, r[0]);
    out[1] = std::min(x1, r[1]);
    out[2] = std::max(y0, r[2]);
    out[3] = std::min(y1, r[3]);
    return out[0] <= out[1] && out[2] <= out[3];
}

// This is the ceiling of the radius span divided by the step. For example, radii 10..20 with step
// 3 give a span of 11 and 4 planes, at radii 10, 13, 16 and 19. Radius 20 itself gets no plane.
int64_t hough_circle::planes_needed() const {
    const int64_t span = static_cast<int64_t>(max_radius) - min_radius + 1;
    return (span + step() - 1) / step();
}

int64_t hough_circle::job_cells() const {
    // These checks do not need the pixel pointer, so a caller can size a job before its pixels are
    // set.
    if (height <= 0 || width <= 0 || min_radius < 1 || max_radius < min_radius) return 0;
    int64_t w[4];
    if (!clipped_window(w)) return 0;
    const int64_t planes = planes_needed();
    const int64_t size = (w[1] - w[0] + 1) * (w[3] - w[2] + 1);
    // Past the cap either factor alone could overflow the product.
    if (planes > hough_max_cells || size > hough_max_cells) return INT64_MAX;
    return size * planes;
}

bool hough_circle::fits() const {
    if (height <= 0 || width <= 0 || min_radius < 1 || max_radius < min_radius) return false;
    int64_t w[4];
    if (!clipped_window(w)) return false;
    const int64_t planes = planes_needed();
    const int64_t size = (w[1] - w[0] + 1) * (w[3] - w[2] + 1);
    // Each factor is tested before the product, so size * planes is only evaluated when both are
    // at most 2^24 and the product cannot exceed 2^48.
    if (planes > hough_max_cells || size > hough_max_cells || size * planes > hough_max_cells) return false;
    // The templates are as large as the planes times the angle count.
    return static_cast<int64_t>(angle_count(min_radius)) * planes <= hough_max_cells;
}

// The accumulator and its sizes are cleared first, so a refused job leaves no stale counters for
// vote or find_maxima to read.
bool hough_circle::prepare_accumulator() {
    accumulator.reset();
    acc_width = acc_height = plane_count = 0;
    plane_size = cell_count = 0;
    if (!job_valid() || !fits()) return false;
    int64_t r[4], w[4];
    // These results are not checked because fits() has just proved both rectangles non-empty.
    // Writing them back into the job fields is what keeps is_edge and vote inside the image.
    clipped_readable(r);
    clipped_window(w);
    read_x0 = static_cast<int32_t>(r[0]);
    read_x1 = static_cast<int32_t>(r[1]);
    read_y0 = static_cast<int32_t>(r[2]);
    read_y1 = static_cast<int32_t>(r[3]);
    window_x0 = static_cast<int32_t>(w[0]);
    window_x1 = static_cast<int32_t>(w[1]);
    window_y0 = static_cast<int32_t>(w[2]);
    window_y1 = static_cast<int32_t>(w[3]);

    const int64_t planes = planes_needed();
    const int64_t size = (w[1] - w[0] + 1) * (w[3] - w[2] + 1);
    // The trailing () zeroes every counter. Because of nothrow, a failed allocation returns false
    // instead of throwing.
    accumulator.reset(new (std::nothrow) uint32_t[static_cast<size_t>(size * planes)]());
    if (!accumulator) return false;
    acc_width = static_cast<int32_t>(w[1] - w[0] + 1);
    acc_height = static_cast<int32_t>(w[3] - w[2] + 1);
    plane_count = static_cast<int32_t>(planes);
    plane_size = size;
    cell_count = size * planes;
    return true;
}

// Every ring is allocated at the full angle count n and then keeps only its first point_count
// offsets. Any entries beyond point_count stay zero and are never read. Bad radii or a failed
// allocation leave no templates and return 0.
int32_t hough_circle::build_templates() {
    templates.clear();
    template_count = 0;
    if (min_radius < 1 || max_radius < min_radius) return 0;
    const int32_t n = angle_count(min_radius);
    const int32_t count = static_cast<int32_t>(planes_needed());
    try {
        templates.resize(static_cast<size_t>(count));
        for (circle_template &t : templates) {
            t.dx.assign(static_cast<size_t>(n), 0);
            t.dy.assign(static_cast<size_t>(n), 0);
        }
    } catch (const std::bad_alloc &) {
        templates.clear();
        return 0;
    }
    for (int32_t k = 0; k < count; ++k) {
        circle_template &t = templates[static_cast<size_t>(k)];
        const int32_t r = plane_radius(k);
        t.radius = r;
        int32_t m = 0;
        for (int32_t i = 0; i < n; ++i) {
            const double angle = two_pi * i / n;
            const int32_t dx = round_half_up(std::cos(angle) * r);
            const int32_t dy = round_half_up(r * std::sin(angle));
            // At rmin the samples lie about pi/4 of a pixel apart along the ring, so neighbouring
            // angles can round to the same offset. Only a repeat of the previous point is skipped.
            if (m > 0 && t.dx[m - 1] == dx && t.dy[m - 1] == dy) continue;
            t.dx[m] = dx;
            t.dy[m] = dy;
            ++m;
        }
        // The ring must not close on itself: its first point is not repeated.
        if (m > 1 && t.dx[m - 1] == t.dx[0] && t.dy[m - 1] == t.dy[0]) --m;
        t.point_count = m;
    }
    template_count = count;
    return count;
}

// Read after prepare_accumulator: the readable rectangle is then clipped to
// the image, so a neighbour inside it is inside the image too (note 8).
bool hough_circle::is_edge(int32_t x, int32_t y) const {
    // An in-band pixel is an edge when any of its eight neighbours inside the readable rectangle
    // is out of band. A neighbour outside the rectangle is skipped, so a band region reaching the
    // rectangle's border is not an edge there.
    for (int32_t dy = -1; dy <= 1; ++dy) {
        const int32_t yy = y + dy;
        if (yy < read_y0 || yy > read_y1) continue;
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t xx = x + dx;
            if ((dx == 0 && dy == 0) || xx < read_x0 || xx > read_x1) continue;
            if (!in_band(pixels[static_cast<size_t>(yy) * width + xx])) return true;
        }
    }
    return false;
}

bool hough_circle::vote() {
    if (!accumulator || !job_valid() || plane_count <= 0) return false;
    const bool centred = centre_x >= 0;
    // Squared distances avoid a square root. With a centre set, a pixel votes only if its distance
    // lies in [min_radius, max_radius].
    const int64_t r2_lo = static_cast<int64_t>(min_radius) * min_radius;
    const int64_t r2_hi = static_cast<int64_t>(max_radius) * max_radius;
    // Taking the smaller count keeps template indexing within what build_templates made, even when
    // the steps are called on their own.
    const int32_t planes = std::min(plane_count, template_count);

    auto takes_part = [&](int32_t x, int32_t y) {
        if (!in_band(pixels[static_cast<size_t>(y) * width + x])) return false;
        if (edge_only && !is_edge(x, y)) return false;
        if (centred) {
            const int64_t ddx = static_cast<int64_t>(x) - centre_x, ddy = static_cast<int64_t>(y) - centre_y;
            const int64_t d2 = ddx * ddx + ddy * ddy;
            if (d2 < r2_lo || d2 > r2_hi) return false;
        }
        return true;
    };

    // The cost is known before a single vote: voters times template points.
    int64_t points = 0;
    // This counting pass reads the window before any counter changes, so a refused vote leaves the
    // accumulator all zero. The test divides rather than multiplies so that it cannot overflow.
    // For example, 1000 voters times 2,000,000 points exceeds 2^30, so that vote is refused.
    for (int32_t k = 0; k < planes; ++k) points += templates[static_cast<size_t>(k)].point_count;
    int64_t voters = 0;
    for (int32_t y = window_y0; y <= window_y1; ++y)
        for (int32_t x = window_x0; x <= window_x1; ++x)
            if (takes_part(x, y)) ++voters;
    if (voters > 0 && points > hough_max_vote_work / voters) return false;

    for (int32_t y = window_y0; y <= window_y1; ++y) {
        for (int32_t x = window_x0; x <= window_x1; ++x) {
            if (!takes_part(x, y)) continue;
            for (int32_t k = 0; k < planes; ++k) {
                const circle_template &t = templates[static_cast<size_t>(k)];
                uint32_t *plane =
                    accumulator.get() + static_cast<size_t>(k) * static_cast<size_t>(plane_size);
                for (int32_t i = 0; i < t.point_count; ++i) {
                    // A voter adds one to the cell at each of its ring offsets in every plane.
                    // Offsets that land outside the window are dropped, so a centre outside the
                    // window collects no votes.
                    const int32_t col = x + t.dx[i] - window_x0;
                    const int32_t row = y + t.dy[i] - window_y0;
                    if (col < 0 || col >= acc_width || row < 0 || row >= acc_height) continue;
                    ++plane[static_cast<size_t>(row) * acc_width + col];
                }
            }
        }
    }
    return true;
}

int32_t hough_circle::find_maxima(int32_t max_kept, int32_t min_percent) {
    maxima.clear();
    maximum_count = 0;
    // best stays -1 whenever no maximum is kept.
    best = -1;
    if (!accumulator || plane_count <= 0) return 0;
    const bool limited = max_kept > 0;
    try {
        maxima.reserve(
            static_cast<size_t>(limited ? std::min(max_kept, hough_maxima_block) : hough_maxima_block));
    } catch (const std::bad_alloc &) {
        return 0;
    }
    const uint32_t *acc = accumulator.get();
    auto at = [&](int32_t k, int32_t row, int32_t col) {
        return acc[static_cast<size_t>(k) * static_cast<size_t>(plane_size) +
                   static_cast<size_t>(row) * acc_width + col];
    };

    for (int32_t k = 0; k < plane_count; ++k) {
        const int32_t r = plane_radius(k);
        for (int32_t row = 0; row < acc_height; ++row) {
            for (int32_t col = 0; col < acc_width; ++col) {
                const uint32_t votes = at(k, row, col);
                if (votes == 0) continue;
                if (min_percent > 0) {
                    // The share is votes as a percent of the full circumference 2 pi r at this
                    // plane's radius. For example, r 10 with 50 votes gives about 79.6, which
                    // passes min_percent 75 but not 80.
                    const float share = static_cast<float>(static_cast<uint64_t>(votes) * 100u) /
                                        (static_cast<float>(r) * hough_two_pi_f);
                    if (static_cast<float>(min_percent) > share) continue;
                }
                // A cell is a maximum unless a neighbour in its 3 x 3 x 3 block, clamped at the
                // borders, has strictly more votes. The break ends only the innermost loop; is_max
                // in the outer loop conditions stops the rest.
                bool is_max = true;
                for (int32_t kk = std::max(k - 1, 0); is_max && kk <= std::min(k + 1, plane_count - 1); ++kk)
                    for (int32_t rr = std::max(row - 1, 0); is_max && rr <= std::min(row + 1, acc_height - 1);
                         ++rr)
                        for (int32_t cc = std::max(col - 1, 0); cc <= std::min(col + 1, acc_width - 1); ++cc)
                            if (at(kk, rr, cc) > votes) {
                                is_max = false;
                                break;
                            }
                if (!is_max) continue;

                circle_maximum m;
                m.x = col + window_x0;
                m.y = row + window_y0;
                m.radius = r;
                m.votes = votes;
                int32_t slot;
                if (!limited || static_cast<int32_t>(maxima.size()) < max_kept) {
                    try {
                        maxima.push_back(m);
                    } catch (const std::bad_alloc &) {
                        // Out of memory: the maxima kept so far stand.
                        maximum_count = static_cast<int32_t>(maxima.size());
                        return maximum_count;
                    }
                    slot = static_cast<int32_t>(maxima.size()) - 1;
                } else {
                    // When the list is full, the first entry with the fewest votes is found. It is
                    // replaced only by a strictly stronger maximum, so a tie keeps the entry
                    // already listed.
                    int32_t weakest = 0;
                    for (int32_t i = 1; i < static_cast<int32_t>(maxima.size()); ++i)
                        if (maxima[static_cast<size_t>(i)].votes < maxima[static_cast<size_t>(weakest)].votes)
                            weakest = i;
                    if (!(votes > maxima[static_cast<size_t>(weakest)].votes)) continue;
                    maxima[static_cast<size_t>(weakest)] = m;
                    slot = weakest;
                }
                // The new slot becomes best when its votes are at least the current best's. So,
                // among equal votes, the one stored last wins.
                if (best < 0 || !(maxima[static_cast<size_t>(best)].votes > votes)) best = slot;
            }
        }
    }
    maximum_count = static_cast<int32_t>(maxima.size());
    return maximum_count;
}

int32_t hough_circle::detect(int32_t max_kept, int32_t min_percent) {
    // Results are cleared first, so a job refused at any step reports no maxima and best -1.
    maxima.clear();
    maximum_count = 0;
    best = -1;
    if (!prepare_accumulator()) return 0;
    template_count = build_templates();
    // A failed template build or a refused vote frees only the accumulator. Templates stay until
    // release or the next build.
    if (template_count <= 0 || !vote()) {
        accumulator.reset();
        return 0;
    }
    // On success the accumulator stays allocated until release or the next detect.
    return find_maxima(max_kept, min_percent);
}

}  // namespace anpr
