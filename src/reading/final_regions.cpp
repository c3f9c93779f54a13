// Character-height statistics of a candidate and the final regions that the
// character recogniser reads.
//
// Statistics
//   measure_char_heights    typical width W, mean height H, typical gap G and
//                           mean pixel count P; regions of merged characters
//                           get class 8
//
// Final regions
//   build_final_regions     one region per position of the kept placements
//
// Notes
//   1. W is the width cluster whose mean is nearest half the mean height: a
//      character is about half as wide as it is high.  With more than 50
//      measured regions the clustering refuses and W is the subset's mean
//      width.
//   2. Gaps need more than two samples to be trusted; otherwise G = 0.2 H.
//   3. Final regions: every schema position of every kept placement, on
//      both text lines, gets a region of its own, recorded in final_of
//      (position -> final region).  The best placement is mapped first; a
//      placement whose positions would take the final regions past 12 (what
//      the recogniser reads), whose windows leave the positions, or whose
//      score is 0 or below loses its used flag.  The regions are laid down in
//      position order.  Start positions stay position indices: the read maps
//      them through final_of instead of counting from the first region.
//   4. An agreement test keeps a placement of the same first-line length as
//      the best one only when it starts at most one position away and scores
//      within 20 percent; placements of another length are kept.
#include "reading/final_regions.h"

#include <algorithm>
#include <cmath>

#include "detect/region_class_anpr.h"
#include "imgproc/numeric_helpers.h"
#include "reading/plate_reader.h"

