// Character localisation of one position and the helpers the pass-1 stages
// share.
//
// Shared helpers
//   pass_char_stats, text_line_count, clamp_text_line, item_text_line,
//   band_row_top, band_row_bottom, slot_angle, is_ink, map_region,
//   subset_holds_region
//
// Localisation
//   locate_plate_chars       the list of steps below, on a char_walk record
//     clear_run_measures, box_near_image, set_slant_allowance,
//     find_own_region, char_sized, prepare_rows,
//     walk_rows             row by row: visit_pixel, accept_ink,
//                           classify_label, attach_piece, count_accepted,
//                           record_row_edges
//     probe_sides, choose_run_limits, count_runs_by_class, set_new_box,
//     grade_runs, mark_composite, mark_protrusion
//   find_region_neighbours   border pixels paired within a margin
//   probe_char_sides         foreign ink around the accepted ink
//   scale_char_confidence    attached and inside regions lower a high grade
//
// Notes
//   1. Pixel classes are worked out once per label and call and kept in a
//      small table; the neighbour search of a foreign region (the costly
//      part) runs only when its answer matters, i.e. when the position has
//      an own region (without one every region counts as touching).
//   2. "White" resets on every accepted pixel: the leading white of a row
//      is not a gap between runs.
//   3. The run histogram and the row arrays are sized by the character,
//      not the image; the row count is kept within the image height.
//   4. Pixels whose label names no kept region (0 outside the label map,
//      negative for rejected components) never join a character unless
//      they carry the own label.
//   5. A box wider than a tenth of the image is not a character, unless the
//      plate fills enough of the picture: up to half the candidate's width
//      is a character too.  With the tenth alone, a close view of a plate
//      read nothing, and a two-line plate (five characters across its
//      width) read nothing once it filled half the picture.
#include "reading/char_localisation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "detect/region_class_anpr.h"
#include "imgproc/histogram_peaks.h"
#include "imgproc/inline_stacks.h"
#include "imgproc/numeric_helpers.h"
#include "ocr/plate_image.h"

