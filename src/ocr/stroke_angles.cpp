// Stroke angles of a character: side lines, corners, moments and slices.
//
// Normalising
//   normalize_angle_90, normalize_angle_180
//
// Measuring
//   char_processor::measure_stroke_angles, measure_stroke_angle
//   char_processor::fit_side_lines          left, right and middle edge lines
//   char_processor::angle_from_side_lines   block 1 from the side lines
//   char_processor::row_width_regular       4 when every row is one stroke wide
//   char_processor::corner_ink              ink beside the ends of the side lines
//   char_processor::angle_from_moments      orientation of the second moments
//   char_processor::angle_from_slices       top and bottom slices compared
//
// Notes
//   1. Angles are degrees, 90 upright; not_computed_angle means "none".  A
//      result is written only when it is computed.
//   2. A side line is vertical when its slope is 999999; its intercept is then
//      its x.
//   3. The slices are clipped to the box: a box lower than the slice height
//      gives slices that share rows, and a box of one row gives none.  A
//      slice without ink has class 0.
//   4. A character's edge points join the plate's point stacks only when its
//      side line lies within the tolerance of the box edge at both the top
//      and the bottom row: the plate side angle wants characters whose sides
//      are straight edges of the box.
//   5. A distance between two side lines whose slopes make the usual divisor
//      zero (perpendicular lines) counts as far apart.
//   6. A side fit over all pairs (up to 44 points) met again among a thread's
//      last 64 such fits is taken as it came (recent_pair_fits): such a fit
//      draws nothing from the generator, so the same points give the same
//      line, and the sides are fitted again after the slant estimate.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imgproc/numeric_helpers.h"
#include "imgproc/ransac.h"
#include "ocr/char_processor.h"

