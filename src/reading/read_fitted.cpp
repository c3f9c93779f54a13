// Reading of a fitted candidate: one run of the character recogniser over
// the final regions, then one reading per kept schema placement, of which
// the most confident goes into the candidate's slot.
//
// Read
//   read_plate     recognise, assemble, apply the schema, score, keep the best
//
// Notes
//   1. The recogniser runs once; each placement picks its characters from
//      that run through final_of (position -> final region), so the
//      characters of either text line and of placements that are not side by
//      side are the right ones.
//   2. A placement is skipped when its score is 0 or below, when its schema
//      is not in the set, when its characters over both lines exceed the 12 a
//      reading holds, or when one of its positions has no final region.
//   3. The slot's reading is replaced only by a preferred reading
//      (reading_choice.h), so of equal placements the first in table order
//      stays.
//   4. A reading is accepted from confidence_keep on: 55.0 passes, 54.99
//      does not.
//   5. Without a recogniser of its own the reader runs the network
//      recogniser (made once per reader).
#include "reading/read_fitted.h"

#include <algorithm>
#include <memory>

#include "detect/plate_extractor.h"
#include "reading/network_char_reader.h"
#include "reading/plate_confidence.h"
#include "reading/plate_reader.h"
#include "reading/reading_choice.h"
#include "reading/schema_application.h"

namespace anpr {

namespace {

constexpr float no_fit_penalty = 0.5f;

// Assembles the reading of one placement; false when it cannot be read.
bool assemble_reading(const plate_recognizer &reader, const schema_match &e, const plate_schema &schema,
                      const char_result *chars, plate_reading &R, region_subset &local, int32_t &total) {
    R.reset();
    local.reset();
    R.aux_index = e.schema;
    total = 0;
    int32_t j = 0;
    if (schema.num_lines < 1 || schema.num_lines > schema_max_lines) return false;
    for (int32_t k = 0; k < schema.num_lines; ++k) {
        const int32_t s = e.start[k];
        const int32_t n = schema.lines[k].num_chars;
        if (n < 1 || s < 0) return false;
        total += n;
        if (total > max_plate_chars) return false;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t v = s + i;
            if (v >= max_char_locs) return false;
            const int32_t f = reader.final_of[v];
            if (f < 0 || f >= reader.final_regions.count || f >= ocr_char_slots) return false;
            R.chars[j] = chars[f];
            R.chars[j].value4 = k;
            ++j;
            if (!local.append(reader.final_regions.items[f])) return false;
        }
    }
    R.char_count = j;
    return true;
}

}  // namespace

bool read_plate(plate_recognizer &reader) {
    plate_result *slot = reader.slot;
    if (slot == nullptr) return false;
    reader.candidate_index = slot->candidate_index;
    reader.angle = slot->angle;
    reader.top_line = slot->top_lines[0];
    reader.bottom_line = slot->bottom_lines[0];

    std::unique_ptr<char_result[]> chars(new char_result[ocr_char_slots]);
    int32_t mean_width = -1, mean_height = -1;
    plate_char_reader *recogniser = reader.char_reader;
    if (recogniser == nullptr) {
        if (!reader.own_char_reader) reader.own_char_reader = std::make_unique<network_char_reader>();
        recogniser = reader.own_char_reader.get();
    }
    recogniser->read_chars(reader, chars.get(), ocr_char_slots, mean_width, mean_height);

    slot->reading.reset();
    const plate_schema_set &set = reader_schema_set(reader);
    const char_count_table table = char_count_table_from(set);
    region_subset local;
    plate_reading R;
    const int32_t entries = std::max(0, std::min(reader.best_count, best_match_slots));
    for (int32_t i = 0; i < entries; ++i) {
        const schema_match &e = reader.best[i];
        if (!e.used || !(e.score > 0.0f)) continue;
        if (e.schema < 0 || e.schema >= set.count || e.schema >= schema_set_slots) continue;
        int32_t total = 0;
        if (!assemble_reading(reader, e, set.schemas[e.schema], chars.get(), R, local, total)) continue;
        R.score = static_cast<float>(score_subset_regularity(local, table));
        R.aux_value = e.score;
        int32_t m = 0;
        apply_schema(set, R, m);
        const float q = m > 0 ? static_cast<float>(total - m) / (10.0f * total) : no_fit_penalty;
        compute_plate_confidence(q, R);
        if (reading_preferred(R, slot->reading, set)) R.copy_to(slot->reading);
    }
    return slot->reading.confidence >= confidence_keep;
}

}  // namespace anpr