namespace anpr {

namespace {

// The widest character box (note 5).
int32_t widest_char(const plate_recognizer &reader) {
    const int32_t slot_width = reader.slot != nullptr ? reader.slot->x_max - reader.slot->x_min + 1 : 0;
    return std::max(reader.width / 10, slot_width / 2);
}

constexpr int32_t class_own = 1;
constexpr int32_t class_attached = 2;
constexpr int32_t class_inside = 3;
constexpr int32_t class_touching = 4;
constexpr int32_t class_stray = 5;
constexpr int32_t class_ignored = -1;

constexpr int32_t neighbour_margin = 3;
constexpr int32_t neighbour_margin_tall = 4;
constexpr int32_t tall_char_rows = 50;
constexpr int32_t small_char_height = 20;
constexpr int32_t max_confidence_unscaled = 80;
// Factors (percent) of scale_char_confidence: attached regions only ...
constexpr int32_t scale_one_attached = 95;
constexpr int32_t scale_two_attached = 90;
constexpr int32_t scale_more_attached = 85;
// ... and with regions inside.
constexpr int32_t scale_inside_only = 75;
constexpr int32_t scale_inside_and_attached = 50;
// Grading of locate_plate_chars.
constexpr int32_t hills_share_percent = 70;    // of the accepted ink in the two biggest run hills
constexpr int32_t runs_needed_percent = 55;    // of round(0.8 H) runs for any grade
constexpr int32_t composite_percent = 80;      // foreign ink or attached pieces
constexpr int32_t touching_percent = 90;       // a touching neighbour on top of that
constexpr int32_t protrusion_percent = 95;     // ink sticking out of the lines
constexpr int32_t foreign_share_divisor = 25;  // foreign ink of W H / 25 makes a composite
constexpr int32_t neighbour_block = 50;

struct label_entry {
    int32_t label;
    int32_t region;
    int32_t cls;
};

int32_t own_region_of(const plate_recognizer &reader, const char_loc &c) {
    return map_region(reader, c.region_index) != nullptr ? c.region_index : -1;
}

bool box_within(const region_item &r, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    return r.x0 >= x0 && r.x1 <= x1 && r.y0 >= y0 && r.y1 <= y1;
}

int64_t squared_distance(int32_t x, int32_t y, int32_t cx, int32_t cy) {
    const int64_t dx = static_cast<int64_t>(x) - cx;
    const int64_t dy = static_cast<int64_t>(y) - cy;
    return dx * dx + dy * dy;
}

bool in_corner_zone(int32_t x, int32_t y, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t t) {
    return squared_distance(x, y, x0, y0) < t || squared_distance(x, y, x1, y0) < t ||
           squared_distance(x, y, x1, y1) < t || squared_distance(x, y, x0, y1) < t;
}

void add_unique(std::vector<int32_t> &list, int32_t v) {
    if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
}

}  // namespace

// ---------------------------------------------------------------- helpers

char_stats pass_char_stats(const plate_recognizer &reader, const region_subset &subset) {
    char_stats s;
    int64_t w_sum = 0, h_sum = 0, p_sum = 0;
    for (int32_t k = 0; k < subset.count; ++k) {
        const region_item &it = subset.items[k];
        w_sum += std::abs(it.x1 - it.x0) + 1;
        h_sum += std::abs(it.y1 - it.y0) + 1;
        p_sum += it.pixel_count;
    }
    const float n = subset.count > 0 ? static_cast<float>(subset.count) : 1.0f;
    // A statistic is taken when it is a sensible number of pixels; anything
    // else (not measured, not finite, beyond any image) is replaced.
    const double side = std::min<double>(std::max(reader.width, reader.height), max_char_statistic);
    const double area = std::min<double>(
        static_cast<double>(std::max(reader.width, 0)) * std::max(reader.height, 0), max_char_statistic);
    auto usable = [](float v, bool zero_ok, double limit) {
        return std::isfinite(v) && (zero_ok ? v >= 0.0f : v > 0.0f) && v <= limit;
    };
    s.width = usable(reader.char_width, false, side) ? reader.char_width : static_cast<float>(w_sum) / n;
    s.height = usable(reader.char_height, false, side) ? reader.char_height : static_cast<float>(h_sum) / n;
    s.gap = usable(reader.char_gap, true, side) ? reader.char_gap : 0.2f * s.height;
    s.pixels = usable(reader.char_pixels, false, area) ? reader.char_pixels : static_cast<float>(p_sum) / n;
    return s;
}

int32_t text_line_count(const region_subset &subset) {
    return subset.type == candidate_two_line ? 2 : 1;
}

int32_t clamp_text_line(int32_t line, int32_t lines) {
    if (lines > 2) lines = 2;
    if (line < 0 || lines < 1) return 0;
    return line >= lines ? lines - 1 : line;
}

int32_t item_text_line(const region_item &item, int32_t lines) {
    return clamp_text_line(item.value2, lines);
}

int32_t band_row_top(const plate_recognizer &reader, int32_t line, int32_t x) {
    if (reader.slot == nullptr) return 0;
    const plate_line &l = reader.slot->top_lines[clamp_text_line(line, 2)];
    return l.fitted ? line_row(l, x) : reader.slot->y_min;
}

int32_t band_row_bottom(const plate_recognizer &reader, int32_t line, int32_t x) {
    if (reader.slot == nullptr) return reader.height - 1;
    const plate_line &l = reader.slot->bottom_lines[clamp_text_line(line, 2)];
    return l.fitted ? line_row(l, x) : reader.slot->y_max;
}

float slot_angle(const plate_recognizer &reader) {
    return reader.slot != nullptr ? angle_or_zero(reader.slot->angle) : angle_or_zero(reader.angle);
}

bool is_ink(const plate_recognizer &reader, int32_t x, int32_t y) {
    int32_t window[4];
    binarised_window(reader, window);
    if (!window_holds(window, x, y)) return false;
    return reader.crop[static_cast<int64_t>(y) * reader.width + x] != white_pixel;
}

const region_item *map_region(const plate_recognizer &reader, int32_t position) {
    if (reader.labels.regions == nullptr || position < 0 || position >= reader.labels.region_count)
        return nullptr;
    return &reader.labels.regions[position];
}

bool subset_holds_region(const region_subset &subset, int32_t index) {
    for (int32_t k = 0; k < subset.count; ++k)
        if (subset.items[k].index == index) return true;
    return false;
}

// ---------------------------------------------------------------- neighbours

void find_region_neighbours(const plate_recognizer &reader, int32_t r, int32_t a, const int32_t clip[4],
                            std::vector<int32_t> &neighbours, std::vector<int32_t> &gaps) {
    neighbours.clear();
    gaps.clear();
    const region_item *reg = map_region(reader, r);
    if (reg == nullptr || clip == nullptr || a < 0) return;
    const int32_t lx = std::min(reg->x0, reg->x1), ux = std::max(reg->x0, reg->x1);
    const int32_t ly = std::min(reg->y0, reg->y1), uy = std::max(reg->y0, reg->y1);
    if (ly < 0 || lx < 0 || ux >= reader.width || uy >= reader.height) return;

    // The window, kept inside the clip rectangle and the image.
    const int32_t kx0 = std::max(clip[0], 0), kx1 = std::min(clip[1], reader.width - 1);
    const int32_t ky0 = std::max(clip[2], 0), ky1 = std::min(clip[3], reader.height - 1);
    const int32_t wx0 = std::max(lx - a, kx0), wx1 = std::min(ux + a, kx1);
    const int32_t wy0 = std::max(ly - a, ky0), wy1 = std::min(uy + a, ky1);
    auto inside_k = [&](int32_t x, int32_t y) { return x >= kx0 && x <= kx1 && y >= ky0 && y <= ky1; };

    point_stack pts;
    pts.block_size = neighbour_block;
    int32_t foreign = 0;
    for (int32_t y = wy0; y <= wy1; ++y) {
        for (int32_t x = wx0; x <= wx1; ++x) {
            if (!is_ink(reader, x, y)) continue;
            const bool border = (inside_k(x - 1, y) && is_ink(reader, x - 1, y)) ||
                                (inside_k(x + 1, y) && is_ink(reader, x + 1, y)) ||
                                (inside_k(x, y - 1) && is_ink(reader, x, y - 1)) ||
                                (inside_k(x, y + 1) && is_ink(reader, x, y + 1));
            if (!border) continue;
            const int32_t label = label_at(reader.labels, x, y);
            if (label <= 0) continue;
            const int32_t tag = region_of_label(reader.labels, label);
            if (tag < 0) continue;
            if (!pts.append(x, y, tag, true)) return;
            if (tag != r) ++foreign;
        }
    }
    if (foreign == 0) return;

    for (int32_t p = 0; p < pts.count; ++p) {
        const int32_t t = pts.tags[p];
        if (t == r) continue;
        int32_t j = -1;
        for (size_t i = 0; i < neighbours.size(); ++i)
            if (neighbours[i] == t) {
                j = static_cast<int32_t>(i);
                break;
            }
        for (int32_t o = 0; o < pts.count; ++o) {
            if (pts.tags[o] != r) continue;
            const int32_t dx = std::abs(pts.points[o].x - pts.points[p].x);
            const int32_t dy = std::abs(pts.points[o].y - pts.points[p].y);
            if (dx > a || dy > a) continue;
            const int32_t d = (dx > 0 && dy > 0) ? std::min(dx, dy) : std::max(dx, dy);
            if (j < 0) {
                neighbours.push_back(t);
                gaps.push_back(d);
                break;
            }
            if (d < gaps[j]) {
                gaps[j] = d;
                break;
            }
        }
    }
}

// ---------------------------------------------------------------- side probes

void probe_char_sides(const plate_recognizer &reader, char_loc &c, const int32_t *left, const int32_t *right,
                      int32_t rows, const int32_t box[4]) {
    if (box == nullptr || reader.crop == nullptr) return;
    int32_t dmax = 0;
    for (const char_loc_side &s : c.sides) dmax = std::max(dmax, s.depth);
    // No walk is longer than the image; deeper depths are walked as far as it goes.
    const int32_t depth_cap = std::max(reader.width, reader.height);
    for (char_loc_side &s : c.sides) s.depth = std::min(s.depth, depth_cap);
    dmax = std::min(dmax, depth_cap);
    std::vector<int32_t> work(static_cast<size_t>(std::max(dmax, 1)), -1);

    const int32_t own = own_region_of(reader, c);
    const int32_t own_label = own >= 0 ? reader.labels.regions[own].label : 0;
    auto foreign_ink = [&](int32_t x, int32_t y) {
        if (!is_ink(reader, x, y)) return false;
        return own < 0 || label_at(reader.labels, x, y) != own_label;
    };
    const int32_t line = c.line_index;
    const int32_t sx0 = reader.slot ? reader.slot->x_min : 0;
    const int32_t sx1 = reader.slot ? reader.slot->x_max : reader.width - 1;
    const int32_t sy0 = reader.slot ? reader.slot->y_min : 0;
    const int32_t sy1 = reader.slot ? reader.slot->y_max : reader.height - 1;
    const int32_t fx0 = c.x_min, fx1 = c.x_max, fy0 = c.y_min, fy1 = c.y_max;  // the first box

    auto reset_side = [](char_loc_side &s) {
        s.scanned = 0;
        s.foreign_ink = 0;
        s.clean_depth = 0;
        s.deepest_step = 0;
        s.x_min = s.x_max = s.y_min = s.y_max = -1;
    };
    auto take = [](char_loc_side &s, int32_t x, int32_t y) {
        if (s.x_min < 0 || x < s.x_min) s.x_min = x;
        if (s.x_max < 0 || x > s.x_max) s.x_max = x;
        if (s.y_min < 0 || y < s.y_min) s.y_min = y;
        if (s.y_max < 0 || y > s.y_max) s.y_max = y;
    };
    auto clean_depth = [&](int32_t d, int32_t limit) {
        int32_t n = 0;
        while (n < d && work[n] >= 0 && work[n] <= limit) ++n;
        return n;
    };

    // Above and below: one walk per column.
    for (int32_t side = side_above; side <= side_below; ++side) {
        char_loc_side &s = c.sides[side];
        reset_side(s);
        const int32_t d = s.depth;
        if (d <= 0) continue;
        std::fill(work.begin(), work.begin() + d, -1);
        const int32_t dir = side == side_above ? -1 : 1;
        const int32_t lo = sy0 - 1, hi = sy1 + 1;
        for (int32_t x = box[0]; x <= box[1]; ++x) {
            if (x < sx0 || x > sx1 || x < 0 || x >= reader.width) break;
            int32_t start;
            if (side == side_above) {
                const plate_line *l =
                    reader.slot ? &reader.slot->top_lines[clamp_text_line(line, 2)] : nullptr;
                start = (l != nullptr && l->fitted) ? line_row(*l, x) - 1 : box[2] - 1;
            } else {
                const plate_line *l =
                    reader.slot ? &reader.slot->bottom_lines[clamp_text_line(line, 2)] : nullptr;
                start = (l != nullptr && l->fitted) ? line_row(*l, x) + 1 : box[3] + 1;
            }
            while (start >= fy0 - 1 && start <= fy1 + 1 && start > 0 && start < reader.height - 1 &&
                   is_ink(reader, x, start))
                start += dir;
            start = std::min(std::max(start, lo), hi);
            if (start >= reader.height) --start;
            if (start < 0) ++start;
            int32_t end = std::min(std::max(start + dir * d, lo), hi);
            if (end >= reader.height) --end;
            if (end == -1) end = 0;
            int32_t j = 0;
            for (int32_t row = start; row != end && j < d; row += dir, ++j) {
                if (work[j] == -1) work[j] = 0;
                ++s.scanned;
                if (foreign_ink(x, row)) {
                    ++s.foreign_ink;
                    take(s, x, row);
                    ++work[j];
                }
                s.deepest_step = std::max(s.deepest_step, j + 1);
            }
        }
        s.clean_depth = clean_depth(d, (box[1] - box[0] + 1) / 4);
    }

    // Left and right: one walk per row of the accepted ink.
    const int32_t cx0 = std::max(sx0, reader.labels.x0), cx1 = std::min(sx1, reader.labels.x1);
    for (int32_t side = side_left; side <= side_right; ++side) {
        char_loc_side &s = c.sides[side];
        reset_side(s);
        const int32_t d = s.depth;
        if (d <= 0) continue;
        std::fill(work.begin(), work.begin() + d, -1);
        const int32_t dir = side == side_left ? -1 : 1;
        for (int32_t y = box[2]; y <= box[3]; ++y) {
            const int32_t k = y - fy0;
            if (y < sy0 || y > sy1 || y < 0 || y >= reader.height || k < 0 || k >= rows) break;
            if (left == nullptr || right == nullptr) break;
            int32_t start = side == side_left ? left[k] - 1 : right[k] + 1;
            while (start >= fx0 && start <= fx1 && start > 0 && start < reader.width - 1 &&
                   is_ink(reader, start, y))
                start += dir;
            start = std::min(std::max(start, cx0), cx1);
            const int32_t end = std::min(std::max(start + dir * d, cx0), cx1);
            int32_t j = 0;
            for (int32_t col = start; col != end && j < d; col += dir, ++j) {
                if (work[j] == -1) work[j] = 0;
                ++s.scanned;
                if (foreign_ink(col, y)) {
                    ++s.foreign_ink;
                    take(s, col, y);
                    ++work[j];
                }
                s.deepest_step = std::max(s.deepest_step, j + 1);
            }
        }
        s.clean_depth = clean_depth(d, (box[3] - box[2] + 1) / 4);
    }
}

// ---------------------------------------------------------------- grading

int32_t scale_char_confidence(const plate_recognizer &reader, char_loc &c) {
    (void)reader;
    const int32_t conf = c.confidence;
    if (conf <= max_confidence_unscaled) return conf;
    const int32_t a = static_cast<int32_t>(c.attached.size());
    const int32_t b = static_cast<int32_t>(c.inside.size());
    if (a + b == 0) return conf;
    int32_t factor;
    if (b == 0)
        factor = a == 1 ? scale_one_attached : (a == 2 ? scale_two_attached : scale_more_attached);
    else
        factor = a == 0 ? scale_inside_only : scale_inside_and_attached;
    c.confidence = conf * factor / 100;
    return c.confidence;
}

// ---------------------------------------------------------------- localisation

namespace {

// One localisation of a position: its first box and the statistics of the
// pass, its own region, the run histogram and row edges the walk fills, the
// ink accepted so far, and the run-class limits taken from them.
struct char_walk {
    const plate_recognizer &reader;
    char_loc &c;
    const region_subset &subset;
    const char_stats st;
    const int32_t fx0, fx1, fy0, fy1;  // the first box
    const int32_t box_width, box_height;
    int32_t corner_t = 0;  // squared radius of the corner zones (note 4 of the header)

