// Schema fitting: how well the character positions of the plate being read
// sit on each plate schema, and the table of the best-ranked placements.
//
// Table
//   best_match_limit           max(5, layouts) entries, at most best_match_slots
//   keep_best_schema_match     keeps a placement among the best
//
// Schema measures
//   schema_char_centres        centre of each character of a line (schema units)
//   schema_mean_char_width     mean character width of a line
//   find_line_char_range       first and last position of a text line
//
// Fits
//   fit_plate_schemas          pass 1: character centres along the line,
//                              one- and two-line schemas
//   fit_plate_schemas_rotated  pass 2: character edges turned by the plate
//                              angle, one-line schemas
//
// Notes
//   1. A schema line's layout is read as {character width, following gap}
//      pairs: widths[2k] and widths[2k + 1].
//   2. The positions are sorted whole (stable, by text line then left edge)
//      before pass 1 scores them, so windows are runs of neighbours.
//   3. Divisions that the measurements can make empty are guarded, so no
//      score is ever NaN: a one-character schema line (no span between first
//      and last centre) gets no pass-1 window; a zero mean height gives the
//      height factor 0.5 (the factor of a wildly uneven row); a zero line
//      length gives no pass-2 window; a zero-height box in a two-line
//      placement counts as 1 row.
//   4. The plate angle's not-computed marker (100000) is read as 0 in the
//      pass-2 fit: its cosine would mirror every turned edge.
//   5. Two rules are kept as they have always scored, although they look
//      odd: the pass-1 points of a centre off by just over 2t are 90 while a
//      centre off by less whose expected point lies outside a narrow box
//      scores lower (|2t - dev| is not monotonic in dev); and the pass-2
//      tolerance is W k / n / 3, which depends on the schema's units rather
//      than on the character width (it suits layouts written, as the
//      built-in ones are, in sevenths of a character's width).  Both feed
//      the confidence thresholds the engine was tuned with.
//   6. Scores may fall below 0 for badly placed characters; the table keeps
//      the raw values and the later stages never use an entry of 0 or below.
#include "reading/schema_fitting.h"

#include <algorithm>
#include <cmath>

#include "imgproc/numeric_helpers.h"
#include "reading/plate_reader.h"

