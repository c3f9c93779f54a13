// Plate confidence and the extra score of a reading.
//
// Scores
//   compute_plate_confidence   the 0..100 confidence of a reading under its
//                              placement, stored in the reading
//   score_plate_candidate      the extra score: character kinds and stroke
//                              width, which steers a second pass and the next
//                              binarisation level
//
// Notes
//   1. A character whose chosen alternative is not one of its 8 counts -1000:
//      a plate with a character outside its schema sinks below every
//      threshold.
//   2. The stroke width is measured against the typical character width W.
//      When W was not measured (0 or below) the ratio is taken as the middle
//      of the normal band (0.2), the neutral value, rather than dividing by
//      zero.
//   3. The characters' positions are found through each character's
//      originating position index; an index outside the positions counts as
//      a position with empty lists and no run measures.
//   4. The plate-result copy is plate_result::copy_to (config/results.h).
#include "reading/plate_confidence.h"

#include <algorithm>
#include <cmath>

#include "reading/plate_reader.h"

namespace anpr {

namespace {

constexpr float spread_weight = 0.25f;
constexpr float high_min_conf = 93.0f;
constexpr float min_below_mean = 3.0f;
constexpr float no_schema_factor = 0.5f;
constexpr float no_regularity_factor = 0.75f;
constexpr double stroke_base = 0.2;
constexpr double stroke_lo = 0.95 * stroke_base;
constexpr double stroke_hi = 1.05 * stroke_base;
constexpr double stroke_floor = 0.01;
constexpr double stroke_ceiling = 0.5;
// The band values come out of ratios that carry rounding noise (0.2 lands a
// hair under 100); this much is added before truncation so a band's exact
// points give their whole values.
constexpr double truncation_slack = 1e-9;
constexpr int32_t all_single_score = 100;
constexpr int32_t many_merged_score = 50;
constexpr int32_t no_thick_score = 150;
constexpr int32_t unread_wide_score = 200;

enum stroke_band { band_thin, band_middle, band_thick };

}  // namespace

float compute_plate_confidence(float penalty, plate_reading &reading) {
    if (reading.score < 0.0f) return -2.0f;
    const int32_t n = std::min(reading.char_count, max_plate_chars);
    if (n <= 0) return -1.0f;
    float conf[max_plate_chars];
    float min = 100.0f;
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const char_result &c = reading.chars[i];
        conf[i] =
            (c.chosen >= 0 && c.chosen < max_char_alternatives) ? c.alt_conf[c.chosen] : unset_alt_confidence;
        min = std::min(min, conf[i]);
        sum += conf[i];
    }
    const double mean = sum / n;
    double sq = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double t = (conf[i] - mean) * (100.0 - conf[i]) * 0.01;
        sq += t * t;
    }
    const double sigma = std::sqrt(sq / (static_cast<double>(n) * n));
    double d = mean;
    if (min < high_min_conf && min < mean - min_below_mean) d = (min + mean) * 0.5;
    d = reading.aux_value > 0.0f ? d * reading.aux_value * 0.01 : d * no_schema_factor;
    d = reading.score > 0.0f ? d * reading.score * 0.01 : d * no_regularity_factor;
    if (d > 0.0) {
        const double k = std::trunc(spread_weight * sigma);
        d = k < d ? d - k : 0.0;
    }
    if (penalty != 0.0f) d = d - penalty * d;
    reading.confidence = static_cast<float>(d);
    return reading.confidence;
}

int32_t score_plate_candidate(const plate_recognizer &reader) {
    if (reader.slot == nullptr) return 0;
    const plate_reading &r = reader.slot->reading;
    const int32_t n = std::max(0, std::min(r.char_count, max_plate_chars));
    const int32_t positions =
        std::max(0, std::min(reader.char_count, static_cast<int32_t>(reader.chars.size())));
    const char_loc empty;
    auto loc_of = [&](const char_result &c) -> const char_loc & {
        return (c.value3 >= 0 && c.value3 < positions) ? reader.chars[c.value3] : empty;
    };

    int32_t M = reader.lists.count[list_joined] / 2;
    int32_t A = 0, S = 0, T = 0;
    for (int32_t i = 0; i < n; ++i) {
        const char_result &ch = r.chars[i];
        const char_loc &c = loc_of(ch);
        const size_t attached = c.attached.size();
        const bool touching = !c.touching.empty();
        switch (ch.value1) {
            case 0:
                break;
            case char_loc_single:
                ++S;
                if (attached > 1) ++M;
                break;
            case char_loc_no_region:
                ++T;
                break;
            default:
                if (ch.value1 == char_loc_merged && (attached == 1 || touching)) {
                    ++T;
                    break;
                }
                if (attached > 1) ++M;
                if (touching) ++A;
                break;
        }
    }
    if (n == 0) return reader.lists.count[list_wide_in_band] > 0 ? unread_wide_score : 0;

    // Stroke width: short runs, else a fifth of the long runs, else a fifth
    // of the box width.
    double v = 0.0;
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        const char_loc &c = loc_of(r.chars[i]);
        if (c.short_run_mean > 0.0f) v += c.short_run_mean, ++k;
    }
    if (k > 0) {
        v /= k;
    } else {
        for (int32_t i = 0; i < n; ++i) {
            const double lr = std::trunc(loc_of(r.chars[i]).long_run_mean);
            if (lr > 0.0) v += lr, ++k;
        }
        if (k > 0) {
            v = stroke_base * v / k;
        } else {
            for (int32_t i = 0; i < n; ++i) {
                const char_loc &c = loc_of(r.chars[i]);
                v += c.x_max - c.x_min + 1;
            }
            v = stroke_base * v / n;
        }
    }
    const double ratio = reader.char_width > 0.0f ? v / reader.char_width : stroke_base;

    double value;
    stroke_band band;
    if (ratio < stroke_lo) {
        band = band_thin;
        value =
            ratio < stroke_floor ? 25.0 : 25.0 + 50.0 * (ratio - stroke_floor) / (stroke_lo - stroke_floor);
    } else if (ratio <= stroke_hi) {
        band = band_middle;
        value = 75.0 + 50.0 * (ratio - stroke_lo) / (stroke_hi - stroke_lo);
    } else {
        band = band_thick;
        value = ratio > stroke_ceiling ? 200.0
                                       : 125.0 + 75.0 * (ratio - stroke_hi) / (stroke_ceiling - stroke_hi);
    }
    const int32_t whole = static_cast<int32_t>(value + truncation_slack);
    if (M > A) return band == band_thin ? whole : many_merged_score;
    if (A > M) return whole;
    if (S == n) return all_single_score;
    if (T > 0) return band == band_thick ? whole : no_thick_score;
    return whole;
}

}  // namespace anpr