    // The own region and what stands around it.
    int32_t own = -1;
    const region_item *own_reg = nullptr;
    int32_t own_label = 0;
    int32_t clip[4];  // {x0, x1, y0, y1} of the neighbour search
    int32_t margin = neighbour_margin;
    int32_t own_x0, own_x1, own_y0, own_y1;  // the own region's box, else the first box

    // The walk's arrays and limits.
    int32_t hist_size = 0;          // run lengths counted: 0 .. hist_size - 1
    std::vector<int32_t> run_hist;  // rows' runs of accepted ink by length
    const plate_line *top_l = nullptr;
    const plate_line *bot_l = nullptr;
    bool lines_valid = false;
    int32_t n_rows = 1;
    std::vector<int32_t> row_left, row_right;  // accepted ink's edges, rows from fy0
    int32_t width_limit = 0;                   // widest an own region and an attached piece may be together
    int32_t height_limit = 0;                  // and tallest
    std::vector<label_entry> table;            // pixel classes, once per label (note 1)
    std::vector<int32_t> nb, nb_gaps;

    // What the walk accepted.
    int32_t nx0, nx1, ny0, ny1;  // the new box, inverted until ink is accepted
    int32_t last_row;            // grows with attached pieces
    int32_t accepted = 0, foreign = 0, outside = 0;
    double distance_sum = 0.0;  // of own ink outside the lines

