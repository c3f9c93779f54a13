// The plate recognizer: every plate candidate of the session through up to
// three binarisation attempts into the plate reader, the best attempt into
// the session's plates.
//
// Attempts
//   attempt_plan             the binarisation of one attempt
//   plan_attempt             method and level from the attempt number and
//                            the previous attempt's extra score
//   plate_attempt_reader     what an attempt runs after binarising: the
//                            plate reader, or a stand-in in tests
//   plate_merge_fn           the merge that turns the scratch slot into a
//                            kept plate (the recognition driver's)
// Loop
//   recognize_plates         the candidates, their attempts, the merge
//
// Notes
//   1. The merge belongs to the driver above this folder; the driver passes
//      it in, with the plate count it allows.
//   2. Only candidates of type 0 to 3 are read; type 4 (the digit groups of
//      round signs) belong to the sign recognizer.
//   3. The attempts of a candidate end when one reaches confidence 95
//      (confidence_stop) or when the limit is reached; a later
//      attempt replaces the best only with a strictly higher confidence.
//   4. The scratch slot is plates[plate_count]; the loop stops before a
//      plate count that would put it past the four slots, whatever the merge
//      or the settings do.
//   5. The Binarizer's window copy is dropped at the start of each call: the
//      session's grey buffer may keep its address from one picture to the
//      next, and a copy of the old picture must never be reused.
//   6. The attempt limit is at most 3: the schedule has three methods.
//   7. This header stays free of the reader's own header, so the driver above
//      can include it beside its own names; the reader's label buffer lives
//      in the attempt reader, made once per call.
//   8. An attempt whose binarisation fails (no memory for the window copy;
//      Phansalkar's radius, half the character height, past the rank
//      filter's limit for characters over about 2000 rows) reads nothing:
//      the attempt reader is not run, the attempt gives no reading
//      (confidence -1) and is never kept, and the later attempts still run.
//      The best of the attempts that binarised is kept; when none did, the
//      slot holds the candidate with an empty reading.
//   9. Layout groups: when layouts were added to the built-in ones (from
//      the settings file or by a client), a recognition treats each group
//      as if it were the whole set.  Localisation gives each group its
//      candidates (the session's candidates and added_candidates); each
//      candidate of the built-in layouts is read through all its attempts
//      with them alone, then the added layouts' candidate of the same plate
//      (overlapping at least candidate_match_share of the smaller box) with
//      the added layouts alone, and the added layouts' reading is kept only
//      when added_reading_wins; last, the candidates only the added layouts
//      found are read with them, and their plates go only to free places
//      (or replace a kept plate of the same text).  Each group has its own
//      reader, binariser and enlarged copy, and the added layouts'
//      localisation and reads run off the thread's random stream
//      (rng_detour), so the built-in layouts read exactly as without the
//      added ones.  Read together, an added layout took such plates: one of
//      six places that fits the six characters pass 1 found of a
//      seven-character plate ended the read before pass 2 found the
//      seventh; its placements pushed the built-in ones out of the table of
//      best placements, and a reading it accepted kept the emblem reread
//      from running; a layout of two to four places or of two lines widened
//      the rows localisation accepts and changed the candidates.  With
//      layouts added, every candidate is read twice (and the picture
//      searched twice unless the added layouts' count table reads to
//      localisation as the built-in one); without, it runs as before.
#pragma once

#include <cstdint>

#include "config/schema_set.h"
#include "detect/session.h"

namespace anpr {

constexpr int32_t max_plate_attempts = 3;
// An extra score of this value asks for the automatic global threshold.
constexpr int32_t next_level_global = 100;

struct attempt_plan {
    int32_t method = -1;
    int32_t level_percent = -1;  // the percent given to set_threshold_level; -1 none
    bool set_level = false;      // whether set_threshold_level is called
};

// Attempt 0: method 5 at next_level; attempt 1: method 1 when next_level is
// 100, else method 5 at next_level; attempt 2 (and later): method 7.
attempt_plan plan_attempt(int32_t attempt, int32_t next_level);

// What an attempt tells its reader.
struct attempt_info {
    int32_t candidate = -1;  // index in the session's candidate list
    int32_t attempt = 0;
    int32_t method = -1;
    float threshold_level = -1.0f;  // the Binarizer's level after the plan
};

// Reads the binarised candidate into the session's scratch slot.
class plate_attempt_reader {
public:
    virtual ~plate_attempt_reader() = default;
    // The session's binarised image holds the candidate (called only after
    // a binarisation that succeeded, note 8); the slot plates[plate_count]
    // is set up (box, character height, type).
    virtual void read(anpr_session &session, const attempt_info &info) = 0;
    // The extra score of the attempt just read (the next attempt's level).
    virtual int32_t extra_score() = 0;
    // The layouts the next reads fit against (the caller's, alive until the
    // next call); null: the settings' schema set.  A reader that fits no
    // layouts of its own ignores it.
    virtual void use_layouts(const plate_schema_set *layouts) { (void)layouts; }
};

using plate_merge_fn = void (*)(anpr_session &session, int max_plates);

// A candidate of the added layouts reads the same plate as one of the
// built-in layouts when they overlap by this share of the smaller box.
constexpr float candidate_match_share = 0.5f;

// Whether the added layouts' reading of a plate replaces the built-in
// layouts' reading of it: when it is preferred (reading_choice.h) and, where
// the built-in reading is accepted, also more confident, so that a longer
// added layout does not win over an accepted plate by reading marks beside
// its characters (note 9).  Both readings' layouts are numbered in `whole`.
bool added_reading_wins(const plate_reading &added, const plate_reading &built_in,
                        const plate_schema_set &whole);

// Runs the attempts of every plate candidate; with reader null the plate
// reader of this folder reads.  merge may be null (nothing is kept then).
void recognize_plates(anpr_session &session, int32_t attempt_limit, plate_merge_fn merge, int max_plates,
                      plate_attempt_reader *reader = nullptr);

}  // namespace anpr
