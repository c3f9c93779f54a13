// Region analysis around the plate lines.
//
// Operations
//   check_plate_lines               phase 1
//   classify_band_regions           phase 2: rules R1 to R11 per region
//   classify_regions_around_plate   phases 1 to 4
//
// Notes
//   1. A wide region (class 1) inside a band belongs to it when more than
//      half its pixels lie in the band, unless it is isolated: little band
//      ink, mostly its own, and a ring around it (inside the candidate's
//      union box) that is practically white.  A wide region reaching both
//      lines is a row of merged characters (class 8, list 2).
//   2. The tolerance of the band tests is round(G), at least 1: a region
//      may poke that far out of its band and still count as in it.
//   3. Pixel reads stay inside the image whatever the slot box says.
#include "reading/region_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "detect/region_class_anpr.h"
#include "imgproc/numeric_helpers.h"
#include "reading/char_localisation.h"
#include "reading/missing_char_probes.h"
#include "reading/region_positions.h"

namespace anpr {

namespace {

struct band {
    int32_t top;
    int32_t bottom;
};

band band_at(const plate_recognizer &reader, int32_t line, const region_item &r) {
    return {std::min(band_row_top(reader, line, r.x0), band_row_top(reader, line, r.x1)),
            std::max(band_row_bottom(reader, line, r.x0), band_row_bottom(reader, line, r.x1))};
}

bool ring_is_white(const plate_recognizer &reader, const region_subset &subset, const region_item &r) {
    const int32_t d = (r.y1 - r.y0) / 5;
    int32_t ub[4], means[4];
    bounds(subset, ub, means);
    int64_t white = 0, dark = 0;
    for (int32_t y = std::max(r.y0 - d, 0); y <= std::min(r.y1 + d, reader.height - 1); ++y)
        for (int32_t x = std::max(r.x0 - d, 0); x <= std::min(r.x1 + d, reader.width - 1); ++x) {
            if (x < ub[0] || x > ub[1] || y < ub[2] || y > ub[3]) continue;
            if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) continue;
            if (is_ink(reader, x, y))
                ++dark;
            else
                ++white;
        }
    return dark * isolated_white_per_dark < white;
}

}  // namespace

bool check_plate_lines(const plate_recognizer &reader, const region_subset &subset) {
    if (reader.slot == nullptr || subset.count <= 0) return false;
    const int32_t L = text_line_count(subset);
    for (int32_t k = 0; k < L; ++k)
        if (!reader.slot->top_lines[k].fitted || !reader.slot->bottom_lines[k].fitted) return false;
    const char_stats st = pass_char_stats(reader, subset);
    const int32_t left_gap = subset.items[0].x0 - reader.slot->x_min;
    const int32_t right_gap = reader.slot->x_max - subset.items[subset.count - 1].x1;
    const int32_t T = static_cast<int32_t>(short_row_gap_widths * st.width) + 1;
    if (subset.count <= short_row_items && (left_gap >= T || right_gap >= T)) return false;
    return true;
}

