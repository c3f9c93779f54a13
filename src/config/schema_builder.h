// The schema builder: the one receiver that both schema-text readers (JSON
// and INI) drive, event by event, to fill a plate_schema.
//
// Classes
//   tokens_builder                 the events a text reader reports
//   tokens_plate_schema_builder    builds one plate_schema from them
//
// Operations of tokens_plate_schema_builder
//   begin, ini_entry, set_value, on_key, on_object, on_array_element,
//   on_array, on_end               the events
//   finish                         lays the lines out and checks the schema
//   started, error                 what the text did so far
//
// Notes
//   1. A builder lives for one read, not for the process: two reads never
//      share one, and nothing a text leaves behind reaches the next.
//   2. Values are collected first and laid out in finish(), so the members
//      of a line may come in any order ("chars" before "char_width" works).
//   3. The first error is kept and every later event is ignored; finish()
//      returns it.  Errors: a name over 255 or a nation over 11 characters,
//      a number that is not whole or passes schema_number_limit, a third
//      line, a notation or layout error, or an incomplete schema.
//   4. An INI line section must name the schema: "plate_schema <name> <n>"
//      with the name compared without regard to case and n 0 or 1.  A line
//      section of another schema is not applied.  inih keeps 49 characters
//      of a section name, so a schema read from INI text has a name of at
//      most 34 characters; a longer one finds no line and is refused.
//   5. num_lines not given is taken from the lines given; num_chars not
//      given is taken from the slots laid out.
#pragma once

#include <string>
#include <string_view>

#include "config/plate_schema.h"

namespace anpr {

constexpr const char *schema_root_key = "plate_schema";
constexpr const char *schema_lines_key = "lines";

class tokens_builder {
public:
    virtual ~tokens_builder() = default;
    // A key at the root of a JSON text; 1 when it starts a schema.
    virtual int begin(std::string_view key) = 0;
    // One INI entry of a schema section.
    virtual int ini_entry(std::string_view section, std::string_view key, std::string_view value) = 0;
    // A scalar value of the current key.
    virtual int set_value(std::string_view key, std::string_view value) = 0;
    // A key whose value follows.
    virtual int on_key(std::string_view key) = 0;
    virtual int on_object(std::string_view, int) { return 0; }
    virtual int on_array_element() { return 0; }
    virtual int on_array(std::string_view, int) { return 0; }
    virtual int on_end() { return 0; }
};

class tokens_plate_schema_builder : public tokens_builder {
public:
    tokens_plate_schema_builder();

    int begin(std::string_view key) override;
    int ini_entry(std::string_view section, std::string_view key, std::string_view value) override;
    int set_value(std::string_view key, std::string_view value) override;
    int on_key(std::string_view key) override;
    int on_object(std::string_view name, int size) override;
    int on_array_element() override;
    int on_array(std::string_view name, int size) override;
    int on_end() override;

    // Lays out the lines and checks the schema: 0, or the first error.
    int finish();
    // Whether set_value stores a value under `key` (any case) at schema
    // level (line_level false) or line level.
    static bool takes_key(std::string_view key, bool line_level);
    // The lines the text gave, after finish(): more than the schema's
    // num_lines when the text gave lines past it, which are not used.
    int lines_given() const { return lines_given_; }
    bool started() const { return started_; }
    int error() const { return error_; }
    const plate_schema &schema() const { return schema_; }

private:
    int fail(int code);

    std::string current_key_;
    std::string object_name_;
    int object_size_ = 0;
    std::string array_name_;
    int array_size_ = 0;
    plate_schema schema_;
    int line_ = -1;

    bool started_ = false;
    int error_ = schema_ok;
    int lines_given_ = 0;
    bool chars_given_[schema_max_lines] = {};
    std::string chars_[schema_max_lines];
};

}  // namespace anpr
