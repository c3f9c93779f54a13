// Probes for missing characters.
//
// Operations
//   probe_sides_clear, probe_left_end, probe_gaps, probe_right_end,
//   trim_probed_positions, probe_missing_chars
//
// Notes
//   1. End windows are about one character wide, m_end = round(G / 2)
//      columns off the outermost item; gap windows are about W + 2 m_gap
//      wide and centred on the gap.
//   2. The gap limit is round(W), or 1.5 times the smallest gap on a steep
//      plate (mean slope of the first text line's lines at least 0.34),
//      where slanted characters come closer together; with overlapping
//      positions every gap of at least one column is probed.
//   3. The clearance thresholds come from the region positions only; an
//      accepted probe does not change them.
#include "reading/missing_char_probes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imgproc/numeric_helpers.h"
#include "reading/char_localisation.h"
#include "reading/column_window.h"

namespace anpr {

namespace {

constexpr uint32_t bit(int32_t side) {
    return 1u << side;
}

// The first position after k on k's text line; -1 when none.  Positions of
// a two-line candidate are interleaved by left edge, so the neighbour on the
// same line need not be the next entry.
int32_t next_on_line(const plate_recognizer &reader, int32_t k, int32_t count) {
    for (int32_t n = k + 1; n < count; ++n)
        if (reader.chars[n].line_index == reader.chars[k].line_index) return n;
    return -1;
}

// The last position before k on k's text line; -1 when none.
int32_t prev_on_line(const plate_recognizer &reader, int32_t k) {
    for (int32_t p = k - 1; p >= 0; --p)
        if (reader.chars[p].line_index == reader.chars[k].line_index) return p;
    return -1;
}

void prepare_probe(char_loc &scratch, int32_t region_value, int32_t line, int32_t own_index) {
    clear_scratch_position(scratch);
    scratch.region_value = region_value;
    scratch.line_index = line;
    scratch.own_index = own_index;
    scratch.region_index = -1;
}

}  // namespace

bool probe_sides_clear(const char_loc &c, const clearance_thresholds &t, uint32_t sides) {
    for (int32_t s = 0; s < 4; ++s) {
        if ((sides & bit(s)) == 0) continue;
        if (c.sides[s].clean_depth < std::min(t.side[s], c.sides[s].deepest_step)) return false;
    }
    return true;
}

bool probe_left_end(plate_recognizer &reader, region_subset &subset, char_loc &scratch, int32_t region_value,
                    const clearance_thresholds &t, const region_item &leftmost) {
    if (reader.slot == nullptr || text_line_count(subset) != 1) return false;
    const char_stats st = pass_char_stats(reader, subset);
    if (!(static_cast<float>(leftmost.x0 - reader.slot->x_min) >= st.width)) return false;
    int32_t m_end = round_half_up(0.5 * st.gap);
    if (m_end < 0) m_end = 1;
    const int32_t x1 = leftmost.x0 - m_end;
    const int32_t x0 = std::max(round_half_up(x1 - st.width - m_end), reader.slot->x_min);

    prepare_probe(scratch, region_value, item_text_line(leftmost, 1), reader.char_count);
    const int32_t depth = static_cast<int32_t>(side_depth_share * st.height);
    for (char_loc_side &s : scratch.sides) s.depth = depth;
    const int32_t r = detect_plate_chars(reader, x0, x1, subset, scratch, scratch.line_index);
    if (r <= 0 || scratch.confidence == 0) return false;
    if (!probe_sides_clear(scratch, t, bit(side_right) | bit(side_above) | bit(side_below))) return false;
    if (reader.char_count >= max_char_locs) return false;
    for (int32_t i = reader.char_count; i > 0; --i) reader.chars[i] = std::move(reader.chars[i - 1]);
    reader.chars[0] = scratch;
    ++reader.char_count;
    return true;
}

int32_t gap_probe_limit(const plate_recognizer &reader, float char_width) {
    int32_t A = round_half_up(char_width);
    if (reader.slot == nullptr) return A;
    const int32_t count = std::min(reader.char_count, max_char_locs);
    const plate_result &slot = *reader.slot;
    const float mean_slope = (slot.top_lines[0].slope + slot.bottom_lines[0].slope) / 2.0f;
    if (std::fabs(mean_slope) >= steep_plate_slope) {
        int32_t mn = static_cast<int32_t>(char_width);
        for (int32_t k = 0; k < count; ++k) {
            const int32_t n = next_on_line(reader, k, count);
            if (n >= 0) mn = std::min(mn, reader.chars[n].x_min - reader.chars[k].x_max);
        }
        A = mn >= 0 ? 3 * mn / 2 : 1;
    }
    return A;
}

int32_t probe_gaps(plate_recognizer &reader, region_subset &subset, char_loc &scratch, int32_t region_value) {
    const int32_t count = std::min(reader.char_count, max_char_locs);
    if (reader.slot == nullptr || count < 2) return 0;
    const char_stats st = pass_char_stats(reader, subset);
    const plate_result &slot = *reader.slot;
    const int32_t lines = text_line_count(subset);
    const int32_t A = gap_probe_limit(reader, st.width);
    const int32_t m_gap = std::max(1, round_half_up(0.5 * st.gap));

    // Each position, then the probe of the gap to its right-hand neighbour
    // on the same text line (the next position, on a one-line candidate).
    std::vector<char_loc> rebuilt;
    rebuilt.reserve(static_cast<size_t>(std::min(2 * count, max_char_locs)));
    int32_t accepted = 0;
    for (int32_t k = 0; k < count; ++k) {
        const char_loc &left = reader.chars[k];
        rebuilt.push_back(left);
        const int32_t n = next_on_line(reader, k, count);
        if (n < 0) continue;
        const char_loc &right = reader.chars[n];
        const int32_t line = clamp_text_line(left.line_index, lines);
        const int32_t g = right.x_min - left.x_max;
        if (g < A) continue;
        // Room for the probe and every original still to come.
        if (static_cast<int32_t>(rebuilt.size()) + 1 + (count - k - 1) > max_char_locs) continue;
        int32_t x0, x1;
        if (right.x_min < left.x_max) {
            x0 = left.x_max + m_gap;
            x1 = right.x_min - m_gap;
        } else {
            const int32_t t = static_cast<int32_t>((st.width - g) * 0.5f);
            x0 = left.x_max - t - m_gap;
            x1 = right.x_min + t + m_gap;
        }
        x0 = std::max(x0, slot.x_min);
        x1 = std::min(x1, slot.x_max);
        prepare_probe(scratch, region_value, line, reader.char_count);
        const int32_t r = detect_plate_chars(reader, x0, x1, subset, scratch, line);
        if (r > 0 && scratch.confidence > 0) {
            scratch.kind = char_loc_assembled;
            rebuilt.push_back(scratch);
            ++accepted;
        }
    }
    if (accepted > 0) {
        const int32_t m = std::min(static_cast<int32_t>(rebuilt.size()), max_char_locs);
        for (int32_t i = 0; i < m; ++i) reader.chars[i] = std::move(rebuilt[static_cast<size_t>(i)]);
        reader.char_count = m;
    }
    return accepted;
}

bool probe_right_end(plate_recognizer &reader, region_subset &subset, char_loc &scratch, int32_t region_value,
                     const clearance_thresholds &t, const region_item &rightmost) {
    if (reader.slot == nullptr) return false;
    const char_stats st = pass_char_stats(reader, subset);
    if (!(static_cast<float>(reader.slot->x_max - rightmost.x1) >= st.width)) return false;
    int32_t m_end = round_half_up(0.5 * st.gap);
    if (m_end < 0) m_end = 1;
    const int32_t x0 = rightmost.x1 + m_end;
    const int32_t x1 = std::min(round_half_up(x0 + st.width), reader.slot->x_max);
    const int32_t line = item_text_line(rightmost, text_line_count(subset));

    prepare_probe(scratch, region_value, line, reader.char_count);
    scratch.kind = char_loc_assembled;
    const int32_t r = detect_plate_chars(reader, x0, x1, subset, scratch, line);
    if (r <= 0 || scratch.confidence == 0) return false;
    if (!probe_sides_clear(scratch, t, bit(side_left) | bit(side_above) | bit(side_below))) return false;
    if (reader.char_count >= max_char_locs) return false;
    reader.chars[reader.char_count++] = scratch;
    return true;
}

void trim_probed_positions(plate_recognizer &reader) {
    const int32_t count = std::min(reader.char_count, max_char_locs);
    std::vector<bool> drop(static_cast<size_t>(std::max(count, 0)), false);
    for (int32_t k = 0; k < count; ++k) {
        char_loc &c = reader.chars[k];
        if (c.kind != char_loc_assembled) continue;
        bool trimmed = false;
        const int32_t p = prev_on_line(reader, k);
        if (p >= 0) {
            const char_loc &l = reader.chars[p];
            if (l.kind != char_loc_assembled && l.x_max > c.x_min) {
                c.x_min = l.x_max + 1;
                trimmed = true;
            }
        }
        const int32_t n = next_on_line(reader, k, count);
        if (n >= 0) {
            const char_loc &r = reader.chars[n];
            if (r.kind != char_loc_assembled && c.x_max > r.x_min) {
                c.x_max = r.x_min - 1;
                trimmed = true;
            }
        }
        if (trimmed && c.x_min > c.x_max) drop[static_cast<size_t>(k)] = true;
    }
    int32_t kept = 0;
    for (int32_t k = 0; k < count; ++k) {
        if (drop[static_cast<size_t>(k)]) continue;
        if (kept != k) reader.chars[kept] = std::move(reader.chars[k]);
        ++kept;
    }
    reader.char_count = kept;
}

int32_t probe_missing_chars(plate_recognizer &reader, region_subset &subset, char_loc &scratch,
                            int32_t region_value, const clearance_thresholds &t) {
    if (subset.count > 0) {
        // The outermost items as the band classification left them.
        int32_t li = 0, ri = 0;
        for (int32_t i = 1; i < subset.count; ++i) {
            if (subset.items[i].x0 < subset.items[li].x0) li = i;
            if (subset.items[i].x1 > subset.items[ri].x1) ri = i;
        }
        const region_item leftmost = subset.items[li];
        const region_item rightmost = subset.items[ri];
        probe_left_end(reader, subset, scratch, region_value, t, leftmost);
        probe_gaps(reader, subset, scratch, region_value);
        probe_right_end(reader, subset, scratch, region_value, t, rightmost);
    }
    trim_probed_positions(reader);
    return reader.char_count;
}

}  // namespace anpr
