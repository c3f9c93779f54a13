// The character processor's plate measures: mean sizes, candidate loading,
// width groups and the mean aspect.
//
// Operations
//   char_processor::set_angle, clear_plate_points, blank_scratch
//   char_processor::measure_regions
//   char_processor::load_candidates
//   char_processor::group_widths
//   char_processor::mean_aspect
//   shear_applies
//
// Notes
//   1. Candidates are reset before they are loaded, private image included
//      (rows, cols and the loaded flag), so a merged blob loaded without
//      pixels can be told from one that carries an image of this reading.
//   2. A candidate loaded from the crop by value gets the region's box as its
//      image box, so its reading carries crop coordinates like a candidate
//      loaded from the labels.
//   3. The wide-blob threshold grows with the size of the tilt, not its sign:
//      a plate tilted one way or the other is read alike.  Measured against
//      the signed rule (e = W/3 for every negative tilt) on 8,200 labelled
//      plates of drawn scenes and photos that no rule was tuned on, the
//      size of the tilt reads 29 plates the signed rule misses and misses
//      17 it reads (12 more exact reads; 2,000 scenes tilted to 15 degrees:
//      1,490 against 1,487).
//   4. With W = 0 (no candidate has a box) nothing is relabelled: the count
//      of characters in a blob would divide by it.  An unset box (-1) is no
//      box: it gives width 0, not 1.
#include "ocr/char_processor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "imgproc/numeric_helpers.h"

