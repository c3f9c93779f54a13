// Two-line candidates: a text line joined with the line just below it.
//
// Operations
//   merge_collinear_subsets   pair lines, merge pairs that fit the first
//                             two-line row, type the rest, drop misfits
//   merge_into                add the other line's new items to a candidate
//   remove_subset             remove one candidate, the later ones move down
//
// Notes
//   1. "Within 1 of both min and max" is read as min - 1 <= n <= max + 1.
//   2. When the partner precedes the line, the line's index drops by one on
//      removal; the walk goes on after the line's new index.
//   3. The lines of a candidate are derived when needed from its current
//      extreme items, so a removal never leaves a stale line behind.
//   4. A line left without a partner is a one-line plate candidate (type 0)
//      when its row is a one-line plate row, else a digit-group candidate
//      (type 4).
//      Typing it as a two-line candidate had the reader look for two text
//      rows in a crop that holds one, and every one-line plate was lost as
//      soon as a two-line layout was added.  A line alone in its pass is
//      typed the same way, so one chain more or less in a picture does not
//      change how the others are read.
#include <algorithm>
#include <cmath>

#include "detect/plate_extractor.h"
#include "imgproc/numeric_helpers.h"

namespace anpr {

namespace {

constexpr float max_facing_slope_diff = 0.1f;

struct line_end {
    bool exists = false;
    int32_t x = 0;
    int32_t y = 0;
};

struct candidate_lines {
    plate_line top;
    plate_line bottom;
    int32_t left = 0;   // left edge of the leftmost item
    int32_t right = 0;  // right edge of the rightmost item
};

candidate_lines lines_of(region_subset &s) {
    candidate_lines c;
    update_extremes(s);
    const region_item &l = s.items[s.leftmost];
    const region_item &r = s.items[s.rightmost];
    c.top = line_through(l.topmost.x, l.topmost.y, r.topmost.x, r.topmost.y);
    c.bottom = line_through(l.bottommost.x, l.bottommost.y, r.bottommost.x, r.bottommost.y);
    c.left = l.x0;
    c.right = r.x1;
    return c;
}

// The two ends of a line inside a box (x-min, x-max, y-min, y-max).
void line_ends(const plate_line &line, const int32_t box[4], line_end &first, line_end &second) {
    line_end right, left, top, bottom;
    if (line.slope == vertical_line_slope) {
        const int32_t x = static_cast<int32_t>(line.intercept);
        if (x >= box[0] && x <= box[1]) {
            top = {true, x, box[2]};
            bottom = {true, x, box[3]};
        }
    } else {
        const int32_t yr = line_y(line, box[1]);
        if (yr >= box[2] && yr <= box[3]) right = {true, box[1], yr};
        const int32_t yl = line_y(line, box[0]);
        if (yl >= box[2] && yl <= box[3]) left = {true, box[0], yl};
        if (line.slope != 0.0f) {
            const int32_t xt = round_half_up((box[2] - line.intercept) / line.slope);
            if (xt >= box[0] && xt <= box[1]) top = {true, xt, box[2]};
            const int32_t xb = round_half_up((box[3] - line.intercept) / line.slope);
            if (xb >= box[0] && xb <= box[1]) bottom = {true, xb, box[3]};
        }
    }
    if (line.slope == 0.0f) {
        first = left;
        second = right;
    } else if (right.exists) {
        first = right;
        second = top.exists ? top : left.exists ? left : bottom;
    } else if (top.exists) {
        first = top;
        second = left.exists ? left : bottom;
    } else {
        first = left;
        second = bottom;
    }
}

bool within(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

// Whether row r of the table is a row of one-line plates.
bool one_line_plate_row(const char_count_table &t, int32_t r) {
    if (r < 0 || r >= std::min(t.row_count, char_count_max_rows)) return false;
    return t.rows[r].kind == char_count_row_plate && t.rows[r].line_count == 1;
}

}  // namespace

void merge_into(region_subset &target, const region_subset &source) {
    const int32_t old_count = target.count;
    for (int32_t k = 0; k < source.count; ++k) {
        const region_item &it = source.items[k];
        bool held = false;
        for (int32_t j = 0; j < old_count && !held; ++j) held = target.items[j].index == it.index;
        if (!held && !target.append_raw(it)) break;
    }
    if (source.count > 0) {
        if (target.x_min == -1 || (source.x_min != -1 && source.x_min < target.x_min))
            target.x_min = source.x_min;
        if (source.x_max > target.x_max) target.x_max = source.x_max;
        if (target.y_min == -1 || (source.y_min != -1 && source.y_min < target.y_min))
            target.y_min = source.y_min;
        if (source.y_max > target.y_max) target.y_max = source.y_max;
    }
    mean_height(target);
    mean_width(target);
    target.regularity = std::max(target.regularity, source.regularity);
}

void remove_subset(region_subset_set &set, int32_t index) {
    set.remove(index);
}

int32_t merge_collinear_subsets(plate_extractor &extractor, region_subset_set &set) {
    const char_count_table &t = extractor.schema_set;
    for (int32_t k = 0; k < set.count; ++k) mean_height(set.subsets[k]);

    for (int32_t si = 0; si < set.count; ++si) {
        region_subset &s = set.subsets[si];
        if (s.type == candidate_two_line || s.count == 0) continue;
        const candidate_lines sl = lines_of(s);
        int32_t partner = -1;
        int32_t best_gap = 0;
        for (int32_t ii = 0; ii < set.count; ++ii) {
            if (ii == si) continue;
            region_subset &c = set.subsets[ii];
            if (c.type == candidate_two_line || c.count == 0) continue;
            const candidate_lines cl = lines_of(c);
            if (std::fabs(cl.top.slope - sl.bottom.slope) > max_facing_slope_diff) continue;
            if (!within(sl.left, cl.left, cl.right) && !within(sl.right, cl.left, cl.right)) continue;
            int32_t b1[4], m1[4], b2[4], m2[4];
            bounds(s, b1, m1);
            bounds(c, b2, m2);
            const int32_t box[4] = {std::min(b1[0], b2[0]), std::max(b1[1], b2[1]), std::min(b1[2], b2[2]),
                                    std::max(b1[3], b2[3])};
            line_end s1, s2, c1, c2;
            line_ends(sl.bottom, box, s1, s2);
            line_ends(cl.top, box, c1, c2);
            if (!s1.exists || !s2.exists || !c1.exists || !c2.exists) continue;
            if (!(s1.y < c1.y && s2.y < c2.y)) continue;
            const int32_t gap = c2.y - s2.y;
            if (gap > s.mean_height / 2 + 1 || gap > c.mean_height / 2 + 1) continue;
            if (partner < 0 || (best_gap > 0 && gap < best_gap)) {
                partner = ii;
                best_gap = gap;
            }
        }
        if (partner < 0) {
            s.type = one_line_plate_row(t, s.schema_row) ? candidate_one_line : candidate_digit_group;
            continue;
        }
        const char_count_row *row = nullptr;
        for (int32_t r = 0; r < std::min(t.row_count, char_count_max_rows) && row == nullptr; ++r) {
            if (t.rows[r].kind == char_count_row_plate && t.rows[r].line_count >= 2) row = &t.rows[r];
        }
        const region_subset &p = set.subsets[partner];
        if (row == nullptr || !within(s.count, row->min_chars[0] - 1, row->max_chars[0] + 1) ||
            !within(p.count, row->min_chars[1] - 1, row->max_chars[1] + 1))
            continue;  // no merge: s keeps its type
        merge_into(s, p);
        s.type = candidate_two_line;
        remove_subset(set, partner);
        if (partner < si) --si;
    }
    for (int32_t k = 0; k < set.count;) {
        region_subset &s = set.subsets[k];
        if (s.type == candidate_text_line && (s.count < t.min_chars_1 || s.count > t.max_chars_1)) {
            remove_subset(set, k);
        } else {
            ++k;
        }
    }
    for (int32_t k = 0; k < set.count; ++k) set.subsets[k].candidate_index = k;
    return set.count;
}

}  // namespace anpr
