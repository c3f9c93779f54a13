// Projection re-segmentation of a candidate.
//
// Operations
//   pick_line_point            nearest tagged point within a limit
//   longest_inner_zero_run     gaps inside a vertical extent
//   resegment_by_projections   the rebuild
//
// Notes
//   1. Coordinates of the point sets and the lines are relative to the
//      slot's top-left corner; region boxes stay in image coordinates.
//   2. The lines come from the slot when enough old regions sit on them (5,
//      or half the plate's width), else from an exhaustive pair search over
//      the collected points; the points of one column (one tag) never pair
//      with each other, so a line always joins two columns.
//   3. Every column window that holds an old region takes it, as often as
//      that happens: keeping each old region once changed no read on the
//      development sets (moto, square, it-one-line, small, mixed-hard, tilt).
//   4. An old region stands for a new one when it has a corner inside it or
//      half its columns over it, and it reaches into another new region when
//      it has a corner inside it or more than B columns over it.  Corners
//      alone miss a blob of two touching characters that is taller than the
//      columns cut from it: it would be given back in place of one of them.
#include "reading/projection_resegment.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "imgproc/numeric_helpers.h"
#include "imgproc/profile_splitter.h"
#include "imgproc/ransac.h"
#include "reading/char_localisation.h"
#include "reading/projection_profiles.h"

namespace anpr {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr float split_t_low = 2.0f;
constexpr float split_t_high = 6.0f;
constexpr float split_t_slope = 0.044444446f;
constexpr float split_low_height = 10.0f;
constexpr float split_high_height = 100.0f;
constexpr float split_edges_alt_height = 25.0f;
constexpr int32_t split_min_size = 10;
constexpr int32_t corner_shift_min = 2;
constexpr int32_t corner_shift_divisor = 5;

bool is_vertical(const reseg_line &l) {
    return l.slope == vertical_line_slope;
}

float distance_to(const reseg_line &l, float x, float y) {
    if (is_vertical(l)) return std::fabs(x - l.intercept);
    return static_cast<float>(std::fabs(y - (static_cast<double>(l.slope) * x + l.intercept)) /
                              std::sqrt(static_cast<double>(l.slope) * l.slope + 1.0));
}

// Row of a relative line at relative column x.
int32_t row_at(const reseg_line &l, int32_t x) {
    if (is_vertical(l)) return 0;
    return round_half_up(static_cast<double>(l.slope) * x + l.intercept);
}

bool add_unique(point_stack &set, int32_t x, int32_t y, int32_t tag) {
    if (set.find(x, y) >= 0) return false;
    return set.append(x, y, tag, true);
}

reseg_line fit_points(const point_stack &set, float tolerance) {
    reseg_line out;
    if (set.count <= 0) return out;
    ransac_line job(set.count, set.points, set.flags, set.tags);
    job.mode = ransac_mode_exhaustive;
    job.inlier_distance = tolerance;
    job.stop_ratio = ransac_default_stop_ratio;
    ransac_fit_line(&job);
    if (job.vertical == 1) {
        out.slope = vertical_line_slope;
        out.intercept = job.intercept;
    } else if (job.vertical == 0) {
        out.slope = job.slope;
        out.intercept = job.intercept;
    }
    return out;
}

bool corner_inside(const region_item &r, const region_item &box) {
    const int32_t xs[2] = {r.x0, r.x1};
    const int32_t ys[2] = {r.y0, r.y1};
    for (int32_t x : xs)
        for (int32_t y : ys)
            if (x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1) return true;
    return false;
}

int32_t column_overlap(const region_item &a, const region_item &b) {
    return std::max(0, std::min(a.x1, b.x1) - std::max(a.x0, b.x0) + 1);
}

// Whether an old region stands for new region N: a corner inside N, or at
// least half its columns over N.
bool stands_for(const region_item &old, const region_item &N) {
    return corner_inside(old, N) || 2 * column_overlap(old, N) >= old.x1 - old.x0 + 1;
}

// Whether an old region reaches into another new region: a corner inside
// it, or more than `slack` of its columns.
bool reaches_into(const region_item &old, const region_item &other, int32_t slack) {
    return corner_inside(old, other) || column_overlap(old, other) > slack;
}

}  // namespace

