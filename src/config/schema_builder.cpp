// The schema builder: events of a schema text into a plate_schema.
//
// Operations
//   tokens_plate_schema_builder: begin, ini_entry, set_value, on_key,
//   on_object, on_array_element, on_array, on_end, finish
//
// Notes
//   1. Key names below the root are compared without regard to case
//      (ASCII); the root key "plate_schema" is compared exactly by begin().
//   2. A line index is only ever 0 or 1 when a value is stored: a third
//      "lines" element or an INI line number above 1 is an error before any
//      field is touched.
#include "config/schema_builder.h"

#include <cstring>

#include "config/text_case.h"

namespace anpr {

namespace {

// Refuses rather than truncates: a value of size - 1 bytes or more fails, as does one holding a
// zero byte, which would end the stored text early. Otherwise it copies the bytes and adds the
// terminating zero, so `size` must be at least 1.
bool copy_text(char *dst, size_t size, std::string_view value) {
    if (value.size() > size - 1 || value.find('\0') != std::string_view::npos) return false;
    std::memcpy(dst, value.data(), value.size());
    dst[value.size()] = '\0';
    return true;
}

}  // namespace

namespace {

// These keys are compared against keys already lowered by ascii_lower, so they must stay lower
// case to match at all.
constexpr const char *name_key = "name";
constexpr const char *nation_key = "nation";
constexpr const char *num_lines_key = "num_lines";
const char *const schema_level_keys[] = {name_key, nation_key, num_lines_key};
constexpr const char *chars_key = "chars";

// The number fields of a line, by key.
struct line_field {
    const char *key;
    // A pointer to member lets one parse step in set_value write whichever line field the key
    // names, with no per-key branch.
    int plate_schema_line::*field;
};
const line_field line_fields[] = {
    {"char_height", &plate_schema_line::char_height},
    {"char_width", &plate_schema_line::char_width},
    {"space_width", &plate_schema_line::space_width},
    {"top", &plate_schema_line::top},
    {"left", &plate_schema_line::left},
    {"length", &plate_schema_line::length},
    {"num_chars", &plate_schema_line::num_chars},
};

// A linear search with an exact comparison; callers pass a lowered key, so "Char_Height" is found
// only after lowering.
const line_field *find_line_field(const std::string &k) {
    for (const line_field &f : line_fields)
        if (k == f.key) return &f;
    return nullptr;
}

}  // namespace

// Mirrors the keys set_value stores. At line level that means "chars" or any number field; at
// schema level it means name, nation or num_lines.
bool tokens_plate_schema_builder::takes_key(std::string_view key, bool line_level) {
    const std::string k = ascii_lower(key);
    if (line_level) return k == chars_key || find_line_field(k) != nullptr;
    for (const char *known : schema_level_keys)
        if (k == known) return true;
    return false;
}

tokens_plate_schema_builder::tokens_plate_schema_builder() {
    schema_.reset();
}

// Keeps the first error only and returns the kept one, so `return fail(x)` can hand back an
// earlier code rather than x.
int tokens_plate_schema_builder::fail(int code) {
    if (error_ == schema_ok) error_ = code;
    return error_;
}

// current_key_ is lowered, but the root test uses the raw key. A key that is not exactly the root
// returns 0, and the caller then reads it as something other than a schema.
int tokens_plate_schema_builder::begin(std::string_view key) {
    current_key_ = ascii_lower(key);
    if (key != schema_root_key) return 0;
    if (started_) {
        fail(schema_err_invalid);  // one schema per text
        return 1;
    }
    started_ = true;
    // Starting a schema clears everything a schema-level or line-level value could have left, and
    // puts the builder back at schema level (line_ -1).
    schema_.reset();
    array_name_.clear();
    line_ = -1;
    return 1;
}

int tokens_plate_schema_builder::ini_entry(std::string_view section, std::string_view key,
                                           std::string_view value) {
    if (error_) return error_;
    // The section is lowered before the comparison, so an INI section matches the root in any
    // case.
    current_key_ = ascii_lower(section);
    const std::string root = schema_root_key;
    if (current_key_ == root) {
        line_ = -1;
        return set_value(key, value);
    }
    // "plate_schema <name> <line>": the name must be this schema's.
    if (schema_.name[0] == '\0') return 0;
    const std::string prefix = root + " " + ascii_lower(schema_.name) + " ";
    // The size test makes sure a line number follows the prefix. For example, the name "ITA 99"
    // gives the prefix "plate_schema ita 99 "; the section "plate_schema ita 99 0" then leaves "0"
    // and sets line_ to 0.
    if (current_key_.size() <= prefix.size() || current_key_.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::string number = current_key_.substr(prefix.size());
    int n = 0;
    // A suffix that is not all digits, such as "x", means the section belongs to no line here: it
    // is ignored rather than refused.
    if (number.find_first_not_of("0123456789") != std::string::npos) return 0;
    if (parse_schema_number(number, n) != schema_ok || n >= schema_max_lines) return fail(schema_err_limit);
    line_ = n;
    return set_value(key, value);
}

int tokens_plate_schema_builder::set_value(std::string_view key, std::string_view value) {
    if (error_) return error_;
    // Values that arrive before begin() has seen the root are dropped silently.
    if (!started_) return 0;
    current_key_ = ascii_lower(key);
    const std::string &k = current_key_;
    if (line_ < 0) {
        if (k == name_key) {
            if (!copy_text(schema_.name, sizeof schema_.name, value)) return fail(schema_err_limit);
        } else if (k == nation_key) {
            if (!copy_text(schema_.nation, sizeof schema_.nation, value)) return fail(schema_err_limit);
        } else if (k == num_lines_key) {
            int rc = parse_schema_number(value, schema_.num_lines);
            if (rc) return fail(rc);
        }
        // Other schema-level keys are accepted and not stored.
        return 0;
    }
    // on_array_element raises line_ without a bound, so a line index past the last line becomes an
    // error here, before any field is written.
    if (line_ >= schema_max_lines) return fail(schema_err_limit);
    plate_schema_line &line = schema_.lines[line_];
    if (k == chars_key) {
        // The notation is kept as raw text per line and parsed only in finish(); a repeated
        // "chars" replaces the earlier text.
        chars_[line_] = std::string(value);
        chars_given_[line_] = true;
        return 0;
    }
    const line_field *f = find_line_field(k);
    if (!f) return 0;
    int rc = parse_schema_number(value, line.*(f->field));
    return rc ? fail(rc) : 0;
}

int tokens_plate_schema_builder::on_key(std::string_view key) {
    current_key_ = ascii_lower(key);
    return 0;
}

int tokens_plate_schema_builder::on_object(std::string_view name, int size) {
    object_name_ = ascii_lower(name);
    object_size_ = size;
    return 1;
}

int tokens_plate_schema_builder::on_array_element() {
    if (array_name_ == schema_lines_key) ++line_;
    return 1;
}

int tokens_plate_schema_builder::on_array(std::string_view name, int size) {
    array_name_ = ascii_lower(name);
    array_size_ = size;
    if (array_name_ != schema_lines_key) return 0;
    // The error is recorded, but line_ is still set. Every later set_value returns at its error_
    // check, so no field is written.
    if (size > schema_max_lines) fail(schema_err_limit);
    line_ = 0;
    return 1;
}

int tokens_plate_schema_builder::on_end() {
    // Leaving any array returns the builder to schema level.
    array_name_.clear();
    line_ = -1;
    return 1;
}

int tokens_plate_schema_builder::finish() {
    if (error_) return error_;
    if (!started_) return schema_err_no_schema;
    int given = 0;
    for (int k = 0; k < schema_max_lines; ++k) {
        // Lines without a "chars" text are not counted, even when they have number fields.
        if (!chars_given_[k]) continue;
        if (given != k) return fail(schema_err_invalid);  // line 1 without line 0
        ++given;
        schema_char_slot items[schema_max_items];
        int count = 0;
        int rc = parse_chars_string(items, chars_[k], count);
        if (rc == schema_ok) rc = layout_schema_line(schema_.lines[k], items, count);
        if (rc) return fail(rc);
        // -1 marks num_chars as not given; it then takes the number of slots the layout produced.
        if (schema_.lines[k].num_chars == -1) schema_.lines[k].num_chars = schema_.lines[k].slot_count;
    }
    lines_given_ = given;
    if (schema_.num_lines == 0) schema_.num_lines = given;
    if (schema_.num_lines > given) return fail(schema_err_invalid);
    int rc = validate_schema(schema_);
    return rc ? fail(rc) : schema_ok;
}

}  // namespace anpr
