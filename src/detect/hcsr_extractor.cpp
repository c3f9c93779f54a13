// The HCSR plate extractor: up to three passes of background subtraction,
// labelling and chain building, merged into one candidate list.
//
// Operations
//   builtin_char_count_table, char_count_table_from, same_localisation_table
//   plate_extractor                  flags, schema bounds, base export
//   plate_extractor_hcsr             run_passes, subtract_pass_background,
//                                    label_regions, decide_next_pass,
//                                    merge_passes, merge_candidate,
//                                    export_candidates, region_at
//   extract_plates_hcsr              the driver's entry
//   localisation_settings_from_config
//
// Notes
//   1. The first window is roi_width * 18 / 640 clamped to [10, 100]: about
//      the size of a character on a 640-pixel-wide view, so the local mean
//      is that of the plate around a character.
//   2. Pass decisions follow the smallest mean character height found: a
//      pass whose characters match minChrHeight is enough; otherwise the
//      next pass uses a window of minChrHeight and a lower threshold.
//   3. Every growth of a set is checked; when memory runs out the candidates
//      found so far are exported and the call reports no memory.
//   4. The label cells of rejected components keep their labels; region_at
//      maps them to "no region" through the label index.
//   5. A third pass with the window and threshold of the second would
//      compute the same candidates again: they are still in pass_set, so
//      only the merge runs (the result is the same, the cost is not).  The
//      label cells are kept from pass to pass for the same reason of cost.
//   6. extract_plates_hcsr lends the labelling the label cells and the fill's
//      stack of a per-thread scratch, so that recognitions in a row do not
//      allocate, and fault in, a fresh four bytes per pixel each (and a stack
//      that doubles its way up to the size of the background).  The scratch
//      is kept only up to scratch_kept_cells cells and scratch_kept_stack
//      entries; anything larger is freed when the call ends.  The cells kept
//      cover a 16-megapixel photo: a freed and fresh 24 MiB of cells for each
//      6-megapixel photo cost a page fault every 4 KiB, about a tenth of its
//      recognition, and made large photos dearer per pixel than small ones.
//      An extraction never runs inside another on the same thread, so one
//      scratch per thread serves.
//   7. When the merge of passes meets a two-line and a one-line candidate
//      of the same place, both are kept: neither is dropped or replaced by
//      the other.  A two-line candidate that took over the one-line plate
//      below a mark could otherwise cost that plate its reading, and the
//      pairing itself keeps such a line as a candidate of its own
//      (two_line_candidates.cpp, note 6).  Without two-line layouts no
//      candidate is of type 2 and the merge is as it was.
//   8. Digit groups (the round-sign row, type 4) stand beside plates and are
//      smaller than their characters as often as not.  They neither set the
//      next pass's window (a sign's digits would send the passes after
//      characters of the wrong size) nor meet plate candidates in the merge
//      (where one could replace or widen a plate, or a plate swallow the
//      group): a pass that found only digit groups found no plate, and a
//      group and a plate of the same place are both kept.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "config/settings.h"
#include "detect/plate_extractor.h"
#include "imgproc/numeric_helpers.h"
#include "imgproc/threshold_local.h"

namespace anpr {

namespace {

constexpr int32_t window_numerator = 18;
constexpr int32_t window_denominator = 640;
constexpr uint16_t background_value = 255;
constexpr int32_t empty_pass_window = 15;
constexpr int32_t empty_pass_threshold = 5;
constexpr int32_t last_empty_threshold = 1;
constexpr int32_t retry_threshold = 15;
constexpr int32_t low_retry_threshold = 3;
constexpr int32_t strong_regularity = 90;

// Up to 16 Mi label cells (64 MiB) and 1 Mi stack entries (8 MiB) stay
// with the thread between calls (note 6).
constexpr int64_t scratch_kept_cells = int64_t(1) << 24;
constexpr size_t scratch_kept_stack = size_t(1) << 20;

struct localisation_scratch {
    label_cell_buffer cells;
    flood_stack stack;

    // Lends cells for `needed` label cells and the stack to map; false (map
    // reset, without cells or stack) when the cells cannot be had.
    bool lend(label_map &map, int64_t needed) { return lend_label_cells(map, cells, needed, &stack); }

