// Detached character pieces and the refit of a plate line.
//
// Operations
//   piece_search_limits   tol = round(H / 15) in 1..3, s = round(H) / 15,
//                         d = s + 1
//   refit_plate_lines     search, test and merge pieces; refit one line
//
// Notes
//   1. The character heights that give H are measured from each position's
//      own text line (the first line for a one-line plate), so the positions
//      of a second row are not measured against the first row's line.
//   2. A position whose text line has no fitted top or bottom line is not
//      searched: "short of the line" means nothing without the line.
//   3. The search walks from the line towards the character for at most d
//      rows to find the character's own ink, then d rows beyond that ink
//      (columns x - 1 .. x + 1) for ink of another kept region.
//   4. After a merge the box is the union of the position's box and the
//      piece's box; the merge is refused when the piece widens the box to
//      less than G columns from a neighbouring position.
#include "reading/detached_pieces.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "detect/region_class_anpr.h"
#include "imgproc/inline_stacks.h"
#include "imgproc/numeric_helpers.h"
#include "imgproc/ransac.h"
#include "reading/char_localisation.h"

namespace anpr {

piece_limits piece_search_limits(float mean_height) {
    piece_limits p;
    p.tol = std::min(std::max(round_half_up(mean_height / refit_tol_divisor), refit_tol_min), refit_tol_max);
    p.s = round_half_up(mean_height) / refit_step_divisor;
    if (p.s < 0) p.s = 0;
    p.d = p.s + 1;
    return p;
}

namespace {

struct position_points {
    int_point top, bottom, left, right;
};

int32_t line_of(const char_loc &c, int32_t lines) {
    return clamp_text_line(c.line_index, lines);
}

float point_distance(const plate_line &line, const int_point &p) {
    return line_distance(line, static_cast<float>(p.x), static_cast<float>(p.y));
}

// Walks from the line towards the character; the row of the character's
// first own pixel, or INT32_MIN when none.
int32_t find_char_ink(const plate_recognizer &r, int32_t x, int32_t y0, int32_t step, int32_t limit,
                      int32_t y_lo, int32_t y_hi, int32_t own) {
    for (int32_t y = y0; y != limit && y > y_lo && y < y_hi; y += step) {
        if (!is_ink(r, x, y)) continue;
        if (own < 0 || label_at(r.labels, x, y) == own) return y;
    }
    return INT32_MIN;
}

}  // namespace

int32_t refit_plate_lines(plate_recognizer &reader) {
    plate_result *S = reader.slot;
    const int32_t n = reader.char_count;
    if (S == nullptr || reader.crop == nullptr || n <= 0 || n > refit_max_positions) return 0;
    const int32_t lines = S->plate_type == 2 ? 2 : 1;
    const label_map &lm = reader.labels;

    // 2. The four points of every position.
    std::vector<position_points> pts(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const char_loc &c = reader.chars[static_cast<size_t>(i)];
        position_points &p = pts[static_cast<size_t>(i)];
        const region_item *reg = c.region_index >= 0 ? map_region(reader, c.region_index) : nullptr;
        if (reg != nullptr) {
            p.top = reg->topmost;
            p.bottom = reg->bottommost;
            p.left = reg->leftmost;
            p.right = reg->rightmost;
        } else {
            const int32_t mid = (c.x_min + c.x_max) / 2;
            p.top = {mid, c.y_min};
            p.bottom = {mid, c.y_max};
            p.left = c.corners[0].x >= 0 ? c.corners[0] : int_point{c.x_min, c.y_min};
            p.right = c.corners[3].x >= 0 ? c.corners[3] : int_point{c.x_max, c.y_max};
        }
    }

    // 3. Mean character height and the search limits.
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const plate_line &t = S->top_lines[line_of(reader.chars[static_cast<size_t>(i)], lines)];
        sum += std::trunc(point_distance(t, pts[static_cast<size_t>(i)].bottom));
    }
    const float Hm = static_cast<float>(sum / n);
    const piece_limits lim = piece_search_limits(Hm);
    const int32_t d = lim.d;
    const float W = reader.char_width;
    const float G = reader.char_gap > 0.0f ? reader.char_gap : 0.0f;

