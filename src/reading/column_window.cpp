// Character detection in a column window.
//
// Operations
//   collect_band_regions    per-pixel walk of the band, one entry per region
//   detect_plate_chars      the walk over the band's regions, biggest first,
//                           the projection fallback, localisation and the
//                           final tests
//   find_char_window        projection, then the widest-ink segment of about
//                           one character width
//
// Notes
//   1. Region entries are found through a position -> entry table sized by
//      the label map's region count, so the per-pixel walk does not search.
//   2. The band's rows come from the text line's fitted lines; a line that is
//      not fitted stands for the slot box's row.
//   3. Sizes: m2 = max(2, round(0.2 H)); A_min = max(20, round(H W / 15));
//      A_hi = round(0.65 H W); A_lo = round(0.1 H W).
#include "reading/column_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imgproc/numeric_helpers.h"
#include "reading/char_localisation.h"
#include "reading/projection_profiles.h"

namespace anpr {

namespace {

constexpr int32_t near_gap = 2;
constexpr int32_t near_pixel_ratio = 3;
constexpr int32_t near_margin = 3;
constexpr float out_both_factor = 1.25f;
constexpr int32_t tall_region_rows = 25;
constexpr float height_match_percent = 7.5f;
constexpr int32_t window_end_slack = 2;
constexpr int32_t final_height_percent = 20;
constexpr float final_ink_share = 0.15f;
constexpr int32_t projection_min_window = 4;

struct running_box {
    int32_t x0 = -1, x1 = -1, y0 = -1, y1 = -1;
    bool empty() const { return x0 < 0; }
    void grow(int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
        if (empty()) {
            x0 = a0, x1 = a1, y0 = b0, y1 = b1;
            return;
        }
        x0 = std::min(x0, a0), x1 = std::max(x1, a1);
        y0 = std::min(y0, b0), y1 = std::max(y1, b1);
    }
};

// Pixels of R's label on the far side of a line (above the top line when
// above is set, else below the bottom line) within rows r0 .. r1.
int32_t protruding_pixels(const plate_recognizer &reader, const region_item &R, int32_t line, int32_t r0,
                          int32_t r1, bool above) {
    int32_t n = 0;
    for (int32_t y = std::max(r0, 0); y <= std::min(r1, reader.height - 1); ++y)
        for (int32_t x = R.x0; x <= R.x1; ++x) {
            if (label_at(reader.labels, x, y) != R.label || R.label == 0) continue;
            if (above ? y <= band_row_top(reader, line, x) : y >= band_row_bottom(reader, line, x)) ++n;
        }
    return n;
}

}  // namespace

// Clears the list, then returns 0 with it empty when the label map has no labels, no regions or a
// region count of zero or less. Otherwise it walks each column of the window clipped to the map,
// and the rows between that column's band lines clipped to the map. It returns the number of
// entries.
int32_t collect_band_regions(const plate_recognizer &reader, int32_t xa, int32_t xb,
                             std::vector<band_region> &list, int32_t line) {
    list.clear();
    const label_map &map = reader.labels;
    if (map.labels == nullptr || map.regions == nullptr || map.region_count <= 0) return 0;
    // entry_of remembers the list entry found for each region position. Only a position's first
    // pixel searches the list; every later pixel of that position goes straight to its entry.
    std::vector<int32_t> entry_of(static_cast<size_t>(map.region_count), -1);
    const int32_t x0 = std::max(xa, map.x0), x1 = std::min(xb, map.x1);
    for (int32_t x = x0; x <= x1; ++x) {
        const int32_t top = std::max(band_row_top(reader, line, x), map.y0);
        const int32_t bottom = std::min(band_row_bottom(reader, line, x), map.y1);
        for (int32_t y = top; y <= bottom; ++y) {
            const int32_t pos = region_at(map, x, y);
            if (pos < 0 || pos >= map.region_count) continue;
            int32_t e = entry_of[static_cast<size_t>(pos)];
            if (e < 0) {
                // Entries are keyed by the region's index field.
                const int32_t index = map.regions[pos].index;
                // Several positions can carry the same index field and then share one entry, so
                // their pixel counts and bounds are merged.
                for (size_t i = 0; i < list.size(); ++i)
                    if (list[i].index == index) {
                        e = static_cast<int32_t>(i);
                        break;
                    }
                if (e < 0) {
                    // Once max_band_regions entries exist, pixels of a new index are dropped. They
                    // are also not recorded in entry_of, so each later pixel of that position
                    // repeats the search.
                    if (static_cast<int32_t>(list.size()) >= max_band_regions) continue;
                    band_region b;
                    b.index = index;
                    b.position = pos;
                    list.push_back(b);
                    e = static_cast<int32_t>(list.size()) - 1;
                }
                entry_of[static_cast<size_t>(pos)] = e;
            }
            // count and the bounds cover only the region's pixels inside the band, not its whole
            // box. A negative bound is treated as unset.
            band_region &b = list[static_cast<size_t>(e)];
            ++b.count;
            if (b.x_min < 0 || x < b.x_min) b.x_min = x;
            if (b.x_max < 0 || x > b.x_max) b.x_max = x;
            if (b.y_min < 0 || y < b.y_min) b.y_min = y;
            if (b.y_max < 0 || y > b.y_max) b.y_max = y;
        }
    }
    return static_cast<int32_t>(list.size());
}

bool find_char_window(const plate_recognizer &reader, int32_t &xa, int32_t &xb, const region_subset &subset,
                      int32_t wanted) {
    // The window is rejected unless the projected value S exceeds a tenth of the window area. For
    // example, w = 20 and H = 30 give 600, so S must be more than 60.
    const char_stats st = pass_char_stats(reader, subset);
    projections p;
    const int32_t S = project_between_lines(reader, subset, p, xa, xb, true, false, wanted, 0);
    const int64_t w = static_cast<int64_t>(xb) - xa + 1;
    if (round_half_up(static_cast<double>(w) * st.height) >= 10LL * S) return false;
    std::vector<std::pair<int32_t, int32_t>> cols;
    if (find_char_columns(reader, p, cols, columns_first_segments) <= 0) return false;
    int64_t best_ink = -1;
    int32_t bs = -1, be = -1;
    for (const auto &seg : cols) {
        const int32_t width = std::abs(seg.second - seg.first) + 1;
        // Only segments whose width lies within the mean width plus or minus the mean gap compete.
        // Width 18 and gap 4 allow 14 to 22. A segment's ends may come in either order, hence abs
        // and min/max.
        if (width < st.width - st.gap || width > st.width + st.gap) continue;
        int64_t ink = 0;
        for (int32_t x = std::min(seg.first, seg.second); x <= std::max(seg.first, seg.second); ++x) {
            const int32_t i = x - p.x_min;
            if (i >= 0 && i < p.count) ink += p.values[static_cast<size_t>(i)];
        }
        // The comparison is strict, so among segments with equal ink the first one wins. When none
        // fits, false is returned and xa and xb are not set from a segment.
        if (ink > best_ink) {
            best_ink = ink;
            bs = seg.first;
            be = seg.second;
        }
    }
    if (best_ink < 0) return false;
    xa = bs;
    xb = be;
    return true;
}

int32_t detect_plate_chars(const plate_recognizer &reader, int32_t xa, int32_t xb, region_subset &subset,
                           char_loc &c, int32_t line) {
    // 1. An empty window holds nothing.
    if (!(xa < xb)) return detect_nothing;
    // The position starts out assembled and becomes single only when a tall region is taken over
    // whole.
    c.kind = char_loc_assembled;
    const label_map &map = reader.labels;
    const char_stats st = pass_char_stats(reader, subset);
    const float tol = reader.char_tolerance;
    const int32_t k = clamp_text_line(line, text_line_count(subset));
    auto T = [&](int32_t x) { return band_row_top(reader, k, x); };
    auto B = [&](int32_t x) { return band_row_bottom(reader, k, x); };

    const int32_t m2 = std::max(2, round_half_up(0.2 * st.height));
    const int32_t a_min = std::max(20, round_half_up(st.height * st.width / 15.0));
    const int32_t a_hi = round_half_up(0.65 * st.height * st.width);
    const int32_t a_lo = round_half_up(0.1 * st.height * st.width);

    // 2. Clip rectangle of the neighbour searches.
    int32_t K[4];
    // Clip rectangle of the neighbour searches: the window's columns within the map, and the rows
    // spanned by the top line at xa and the bottom line at xb, clipped to the image and the map.
    K[0] = std::max(xa, map.x0);
    K[1] = std::min(xb, map.x1);
    K[2] = std::max({std::min(T(xa), B(xb)), 0, map.y0});
    K[3] = std::min({std::max(T(xa), B(xb)), reader.height - 1, map.y1});

    // 3. The band's regions, biggest first.
    std::vector<band_region> list;
    collect_band_regions(reader, xa, xb, list, k);
    // A stable sort keeps collection order among regions with equal band pixel counts.
    std::stable_sort(list.begin(), list.end(),
                     [](const band_region &a, const band_region &b) { return a.count > b.count; });

    // 4. No box yet.
    c.y_min = -1;
    std::vector<int32_t> accepted;
    running_box run;
    bool go = true, refused = false, taken_over = false;
    int32_t examined = 0, own_region = -1;
    std::vector<int32_t> nb, nb_gaps;

    // 5. The walk.
    for (size_t e = 0; e < list.size() && go; ++e) {
        const band_region &entry = list[e];
        const region_item *R = map_region(reader, entry.position);
        // Regions already in the subset are skipped and do not count as examined.
        if (R == nullptr || subset_holds_region(subset, R->index)) continue;
        ++examined;
        const int32_t h = R->y1 - R->y0 + 1;

        const int32_t mid = (R->x0 + R->x1) / 2;
        // dt and db measure how far the region's top and bottom lie from the band lines at its
        // middle column. The topmost or bottommost point is used instead when it lies nearer its
        // line. dt >= 0 with db <= 0 means the region lies within the band.
        int32_t dt = R->y0 - T(mid);
        if (R->topmost.x >= 0) {
            const int32_t alt = R->topmost.y - T(R->topmost.x);
            if (std::abs(alt) < std::abs(dt)) dt = alt;
        }
        int32_t db = R->y1 - B(mid);
        if (R->bottommost.x >= 0) {
            const int32_t alt = R->bottommost.y - B(R->bottommost.x);
            if (std::abs(alt) < std::abs(db)) db = alt;
        }

        bool near = false;
        // The first examined region is near by definition and seeds accepted. A later region is
        // near when an accepted neighbour lies within 2, or when its pixel count divided by that
        // neighbour's is below 3. Integer division makes 50/20 = 2 near, but 60/20 = 3 not near.
        if (accepted.empty()) {
            near = true;
            accepted.push_back(entry.position);
        } else {
            find_region_neighbours(reader, entry.position, near_margin, K, nb, nb_gaps);
            for (size_t i = 0; i < nb.size() && !near; ++i) {
                if (std::find(accepted.begin(), accepted.end(), nb[i]) == accepted.end()) continue;
                const region_item *N = map_region(reader, nb[i]);
                if (nb_gaps[i] <= near_gap)
                    near = true;
                else if (N != nullptr && N->pixel_count > 0 &&
                         R->pixel_count / N->pixel_count < near_pixel_ratio)
                    near = true;
            }
        }

        // Regions within the band never stop the walk. Only near ones widen the running box and
        // are added, once each, to the attached list.
        if (dt >= 0 && db <= 0) {  // inside the band
            if (near) {
                run.grow(R->x0, R->x1, R->y0, R->y1);
                if (std::find(c.attached.begin(), c.attached.end(), entry.position) == c.attached.end())
                    c.attached.push_back(entry.position);
            }
            continue;
        }
        const float out_limit = out_both_factor * tol;
        // The region crosses both lines when it sticks out by more than 1.25 tol at both ends;
        // with tol 2, dt = -3 and db = 3 cross. A band count between a_lo and a_hi seeds an empty
        // running box and continues, but stops the walk when a box already exists. A count below
        // a_lo is ignored. Any other count refuses and stops, which also rules out the projection
        // fallback.
        if (dt < 0 && std::fabs(static_cast<float>(dt)) > out_limit && db > out_limit) {  // across both lines
            const int32_t p = entry.count;
            go = false;
            if (a_lo < p && p < a_hi) {
                if (run.empty()) {
                    go = true;
                    run.grow(entry.x_min, entry.x_max, entry.y_min, entry.y_max);
                }
                continue;
            }
            refused = true;
            if (p < a_lo) {
                go = true;
                refused = false;
                continue;
            }
            break;
        }
        // Regions whose ends both lie within tol of their lines, and regions listed as outside the
        // bands, are passed over.
        if (std::fabs(static_cast<float>(dt)) <= tol && std::fabs(static_cast<float>(db)) <= tol) continue;
        if (index_list_contains(reader.lists, entry.position, list_outside_bands)) continue;

        // From here on the walk stops unless a branch below sets go again.
        go = false;
        // Both ends lie on the same side of their lines, so the region is shifted up or down. A
        // region taller than 25 rows is taken over whole, as the character, if its height is
        // within 7.5 percent of the mean and no take-over has happened yet. A shorter one grows
        // the box only if one end is within round(tol + 1) of its line and its ends are within 2
        // columns of the window's ends.
        if ((dt >= 0 && db >= 0) || (dt <= 0 && db <= 0)) {
            if (h > tall_region_rows) {
                if (!taken_over &&
                    percent_difference_f(static_cast<float>(h), st.height) <= height_match_percent) {
                    go = true;
                    taken_over = true;
                    subset.append(*R);
                    c.x_min = R->x0;
                    c.x_max = R->x1;
                    c.y_min = R->y0;
                    c.y_max = R->y1;
                    c.kind = char_loc_single;
                    own_region = entry.position;
                }
            } else if ((std::abs(dt) <= round_half_up(tol + 1.0) ||
                        std::abs(db) <= round_half_up(tol + 1.0)) &&
                       std::abs(R->x0 - xa) <= window_end_slack && std::abs(R->x1 - xb) <= window_end_slack) {
                go = true;
                run.grow(R->x0, R->x1, R->y0, R->y1);
            }
        }
        // This branch fails only when more than a_min pixels protrude beyond a line. With H = 30
        // and W = 20: m2 = 6, so heights up to 42 qualify, and a_min = max(20, 40) = 40. Passing
        // seeds an empty running box; otherwise it only adds a near region to accepted, without
        // widening the box.
        if (!go && h <= 2 * m2 + st.height) {
            bool failed = false;
            if (static_cast<float>(T(mid) - R->y0) > tol) {
                const int32_t limit = std::max(T(R->x0), T(R->x1));
                if (limit >= 1 && limit <= reader.height - 1 && R->x0 < R->x1)
                    failed = protruding_pixels(reader, *R, k, R->y0, limit, true) > a_min;
            }
            if (!failed && static_cast<float>(R->y1 - B(mid)) > tol) {
                const int32_t limit = std::min(B(R->x0), B(R->x1));
                if (limit >= 1 && limit <= reader.height - 1 && R->x0 < R->x1)
                    failed = protruding_pixels(reader, *R, k, limit, R->y1, false) > a_min;
            }
            if (!failed) {
                go = true;
                if (run.empty())
                    run.grow(R->x0, R->x1, R->y0, R->y1);
                else if (near &&
                         std::find(accepted.begin(), accepted.end(), entry.position) == accepted.end())
                    accepted.push_back(entry.position);
            }
        }
    }

    // 6 - 8. Nothing examined, or no decision and no projection window.
    if (examined == 0) return detect_nothing;
    // The projection fallback runs only when the walk ended undecided, nothing was refused and the
    // window is wider than 4. On success it narrows xa and xb.
    if (!go && !refused && xb - xa > projection_min_window)
        go = find_char_window(reader, xa, xb, subset, c.region_value);
    if (!go) return detect_nothing;

    // 9. The box from the running box (or the projection window) and the lines.
    if (c.y_min == -1) {
        // The running box's columns replace the window's where set. The rows reach the outer band
        // lines at both ends, padded by max(2, gap/3), so gap 9 pads by 3 and gap 4 by 2. They are
        // clipped to the slot's rows, or to the image when there is no slot.
        if (run.x0 >= 0) xa = run.x0;
        if (run.x1 >= 0) xb = run.x1;
        const int32_t y0 = std::min(T(xa), T(xb));
        const int32_t y1 = std::max(B(xa), B(xb));
        const float g = std::max(2.0f, st.gap / 3.0f);
        const int32_t sy0 = reader.slot ? reader.slot->y_min : 0;
        const int32_t sy1 = reader.slot ? reader.slot->y_max : reader.height - 1;
        c.x_min = xa;
        c.x_max = xb;
        c.y_min = std::max(round_half_up(y0 - g), sy0);
        c.y_max = std::min(round_half_up(y1 + g), sy1);
    }

    // 10 - 12. Localise and grade; a region taken over stays the own region.
    c.region_index = own_region;
    c.confidence = 0;
    c.accepted_pixels = 0;
    // Localisation needs a window that is non-empty and starts at column 0 or later; confidence
    // scaling runs either way.
    if (xa < xb && xa >= 0) locate_plate_chars(reader, c, subset);
    scale_char_confidence(reader, c);

    // 13. Final tests.
    if (c.confidence <= 0) return detect_failed;
    const int32_t ch = c.y_max - c.y_min + 1;
    // The box height must be within 20 percent of the mean height. Accepted pixels must reach
    // floor(0.15 H W), for example 90 for H = 30 and W = 20.
    if (percent_difference(ch, round_half_up(st.height)) > final_height_percent) return detect_failed;
    if (c.accepted_pixels < std::floor(static_cast<double>(final_ink_share) * st.height * st.width))
        return detect_failed;
    return detect_placed;
}

}  // namespace anpr