    // Run classes: short up to short_limit, long from long_limit.
    int32_t short_limit = 0, long_limit = 0;

    char_walk(const plate_recognizer &r, char_loc &loc, const region_subset &s)
        : reader(r),
          c(loc),
          subset(s),
          st(pass_char_stats(r, s)),
          fx0(loc.x_min),
          fx1(loc.x_max),
          fy0(loc.y_min),
          fy1(loc.y_max),
          box_width(loc.x_max - loc.x_min + 1),
          box_height(loc.y_max - loc.y_min + 1),
          clip{loc.x_min, loc.x_max, loc.y_min, loc.y_max},
          nx0(loc.x_max),
          nx1(loc.x_min),
          ny0(loc.y_max),
          ny1(loc.y_min),
          last_row(loc.y_max) {}
};

// The walk of one row: the run being measured and the row's ink edges.
struct row_walk {
    int32_t run = 0, runs_ended = 0, white = 0;
    int32_t acc_min, acc_max, own_min, own_max;
    int32_t last_col;  // grows with attached pieces
};

// Measurements start at 0.
void clear_run_measures(char_loc &c) {
    c.long_run_mean = 0.0f;
    c.long_run_min = c.long_run_max = 0;
    c.short_run_mean = 0.0f;
    c.short_run_min = c.short_run_max = 0;
    c.long_run_count = c.short_run_count = 0;
    c.widest_row = c.largest_gap = c.gap_count = c.gap_total = c.accepted_ink = 0;
}

// False without a crop, or for a box far outside the image (no stage makes
// one): it is left alone before any size is formed from it.
bool box_near_image(const plate_recognizer &reader, const char_loc &c) {
    if (reader.crop == nullptr || reader.width <= 0 || reader.height <= 0) return false;
    return !(c.x_min < -reader.width || c.y_min < -reader.height ||
             c.x_max > 2 * static_cast<int64_t>(reader.width) ||
             c.y_max > 2 * static_cast<int64_t>(reader.height));
}

// Slant allowance and its corner zones.
void set_slant_allowance(char_walk &w) {
    const float a = std::fabs(slot_angle(w.reader));
    const float f = a > slant_angle_limit ? slant_factor_max : a * slant_factor_slope;
    const double hf = static_cast<double>(w.box_height) * f;
    w.corner_t = round_half_up(hf * hf);
}

// Own region, clip rectangle, neighbour margin.
void find_own_region(char_walk &w) {
    w.own = own_region_of(w.reader, w.c);
    w.own_reg = w.own >= 0 ? &w.reader.labels.regions[w.own] : nullptr;
    w.own_label = w.own_reg != nullptr ? w.own_reg->label : 0;
    if (w.own_reg != nullptr) {
        w.clip[0] = std::min(w.clip[0], w.own_reg->x0);
        w.clip[1] = std::max(w.clip[1], w.own_reg->x1);
        w.clip[2] = std::min(w.clip[2], w.own_reg->y0);
        w.clip[3] = std::max(w.clip[3], w.own_reg->y1);
    }
    w.margin = w.box_height > tall_char_rows ? neighbour_margin_tall : neighbour_margin;
    w.own_x0 = w.own_reg ? w.own_reg->x0 : w.fx0;
    w.own_x1 = w.own_reg ? w.own_reg->x1 : w.fx1;
    w.own_y0 = w.own_reg ? w.own_reg->y0 : w.fy0;
    w.own_y1 = w.own_reg ? w.own_reg->y1 : w.fy1;
}

// Degenerate or over-wide boxes are left as they are (note 5).
bool char_sized(const char_walk &w) {
    return !(w.box_height < 1 || w.box_width < 1 || w.box_width > widest_char(w.reader));
}

// Run histogram, row arrays and the size limits of attached pieces.
void prepare_rows(char_walk &w) {
    const plate_recognizer &reader = w.reader;
    w.hist_size =
        std::max(w.box_width, static_cast<int32_t>(std::min(w.st.width, static_cast<float>(reader.width))));
    w.run_hist.assign(static_cast<size_t>(w.hist_size) + 1, 0);
    const int32_t line = clamp_text_line(w.c.line_index, text_line_count(w.subset));
    w.top_l = reader.slot ? &reader.slot->top_lines[line] : nullptr;
    w.bot_l = reader.slot ? &reader.slot->bottom_lines[line] : nullptr;
    int64_t n_rows64 = 1;
    if (w.top_l != nullptr && w.bot_l != nullptr)
        n_rows64 =
            std::llabs(static_cast<int64_t>(line_row(*w.bot_l, w.fx1)) - line_row(*w.top_l, w.fx0)) + 1;
    if (w.st.height + 1.0f > static_cast<float>(n_rows64))
        n_rows64 = static_cast<int64_t>(w.st.height + 1.0f);
    w.n_rows = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(n_rows64, 1), reader.height));
    w.row_left.assign(static_cast<size_t>(w.n_rows), -1);
    w.row_right.assign(static_cast<size_t>(w.n_rows), -1);
    w.lines_valid = w.top_l != nullptr && w.bot_l != nullptr && w.top_l->fitted && w.bot_l->fitted;