namespace anpr {

namespace {

constexpr float merged_width_factor = 1.5f;
constexpr float gap_height_limit = 0.5f;
constexpr float gap_limit_factor = 1.25f;
constexpr int32_t min_gap_samples = 3;
constexpr float default_gap_factor = 0.2f;
constexpr float agreement_percent = 20.0f;
constexpr float final_region_ratio = 0.5f;

bool measured_class(int32_t c) {
    return c == class_char_like || c == class_reader_made;
}

bool gap_class(int32_t c) {
    return c == class_char_like || c == class_reader_made || c == class_merged_chars;
}

int32_t schema_first_line_chars(const plate_schema_set &set, int32_t schema) {
    if (schema < 0 || schema >= set.count || schema >= schema_set_slots) return -1;
    return set.schemas[schema].lines[0].num_chars;
}

}  // namespace

void measure_char_heights(plate_recognizer &reader, region_subset &subset) {
    reader.char_width = reader.char_height = reader.char_gap = reader.char_pixels = -1.0f;
    subset.sort_by_left();
    int32_t ph;
    if (reader.slot != nullptr && reader.slot->y_max >= reader.slot->y_min && reader.slot->y_min >= 0)
        ph = reader.slot->y_max - reader.slot->y_min + 1;
    else
        ph = subset.y_max - subset.y_min + 1;
    const int32_t band_lo = ph / 4;

    std::vector<int32_t> widths;
    std::vector<int32_t> measured;  // item positions, by width order
    int64_t height_sum = 0;
    int64_t pixel_sum = 0;
    for (int32_t k = 0; k < subset.count; ++k) {
        const region_item &it = subset.items[k];
        if (!measured_class(it.class_code)) continue;
        const int32_t h = std::abs(it.y1 - it.y0) + 1;
        const int32_t w = std::abs(it.x1 - it.x0) + 1;
        if (h < band_lo || h > ph) continue;
        widths.push_back(w);
        measured.push_back(k);
        height_sum += h;
        pixel_sum += it.pixel_count;
    }

    const int32_t count = static_cast<int32_t>(widths.size());
    if (count > 0) {
        const float H = static_cast<float>(height_sum) / count;
        reader.char_height = H;
        reader.char_pixels = static_cast<float>(pixel_sum) / count;
        value_clusters clusters;
        const int32_t nc = count <= max_cluster_values ? cluster_values(&clusters, widths.data(), count) : -1;
        if (nc <= 0) {
            reader.char_width = static_cast<float>(mean_width(subset));
        } else {
            int32_t best = 0;
            for (int32_t c = 1; c < nc; ++c)
                if (std::fabs(2.0f * clusters.mean[c] - H) < std::fabs(2.0f * clusters.mean[best] - H))
                    best = c;
            const float W = clusters.mean[best];
            reader.char_width = W;
            for (int32_t i = 0; i < count; ++i) {
                const int32_t c = clusters.cluster_of[i];
                if (c != best && c >= 0 && c < nc && clusters.mean[c] > merged_width_factor * W)
                    subset.items[measured[i]].class_code = class_merged_chars;
            }
        }
        std::vector<int32_t> gaps;
        for (int32_t k = 1; k < subset.count; ++k) {
            const region_item &prev = subset.items[k - 1];
            const region_item &it = subset.items[k];
            if (!gap_class(prev.class_code) || !gap_class(it.class_code)) continue;
            const int32_t gap = it.x0 - prev.x1 + 1;
            if (gap > 0 && gap < gap_height_limit * H) gaps.push_back(gap);
        }
        if (static_cast<int32_t>(gaps.size()) >= min_gap_samples) {
            const int32_t g_min = *std::min_element(gaps.begin(), gaps.end());
            const int32_t limit = round_half_up(gap_limit_factor * g_min);
            int64_t sum = 0;
            int32_t n = 0;
            for (int32_t g : gaps)
                if (g <= limit) sum += g, ++n;
            if (n > 0) reader.char_gap = static_cast<float>(sum) / n;
        }
    } else {
        reader.char_width = static_cast<float>(mean_width(subset));
        reader.char_height = static_cast<float>(mean_height(subset));
        int64_t sum = 0;
        for (int32_t k = 0; k < subset.count; ++k) sum += subset.items[k].pixel_count;
        reader.char_pixels = subset.count > 0 ? static_cast<float>(sum) / subset.count : 0.0f;
    }
    if (reader.char_gap <= 0.0f) reader.char_gap = default_gap_factor * reader.char_height;
}

int32_t build_final_regions(plate_recognizer &reader, region_subset &out) {
    out.reset();
    for (int32_t &f : reader.final_of) f = -1;
    reader.best_count = std::max(0, std::min(reader.best_count, best_match_slots));
    if (reader.best_count == 0) return 0;
    const plate_schema_set &set = reader_schema_set(reader);
    const int32_t positions = std::max(0, std::min(reader.char_count, max_char_locs));
    const int32_t b = best_schema_match(reader);
    for (int32_t i = 0; i < reader.best_count; ++i)
        if (!(reader.best[i].score > 0.0f)) reader.best[i].used = 0;
    if (b < 0) return 0;

    // Which placements stay: the best, and the others that agree with it.
    const int32_t b_len = schema_first_line_chars(set, reader.best[b].schema);
    for (int32_t i = 0; i < reader.best_count; ++i) {
        schema_match &e = reader.best[i];
        if (i == b || !e.used) continue;
        const int32_t len = schema_first_line_chars(set, e.schema);
        if (len < 0) {
            e.used = 0;
            continue;
        }
        if (len != b_len) continue;
        const bool near = std::abs(e.start[0] - reader.best[b].start[0]) <= 1;
        if (!near || percent_difference_f(e.score, reader.best[b].score) > agreement_percent) e.used = 0;
    }

    // Owned positions, the best placement first, never more than 12.
    bool owned[max_char_locs] = {};
    int32_t owned_count = 0;
    int32_t order[best_match_slots];
    int32_t order_n = 0;
    order[order_n++] = b;
    for (int32_t i = 0; i < reader.best_count; ++i)
        if (i != b) order[order_n++] = i;
    for (int32_t o = 0; o < order_n; ++o) {
        schema_match &e = reader.best[order[o]];
        if (!e.used) continue;
        if (e.schema < 0 || e.schema >= set.count || e.schema >= schema_set_slots) {
            e.used = 0;
            continue;
        }
        const plate_schema &schema = set.schemas[e.schema];
        bool fits = schema.num_lines >= 1 && schema.num_lines <= schema_max_lines;
        int32_t added = 0;
        bool mark[max_char_locs] = {};
        for (int32_t k = 0; fits && k < schema.num_lines; ++k) {
            const int32_t n = schema.lines[k].num_chars;
            const int32_t s = e.start[k];
            if (n < 1 || s < 0 || s + n > positions) {
                fits = false;
                break;
            }
            for (int32_t p = s; p < s + n; ++p)
                if (!owned[p] && !mark[p]) mark[p] = true, ++added;
        }
        if (!fits || owned_count + added > max_final_regions) {
            e.used = 0;
            continue;
        }
        for (int32_t p = 0; p < positions; ++p)
            if (mark[p]) owned[p] = true;
        owned_count += added;
    }

    int32_t next_index = reader.labels.region_count;
    for (int32_t a = 0; a < positions; ++a) {
        if (!owned[a]) continue;
        const char_loc &c = reader.chars[a];
        region_item item;
        const bool own_region = c.kind == char_loc_single && c.region_index >= 0 &&
                                c.region_index < reader.labels.region_count &&
                                reader.labels.regions != nullptr;
        if (!own_region) {
            item.x0 = c.x_min;
            item.x1 = c.x_max;
            item.y0 = c.y_min;
            item.y1 = c.y_max;
            item.pixel_count = c.accepted_pixels;
            item.value = static_cast<uint16_t>(c.region_value);
            item.class_code = class_reader_made;
            item.label = 0;
            item.index = next_index++;
            item.fill_percent = -1;
            item.aspect_percent =
                static_cast<int16_t>(region_aspect_percent(&item, final_region_ratio) * c.confidence / 100);
        } else {
            region_item &src = reader.labels.regions[c.region_index];
            const region_item unset;
            copy_int5(src.reserved1, unset.reserved1);
            copy_int5(src.reserved2, unset.reserved2);
            item = src;
            item.aspect_percent = static_cast<int16_t>(src.aspect_percent * c.confidence / 100);
        }
        item.value2 = a;
        if (!out.append(item)) break;
        reader.final_of[a] = out.count - 1;
    }
    return out.count;
}

}  // namespace anpr
