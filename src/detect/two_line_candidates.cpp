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
//      items, so a removal never leaves a stale line behind.
//   4. A line left without a partner is a one-line plate candidate (type 0)
//      when its row is a one-line plate row, else a digit-group candidate
//      (type 4).  Typing it as a two-line candidate had the reader look for
//      two text rows in a crop that holds one, and every one-line plate was
//      lost as soon as a two-line layout was added.  A line alone in its
//      pass is typed the same way, so one chain more or less in a picture
//      does not change how the others are read.
//   5. Two lines are paired by their characters, not by their end items.
//      The short line of a two-line plate (two letters over five digits)
//      carries the plate's marks at its ends: the national band on the left,
//      an emblem or a sticker on the right, half or one and a half times the
//      letters' height.  Lines drawn through those end items run through
//      the marks, tilt, and overhang the other line, and no pair was ever
//      found.  So each line is reduced to its core: the items near the
//      reference height (near_height), the median item height of the line
//      with more items.  The facing lines pass
//      through the leftmost and rightmost core items; a line of fewer than
//      core_slope_items core items has no reliable slope of its own and
//      takes the other line's slope through the mean of its core points (the
//      slope test is then left out); the narrower core's centre must lie in
//      the wider core's span; the gap is measured at that centre; and the
//      counts checked against the row are the core counts.  The pair's
//      items are merged whole: the reader regroups the crop itself.
//   6. A pairing must never cost a one-line plate its reading: a line that
//      fits a one-line plate row and is merged as the lower line of a pair
//      stays in the set as a one-line candidate of its own (a one-line plate
//      with a sticker or a dealer's mark above it is then still read as
//      one line).  With that safety, the lower line may hold two items more
//      than the row's largest count (within 1 elsewhere): dark shapes of
//      the plate holder or the bumper at the height of the characters join
//      the lower line's chain beside the plate.
#include <algorithm>
#include <cmath>
#include <vector>

#include "detect/plate_extractor.h"
#include "imgproc/numeric_helpers.h"

namespace anpr {

namespace {

constexpr float max_facing_slope_diff = 0.1f;
// A line needs this many core items for a slope of its own.
constexpr int32_t core_slope_items = 3;
// The lower line may hold this many items more than the row's largest count
// (note 6).
constexpr int32_t partner_surplus = 2;

// A text line reduced to its characters (note 5).
struct line_core {
    std::vector<int32_t> items;  // positions in the subset
    int32_t left = 0, right = 0;
    int32_t mean_height = 0;
    plate_line top, bottom;
    bool own_slope = false;
};

line_core core_of(const region_subset &s, int32_t reference) {
    line_core c;
    int64_t height_sum = 0;
    int32_t lo = -1, hi = -1;
    for (int32_t k = 0; k < s.count; ++k) {
        const region_item &it = s.items[k];
        if (!near_height(it, reference)) continue;
        c.items.push_back(k);
        height_sum += it.y1 - it.y0 + 1;
        if (lo < 0 || it.x0 < s.items[lo].x0) lo = k;
        if (hi < 0 || it.x1 > s.items[hi].x1) hi = k;
    }
    if (c.items.empty()) return c;
    c.mean_height = static_cast<int32_t>(height_sum / static_cast<int64_t>(c.items.size()));
    const region_item &l = s.items[lo];
    const region_item &r = s.items[hi];
    c.left = l.x0;
    c.right = r.x1;
    c.own_slope = static_cast<int32_t>(c.items.size()) >= core_slope_items;
    c.top = line_through(l.topmost.x, l.topmost.y, r.topmost.x, r.topmost.y);
    c.bottom = line_through(l.bottommost.x, l.bottommost.y, r.bottommost.x, r.bottommost.y);
    return c;
}

// Lays the core's lines at `slope` through the mean of its core points.
void take_slope(line_core &c, const region_subset &s, float slope) {
    double tx = 0, ty = 0, bx = 0, by = 0;
    for (int32_t k : c.items) {
        tx += s.items[k].topmost.x;
        ty += s.items[k].topmost.y;
        bx += s.items[k].bottommost.x;
        by += s.items[k].bottommost.y;
    }
    const double n = static_cast<double>(c.items.size());
    c.top = {true, slope, static_cast<float>(ty / n - slope * tx / n)};
    c.bottom = {true, slope, static_cast<float>(by / n - slope * bx / n)};
}

// The gap from the upper core's bottom line down to the lower core's top
// line at the narrower core's centre, when the two lines face each other
// (note 5); -1 otherwise.
int32_t facing_gap(const region_subset &upper, const region_subset &lower) {
    const int32_t reference = median_item_height(upper.count >= lower.count ? upper : lower);
    line_core u = core_of(upper, reference);
    line_core d = core_of(lower, reference);
    if (u.items.empty() || d.items.empty()) return -1;
    if (u.own_slope && d.own_slope) {
        if (std::fabs(d.top.slope - u.bottom.slope) > max_facing_slope_diff) return -1;
    } else if (u.own_slope) {
        take_slope(d, lower, u.bottom.slope);
    } else if (d.own_slope) {
        take_slope(u, upper, d.top.slope);
    } else {
        take_slope(u, upper, 0.0f);
        take_slope(d, lower, 0.0f);
    }
    if (u.top.slope == vertical_line_slope || d.top.slope == vertical_line_slope) return -1;
    const bool upper_narrower = u.right - u.left <= d.right - d.left;
    const line_core &narrow = upper_narrower ? u : d;
    const line_core &wide = upper_narrower ? d : u;
    const int32_t centre = (narrow.left + narrow.right) / 2;
    if (centre < wide.left || centre > wide.right) return -1;
    const int32_t gap = line_y(d.top, centre) - line_y(u.bottom, centre);
    if (gap <= 0 || gap > u.mean_height / 2 + 1 || gap > d.mean_height / 2 + 1) return -1;
    return gap;
}

// The core counts of two facing lines.
void core_counts(const region_subset &upper, const region_subset &lower, int32_t &nu, int32_t &nd) {
    const int32_t reference = median_item_height(upper.count >= lower.count ? upper : lower);
    nu = static_cast<int32_t>(core_of(upper, reference).items.size());
    nd = static_cast<int32_t>(core_of(lower, reference).items.size());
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
        int32_t partner = -1;
        int32_t best_gap = 0;
        for (int32_t ii = 0; ii < set.count; ++ii) {
            if (ii == si) continue;
            const region_subset &c = set.subsets[ii];
            if (c.type == candidate_two_line || c.count == 0) continue;
            const int32_t gap = facing_gap(s, c);
            if (gap < 0) continue;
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
        int32_t ns = 0, np = 0;
        core_counts(s, set.subsets[partner], ns, np);
        if (row == nullptr || !within(ns, row->min_chars[0] - 1, row->max_chars[0] + 1) ||
            !within(np, row->min_chars[1] - 1, row->max_chars[1] + partner_surplus))
            continue;  // no merge: s keeps its type
        // The partner stays as a one-line candidate of its own when it fits
        // a one-line plate (note 6); otherwise it is read only as a part.
        region_subset &p = set.subsets[partner];
        const bool keep_partner = one_line_plate_row(t, p.schema_row);
        merge_into(s, p);
        s.type = candidate_two_line;
        if (keep_partner) {
            p.type = candidate_one_line;
        } else {
            remove_subset(set, partner);
            if (partner < si) --si;
        }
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
