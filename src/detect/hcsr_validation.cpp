// Validation of a character chain and the fit of its text lines.
//
// Operations
//   update_extremes        indices of the extreme items (first wins ties)
//   find_schema_row        the first table row whose bounds admit n characters
//   fit_char_lines         top and bottom lines through pairs of items, the
//                          pair with most items on its lines wins
//   validate_hcsr          fit, row, angle, clean-up, digit group, widening
//   widen_candidate        take in characters the chain missed at both ends
//   search_missing_chars   does the stretch beyond an end look like text?
//   line_y                 a line's y at a column
//
// Notes
//   1. After the kept items are sorted by left edge their extreme indices are
//      recomputed: the widening reads the leftmost and rightmost items, and
//      the sort alone leaves the indices naming other items.
//   2. The pair search tries at most 99 pairs, so the fit costs O(99 n).
//   3. The flags grow with the subset (no 400-item limit).
//   4. search_missing_chars walks at least one column or reports false; an
//      end column outside the image is clamped.
//   5. A line of two or three items (the short line of a two-line plate) is
//      fitted through points a few columns apart: the lowest point of an
//      "M" is its right leg, that of an "A" its left leg, four columns on.
//      A point's row is only good to a pixel or so, and over four columns
//      that tilts the line by a quarter radian, three times the 0.085 the
//      top and bottom lines may differ by.  For such lines the limit grows
//      by the angle that jitter makes over the points' distances; longer
//      lines keep 0.085.
//   6. A plate row admits a count within the set's bounds for its line (the
//      plate layouts' counts widened by the clamps, so a chain that missed
//      or gained a character is still a candidate); the round-sign row
//      admits its own two or three digits.  Held to the one-line plate
//      bounds (at least 5) the sign row, the last of the table, admitted
//      nothing and no digit group ever became a sign candidate.
//   7. A digit group is dark on light: the digits of a speed disc are ink,
//      and a group of light regions is the holes of its 0s (two 0s of a
//      100 give a neat pair), which the sign reader, reading ink, cannot
//      read and whose candidate could take the place of the digits' own in
//      the merge of passes.
//   8. A sign-row group of three that fails the digit test and is no "1"
//      beside two touching digits may be two digits and a piece of the
//      disc's red ring chained at one end (the ring's inner edge is as high
//      as the digits beside it): the pair without one end item is taken
//      when it passes the test, the pair of closer widths when both do.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "detect/digit_group.h"
#include "detect/plate_extractor.h"
#include "imgproc/numeric_helpers.h"
#include "imgproc/threshold_global.h"

