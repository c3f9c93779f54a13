// The schema set: the plate layouts that reading fits against, with the
// character-count bounds and table that localisation accepts rows by.
//
// Records
//   char_count_row       one row of the table: kind, lines, count range per line
//   plate_schema_set     29 schemas at most, four bounds, the table
//
// Operations
//   plate_schema_set::clear       back to the construction state
//   add_schema                    appends a copy and widens the bounds
//   compute_char_count_ranges     derives the table (and bounds) from the schemas
//   copy_schema_range             a set of some of another's layouts
//   split_layout_groups           the built-in and the added layouts apart
//   build_schema_ita_pro          the built-in "ITA PRO" layout, made in code
//   schema_text_ita_eu, schema_text_ita_99   the two built-in schema texts
//
// Notes
//   1. The set has 30 slots but holds at most 29 schemas: a 30th is refused
//      (-1) and the set is left as it was.
//   2. add_schema widens the bounds only; the table is derived by
//      compute_char_count_ranges, which the loads run after the built-ins,
//      after the settings file and after every schema a client adds, so a
//      client's layout is found by localisation at once.
//   3. The round-sign row depends on WorkSettings/SpeedStick at the moment
//      the table is derived; the caller passes it in, so this file needs no
//      settings.
//   4. clear() resets the bounds and the table too, so bounds widened by a
//      client's schema do not outlive it across a reload.
//   5. The built-in layouts are loaded first and counted, so that a
//      recognition can find and read plates with them apart from the layouts
//      added after them (settings file, ANPR_SetParameter): a plate the
//      built-in layouts read is read alike whatever is added.
#pragma once

#include "config/plate_schema.h"

namespace anpr {

constexpr int schema_set_slots = 30;
constexpr int schema_set_max = 29;
constexpr int char_count_row_capacity = 20;
constexpr int char_count_row_plate = 0;
constexpr int char_count_row_sign = 1;

// Bounds at construction, and the clamps the table applies.
constexpr int one_line_min_default = 4;
constexpr int one_line_max_default = 8;
constexpr int one_line_min_clamp = 5;
constexpr int one_line_max_clamp = 10;
constexpr int two_line_min_clamp = 2;
constexpr int two_line_max_clamp = 6;
// The round-sign row: two or three digits on one line.
constexpr int sign_row_min_chars = 2;
constexpr int sign_row_max_chars = 3;

struct char_count_row {
    int kind = char_count_row_plate;
    int min_chars[2] = {0, 0};
    int max_chars[2] = {0, 0};
    int line_count = 0;
};

struct plate_schema_set {
    int min_chars_1 = one_line_min_default;
    int max_chars_1 = one_line_max_default;
    int min_chars_2 = -1;
    int max_chars_2 = -1;
    plate_schema schemas[schema_set_slots];
    int count = 0;
    char_count_row char_count_rows[char_count_row_capacity];
    int row_count = 0;
    // The layouts the library holds of itself: the first builtin_count of
    // the set (note 5).
    int builtin_count = 0;

    // Empty set, construction bounds, no rows.
    void clear();
};

// Appends a copy of the schema; the new count, or -1 when the set is full.
int add_schema(plate_schema_set &set, const plate_schema &schema);
// Rebuilds the rows from the schemas held and overwrites the bounds of the
// line counts that have schemas; adds the round-sign row when sign_row.
void compute_char_count_ranges(plate_schema_set &set, bool sign_row);
// Makes `out` the set of the layouts first..end-1 of `set` (clamped to those
// it holds), in their order, with the bounds and the table derived from them
// alone (with the round-sign row when sign_row); out's builtin_count is the
// number of built-in layouts among them.  `out` may not be `set`.
void copy_schema_range(const plate_schema_set &set, int first, int end, plate_schema_set &out, bool sign_row);

// The layouts of a set in two groups, each read as if it were the whole set
// (note 5): the built-in layouts, and the layouts added after them.
struct layout_groups {
    plate_schema_set built_in;
    plate_schema_set added;
    int added_from = 0;  // the first added layout's place in the whole set
    bool split = false;  // false: no layout was added, or none is built in
};
// Fills `groups` from `set`; the groups are made only when `split` is set.
void split_layout_groups(const plate_schema_set &set, layout_groups &groups);
// Fills `schema` with "ITA PRO" (103 province codes, 8 characters).
void build_schema_ita_pro(plate_schema &schema);

extern const char *const schema_text_ita_eu;  // JSON form
extern const char *const schema_text_ita_99;  // INI form

}  // namespace anpr