namespace anpr {

namespace {

// Distance reported for side lines that cannot be compared: one vertical and one not, or a zero
// divisor.
constexpr float far_apart = 999999.0f;
// Up to this many points a fit tries every pair, and its result may be kept in recent_pair_fits.
constexpr int32_t exhaustive_fit_points = 44;
// Stacks of at most this many points use inlier distance 1.0, larger ones 0.9.
constexpr int32_t close_fit_points = 24;
// x reported for a horizontal line, which meets no single x at a given row.
constexpr int32_t no_x = 999999;
constexpr int32_t recent_fits_kept = 64;

float degrees(double radians) {
    return static_cast<float>(radians * 180.0 / 3.14159265358979323846);
}

bool is_vertical(const plate_line &l) {
    return l.slope == vertical_line_slope;
}

// Degrees of a side line, -90..90 with 90 upright: slope 3 gives about 71.6 and slope -3 about
// -71.6; an unfitted line gives not computed.
float line_angle(const plate_line &l) {
    if (!l.fitted) return not_computed_angle;
    return is_vertical(l) ? 90.0f : degrees(std::atan(l.slope));
}

// x of a side line at row y.
int32_t line_x_at(const plate_line &l, int32_t y) {
    if (is_vertical(l)) return round_half_up(l.intercept);
    if (l.slope == 0.0f) return no_x;
    // Solves y = slope x + intercept for x: slope 4, intercept -20 and y 20 give x 10.
    return round_half_up((y - static_cast<double>(l.intercept)) / l.slope);
}

void write_block(stroke_angle_block &b, float angle, int32_t steadiness, int32_t method, int32_t outcome) {
    b.angle = angle;
    b.steadiness = steadiness;
    b.method = method;
    b.outcome = outcome;
}

// What fit_stack needs of a line fit.
struct stack_fit_result {
    bool found = false;
    int32_t vertical = -1;
    float slope = 0.0f;
    float intercept = 0.0f;
    int32_t inliers = 0;
};

// The last few fits over all pairs, by their points.  A plate's characters
// have their sides fitted again after the slant estimate (a quarter of all
// fits repeat one), and a fit over all pairs draws nothing from the
// generator, so the same points give the same result: it is taken again.
class recent_pair_fits {
public:
    // The result stored for these points, or nullptr.
    const stack_fit_result *find(const int_point *points, int32_t n) const {
        // The key only narrows the search; the full point comparison keeps two stacks with the
        // same key from sharing a result.
        const uint64_t key = key_of(points, n);
        for (const entry &e : entries_)
            if (e.n == n && e.key == key && std::equal(points, points + n, e.points)) return &e.result;
        return nullptr;
    }
    // Stores a result in place of the oldest (at most exhaustive_fit_points points).
    void add(const int_point *points, int32_t n, const stack_fit_result &result) {
        // Entries are overwritten in a ring, so the 65th stored fit replaces the first.
        entry &e = entries_[next_];
        next_ = (next_ + 1) % recent_fits_kept;
        e.n = n;
        e.key = key_of(points, n);
        std::copy(points, points + n, e.points);
        e.result = result;
    }

private:
    struct entry {
        int32_t n = -1;
        uint64_t key = 0;
        int_point points[exhaustive_fit_points];
        stack_fit_result result;
    };
    // Mixes the count and every point in order (x in the high half, y in the low), so the same
    // points in another order give another key.
    static uint64_t key_of(const int_point *points, int32_t n) {
        uint64_t k = static_cast<uint64_t>(n);
        for (int32_t i = 0; i < n; ++i)
            k = (k ^ (static_cast<uint64_t>(static_cast<uint32_t>(points[i].x)) << 32 |
                      static_cast<uint32_t>(points[i].y))) *
                0x9E3779B97F4A7C15ull;
        return k;
    }
    entry entries_[recent_fits_kept];
    int32_t next_ = 0;
};

// Fits one line to the points. Up to 44 points every pair is tried (20 points give 190 pairs) with
// a minimum gap of max(3, n/10); more points are sampled at random.
stack_fit_result fit_stack_points(const int_point *points, int32_t n) {
    ransac_line job(n, points);
    job.candidates = 1;
    if (n <= exhaustive_fit_points) {
        job.mode = ransac_mode_exhaustive;
        job.min_gap = std::max(3, n / 10);
        job.max_iterations = n * (n - 1) / 2;
    } else {
        job.mode = ransac_mode_random;
    }
    job.inlier_distance = n <= close_fit_points ? 1.0f : 0.9f;
    job.stop_ratio = 0.9f;
    stack_fit_result r;
    r.found = ransac_fit_line(&job);
    r.vertical = job.vertical;
    r.slope = job.slope;
    r.intercept = job.intercept;
    r.inliers = job.inliers;
    return r;
}

bool fit_stack(const point_stack &stack, float share_needed, plate_line &line) {
    // Reset first, so every false return leaves the line unfitted.
    line = plate_line{};
    const int32_t n = stack.count;
    if (n <= 0) return false;
    stack_fit_result r;
    if (n <= exhaustive_fit_points) {
        // thread_local: each thread keeps its own cache, so parallel recognitions neither share
        // nor lock it.
        thread_local recent_pair_fits recent;
        if (const stack_fit_result *known = recent.find(stack.points, n); known != nullptr) {
            r = *known;
        } else {
            r = fit_stack_points(stack.points, n);
            recent.add(stack.points, n, r);
        }
    } else {
        r = fit_stack_points(stack.points, n);
    }
    if (!r.found || r.vertical < 0) return false;
    const float slope = r.vertical == 1 ? vertical_line_slope : r.slope;
    // A horizontal line is accepted whatever its inliers; any other needs strictly more than
    // share_needed of the points, so 14 of 20 gives 0.7 and fails a side line's 0.7.
    if (slope != 0.0f && !(static_cast<float>(r.inliers) / static_cast<float>(n) > share_needed))
        return false;
    line.fitted = true;
    line.slope = slope;
    line.intercept = r.intercept;
    return true;
}

float angle_or_none(float a) {
    // Infinite or NaN results become not computed, so they are never stored as angles.
    return std::isfinite(a) ? a : not_computed_angle;
}

// ---- slices ----

struct slice_record {
    int32_t first_row = 0;  // rows and columns scanned
    int32_t last_row = 0;
    int32_t left = 0;
    int32_t right = 0;
    // Measured over the rows kept.
    int32_t box_left = -1, box_right = -1, box_top = -1, box_bottom = -1;
    int32_t ink = 0;
    float mean_col = 0.0f;
    float mean_row = 0.0f;
    int32_t greatest_extent = 0;
    float mean_extent = 0.0f;
    int32_t box_width() const { return ink > 0 ? box_right - box_left + 1 : 0; }
};

// Rows kept of a profile, as [first, last] indices.
void find_profile_break(const std::vector<int32_t> &values, int32_t *first, int32_t *last, int32_t a) {
    // a is the slice width and scales the thresholds. Nothing is cut for fewer than 2 rows, for a
    // nearly flat profile, or without a jump larger than max(2, a/4).
    const int32_t n = static_cast<int32_t>(values.size());
    *first = 0;
    *last = n - 1;
    if (n < 2) return;
    std::vector<int32_t> p = values;
    int32_t lo = p[0], hi = p[0];
    // A leading empty row takes the next row's value so that it does not count as a jump.
    if (p[0] == 0) p[0] = p[1];
    for (int32_t v : p) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (hi - lo < std::max(2, a / 5)) return;
    const int32_t strong = std::max(2, a / 4);
    int32_t s = -1;
    // s ends as the last row where the profile jumps.
    for (int32_t i = 1; i < n; ++i)
        if (std::abs(p[i] - p[i - 1]) > strong) s = i;
    if (s < 0) return;
    const int32_t e = std::max(2, a / 4);
    // Wide first row: keep from 0 to the row before the jump, then extend while rows stay wide and
    // fall by at most e; with a = 20, profile 9,9,2,2 keeps rows 0..1. Otherwise a jump in the
    // first half drops the rows before it, and a later jump drops the rows from it on: profile
    // 2,2,2,9,9 jumps at 3, not below 5/2, so rows 0..2 are kept.
    if (p[0] > e) {
        *first = 0;
        int32_t end = s - 1;
        while (end + 1 < n && p[end + 1] > e && p[end] - p[end + 1] <= e) ++end;
        *last = end;
    } else if (s < n / 2) {
        *first = s;
    } else if (s > 0 || n < 5) {
        *last = s - 1;
    } else {
        *first = 1;
    }
}

// Profile row k counts from the slice's outer edge, downward from the top row for the top slice
// and upward from the bottom row for the bottom slice, so a cut at the end of the profile drops
// the rows nearest the character's middle.
void measure_slice(slice_record &s, const char_candidate &c, bool downward) {
    const int32_t count = s.last_row - s.first_row + 1;
    std::vector<int32_t> counts(static_cast<size_t>(count)), extents(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        const int32_t y = downward ? s.first_row + k : s.last_row - k;
        int32_t n = 0, f = -1, l = -1;
        for (int32_t x = s.left; x <= s.right; ++x) {
            if (!c.is_ink(x, y)) continue;
            ++n;
            if (f < 0) f = x;
            l = x;
        }
        counts[k] = n;
        extents[k] = f < 0 ? 0 : l - f;
    }
    // Characters at most 20 rows tall are profiled by ink extent per row, taller ones by ink
    // count.
    const bool use_extents = std::abs(static_cast<int64_t>(c.region.bottommost.y) - c.region.topmost.y) <= 20;
    int32_t kf, kl;
    find_profile_break(use_extents ? extents : counts, &kf, &kl, s.right - s.left + 1);
    int64_t sx = 0, sy = 0, extent_sum = 0;
    int32_t kept = 0;
    for (int32_t k = kf; k <= kl; ++k) {
        const int32_t y = downward ? s.first_row + k : s.last_row - k;
        int32_t f = -1, l = -1;
        for (int32_t x = s.left; x <= s.right; ++x) {
            if (!c.is_ink(x, y)) continue;
            if (f < 0) f = x;
            l = x;
            ++s.ink;
            sx += x;
            sy += y;
            if (s.box_left < 0 || x < s.box_left) s.box_left = x;
            if (x > s.box_right) s.box_right = x;
            if (s.box_top < 0 || y < s.box_top) s.box_top = y;
            if (y > s.box_bottom) s.box_bottom = y;
        }
        // A kept row without ink still counts, with extent 1, in the mean extent.
        const int32_t extent = f < 0 ? 1 : l - f + 1;
        s.greatest_extent = std::max(s.greatest_extent, extent);
        extent_sum += extent;
        ++kept;
    }
    s.mean_extent = kept > 0 ? static_cast<float>(extent_sum) / kept : 0.0f;
    // Without ink the centroid falls back on the slice's centre.
    if (s.ink > 0) {
        s.mean_col = static_cast<float>(sx) / s.ink;
        s.mean_row = static_cast<float>(sy) / s.ink;
    } else {
        s.mean_col = (s.left + s.right) / 2.0f;
        s.mean_row = (s.first_row + s.last_row) / 2.0f;
    }
}

// Difference in 0..180 form without wrapping: 1 and 179 are 178 apart.
float within(float a, float b) {
    return std::fabs(normalize_angle_180(a) - normalize_angle_180(b));
}

// Zero counts as positive.
float sign_of(float d) {
    return d < 0.0f ? -1.0f : 1.0f;
}

// Edge test of a slice pair: false when too many of the character's edge
// points stand outside the line joining the slices' edges.
bool edge_test(const char_candidate &c, const point_stack &edge, const slice_record &t, const slice_record &b,
               bool right_side) {
    // The reference line joins the top slice's box corner on its top row with the bottom slice's
    // box corner on its bottom row, on the chosen side.
    const int32_t x1 = right_side ? t.box_right : t.box_left, y1 = t.box_top;
    const int32_t x2 = right_side ? b.box_right : b.box_left, y2 = b.box_bottom;
    const int32_t span = c.region.y1 - c.region.y0;
    // Span 40 gives tolerance 5 and limit 5, so the test passes with at most 4 points lying 5 or
    // more columns outward of the line; a span under 8 gives limit 0 and never passes.
    const int32_t tolerance = std::max(2, span / 8);
    const int32_t limit = span / 8;
    int32_t outside = 0;
    for (int32_t k = 0; k < edge.count; ++k) {
        const int_point &p = edge.points[k];
        const float lx = y2 == y1
                             ? static_cast<float>(x1)
                             : x1 + static_cast<float>(p.y - y1) * (x2 - x1) / static_cast<float>(y2 - y1);
        // Positive when the point lies outward: right of the line on the right edge, left of it on
        // the left edge.
        const float d = right_side ? p.x - lx : lx - p.x;
        if (d >= tolerance) ++outside;
    }
    return outside < limit;
}

}  // namespace

float normalize_angle_90(float a) {
    // Non-finite values, the not-computed marker and magnitudes of 3600 or more give not computed,
    // which also bounds the loops. Steps of 180 then bring the angle into -90..90: 135 gives -45,
    // -100 gives 80.
    if (!std::isfinite(a) || a == not_computed_angle || std::fabs(a) >= 3600.0f) return not_computed_angle;
    while (a < -90.0f) a += 180.0f;
    while (a > 90.0f) a -= 180.0f;
    return a;
}

float normalize_angle_180(float a) {
    // The same checks, the negated marker included; then into 0..180: -45 gives 135, 200 gives 20.
    if (!std::isfinite(a) || std::fabs(a) == not_computed_angle || std::fabs(a) >= 3600.0f)
        return not_computed_angle;
    while (a < 0.0f) a += 180.0f;
    while (a > 180.0f) a -= 180.0f;
    return a;
}

void char_processor::measure_stroke_angles(char_candidate *candidates, int32_t n) {
    if (candidates == nullptr) return;
    n = std::max(0, std::min(n, max_loaded_candidates));
    for (int32_t i = 0; i < n; ++i) {
        // Only these kinds are measured; every other candidate keeps its blocks as they are.
        const int32_t k = candidates[i].kind;
        if (k == kind_single || k == kind_outreaching || k == kind_no_region)
            measure_stroke_angle(candidates[i]);
    }
}

void char_processor::measure_stroke_angle(char_candidate &c) {
    // Reset first, so an unloaded candidate ends with no angles at all.
    for (stroke_angle_block &b : c.blocks) b.reset();
    if (!c.loaded || c.pixels == nullptr) return;
    // The order matters: the side lines feed block 1, and corner_ink reads the lines after
    // angle_from_side_lines may have unfitted them.
    fit_side_lines(c);
    angle_from_side_lines(c);
    corner_ink(c);
    bool small;
    // Size is judged by the plate's mean character height when known, else by this box's height
    // (the image box when the region is inverted).
    if (mean_char_height > 0) {
        small = mean_char_height <= small_char_height;
    } else {
        const int32_t h =
            c.region.y1 >= c.region.y0 ? c.region.y1 - c.region.y0 + 1 : c.image_box[3] - c.image_box[2] + 1;
        small = h <= small_char_height;
    }
    // Small characters get block 4 from moments; larger ones get slices unless block 1 already
    // came from two separate side lines (outcome 1, steadiness 1).
    if (small) {
        c.blocks[3].angle = angle_from_moments(c);
    } else if (!(c.blocks[0].outcome == 1 && c.blocks[0].steadiness == 1)) {
        angle_from_slices(c);
    }
}

void char_processor::fit_side_lines(char_candidate &c) {
    if (!c.loaded || c.pixels == nullptr) return;
    const int32_t left = std::max(0, c.region.x0), right = std::min(c.cols - 1, c.region.x1);
    const int32_t top = std::max(0, c.region.y0), bottom = std::min(c.rows - 1, c.region.y1);
    const int32_t h = bottom - top + 1;
    if (h <= 0 || right < left) return;
    // The per-character stacks are shared members, emptied here so that afterwards they hold only
    // this character's points.
    char_left.count = char_right.count = char_middle.count = 0;
    for (plate_line &l : c.lines) l = plate_line{};
    // Per row, the first ink from the left and from the right within the clipped region; the
    // middle stack takes their midpoint. A point already in a stack is not added again.
    for (int32_t y = top; y <= bottom; ++y) {
        int32_t l = -1, r = -1;
        for (int32_t x = left; x <= right; ++x)
            if (c.is_ink(x, y)) {
                l = x;
                break;
            }
        for (int32_t x = right; x >= left; --x)
            if (c.is_ink(x, y)) {
                r = x;
                break;
            }
        if (l >= 0 && char_left.find(l, y) < 0) char_left.append(l, y, c.index, true);
        if (r >= 0 && char_right.find(r, y) < 0) char_right.append(r, y, c.index, true);
        if (l >= 0 && r >= 0) {
            const int32_t mx = (l + r) / 2;
            if (char_middle.find(mx, y) < 0) char_middle.append(mx, y, 0, true);
        }
    }
    // Side lines need more than 70% inliers, the middle line more than 80%.
    fit_stack(char_left, 0.7f, c.lines[side_left]);
    fit_stack(char_right, 0.7f, c.lines[side_right]);
    fit_stack(char_middle, 0.8f, c.lines[side_middle]);

    // Edge points of straight sides join the plate's stacks.
    float d;
    // Straightness tolerance in columns, 3 below height 15 and 4 above 60: height 30 gives 30/45 +
    // 3 - 1/3 ≈ 3.33.
    if (h < 15)
        d = 3.0f;
    else if (h > 60)
        d = 4.0f;
    else
        d = h / 45.0f + 3.0f - 1.0f / 3.0f;
    auto straight = [&](const plate_line &l, int32_t edge) {
        if (!l.fitted) return false;
        // A horizontal line yields no_x and so never passes.
        const int32_t xt = line_x_at(l, top), xb = line_x_at(l, bottom);
        return std::fabs(static_cast<float>(xt - edge)) <= d && std::fabs(static_cast<float>(xb - edge)) <= d;
    };
    const bool left_ok = straight(c.lines[side_left], left);
    const bool right_ok = straight(c.lines[side_right], right);
    if (left_ok)
        for (int32_t k = 0; k < char_left.count; ++k)
            plate_left.append(char_left.points[k].x, char_left.points[k].y, c.index, true);
    if (right_ok)
        for (int32_t k = 0; k < char_right.count; ++k)
            plate_right.append(char_right.points[k].x, char_right.points[k].y, c.index, true);
    if (left_ok && right_ok) {
        const int32_t both = std::min(char_left.count, char_right.count);
        for (int32_t j = 0; j < both; ++j) {
            // Left and right points are paired by position in their stacks; a pair on different
            // rows is skipped.
            if (char_left.points[j].y != char_right.points[j].y) continue;
            plate_middle.append((char_left.points[j].x + char_right.points[j].x) / 2, char_left.points[j].y,
                                c.index, true);
        }
    }
}

void char_processor::angle_from_side_lines(char_candidate &c) {
    const int32_t h = c.region.y1 - c.region.y0 + 1;
    const int32_t w = c.region.x1 - c.region.x0 + 1;
    if (h <= 0 || w <= 0) return;
    // Lines flatter than h/(1.2 w) are dropped: h 30 and w 10 give 2.5, so slope 2 (about 63
    // degrees) is unfitted; a vertical line always stays.
    const float p = h / (1.2f * w);
    for (plate_line &l : c.lines)
        if (l.fitted && std::fabs(l.slope) < p) l.fitted = false;
    plate_line &ll = c.lines[side_left], &rl = c.lines[side_right];
    const float a_l = line_angle(ll), a_r = line_angle(rl), m = line_angle(c.lines[side_middle]);
    float result = not_computed_angle;
    int32_t steadiness = 1, method = 1, outcome = 0;
    // Neither side fitted: the middle line decides, outcome 2. With only one side fitted nothing
    // is written.
    if (!ll.fitted && !rl.fitted) {
        result = m;
        outcome = 2;
    } else if (ll.fitted && rl.fitted) {
        const int32_t top = c.region.y0, bottom = c.region.y1;
        const int32_t xlt = line_x_at(ll, top), xlb = line_x_at(ll, bottom);
        const int32_t xrt = line_x_at(rl, top), xrb = line_x_at(rl, bottom);
        // b is the expected gap between the sides: half the height, or the lines' distance when
        // that is at least b/2 and their angles agree within 2 degrees.
        int32_t b = h / 2;
        float dist;
        if (is_vertical(ll) && is_vertical(rl)) {
            dist = std::fabs(ll.intercept - rl.intercept);
        } else if (is_vertical(ll) || is_vertical(rl)) {
            dist = far_apart;
        } else {
            float prod = ll.slope * rl.slope;
            // When the slope product makes the root's argument negative, the square of the smaller
            // slope is used instead.
            if (prod + 1.0f < 0.0f) {
                const float s = std::fabs(ll.slope) < std::fabs(rl.slope) ? ll.slope : rl.slope;
                prod = s * s;
            }
            const float root = std::sqrt(prod + 1.0f);
            dist = root > 0.0f ? std::fabs(ll.intercept - rl.intercept) / root : far_apart;
        }
        if (dist >= b / 2.0f && std::fabs(a_l - a_r) <= 2.0f) b = round_half_up(dist);
        int32_t i_lim = 3 * b / 4;
        // A tilted plate shrinks the limit by tan(tilt): i_lim 15 with tilt 0.1 rad loses 1.5,
        // truncated to 1, leaving 14.
        if (c.tilt != 0.0f) i_lim -= static_cast<int32_t>(std::fabs(std::tan(c.tilt)) * i_lim);
        // j and k are the gaps between the two lines at the top and the bottom row.
        const int64_t j = std::llabs(static_cast<int64_t>(xlt) - xrt),
                      k = std::llabs(static_cast<int64_t>(xlb) - xrb);
        const int32_t b4 = b / 4;
        // Angle limit for a single stroke, 5 below width 8 and 2 above 50: width 22 gives 5 + 8/14
        // - 22/14 = 4.
        float mlim;
        if (w < 8)
            mlim = 5.0f;
        else if (w > 50)
            mlim = 2.0f;
        else
            mlim = 5.0f + 8.0f / 14.0f - w / 14.0f;
        auto single_stroke = [&]() {
            return normalize_angle_90((normalize_angle_180(a_l) + normalize_angle_180(a_r)) / 2.0f);
        };
        // Both ends far apart: two separate sides and their mean angle (84 and 88 give 86),
        // outcome 1. Angles of opposite sign are averaged across the wrap instead.
        if (j >= i_lim && k >= i_lim) {
            result = a_l * a_r > 0.0f ? (a_l + a_r) / 2.0f : (a_r + a_l + 180.0f) / 2.0f - 180.0f;
            outcome = 1;
        } else if (b4 >= j && b4 >= k) {
            // Both ends within b/4: one stroke, accepted only when the lines barely skew, agree
            // within mlim and every row is one stroke wide; method 6, outcome 4.
            const int64_t skew = std::llabs(static_cast<int64_t>(xrt) + xlb - xlt - xrb);
            if (8 * skew < w && std::fabs(a_l - a_r) < mlim && row_width_regular(c) == 4) {
                result = single_stroke();
                method = 6;
                outcome = 4;
            }
        } else if ((b4 >= j && k >= i_lim) || (j >= i_lim && b4 >= k)) {
            // Close at one end and far at the other: the middle line decides when it is fitted.
            if (c.lines[side_middle].fitted) {
                result = m;
                outcome = 2;
            }
        } else if (i_lim < j || i_lim < k) {
            // Either gap above i_lim otherwise unfits both sides.
            ll.fitted = rl.fitted = false;
        } else {
            // Gaps in between: both sides must stay within q degrees of upright, q falling from 15
            // to 10 as the image box grows from 15 to 30 rows (24 rows give 12).
            const int32_t lh = c.image_box[3] - c.image_box[2] + 1;
            float q;
            if (lh < 15)
                q = 15.0f;
            else if (lh > 30)
                q = 10.0f;
            else
                q = 20.0f - lh / 3.0f;
            if (std::fabs(normalize_angle_180(a_l) - 90.0f) > q ||
                std::fabs(normalize_angle_180(a_r) - 90.0f) > q) {
                ll.fitted = rl.fitted = false;
            } else if (row_width_regular(c) == 4) {
                result = single_stroke();
                method = 6;
                outcome = 4;
            }
        }
    }
    result = angle_or_none(result);
    // Steadiness 1 is written in every case that computes a result here.
    if (result != not_computed_angle) write_block(c.blocks[0], result, steadiness, method, outcome);
}

// Returns 4 when each inked row's width lies within t of the expected stroke width e, else 0; rows
// without ink are skipped, so a region without ink also gives 4. Height 40 gives e 4 and t 2,
// accepting widths 2..6.
int32_t char_processor::row_width_regular(const char_candidate &c) const {
    if (!c.loaded || c.pixels == nullptr) return 0;
    const int32_t left = std::max(0, c.region.x0), right = std::min(c.cols - 1, c.region.x1);
    const int32_t top = std::max(0, c.region.y0), bottom = std::min(c.rows - 1, c.region.y1);
    if (bottom < top || right < left) return 0;
    const int32_t c0 = mean_char_height > 0 ? mean_char_height : bottom - top + 1;
    const int32_t e = std::max(3, c0 / 10), t = std::max(2, c0 / 20);
    for (int32_t y = top; y <= bottom; ++y) {
        int32_t f = -1, l = -1;
        for (int32_t x = left; x <= right; ++x) {
            if (!c.is_ink(x, y)) continue;
            if (f < 0) f = x;
            l = x;
        }
        if (f < 0) continue;
        if (std::abs(l - f + 1 - e) > t) return 0;
    }
    return 4;
}

// Sets each flag, 0 or 1, to whether a window of about 2h by 2h cells at a box corner where a side
// line ends holds at least m = 2h² inked cells.
void char_processor::corner_ink(char_candidate &c) {
    c.corner_ink[0][0] = c.corner_ink[0][1] = c.corner_ink[1][0] = c.corner_ink[1][1] = 0;
    const plate_line &ll = c.lines[side_left], &rl = c.lines[side_right];
    if (!ll.fitted && !rl.fitted) return;
    if (!c.loaded || c.pixels == nullptr) return;
    const int32_t left = std::max(0, c.region.x0), right = std::min(c.cols - 1, c.region.x1);
    const int32_t top = std::max(0, c.region.y0), bottom = std::min(c.rows - 1, c.region.y1);
    const int32_t hh = bottom - top + 1;
    float cs;
    if (hh < 10)
        cs = 1.0f;
    else if (hh > 60)
        cs = 2.0f;
    else
        cs = 0.02f * hh + 0.8f;
    // Height 35 gives cs 1.5, h 2, windows of 5 rows and m 8.
    int32_t h = round_half_up(cs);
    if (cs <= 0.0f) h = 1;
    const int32_t l = 2 * h;
    const int32_t m = l * h;
    auto count = [&](int32_t y0, int32_t y1, int32_t x0, int32_t x1) {
        y0 = std::max(y0, top);
        y1 = std::min(y1, bottom);
        x0 = std::max(x0, left);
        x1 = std::min(x1, right);
        int32_t n = 0;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                if (c.is_ink(x, y)) ++n;
        return n;
    };
    if (ll.fitted) {
        const int32_t xt = line_x_at(ll, top), xb = line_x_at(ll, bottom);
        // The top-left test uses the integer h as tolerance and a window reaching to the line's x
        // plus l; the other three use cs and windows of fixed width from the box edge.
        if (std::abs(static_cast<int64_t>(xt) - left) <= h)
            c.corner_ink[0][0] = count(top, top + l, left, xt + l) >= m;
        if (std::fabs(static_cast<float>(xb - left)) <= cs)
            c.corner_ink[0][1] = count(bottom - l, bottom, left, left + l) >= m;
    }
    if (rl.fitted) {
        const int32_t xt = line_x_at(rl, top), xb = line_x_at(rl, bottom);
        if (std::fabs(static_cast<float>(xt - right)) <= cs)
            c.corner_ink[1][0] = count(top, top + l, right - 2 * h, right) >= m;
        if (std::fabs(static_cast<float>(xb - right)) <= cs)
            c.corner_ink[1][1] = count(bottom - l, bottom, right - 2 * h, right) >= m;
    }
}

// Orientation from second moments: atan(sxy/syy) is how far x leans per row. Upright ink gives
// -90, the same direction as 90 in 0..180 form; ink on a single row gives 0; no ink or no image
// gives 90.
float char_processor::angle_from_moments(const char_candidate &c) const {
    if (!c.loaded || c.pixels == nullptr) return 90.0f;
    const int32_t left = std::max(0, c.region.x0), right = std::min(c.cols - 1, c.region.x1);
    const int32_t top = std::max(0, c.region.y0), bottom = std::min(c.rows - 1, c.region.y1);
    double sx = 0, sy = 0;
    int64_t n = 0;
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x)
            if (c.is_ink(x, y)) {
                // The +1 shifts cancel in the centred sums below.
                sx += x + 1;
                sy += y + 1;
                ++n;
            }
    if (n == 0) return 90.0f;
    const double mx = sx / n, my = sy / n;
    double syy = 0, sxy = 0;
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x)
            if (c.is_ink(x, y)) {
                syy += (y + 1 - my) * (y + 1 - my);
                sxy += (y + 1 - my) * (x + 1 - mx);
            }
    const double b = syy == 0.0 ? 3.14159265358979323846 / 2.0 : std::atan(sxy / syy);
    return normalize_angle_90(static_cast<float>(-b * 180.0 / 3.14159265358979323846 - 90.0));
}