    const int32_t s_extra = w.st.height < small_char_height ? 1 : 2;
    w.width_limit = round_half_up(s_extra + w.st.width);
    w.height_limit = round_half_up(s_extra + w.st.height);
}

// The class of a foreign region's pixels: inside the first box (or narrow
// enough together with the own region) or not, touching the own region or
// not.
int32_t foreign_class(char_walk &w, const region_item &reg, int32_t region) {
    bool inside = box_within(reg, w.fx0, w.fx1, w.fy0, w.fy1);
    if (!inside && w.own_reg != nullptr) {
        const int32_t ux0 = std::min(reg.x0, w.own_reg->x0), ux1 = std::max(reg.x1, w.own_reg->x1);
        inside = ux1 - ux0 + 1 <= w.width_limit;
    }
    if (!inside && w.own_reg == nullptr && w.c.kind == char_loc_no_region) inside = true;
    bool touching = w.own_reg == nullptr;
    if (!touching) {
        find_region_neighbours(w.reader, region, w.margin, w.clip, w.nb, w.nb_gaps);
        touching = std::find(w.nb.begin(), w.nb.end(), w.own) != w.nb.end();
    }
    return touching ? (inside ? class_attached : class_touching) : (inside ? class_inside : class_stray);
}

// The pixel class of a label, worked out on its first pixel and kept.
const label_entry &classify_label(char_walk &w, int32_t label) {
    for (const label_entry &e : w.table)
        if (e.label == label) return e;
    label_entry e{label, region_of_label(w.reader.labels, label), class_ignored};
    const region_item *reg = map_region(w.reader, e.region);
    if (reg != nullptr)
        e.cls = subset_holds_region(w.subset, reg->index) ? class_own : foreign_class(w, *reg, e.region);
    w.table.push_back(e);
    return w.table.back();
}