    void trim() {
        if (cells.size() > scratch_kept_cells) cells.clear();
        if (stack.items.size() > scratch_kept_stack) std::vector<int64_t>().swap(stack.items);
    }
};

localisation_scratch &thread_scratch() {
    thread_local localisation_scratch scratch;
    return scratch;
}

bool boxes_overlap(int32_t ax0, int32_t ax1, int32_t ay0, int32_t ay1, int32_t bx0, int32_t bx1, int32_t by0,
                   int32_t by1) {
    return !(ax1 < bx0 || bx1 < ax0 || ay1 < by0 || by1 < ay0);
}

bool box_contains(const int32_t a[4], const int32_t b[4]) {
    return a[0] <= b[0] && a[1] >= b[1] && a[2] <= b[2] && a[3] >= b[3];
}

bool items_overlap(const region_item &a, const region_item &b) {
    return boxes_overlap(a.x0, a.x1, a.y0, a.y1, b.x0, b.x1, b.y0, b.y1);
}

float vertical_distance(const plate_line &line, const int_point &p) {
    if (line.slope == vertical_line_slope) return vertical_line_slope;
    return std::fabs(static_cast<float>(p.y) - (line.slope * static_cast<float>(p.x) + line.intercept));
}

float point_distance(const int_point &a, const int_point &b) {
    const float dx = static_cast<float>(a.x - b.x);
    const float dy = static_cast<float>(a.y - b.y);
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

char_count_table builtin_char_count_table() {
    char_count_table t;
    t.min_chars_1 = one_line_min_clamp;
    t.max_chars_1 = one_line_max_clamp;
    t.min_chars_2 = -1;
    t.max_chars_2 = -1;
    t.row_count = 1;
    t.rows[0].kind = char_count_row_plate;
    t.rows[0].line_count = 1;
    t.rows[0].min_chars[0] = 7;
    t.rows[0].max_chars[0] = 8;
    return t;
}

char_count_table char_count_table_from(const plate_schema_set &set) {
    char_count_table t;
    t.min_chars_1 = set.min_chars_1;
    t.max_chars_1 = set.max_chars_1;
    t.min_chars_2 = set.min_chars_2;
    t.max_chars_2 = set.max_chars_2;
    t.row_count = std::clamp(set.row_count, 0, std::min(char_count_max_rows, char_count_row_capacity));
    for (int32_t r = 0; r < t.row_count; ++r) t.rows[r] = set.char_count_rows[r];
    return t;
}

bool same_localisation_table(const char_count_table &a, const char_count_table &b) {
    if (a.min_chars_1 != b.min_chars_1 || a.max_chars_1 != b.max_chars_1 || a.min_chars_2 != b.min_chars_2 ||
        a.max_chars_2 != b.max_chars_2 || a.row_count != b.row_count)
        return false;
    for (int32_t r = 0; r < std::clamp(a.row_count, 0, char_count_max_rows); ++r) {
        const char_count_row &x = a.rows[r];
        const char_count_row &y = b.rows[r];
        if (x.kind != y.kind || x.line_count != y.line_count) return false;
        if (x.kind == char_count_row_plate && x.line_count == 1) continue;
        for (int32_t l = 0; l < std::clamp(x.line_count, 0, 2); ++l)
            if (x.min_chars[l] != y.min_chars[l] || x.max_chars[l] != y.max_chars[l]) return false;
    }
    return true;
}

localisation_settings localisation_settings_from_config() {
    localisation_settings s;
    s.min_chr_height = config_min_chr_height();
    s.areas.min_char_area = config_min_char_area();
    s.areas.max_char_area = config_max_char_area();
    s.areas.min_plate_area = config_min_plate_area();
    s.areas.max_plate_area = config_max_plate_area();
    return s;
}

// ---- plate_extractor ----

plate_extractor::plate_extractor(int32_t expected_height)
    : region_flags(region_flags_initial, -1), expected_char_height(expected_height) {}

int32_t plate_extractor::schema_min_chars() const {
    if (schema_set.min_chars_2 >= 0 && schema_set.min_chars_2 < schema_set.min_chars_1)
        return schema_set.min_chars_2;
    return schema_set.min_chars_1;
}

int32_t plate_extractor::schema_max_chars() const {
    if (schema_set.max_chars_2 >= 0 && schema_set.max_chars_2 > schema_set.max_chars_1)
        return schema_set.max_chars_2;
    return schema_set.max_chars_1;
}

void plate_extractor::reset_flags(int32_t n) {
    const size_t want = static_cast<size_t>(std::max(n, region_flags_initial));
    region_flags.assign(want, -1);
}

void plate_extractor::set_flag(int32_t k, int16_t v) {
    if (k < 0) return;
    if (k >= static_cast<int32_t>(region_flags.size())) region_flags.resize(static_cast<size_t>(k) + 1, -1);
    region_flags[k] = v;
}

void plate_extractor::export_candidates(region_subset_set &out) {
    out.count = 0;
}

// ---- plate_extractor_hcsr ----

plate_extractor_hcsr::plate_extractor_hcsr(const uint16_t *grey_pixels, int32_t image_height,
                                           int32_t image_width, int32_t roi_w, int32_t roi_h,
                                           uint16_t *work_pixels, const localisation_settings &settings)
    : plate_extractor(settings.min_chr_height),
      grey(grey_pixels),
      work(work_pixels),
      height(image_height),
      width(image_width),
      roi_width(roi_w),
      roi_height(roi_h),
      min_char_height(image_height),
      area_settings(settings.areas) {
    if (roi_width < 0) {
        roi_width = width;
        roi_height = height;
    }
    labels.column_order = true;
    labels.reset_rejected = false;
    labels.block_size = label_region_block;
}

const region_item *plate_extractor_hcsr::region_at(int32_t x, int32_t y) const {
    if (labels.labels == nullptr || x < labels.x0 || x > labels.x1 || y < labels.y0 || y > labels.y1)
        return nullptr;
    const int32_t cell = labels.cell(x, y);
    if (cell <= 0) return nullptr;
    int32_t r = -1;
    if (labels.label_to_region != nullptr) {
        if (cell < labels.label_index_size) r = labels.label_to_region[cell];
    } else {
        r = cell - 1;
    }
    if (r < 0 || r >= labels.region_count) return nullptr;
    return &labels.regions[r];
}

bool plate_extractor_hcsr::subtract_pass_background() {
    const int32_t status = subtract_background(grey, work, height, width, background_value,
                                               background_mode_box_mean, window, threshold);
    if (status < 0) failed = true;
    return status >= 0;
}

int32_t plate_extractor_hcsr::label_regions() {
    // The cells and the region array of the previous pass are reused.
    labels.column_order = true;
    labels.reset_rejected = false;
    labels.wanted = label_wanted_any;
    labels.max_regions = -1;
    if (labels.set_rectangle(0, 0, width - 1, height - 1) != imgproc_ok) {
        failed = true;
        return 0;
    }
    region_class_anpr classifier(expected_char_height, area_settings);
    classifier.setup(roi_width, roi_height);
    classifier.min_char_area = std::min(classifier.min_char_area, window);
    const int32_t n = label_components(work, height, width, &labels, false, &classifier);
    if (n < 0) {
        failed = true;
        return 0;
    }
    if (build_label_index(&labels) < 0) failed = true;
    for (int32_t k = 0; k < labels.region_count; ++k) {
        region_item &it = labels.regions[k];
        if (it.class_code == class_char_like)
            it.aspect_percent = static_cast<int16_t>(region_aspect_percent(&it, 0.5f));
        if (it.pixel_count == 0)
            it.fill_percent = -1;
        else
            ensure_fill_percent(it);
    }
    return labels.region_count;
}

bool plate_extractor_hcsr::decide_next_pass() {
    if (pass >= max_passes) return false;
    // Digit groups do not steer the passes (note 8): a pass that found only
    // those found no plate.
    const region_subset_set *set = current_set;
    int32_t smallest = height;
    bool plates_found = false;
    for (int32_t k = 0; set != nullptr && k < set->count; ++k) {
        if (set->subsets[k].type == candidate_digit_group) continue;
        smallest = std::min(smallest, set->subsets[k].mean_height);
        plates_found = true;
    }
    if (plates_found) {
        const int32_t prev = min_char_height;
        min_char_height = smallest;
        const int32_t t = std::max(expected_char_height / 3, 2);
        bool go = std::abs(min_char_height - expected_char_height) > t || pass == 0;
        if (prev > 0 && min_char_height >= prev && pass != 0) go = false;
        if (go) {
            window = expected_char_height;
            threshold = threshold > 5 ? retry_threshold : low_retry_threshold;
        }
        return go;
    }
    if (pass == 0) {
        window = empty_pass_window;
        threshold = empty_pass_threshold;
    } else if (pass == 1) {
        window = expected_char_height;
        threshold = last_empty_threshold;
    }
    return true;
}

bool plate_extractor_hcsr::merge_candidate(region_subset &O, const region_subset &N) {
    // Pairs: for each item of N, the first item of O whose box overlaps it.
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (int32_t a = 0; a < N.count; ++a) {
        for (int32_t b = 0; b < O.count; ++b) {
            if (items_overlap(N.items[a], O.items[b])) {
                pairs.emplace_back(a, b);
                break;
            }
        }
    }
    if (pairs.empty()) return false;

    const int32_t nb[4] = {N.x_min, N.x_max, N.y_min, N.y_max};
    const int32_t ob[4] = {O.x_min, O.x_max, O.y_min, O.y_max};
    int32_t ni[4], ns[4], oi[4], os[4];
    bounds(N, ni, ns);
    bounds(O, oi, os);
    const int32_t sN = N.regularity;
    const int32_t sO = O.regularity;
    bool replace = false;
    if (box_contains(nb, ob) || box_contains(ni, oi)) replace = sN >= strong_regularity;
    if (!replace) replace = sN >= sO && (sO < strong_regularity || (nb[0] <= ob[0] && nb[1] >= ob[1]));
    if (replace && !box_contains(nb, ob) && (nb[1] - nb[0] + 1) < (ob[3] - ob[2] + 1) * 9 / 10)
        replace = false;
    if (replace) {
        N.copy_to(O);
        return true;
    }

    // Widen O at both ends from N's items that lie on O's lines.
    const region_item &ol = O.items[O.leftmost];
    const region_item &orr = O.items[O.rightmost];
    const plate_line top = line_through(ol.topmost.x, ol.topmost.y, orr.topmost.x, orr.topmost.y);
    const plate_line bottom =
        line_through(ol.bottommost.x, ol.bottommost.y, orr.bottommost.x, orr.bottommost.y);
    const float d1 = point_distance(ol.topmost, ol.bottommost);
    const float d2 = point_distance(orr.topmost, orr.bottommost);
    const float avg = (d1 + d2) / 2.0f;
    const float tol = std::max(avg / 2.0f, 2.0f);
    const int32_t reach = round_half_up(1.5 * avg);

    for (int side = 0; side < 2; ++side) {
        const bool left_end = side == 0;
        const auto &pair = left_end ? pairs.front() : pairs.back();
        int32_t edge = left_end ? O.x_min : O.x_max;
        int32_t k = pair.first;
        bool extended = false;
        if (k != 0 && k != N.count - 1) {
            while (k >= 0 && k < N.count) {
                const region_item &it = N.items[k];
                const int32_t x = left_end ? it.leftmost.x : it.rightmost.x;
                if (std::abs(edge - x) > reach) break;
                if (vertical_distance(top, it.topmost) > tol ||
                    vertical_distance(bottom, it.bottommost) > tol)
                    break;
                if (left_end ? x > oi[0] : x < oi[1]) break;
                edge = x;
                extended = true;
                k += left_end ? -1 : 1;
            }
        }
        bool widened = false;
        if (extended) {
            if (left_end && edge < O.x_min) {
                O.x_min = edge;
                widened = true;
            } else if (!left_end && edge > O.x_max) {
                O.x_max = edge;
                widened = true;
            }
        }
        if (!widened && k >= 0 && k < N.count) {
            const region_item &it = N.items[k];
            if (left_end && pair.second == O.leftmost && it.class_code == class_char_like &&
                it.leftmost.x < edge)
                O.x_min = it.leftmost.x;
            if (!left_end && pair.second == O.rightmost && it.class_code == class_char_like &&
                it.rightmost.x > edge)
                O.x_max = it.rightmost.x;
        }
    }
    return true;
}

void plate_extractor_hcsr::merge_passes() {
    for (int32_t n = 0; n < pass_set.count; ++n) {
        const region_subset &N = pass_set.subsets[n];
        if (N.count == 0) continue;
        bool handled = false;
        for (int32_t o = 0; o < result_set.count && !handled; ++o) {
            region_subset &O = result_set.subsets[o];
            if (O.count == 0) continue;
            update_extremes(O);
            if (!boxes_overlap(N.x_min, N.x_max, N.y_min, N.y_max, O.x_min, O.x_max, O.y_min, O.y_max))
                continue;
            // A two-line candidate and a one-line candidate of the same
            // place are both kept (note 7).
            if (N.type != O.type && (N.type == candidate_two_line || O.type == candidate_two_line)) continue;
            // A digit group and a plate candidate are never merged (note 8).
            if (N.type != O.type && (N.type == candidate_digit_group || O.type == candidate_digit_group))
                continue;
            handled = merge_candidate(O, N);
        }
        if (!handled && !result_set.append_copy(N)) failed = true;
    }
}

int32_t plate_extractor_hcsr::first_window(int32_t roi_w) {
    const int64_t w = static_cast<int64_t>(roi_w) * window_numerator / window_denominator;
    return static_cast<int32_t>(std::clamp<int64_t>(w, hcsr_min_window, hcsr_max_window));
}

bool plate_extractor_hcsr::run_passes() {
    pass = 0;
    window = first_window(roi_width);
    threshold = hcsr_first_threshold;
    bool go = true;
    int32_t last_window = -1, last_threshold = -1;
    while (go && pass < max_passes && !failed) {
        if (pass < 2 || window != last_window || threshold != last_threshold) {
            if (!subtract_pass_background()) break;
            label_regions();
            if (pass > 0) {
                for (int32_t k = 0; k < pass_set.count; ++k) pass_set.subsets[k].reset();
                pass_set.count = 0;
            }
            aggregate_hcsr(*this);
        }
        // Otherwise this pass would repeat the last one on the same image with
        // the same window and threshold: its candidates are those still held
        // in pass_set, and only their merge is run again.
        last_window = window;
        last_threshold = threshold;
        if (pass > 0) merge_passes();
        go = decide_next_pass();
        ++pass;
    }
    if (multi_line_table(schema_set) && !failed) pair_lines_of_passes(*this, result_set);
    labels.release();
    return go;
}

void plate_extractor_hcsr::export_candidates(region_subset_set &out) {
    for (int32_t k = 0; k < result_set.count; ++k) {
        region_subset &s = result_set.subsets[k];
        s.candidate_index = k;
        if (!out.append_copy(s)) {
            failed = true;
            return;
        }
    }
}

int32_t extract_plates_hcsr(region_subset_set &out, uint16_t *work, const uint16_t *grey, int32_t height,
                            int32_t width, int32_t roi_width, int32_t roi_height,
                            const char_count_table &table, const localisation_settings &settings) {
    if (work == nullptr || grey == nullptr || height <= 0 || width <= 0) return localisation_bad_argument;
    const int64_t pixels = static_cast<int64_t>(height) * width;
    if (pixels > INT32_MAX) return localisation_bad_argument;
    if (work < grey + pixels && grey < work + pixels)
        return localisation_bad_argument;  // work would overwrite grey
    if (roi_width >= 0 && roi_height < 0) return localisation_bad_argument;
    plate_extractor_hcsr extractor(grey, height, width, roi_width, roi_height, work, settings);
    extractor.set_schema_set(table);
    localisation_scratch &scratch = thread_scratch();
    scratch.lend(extractor.labels, pixels);  // without it the labelling allocates its own
    extractor.run_passes();
    extractor.labels.stack = nullptr;
    scratch.trim();
    extractor.export_candidates(out);
    return extractor.failed ? localisation_no_memory : localisation_ok;
}

int32_t extract_plates_hcsr(region_subset_set &out, uint16_t *work, const uint16_t *grey, int32_t height,
                            int32_t width, int32_t roi_width, int32_t roi_height,
                            const plate_schema_set &schema_set) {
    return extract_plates_hcsr(out, work, grey, height, width, roi_width, roi_height,
                               char_count_table_from(schema_set), localisation_settings_from_config());
}

}  // namespace anpr
