// Which of two readings of a plate is kept (see reading_choice.h for the
// rules and why).
//
// Operations
//   slot_weight, weigh_reading, reading_preferred
#include "reading/reading_choice.h"

#include <algorithm>

#include "reading/plate_reader.h"

namespace anpr {

namespace {

// Clamps the count to 0..max_plate_chars, so loops over chars and weights stay inside both arrays
// even when char_count is negative or too large.
int32_t char_count_of(const plate_reading &r) {
    return std::max(0, std::min(r.char_count, max_plate_chars));
}

// The centre is the integer midpoint of box2, read as x min, x max, y min, y max, and the test
// includes the edges; for example, a box of 10..20 by 5..15 has its centre at (15, 10).
bool centre_inside(const char_result &a, const char_result &b) {
    const int32_t x = (a.box2[0] + a.box2[1]) / 2;
    const int32_t y = (a.box2[2] + a.box2[3]) / 2;
    return x >= b.box2[0] && x <= b.box2[1] && y >= b.box2[2] && y <= b.box2[3];
}

bool together(const char_result &a, const char_result &b) {
    return centre_inside(a, b) || centre_inside(b, a);
}

// The weight of the counting characters of `r` that sit with a counting
// character of `other`.
int32_t shared_weight(const weighed_reading &r, const weighed_reading &other) {
    // Each counting character of r adds its own weight once, at its first match (break), however
    // many characters of other it sits with. The two directions can therefore differ: a letter
    // slot (2) that matches an any slot (1) gives 2 against 1.
    const int32_t n = char_count_of(*r.reading);
    const int32_t m = char_count_of(*other.reading);
    int32_t weight = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (r.weights[i] <= 0) continue;
        for (int32_t j = 0; j < m; ++j) {
            if (other.weights[j] > 0 && together(r.reading->chars[i], other.reading->chars[j])) {
                weight += r.weights[i];
                break;
            }
        }
    }
    return weight;
}

int32_t counting_chars(const weighed_reading &r) {
    const int32_t n = char_count_of(*r.reading);
    return static_cast<int32_t>(std::count_if(r.weights, r.weights + n, [](int32_t w) { return w > 0; }));
}

}  // namespace

// A slot of type slot_any weighs 1 and every other type weighs 2.
int32_t slot_weight(const schema_char_slot &slot) {
    return slot.type == slot_any ? any_slot_weight : fixed_slot_weight;
}

weighed_reading weigh_reading(const plate_reading &reading, const plate_schema_set &set,
                              const std::vector<int32_t> *unweighted) {
    weighed_reading w;
    w.reading = &reading;
    // A schema index outside the set leaves every weight at its default 0, so the reading shares
    // no weight and counts no characters.
    if (reading.aux_index < 0 || reading.aux_index >= std::min(set.count, schema_set_slots)) return w;
    const plate_schema &schema = set.schemas[reading.aux_index];
    if (schema.num_lines < 1 || schema.num_lines > schema_max_lines) return w;
    const int32_t n = char_count_of(reading);
    // j walks the reading's characters through the schema's lines in order; characters beyond the
    // schema's slots keep weight 0.
    int32_t j = 0;
    for (int32_t k = 0; k < schema.num_lines && j < n; ++k) {
        const plate_schema_line &line = schema.lines[k];
        const int32_t count = std::max(0, std::min(line.num_chars, schema_max_slots));
        for (int32_t i = 0; i < count && j < n; ++i, ++j) {
            // value3 is the position the character was read at, and it is matched against the
            // unweighted positions.
            const int32_t at = reading.chars[j].value3;
            const bool skipped = unweighted != nullptr &&
                                 std::find(unweighted->begin(), unweighted->end(), at) != unweighted->end();
            w.weights[j] = skipped ? 0 : slot_weight(line.slots[i]);
        }
    }
    return w;
}

bool reading_preferred(const weighed_reading &candidate, const weighed_reading &held) {
    const plate_reading &c = *candidate.reading;
    const plate_reading &h = *held.reading;
    const bool accepted = c.confidence >= confidence_keep;
    // When exactly one reading reaches confidence_keep, that reading wins whatever its weights.
    if (accepted != (h.confidence >= confidence_keep)) return accepted;
    if (accepted) {
        const int32_t wc = shared_weight(candidate, held), wh = shared_weight(held, candidate);
        if (wc != wh) return wc > wh;
        const int32_t nc = counting_chars(candidate), nh = counting_chars(held);
        if (nc != nh) return nc > nh;
    }
    // The comparison is strict, so at equal confidence the held reading stays.
    return c.confidence > h.confidence;
}

bool reading_preferred(const plate_reading &candidate, const plate_reading &held,
                       const plate_schema_set &set) {
    return reading_preferred(weigh_reading(candidate, set), weigh_reading(held, set));
}

}  // namespace anpr
