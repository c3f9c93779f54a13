// Schema application: the alternative each character takes under a schema,
// and the plate text and alternatives text of a reading.
//
// Choice
//   apply_schema                 chooses, counts and writes both texts
//   choose_schema_alternatives   the chosen index of every character
//   pick_charset_alternatives    characters under a character-set slot
//   char_set_match               one character against one set string
//
// Text
//   compose_plate_text           "AB123CD" and "A{A,4}B..." texts
//
// Notes
//   1. Chosen index values: >= 0 an alternative; -2 not recognised (shown
//      "*"); -3 no alternative fits the slot (shown "?"); -1 not chosen.
//   2. Letter and digit slots take the first fitting alternative in rank
//      order and stop at the first blank or NUL alternative: alternatives
//      after a gap in the list are not real readings.
//   3. A slot naming a character set the schema does not hold, a set
//      without strings, or a position past its schema line is "no fit" (-3).
//      Schemas are checked when they are loaded; this guard keeps a bad one
//      from ending the whole recognition.
//   4. The alternatives text is written a whole character at a time (the
//      character and its "{...}" list) and only while it fits the buffer, so
//      a reading never runs past the area, and a cut text ends between two
//      characters.
#include "reading/schema_application.h"

#include <cstring>

namespace anpr {

namespace {

int32_t clamp_chars(int32_t n) {
    return n < 0 ? 0 : (n > max_plate_chars ? max_plate_chars : n);
}

int32_t clamp_alts(int32_t n) {
    return n < 0 ? 0 : (n > max_char_alternatives ? max_char_alternatives : n);
}

bool is_letter(char c) {
    return c >= 'A' && c <= 'Z';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// First alternative that passes `fits`, stopping at a blank or NUL one.
template <typename F>
int32_t first_fitting(const char_result &c, F fits) {
    const int32_t n = clamp_alts(c.alt_count);
    for (int32_t k = 0; k < n; ++k) {
        const char a = c.alt_chars[k];
        if (a == ' ' || a == '\0') break;
        if (fits(a)) return k;
    }
    return chosen_no_fit;
}

}  // namespace

bool char_set_match(const char *string, char c, int32_t position) {
    if (string == nullptr) return false;
    const size_t len = strnlen(string, schema_code_size);
    if (position >= 0 && static_cast<size_t>(position) >= len) return false;
    if (position < 0) return c != '\0' && std::memchr(string, c, len) != nullptr;
    return string[position] == c || string[position] == '?';
}

void pick_charset_alternatives(schema_choice &work, int32_t j, const ps_char_sets &set) {
    const plate_reading &r = *work.reading;
    const int32_t n = clamp_chars(r.char_count);
    if (j < 0 || j >= n) return;
    const int32_t f = set.code_length;
    if (f <= 0) {
        if (set.codes.empty()) return;
        const char *s = set.codes[0].code;
        const char_result &c = r.chars[j];
        const int32_t alts = clamp_alts(c.alt_count);
        for (int32_t k = 0; k < alts; ++k) {
            if (char_set_match(s, c.alt_chars[k], -1)) {
                work.chosen[j] = k;
                return;
            }
        }
        return;
    }
    const int32_t s = j - f + 1;
    if (s < 0) return;
    int32_t found[max_plate_chars];
    for (const ps_char_set &code : set.codes) {
        bool all = true;
        for (int32_t k = 0; k < f && all; ++k) {
            const char_result &c = r.chars[s + k];
            const int32_t alts = clamp_alts(c.alt_count);
            found[k] = -1;
            for (int32_t a = 0; a < alts; ++a) {
                if (char_set_match(code.code, c.alt_chars[a], k)) {
                    found[k] = a;
                    break;
                }
            }
            all = found[k] >= 0;
        }
        if (all) {
            for (int32_t k = 0; k < f; ++k) work.chosen[s + k] = found[k];
            return;
        }
    }
    for (int32_t k = 0; k < f; ++k) work.chosen[s + k] = chosen_no_fit;
}

void choose_schema_alternatives(schema_choice &work) {
    if (work.reading == nullptr || work.schema == nullptr) return;
    const plate_reading &r = *work.reading;
    const plate_schema &schema = *work.schema;
    const int32_t n = clamp_chars(r.char_count);
    const int32_t lines = schema.num_lines < 0 ? 0 : (schema.num_lines > 2 ? 2 : schema.num_lines);
    int32_t before = 0;
    for (int32_t i = 0; i < lines; ++i) {
        const plate_schema_line &line = schema.lines[i];
        for (int32_t j = 0; j < n; ++j) {
            const char_result &c = r.chars[j];
            if (c.value4 != i) continue;
            if (c.not_recognised) {
                work.chosen[j] = chosen_not_recognised;
                continue;
            }
            work.chosen[j] = chosen_no_fit;
            const int32_t a = j - before;
            if (a < 0 || a >= line.num_chars || a >= schema_max_slots) continue;
            const schema_char_slot &slot = line.slots[a];
            switch (slot.type) {
                case slot_any:
                    work.chosen[j] = 0;
                    break;
                case slot_letter:
                    work.chosen[j] = first_fitting(c, is_letter);
                    break;
                case slot_digit:
                    work.chosen[j] = first_fitting(c, is_digit);
                    break;
                case slot_char_set:
                    if (slot.set_index >= 0 && slot.set_index < static_cast<int32_t>(schema.char_sets.size()))
                        pick_charset_alternatives(work, j, schema.char_sets[slot.set_index]);
                    break;
                default:
                    break;
            }
        }
        before += line.num_chars > 0 ? line.num_chars : 0;
    }
}

void compose_plate_text(const schema_choice &work, char *text, char *alternatives,
                        int32_t alternatives_size) {
    if (work.reading == nullptr) return;
    const plate_reading &r = *work.reading;
    const int32_t n = clamp_chars(r.char_count);
    int32_t pos = 0;
    bool alt_open = alternatives != nullptr && alternatives_size > 0;
    for (int32_t i = 0; i < n; ++i) {
        const char_result &c = r.chars[i];
        const int32_t alts = clamp_alts(c.alt_count);
        const int32_t chosen = work.chosen[i];
        char shown;
        if (chosen == chosen_not_recognised) {
            shown = c.not_recognised ? '*' : (alts > 0 ? c.alt_chars[0] : ' ');
        } else if (chosen < 0) {
            shown = plate_filler;
        } else if (chosen >= alts) {
            shown = ' ';
        } else {
            shown = c.not_recognised ? '*' : c.alt_chars[chosen];
        }
        if (shown == plate_filler) shown = '?';
        if (text != nullptr) text[i] = shown;
        if (!alt_open) continue;
        // One character and its list: at most 1 + 1 + 8 + 7 + 1 bytes.
        char piece[2 * max_char_alternatives + 3];
        int32_t len = 0;
        piece[len++] = shown;
        if (alts > 1) {
            piece[len++] = '{';
            for (int32_t k = 0; k < alts; ++k) {
                if (k > 0) piece[len++] = ',';
                char a;
                if (chosen == chosen_not_recognised)
                    a = shown;
                else
                    a = c.not_recognised ? '*' : c.alt_chars[k];
                piece[len++] = a == '\0' ? '?' : a;
            }
            piece[len++] = '}';
        }
        if (pos + len > alternatives_size - 1) {
            alt_open = false;  // a cut text ends between characters
            continue;
        }
        std::memcpy(alternatives + pos, piece, len);
        pos += len;
    }
    if (text != nullptr) text[n] = '\0';
    if (alternatives != nullptr && alternatives_size > 0) alternatives[pos] = '\0';
}

int32_t apply_schema(const plate_schema_set &set, plate_reading &reading, int32_t &m) {
    m = 0;
    const int32_t index = reading.aux_index;
    if (index < 0 || index >= set.count || index >= schema_set_slots) return -1;
    schema_choice work;
    work.reading = &reading;
    work.schema = &set.schemas[index];
    for (int32_t &c : work.chosen) c = chosen_unset;
    choose_schema_alternatives(work);
    const int32_t n = clamp_chars(reading.char_count);
    int32_t given = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t c = work.chosen[i];
        if (c < 0) continue;
        reading.chars[i].chosen = c;
        ++given;
        if (c == 0) ++m;
    }
    compose_plate_text(work, reading.text, reading.alternatives,
                       static_cast<int32_t>(sizeof reading.alternatives));
    return given;
}

}  // namespace anpr