int32_t pick_line_point(int_point &out, int32_t tag, const point_stack &points, const reseg_line &line,
                        float limit) {
    int32_t best = -1;
    float best_d = 0.0f;
    for (int32_t k = 0; k < points.count; ++k) {
        if (points.tags[k] != tag) continue;
        const float d =
            distance_to(line, static_cast<float>(points.points[k].x), static_cast<float>(points.points[k].y));
        if (best < 0 || d < best_d) {
            best = k;
            best_d = d;
        }
    }
    if (best < 0 || !(best_d <= limit)) return 0;
    out = points.points[best];
    return 1;
}

int32_t longest_inner_zero_run(const int32_t *values, int32_t s, int32_t e) {
    if (values == nullptr || s > e) return 0;
    int32_t longest = 0, run = 0;
    for (int32_t i = s; i <= e; ++i) {
        if (values[i] == 0) {
            ++run;
        } else {
            longest = std::max(longest, run);
            run = 0;
        }
    }
    return longest;
}

int32_t resegment_by_projections(plate_recognizer &reader, region_subset &subset) {
    const plate_result *S = reader.slot;
    if (S == nullptr || reader.crop == nullptr) return 0;
    if (subset.count < reseg_min_regions || subset.count > reseg_max_regions) return 0;
    const int32_t Sx = S->x_min, Sy = S->y_min;
    const int32_t BW = S->x_max - S->x_min + 1;
    const int32_t BH = S->y_max - S->y_min + 1;
    if (BW <= 0 || BH <= 0 || Sx < 0 || Sy < 0 || S->x_max >= reader.width || S->y_max >= reader.height)
        return 0;
    float Hbar = reader.char_height;
    if (!(Hbar > 0.0f)) Hbar = static_cast<float>(mean_height(subset));
    if (!(Hbar > 0.0f)) return 0;
    const float B = std::min(std::max(Hbar / reseg_line_divisor, reseg_line_min), reseg_line_max);
    const int32_t rB = round_half_up(B);

    // 2-3. Character columns.
    projections profile;
    project_between_lines(reader, subset, profile, S->x_min, S->x_max, true, true, 0, 0);
    std::vector<std::pair<int32_t, int32_t>> columns;
    const int32_t n = find_char_columns(reader, profile, columns, columns_one_segmentation);
    if (n <= 0) return 0;

    // 4. Vertical extents of every column.
    const float a = angle_or_zero(S->angle);
    float t;
    if (Hbar < split_low_height)
        t = split_t_low;
    else if (Hbar > split_high_height)
        t = split_t_high;
    else
        t = split_t_low + (Hbar - split_low_height) * split_t_slope;
    const int32_t min_size = std::max(split_min_size, round_half_up(Hbar - t - 1.0f));
    const int32_t max_size = round_half_up(Hbar + t + 1.0f);
    const int32_t typical = round_half_up(Hbar);

    segment_counter counter;
    counter.pixels = reader.crop;
    counter.height = reader.height;
    counter.width = reader.width;
    counter.wanted = 0;
    counter.labels = &reader.labels;
    counter.subset = &subset;
    counter.every_label = true;
    binarised_window(reader, counter.window);

    point_stack TOP, BOT;
    std::vector<std::vector<int64_t>> cumulative(static_cast<size_t>(n));
    std::vector<int32_t> values(static_cast<size_t>(BH));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t start = columns[static_cast<size_t>(i)].first;
        const int32_t end = columns[static_cast<size_t>(i)].second;
        const int32_t E = start - Sx, F = end - Sx, G = (E + F) / 2;
        int32_t lean = 0;
        if (a > reseg_lean_angle) lean = round_half_up(std::tan((90.0 - a) * pi / 180.0) * (F - E + 1));
        std::vector<int64_t> &cum = cumulative[static_cast<size_t>(i)];
        cum.assign(static_cast<size_t>(BH), 0);
        int64_t acc = 0;
        for (int32_t y = Sy; y < Sy + BH; ++y) {
            const int32_t y_end = std::min(std::max(y - lean, Sy), Sy + BH - 1);
            const int32_t v = count_segment_pixels(counter, start, y, end, y_end);
            values[static_cast<size_t>(y - Sy)] = v;
            acc += v;
            cum[static_cast<size_t>(y - Sy)] = acc;
        }
        hist_splitter splitter;
        if (splitter.set_profile(values.data(), BH) < 0) continue;
        splitter.method = Hbar >= split_edges_alt_height ? splitter_edges_alt : splitter_edges;
        splitter.post_pass = splitter_per_pair;
        const int32_t k = splitter.split(min_size, max_size, typical);
        for (int32_t c = 0; c < k; ++c) {
            for (int32_t j = 0;; ++j) {
                const std::pair<int32_t, int32_t> seg = splitter.segment(c, j);
                if (seg.first < 0) break;
                const int32_t s = std::max(seg.first, 0), e = std::min(seg.second, BH - 1);
                if (longest_inner_zero_run(values.data(), s, e) >= reseg_max_zero_run) continue;
                add_unique(TOP, G, s, i + 1);
                add_unique(BOT, G, e, i + 1);
            }
        }
        splitter.release();
    }

    // 5. The old regions' points.
    for (int32_t k = 0; k < subset.count; ++k) {
        const region_item &r = subset.items[k];
        const int32_t m = (r.x0 + r.x1) / 2 - Sx;
        add_unique(TOP, m, r.y0 - Sy, -(k + 1));
        add_unique(BOT, m, r.y1 - Sy, -(k + 1));
    }

    // 6-7. The lines.
    reseg_line top, bottom;
    const plate_line &st = S->top_lines[0];
    const plate_line &sb = S->bottom_lines[0];
    bool use_slot = false;
    if (st.fitted && sb.fitted) {
        int32_t fits = 0;
        int64_t widths = 0;
        for (int32_t k = 0; k < subset.count; ++k) {
            const region_item &r = subset.items[k];
            if (line_distance(st, static_cast<float>(r.topmost.x), static_cast<float>(r.topmost.y)) <= B &&
                line_distance(sb, static_cast<float>(r.bottommost.x), static_cast<float>(r.bottommost.y)) <=
                    B) {
                ++fits;
                widths += r.x1 - r.x0 + 1;
            }
        }
        use_slot = widths >= BW / 2 || fits >= reseg_fit_count;
    }
    if (use_slot) {
        auto relative = [&](const plate_line &l) {
            reseg_line out;
            if (BW == 1 || l.slope == vertical_line_slope) {
                out.slope = vertical_line_slope;
                out.intercept = 0.0f;
                return out;
            }
            const float y0 = l.slope * Sx + l.intercept - Sy;
            const float y1 = l.slope * S->x_max + l.intercept - Sy;
            out.slope = (y1 - y0) / static_cast<float>(BW - 1);
            out.intercept = y0;
            return out;
        };
        top = relative(st);
        bottom = relative(sb);
    } else {
        top = fit_points(TOP, B);
        bottom = fit_points(BOT, B);
    }

    // 8. One region per column.
    region_subset fresh;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t start = columns[static_cast<size_t>(i)].first;
        const int32_t end = columns[static_cast<size_t>(i)].second;
        const int32_t E = start - Sx, F = end - Sx;
        int_point tp, bp;
        const bool ft = pick_line_point(tp, i + 1, TOP, top, 2.0f * B) == 1;
        const bool fb = pick_line_point(bp, i + 1, BOT, bottom, 2.0f * B) == 1;
        if (ft && fb) {
            const int32_t rt = tp.y, rb = bp.y;
            if (rt < 0 || rb >= BH || rt > rb) continue;
            const std::vector<int64_t> &cum = cumulative[static_cast<size_t>(i)];
            const int64_t ink64 =
                (cum[static_cast<size_t>(rb)] - (rt > 0 ? cum[static_cast<size_t>(rt - 1)] : 0)) *
                reseg_ink_percent / 100;
            const int32_t ink = static_cast<int32_t>(std::min<int64_t>(ink64, INT32_MAX));
            region_item r;
            r.value = 0;
            r.label = 0;
            r.class_code = class_reader_made;
            r.index = -1;
            r.x0 = start;
            r.x1 = end;
            r.y0 = rt + Sy;
            r.y1 = rb + Sy;
            if (ink < 1 || r.x0 < S->x_min || r.x1 > S->x_max || r.y0 < S->y_min || r.y1 > S->y_max) continue;
            r.pixel_count = ink;
            r.aspect_percent = static_cast<int16_t>(region_aspect_percent(&r, 0.5f));
            r.fill_percent = -1;
            const int32_t tx = tp.x;
            r.topmost = {tx + Sx, (is_vertical(top) ? rt : row_at(top, tx)) + Sy};
            r.bottommost = {tx + Sx, (is_vertical(bottom) ? rb : row_at(bottom, tx)) + Sy};
            r.leftmost = int_point{};
            r.rightmost = int_point{};
            fresh.append(r);
        } else {
            int32_t wx0 = std::max(start - rB, S->x_min), wx1 = std::min(end + rB, S->x_max);
            int32_t wy0 = std::max(row_at(top, E) + Sy - rB, S->y_min);
            int32_t wy1 = std::min(row_at(bottom, F) + Sy + rB, S->y_max);
            if (wx0 > wx1) std::swap(wx0, wx1);
            if (wy0 > wy1) std::swap(wy0, wy1);
            for (int32_t k = 0; k < subset.count; ++k) {
                const region_item &r = subset.items[k];
                if (r.x0 < wx0 || r.x1 > wx1 || r.y0 < wy0 || r.y1 > wy1) continue;
                if (distance_to(top, static_cast<float>(r.topmost.x - Sx),
                                static_cast<float>(r.topmost.y - Sy)) > 2.0f * B ||
                    distance_to(bottom, static_cast<float>(r.bottommost.x - Sx),
                                static_cast<float>(r.bottommost.y - Sy)) > 2.0f * B)
                    continue;
                fresh.append(r);
            }
        }
    }

    // 9. Old regions that a new region covers alone take its place.  Only a
    // single old region does: taking the first of several (each with a
    // corner in N) read two plates fewer of the 243 on the mixed-hard
    // development set, 147 against 145, and changed no other set.
    region_subset result;
    int32_t given = 0;
    for (int32_t q = 0; q < fresh.count; ++q) {
        const region_item &N = fresh.items[q];
        if (N.index >= 0) {
            result.append(N);
            continue;
        }
        int32_t found = -1, matches = 0;
        for (int32_t k = 0; k < subset.count; ++k) {
            const region_item &old = subset.items[k];
            if (!stands_for(old, N)) continue;
            bool elsewhere = false;
            for (int32_t o = 0; o < fresh.count && !elsewhere; ++o)
                if (o != q && reaches_into(old, fresh.items[o], rB)) elsewhere = true;
            if (elsewhere) continue;
            if (found < 0) found = k;
            ++matches;
        }
        if (matches != 1) {
            region_item made = N;
            made.index = reader.labels.region_count + given;
            ++given;
            result.append(made);
            continue;
        }
        region_item old = subset.items[found];
        const int32_t mid = (old.x0 + old.x1) / 2 - Sx;
        const int32_t own_shift = std::abs(old.topmost.y - old.y0) + std::abs(old.bottommost.y - old.y1);
        const int32_t line_shift =
            std::abs(old.y0 - (row_at(top, mid) + Sy)) + std::abs(old.y1 - (row_at(bottom, mid) + Sy));
        if (own_shift <
            line_shift - std::max(corner_shift_min, (old.y1 - old.y0 + 1) / corner_shift_divisor)) {
            old.class_code = class_reader_made;
            old.label = 0;
        }
        result.append(old);
    }

    // 10. Left to right over the candidate.
    result.sort_by_left();
    result.copy_to(subset);
    return subset.count;
}

}  // namespace anpr
