// Character spacing analysis.
//
// Operations
//   most_populated_cluster, largest_mean_cluster, smallest_mean_cluster,
//   spacing_width_factors, judge_char_spacing, analyse_char_spacing
//
// Notes
//   1. Widths are the widest ink row of each position (a serif or a stray
//      pixel column does not widen a character); gaps are the white columns
//      between neighbouring boxes.
//   2. The too-wide limit runs from F1 (level plate) to F2 (tilted by 50) of
//      the main width; a tilted character's widest row is wider.  Small
//      main widths on tall characters (narrow glyphs dominating) are
//      replaced by half the height.
//   3. The join tolerance C narrows from 1.2 to 0.8 of the small gap as the
//      plate turns to 0.51 rad.
//   4. Integer divisions round towards zero, as the grades were tuned with.
//   5. The positions of a two-line plate are held in one table, ordered by
//      left edge across both lines.  Judged as one row, a letter of the
//      upper line and the digit under it were neighbours: their overlap read
//      as a character broken in two, and they were joined into one position
//      two lines high.  Each line is judged on its own, its positions taken
//      in table order; a one-line plate is judged exactly as before.
#include "reading/char_spacing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "reading/char_localisation.h"

namespace anpr {

namespace {

constexpr float f1_level = 1.35f, f1_tall = 1.225f, f1_slope = 0.0035714f;
constexpr int32_t f1_lo = 15, f1_hi = 50;
constexpr float f2_level = 2.35f, f2_tall = 1.725f, f2_slope = 0.025f;
constexpr int32_t f2_lo = 25, f2_hi = 50;
constexpr float too_wide_floor = 1.8f;
constexpr float angle_full = 50.0f;
constexpr float join_angle = 0.51f;
constexpr float grow_width_share = 0.7f;
constexpr int32_t rescale_percent = 90;

}  // namespace

int32_t most_populated_cluster(const value_clusters &c, bool prefer_larger) {
    int32_t best = -1;
    for (int32_t i = 0; i < c.count && i < max_cluster_values; ++i) {
        if (best < 0 || c.size[i] > c.size[best]) {
            best = i;
        } else if (c.size[i] == c.size[best]) {
            if (prefer_larger ? c.mean[i] > c.mean[best] : c.mean[i] < c.mean[best]) best = i;
        }
    }
    return best;
}

int32_t largest_mean_cluster(const value_clusters &c) {
    int32_t best = -1;
    for (int32_t i = 0; i < c.count && i < max_cluster_values; ++i)
        if (best < 0 || c.mean[i] > c.mean[best]) best = i;
    return best;
}

int32_t smallest_mean_cluster(const value_clusters &c) {
    int32_t best = -1;
    for (int32_t i = 0; i < c.count && i < max_cluster_values; ++i)
        if (best < 0 || c.mean[i] < c.mean[best]) best = i;
    return best;
}

void spacing_width_factors(float H, float &f1, float &f2) {
    if (H < f1_lo)
        f1 = f1_level;
    else if (H > f1_hi)
        f1 = f1_tall;
    else
        f1 = f1_level - f1_slope * (H - f1_lo);
    if (H < f2_lo)
        f2 = f2_level;
    else if (H > f2_hi)
        f2 = f2_tall;
    else
        f2 = f2_level - f2_slope * (H - f2_lo);
}

bool judge_char_spacing(const plate_recognizer &reader, char_loc *p, int32_t *codes, int32_t n, float a,
                        bool use_gaps) {
    // 1. Only 1 to 12 positions.
    if (p == nullptr || codes == nullptr || n < 1 || n > spacing_max_judged) return false;

    // 2. Widths, gaps, mean height.
    int32_t w[spacing_max_judged], g[spacing_max_judged];
    int64_t hsum = 0;
    for (int32_t i = 0; i < n; ++i) {
        codes[i] = spacing_keep;
        w[i] = p[i].widest_row;
        hsum += p[i].y_max - p[i].y_min + 1;
        if (i < n - 1) g[i] = p[i + 1].x_min - p[i].x_max - 1;
    }
    const int32_t H = static_cast<int32_t>(hsum / n);

    // 3. Clusters.
    value_clusters wc, gc;
    if (cluster_values(&wc, w, n) < 2) return false;
    const int32_t gap_clusters = n > 1 ? cluster_values(&gc, g, n - 1) : 0;

    // 4. Main width.
    const int32_t m = most_populated_cluster(wc, true);
    const float J = wc.mean[m];

    // 5. Limits.
    float F1, F2;
    spacing_width_factors(static_cast<float>(H), F1, F2);
    const float D = a > angle_full ? F2 : F1 + (F2 - F1) * a / angle_full;
    const float E = std::max(too_wide_floor, F2);
    float Jp = J;
    if (H > 22 && J < static_cast<float>(H / 2) && J < static_cast<float>(H * 40 / 100)) Jp = 0.5f * H;
    const float T1 = D * Jp, T2 = E * Jp;

    // 6. Too-wide positions.
    const int32_t cw = largest_mean_cluster(wc);
    if (cw != m && wc.size[cw] <= 2 && wc.mean[cw] > T1) {
        if (w[0] > T1) {
            if (w[0] >= T2) {
                codes[0] = spacing_too_wide;
            } else {
                codes[0] = spacing_trimmed;
                p[0].x_min = round_half_up(p[0].x_max - J);
            }
        }
        if (w[n - 1] > T1) {
            if (w[n - 1] >= T2) {
                codes[n - 1] = spacing_too_wide;
            } else {
                codes[n - 1] = spacing_trimmed;
                p[n - 1].x_max = round_half_up(p[n - 1].x_min + J);
            }
        }
        for (int32_t i = 1; i < n - 1; ++i)
            if (wc.cluster_of[i] == cw) codes[i] = spacing_too_wide;
    }

    // 7. Gaps.
    if (use_gaps && gap_clusters >= 2) {
        const int32_t gm = most_populated_cluster(gc, true);
        const int32_t gs = smallest_mean_cluster(gc);
        const float Gm = gc.mean[gm];
        float Gs = gc.mean[gs];
        int32_t L = gc.size[gm] - 1;
        if (L < 2) L = 3;
        bool run = Gs <= Gm;
        if (Gs <= 0.0f) Gs = 1.0f;
        if (run && gs != gm) run = gc.size[gs] <= L && 2.0f * Gm > Gs;
        if (run) {
            const float hi = 1.2f * Gs, lo = 0.8f * Gs;
            const float C = a <= join_angle ? hi - (hi - lo) * a / join_angle : lo;
            float wmin = J, wmax = J;
            for (int32_t i = 0; i < n; ++i)
                if (wc.cluster_of[i] == m) {
                    wmin = std::min(wmin, static_cast<float>(w[i]));
                    wmax = std::max(wmax, static_cast<float>(w[i]));
                }
            // Pairs, left to right.
            for (int32_t j = 0; j + 1 < n;) {
                const int32_t R = p[j + 1].x_max - p[j].x_min + 1;
                const int32_t S = p[j + 1].x_min - p[j].x_max;
                const bool candidate = gc.cluster_of[j] == gs || static_cast<float>(S) - Gs <= gc.tolerance;
                if (candidate && !(R > wmax + C) && !(R < wmin - C)) {
                    p[j].x_max = p[j + 1].x_max;
                    codes[j] = spacing_joined;
                    codes[j + 1] = spacing_absorbed;
                    j += 2;
                } else {
                    ++j;
                }
            }
            // Growing narrow positions by their attached regions.
            for (int32_t i = 0; i < n; ++i) {
                if (codes[i] != spacing_keep || p[i].attached.empty()) continue;
                if (p[i].x_max - p[i].x_min + 1 > grow_width_share * J) continue;
                if (i + 1 < n && !(static_cast<float>(p[i].x_min + round_half_up(J)) < p[i + 1].x_min + Gs))
                    continue;
                int32_t bx0 = p[i].x_min, bx1 = p[i].x_max, by0 = p[i].y_min, by1 = p[i].y_max;
                std::vector<int32_t> taken;
                for (int32_t r : p[i].attached) {
                    const region_item *reg = map_region(reader, r);
                    if (reg == nullptr || reg->x1 <= p[i].x_max) continue;
                    const int32_t ux0 = std::min(bx0, reg->x0), ux1 = std::max(bx1, reg->x1);
                    if (static_cast<float>(ux1 - ux0 + 1) > J) continue;
                    bx0 = ux0;
                    bx1 = ux1;
                    by0 = std::min(by0, reg->y0);
                    by1 = std::max(by1, reg->y1);
                    taken.push_back(r);
                }
                if (!taken.empty()) {
                    p[i].x_min = bx0;
                    p[i].x_max = bx1;
                    p[i].y_min = by0;
                    p[i].y_max = by1;
                    p[i].inside = taken;
                    codes[i] = spacing_grown;
                }
            }
        }
    }

    // 8.
    for (int32_t i = 0; i < n; ++i)
        if (codes[i] != spacing_keep) return true;
    return false;
}

int32_t analyse_char_spacing(plate_recognizer &reader) {
    const int32_t count = std::min(std::max(reader.char_count, 0), max_char_locs);
    if (count <= 0) return reader.char_count;
    // Each text line is judged on its own (note 5): copies[i] and codes[i]
    // belong to position i, next[i] is the following position of its line.
    std::vector<char_loc> copies(reader.chars.begin(), reader.chars.begin() + count);
    std::vector<int32_t> codes(static_cast<size_t>(count), spacing_keep);
    std::vector<int32_t> next(static_cast<size_t>(count), -1);
    std::vector<char> inner(static_cast<size_t>(count), 0);  // neither first nor last of its line
    const float a = std::fabs(slot_angle(reader));
    bool any = false;
    for (int32_t line = 0; line < 2; ++line) {
        std::vector<int32_t> at;  // the positions of this line, in order
        for (int32_t i = 0; i < count && static_cast<int32_t>(at.size()) < spacing_copies; ++i)
            if (clamp_text_line(reader.chars[i].line_index, 2) == line) at.push_back(i);
        const int32_t n = static_cast<int32_t>(at.size());
        if (n == 0) continue;
        std::vector<char_loc> line_copies;
        for (int32_t i : at) line_copies.push_back(reader.chars[i]);
        int32_t line_codes[spacing_copies] = {};
        if (!judge_char_spacing(reader, line_copies.data(), line_codes, n, a, true)) continue;
        any = true;
        for (int32_t k = 0; k < n; ++k) {
            copies[at[k]] = line_copies[k];
            codes[at[k]] = line_codes[k];
            if (k + 1 < n) next[at[k]] = at[k + 1];
            inner[at[k]] = k > 0 && k < n - 1;
        }
    }
    if (!any) return reader.char_count;

    std::vector<char_loc> out;
    out.reserve(static_cast<size_t>(count));
    auto take_box = [](char_loc &dst, const char_loc &src) {
        dst.x_min = src.x_min;
        dst.x_max = src.x_max;
        dst.y_min = src.y_min;
        dst.y_max = src.y_max;
    };
    auto to_list3 = [&](int32_t region) {
        if (region >= 0) index_list_add(reader.lists, region, list_joined);
    };
    for (int32_t i = 0; i < count; ++i) {
        char_loc c = reader.chars[i];
        const int32_t code = codes[i];
        if (code == spacing_absorbed) continue;
        const char_loc &w = copies[static_cast<size_t>(i)];
        switch (code) {
            case spacing_too_wide:
                c.confidence = w.confidence * rescale_percent / 100;
                c.kind = char_loc_merged;
                c.region_index = -1;
                break;
            case spacing_joined: {
                const int32_t j = next[i] >= 0 ? next[i] : i;  // judged pairs always have one
                const char_loc &partner = copies[static_cast<size_t>(j)];
                to_list3(c.region_index);
                to_list3(next[i] >= 0 ? reader.chars[j].region_index : -1);
                take_box(c, w);
                if (inner[i]) {
                    c.confidence = (w.confidence + partner.confidence) / 3;
                    c.accepted_pixels += partner.accepted_pixels;
                } else {
                    c.confidence = w.confidence * rescale_percent / 100;
                }
                c.kind = char_loc_assembled;
                c.region_index = -1;
                break;
            }
            case spacing_grown:
                take_box(c, w);
                c.inside = w.inside;
                to_list3(c.region_index);
                for (int32_t r : c.attached) to_list3(r);
                c.kind = char_loc_assembled;
                c.region_index = -1;
                break;
            case spacing_trimmed:
                take_box(c, w);
                c.confidence = w.confidence * rescale_percent / 100;
                c.kind = char_loc_assembled;
                c.region_index = -1;
                break;
            default:
                break;
        }
        out.push_back(std::move(c));
    }
    const int32_t kept = static_cast<int32_t>(out.size());
    for (int32_t i = 0; i < kept; ++i) reader.chars[i] = std::move(out[static_cast<size_t>(i)]);
    reader.char_count = kept;
    return kept;
}

}  // namespace anpr
