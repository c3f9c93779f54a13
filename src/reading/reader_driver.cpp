// The plate reader's driver.
//
// Driver
//   prepare_candidate_labels   clip, label map on the holder's buffer, label
//   retry_after_read           strong singles and a weak merged blob
//   partial_placement_read     a weak read of a placement that left characters out
//   drop_empty_positions       inverted or ungraded positions out
//   reread_without_emblems     a weak read again without an emblem position
//   read_plate_candidate       the two passes
//   reading_attempts           the recognizer's reader
//
// Notes
//   1. The label buffer grows to the largest candidate box met and never
//      shrinks (the map's cells cover the box, not the image); the map
//      borrows it, so freeing the map's regions leaves the buffer alone.
//   2. The grouping's result is tested by the subset it fills, not by the
//      regularity it returns: a kept row always has items.
//   3. A pass whose best placement stays under its threshold ends the call
//      when it had 3 positions or fewer, or 7 or more (the slot keeps a
//      reading an earlier pass made); 4 to 6 positions earn the next pass.
#include "reading/reader_driver.h"

#include <algorithm>
#include <vector>

#include "detect/plate_extractor.h"
#include "detect/plate_grouping.h"
#include "detect/region_class_anpr.h"
#include "imgproc/imgproc_status.h"
#include "imgproc/labelling.h"
#include "reading/char_localisation.h"
#include "reading/char_spacing.h"
#include "reading/detached_pieces.h"
#include "reading/final_regions.h"
#include "reading/plate_confidence.h"
#include "reading/projection_resegment.h"
#include "reading/read_fitted.h"
#include "reading/reading_choice.h"
#include "reading/region_analysis.h"
#include "reading/region_positions.h"
#include "reading/schema_fitting.h"

namespace anpr {

namespace {

float first_confidence(const char_result &c) {
    return c.alt_count >= 1 ? c.alt_conf[0] : -1.0f;
}

// Pass-2 positions: one fresh position per item of class 0, 2 or 8.
int32_t positions_from_resegmented(plate_recognizer &reader, const region_subset &subset) {
    const char_stats st = pass_char_stats(reader, subset);
    const int32_t depth = static_cast<int32_t>(side_depth_share * st.height);
    int32_t n = 0;
    for (int32_t k = 0; k < subset.count && n < max_char_locs; ++k) {
        const region_item &it = subset.items[k];
        int32_t kind;
        int32_t region_index = -1;
        if (it.class_code == class_char_like) {
            kind = char_loc_single;
            region_index = it.index;
        } else if (it.class_code == class_merged_chars) {
            kind = char_loc_merged;
        } else if (it.class_code == class_reader_made) {
            kind = char_loc_no_region;
        } else {
            continue;
        }
        char_loc &c = reader.chars[static_cast<size_t>(n)];
        c.reset();
        c.x_min = it.x0;
        c.x_max = it.x1;
        c.y_min = it.y0;
        c.y_max = it.y1;
        c.region_value = it.value;
        c.line_index = 0;
        c.region_index = region_index;
        c.kind = kind;
        c.own_index = n;
        c.confidence = 0;
        for (char_loc_side &s : c.sides) s.depth = depth;
        locate_plate_chars(reader, c, subset);
        ++n;
    }
    reader.char_count = n;
    return n;
}

// The best-match table of a fit, kept aside while other fits run.
struct best_match_table {
    schema_match entries[best_match_slots];
    int32_t count = 0;

    void take(const plate_recognizer &reader) {
        std::copy(std::begin(reader.best), std::end(reader.best), std::begin(entries));
        count = reader.best_count;
    }
    void put(plate_recognizer &reader) const {
        std::copy(std::begin(entries), std::end(entries), std::begin(reader.best));
        reader.best_count = count;
    }
};

// The table of positions without position `drop` (-1: all of them).
void positions_without(plate_recognizer &reader, const std::vector<char_loc> &saved, int32_t drop) {
    int32_t k = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(saved.size()); ++i)
        if (i != drop) reader.chars[static_cast<size_t>(k++)] = saved[static_cast<size_t>(i)];
    reader.char_count = k;
}

}  // namespace

int32_t drop_empty_positions(plate_recognizer &reader) {
    const int32_t n = std::max(0, std::min(reader.char_count, max_char_locs));
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        const char_loc &c = reader.chars[static_cast<size_t>(i)];
        if (c.x_min > c.x_max || c.y_min > c.y_max || c.confidence <= 0) continue;
        if (k != i) reader.chars[static_cast<size_t>(k)] = std::move(reader.chars[static_cast<size_t>(i)]);
        ++k;
    }
    reader.char_count = k;
    return n - k;
}

bool emblem_like(int32_t kind, int32_t width, float W) {
    return kind == char_loc_assembled && static_cast<float>(width) < emblem_width_share * W;
}

