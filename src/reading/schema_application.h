// Schema application: the alternative each character of a reading takes
// under the reading's schema, and the reading's plate text and
// alternatives text.
//
// Choice
//   apply_schema                 chooses, counts and writes both texts
//   schema_choice                the work record of one application
//   choose_schema_alternatives   the chosen index of every character
//   pick_charset_alternatives    characters under a character-set slot
//   char_set_match               one character against one set string
//
// Text
//   compose_plate_text           "AB123CD" and "A{A,4}B..." texts
#pragma once

#include <cstdint>

#include "config/plate_schema.h"
#include "config/results.h"
#include "config/schema_set.h"

namespace anpr {

// Values of a chosen index other than an alternative (>= 0).
constexpr int32_t chosen_unset = -1;           // not chosen
constexpr int32_t chosen_not_recognised = -2;  // shown "*"
constexpr int32_t chosen_no_fit = -3;          // no alternative fits the slot, shown "?"
constexpr char plate_filler = '\0';

// One application of a schema to a reading; the record points at both and
// owns neither.
struct schema_choice {
    plate_reading *reading = nullptr;
    const plate_schema *schema = nullptr;
    int32_t chosen[max_plate_chars];  // per character: an alternative or a chosen_ value
};

// Applies the schema the reading names (reading.aux_index, a position in
// `set`): writes the chosen alternative of each character that gets one,
// the plate text and the alternatives text into `reading`, and sets m to
// the number of characters whose first alternative fits.  Returns the
// number of characters given an alternative, or -1 (m 0, reading
// untouched) when the reading names no schema of the set.
int32_t apply_schema(const plate_schema_set &set, plate_reading &reading, int32_t &m);

// Fills work.chosen for every character of work.reading under the slots of
// work.schema's lines; does nothing when either is null.
void choose_schema_alternatives(schema_choice &work);

// Chooses the alternatives of a character-set slot ending at character j
// of work.reading.  With a code length f > 0, characters j - f + 1 .. j take
// the first alternatives that spell a code of `set` (the first code that
// all of them fit), else all get chosen_no_fit; with none, character j
// takes its first alternative found in the set's first string.  Nothing
// is chosen for j outside the reading or a slot starting before it.
void pick_charset_alternatives(schema_choice &work, int32_t j, const ps_char_sets &set);

// Writes the plate text of work (one byte per character and a NUL: at most
// max_plate_chars + 1 bytes) to `text` and the alternatives text, whole
// characters only and NUL-terminated, into the alternatives_size bytes at
// `alternatives`.  Either may be null; nothing is written without a reading.
void compose_plate_text(const schema_choice &work, char *text, char *alternatives, int32_t alternatives_size);

// Whether c matches the set string: at `position` (or '?' there) when it is
// 0 or more, anywhere in the string when it is negative.  False for a null
// string or a position past its end.
bool char_set_match(const char *string, char c, int32_t position);

}  // namespace anpr