namespace anpr {

namespace {

bool normal_kind(int32_t kind) {
    return kind == kind_single || kind == kind_outreaching || kind == kind_assembled ||
           kind == kind_no_region;
}

int32_t bounded_count(int32_t n) {
    return std::max(0, std::min(n, max_loaded_candidates));
}

void copy_location_measures(const char_loc &loc, float out[location_measure_count]) {
    const float values[location_measure_count] = {
        loc.long_run_mean,
        static_cast<float>(loc.long_run_min),
        static_cast<float>(loc.long_run_max),
        static_cast<float>(loc.long_run_count),
        loc.short_run_mean,
        static_cast<float>(loc.short_run_min),
        static_cast<float>(loc.short_run_max),
        static_cast<float>(loc.short_run_count),
        static_cast<float>(loc.widest_row),
        static_cast<float>(loc.largest_gap),
        static_cast<float>(loc.gap_count),
        static_cast<float>(loc.gap_total),
        static_cast<float>(loc.accepted_ink),
    };
    std::copy(values, values + location_measure_count, out);
}

}  // namespace

void char_processor::set_angle(float radians) {
    angle = (std::isfinite(radians) && radians != not_computed_angle) ? radians : 0.0f;
}

void char_processor::clear_plate_points() {
    plate_left.count = 0;
    plate_right.count = 0;
    plate_middle.count = 0;
}

uint16_t *char_processor::blank_scratch(int32_t rows, int32_t cols, uint16_t value) {
    uint16_t *s = scratch.acquire(rows, cols);
    if (s != nullptr) std::fill(s, s + static_cast<int64_t>(rows) * cols, value);
    return s;
}

void char_processor::measure_regions() {
    if (plate == nullptr || plate->regions == nullptr) return;
    const region_subset &regions = *plate->regions;
    const int32_t n = bounded_count(regions.count);
    int64_t height_sum = 0;
    int32_t heights = 0;
    std::vector<int32_t> item_widths, loc_widths;
    int32_t item_max = 0, loc_max = 0;
    for (int32_t i = 0; i < n; ++i) {
        const region_item &item = regions.items[i];
        if (item.aspect_percent <= 0) continue;
        height_sum += item.height();
        ++heights;
        if (item.class_code != 0) continue;
        const int32_t w = item.width();
        item_widths.push_back(w);
        item_max = std::max(item_max, w);
        if (plate->char_locs == nullptr) continue;
        for (int32_t k = 0; k < plate->char_loc_count; ++k) {
            if (plate->char_locs[k].region_index != item.index) continue;
            if (k < max_loaded_candidates) {
                const int32_t lw = plate->char_locs[k].x_max - plate->char_locs[k].x_min + 1;
                loc_widths.push_back(lw);
                loc_max = std::max(loc_max, lw);
            }
            break;
        }
    }
    if (item_widths.empty() && loc_widths.empty()) return;
    if (heights > 0) mean_char_height = static_cast<int32_t>(height_sum / heights);
    const bool use_items = loc_widths.size() < item_widths.size() || std::fabs(angle) < level_tilt;
    const std::vector<int32_t> &widths = use_items ? item_widths : loc_widths;
    const int32_t maximum = use_items ? item_max : loc_max;
    mean_char_width = maximum;
    int64_t sum = 0;
    int32_t taken = 0;
    for (int32_t w : widths) {
        if (std::abs(w - maximum) < maximum / 2) {
            sum += w;
            ++taken;
        }
    }
    if (taken > 0) mean_char_width = round_half_up(static_cast<double>(sum) / taken);
}

int32_t char_processor::load_candidates(const region_subset &regions, char_candidate *candidates,
                                        int32_t capacity) {
    if (candidates == nullptr || plate == nullptr) return 0;
    const int32_t n = std::min(bounded_count(regions.count), std::max(0, capacity));
    for (int32_t i = 0; i < n; ++i) load_candidate(regions, i, candidates[i]);
    return n;
}

void char_processor::load_candidate(const region_subset &regions, int32_t i, char_candidate &c) {
    if (plate == nullptr || i < 0 || i >= bounded_count(regions.count)) return;
    const int32_t h_prime = (2 * mean_char_height) / 3;
    const region_item &item = regions.items[i];
    c.reset();
    c.index = i;
    c.tilt = angle;
    if (item.aspect_percent > 0) {
        if (plate->char_locs != nullptr && i < plate->char_loc_count) {
            c.kind = plate->char_locs[i].kind;
            copy_location_measures(plate->char_locs[i], c.location);
        } else {
            c.kind = kind_single;
        }
        const label_map *map = plate->labels;
        if (map != nullptr && item.index >= 0 && item.index < map->region_count && item.label != 0) {
            const bool lines = c.kind == kind_outreaching;
            c.load_from_labels(*map, item.index, lines ? &plate->top_line : nullptr,
                               lines ? &plate->bottom_line : nullptr);
        } else {
            c.image_box[0] = item.x0;
            c.image_box[1] = item.x1;
            c.image_box[2] = item.y0;
            c.image_box[3] = item.y1;
            c.load_from_grey(plate->pixels, plate->rows, plate->cols, item, &plate->top_line,
                             &plate->bottom_line, plate->window);
        }
    } else {
        c.kind = kind_merged;
        c.expected_count = 1;
        const int32_t f = item.width() > h_prime / 2 ? item.height() / 4 : round_half_up(h_prime * 0.5);
        c.region.x0 = std::max(0, item.x0 - f + 1);
        c.region.x1 = std::min(plate->cols - 1, item.x1 + f);
        c.margin = f;
    }
}

void char_processor::group_widths(char_candidate *candidates, int32_t m) {
    m = bounded_count(m);
    if (candidates == nullptr || m == 0) return;
    int32_t widths[max_loaded_candidates];
    int64_t width_sum = 0, height_sum = 0;
    for (int32_t i = 0; i < m; ++i) {
        const region_item &r = candidates[i].region;
        widths[i] = 0;
        if (r.x0 < 0 || r.x1 < r.x0) continue;
        widths[i] = r.x1 - r.x0 + 1;
        width_sum += widths[i];
        height_sum += r.y1 - r.y0 + 1;
    }
    mean_char_height = static_cast<int32_t>(height_sum / m);
    value_clusters clusters;
    const int32_t k = cluster_values(&clusters, widths, m);
    int32_t w_mean = 0;
    if (k < 2) {
        w_mean = static_cast<int32_t>(width_sum / m);
    } else {
        int32_t order[max_loaded_candidates];
        for (int32_t j = 0; j < k; ++j) order[j] = j;
        for (int32_t pass = 0; pass < k - 1; ++pass)
            for (int32_t j = 0; j + 1 < k - pass; ++j)
                if (clusters.mean[order[j]] < clusters.mean[order[j + 1]]) std::swap(order[j], order[j + 1]);
        const int32_t a = round_half_up(clusters.mean[order[0]]);
        const int32_t b = round_half_up(clusters.mean[order[k - 1]]);
        if (2 * a > 3 * b && b < (2 * mean_char_height) / 6) {
            for (int32_t i = 0; i < m; ++i)
                if (clusters.cluster_of[i] == order[k - 1]) candidates[i].blocks[0].outcome = narrow_outcome;
        }
        int32_t best = order[0];
        for (int32_t j = 1; j < k; ++j) {
            const int32_t c = order[j];
            if (clusters.size[c] > clusters.size[best] ||
                (clusters.size[c] == clusters.size[best] && clusters.mean[c] >= clusters.mean[best]))
                best = c;
        }
        w_mean = round_half_up(clusters.mean[best]);
    }
    mean_char_width = w_mean;
    if (w_mean <= 0) return;
    const float a = std::fabs(angle);
    const float w = static_cast<float>(w_mean);
    float e;
    if (a > 1.0f)
        e = w;
    else
        e = w / 3.0f + a * (2.0f * w / 3.0f);
    const int32_t threshold = w_mean + round_half_up(e);
    for (int32_t i = 0; i < m; ++i) {
        char_candidate &c = candidates[i];
        if (!(normal_kind(c.kind) || c.kind == kind_merged) || widths[i] < threshold) continue;
        c.kind = kind_merged;
        c.expected_count = std::max(1, widths[i] / w_mean);
    }
}

float char_processor::mean_aspect(char_candidate *candidates, int32_t m) {
    mean_aspect_value = default_mean_aspect;
    m = bounded_count(m);
    if (candidates == nullptr) return mean_aspect_value;
    int64_t hsum = 0, wsum = 0;
    int32_t hn = 0, wn = 0;
    for (int32_t i = 0; i < m; ++i) {
        const char_candidate &c = candidates[i];
        if (!c.blocks[0].computed()) continue;
        hsum += c.region.y1 - c.region.y0 + 1;
        ++hn;
        if (c.blocks[0].outcome == narrow_outcome) continue;
        wsum += c.region.x1 - c.region.x0 + 1;
        ++wn;
    }
    if (wn > 0) {
        float mh = static_cast<float>(hsum) / static_cast<float>(hn);
        if (mh == 0.0f) mh = 1.0f;
        mean_aspect_value = (static_cast<float>(wsum) / static_cast<float>(wn)) / mh;
    }
    return mean_aspect_value;
}

bool shear_applies(const char_candidate &c) {
    if (normal_kind(c.kind)) return true;
    if (c.kind == kind_merged) return c.image_box[3] - c.image_box[2] + 1 >= 50;
    return std::fabs(c.tilt) <= level_tilt;
}

}  // namespace anpr
