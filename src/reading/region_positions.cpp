// Character positions from the candidate's regions.
//
// Operations
//   clear_scratch_position, region_window, positions_from_regions,
//   clearance_from_positions
//
// Notes
//   1. The window widens by m = clamp(h / 15, lo, 3) columns on each side,
//      lo = 2 for an item more than twice as high as wide, else 1: a thin
//      glyph (a "1") or a wide spacing leaves room for slant and serifs that
//      its region misses.
//   2. A position is kept only when localisation grades it above 0; its
//      grade is then lowered for regions stuck to it or lying inside it.
#include "reading/region_positions.h"

#include <algorithm>
#include <vector>

#include "detect/region_class_anpr.h"
#include "imgproc/numeric_helpers.h"
#include "reading/char_localisation.h"

namespace anpr {

void clear_scratch_position(char_loc &c) {
    char_loc_side sides[4];
    std::copy(std::begin(c.sides), std::end(c.sides), std::begin(sides));
    c.reset();
    std::copy(std::begin(sides), std::end(sides), std::begin(c.sides));
}

void region_window(const region_item &item, float gap, int32_t box_x0, int32_t box_x1, int32_t &x0,
                   int32_t &x1) {
    x0 = item.x0;
    x1 = item.x1;
    const int32_t h = item.y1 - item.y0 + 1;
    const int32_t w = item.x1 - item.x0 + 1;
    const bool narrow = h / 2 > w;
    if (gap > window_widen_gap || narrow) {
        const int32_t lo = narrow ? 2 : 1;
        const int32_t m = std::min(std::max(h / window_widen_divisor, lo), window_widen_max);
        x0 = std::max(x0 - m, box_x0);
        x1 = std::min(x1 + m, box_x1);
    }
}

int32_t positions_from_regions(plate_recognizer &reader, const region_subset &subset, char_loc &scratch,
                               int32_t region_value) {
    const char_stats st = pass_char_stats(reader, subset);
    const int32_t lines = text_line_count(subset);
    const int32_t box_x0 = reader.slot ? reader.slot->x_min : 0;
    const int32_t box_x1 = reader.slot ? reader.slot->x_max : reader.width - 1;
    const int32_t depth = static_cast<int32_t>(side_depth_share * st.height);
    if (reader.char_count < 0) reader.char_count = 0;

    for (int32_t i = 0; i < subset.count; ++i) {
        if (reader.char_count >= max_char_locs) break;
        const region_item &it = subset.items[i];
        clear_scratch_position(scratch);
        scratch.region_value = region_value;
        scratch.line_index = lines == 2 ? item_text_line(it, lines) : 0;
        scratch.own_index = reader.char_count;
        region_window(it, st.gap, box_x0, box_x1, scratch.x_min, scratch.x_max);
        scratch.y_min = it.y0;
        scratch.y_max = it.y1;
        scratch.region_index = it.index;
        scratch.kind = it.class_code == class_char_like ? char_loc_single : char_loc_outreaching;
        scratch.confidence = 0;
        for (char_loc_side &s : scratch.sides) s.depth = depth;
        locate_plate_chars(reader, scratch, subset);
        if (scratch.confidence > 0) {
            scale_char_confidence(reader, scratch);
            reader.chars[static_cast<size_t>(reader.char_count)] = scratch;
            ++reader.char_count;
        }
    }
    return reader.char_count;
}

clearance_thresholds clearance_from_positions(const plate_recognizer &reader) {
    clearance_thresholds t;
    const int32_t n = std::min(std::max(reader.char_count, 0), max_char_locs);
    std::vector<float> depths(static_cast<size_t>(std::max(n, 1)));
    for (int32_t s = 0; s < 4; ++s) {
        for (int32_t i = 0; i < n; ++i)
            depths[static_cast<size_t>(i)] = static_cast<float>(reader.chars[i].sides[s].clean_depth);
        float mean = 0.0f, sd = 0.0f;
        mean_and_stddev(depths.data(), n, &mean, &sd);
        t.side[s] = round_half_up(mean * 75 * 0.01);
    }
    return t;
}

}  // namespace anpr
