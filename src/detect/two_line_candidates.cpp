// Two-line candidates: a text line joined with the line just below it.
//
// Operations
//   merge_collinear_subsets   pair lines, merge pairs that fit the first
//                             two-line row, type the rest, drop misfits
//   pair_lines_of_passes      pair lines that different passes found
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
//      does not change how the others are read; and so is a line whose
//      partner does not fit the row's counts.  Such a line used to keep its
//      text-line type and be removed when its count fitted no one-line
//      plate, and the upper line of a plate whose lower line one pass had
//      found in pieces was gone before another pass could pair it whole
//      (note 8).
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
//      than the row's largest count (within 1 below): dark shapes of the
//      plate holder or the bumper at the height of the characters join the
//      lower line's chain beside the plate.  So may the upper line: at small
//      sizes the national band's marks and the emblem beside its two
//      letters are as high as the letters and join its chain; the reader
//      fits the layout to the characters and leaves them out.  And the
//      lower line may hold one item fewer than the row's smallest count less
//      1: at small sizes its characters touch the plate's frame (the edge of
//      the upper half, the bands) and merge with it, and its chain misses
//      them; the reader's probes find them between the characters it has.
//   7. At small sizes the narrow gaps of a two-line plate's lower line close
//      and its characters run together into pairs and triples: five digits
//      become two or three items.  A line with too few items for the row is
//      then counted by its width: the characters its core spans at the
//      pitch of the other line, when that line's items are single
//      characters (their widths close to their median).
//   8. Each pass pairs the lines it found, but a pass may find one line of a
//      plate and another pass the other (the lower line's narrow gaps close
//      at one threshold and open at the next).  So once the passes are
//      merged their lines are paired once more: a new pair is added beside
//      the lines, and lines already held by a pair are not paired again.
//      Digit groups of the round-sign row never take part in a pair.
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
// Either line may hold this many items more than the row's largest count
// (note 6).
constexpr int32_t partner_surplus = 2;
// A character's pitch (its width and the gap after it) in character heights.
constexpr float char_pitch_heights = 0.6f;
// The items of a line of single characters are this close to their median
// width (note 7).
constexpr float regular_width_share = 0.5f;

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

// The character pitch and width of a core whose items are single
// characters: at least two items, every width within the share
// regular_width_share of the median width.  False when the core is not so.
bool regular_pitch(const line_core &c, const region_subset &s, float &pitch, float &width) {
    const int32_t k = static_cast<int32_t>(c.items.size());
    if (k < 2) return false;
    std::vector<int32_t> w;
    for (int32_t i : c.items) w.push_back(s.items[i].x1 - s.items[i].x0 + 1);
    std::vector<int32_t> sorted = w;
    std::nth_element(sorted.begin(), sorted.begin() + k / 2, sorted.end());
    const float median = static_cast<float>(sorted[static_cast<size_t>(k / 2)]);
    for (int32_t v : w)
        if (std::fabs(static_cast<float>(v) - median) > regular_width_share * median) return false;
    float first = 0, last = 0;
    bool any = false;
    for (int32_t i : c.items) {
        const float centre = (s.items[i].x0 + s.items[i].x1) * 0.5f;
        first = any ? std::min(first, centre) : centre;
        last = any ? std::max(last, centre) : centre;
        any = true;
    }
    pitch = (last - first) / static_cast<float>(k - 1);
    width = median;
    return pitch > 0.0f;
}

// The number of characters a core spans at a pitch and width.
int32_t spanned_chars(const line_core &c, float pitch, float width) {
    return static_cast<int32_t>(std::lround((static_cast<float>(c.right - c.left + 1) - width) / pitch)) + 1;
}

// The character counts of two facing lines (note 7): their core counts, or
// for a line with fewer than `least` core items the characters its core
// spans at the other line's pitch, when that line's items are regular.
void core_counts(const region_subset &upper, const region_subset &lower, const int32_t least[2], int32_t &nu,
                 int32_t &nd) {
    const int32_t reference = median_item_height(upper.count >= lower.count ? upper : lower);
    const line_core u = core_of(upper, reference), d = core_of(lower, reference);
    nu = static_cast<int32_t>(u.items.size());
    nd = static_cast<int32_t>(d.items.size());
    float pitch = 0, width = 0;
    if (nu < least[0] && !d.items.empty() && !u.items.empty() && regular_pitch(d, lower, pitch, width))
        nu = std::max(nu, spanned_chars(u, pitch, width));
    else if (nd < least[1] && !d.items.empty() && regular_pitch(u, upper, pitch, width))
        nd = std::max(nd, spanned_chars(d, pitch, width));
}