std::vector<int32_t> emblem_suspects(const plate_recognizer &reader) {
    std::vector<int32_t> suspects;
    const int32_t n = std::min(reader.char_count, max_char_locs);
    const float W = reader.char_width;
    if (n < 3 || !(W > 0.0f)) return suspects;
    for (int32_t i = 1; i + 1 < n; ++i) {
        const char_loc &c = reader.chars[static_cast<size_t>(i)];
        if (emblem_like(c.kind, c.x_max - c.x_min + 1, W)) suspects.push_back(i);
    }
    return suspects;
}

bool reads_positions(const plate_reading &reading, const std::vector<int32_t> &positions) {
    const int32_t n = std::max(0, std::min(reading.char_count, max_plate_chars));
    for (int32_t j = 0; j < n; ++j)
        if (std::find(positions.begin(), positions.end(), reading.chars[j].value3) != positions.end())
            return true;
    return false;
}

int32_t reread_without_emblems(plate_recognizer &reader, const plate_schema_set &set, int32_t &extra_score) {
    plate_result *S = reader.slot;
    const int32_t n = reader.char_count;
    if (S == nullptr || n < 3 || n > max_char_locs) return -1;
    const std::vector<int32_t> suspects = emblem_suspects(reader);
    if (suspects.empty() || static_cast<int32_t>(suspects.size()) > emblem_max_suspects) return -1;

    const std::vector<char_loc> saved(reader.chars.begin(), reader.chars.begin() + n);
    plate_reading best;
    S->reading.copy_to(best);
    std::vector<int32_t> held_suspects = suspects;  // best's emblem-like positions
    best_match_table held_matches;                  // the placements best was read from
    held_matches.take(reader);
    int32_t best_drop = -1;
    int32_t best_extra = extra_score;
    for (int32_t drop : suspects) {
        positions_without(reader, saved, drop);
        fit_plate_schemas(reader, set.schemas, set.count);
        const int32_t b = best_schema_match(reader);
        if (b < 0 || reader.best[b].score < pass1_fit_threshold) continue;
        build_final_regions(reader, reader.final_regions);
        read_plate(reader);
        // The other suspects, as positions of the table without `drop`.
        std::vector<int32_t> others;
        for (int32_t s : suspects)
            if (s != drop) others.push_back(s < drop ? s : s - 1);
        if (reading_preferred(weigh_reading(S->reading, set, &others),
                              weigh_reading(best, set, &held_suspects))) {
            S->reading.copy_to(best);
            held_suspects = others;
            best_drop = drop;
            best_extra = score_plate_candidate(reader);
            held_matches.take(reader);
        }
    }
    // The positions and the placements stay those the kept reading was made
    // from.
    positions_without(reader, saved, best_drop);
    held_matches.put(reader);
    best.copy_to(S->reading);
    extra_score = best_extra;
    return best_drop;
}

bool prepare_candidate_labels(plate_recognizer &reader) {
    plate_result *S = reader.slot;
    if (S == nullptr || reader.crop == nullptr || reader.label_holder == nullptr) return false;
    const int32_t W = reader.width, H = reader.height;
    if (W <= 0 || H <= 0) return false;
    if (S->x_min < 0) S->x_min = 0;
    if (S->x_max >= W) S->x_max = W - 1;
    if (S->y_min < 0) S->y_min = 0;
    if (S->y_max >= H) S->y_max = H - 1;
    if (S->x_min > S->x_max || S->y_min > S->y_max) return false;

    // The map covers the box only, so the buffer needs the box's cells; it
    // grows and is never shrunk, and the labeller clears what it uses.
    const int64_t need = static_cast<int64_t>(S->x_max - S->x_min + 1) * (S->y_max - S->y_min + 1);
    label_map &lm = reader.labels;
    if (!lend_label_cells(lm, reader.label_holder->buffer, need)) return false;
    if (lm.set_rectangle(S->x_min, S->y_min, S->x_max, S->y_max) != imgproc_ok) return false;
    lm.wanted = 0;

    region_class_anpr classifier;
    classifier.setup(W, H);
    classifier.min_char_area = std::min(classifier.min_char_area, S->y_max - S->y_min);
    return label_components(reader.crop, H, W, &lm, false, &classifier) >= 0;
}

bool retry_after_read(const plate_recognizer &reader, float c, int32_t e) {
    if (reader.slot == nullptr) return false;
    if (!(c >= retry_low && c <= retry_high)) return false;
    if (e == extra_score_global) return false;
    const plate_reading &r = reader.slot->reading;
    const int32_t n = std::max(0, std::min(r.char_count, max_plate_chars));
    const int32_t positions = std::max(0, std::min(reader.char_count, max_char_locs));
    int32_t J = 0, K = 0;
    for (int32_t i = 0; i < n; ++i) {
        const char_result &ch = r.chars[i];
        const float f = first_confidence(ch);
        if (ch.value1 == char_loc_single && f > retry_strong_conf) ++J;
        if (ch.value1 == char_loc_merged && f < retry_weak_conf && ch.value3 >= 0 && ch.value3 < positions &&
            !reader.chars[static_cast<size_t>(ch.value3)].attached.empty())
            ++K;
    }
    return 2 * J > n && K > 0;
}

