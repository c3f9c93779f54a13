// The digit-group test (see digit_group.h for the map and notes).
#include "detect/digit_group.h"

#include <algorithm>
#include <cmath>

#include "detect/plate_extractor.h"
#include "imgproc/numeric_helpers.h"

namespace anpr {
namespace {

// Whether two whole-pixel sizes differ by at most `percent` percent of the
// smaller.  Compared in integers: in floating point 40 against 44 comes out
// a hair above 10 % and a pair exactly at the limit would be refused.
bool sizes_within(int32_t a, int32_t b, float percent) {
    const int64_t lo = a < b ? a : b, hi = a < b ? b : a;
    return 100 * (hi - lo) <= static_cast<int64_t>(percent) * lo;
}

// The third digit's width against the second's (note 3).
bool third_width_fits(int32_t h1, int32_t w1, int32_t w2) {
    if (percent_difference(w1, w2) <= digit_third_width_tolerance) return true;
    const bool stroke = static_cast<float>(h1) >= digit_stroke_aspect * static_cast<float>(w1);
    return stroke && w2 >= w1 && sizes_within(w1, w2, digit_width_tolerance_3);
}

// The columns a..b of item `it`, as an item of no label-map region.
region_item column_part(const region_item &it, int32_t a, int32_t b) {
    region_item part = it;
    part.index = -1;
    part.x0 = a;
    part.x1 = b;
    part.pixel_count = static_cast<int32_t>(static_cast<int64_t>(it.pixel_count) * (b - a + 1) / it.width());
    part.aspect_percent = -1;
    part.fill_percent = -1;
    const int32_t mid_x = (a + b) / 2, mid_y = (it.y0 + it.y1) / 2;
    part.topmost = {mid_x, it.y0};
    part.bottommost = {mid_x, it.y1};
    part.leftmost = {a, mid_y};
    part.rightmost = {b, mid_y};
    return part;
}

// How far the third point (rows r, centre columns c) may lie off the line
// through the first two (note 5).
float third_line_distance(const int32_t r[3], const int32_t c[3], int32_t height) {
    const int32_t noise = std::max(1, height / digit_row_noise_share);
    if (r[0] == r[1] || std::abs(r[0] - r[1]) > noise || c[0] == c[1]) return digit_line_distance;
    const float reach = std::fabs(static_cast<float>(c[2] - c[1]) / static_cast<float>(c[1] - c[0]));
    return digit_line_distance + static_cast<float>(std::abs(r[0] - r[1])) * reach;
}

}  // namespace

bool split_touching_digits(region_subset &subset) {
    if (subset.count != 2) return false;
    const region_item &stroke = subset.items[0];
    const region_item &blob = subset.items[1];
    const int32_t hs = stroke.height(), ws = stroke.width(), hb = blob.height(), wb = blob.width();
    if (hs <= 0 || ws <= 0 || hb <= 0 || wb < 2) return false;
    if (static_cast<float>(hs) < digit_stroke_aspect * static_cast<float>(ws)) return false;
    const float aspect = static_cast<float>(hb) / static_cast<float>(wb);
    if (aspect < touching_min_aspect || aspect > touching_max_aspect) return false;
    if (!sizes_within(hs, hb, digit_height_tolerance)) return false;
    const int32_t cut = blob.x0 + wb / 2;
    const region_item left = column_part(blob, blob.x0, cut - 1);
    const region_item right = column_part(blob, cut, blob.x1);
    if (!subset.append(right)) return false;
    subset.items[1] = left;
    // The extreme items again: the blob's index now holds its left half.
    update_extremes(subset);
    return true;
}

bool check_digit_group(const region_subset &subset, plate_line *top, plate_line *bottom) {
    const int32_t n = subset.count;
    if (n != 2 && n != 3) return false;
    int32_t t[3], b[3], h[3], w[3], c[3];
    for (int32_t i = 0; i < n; ++i) {
        const region_item &it = subset.items[i];
        t[i] = it.y0;
        b[i] = it.y1;
        h[i] = it.y1 - it.y0 + 1;
        w[i] = it.x1 - it.x0 + 1;
        c[i] = (it.x0 + it.x1) / 2;
        if (h[i] <= 0 || w[i] <= 0) return false;
    }
    // A pixel of quantisation is allowed on the shape tests (note 6).
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t w_less = std::max(w[i] - 1, 1);
        if (static_cast<float>(h[i]) / static_cast<float>(w_less) < digit_min_aspect) return false;
    }
    if (std::abs(h[0] - h[1]) > 1 && !sizes_within(h[0], h[1], digit_height_tolerance)) return false;
    const float width_tolerance = n == 2 ? digit_width_tolerance_2 : digit_width_tolerance_3;
    if (!sizes_within(w[0], w[1], width_tolerance)) return false;
    if (c[0] == c[1]) return false;

    const float dc = static_cast<float>(c[0] - c[1]);
    plate_line top_line, bottom_line;
    top_line.slope = static_cast<float>(t[0] - t[1]) / dc;
    top_line.intercept = static_cast<float>(t[1] * c[0] - t[0] * c[1]) / dc;
    bottom_line.slope = static_cast<float>(b[0] - b[1]) / dc;
    bottom_line.intercept = static_cast<float>(b[1] * c[0] - b[0] * c[1]) / dc;
    if (top != nullptr) {
        top->slope = top_line.slope;
        top->intercept = top_line.intercept;
    }
    if (bottom != nullptr) {
        bottom->slope = bottom_line.slope;
        bottom->intercept = bottom_line.intercept;
    }
    if (std::fabs(top_line.slope - bottom_line.slope) > digit_slope_tolerance) return false;
    if (n == 2) return true;

    if (!third_width_fits(h[1], w[1], w[2])) return false;
    if (!point_near_line(t[0], c[0], t[1], c[1], t[2], c[2], third_line_distance(t, c, h[0]))) return false;
    if (!point_near_line(b[0], c[0], b[1], c[1], b[2], c[2], third_line_distance(b, c, h[0]))) return false;
    return true;
}

}  // namespace anpr