// An attached piece joins when it and the own region fit a character
// together; its ink widens the walk's columns or rows as far as it fits.
void attach_piece(char_walk &w, row_walk &r, int32_t region) {
    if (std::find(w.c.attached.begin(), w.c.attached.end(), region) != w.c.attached.end()) return;
    const region_item &reg = w.reader.labels.regions[region];
    const int32_t uw = std::max(reg.x1, w.own_x1) - std::min(reg.x0, w.own_x0) + 1;
    const int32_t uh = std::max(reg.y1, w.own_y1) - std::min(reg.y0, w.own_y0) + 1;
    const bool fits_w = w.width_limit >= uw, fits_h = w.height_limit >= uh;
    if (fits_w) r.last_col = std::max(r.last_col, reg.x1);
    if (fits_h) w.last_row = std::max(w.last_row, reg.y1);
    if (fits_w && fits_h) w.c.attached.push_back(region);
}

// Whether an ink pixel of a foreign label joins the character, by its
// label's class; records the foreign ink and the regions it belongs to.
bool accept_foreign_ink(char_walk &w, row_walk &r, int32_t x, int32_t y, int32_t label) {
    const label_entry &e = classify_label(w, label);
    switch (e.cls) {
        case class_inside:
        case class_touching:
            if (w.corner_t > 0 && in_corner_zone(x, y, w.fx0, w.fx1, w.fy0, w.fy1, w.corner_t)) return false;
            ++w.foreign;
            add_unique(e.cls == class_inside ? w.c.inside : w.c.touching, e.region);
            return true;
        case class_attached:
            attach_piece(w, r, e.region);
            return true;
        case class_own:
            return e.region == w.own && w.own >= 0;
        case class_stray:
            return w.own_reg == nullptr;
        default:
            return false;
    }
}

// Whether an ink pixel joins the character: the own region's ink always
// (counted when it lies outside the lines top .. bottom), other ink by its
// class.
bool accept_ink(char_walk &w, row_walk &r, int32_t x, int32_t y, int32_t top, int32_t bottom) {
    const int32_t label = label_at(w.reader.labels, x, y);
    if (w.own_reg != nullptr && label == w.own_label) {
        if (y < top || y > bottom) {
            ++w.outside;
            w.distance_sum += std::min(std::abs(y - bottom), std::abs(y - top)) + 1;
        }
        r.own_min = std::min(r.own_min, x);
        r.own_max = std::max(r.own_max, x);
        return true;
    }
    return label >= 0 && accept_foreign_ink(w, r, x, y, label);
}

// An accepted pixel: the new box, the row's edges, the run, and the white
// before it as a gap between runs (note 2).
void count_accepted(char_walk &w, row_walk &r, int32_t x, int32_t y) {
    w.nx0 = std::min(w.nx0, x);
    w.nx1 = std::max(w.nx1, x);
    w.ny0 = std::min(w.ny0, y);
    w.ny1 = std::max(w.ny1, y);
    r.acc_min = std::min(r.acc_min, x);
    r.acc_max = std::max(r.acc_max, x);
    ++w.accepted;
    ++r.run;
    if (r.white > 0 && r.runs_ended > 0 && x < r.last_col) {
        w.c.largest_gap = std::max(w.c.largest_gap, r.white);
        ++w.c.gap_count;
        w.c.gap_total += r.white;
    }
    r.white = 0;
}

