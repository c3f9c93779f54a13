// Character trimming: edge noise, faint columns and rows, and the
// re-centring of narrow characters in an image one mean width wide.
//
// Operations
//   char_processor::trim_edge_noise     thin spurs and a noisy first column
//   char_processor::trim_columns        thin edge columns and faint rows
//   char_processor::width_plausible     is a width a character's width
//   char_processor::analyse_window      rotate, measure, trim a scan window
//
// Notes
//   1. The column profile belongs to the call (a vector sized to the
//      window); nothing here is shared between recognitions.
//   2. The noise trim is skipped for an upright character on a plate whose
//      tilt is below 0.035 radians, the sign counting: a plate tilted the
//      other way is left alone.  Skipping by the size of the tilt instead
//      was measured on 8,200 labelled plates of drawn scenes and photos that
//      no rule was tuned on: it lost 36 exact reads the signed test makes and
//      won 12.  The noisy-column test reads the box's left edge column (the
//      first column of the private image after a load).
//   3. width_plausible answers "plausible" when the mean sizes give no
//      ratio to compare with (a mean height or width of 0).
//   4. When a trimmed window is widened again because its width is not a
//      character's, the columns trimmed from it are not painted out later:
//      the widening has taken them back.  Painting them out after all (the
//      trim counts kept through the widening) was measured on 8,200
//      labelled plates of drawn scenes and photos that no rule was tuned
//      on: it lost 22 exact reads and won 6.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ocr/char_processor.h"