bool partial_placement_read(const plate_recognizer &reader, int32_t b, float c) {
    if (b < 0 || b >= std::min(reader.best_count, best_match_slots)) return false;
    return c < confidence_keep && reader.best[b].left_out > 0;
}

float read_plate_candidate(plate_recognizer &reader, int32_t *extra_score) {
    int32_t kept_score = 0;
    bool read_any = false;
    plate_result *S = reader.slot;
    if (extra_score != nullptr) *extra_score = 0;
    if (S == nullptr) return 0.0f;
    S->reading.reset();
    reader.char_count = 0;
    reader.best_count = 0;
    if (!prepare_candidate_labels(reader)) return 0.0f;

    const plate_schema_set &set = reader_schema_set(reader);
    region_subset local;
    collect_plate_regions(local, *S, reader.labels, char_count_table_from(set));
    if (local.count == 0) return 0.0f;
    reader.candidate_index = S->candidate_index;
    reader.angle = S->angle;
    reader.top_line = S->top_lines[0];
    reader.bottom_line = S->bottom_lines[0];

    measure_char_heights(reader, local);
    reader.char_count = 0;
    bool stop = false;
    plate_reading pass1_reading;
    for (int32_t pass = 1; !stop && pass <= 2; ++pass) {
        reader.char_tolerance = char_line_tolerance(local, static_cast<float>(S->char_height));
        float D;
        if (pass == 1) {
            D = pass1_fit_threshold;
            reader.best_count = 0;
            classify_regions_around_plate(reader, local);
            if ((reader.lists.count[list_wide_in_band] > 0 && reader.char_count != 0) ||
                reader.lists.count[list_wide_both_lines] > 0)
                continue;
            analyse_char_spacing(reader);
            refit_plate_lines(reader);
            fit_plate_schemas(reader, set.schemas, set.count);
        } else {
            D = pass2_fit_threshold;
            reader.best_count = 0;
            resegment_by_projections(reader, local);
            measure_char_heights(reader, local);
            positions_from_resegmented(reader, local);
            // Inverted and ungraded positions out before the fit: with them
            // the mixed-hard development set read one plate fewer (146 of
            // 243 against 147); before the pass-1 fit the same step changed
            // no read and is not taken.
            drop_empty_positions(reader);
            fit_plate_schemas_rotated(reader, S->angle);
        }
        const int32_t b = best_schema_match(reader);
        const float score = b >= 0 ? reader.best[b].score : 0.0f;
        stop = b >= 0 && score >= D;
        if (score < D) {
            if (reader.char_count < retry_min_positions || reader.char_count > retry_max_positions) break;
            continue;
        }
        // The read.  A pass-1 reading survives a weaker pass 2.
        if (read_any) S->reading.copy_to(pass1_reading);
        build_final_regions(reader, reader.final_regions);
        read_plate(reader);
        const int32_t e = score_plate_candidate(reader);
        if (read_any && !reading_preferred(S->reading, pass1_reading, set)) {
            pass1_reading.copy_to(S->reading);
        } else {
            kept_score = e;
        }
        if (pass == 1 &&
            (S->reading.confidence < confidence_keep || reads_positions(S->reading, emblem_suspects(reader))))
            reread_without_emblems(reader, set, kept_score);
        const float c = S->reading.confidence;
        if (!read_any && retry_after_read(reader, c, kept_score)) stop = false;
        // The best placement of the reading now in the slot: a reread
        // without an emblem may have kept a reading of another fit.
        if (pass == 1 && partial_placement_read(reader, best_schema_match(reader), c)) stop = false;
        read_any = true;
    }
    if (!read_any) kept_score = score_plate_candidate(reader);
    if (extra_score != nullptr) *extra_score = kept_score;
    const float c = S->reading.confidence;
    return read_any && c > 0.0f ? c : 0.0f;
}

reading_attempts::reading_attempts() : context_(new plate_recognizer()) {}

void reading_attempts::use_layouts(const plate_schema_set *layouts) {
    context_->schema_set = layouts;
}

void reading_attempts::read(anpr_session &session, const attempt_info &info) {
    (void)info;
    init_plate_reader(*context_, &session, session.binarised.pixels, session.pixels.data(), session.height,
                      session.width, &labels_);
    extra_score_ = 0;
    read_plate_candidate(*context_, &extra_score_);
}

}  // namespace anpr
