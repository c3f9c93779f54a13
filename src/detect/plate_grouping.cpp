// Character-region grouping of a labelled plate crop.
//
// Grouping
//   collect_plate_regions   rows -> one subset, lines and angle -> slot
//   group_char_regions      gather, fit the row's lines, drop a lone end
//   count_row_marks         marks given to a row by the line fits
//
// Notes
//   1. The region-height limits come from the slot's character height H:
//      at least half of it (never under 5 pixels, so a small H cannot let
//      specks in) and at most one and a half times it.
//   2. The isolation test runs on the kept regions sorted by left edge and
//      compares the gap between the two first (last) regions with 2 H: a
//      region that far out is a screw, a sticker or a frame corner.
#include "detect/plate_grouping.h"

#include <algorithm>
#include <utility>

#include "imgproc/numeric_helpers.h"

namespace anpr {

namespace {

// Whether a region may belong to the row a guide leads to (header note 5).
bool fits_guide(const region_item &it, const row_guide &g) {
    if (!near_height(it, g.char_height)) return false;
    if (!g.top.fitted || !g.bottom.fitted) return true;
    const int32_t cx = (it.x0 + it.x1) / 2, cy = (it.y0 + it.y1) / 2;
    const int32_t top = line_y(g.top, cx), bottom = line_y(g.bottom, cx);
    return cy < std::min(top, bottom) || cy > std::max(top, bottom);
}

}  // namespace

int32_t count_row_marks(const plate_extractor &extractor, int32_t row) {
    int32_t n = 0;
    for (int16_t m : extractor.region_flags) {
        if (row >= 0 ? m == row : m >= 0) ++n;
    }
    return n;
}

bool group_char_regions(region_subset &out, label_map &labels, plate_extractor &extractor, float char_height,
                        int32_t value, int32_t row, const row_guide *guide) {
    out.reset();
    region_subset gathered;
    collect_char_regions(extractor, labels, gathered, value);
    const int32_t n_min = extractor.schema_min_chars();
    if (gathered.count < 1 || gathered.count > grouping_max_regions) return false;
    if (guide != nullptr && guide->char_height > 0) {
        for (int32_t k = 0; k < gathered.count; ++k)
            if (extractor.flag(k) < 0 && !fits_guide(gathered.items[k], *guide))
                extractor.set_flag(k, off_row_mark);
    }

    const float tol = subset_tilt_tolerance(gathered, grouping_tolerance_lo, grouping_tolerance_hi,
                                            grouping_size_lo, grouping_size_hi, char_height);
    region_subset kept;
    fit_char_lines(extractor, gathered, kept, tol, static_cast<int16_t>(row));
    const int32_t gap = round_half_up(grouping_isolation_heights * static_cast<double>(char_height));
    int32_t first = 0;
    int32_t last = kept.count - 1;
    if (kept.count >= grouping_min_for_trim) {
        kept.sort_by_left();
        if (kept.items[1].x0 - kept.items[0].x1 > gap) first = 1;
        if (kept.items[last].x0 - kept.items[last - 1].x1 > gap) last = kept.count - 2;
    }
    for (int32_t k = first; k <= last; ++k) out.append(kept.items[k]);
    return out.count >= n_min;
}

int32_t collect_plate_regions(region_subset &out, plate_result &slot, label_map &labels,
                              const char_count_table &table) {
    out.reset();
    if (labels.regions != nullptr) {
        for (int32_t k = 0; k < labels.region_count; ++k) {
            region_item &it = labels.regions[k];
            it.aspect_percent = static_cast<int16_t>(region_aspect_percent(&it, 0.5f));
            if (it.pixel_count == 0)
                it.fill_percent = -1;
            else if (it.fill_percent < 1)
                ensure_fill_percent(it);
        }
    }

    plate_extractor extractor;
    extractor.set_schema_set(table);
    const int32_t H = slot.char_height;
    if (H > 0) {
        extractor.min_region_height = std::max(
            round_half_up(grouping_min_height_factor * static_cast<double>(H)), grouping_min_height_floor);
        extractor.max_region_height = round_half_up(grouping_max_height_factor * static_cast<double>(H));
    } else {
        extractor.min_region_height = -1;
        extractor.max_region_height = -1;
    }

    const int32_t rows = slot.plate_type == 2 ? 2 : 1;
    const int32_t m = std::min(grouping_min_line_regions, extractor.schema_min_chars());
    int32_t best_regularity = 0;
    int32_t largest_row = 0;
    bool row_kept[2] = {false, false};
    region_subset row_subset;
    row_guide guide;  // note 5 of the header
    for (int32_t r = 0; r < rows; ++r) {
        group_char_regions(row_subset, labels, extractor, static_cast<float>(H), 0, r,
                           r > 0 ? &guide : nullptr);
        if (r == 0) {
            guide.char_height = median_item_height(row_subset);
            guide.top = extractor.top_line;
            guide.bottom = extractor.bottom_line;
        }
        float angle = not_computed_angle;
        plate_line top, bottom;
        if (count_row_marks(extractor, r) >= m) {
            angle = text_angle(extractor, row_subset);
            top = extractor.top_line;
            bottom = extractor.bottom_line;
        }
        if (row_subset.count >= 1 && row_subset.count >= m) {
            for (int32_t k = 0; k < row_subset.count; ++k) row_subset.items[k].value2 = r;
            if (row_subset.count > largest_row) {
                largest_row = row_subset.count;
                slot.angle = angle;
            }
            if (out.count == 0 && r == 0) {
                row_subset.copy_to(out);
            } else {
                for (int32_t k = 0; k < row_subset.count; ++k) out.append(row_subset.items[k]);
            }
            slot.top_lines[r] = top;
            slot.bottom_lines[r] = bottom;
            row_kept[r] = true;
        }
        if (out.count > 0) {
            out.regularity = score_subset_regularity(out, table);
            best_regularity = std::max(best_regularity, out.regularity);
        }
    }

    if (rows == 2 && row_kept[0] && row_kept[1] && slot.top_lines[0].fitted && slot.top_lines[1].fitted &&
        slot.top_lines[1].intercept < slot.top_lines[0].intercept) {
        std::swap(slot.top_lines[0], slot.top_lines[1]);
        std::swap(slot.bottom_lines[0], slot.bottom_lines[1]);
        for (int32_t k = 0; k < out.count; ++k) {
            int32_t &v = out.items[k].value2;
            if (v == 0 || v == 1) v = 1 - v;
        }
    }
    out.type = rows;
    return best_regularity;
}

}  // namespace anpr