bool within(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

// Widens a pair's box by a quarter of its mean height on every side (not
// past the image's top or left edge; the reader clips the others): the
// characters of a two-line plate reach the edges of its lines' boxes, and
// the reader's crop needs some plate around them.  When the lower line holds
// fewer characters than the row wants, the missing ones lie beside it (its
// end characters merged with the plate's frame), so the box widens by a
// character pitch per missing character on both sides.
void add_margin(region_subset &pair, int32_t missing) {
    const int32_t m = std::max(pair.mean_height / 4, 1);
    const int32_t side = m + std::max(missing, 0) * round_half_up(char_pitch_heights * pair.mean_height);
    pair.x_min = std::max(pair.x_min - side, 0);
    pair.y_min = std::max(pair.y_min - m, 0);
    pair.x_max += side;
    pair.y_max += m;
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

namespace {

// Whether a candidate is a text line that may take part in a pair: not a
// pair already, and of a plate row (a digit group of the round-sign row is
// never a plate's line).
bool pairable(const char_count_table &t, const region_subset &s) {
    if (s.type == candidate_two_line || s.count == 0) return false;
    const int32_t r = s.schema_row;
    return r < 0 || r >= std::min(t.row_count, char_count_max_rows) || t.rows[r].kind == char_count_row_plate;
}

bool boxes_overlap(const region_subset &a, const region_subset &b) {
    return !(a.x_max < b.x_min || b.x_max < a.x_min || a.y_max < b.y_min || b.y_max < a.y_min);
}

// Whether a two-line candidate of the set already holds both lines.
bool paired_before(const region_subset_set &set, const region_subset &a, const region_subset &b) {
    for (int32_t k = 0; k < set.count; ++k) {
        const region_subset &c = set.subsets[k];
        if (c.type == candidate_two_line && boxes_overlap(c, a) && boxes_overlap(c, b)) return true;
    }
    return false;
}

// Pairs the lines of the set (notes 5 to 8); `again` for lines of passes
// already merged, which are typed already and may be held by a pair.
void pair_lines(const char_count_table &t, region_subset_set &set, bool again) {
    const char_count_row *row = nullptr;
    for (int32_t r = 0; r < std::min(t.row_count, char_count_max_rows) && row == nullptr; ++r)
        if (t.rows[r].kind == char_count_row_plate && t.rows[r].line_count >= 2) row = &t.rows[r];
    for (int32_t si = 0; si < set.count; ++si) {
        region_subset &s = set.subsets[si];
        if (!pairable(t, s)) continue;
        int32_t partner = -1;
        int32_t best_gap = 0;
        for (int32_t ii = 0; ii < set.count; ++ii) {
            if (ii == si) continue;
            const region_subset &c = set.subsets[ii];
            if (!pairable(t, c)) continue;
            if (again && paired_before(set, s, c)) continue;
            const int32_t gap = facing_gap(s, c);
            if (gap < 0) continue;
            if (partner < 0 || (best_gap > 0 && gap < best_gap)) {
                partner = ii;
                best_gap = gap;
            }
        }
        int32_t ns = 0, np = 0;
        const int32_t least[2] = {row ? row->min_chars[0] - 1 : 0, row ? row->min_chars[1] - 1 : 0};
        if (partner >= 0) core_counts(s, set.subsets[partner], least, ns, np);
        if (partner < 0 || row == nullptr ||
            !within(ns, row->min_chars[0] - 1, row->max_chars[0] + partner_surplus) ||
            !within(np, row->min_chars[1] - 2, row->max_chars[1] + partner_surplus)) {
            // No pair: the line is typed by its row (note 4).
            if (!again)
                s.type = one_line_plate_row(t, s.schema_row) ? candidate_one_line : candidate_digit_group;
            continue;
        }
        // The partner stays as a one-line candidate of its own when it fits
        // a one-line plate (note 6); otherwise it is read only as a part.
        region_subset &p = set.subsets[partner];
        const bool keep_partner = one_line_plate_row(t, p.schema_row);
        if (again) {
            // Lines of earlier passes stay as they were; the pair is new.
            region_subset pair;
            s.copy_to(pair);
            merge_into(pair, p);
            pair.type = candidate_two_line;
            add_margin(pair, row->min_chars[1] - np);
            set.append_copy(pair);
            continue;
        }
        merge_into(s, p);
        s.type = candidate_two_line;
        add_margin(s, row->min_chars[1] - np);
        if (keep_partner) {
            p.type = candidate_one_line;
        } else {
            remove_subset(set, partner);
            if (partner < si) --si;
        }
    }
}

}  // namespace

bool multi_line_table(const char_count_table &table) {
    for (int32_t r = 0; r < std::min(table.row_count, char_count_max_rows); ++r)
        if (table.rows[r].line_count > 1) return true;
    return false;
}

int32_t pair_lines_of_passes(plate_extractor &extractor, region_subset_set &set) {
    pair_lines(extractor.schema_set, set, true);
    for (int32_t k = 0; k < set.count; ++k) set.subsets[k].candidate_index = k;
    return set.count;
}

int32_t merge_collinear_subsets(plate_extractor &extractor, region_subset_set &set) {
    const char_count_table &t = extractor.schema_set;
    for (int32_t k = 0; k < set.count; ++k) mean_height(set.subsets[k]);
    pair_lines(t, set, false);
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