    bool tops_changed = false, bottoms_changed = false;
    int32_t merged = 0;
    for (int32_t i = 0; i < n; ++i) {
        char_loc &c = reader.chars[static_cast<size_t>(i)];
        if (c.kind != char_loc_single) continue;
        position_points &P = pts[static_cast<size_t>(i)];
        const int32_t k = line_of(c, lines);
        const plate_line &t = S->top_lines[k];
        const plate_line &u = S->bottom_lines[k];
        if (!t.fitted || !u.fitted) continue;
        const bool short_top = line_row(t, P.top.x) + lim.tol <= P.top.y;
        const bool short_bottom = P.bottom.y <= line_row(u, P.bottom.x) - lim.tol;
        if (!short_top && !short_bottom) continue;

        const region_item *own_reg = c.region_index >= 0 ? map_region(reader, c.region_index) : nullptr;
        const int32_t own = own_reg != nullptr ? own_reg->label : -1;
        const int32_t y_lo = std::max(c.y_min - d, S->y_min);
        const int32_t y_hi = std::min(c.y_max + d, S->y_max);
        const int32_t cx0 = std::max(c.x_min - 1, lm.x0);
        const int32_t cx1 = std::min(c.x_max + 1, lm.x1);

        int_stack found;
        for (int32_t x = cx0; x <= cx1; ++x) {
            for (int32_t side = 0; side < 2; ++side) {
                const bool above = side == 0;
                if (above ? !short_top : !short_bottom) continue;
                const int32_t step = above ? 1 : -1;  // towards the character
                const int32_t y0 = line_row(above ? t : u, x);
                if (y0 == vertical_line_row) continue;
                const int32_t limit = std::min(std::max(y0 + step * d, y_lo), y_hi);
                const int32_t yc = find_char_ink(reader, x, y0, step, limit, y_lo, y_hi, own);
                if (yc == INT32_MIN) continue;
                const int32_t start = std::min(std::max(yc - step, y_lo), y_hi);
                const int32_t outer = std::min(std::max(start - step * d, y_lo), y_hi);
                bool done = false;
                for (int32_t y = start; !done; y -= step) {
                    for (int32_t dx = -1; dx <= 1 && !done; ++dx) {
                        const int32_t xx = x + dx;
                        if (xx < cx0 || xx > cx1 || !is_ink(reader, xx, y)) continue;
                        const int32_t label = label_at(lm, xx, y);
                        if (label == 0 || label == own) continue;
                        const int32_t r = region_of_label(lm, label);
                        if (r < 0) continue;
                        found.push(above ? -(r + 1) : (r + 1), true);
                        done = true;
                    }
                    if (y == outer) break;
                }
            }
        }
        if (found.count == 0 || found.count > refit_max_pieces) continue;

        for (int32_t f = 0; f < found.count; ++f) {
            const bool above = found.items[f] < 0;
            const int32_t r = (above ? -found.items[f] : found.items[f]) - 1;
            const region_item *piece = map_region(reader, r);
            if (piece == nullptr) continue;
            const int_point Pp = above ? piece->topmost : piece->bottommost;
            const plate_line &side_line = above ? t : u;
            const plate_line &opposite = above ? u : t;
            bool bad = false;
            if (point_distance(side_line, Pp) > static_cast<float>(d)) {
                bad = true;
                if (std::fabs(point_distance(opposite, Pp) - Hm) < reader.char_tolerance) {
                    point_stack set;
                    for (int32_t j = 0; j < n; ++j) {
                        const int_point q = j == i ? Pp
                                                   : (above ? pts[static_cast<size_t>(j)].top
                                                            : pts[static_cast<size_t>(j)].bottom);
                        if (set.find(q.x, q.y) < 0) set.append(q.x, q.y, 0, true);
                    }
                    float a = 0.0f, b = 0.0f;
                    int32_t vertical = -1;
                    const float err =
                        fit_line_least_squares(set.points, set.count, &a, &b, &vertical, nullptr);
                    if (err < ransac_no_line_error && vertical == 0) {
                        plate_line fit{true, a, b};
                        bad = false;
                        for (int32_t j = 0; j < set.count; ++j)
                            if (!(point_distance(fit, set.points[j]) < reader.char_tolerance)) bad = true;
                    }
                }
            }
            if (bad) continue;
            if (static_cast<float>(piece->x1 - piece->x0 + 1) > refit_piece_width_factor * W) continue;
            const int32_t cls = piece->class_code;
            if (cls != class_char_like && cls != class_other && cls != class_lone_char) continue;
            if (piece->pixel_count > c.accepted_pixels) continue;
            // Neighbour test: the widened box must keep G columns from the
            // positions on either side.
            if (i > 0 && piece->x0 < c.x_min &&
                static_cast<float>(piece->x0 - pts[static_cast<size_t>(i - 1)].right.x) < G)
                continue;
            if (i < n - 1 && piece->x1 > c.x_max &&
                static_cast<float>(pts[static_cast<size_t>(i + 1)].left.x - piece->x1) < G)
                continue;

            if (above && Pp.y < P.top.y) {
                P.top = Pp;
                tops_changed = true;
            }
            if (!above && Pp.y > P.bottom.y) {
                P.bottom = Pp;
                bottoms_changed = true;
            }
            if (std::find(c.attached.begin(), c.attached.end(), r) == c.attached.end())
                c.attached.push_back(r);
            c.confidence = c.confidence * refit_confidence_percent / 100;
            c.x_min = std::min(c.x_min, piece->x0);
            c.x_max = std::max(c.x_max, piece->x1);
            c.kind =
                static_cast<float>(c.x_max - c.x_min + 1) > W ? char_loc_assembled : char_loc_outreaching;
            c.y_min = std::min(c.y_min, piece->y0);
            c.y_max = std::max(c.y_max, piece->y1);
            ++merged;
        }
    }

    // 5. Refit the one line whose points moved.
    if (tops_changed == bottoms_changed) return merged;
    const int32_t k = line_of(reader.chars[0], lines);
    plate_line &t = S->top_lines[k];
    plate_line &u = S->bottom_lines[k];
    std::vector<int_point> points(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        points[static_cast<size_t>(i)] =
            tops_changed ? pts[static_cast<size_t>(i)].top : pts[static_cast<size_t>(i)].bottom;
    ransac_line job(n, points.data());
    job.max_iterations = -1;
    job.min_gap = -1;
    job.mode = ransac_mode_random;
    job.inlier_distance = static_cast<float>(lim.s);
    job.stop_ratio = refit_stop_ratio;
    const bool found = ransac_fit_line(&job);
    if (!found || job.vertical != 0) return merged;
    const float a = job.slope;
    if (tops_changed) {
        if (std::fabs(a - u.slope) < std::fabs(t.slope - u.slope)) t = plate_line{true, a, job.intercept};
    } else {
        if (std::fabs(a - t.slope) < std::fabs(t.slope - u.slope)) u = plate_line{true, a, job.intercept};
    }
    return merged;
}

}  // namespace anpr