// The row's ink edges at the first box's last column: the own region's,
// else the accepted ink's.
void record_row_edges(char_walk &w, const row_walk &r, int32_t y) {
    const int32_t k = y - w.fy0;
    const int32_t lo = w.own_reg != nullptr ? r.own_min : r.acc_min;
    const int32_t hi = w.own_reg != nullptr ? r.own_max : r.acc_max;
    w.c.widest_row = std::max(w.c.widest_row, hi - lo);
    if (k >= 0 && k < w.n_rows) {
        w.row_left[k] = lo;
        w.row_right[k] = hi;
    }
}

// One pixel of a row.  Pixels outside the lines (without an own region) or
// the image, and ink that does not join, end the column's work there.
void visit_pixel(char_walk &w, row_walk &r, int32_t x, int32_t y) {
    int32_t top = w.fy0, bottom = w.fy1;
    if (w.lines_valid) {
        top = line_row(*w.top_l, x);
        bottom = line_row(*w.bot_l, x);
    }
    if (!(w.own_reg != nullptr || (top <= y && y <= bottom))) return;
    if (y < 0 || y >= w.reader.height || x < 0 || x >= w.reader.width) return;
    const bool ink = is_ink(w.reader, x, y);
    if (!ink) {
        ++r.white;
    } else {
        if (!accept_ink(w, r, x, y, top, bottom)) return;  // an ignored pixel ends this column's work
        count_accepted(w, r, x, y);
    }
    if (r.run > 0 && (!ink || x == r.last_col)) {
        ++r.runs_ended;
        if (r.run < w.hist_size) ++w.run_hist[r.run];
        r.run = 0;
    }
    if (x == w.fx1) record_row_edges(w, r, y);
}

// Row by row (rows outside the image would only hold ignored pixels), then
// the accepted pixels.
void walk_rows(char_walk &w) {
    for (int32_t y = std::max(w.fy0, 0); y <= w.last_row && y < w.reader.height; ++y) {
        row_walk r;
        r.acc_min = r.own_min = w.fx1;
        r.acc_max = r.own_max = w.fx0;
        r.last_col = w.fx1;
        for (int32_t x = w.fx0; x <= r.last_col; ++x) visit_pixel(w, r, x, y);
    }
    w.c.accepted_pixels = w.accepted;
    w.c.accepted_ink = w.accepted;
}

// Side probes around the accepted ink, when a side asks for one.
void probe_sides(char_walk &w) {
    bool probe = false;
    for (const char_loc_side &s : w.c.sides) probe = probe || s.depth > 0;
    if (!probe) return;
    const int32_t nb_box[4] = {w.nx0, w.nx1, w.ny0, w.ny1};
    probe_char_sides(w.reader, w.c, w.row_left.data(), w.row_right.data(), w.n_rows, nb_box);
}

// The two biggest hills of the run histogram may move the short limit to
// the end of the shorter one when they hold most of the accepted ink.
void move_limits_to_hills(char_walk &w) {
    const int32_t G = w.hist_size;
    std::vector<profile_hill> hills(static_cast<size_t>(std::max(G, 1)));
    const int32_t nh = G > 0 ? split_profile_into_hills(w.run_hist.data(), hills.data(), G, G) : 0;
    if (nh <= 0) return;
    for (int32_t i = 0; i < nh; ++i) {
        int64_t area = 0;
        for (int32_t v = hills[i].start; v <= hills[i].end && v < G; ++v)
            area += static_cast<int64_t>(w.run_hist[v]) * v;
        hills[i].area = static_cast<int32_t>(std::min<int64_t>(area, INT32_MAX));
    }
    sort_peaks_by_value(hills.data(), nh);
    int64_t P = hills[0].area;
    int32_t chosen = 0;
    if (nh >= 2) {
        P += hills[1].area;
        if (hills[1].position < hills[0].position) chosen = 1;
    }
    if (100 * P >= hills_share_percent * static_cast<int64_t>(w.accepted) &&
        hills[chosen].position <= w.short_limit) {
        w.short_limit = hills[chosen].end;
        w.long_limit = w.short_limit + 1;
    }
}

// Short and long run classes from the statistics, then the hills.
void choose_run_limits(char_walk &w) {
    int32_t lo = std::max(1, round_half_up(0.2 * w.st.height));
    int32_t hi = std::max(2, round_half_up(2.0 / 3.0 * w.st.width));
    const int32_t span = hi - lo + 1;
    if (span < round_half_up(w.st.width / 3.0)) {
        const int32_t q = std::max(1, round_half_up(w.st.width / 6.0));
        hi += q;
        lo -= q / 2;
    }
    const int32_t step = std::max(1, span / 3);
    w.short_limit = lo + step;
    w.long_limit = std::max(lo + 1, hi - step);
    move_limits_to_hills(w);
}

