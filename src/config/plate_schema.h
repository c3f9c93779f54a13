// Plate schemas: the layout of one kind of number plate, and the compact
// character-slot notation its lines are written in.
//
// Records
//   schema_char_slot     one character position: box, class, character set
//   plate_schema_line    one text line: defaults, item widths, character slots
//   ps_char_set          one code of a character set ("AG", "MI", ...)
//   ps_char_sets         one character set: code length and its codes
//   plate_schema         name, nation, character sets, one or two lines
//
// Notation (the value of a "chars" key)
//   parse_char_spec      one item, e.g. "(A#w7)" or "( w10)"
//   parse_chars_string   a whole notation text into at most 24 items
//
// Layout
//   layout_char_slot     completes one item's box from the line's defaults
//   layout_schema_line   places the items on a line: widths, slots, length
//
// Acceptance
//   validate_schema      0 when the schema is one that reading can use
//
// Notes
//   1. Every number is a 32-bit int and -1 means "not given".  Boxes are
//      inclusive: left 0 to right 6 is 7 wide.
//   2. Codes 1 to 7 are those the notation and layout have always returned
//      (3 is unused).  Code 8 is ours: a text that would not fit the records
//      (a 25th item, a 13th slot, a 25th width, a class name over 255
//      characters, a number beyond schema_number_limit) is refused instead of
//      being written past the arrays or wrapped round.
//   3. Numbers in the notation and in schema texts are bounded by
//      schema_number_limit so the layout's sums (at most 24 widths plus a
//      left edge) can never overflow an int.
//   4. plate_schema_line also records how many slots and widths the layout
//      wrote (slot_count, width_count); the fixed arrays alone cannot say.
//   5. plate_schema::reset also empties the character sets, so a schema
//      object reused for another layout never carries stale sets.
//   6. validate_schema is the one gate every schema text passes before it
//      joins the set: 1 or 2 lines, each laid out, 1 to 12 characters in all
//      (a reading holds 12 characters), num_chars equal to the slots laid
//      out, character-set slots that name an existing set, character widths
//      and given heights above 0, and widths that alternate character and gap (the reader takes
//      them in {character width, following gap} pairs, which a leading space
//      item would shift).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace anpr {

// Slot classes.
enum schema_slot_type : int {
    slot_space = 0,
    slot_any = 1,
    slot_letter = 2,
    slot_digit = 3,
    slot_char_set = 4,
};

// Record limits.
constexpr int schema_max_lines = 2;
constexpr int schema_max_slots = 12;
constexpr int schema_max_widths = 24;
constexpr int schema_max_items = 24;
constexpr int schema_max_chars = 12;  // characters over all lines: a reading holds 12
constexpr int schema_name_size = 256;
constexpr int schema_nation_size = 12;
constexpr int schema_code_size = 256;
constexpr int schema_class_name_max = 255;
constexpr int schema_number_limit = 1000000;  // |value| of any number in a schema text
constexpr int schema_not_given = -1;

// Result codes of the notation, the layout and the schema texts.
enum schema_code : int {
    schema_ok = 0,
    schema_err_syntax = 1,       // bad attribute letter, unclosed item, bad text
    schema_err_digits = 2,       // attribute letter without digits
    schema_err_sequence = 4,     // two spaces in a row, or adjacent characters without a gap
    schema_err_space_width = 5,  // space item of unknown width
    schema_err_char_width = 6,   // character of unknown width
    schema_err_char_height = 7,  // character of unknown height
    schema_err_limit = 8,        // over a record limit or a number limit
    schema_err_no_schema = 9,    // the text holds no schema
    schema_err_invalid = 10,     // the schema is incomplete or inconsistent
    schema_err_set_full = 11,    // the schema set holds its maximum
    schema_err_setting = 12,     // a setting the text carries is outside its bounds
};

struct schema_char_slot {
    int top = -1;
    int left = -1;
    int bottom = -1;
    int right = -1;
    int width = -1;
    int height = -1;
    int type = slot_any;
    int set_index = -1;

    void reset() { *this = schema_char_slot{}; }
};

struct plate_schema_line {
    int num_chars = -1;
    int char_height = -1;
    int char_width = -1;
    int space_width = -1;
    int top = -1;
    int left = -1;
    int length = -1;
    int widths[schema_max_widths] = {};
    schema_char_slot slots[schema_max_slots];
    int width_count = 0;  // widths written by the layout
    int slot_count = 0;   // slots written by the layout

    void reset() { *this = plate_schema_line{}; }
};

struct ps_char_set {
    char code[schema_code_size] = {};
};

struct ps_char_sets {
    int code_length = -1;
    std::vector<ps_char_set> codes;
};

// Copies are deep: a copy owns its own character sets.
struct plate_schema {
    char name[schema_name_size] = {};
    char nation[schema_nation_size] = {};
    std::vector<ps_char_sets> char_sets;
    int num_lines = 0;
    plate_schema_line lines[schema_max_lines];

    void reset();
};

// The line copy of the records (every field).
void plate_schema_line_copy(const plate_schema_line &src, plate_schema_line &dst);
// The schema copy: name, nation, character sets, line count and both lines.
void plate_schema_copy(const plate_schema &src, plate_schema &dst);

// Reads one item at text[pos...] into slot and advances pos.
// Returns schema_ok, schema_err_syntax, schema_err_digits or schema_err_limit.
int parse_char_spec(schema_char_slot &slot, std::string_view text, size_t &pos);

// Reads a whole notation text into items (room for schema_max_items) and sets
// count.  Blanks between and after items are allowed; an empty text is one
// item of type any.  Returns 0 or the first error code.
int parse_chars_string(schema_char_slot *items, std::string_view text, int &count);

// Completes the box of one item at running position x; 0, 5, 6 or 7.
int layout_char_slot(const plate_schema_line &line, schema_char_slot &slot, int top0, int x);

// Lays out `count` items on `line`: fills widths and slots (with their
// counts) and completes top, left and length.  Returns 0 or 4 to 8; on an
// error the line keeps what was written before it.
int layout_schema_line(plate_schema_line &line, const schema_char_slot *items, int count);

// 0 when the schema can join the set, else schema_err_invalid.
int validate_schema(const plate_schema &schema);

// Reads a whole number of a schema text: optional blanks, an optional sign,
// digits, optional blanks.  schema_err_invalid when it is not one,
// schema_err_limit beyond schema_number_limit.
int parse_schema_number(std::string_view text, int &value);

}  // namespace anpr