namespace anpr {

namespace {

// Pass-1 count factors by the surplus of positions over schema characters.
constexpr float count_factor_close = 95.0f;  // surplus 0 or 1
constexpr float count_factor_two = 90.0f;    // surplus 2
constexpr float count_factor_more = 85.0f;   // surplus 3 or more
constexpr float min_tolerance = 2.0f;
constexpr float two_line_min_agreement = 0.8f;
constexpr float two_line_keep = 0.5f;
constexpr float unreliable_height_factor = 0.5f;
constexpr float no_region_factor = 0.8f;
constexpr int32_t full_points = 100;
constexpr int32_t edge_points = 33;

int32_t clamped_char_count(const plate_recognizer &reader) {
    const int32_t n = std::min<int32_t>(reader.char_count, static_cast<int32_t>(reader.chars.size()));
    return std::max(0, std::min(n, max_char_locs));
}

// Characters of a line when it can be fitted (1..12), else 0.
int32_t line_chars(const plate_schema &schema, int32_t line) {
    if (line < 0 || line >= schema_max_lines) return 0;
    const int32_t n = schema.lines[line].num_chars;
    return (n >= 1 && n <= schema_max_slots) ? n : 0;
}

int32_t layout_width(const plate_schema_line &line, int32_t k) {
    return line.widths[2 * k];
}

int32_t layout_gap(const plate_schema_line &line, int32_t k) {
    return 2 * k + 1 < schema_max_widths ? line.widths[2 * k + 1] : 0;
}

// 1 - s / H, or 0.5 when the spread passes the height or the height is 0.
float height_factor(float s, float H) {
    if (!(H > 0.0f) || s > H) return unreliable_height_factor;
    return 1.0f - s / H;
}

// A position carries a window's text line on when it looks like a character
// (its confidence at least carry_on_min_confidence), is about as high as the
// window's characters (within carry_on_height_share of their mean height),
// at least carry_on_min_width of their mean width wide (a plate's border, a
// screw or a bar beside the text is narrower) and when its nearest character
// centre lies within carry_on_pitches character pitches of the window's end.
// A position wider than carry_on_max_width mean widths is characters run
// together: it counts as as many characters as fit its width at the pitch.
constexpr int32_t carry_on_min_confidence = 50;
constexpr float carry_on_pitches = 1.6f;
constexpr float carry_on_height_share = 0.25f;
constexpr float carry_on_min_width = 0.5f;
constexpr float carry_on_max_width = 1.5f;

float centre_x(const char_loc &c) {
    return (c.x_min + c.x_max) * 0.5f;
}

// The characters of positions[first..last] beside the window of n starting
// at `start` that carry its text line on: characters of the plate that the
// placement leaves out.
int32_t left_out_chars(const plate_recognizer &reader, int32_t first, int32_t last, int32_t start,
                       int32_t n) {
    if (n < 2) return 0;
    const float pitch = (centre_x(reader.chars[start + n - 1]) - centre_x(reader.chars[start])) / (n - 1);
    if (!(pitch > 0.0f)) return 0;
    float height_sum = 0.0f, width_sum = 0.0f;
    for (int32_t j = 0; j < n; ++j) {
        const char_loc &c = reader.chars[start + j];
        height_sum += c.y_max - c.y_min;
        width_sum += c.x_max - c.x_min + 1;
    }
    const float H = height_sum / n;
    const float W = width_sum / n;
    // Characters in position c when it carries the line on from the
    // character centre `from` in direction d (+1 right, -1 left), else 0;
    // `from` moves to c's farthest character centre.
    auto carried = [&](const char_loc &c, float &from, int32_t d) -> int32_t {
        const float w = static_cast<float>(c.x_max - c.x_min + 1);
        const float h = static_cast<float>(c.y_max - c.y_min);
        if (c.confidence < carry_on_min_confidence || std::fabs(h - H) > carry_on_height_share * H ||
            w < carry_on_min_width * W)
            return 0;
        const float near_edge = d > 0 ? static_cast<float>(c.x_min) : static_cast<float>(c.x_max);
        const float far_edge = d > 0 ? static_cast<float>(c.x_max) : static_cast<float>(c.x_min);
        const float near_centre = w > carry_on_max_width * W ? near_edge + d * W * 0.5f : centre_x(c);
        if (std::fabs(near_centre - from) > carry_on_pitches * pitch) return 0;
        if (w <= carry_on_max_width * W) {
            from = near_centre;
            return 1;
        }
        from = far_edge - d * W * 0.5f;
        return std::max(1, static_cast<int32_t>(std::lround((w + pitch - W) / pitch)));
    };
    int32_t k = 0;
    float from = centre_x(reader.chars[start]);
    for (int32_t p = start - 1; p >= first; --p) {
        const int32_t c = carried(reader.chars[p], from, -1);
        if (c == 0) break;
        k += c;
    }
    from = centre_x(reader.chars[start + n - 1]);
    for (int32_t p = start + n; p <= last; ++p) {
        const int32_t c = carried(reader.chars[p], from, 1);
        if (c == 0) break;
        k += c;
    }
    return k;
}

// The share of a text line's characters that a placement of n reads when it
// leaves `left_out` of them out.
float read_share(int32_t n, int32_t left_out) {
    return static_cast<float>(n) / static_cast<float>(n + left_out);
}

struct line_window {
    int32_t start;
    float score;
    int32_t left_out;
};

// Pass-1 windows of schema line h over the positions of text line h.
void score_line_windows(const plate_recognizer &reader, const plate_schema &schema, int32_t h,
                        std::vector<line_window> &out) {
    out.clear();
    const int32_t n = line_chars(schema, h);
    if (n == 0) return;
    int32_t centres[schema_max_slots];
    schema_char_centres(schema, h, centres);
    const float span = static_cast<float>(centres[n - 1] - centres[0]);
    if (!(span > 0.0f)) return;
    int32_t first, last;
    find_line_char_range(reader, first, last, h);
    if (first < 0) return;
    const int32_t m = last - first + 1;
    if (m < n) return;
    const float w = schema_mean_char_width(schema, 0);
    const int32_t surplus = m - n;
    const float count_factor =
        surplus <= 1 ? count_factor_close : (surplus == 2 ? count_factor_two : count_factor_more);
    for (int32_t i = last - n + 1; i >= first; --i) {
        const char_loc &a = reader.chars[i];
        const char_loc &b = reader.chars[i + n - 1];
        const float first_centre = (a.x_min + a.x_max) * 0.5f;
        const float last_centre = (b.x_min + b.x_max) * 0.5f;
        const float scale = (last_centre - first_centre) / span;
        const float x0 = static_cast<float>(a.x_min);
        float t = w * scale / 3.0f;
        if (t <= min_tolerance) t = min_tolerance;
        int64_t sum = 0;
        float height_sum = 0.0f;
        float heights[schema_max_slots];
        for (int32_t j = 0; j < n; ++j) {
            const char_loc &c = reader.chars[i + j];
            const int32_t mid = (c.x_min + c.x_max) / 2;
            const float expected = x0 + scale * centres[j];
            const float dev = std::fabs(mid - expected);
            int32_t points;
            if (dev <= 2.0f * t && c.x_min <= expected && expected <= c.x_max)
                points = full_points;
            else
                points = full_points - static_cast<int32_t>((std::fabs(2.0f * t - dev) / t + 1.0f) * 10.0f);
            sum += static_cast<int64_t>(c.confidence) * points / 100;
            heights[j] = static_cast<float>(c.y_max - c.y_min);
            height_sum += heights[j];
        }
        float score = static_cast<float>(sum) / n;
        const float H = height_sum / n;
        float band;
        if (H < 15.0f)
            band = 1.0f;
        else if (H > 50.0f)
            band = 3.0f;
        else
            band = 1.0f + (H - 15.0f) * 0.05714286f;
        float D = 0.0f;
        for (int32_t j = 0; j < n; ++j) D += std::max(0.0f, std::fabs(heights[j] - H) - band);
        const float s = std::sqrt(D / n);
        score *= height_factor(s, H);
        score = score * count_factor * 0.01f;
        out.push_back({i, score, left_out_chars(reader, first, last, i, n)});
    }
}

}  // namespace

int32_t best_match_limit(const plate_schema_set &set) {
    return std::max(best_match_capacity, std::min(set.count, best_match_slots));
}

int32_t keep_best_schema_match(plate_recognizer &reader, int32_t schema, int32_t schema_lines,
                               const int32_t *starts, float score, int32_t left_out, int32_t placed) {
    if (starts == nullptr || std::isnan(score)) return -1;
    if (reader.best_count < 0) reader.best_count = 0;
    const float rank = left_out > 0 && placed > 0 ? score * read_share(placed, left_out) : score;
    const int32_t limit = best_match_limit(reader_schema_set(reader));
    if (reader.best_count > limit) reader.best_count = limit;
    int32_t idx;
    if (reader.best_count < limit) {
        idx = reader.best_count++;
    } else {
        idx = 0;
        for (int32_t i = 1; i < limit; ++i)
            if (reader.best[i].rank < reader.best[idx].rank) idx = i;
        if (!(rank > reader.best[idx].rank)) return -1;
    }
    schema_match &e = reader.best[idx];
    e.reset();
    e.schema = schema;
    e.score = score;
    e.rank = rank;
    const int32_t lines = std::max(0, std::min(schema_lines, schema_max_lines));
    for (int32_t k = 0; k < lines; ++k) e.start[k] = starts[k];
    e.left_out = left_out;
    e.used = 1;
    return idx;
}

int32_t find_line_char_range(const plate_recognizer &reader, int32_t &first, int32_t &last, int32_t line) {
    first = last = -1;
    const int32_t n = clamped_char_count(reader);
    for (int32_t i = 0; i < n; ++i) {
        if (reader.chars[i].line_index != line) continue;
        if (first < 0) first = i;
        last = i;
    }
    return n;
}

void schema_char_centres(const plate_schema &schema, int32_t line, int32_t centres[schema_max_slots]) {
    const int32_t n = line_chars(schema, line);
    if (n == 0) return;
    const plate_schema_line &l = schema.lines[line];
    int32_t x = 0;
    for (int32_t i = 0; i < n; ++i) {
        centres[i] = x + layout_width(l, i) / 2;
        x += layout_width(l, i) + layout_gap(l, i);
    }
}

float schema_mean_char_width(const plate_schema &schema, int32_t line) {
    const int32_t n = line_chars(schema, line);
    if (n == 0) return 0.0f;
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += layout_width(schema.lines[line], i);
    return static_cast<float>(sum) / n;
}

int32_t fit_plate_schemas(plate_recognizer &reader, const plate_schema *schemas, int32_t count) {
    reader.best_count = 0;
    const int32_t n = clamped_char_count(reader);
    int32_t lines = 1;
    for (int32_t i = 0; i < n; ++i)
        if (reader.chars[i].line_index == 1) lines = 2;
    std::stable_sort(reader.chars.begin(), reader.chars.begin() + n,
                     [](const char_loc &a, const char_loc &b) {
                         if (a.line_index != b.line_index) return a.line_index < b.line_index;
                         return a.x_min < b.x_min;
                     });
    if (schemas == nullptr || count <= 0) return 1;

    std::vector<line_window> windows[schema_max_lines];
    for (int32_t s = 0; s < count; ++s) {
        const plate_schema &schema = schemas[s];
        if (schema.num_lines != lines) continue;
        for (int32_t h = 0; h < lines; ++h) score_line_windows(reader, schema, h, windows[h]);
        if (lines == 1) {
            for (const line_window &w : windows[0])
                keep_best_schema_match(reader, s, 1, &w.start, w.score, w.left_out, line_chars(schema, 0));
            continue;
        }
        const plate_schema_line &l0 = schema.lines[0];
        const plate_schema_line &l1 = schema.lines[1];
        const float rs = l0.char_height != 0
                             ? std::fabs(static_cast<float>(l0.left - l1.left + 1)) / l0.char_height
                             : 1.0f;
        const bool first_longer = l0.num_chars > l1.num_chars;
        for (const line_window &a : windows[0]) {
            for (const line_window &b : windows[1]) {
                const char_loc &ca = reader.chars[a.start];
                const char_loc &cb = reader.chars[b.start];
                const int32_t hb = std::max(1, cb.y_max - cb.y_min + 1);
                const float rm = std::fabs(static_cast<float>(ca.x_min - cb.x_min + 1)) / hb;
                float g;
                if (rs == rm)
                    g = 1.0f;
                else
                    g = std::min(rs, rm) / std::max(rs, rm);
                if (g < two_line_min_agreement) g = two_line_min_agreement;
                const float combined =
                    first_longer ? 0.6f * a.score + 0.4f * b.score : 0.4f * a.score + 0.6f * b.score;
                const float e = g * combined;
                if (e > two_line_keep) {
                    const int32_t starts[2] = {a.start, b.start};
                    keep_best_schema_match(reader, s, 2, starts, e, a.left_out + b.left_out,
                                           line_chars(schema, 0) + line_chars(schema, 1));
                }
            }
        }
    }
    return 1;
}

int32_t fit_plate_schemas_rotated(plate_recognizer &reader, float angle) {
    reader.best_count = 0;
    const plate_schema_set &set = reader_schema_set(reader);
    const int32_t total = clamped_char_count(reader);
    const double a = angle_or_zero(angle);
    const double ca = std::cos(a);
    const double sa = std::sin(a);
    const int32_t schema_count = std::max(0, std::min(set.count, schema_set_slots));
    for (int32_t s = 0; s < schema_count; ++s) {
        const plate_schema &schema = set.schemas[s];
        if (schema.num_lines > 1) continue;
        const int32_t n = line_chars(schema, 0);
        if (n == 0) continue;
        const plate_schema_line &line = schema.lines[0];
        if (line.length <= 0) continue;
        int32_t first, last;
        find_line_char_range(reader, first, last, 0);
        if (first < 0 || last - first + 1 < n) continue;
        for (int32_t e = total - n; e >= 0; --e) {
            const char_loc &le = reader.chars[e];
            const float W = static_cast<float>(reader.chars[e + n - 1].x_max - le.x_min + 1);
            const float k = W / line.length;
            const int32_t o = le.x_min;
            int32_t t = round_half_up(W * k / n / 3.0f);
            if (t <= 2) t = 2;
            int32_t v = 0;
            int32_t p = 0;
            float sum = 0.0f;
            float heights[schema_max_slots];
            float height_sum = 0.0f;
            for (int32_t i = 0; i < n; ++i) {
                const char_loc &c = reader.chars[e + i];
                const int32_t L = c.x_min, R = c.x_max, T = c.y_min, B = c.y_max;
                const int32_t hx = (L + R) / 2 - L;
                const int32_t hy = (T + B) / 2 - T;
                const int32_t I = L + round_half_up(hx * ca + hy * sa);
                const int32_t U = L + round_half_up((R - L) * ca - (B - T) * sa);
                const int32_t J = o + v + round_half_up(static_cast<double>(p) * k);
                const int32_t K = o + v + round_half_up(static_cast<double>(layout_width(line, i) + p) * k);
                int32_t P;
                if (std::abs(U - K) <= 2 * t) {
                    P = full_points;
                    v = U - o;
                } else {
                    if (J < I && I < K) {
                        P = edge_points;
                        v = U - o;
                    } else {
                        P = 0;
                        v = K - o;
                    }
                    P += std::abs(J - L) <= t ? edge_points : edge_points - std::abs(J - L);
                    P += std::abs(K - U) <= t ? edge_points : edge_points - std::abs(K - U);
                }
                float value = c.confidence * P * 0.01f;
                const bool has_region = c.region_index >= 0 && c.region_index < reader.labels.region_count &&
                                        reader.labels.regions != nullptr;
                if (has_region)
                    value *= reader.labels.regions[c.region_index].aspect_percent * 0.01f;
                else
                    value *= no_region_factor;
                sum += value;
                heights[i] = static_cast<float>(B - T);
                height_sum += heights[i];
                p = layout_gap(line, i);
            }
            const float score = sum / n;
            const float H = height_sum / n;
            float sq = 0.0f;
            for (int32_t i = 0; i < n; ++i) sq += (heights[i] - H) * (heights[i] - H);
            const float spread = std::sqrt(sq / n);
            const int32_t start = e;
            keep_best_schema_match(reader, s, 1, &start, score * height_factor(spread, H),
                                   left_out_chars(reader, 0, total - 1, e, n), n);
        }
    }
    return 1;
}

}  // namespace anpr
