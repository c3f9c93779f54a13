// The plate recognizer's attempt loop.
//
// Attempts
//   plan_attempt        the schedule: 5 at the hint, 1 or 5 at the extra
//                       score, then 7
// Loop
//   recognize_plates    per candidate: binarise, read, score, keep the best;
//                       then merge
// Steps
//   binarise_attempt         one attempt's binarisation of the candidate
//   describe_candidate       the scratch slot set to the candidate, unread
//   read_candidate_attempts  the attempts on one candidate of one image
//   read_enlarged            the attempts on a small candidate, made in an
//                            enlarged copy of its neighbourhood
//   read_candidate           the one or the other, timed
// Layout groups (header note 9)
//   added_reading_wins       whether the added layouts' reading is kept
//   matching_added_candidate the added layouts' candidate of the same plate
//   read_added_candidate     a read with the added layouts
//   added_plate_may_merge    a plate only they found takes no kept place
//   recognize_by_groups      the loop with the layouts in two groups
//
// Notes
//   1. The candidate's level hint (level_percent) becomes the current
//      reading's next level, so attempt 0 binarises at it; the thresholds of
//      localisation (hint_threshold, hint_window) seed the Binarizer's two
//      levels on attempt 0 only.
//   2. The best reading starts reset (confidence -1), so an attempt that read
//      nothing (confidence -1) never becomes the best and is never kept.
//   3. The rectangle, character height, candidate index and plate type of
//      the slot are those of the candidate, the same on every attempt; the
//      reading is the best attempt's, and its time is the whole candidate's.
//   4. A later attempt's reading replaces the best so far when it is
//      preferred (reading_preferred): the attempts choose among readings by
//      the rule the read itself uses among placements.
//   5. A candidate whose characters are small (candidate_zoom.h) is read in
//      an enlarged copy; when no copy can be made it is read in the photo.
//      The slot then holds the plate in photo coordinates with the photo
//      candidate's character height.
//   6. An attempt whose binarisation fails is not read: the binarised image
//      then holds in the window whatever an earlier attempt, candidate or
//      picture left there, and a read of it would report that plate.  The
//      slot keeps the candidate's description with an empty reading
//      (confidence -1); the next attempt plans from the last reading made
//      (or the candidate's hint), as the failed one gave no extra score.
#include "reading/recognize_plates.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "config/settings.h"
#include "imgproc/binarizer.h"
#include "imgproc/imgproc_status.h"
#include "imgproc/numeric_helpers.h"
#include "platform/stopwatch.h"
#include "reading/candidate_zoom.h"
#include "reading/char_localisation.h"
#include "reading/plate_reader.h"
#include "reading/reader_driver.h"
#include "reading/reading_choice.h"

namespace anpr {

attempt_plan plan_attempt(int32_t attempt, int32_t next_level) {
    attempt_plan p;
    if (attempt <= 0) {
        p.method = binarize_background_method;
        p.set_level = true;
        p.level_percent = next_level;
    } else if (attempt == 1) {
        if (next_level == next_level_global) {
            p.method = binarize_auto_method;
        } else {
            p.method = binarize_background_method;
            p.set_level = true;
            p.level_percent = next_level;
        }
    } else {
        p.method = binarize_phansalkar_method;
    }
    return p;
}

namespace {

bool readable_type(int32_t type) {
    return type >= 0 && type <= 3;
}

// What every candidate's attempts share within one call; one set for each
// layout group, so that neither group's reads leave state for the other's.
struct attempt_tools {
    plate_attempt_reader *reader = nullptr;
    std::unique_ptr<plate_attempt_reader> own_reader;
    const plate_schema_set *layouts = nullptr;  // the layouts read with
    Binarizer binarizer;
    plate_reading current, working, best;
    region_subset enlarged;  // a small candidate in its enlarged copy
    std::unique_ptr<anpr_session> zoomed;

