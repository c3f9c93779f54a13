// The plate reader's driver: one binarised candidate from labels to a
// scored reading in its slot, in at most two passes.
//
// Driver
//   read_plate_candidate     label, group, pass 1 (regions), pass 2
//                            (projections), fit, read, score
//   prepare_candidate_labels clip the slot's box, point the label map at the
//                            holder's buffer, label the box
//   retry_after_read         whether a weak pass-1 read earns pass 2
//   drop_empty_positions     positions with an inverted box or no grade out
//   reread_without_emblems   a weak pass-1 read again without each
//                            emblem-like position
//   reading_attempts         the plate recognizer's reader: a context kept
//                            for a whole recognition
//
// Notes
//   1. Pass 2 builds its positions afresh: every position is reset before
//      it is localised (stale lists and grades of pass 1 would survive
//      otherwise), positions are made only for items of class 0, 2 and 8,
//      and at most 400 of them.
//   2. Pass 2 never makes the slot worse: when pass 1 read the slot, a pass-2
//      reading replaces it only when strictly more confident; the call
//      returns the confidence the slot ends with.
//   3. The extra score is taken right after the read that produced the
//      slot's reading and kept with it, so it never mixes a pass-1 reading
//      with pass-2 positions.
//   4. The retry test finds the position of a character through the
//      character's own position index, not through its place in the text.
//   5. The slot's lines, angle and candidate index are copied into the
//      context right after the grouping, so no stage of pass 1 sees the
//      values of the previous candidate.
//   6. The character recogniser renders into its own buffer, so the
//      binarised crop that pass 2 reads is the one pass 1 read.
//   7. Positions with an inverted box or no grade are dropped before the
//      pass-2 fit (see drop_empty_positions and the driver).
//   8. Plates of several nations carry an emblem or a badge between the
//      character groups (a coat of arms in the wide gap).  Localisation makes
//      a narrow assembled position of it, and no window of consecutive
//      positions then matches the layout.  When pass 1 reads below the
//      acceptance level, each such position is left out in turn and the fit
//      and read repeated; only a strictly more confident reading replaces
//      the first, so a plate without emblem reads as before.  An accepted
//      reading that reads such a place as a character is tried the same
//      way: a layout with a slot for it would otherwise keep the badge as a
//      letter or a digit.
//   9. A pass-1 placement that leaves characters of its line out (a merged
//      blob or a character the layout has no slot for beside it) reads a
//      part of the plate.  When that read is not accepted, pass 2 follows:
//      its re-segmentation may part the blob, and a layout that fits the
//      whole line gets its chance.  Without this, a shorter layout that fits
//      a part of the line ends the call before the layout that fits it all
//      is tried.  It overrides the two rules by which a pass-1 read ends the
//      call, for such placements only: a read under 30 (retry_low) and a
//      read from 30 up to under 55 whose extra score is 100 go on to pass 2
//      as well, since a reading of part of the line is a truncated plate,
//      whatever its confidence or extra score.  A read of a placement of the
//      whole line still ends the call by those rules.  Without it the
//      synthetic development sets read fewer plates exactly (mixed-hard 158
//      of 243 against 162, small 139 of 150 against 140).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reading/plate_reader.h"
#include "reading/recognize_plates.h"

namespace anpr {

// A pass-1 read between these confidences may earn pass 2.
constexpr float retry_low = 30.0f;
constexpr float retry_high = 55.0f;
// Retry test: characters of one region read above this count as strong ...
constexpr float retry_strong_conf = 75.0f;
// ... merged blobs read below this as weak.
constexpr float retry_weak_conf = 50.0f;
// Positions counts after a failed pass that still earn the next pass.
constexpr int32_t retry_min_positions = 4;
constexpr int32_t retry_max_positions = 6;
// The extra score that says "binarise globally next".
constexpr int32_t extra_score_global = 100;

// Labels the slot's box (clipped to the image) of the context's crop into
// the holder's buffer.  False when there is no slot, crop or holder, or the
// box is empty after clipping.
bool prepare_candidate_labels(plate_recognizer &reader);

// Drops the positions whose box is inverted or that localisation did not
// grade (confidence 0 or below), keeping the order of the others; returns
// how many were dropped.  A search that found nothing can leave such a
// record, and no window of the fit may count it as a character.
int32_t drop_empty_positions(plate_recognizer &reader);

// A pass-1 reading under the acceptance level gets a second fit and read
// for each position that looks like an emblem or badge between the
// character groups (kind 3, narrower than this share of W, not at an end),
// left out one at a time; at most this many such positions are tried.
constexpr float emblem_width_share = 0.75f;
constexpr int32_t emblem_max_suspects = 2;

// A place of kind `kind` and `width` pixels looks like an emblem rather than
// a character when it is assembled from pieces and narrower than
// emblem_width_share of the typical width W.
bool emblem_like(int32_t kind, int32_t width, float W);
// The positions of the context (neither the first nor the last) that look
// like an emblem with W the typical character width; none while W is not
// measured.
std::vector<int32_t> emblem_suspects(const plate_recognizer &reader);
// Whether one of a reading's characters was read at one of the positions.
bool reads_positions(const plate_reading &reading, const std::vector<int32_t> &positions);

// Leaves out each emblem-like position in turn, fits and reads again, and
// keeps the preferred reading in the slot (reading_preferred, with the
// characters read at emblem-like positions adding no weight), with its extra
// score, the position table and the best-match table it was read from.
// Returns the position left out, or -1 when the first reading stays.
int32_t reread_without_emblems(plate_recognizer &reader, const plate_schema_set &set, int32_t &extra_score);

// Whether the read in the slot (confidence c, extra score e) asks for pass 2.
bool retry_after_read(const plate_recognizer &reader, float c, int32_t e);

// Whether a read that stayed under the acceptance level (confidence c) came
// from a placement (best-match entry b) that left characters of its text
// line out: then pass 2 follows whatever c and the extra score (note 9).
bool partial_placement_read(const plate_recognizer &reader, int32_t b, float c);

// Reads the candidate in the context's slot.  Returns the slot's confidence
// after the call (0 when nothing was read); extra_score (may be null)
// receives the extra score of the slot's reading.
float read_plate_candidate(plate_recognizer &reader, int32_t *extra_score = nullptr);

// The reader the plate recognizer runs by default.
class reading_attempts : public plate_attempt_reader {
public:
    reading_attempts();
    void read(anpr_session &session, const attempt_info &info) override;
    int32_t extra_score() override { return extra_score_; }
    void use_layouts(const plate_schema_set *layouts) override;

    plate_recognizer &context() { return *context_; }

private:
    std::unique_ptr<plate_recognizer> context_;
    reusable_REG_LABLES labels_;
    int32_t extra_score_ = 0;
};

}  // namespace anpr