void classify_band_regions(plate_recognizer &reader, region_subset &subset) {
    if (reader.slot == nullptr || subset.count <= 0) return;
    const plate_result &slot = *reader.slot;
    const char_stats st = pass_char_stats(reader, subset);
    const int32_t L = text_line_count(subset);
    const int32_t H = mean_height(subset);
    const int32_t W = mean_width(subset);
    const int32_t tol = std::max(1, round_half_up(st.gap));
    const int32_t count0 = subset.count;
    const region_item first = subset.items[0];
    const region_item last = subset.items[subset.count - 1];
    label_map &map = reader.labels;

    for (int32_t i = 0; i < map.region_count && map.regions != nullptr; ++i) {
        region_item &r = map.regions[i];
        // R1 - R3: the bands the region lies in; the last one judges it.
        bool any = false;
        int32_t O = 0;
        band b[2];
        for (int32_t k = 0; k < L; ++k) {
            b[k] = band_at(reader, k, r);
            bool in = b[k].top <= r.y0 && r.y1 <= b[k].bottom;
            if (!in) in = std::min(std::abs(b[k].top - r.y0), std::abs(b[k].bottom - r.y1)) < tol;
            if (in) {
                any = true;
                O = k;
            }
        }
        if (!any) {
            index_list_add(reader.lists, i, list_outside_bands);
            continue;
        }
        const band bo = b[O];

        if (r.class_code == class_large) {
            // R5: ink in the band over the candidate's columns.
            int64_t ink = 0, own = 0;
            const int32_t x0 = std::max({r.x0, first.x0, 0}),
                          x1 = std::min({r.x1, last.x1, reader.width - 1});
            for (int32_t x = x0; x <= x1; ++x) {
                const int32_t y0 = std::max({band_row_top(reader, O, x), slot.y_min, 0});
                const int32_t y1 = std::min({band_row_bottom(reader, O, x), slot.y_max, reader.height - 1});
                for (int32_t y = y0; y <= y1; ++y) {
                    if (!is_ink(reader, x, y)) continue;
                    ++ink;
                    if (label_at(map, x, y) == r.label) ++own;
                }
            }
            // R6: isolation.
            bool isolated = false;
            if (static_cast<float>(ink) < isolated_ink_share * st.pixels &&
                static_cast<float>(own) * 100.0f / static_cast<float>(ink + 1) > isolated_own_percent)
                isolated = ring_is_white(reader, subset, r);
            // R7.
            if (!(own > r.pixel_count / 2) || isolated) {
                index_list_add(reader.lists, i, list_outside_bands);
                continue;
            }
            int32_t list = list_wide_in_band;
            // R8: reaching both lines.
            if (own > round_half_up(0.8 * r.pixel_count) && r.topmost.x >= 0 && r.bottommost.x >= 0) {
                const double len = std::hypot(static_cast<double>(r.bottommost.x - r.topmost.x),
                                              static_cast<double>(r.bottommost.y - r.topmost.y));
                const double thr = std::max(static_cast<double>(both_lines_min), both_lines_share * len);
                const double dt = line_distance(slot.top_lines[O], static_cast<float>(r.topmost.x),
                                                static_cast<float>(r.topmost.y));
                const double db = line_distance(slot.bottom_lines[O], static_cast<float>(r.bottommost.x),
                                                static_cast<float>(r.bottommost.y));
                if (dt < thr && db < thr) {
                    r.class_code = class_merged_chars;
                    list = list_wide_both_lines;
                }
            }
            index_list_add(reader.lists, i, list);
            continue;
        }
        if (r.class_code != class_char_like && r.class_code != class_other) continue;

        // R9: already a member.
        if (r.class_code == class_char_like && subset_holds_region(subset, r.index)) continue;
        // R10: character-sized but missed by the candidate.
        const int32_t c = r.pixel_count;
        const int32_t w = r.x1 - r.x0 + 1;
        if (H * W / 25 <= c && c <= H * W / 3 && w <= W + W / 10) {
            r.class_code = class_lone_char;
            index_list_add(reader.lists, i, list_char_sized);
            continue;
        }
        // R11: a character with unusual ink at a character place.
        if (std::abs(w - W) <= std::max(tol / 2, 1) && std::abs(bo.top - r.y0) < tol &&
            std::abs(bo.bottom - r.y1) < tol) {
            region_item copy = r;
            copy.class_code = class_reader_made;
            copy.y0 = std::max(r.y0, bo.top);
            copy.y1 = std::min(r.y1, bo.bottom);
            for (int32_t j = 0; j < region_reserved_size; ++j) {
                copy.reserved1[j] = j < 3 ? -1 : 0;
                copy.reserved2[j] = j < 3 ? -1 : 0;
            }
            copy.value2 = O;
            subset.append(copy);
        }
    }
    if (subset.count > count0) subset.sort_by_left();
}

int32_t classify_regions_around_plate(plate_recognizer &reader, region_subset &subset) {
    if (!check_plate_lines(reader, subset)) return 0;
    const int32_t region_value = subset.items[0].value;
    classify_band_regions(reader, subset);
    char_loc scratch;
    positions_from_regions(reader, subset, scratch, region_value);
    const clearance_thresholds t = clearance_from_positions(reader);
    return probe_missing_chars(reader, subset, scratch, region_value, t);
}

}  // namespace anpr