void char_processor::angle_from_slices(char_candidate &c) {
    if (!c.loaded || c.pixels == nullptr) return;
    const int32_t left = std::max(0, c.region.x0), right = std::min(c.cols - 1, c.region.x1);
    const int32_t top = std::max(0, c.region.y0), bottom = std::min(c.rows - 1, c.region.y1);
    if (left >= right || bottom - top + 1 < 2) return;
    const int32_t w = right - left + 1, h = bottom - top + 1;
    const float wm = static_cast<float>(mean_char_width);

    // 1. Slice height.
    const float r = static_cast<float>(h) / w;
    // Slice height divisor from the aspect ratio: 6 below 1.75, 8 above 2, linear between. h 40
    // and w 20 give r 2, k 8 and n 6, so the top slice covers rows top..top+6.
    float k;
    if (r < 1.75f)
        k = 6.0f;
    else if (r > 2.0f)
        k = 8.0f;
    else
        k = 8.0f * r - 8.0f;
    const int32_t n = std::max(2, round_half_up(h / k) + 1);

    // 2. Side angles.
    const float a_l = line_angle(c.lines[side_left]), a_r = line_angle(c.lines[side_right]);
    const bool has_l = a_l != not_computed_angle, has_r = a_r != not_computed_angle;
    float a_m = not_computed_angle;
    if (has_l && has_r) {
        // The mean of both sides in 0..180, folded back below 90; with one side fitted, its angle
        // is the reference.
        a_m = (normalize_angle_180(a_l) + normalize_angle_180(a_r)) / 2.0f;
        if (a_m > 90.0f) a_m -= 180.0f;
    }
    const float ref = has_l && has_r ? a_m : (has_l ? a_l : a_r);
    const bool has_ref = ref != not_computed_angle;

    // 3. Slices.
    slice_record ts, bs;
    ts.first_row = top;
    ts.last_row = std::min(top + n, bottom);
    bs.first_row = std::max(bottom - n, top);
    bs.last_row = bottom;
    ts.left = bs.left = left;
    ts.right = bs.right = right;
    measure_slice(ts, c, true);
    measure_slice(bs, c, false);
    if (ts.ink == 0 && bs.ink == 0) return;  // nothing to compare: no angle at all

    // 4. Width classes.
    const float medium = wm > 0 ? 0.65f * wm : 2.0f / 7.0f * h;
    const float wide = wm > 0 ? 0.85f * wm : 4.0f / 9.0f * h;
    // On a tilted plate a slice's width is its widest row's extent, otherwise its ink box width.
    const bool tilted = std::fabs(angle) >= level_tilt;
    auto slice_width = [&](const slice_record &s) {
        return s.ink == 0 ? 0 : (tilted ? s.greatest_extent : s.box_width());
    };
    const int32_t tw = slice_width(ts), bw = slice_width(bs);
    auto classify = [&](int32_t sw) { return sw >= wide ? 2 : (sw >= medium ? 1 : 0); };
    int32_t tcl = ts.ink > 0 ? classify(tw) : 0, bcl = bs.ink > 0 ? classify(bw) : 0;
    // A wide slice more than 1.75 times the other's width demotes a medium one to class 0.
    if (tcl == 2 && bcl == 1 && tw > 1.75f * bw) bcl = 0;
    if (bcl == 2 && tcl == 1 && bw > 1.75f * tw) tcl = 0;

    // 5-6. Centroids and the slice angle.
    float tc = ts.mean_col, bc = bs.mean_col;
    const float dy = bs.mean_row - ts.mean_row;
    bool level = tc == bc;
    // Small boxes, under 10 columns and 20 rows, compare box centres and count as level within 2
    // columns.
    if (w < 10 && h < 20) {
        tc = (ts.box_left + ts.box_right) / 2.0f;
        bc = (bs.box_left + bs.box_right) / 2.0f;
        level = std::fabs(bc - tc) <= 2.0f;
    }
    // rs is the angle of the line joining the two slice centres.
    const float rs = (level || bc == tc) ? 90.0f : degrees(std::atan(dy / (bc - tc)));
    stroke_angle_block *blocks = c.blocks;

    if (tcl > 0 && bcl > 0) {
        // 7. Both slices classed.
        if (has_ref && within(rs, ref) <= 5.0f) {
            // rs within 5 degrees of the side reference: block 1 takes the reference, and a
            // difference above 2 also records rs in block 2.
            write_block(blocks[0], ref, 1, 1, 1);
            if (within(rs, ref) > 2.0f) write_block(blocks[1], rs, 2, 2, 1);
        } else {
            write_block(blocks[0], rs, 2, 2, 1);
        }
    } else if (tcl > 0) {
        // 8. Only the top slice classed.
        bool passed = edge_test(c, char_right, ts, bs, true);
        // Both edges must stay near the line between the slices for block 1 to be written; without
        // that, the angle below goes into block 1.
        if (passed) passed = edge_test(c, char_left, ts, bs, false);
        int32_t next = 0;
        if (passed) {
            if (a_m != not_computed_angle && !level && within(rs, a_m) <= 10.0f)
                write_block(blocks[0], a_m, 1, 1, 2);
            else
                write_block(blocks[0], rs, 2, 2, 2);
            next = 1;
        }
        // It aims from the bottom centroid at a point half the bottom box width right of the top
        // box's left edge; within 10 degrees of the reference it becomes the reference.
        const float p = ts.box_left + (bs.box_right - bs.box_left) / 2.0f;
        float a = bc == p ? 90.0f : degrees(std::atan(dy / (bc - p)));
        if (has_ref && within(a, ref) <= 10.0f) a = ref;
        write_block(blocks[next], a, 2, 2, 3);
        if (passed) {
            // Block 3 follows the shift of the box's left edge between the slices, damped by
            // adding 1 to the shift.
            const float d = static_cast<float>(bs.box_left - ts.box_left);
            write_block(blocks[2], degrees(std::atan(sign_of(d) * dy / (std::fabs(d) + 1.0f))), 2, 2, 3);
        }
    } else if (bcl > 0) {
        // 9. Only the bottom slice classed.
        float t;
        // Tolerance from the mean character height, 15 below 16 and 7.5 above 40: height 24 gives
        // 12.5.
        if (mean_char_height < 16)
            t = 15.0f;
        else if (mean_char_height > 40)
            t = 7.5f;
        else
            t = 15.0f - 0.3125f * (mean_char_height - 16);
        if (level) {
            write_block(blocks[0], 90.0f, 2, 2, 2);
        } else if (has_ref && within(rs, ref) <= t) {
            write_block(blocks[0], ref, 1, 1, 2);
        } else {
            write_block(blocks[0], rs, 2, 2, 2);
        }
        // Blocks 2 and 3 aim from the top centroid at points set from the bottom slice's left and
        // right edges; an angle within t of the reference is replaced by it.
        const float p = bs.box_left + ts.mean_extent / 2.0f;
        if (tc == p) {
            write_block(blocks[1], 90.0f, 2, 2, 3);
        } else {
            const float d = p - tc;
            const float a = degrees(std::atan(sign_of(d) * dy / (std::fabs(std::trunc(d)) + 1.0f)));
            if (has_ref && within(a, ref) <= t)
                write_block(blocks[1], ref, 1, 1, 3);
            else
                write_block(blocks[1], a, 2, 2, 3);
        }
        const float q = bs.box_right - ts.box_width() / 2.0f;
        if (bc == q) {
            write_block(blocks[2], 90.0f, 2, 2, 3);
        } else {
            const float d = q - tc;
            const float a = degrees(std::atan(sign_of(d) * dy / (std::fabs(std::trunc(d)) + 1.0f)));
            if (has_ref && within(a, ref) <= t)
                write_block(blocks[2], ref, 1, 1, 3);
            else
                write_block(blocks[2], a, 2, 2, 3);
        }
    } else {
        // 10. Neither slice classed: the corners decide.
        const int32_t a = (c.corner_ink[0][0] > 0) + (c.corner_ink[0][1] > 0);
        // a and b count inked corners on the left and right. One left corner and none on the right
        // gives the left angle, the mirror case the right angle; any other mix takes the right
        // angle, or rs without it, with outcome 4, keeping method 6 from the single-stroke case.
        const int32_t b = (c.corner_ink[1][0] > 0) + (c.corner_ink[1][1] > 0);
        bool follow_up = false;
        if (a == 1 && b == 0) {
            if (has_l) write_block(blocks[0], a_l, 1, 1, 1);
        } else if (a == 0 && b == 1) {
            if (has_r) write_block(blocks[0], a_r, 1, 1, 1);
        } else {
            const int32_t method = blocks[0].method == 6 ? 6 : 1;
            if (has_r)
                write_block(blocks[0], a_r, 1, method, 4);
            else
                write_block(blocks[0], rs, 2, method, 4);
            follow_up = true;
        }
        const bool top_corner = c.corner_ink[0][0] > 0 || c.corner_ink[1][0] > 0;
        const bool bottom_corner = c.corner_ink[0][1] > 0 || c.corner_ink[1][1] > 0;
        // Ink at a top corner without one at the bottom also asks for the follow-up angle, which
        // goes to block 2 when block 1 is set and only for boxes wider than medium.
        if (top_corner && !bottom_corner) follow_up = true;
        if (follow_up && w > medium) {
            const float d = (w - tc) - (w - bc) / 2.0f;
            const float a2 = d == 0.0f ? 90.0f : degrees(std::atan(sign_of(d) * dy / std::fabs(d)));
            stroke_angle_block &target = blocks[0].computed() ? blocks[1] : blocks[0];
            write_block(target, a2, 2, 2, 3);
        }
    }
    // Blocks 1..3 are checked for infinite or NaN results last, whichever case wrote them.
    for (int32_t i = 0; i < 3; ++i) blocks[i].angle = angle_or_none(blocks[i].angle);
}

}  // namespace anpr