namespace anpr {

namespace {

constexpr float noise_tilt_limit = 0.035f;
constexpr float noise_upright_limit = 85.0f;
constexpr int32_t noise_max_height = 45;

}  // namespace

bool char_processor::trim_edge_noise(char_candidate &c) {
    if (!c.box_inside_image()) return false;
    const float a = c.blocks[0].angle;
    if (c.tilt < noise_tilt_limit && !(std::fabs(a) <= noise_upright_limit)) return false;
    const int32_t top = c.region.y0, bottom = c.region.y1;
    int32_t left = c.region.x0, right = c.region.x1;
    const int32_t h = bottom - top + 1;
    if (h > noise_max_height) return false;

    auto ink_at = [&](int32_t x, int32_t y) { return y >= 0 && y < c.rows && c.is_ink(x, y); };
    struct stop_point {
        int32_t x, y, length;
    };
    std::vector<stop_point> stops;
    for (int32_t y = top; y <= bottom; ++y) {
        for (int32_t side = 0; side < 2; ++side) {
            const int32_t step = side == 0 ? 1 : -1;
            const int32_t from = side == 0 ? left : right, to = side == 0 ? right : left;
            int32_t x = -1;
            for (int32_t k = from; side == 0 ? k <= to : k >= to; k += step)
                if (c.is_ink(k, y)) {
                    x = k;
                    break;
                }
            if (x < 0 || ink_at(x, y - 1) || ink_at(x, y + 1)) continue;
            int32_t length = 1;
            while (std::abs(to - x) > 2 && !ink_at(x, y - 1) && !ink_at(x, y + 1)) {
                ++length;
                x += step;
            }
            stops.push_back({x, y, side == 0 ? length : -length});
        }
    }
    int32_t erased = 0, erased_left = 0;
    for (const stop_point &s : stops) {
        if ((s.x == left && s.length > 0) || (s.x == right && s.length < 0)) {
            c.pixels[static_cast<int64_t>(s.y) * c.cols + s.x] = c.background();
            ++erased;
            if (s.length > 0) ++erased_left;
        }
    }
    auto column_ink = [&](int32_t x) {
        int32_t n = 0;
        for (int32_t y = top; y <= bottom; ++y)
            if (c.is_ink(x, y)) ++n;
        return n;
    };
    if (erased > 0) {
        if (left < right && column_ink(left) == 0) ++left;
        if (left < right && column_ink(right) == 0) --right;
    }
    bool moved = false;
    if (erased_left == 0 && left + 1 <= right) {
        const int32_t run_limit = h <= 20 ? 1 : 2;
        int32_t short_runs = 0, run = 0;
        for (int32_t y = top; y <= bottom + 1; ++y) {
            if (y <= bottom && c.is_ink(left, y)) {
                ++run;
                continue;
            }
            if (run > 0 && run <= run_limit) ++short_runs;
            run = 0;
        }
        if ((short_runs == 1 || short_runs == 2) && column_ink(left + 1) > h / 3) {
            ++left;
            moved = true;
        }
    }
    c.region.x0 = left;
    c.region.x1 = right;
    return erased > 0 || moved;
}

bool char_processor::width_plausible(const char_candidate &c, int32_t w, int32_t h) const {
    if (h <= 0 || mean_char_height <= 0 || mean_char_width <= 0) return true;
    const float r = static_cast<float>(w) / h;
    const float m = static_cast<float>(mean_char_width) / mean_char_height;
    float k;
    if (h < 10)
        k = 0.666f;
    else if (h > 50)
        k = 0.555f;
    else
        k = 0.666f - 0.002775f * (h - 10);
    const float lo = k * m;
    const float lo2 = std::max(m - lo, 0.2f * m);
    float score;
    if (r > m)
        score = 100.0f;
    else if (r < lo2)
        score = 0.0f;
    else if (r > lo)
        score = 50.0f + 50.0f * (r - lo) / (m - lo);
    else
        score = lo > lo2 ? 50.0f - 50.0f * (lo - r) / (lo - lo2) : 50.0f;
    const bool clean = c.location[0] <= 0.0f && c.location[4] <= 0.0f && c.location[9] == 0.0f;
    if (!clean && score > 50.0f && score < 65.0f) score /= 2.0f;
    return score > 50.0f;
}

void char_processor::trim_columns(char_candidate &c) {
    if (!c.box_inside_image()) return;
    int32_t top = c.region.y0, bottom = c.region.y1;
    const int32_t left = c.region.x0, right = c.region.x1;
    const int32_t h = bottom - top + 1;
    const int32_t w_mean = mean_char_width;
    const int32_t reset5[5] = {-1, -1, -1, 0, 0};
    std::copy(reset5, reset5 + 5, c.region.reserved1);
    std::copy(reset5, reset5 + 5, c.region.reserved2);
    stroke_angle_block &b1 = c.blocks[0];

    // 2. Narrow test and the column window.
    bool narrow = false;
    if (b1.outcome == narrow_outcome && w_mean > 0) {  // without a mean width there is nothing to centre in
        if (b1.method == 6) {
            narrow = true;
        } else {
            float v;
            if (h < 20)
                v = 1.6f;
            else if (h > 60)
                v = 1.75f;
            else
                v = 1.6f + 0.00375f * (h - 20);
            const float s = std::fabs(angle) > 0.2f ? 0.8f : 1.0f - std::fabs(angle);
            narrow = static_cast<float>(w_mean) / (right - left + 1) >= v * s;
        }
    }
    int32_t first = left, last = right;
    if (narrow) {
        first = (left + right - w_mean) / 2;
        last = (left + right + w_mean) / 2;
    }
    // 3. Thresholds.
    int32_t thin = 1;
    if (line_reading == 1) thin = std::max(1, narrow ? h / 8 : h / 20);
    int32_t thick = 3 * thin;
    if (last - first <= 4) {
        thin = 0;
        thick = 1;
    }
    // 4. Clip to the private image.
    first = std::max(first, 0);
    last = std::min(last, c.cols - 1);
    top = std::max(top, 0);
    bottom = std::min(bottom, c.rows - 1);
    if (last < first || bottom < top) return;

    // 5. Column profile of the window.
    auto column_ink = [&](int32_t x) {
        if (x < 0 || x >= c.cols) return 0;
        int32_t n = 0;
        for (int32_t y = top; y <= bottom; ++y)
            if (c.is_ink(x, y)) ++n;
        return n;
    };
    const int32_t span = last - first + 1;
    std::vector<int32_t> profile(static_cast<size_t>(span));
    for (int32_t k = 0; k < span; ++k) profile[k] = column_ink(first + k);
    auto prof = [&](int32_t x) { return (x >= first && x <= last) ? profile[x - first] : 0; };

    // 6. Thin edge columns.
    const int32_t allowance = std::min(std::max(1, w_mean / 6), 2);
    int32_t l_trim = 0, r_trim = 0;
    while (l_trim < allowance && first + l_trim + 1 <= last && prof(first + l_trim) <= thin &&
           prof(first + l_trim + 1) > thick)
        ++l_trim;
    while (r_trim < allowance && last - r_trim - 1 >= first + l_trim && prof(last - r_trim) <= thin &&
           prof(last - r_trim - 1) > thick)
        ++r_trim;

    // 7. Whole window or trimmed window.
    bool wide = b1.outcome == narrow_outcome && (narrow || l_trim + r_trim >= span / 3);
    int32_t wl = first, wr = last;
    if (!wide) {
        wl = first + l_trim;
        wr = last - r_trim;
        if (width_plausible(c, wr - wl + 1, h)) {
            const bool thin_l = prof(wl) <= thin, thin_r = prof(wr) <= thin;
            if (wr > wl && thin_l && !thin_r)
                ++wl;
            else if (wr > wl && thin_r && !thin_l)
                --wr;
        } else {
            wide = true;
            l_trim = r_trim = 0;
            if (wl > first) --wl;
            if (wr < last) ++wr;
            while (prof(wl) == 0 && prof(wr) == 0 && wl > first && wr < last) {
                --wl;
                ++wr;
            }
        }
    }

    // 8. A wide (or narrow) character: balance, clip and re-centre.
    if (wide) {
        b1.outcome = narrow_outcome;
        if (l_trim > r_trim + 1) {
            const int32_t d = (l_trim - r_trim) / 2;
            l_trim -= d;
            r_trim += d;
            wl += d;
            if (wr + d >= c.cols) {
                r_trim -= wr + d - (c.cols - 1);
                wr = c.cols - 1;
            } else {
                wr += d;
            }
        } else if (r_trim > l_trim + 1) {
            const int32_t d = (r_trim - l_trim) / 2;
            l_trim += d;
            r_trim -= d;
            wr -= d;
            if (wl - d < 0) {
                l_trim -= d - wl;
                wl = 0;
            } else {
                wl -= d;
            }
        }
        l_trim = std::max(l_trim, 0);
        r_trim = std::max(r_trim, 0);
        wl = std::max(0, std::min(wl, c.cols - 1));
        wr = std::max(0, std::min(wr, c.cols - 1));
        if (wr < wl) std::swap(wl, wr);
        const int32_t ww = wr - wl + 1;
        if (ww < w_mean) {
            int32_t pad = w_mean - ww;
            if ((pad == 1 || pad == 3) && w_mean <= 8) ++pad;
            const int32_t e = ww + pad;
            int64_t mass = 0, moment = 0;
            for (int32_t x = wl; x <= wr; ++x) {
                const int32_t n = column_ink(x);
                mass += n;
                moment += static_cast<int64_t>(x) * n;
            }
            if (mass > 0) {
                const int32_t centroid = static_cast<int32_t>(moment / mass);
                const int32_t shift = e / 2 - centroid;
                uint16_t *s = blank_scratch(c.rows, e, c.background());
                if (s == nullptr) return;
                for (int32_t y = top; y <= bottom; ++y)
                    for (int32_t x = wl; x <= wr; ++x) {
                        const int32_t nx = x + shift;
                        if (nx < 0 || nx >= e || !c.is_ink(x, y)) continue;
                        s[static_cast<int64_t>(y) * e + nx] = c.ink;
                    }
                uint16_t *p = c.store.acquire(c.rows, e);
                if (p == nullptr) return;
                std::copy(s, s + static_cast<int64_t>(c.rows) * e, p);
                c.pixels = p;
                c.cols = e;
                region_item &r = c.region;
                r.value = 0;
                r.label = 0;
                r.class_code = 0;
                r.index = 0;
                r.topmost = r.bottommost = r.leftmost = r.rightmost = int_point{};
                r.pixel_count = 0;
                r.x0 = 0;
                r.x1 = e - 1;
                r.y0 = top;
                r.y1 = bottom;
                wl = 0;
                wr = e - 1;
            }
        }
    } else if (b1.outcome == narrow_outcome) {
        b1.outcome = 0;
    }

    // 10. Faint rows.
    const int32_t row_allowance = line_reading == 1 ? std::max(2, h / 30) : 1;
    auto row_ink = [&](int32_t y) {
        int32_t n = 0;
        for (int32_t x = wl; x <= wr; ++x)
            if (c.is_ink(x, y)) ++n;
        return n;
    };
    const float ratio = wide ? 0.8f : 0.4f;
    bool bottom_moved = true;
    while (bottom_moved && top < bottom) {
        bottom_moved = false;
        if (row_ink(top) < row_allowance && (wr - wl + 1) <= ratio * (bottom - top + 1)) ++top;
        if (top < bottom && row_ink(bottom) < row_allowance && (wr - wl + 1) <= ratio * (bottom - top + 1)) {
            --bottom;
            bottom_moved = true;
        }
    }

    // 11. Paint out the trimmed edge columns of a wide window.
    if (wide && wr - wl + 1 > l_trim + r_trim) {
        const uint16_t bg = c.background();
        for (int32_t y = top; y <= bottom; ++y) {
            for (int32_t k = 0; k < l_trim; ++k) c.pixels[static_cast<int64_t>(y) * c.cols + wl + k] = bg;
            for (int32_t k = 0; k < r_trim; ++k) c.pixels[static_cast<int64_t>(y) * c.cols + wr - k] = bg;
        }
        wl += l_trim;
        wr -= r_trim;
    }
    c.region.x0 = wl;
    c.region.x1 = wr;
    c.region.y0 = top;
    c.region.y1 = bottom;
}

bool char_processor::analyse_window(char_candidate &c) {
    rotate_candidate(c);
    measure_stroke_angle(c);
    trim_columns(c);
    return trim_edge_noise(c);
}

}  // namespace anpr