namespace anpr {

namespace {

constexpr int32_t max_pair_count = 100;        // the count that ends the pair search
constexpr float max_line_angle_diff = 0.085f;  // radians between top and bottom lines
constexpr float span_factor = 15.0f;
constexpr float max_width_factor = 1.25f;
constexpr double vertical_angle_slope = 1.8;  // |mean slope| taken as a vertical text line
constexpr double widen_tilt = 0.17;           // radians
constexpr double missing_char_width = 1.75;
// Lines of at most this many items may bend by the jitter of their points
// (note 5); a point's row is off by up to this many pixels.
constexpr int32_t short_line_items = 3;
constexpr float point_jitter = 1.5f;

// The largest angle between a pair's top and bottom lines (note 5).
float parallel_limit(const region_item &a, const region_item &b, int32_t n) {
    if (n > short_line_items) return max_line_angle_diff;
    const float dt = static_cast<float>(std::max(std::abs(a.topmost.x - b.topmost.x), 1));
    const float db = static_cast<float>(std::max(std::abs(a.bottommost.x - b.bottommost.x), 1));
    return std::max(max_line_angle_diff, std::atan(point_jitter / dt) + std::atan(point_jitter / db));
}

float point_line_distance(const plate_line &line, const int_point &p) {
    return std::fabs(static_cast<float>(p.y) - (line.slope * static_cast<float>(p.x) + line.intercept)) /
           std::sqrt(line.slope * line.slope + 1.0f);
}

}  // namespace

plate_line line_through(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    plate_line l;
    l.fitted = true;
    if (x1 == x2) {
        l.slope = vertical_line_slope;
        l.intercept = static_cast<float>(x1);
    } else {
        l.slope = static_cast<float>(y2 - y1) / static_cast<float>(x2 - x1);
        l.intercept = static_cast<float>(y1) - static_cast<float>(x1) * l.slope;
    }
    return l;
}

int32_t line_y(const plate_line &line, int32_t x) {
    if (line.slope == vertical_line_slope) return static_cast<int32_t>(vertical_line_slope);
    return round_half_up(static_cast<double>(line.slope) * x + line.intercept);
}

void update_extremes(region_subset &subset) {
    subset.leftmost = subset.rightmost = subset.topmost = subset.bottommost = subset.count > 0 ? 0 : -1;
    for (int32_t k = 1; k < subset.count; ++k) {
        const region_item &it = subset.items[k];
        if (it.x0 < subset.items[subset.leftmost].x0) subset.leftmost = k;
        if (it.x1 > subset.items[subset.rightmost].x1) subset.rightmost = k;
        if (it.y0 < subset.items[subset.topmost].y0) subset.topmost = k;
        if (it.y1 > subset.items[subset.bottommost].y1) subset.bottommost = k;
    }
}

int32_t find_schema_row(const plate_extractor &extractor, int32_t n) {
    const char_count_table &t = extractor.schema_set;
    const int32_t rows = std::min(t.row_count, char_count_max_rows);
    for (int32_t r = 0; r < rows; ++r) {
        const char_count_row &row = t.rows[r];
        if (row.kind == char_count_row_sign) {
            // Note 6: the sign row's own counts.
            if (row.min_chars[0] <= n && n <= row.max_chars[0]) return r;
            continue;
        }
        const int32_t lines = std::min(row.line_count, 2);
        for (int32_t l = 0; l < lines; ++l) {
            if (l == 0 && t.min_chars_1 <= n && n <= t.max_chars_1) return r;
            if (l == 1 && t.min_chars_2 <= n && n <= t.max_chars_2) return r;
        }
    }
    return -1;
}

void fit_char_lines(plate_extractor &extractor, const region_subset &source, region_subset &kept,
                    float tolerance, int16_t key) {
    kept.reset();
    extractor.top_line = plate_line();
    extractor.bottom_line = plate_line();
    const int32_t n = source.count;
    if (n < 2) return;
    if (static_cast<int32_t>(extractor.region_flags.size()) < n) extractor.region_flags.resize(n, -1);

    int64_t wsum = 0, hsum = 0;
    for (int32_t k = 0; k < n; ++k) {
        wsum += source.items[k].width();
        hsum += source.items[k].height();
    }
    const int32_t mw = static_cast<int32_t>(wsum / n);
    const int32_t mh = static_cast<int32_t>(hsum / n);
    float k_factor = 1.0f;
    const int32_t half_height = mh / 2;  // truncated, as the comparison reads it
    if (mw > half_height)
        k_factor = half_height > 0 ? std::min(static_cast<float>(mw) / half_height, max_width_factor)
                                   : max_width_factor;
    const float max_span = span_factor * k_factor * mh / 2.0f;

    // The items still free to join a line: a crop's second text row is
    // fitted with the first row's items marked, and its short line must get
    // the short line's allowance (note 5).
    int32_t free_items = 0;
    for (int32_t k = 0; k < n; ++k)
        if (extractor.flag(k) < 0) ++free_items;

    std::vector<char> inlier(n), best(n);
    int32_t best_count = 0;
    float best_cost = 0.0f;
    plate_line best_top, best_bottom;
    int32_t pairs = 0;
    bool done = false;
    for (int32_t i = 0; i < n && !done; ++i) {
        if (extractor.flag(i) >= 0) continue;
        for (int32_t j = n - 1; j > i; --j) {
            if (extractor.flag(j) >= 0) continue;
            if (++pairs >= max_pair_count) {
                done = true;
                break;
            }
            const region_item &a = source.items[i];
            const region_item &b = source.items[j];
            if (a.topmost.x == b.topmost.x || a.bottommost.x == b.bottommost.x) continue;
            const plate_line top = line_through(a.topmost.x, a.topmost.y, b.topmost.x, b.topmost.y);
            const plate_line bottom =
                line_through(a.bottommost.x, a.bottommost.y, b.bottommost.x, b.bottommost.y);
            const float diff = std::fabs(std::atan(top.slope) - std::atan(bottom.slope));
            if (diff > parallel_limit(a, b, free_items)) continue;

            int32_t count = 0, first = n, last = -1;
            float cost = 0.0f;
            for (int32_t k = 0; k < n; ++k) {
                bool in = (k == i || k == j);
                if (!in && extractor.flag(k) < 0) {
                    const float dt = point_line_distance(top, source.items[k].topmost);
                    if (dt <= tolerance) {
                        const float db = point_line_distance(bottom, source.items[k].bottommost);
                        if (db <= tolerance) {
                            in = true;
                            cost += dt + db;
                        }
                    }
                }
                inlier[k] = in;
                if (in) {
                    ++count;
                    first = std::min(first, k);
                    last = std::max(last, k);
                }
            }
            const float span = static_cast<float>(source.items[last].x1 - source.items[first].x0 + 1);
            if (span > max_span) continue;
            if (diff > 0.0f) cost *= diff / max_line_angle_diff + 1.0f;
            if (count > best_count || (count == best_count && cost < best_cost)) {
                best_count = count;
                best_cost = cost;
                best_top = top;
                best_bottom = bottom;
                best.swap(inlier);
                inlier.assign(n, 0);
            }
        }
    }
    if (best_count == 0) return;
    best_top.fitted = best_bottom.fitted = true;
    extractor.top_line = best_top;
    extractor.bottom_line = best_bottom;
    int64_t iw = 0, ih = 0;
    for (int32_t k = 0; k < n; ++k) {
        if (!best[k]) continue;
        kept.append(source.items[k]);
        extractor.set_flag(k, key);
        iw += source.items[k].width();
        ih += source.items[k].height();
    }
    extractor.mean_char_height = static_cast<int32_t>(ih / best_count);
    extractor.mean_char_width = static_cast<int32_t>(iw / best_count);
}

bool search_missing_chars(plate_extractor_hcsr &ex, int32_t xa, int32_t ta, int32_t ba, int32_t &xb,
                          int32_t tb, int32_t bb, int32_t value) {
    if (ex.work == nullptr || ex.width <= 0 || ex.height <= 0) return false;
    if (xa < 0 || xa >= ex.width) return false;
    const int32_t H = (ba + bb - ta - tb) / 2 + 1;
    if (H <= 0) return false;
    const int32_t tall = static_cast<int32_t>(1.75 * H);
    const int32_t s = std::max(H / 5, 2);
    const int32_t g = std::max(H / 5, 1);

    const auto through = line_through;
    const plate_line shifted_top = through(xa, ta - s, xb, tb - s);
    const plate_line top = through(xa, ta, xb, tb);
    const plate_line bottom = through(xa, ba, xb, bb);
    const plate_line shifted_bottom = through(xa, ba + s, xb, bb + s);

    const int32_t row_first = std::max(std::min(ta, tb) - s, 0);
    const int32_t row_last = std::min(std::max(ba, bb), ex.height - 1);
    const int32_t d = xa < xb ? 1 : -1;
    const int32_t stop = std::clamp(xb + d, 0, ex.width - 1);

    // Zones: 0 band, 1 upper strip, 2 lower strip, 3 start zone.
    int64_t pixels[4] = {0, 0, 0, 0};
    int64_t ink[4] = {0, 0, 0, 0};
    int32_t last_inked = xa, last_blank = xa, last_walked = xa;
    bool walked = false;
    const uint16_t v = static_cast<uint16_t>(value);
    for (int32_t x = xa; x != stop; x += d) {
        walked = true;
        last_walked = x;
        const int32_t yst = line_y(shifted_top, x);
        const int32_t yt = line_y(top, x);
        const int32_t yb = line_y(bottom, x);
        const int32_t ysb = line_y(shifted_bottom, x);
        const bool start_zone = std::abs(x - xa) < g;
        int32_t blank = 0;
        for (int32_t y = row_first; y <= row_last; ++y) {
            if (y < yst || y > ysb) continue;
            int zone = (y < yt) ? 1 : (y > yb) ? 2 : 0;
            if (start_zone) {
                if (zone != 0) continue;
                zone = 3;
            }
            ++pixels[zone];
            if (ex.work[static_cast<int64_t>(y) * ex.width + x] != v) {
                ++blank;
                continue;
            }
            ++ink[zone];
            if (zone == 0 || zone == 3) {
                const region_item *r = ex.region_at(x, y);
                if (r != nullptr && r->class_code == class_char_like && r->height() >= tall) break;
            }
        }
        if (static_cast<int64_t>(blank) * 100 / H > 90) {
            last_blank = x;
        } else {
            last_inked = x;
            if (static_cast<int64_t>(H - blank) * 100 / H <= 10) last_blank = x;
        }
        if (std::abs(x - last_inked) * 100 > 50 * H || std::abs(x - last_blank) * 100 > 50 * H) break;
    }
    if (!walked) return false;
    xb = last_walked;
    const bool start_ok = ink[3] * 2 <= pixels[3];
    const bool strips_ok = ink[1] * 100 <= pixels[1] * 60 && ink[2] * 100 <= pixels[2] * 60;
    const bool band_ok = ink[0] >= pixels[0] / 15 && ink[0] <= pixels[0] * 4 / 5;
    const bool long_enough = std::abs(last_walked - xa) >= H / 3;
    return start_ok && strips_ok && band_ok && long_enough;
}

namespace {

void widen_candidate(plate_extractor_hcsr &ex, region_subset &subset, double angle, double mean_slope) {
    const char_count_table &t = ex.schema_set;
    const int32_t m = std::max((t.min_chars_1 + t.max_chars_1) / 2, 7);
    int32_t left = subset.x_min;
    int32_t right = subset.x_max;
    const int32_t D = ex.mean_char_height;
    const int32_t mcw = ex.mean_char_width;
    const int32_t n = subset.count;
    int32_t e;
    if (n < m) {
        e = round_half_up(missing_char_width * (m - n) * mcw);
        const double ta = std::atan(mean_slope);
        const int32_t plate_chars_height = m * mean_height(subset) * 4 / 6;  // integer arithmetic
        const int32_t E = static_cast<int32_t>(std::cos(ta) * plate_chars_height);
        const int32_t have = right - left + 1 + 2 * e;
        if (have < E) e += (E - have) / 4;
    } else {
        e = D / 2;
        if (mcw >= D / 2) e = D <= 19 ? D : mcw + mcw / 5;
        if (std::fabs(angle) > widen_tilt) {
            const region_item *l = subset.item(subset.leftmost);
            const region_item *r = subset.item(subset.rightmost);
            if (l != nullptr) {
                const int32_t h = l->bottommost.y - l->topmost.y + 1;
                if (h < D) left -= round_half_up(std::cos(angle) * (D - h));
            }
            if (r != nullptr) {
                const int32_t h = r->bottommost.y - r->topmost.y + 1;
                if (h < D) right += round_half_up(std::cos(angle) * (D - h));
            }
        }
    }
    left = std::clamp(left, 0, ex.width - 1);
    right = std::clamp(right, 0, ex.width - 1);
    const int32_t value = subset.count > 0 ? subset.items[0].value : 0;

    int32_t end = std::max(left - e, 0);
    if (search_missing_chars(ex, left, line_y(ex.top_line, left), line_y(ex.bottom_line, left), end,
                             line_y(ex.top_line, end), line_y(ex.bottom_line, end), value))
        left = end;
    end = right + e;
    if (search_missing_chars(ex, right, line_y(ex.top_line, right), line_y(ex.bottom_line, right), end,
                             line_y(ex.top_line, end), line_y(ex.bottom_line, end), value))
        right = end;

    const double q = std::fabs(text_angle(ex, subset));
    const double f0 = subset.count <= 4 ? 0.2 : 0.0;
    const double f = q > 1.0 ? 0.3 : f0 + q * (0.3 - f0);
    const int32_t top_y = std::min(line_y(ex.top_line, left), line_y(ex.top_line, right));
    const int32_t bottom_y = std::max(line_y(ex.bottom_line, left), line_y(ex.bottom_line, right));
    const int32_t top = std::max(0, static_cast<int32_t>(top_y - D * f));
    const int32_t bottom = std::min(ex.height - 1, static_cast<int32_t>(D * f + bottom_y));
    subset.x_min = std::min(subset.x_min, left);
    subset.x_max = std::max(subset.x_max, right);
    if (top <= bottom) {
        subset.y_min = std::min(subset.y_min, top);
        subset.y_max = std::max(subset.y_max, bottom);
    }
}

// Note 8: of three items that fail the digit test, the two neighbours that
// pass it, without the item at one end; when both pairs pass, the one of
// closer widths.  False (pair untouched) when neither passes.
bool drop_end_piece(const region_subset &three, region_subset &pair) {
    if (three.count != 3) return false;
    int32_t best_diff = -1;
    for (int32_t first = 0; first < 2; ++first) {
        region_subset two;
        if (!two.append(three.items[first]) || !two.append(three.items[first + 1])) return false;
        if (!check_digit_group(two, nullptr, nullptr)) continue;
        const int32_t diff = std::abs(two.items[0].width() - two.items[1].width());
        if (best_diff >= 0 && diff >= best_diff) continue;
        best_diff = diff;
        if (!two.copy_to(pair)) return false;
    }
    return best_diff >= 0;
}

}  // namespace

int32_t validate_hcsr(plate_extractor_hcsr &ex, region_subset &subset) {
    if (subset.count <= 0) return hcsr_rejected;
    const int32_t H = subset.y_max - subset.y_min + 1;
    update_extremes(subset);
    const region_item &L = subset.items[subset.leftmost];
    const region_item &R = subset.items[subset.rightmost];
    const region_item &T = subset.items[subset.topmost];
    const region_item &B = subset.items[subset.bottommost];
    const float ratio =
        std::fabs(static_cast<float>(R.x1 - L.x0 + 1) / static_cast<float>(std::max(B.y1 - T.y0 + 1, 1)));
    float r;
    if (H < 10)
        r = 3.0f;
    else if (H > 80)
        r = 5.0f;
    else
        r = 3.0f + 2.0f * (H - 10) / 70.0f;

    ex.reset_flags(subset.count);
    region_subset S;
    fit_char_lines(ex, subset, S, ratio + r, 0);
    const int32_t row = find_schema_row(ex, S.count);
    if (row < 0) return hcsr_rejected;
    if (!ex.top_line.fitted || !ex.bottom_line.fitted) return hcsr_rejected;

    const double a = (static_cast<double>(ex.top_line.slope) + ex.bottom_line.slope) / 2.0;
    const double angle = std::fabs(a) >= vertical_angle_slope ? 1.5707963267948966 : std::atan(a);
    int32_t result = row;
    if (std::fabs(angle) > hcsr_max_angle) result = hcsr_too_steep;

    S.sort_by_left();
    mean_height(S);
    if (subset.count > S.count) {
        for (int32_t k = 0; k < subset.count; ++k) {
            if (ex.flag(k) >= 0) continue;
            const region_item &it = subset.items[k];
            if (it.y0 >= line_y(ex.top_line, it.x0) && it.y1 <= line_y(ex.bottom_line, it.x1)) S.append(it);
        }
    }
    update_extremes(S);

    const char_count_row &cr = ex.schema_set.rows[row];
    if (cr.kind == char_count_row_sign) {
        if (S.items[0].value != ink_value) return hcsr_rejected;  // note 7
        // A "1" beside two touching digits is a group of three (digit_group.h, note 4).
        if (!check_digit_group(S, nullptr, nullptr)) {
            region_subset split;
            if (!S.copy_to(split)) return hcsr_rejected;
            if (!(split_touching_digits(split) && check_digit_group(split, nullptr, nullptr)) &&
                !drop_end_piece(S, split))
                return hcsr_rejected;
            split.copy_to(S);
        }
        S.copy_to(subset);
        return result;
    }
    S.copy_to(subset);
    if (cr.line_count == 1) widen_candidate(ex, subset, angle, a);
    return result;
}

}  // namespace anpr