// Runs by class: counts, extremes and means.
void count_runs_by_class(char_walk &w) {
    char_loc &c = w.c;
    int64_t short_sum = 0, long_sum = 0;
    for (int32_t v = 0; v <= w.box_width && v <= w.hist_size; ++v) {
        const int32_t n = w.run_hist[v];
        if (n <= 0) continue;
        if (v <= w.short_limit) {
            c.short_run_count += n;
            short_sum += static_cast<int64_t>(n) * v;
            if (c.short_run_min == 0) c.short_run_min = v;
            c.short_run_max = v;
        } else if (v >= w.long_limit) {
            c.long_run_count += n;
            long_sum += static_cast<int64_t>(n) * v;
            if (c.long_run_min == 0) c.long_run_min = v;
            c.long_run_max = v;
        }
    }
    if (c.short_run_count > 0) c.short_run_mean = static_cast<float>(short_sum) / c.short_run_count;
    if (c.long_run_count > 0) c.long_run_mean = static_cast<float>(long_sum) / c.long_run_count;
}

// The new box, ungraded.
void set_new_box(char_walk &w) {
    w.c.confidence = grade_none;
    w.c.x_min = w.nx0;
    w.c.x_max = w.nx1;
    w.c.y_min = w.ny0;
    w.c.y_max = w.ny1;
}

// The grade from the runs: none with too few, else low, mid or full by the
// mix of short and long runs against the first box's height.
void grade_runs(char_walk &w) {
    char_loc &c = w.c;
    const int32_t k = round_half_up(0.8 * w.st.height);
    const int32_t lc = c.long_run_count, sc = c.short_run_count;
    if (lc + sc < runs_needed_percent * k / 100) return;
    c.confidence = grade_mid;
    const int64_t h = w.box_height, l = lc, sh = sc;  // 64-bit: a caller's box may be very tall
    if ((l < 4 * sh && static_cast<float>(lc) <= w.st.height / 3.0f) || (sh > h / 3 && 3 * l > sh) ||
        (sh > 4 * h / 5 && l < 2 * h / 3))
        c.confidence = grade_full;
    else if (sh < h / 2)
        c.confidence = grade_low;
}

// Whether every attached piece is small (of a character-sized or smaller
// class) and lies within the clip rectangle widened by what the own region
// lacks of a character's width.
bool attached_pieces_small(const char_walk &w) {
    const int32_t g = w.own_reg != nullptr
                          ? std::max(1, round_half_up(w.st.width - (w.own_reg->x1 - w.own_reg->x0 + 1)))
                          : 1;
    const int32_t wx0 = w.clip[0] - g, wx1 = w.clip[1] + g, wy0 = w.clip[2] - 1, wy1 = w.clip[3] + 1;
    for (int32_t r : w.c.attached) {
        const region_item *reg = map_region(w.reader, r);
        const bool small_class =
            reg != nullptr && (reg->class_code == class_char_like || reg->class_code == class_other ||
                               reg->class_code == class_tiny || reg->class_code == class_lone_char);
        if (!small_class || !box_within(*reg, wx0, wx1, wy0, wy1)) return false;
    }
    return true;
}

// A single position with much foreign ink or attached pieces is a
// composite: its grade drops, and it is assembled when a neighbour touches
// it or its one or two attached pieces are small.
void mark_composite(char_walk &w) {
    char_loc &c = w.c;
    const int64_t foreign_limit =
        std::max<int64_t>(2, static_cast<int64_t>(w.box_width) * w.box_height / foreign_share_divisor);
    if (!((w.foreign >= foreign_limit || !c.attached.empty()) && c.kind == char_loc_single)) return;
    c.confidence = c.confidence * composite_percent / 100;
    if (!c.touching.empty()) {
        c.kind = char_loc_assembled;
        c.confidence = c.confidence * touching_percent / 100;
    } else if (c.attached.size() == 1 || c.attached.size() == 2) {
        if (attached_pieces_small(w)) c.kind = char_loc_assembled;
    }
}

// A single position whose own ink reaches well out of the plate lines
// outreaches them.
void mark_protrusion(char_walk &w) {
    const double mean_outside = w.outside > 0 ? w.distance_sum / w.outside : 0.0;
    const int32_t R = std::max(3, round_half_up(0.6 * w.box_width));
    if (R <= w.outside && w.outside < 2 * R && mean_outside >= round_half_up(0.1 * w.box_height) &&
        w.c.kind == char_loc_single) {
        w.c.kind = char_loc_outreaching;
        w.c.confidence = w.c.confidence * protrusion_percent / 100;
    }
}

}  // namespace

void locate_plate_chars(const plate_recognizer &reader, char_loc &c, const region_subset &subset) {
    clear_run_measures(c);
    if (!box_near_image(reader, c)) return;
    char_walk w(reader, c, subset);
    set_slant_allowance(w);
    find_own_region(w);
    if (!char_sized(w)) return;
    prepare_rows(w);
    walk_rows(w);
    probe_sides(w);
    choose_run_limits(w);
    count_runs_by_class(w);
    set_new_box(w);
    grade_runs(w);
    mark_composite(w);
    mark_protrusion(w);
}

}  // namespace anpr
