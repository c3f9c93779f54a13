// Which of two readings of a plate is kept: among the placements of one read,
// between the passes and emblem re-reads of a candidate, and between the
// binarisation attempts of the plate recognizer.
//
// Records
//   weighed_reading      a reading with the weight of each of its characters
//
// Operations
//   slot_weight          what a slot's class says about the character read
//   weigh_reading        the weights of a reading's characters
//   reading_preferred    whether a reading replaces the one held
//
// Notes
//   1. An accepted reading (confidence at least 55) beats one that is not.
//      Of two accepted readings:
//        a. the one whose layout fixes more about the characters both read
//           wins (the sum of slot weights over the characters that sit where
//           a character of the other sits: 2 for a letter, a digit or a
//           character set, 1 for any character);
//        b. then the one that reads more characters;
//        c. then the more confident.
//      Readings that are not accepted are ranked by confidence alone, as the
//      reader always ranked them.
//   2. Why: a layout that admits any character in a place reads the
//      recogniser's first guess there, while a layout that wants a letter or
//      a digit corrects a guess of the wrong kind and pays for it in
//      confidence; a shorter layout that reads part of a line leaves the
//      weakest characters out.  Ranked by confidence alone, a layout a client
//      added (seven characters of any kind, five characters) took the plates
//      the stricter or longer layouts read right.  Comparing only the
//      characters both readings hold keeps a longer layout from winning by
//      taking in a mark beside the plate in a place for any character (rule
//      a), while a layout that reads the whole line wins over one that reads
//      a part of it equally well (rule b).
//   3. Characters are matched by place, not by index: readings of different
//      passes and attempts come from different position tables.  Two
//      characters sit together when the centre of either one's image box
//      (char_result::box2) lies in the other's.
//   4. A caller may name positions whose characters weigh nothing and count
//      for nothing (the emblem re-read names the emblem-like ones), so a
//      layout does not win by reading a badge as a character.
//   5. A reading whose schema index names no schema of the set weighs 0.
#pragma once

#include <cstdint>
#include <vector>

#include "config/plate_schema.h"
#include "config/results.h"
#include "config/schema_set.h"

namespace anpr {

// Slot weights (note 1a).
constexpr int32_t fixed_slot_weight = 2;
constexpr int32_t any_slot_weight = 1;

struct weighed_reading {
    const plate_reading *reading = nullptr;
    int32_t weights[max_plate_chars] = {};  // 0: the character does not count
};

int32_t slot_weight(const schema_char_slot &slot);

// The weights of the reading's characters under the schema its aux_index
// names; characters read at one of the `unweighted` positions (may be null)
// weigh 0.  The reading must outlive the result.
weighed_reading weigh_reading(const plate_reading &reading, const plate_schema_set &set,
                              const std::vector<int32_t> *unweighted = nullptr);

// Whether `candidate` replaces `held` (note 1).
bool reading_preferred(const weighed_reading &candidate, const weighed_reading &held);
// The same with the weights of the set's schemas.
bool reading_preferred(const plate_reading &candidate, const plate_reading &held,
                       const plate_schema_set &set);

}  // namespace anpr
