// Projection profiles: segment counts, column profiles between the plate
// lines and their cut into character columns.
//
// Operations
//   projections::zero, projections::accumulate
//   count_segment_pixels      integer Bresenham walk with the label rule
//   project_between_lines     one segment per column, top line to bottom line
//   find_char_columns         interval search of the profile splitter
//
// Notes
//   1. The walk's driving axis is x only when |dx| > |dy| (strictly), so a
//      diagonal walks along y; each step visits exactly one pixel, and a
//      segment of one pixel visits that pixel once.
//   2. Pixels outside the image are never read; they do not count.  Pixels
//      outside the window are not read either; they count as background.
//   3. The capacity of a profile is round(sqrt(w^2 + h^2)) + h + 1 values
//      (w the slot's width, h the rows the followed line spans), as the
//      re-segmentation expects; a refill that needs no more keeps the arrays.
#include "reading/projection_profiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imgproc/numeric_helpers.h"
#include "imgproc/profile_splitter.h"
#include "ocr/plate_image.h"
#include "reading/char_localisation.h"

namespace anpr {

namespace {

// With a map, pixels outside its rectangle never count. Label 0, or every_label set, always
// counts. A label carried by any item of the subset is excluded, so the plate's own character
// regions drop out of the profile.
bool label_counts(const segment_counter &k, int32_t x, int32_t y) {
    if (k.labels == nullptr) return true;
    const label_map &map = *k.labels;
    if (x < map.x0 || x > map.x1 || y < map.y0 || y > map.y1) return false;
    const int32_t l = label_at(map, x, y);
    if (l == 0 || k.every_label) return true;
    if (k.subset == nullptr) return true;
    for (int32_t i = 0; i < k.subset->count; ++i)
        if (k.subset->items[i].label == l) return false;
    return true;
}

void visit(segment_counter &k, int32_t x, int32_t y) {
    // Pixels off the image are skipped without counting. Inside the image but outside the window
    // the value is taken as white_pixel, so another candidate's ink in the shared crop never
    // matches.
    if (x < 0 || y < 0 || x >= k.width || y >= k.height) return;
    const int32_t value =
        window_holds(k.window, x, y) ? k.pixels[static_cast<int64_t>(y) * k.width + x] : white_pixel;
    if (value != k.wanted) return;
    if (label_counts(k, x, y)) ++k.count;
}

// Where the top line meets the nearer row edge of the slot, for an end whose
// row lies outside the slot's rows (note 3 of the header).
int32_t follow_column(const plate_line &t, int32_t x, int32_t row, int32_t y_min, int32_t y_max, int32_t &y) {
    // An end above the slot's rows moves to the top row edge, any other end to the bottom edge,
    // and y takes that edge. A vertical line meets it at its intercept column. A level line keeps
    // x. Otherwise edge = slope x + intercept is solved for x: slope 0.5, intercept 10 and edge 20
    // give column 20.
    const int32_t edge = row < y_min ? y_min : y_max;
    y = edge;
    if (t.slope == vertical_line_slope) return round_half_up(t.intercept);
    if (t.slope == 0.0f) return x;
    return round_half_up((edge - static_cast<double>(t.intercept)) / t.slope);
}

}  // namespace

// Only the first count entries are cleared, and never more than the vectors hold. A negative count
// clears nothing.
void projections::zero() {
    const size_t n = static_cast<size_t>(std::max(count, 0));
    std::fill(values.begin(), values.begin() + std::min(n, values.size()), 0);
    std::fill(cumulative.begin(), cumulative.begin() + std::min(n, cumulative.size()), 0);
}

bool projections::accumulate() {
    // The running sums saturate at INT32_MAX instead of wrapping. Values 3, 0, 2 give 3, 3, 5.
    if (cumulative.empty() || values.empty()) return false;
    const size_t n = std::min({static_cast<size_t>(std::max(count, 0)), values.size(), cumulative.size()});
    int64_t s = 0;
    for (size_t i = 0; i < n; ++i) {
        s += values[i];
        cumulative[i] = static_cast<int32_t>(std::min<int64_t>(s, INT32_MAX));
    }
    return true;
}

int32_t count_segment_pixels(segment_counter &k, int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
    // count is reset before the guard, so a missing image leaves count 0 as well as returning it.
    k.count = 0;
    if (k.pixels == nullptr || k.width <= 0 || k.height <= 0) return 0;
    const int64_t dx = std::llabs(static_cast<int64_t>(xb) - xa);
    const int64_t dy = std::llabs(static_cast<int64_t>(yb) - ya);
    const int32_t sx = xb >= xa ? 1 : -1;
    const int32_t sy = yb >= ya ? 1 : -1;
    int32_t x = xa, y = ya;
    // The walk steps one pixel per iteration along the longer axis, ends included. From (0,0) to
    // (4,2): dx 4, dy 2, err starts at 2, and the visits are (0,0), (1,0), (2,1), (3,1), (4,2).
    if (dx > dy) {
        int64_t err = dx / 2;
        for (int64_t i = 0; i <= dx; ++i) {
            visit(k, x, y);
            x += sx;
            err -= dy;
            if (err < 0) {
                y += sy;
                err += dx;
            }
        }
    } else {
        int64_t err = dy / 2;
        for (int64_t i = 0; i <= dy; ++i) {
            visit(k, x, y);
            y += sy;
            err -= dx;
            if (err < 0) {
                x += sx;
                err += dy;
            }
        }
    }
    return k.count;
}

int32_t project_between_lines(const plate_recognizer &reader, const region_subset &subset,
                              projections &profile, int32_t xa, int32_t xb, bool follow, bool every_label,
                              int32_t wanted, int32_t line) {
    // Without a slot or crop the profile is emptied, so callers see count 0 rather than stale
    // values.
    if (reader.slot == nullptr || reader.crop == nullptr) {
        profile.count = 0;
        return 0;
    }
    const plate_result &s = *reader.slot;
    const int32_t k = clamp_text_line(line, 2);
    const plate_line &T = s.top_lines[k];

    segment_counter counter;
    counter.pixels = reader.crop;
    counter.height = reader.height;
    counter.width = reader.width;
    counter.wanted = wanted;
    counter.labels = reader.labels.labels != nullptr ? &reader.labels : nullptr;
    counter.subset = &subset;
    binarised_window(reader, counter.window);
    counter.every_label = every_label;

    // Unless the fitted top line is followed, both ends start on the slot's top row.
    int32_t ya = s.y_min, yb = s.y_min;
    if (follow && T.fitted) {
        ya = line_row(T, xa);
        if (ya < s.y_min || ya > s.y_max) xa = follow_column(T, xa, ya, s.y_min, s.y_max, ya);
        yb = line_row(T, xb);
        if (yb < s.y_min || yb > s.y_max) xb = follow_column(T, xb, yb, s.y_min, s.y_max, yb);
        // The margin widens the range on both sides. At the marker slope it is span/20, at most 3.
        // Otherwise it is round(cos(atan(slope)) x span): slope 1 with rows 10 to 30 gives span 21
        // and margin 15.
        const int64_t span = std::llabs(static_cast<int64_t>(yb) - ya + 1);
        int64_t margin;
        if (T.slope == follow_margin_marker_slope)
            margin = std::min<int64_t>(span / 20, 3);
        else
            margin = round_half_up(std::fabs(std::cos(std::atan(static_cast<double>(T.slope)))) * span);
        xa = static_cast<int32_t>(std::max<int64_t>(xa - margin, s.x_min));
        xb = static_cast<int32_t>(std::min<int64_t>(xb + margin, s.x_max));
    }
    // Clamping to the slot's columns keeps the column count within the capacity computed below.
    xa = std::max(xa, s.x_min);
    xb = std::min(xb, s.x_max);

    profile.x_min = profile.x_max = xa;
    profile.y_min = profile.y_max = ya;

    const int64_t w = static_cast<int64_t>(s.x_max) - s.x_min + 1;
    const int64_t h = std::llabs(static_cast<int64_t>(yb) - ya + 1);
    // For a slot 100 wide with h 1 this is round(100.005) + 1 + 1 = 102. The lower bound also
    // covers the walked column range.
    int64_t n = round_half_up(std::sqrt(static_cast<double>(w * w + h * h))) + h + 1;
    n = std::max<int64_t>(n, std::max<int64_t>(static_cast<int64_t>(xb) - xa + 1, 0));
    n = std::min<int64_t>(n, INT32_MAX / 2);
    // The arrays are reallocated and cleared when the previous count or the vector size falls
    // short. Otherwise they are reused.
    if (profile.count < n || profile.values.size() < static_cast<size_t>(n)) {
        profile.values.assign(static_cast<size_t>(n), 0);
        profile.cumulative.assign(static_cast<size_t>(n), 0);
    }
    profile.count = static_cast<int32_t>(n);
    // zero runs after count is set, so it clears the whole new capacity.
    profile.zero();

    int64_t sum = 0;
    int32_t i = 0;
    // Each column's band rows are clamped into the slot's rows before walking, so a line leaving
    // the box cannot push the segment outside it.
    const int32_t ry0 = std::min(s.y_min, s.y_max), ry1 = std::max(s.y_min, s.y_max);
    for (int32_t x = xa; x <= xb; ++x, ++i) {
        const int32_t top = std::min(std::max(band_row_top(reader, k, x), ry0), ry1);
        const int32_t bottom = std::min(std::max(band_row_bottom(reader, k, x), ry0), ry1);
        count_segment_pixels(counter, x, top, x, bottom);
        profile.x_min = std::min(profile.x_min, x);
        profile.x_max = std::max(profile.x_max, x);
        profile.y_min = std::min({profile.y_min, top, bottom});
        profile.y_max = std::max({profile.y_max, top, bottom});
        profile.values[static_cast<size_t>(i)] = counter.count;
        sum += counter.count;
    }
    // The final count is the number of columns walked, 0 when xa ended past xb.
    profile.count = i;
    profile.accumulate();
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

float column_min_width_percent(float a) {
    // A negative angle gives 60 %. The not-computed marker, anything past the slant limit, or a
    // value that is not finite gives 40 %. Between them the percentage falls linearly: 0.17 rad
    // gives about 50.
    if (a < 0.0f) return column_width_percent_level;
    if (a > slant_angle_limit || !std::isfinite(a)) return column_width_percent_steep;
    return column_width_percent_level - column_width_percent_slope * a;
}

int32_t find_char_columns(const plate_recognizer &reader, const projections &profile,
                          std::vector<std::pair<int32_t, int32_t>> &columns, int32_t mode) {
    columns.clear();
    const float wbar = reader.char_width;
    // An unmeasured character width (-1), a profile larger than its vector, or an unknown mode
    // yields no columns.
    if (!(wbar > 0.0f) || profile.count <= 0 || profile.values.size() < static_cast<size_t>(profile.count))
        return 0;
    if (mode != columns_one_segmentation && mode != columns_first_segments) return 0;

    hist_splitter splitter;
    if (splitter.set_profile(profile.values.data(), profile.count) < 0) return 0;
    splitter.method = splitter_interval;
    splitter.post_pass = mode;

    // The slot's angle takes precedence over the reader's own.
    const float r = column_min_width_percent(reader.slot != nullptr ? reader.slot->angle : reader.angle);

    // With W 20 at 60 %, the bounds passed are 12, 31 and 20.
    const int32_t k =
        splitter.split(round_half_up(r * wbar * 0.01), round_half_up(1.5 * wbar) + 1, round_half_up(wbar));
    if (k > 0) {
        if (mode == columns_one_segmentation) {
            // Segments of the first cut are read until one reports a negative start. Each is
            // shifted by x_min from profile index to image column.
            for (int32_t j = 0;; ++j) {
                const std::pair<int32_t, int32_t> seg = splitter.segment(0, j);
                if (seg.first < 0) break;
                columns.emplace_back(seg.first + profile.x_min, seg.second + profile.x_min);
            }
        } else {
            // Mode 2 keeps the first segment of each alternative, at most 5, and skips
            // alternatives that report none.
            for (int32_t c = 0; c < std::min(k, max_column_alternatives); ++c) {
                const std::pair<int32_t, int32_t> seg = splitter.segment(c, 0);
                if (seg.first < 0) continue;
                columns.emplace_back(seg.first + profile.x_min, seg.second + profile.x_min);
            }
        }
    }
    // The splitter is released on every path after set_profile succeeds, including when no cut was
    // found.
    splitter.release();
    return static_cast<int32_t>(columns.size());
}

}  // namespace anpr