    // Reads with `given`, or with a reader of this folder's own when null,
    // against `set`: a group's layouts or the settings' set.
    void setup(plate_attempt_reader *given, const plate_schema_set *set) {
        if (given == nullptr) {
            own_reader.reset(new reading_attempts());
            given = own_reader.get();
        }
        reader = given;
        layouts = set;
        binarizer.forget_window_copy();
    }
};

// Binarises the window of attempt `k` on candidate `cand` (characters H
// rows high) into the session's binarised image by the plan the attempt and
// the next level give; false when the binarisation failed (note 6).
bool binarise_attempt(anpr_session &session, const region_subset &cand, int32_t H, int32_t k,
                      int32_t next_level, Binarizer &binarizer, attempt_plan &plan) {
    binarizer.mean_char_height = H;
    if (k == 0) {
        binarizer.threshold_level = static_cast<float>(cand.hint_threshold);
        binarizer.second_level = static_cast<float>(cand.hint_window);
    }
    plan = plan_attempt(k, next_level);
    if (plan.set_level) binarizer.set_threshold_level(plan.level_percent);
    binarizer.method = plan.method;
    binarizer.src = session.pixels.data();
    binarizer.dst = session.binarised.pixels;
    binarizer.height = session.height;
    binarizer.width = session.width;
    const int32_t window[4] = {cand.x_min, cand.x_max, cand.y_min, cand.y_max};
    for (int32_t e = 0; e < 4; ++e) binarizer.window[e] = window[e];
    return binarizer.binarize() == imgproc_ok;
}

// The scratch slot as the candidate describes it, with no reading yet.
void describe_candidate(plate_result &slot, const region_subset &cand, int32_t H) {
    slot.reset();
    slot.char_height = H;
    slot.x_min = cand.x_min;
    slot.x_max = cand.x_max;
    slot.y_min = cand.y_min;
    slot.y_max = cand.y_max;
    slot.candidate_index = cand.candidate_index;
    slot.plate_type = text_line_count(cand);
}

// The attempts on candidate `cand` (number `index` of the photo's list) over
// the grey image of `session`; the best reading ends in the scratch slot
// plates[plate_count], with the candidate's box, height and type.
void read_candidate_attempts(anpr_session &session, region_subset &cand, int32_t index, int32_t attempt_limit,
                             attempt_tools &tools) {
    plate_reading &current = tools.current, &working = tools.working, &best = tools.best;
    current.reset();
    if (cand.level_percent != -1) current.next_level = cand.level_percent;
    best.reset();
    const int32_t H = mean_height(cand);

    plate_result &slot = session.plates[session.plate_count];
    for (int32_t k = 0; k < attempt_limit; ++k) {
        current.copy_to(working);
        attempt_plan plan;
        const bool binarised =
            binarise_attempt(session, cand, H, k, working.next_level, tools.binarizer, plan);
        describe_candidate(slot, cand, H);
        if (!binarised) continue;

        attempt_info info;
        info.candidate = index;
        info.attempt = k;
        info.method = plan.method;
        info.threshold_level = tools.binarizer.threshold_level;
        tools.reader->read(session, info);
        slot.reading.next_level = tools.reader->extra_score();

        slot.reading.copy_to(current);
        if (reading_preferred(slot.reading, best, *tools.layouts)) slot.reading.copy_to(best);
        if (!(confidence_stop > slot.reading.confidence)) break;
    }
    best.copy_to(slot.reading);
}

// The attempts on a small candidate, made in an enlarged copy of its
// neighbourhood (candidate_zoom.h); the plate lands in the photo's scratch
// slot in photo coordinates.  False when no copy could be made.
bool read_enlarged(anpr_session &session, region_subset &cand, int32_t index, int32_t attempt_limit,
                   attempt_tools &tools) {
    std::unique_ptr<anpr_session> &zoomed = tools.zoomed;
    if (!zoomed) zoomed.reset(new anpr_session());
    zoom_frame frame;
    region_subset &enlarged = tools.enlarged;
    if (!zoom_candidate(session, cand, *zoomed, enlarged, frame)) return false;
    if (zoomed->binarised.reserve(zoomed->height, zoomed->width) != imgproc_ok) return false;
    // The copy is another image: the Binarizer must not reuse a window copy
    // of the photo, nor the photo one of the copy.
    tools.binarizer.forget_window_copy();
    read_candidate_attempts(*zoomed, enlarged, index, attempt_limit, tools);
    tools.binarizer.forget_window_copy();
    plate_result &slot = session.plates[session.plate_count];
    slot.reset();
    slot.char_height = cand.mean_height;
    slot.plate_type = text_line_count(cand);
    unzoom_plate(zoomed->plates[zoomed->plate_count], frame, slot);
    return true;
}

// The attempts on one candidate, in an enlarged copy when its characters
// are small, into the photo's scratch slot, with the time they took.  The
// reader fits the tools' layouts (one reader may serve both groups).
void read_candidate(anpr_session &session, region_subset &cand, int32_t index, int32_t attempt_limit,
                    attempt_tools &tools) {
    tools.reader->use_layouts(tools.layouts);
    platform::stopwatch watch;
    watch.reset();
    watch.start();
    if (!(zoom_wanted(mean_height(cand)) && read_enlarged(session, cand, index, attempt_limit, tools)))
        read_candidate_attempts(session, cand, index, attempt_limit, tools);
    watch.stop();
    session.plates[session.plate_count].reading.elapsed_ms = watch.total_ms;
}

// Share of the smaller of two boxes that lies in both.
float overlap_share(const region_subset &a, const region_subset &b) {
    const int64_t w = std::min(a.x_max, b.x_max) - std::max(a.x_min, b.x_min) + 1;
    const int64_t h = std::min(a.y_max, b.y_max) - std::max(a.y_min, b.y_min) + 1;
    if (w <= 0 || h <= 0) return 0.0f;
    const int64_t area_a = static_cast<int64_t>(a.x_max - a.x_min + 1) * (a.y_max - a.y_min + 1);
    const int64_t area_b = static_cast<int64_t>(b.x_max - b.x_min + 1) * (b.y_max - b.y_min + 1);
    const int64_t smaller = std::max<int64_t>(1, std::min(area_a, area_b));
    return static_cast<float>(static_cast<double>(w * h) / static_cast<double>(smaller));
}

// The readable candidate of the added layouts, not matched yet, that covers
// the same plate as `cand`: the largest overlap, at least
// candidate_match_share of the smaller box; -1 when none does.
int32_t matching_added_candidate(const region_subset &cand, const region_subset_set &added,
                                 const std::vector<bool> &matched) {
    int32_t best = -1;
    float best_share = candidate_match_share;
    for (int32_t j = 0; j < added.count; ++j) {
        const region_subset &a = added.subsets[j];
        if (matched[static_cast<size_t>(j)] || !readable_type(a.type)) continue;
        const float share = overlap_share(cand, a);
        if (share >= best_share) {
            best = j;
            best_share = share;
        }
    }
    return best;
}

// Reads a candidate of the added layouts into the scratch slot, off the
// built-in layouts' random stream, its layout numbered in the whole set.
void read_added_candidate(anpr_session &session, region_subset &cand, int32_t index, int32_t attempt_limit,
                          attempt_tools &tools, int32_t added_from) {
    rng_detour detour(false);
    read_candidate(session, cand, index, attempt_limit, tools);
    plate_reading &r = session.plates[session.plate_count].reading;
    if (r.aux_index >= 0) r.aux_index += added_from;
}

// Whether a plate only the added layouts found may go to the merge: while a
// place is free, or when a kept plate has its text (the merge then keeps the
// more confident of the two), so that it never takes a built-in layouts'
// plate's place.
bool added_plate_may_merge(const anpr_session &session, int max_plates) {
    if (session.plate_count < std::max(0, std::min(max_plates, max_kept_plates))) return true;
    const plate_result &fresh = session.plates[session.plate_count];
    for (int32_t i = 0; i < session.plate_count; ++i)
        if (std::strncmp(session.plates[i].reading.text, fresh.reading.text, sizeof fresh.reading.text) == 0)
            return true;
    return false;
}

// Header note 9: every candidate of the built-in layouts is read with them,
// and with the added layouts when these found the same plate; then the
// candidates only the added layouts found.
void recognize_by_groups(anpr_session &session, int32_t attempt_limit, plate_merge_fn merge, int max_plates,
                         plate_attempt_reader *reader) {
    const layout_groups &groups = *session.layouts;
    const plate_schema_set &whole = get_config().schema_set;
    std::unique_ptr<attempt_tools> built_in(new attempt_tools()), added(new attempt_tools());
    built_in->setup(reader, &groups.built_in);
    added->setup(reader, &groups.added);
    region_subset_set &added_cands = session.added_candidates;
    std::vector<bool> matched(static_cast<size_t>(std::max(0, added_cands.count)), false);

    for (int32_t i = 0; i < session.candidates.count; ++i) {
        if (session.plate_count < 0 || session.plate_count >= plate_slots) return;
        region_subset &cand = session.candidates.subsets[i];
        if (!readable_type(cand.type)) continue;
        plate_result &slot = session.plates[session.plate_count];
        read_candidate(session, cand, i, attempt_limit, *built_in);
        const int32_t j = matching_added_candidate(cand, added_cands, matched);
        if (j >= 0) {
            matched[static_cast<size_t>(j)] = true;
            const plate_result built_in_read = slot;
            read_added_candidate(session, added_cands.subsets[j], j, attempt_limit, *added,
                                 groups.added_from);
            if (!added_reading_wins(slot.reading, built_in_read.reading, whole)) slot = built_in_read;
        }
        if (merge != nullptr) merge(session, max_plates);
    }
    for (int32_t j = 0; j < added_cands.count; ++j) {
        if (session.plate_count < 0 || session.plate_count >= plate_slots) return;
        region_subset &cand = added_cands.subsets[j];
        if (matched[static_cast<size_t>(j)] || !readable_type(cand.type)) continue;
        read_added_candidate(session, cand, j, attempt_limit, *added, groups.added_from);
        if (merge != nullptr && added_plate_may_merge(session, max_plates)) merge(session, max_plates);
    }
}

}  // namespace

bool added_reading_wins(const plate_reading &added, const plate_reading &built_in,
                        const plate_schema_set &whole) {
    if (!reading_preferred(added, built_in, whole)) return false;
    return !(built_in.confidence >= confidence_keep) || added.confidence > built_in.confidence;
}

void recognize_plates(anpr_session &session, int32_t attempt_limit, plate_merge_fn merge, int max_plates,
                      plate_attempt_reader *reader) {
    session.plate_count = 0;
    if (attempt_limit > max_plate_attempts) attempt_limit = max_plate_attempts;
    const int32_t H_img = session.height;
    const int32_t W_img = session.width;
    if (H_img <= 0 || W_img <= 0) return;
    if (static_cast<int64_t>(H_img) * W_img > static_cast<int64_t>(session.pixels.size())) return;
    const bool split = session.layouts && session.layouts->split;

    bool any = false;
    for (int32_t i = 0; i < session.candidates.count; ++i)
        if (readable_type(session.candidates.subsets[i].type)) any = true;
    for (int32_t j = 0; split && j < session.added_candidates.count; ++j)
        if (readable_type(session.added_candidates.subsets[j].type)) any = true;
    if (!any || attempt_limit <= 0) return;

    if (session.binarised.reserve(H_img, W_img) != imgproc_ok) return;
    if (split) {
        recognize_by_groups(session, attempt_limit, merge, max_plates, reader);
        return;
    }
    std::unique_ptr<attempt_tools> tools(new attempt_tools());
    tools->setup(reader, &get_config().schema_set);
    for (int32_t i = 0; i < session.candidates.count; ++i) {
        if (session.plate_count < 0 || session.plate_count >= plate_slots) break;
        region_subset &cand = session.candidates.subsets[i];
        if (!readable_type(cand.type)) continue;
        read_candidate(session, cand, i, attempt_limit, *tools);
        if (merge != nullptr) merge(session, max_plates);
    }
}

}  // namespace anpr
