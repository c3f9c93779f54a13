// Schema texts: a plate schema written as JSON or as INI sections.
//
// Records
//   pending_setting      a setting a JSON text carries, stored only on success
//   schema_text_result   what reading a JSON text gives
//
// Operations
//   json_scan_plate_schema   tokenises and walks a JSON text: a schema,
//                            settings, or both
//   load_schema_json         JSON text -> schema (settings not applied; a
//                            text without a schema is refused)
//   load_schema_ini          INI text  -> schema (other sections ignored)
//
// Notes
//   1. Results are 0 or a schema_code (plate_schema.h); on any nonzero
//      result the caller's schema is untouched.  A text is read whole or
//      refused: malformed, over 512 bytes (trailing blanks aside) or 512
//      tokens, over a record limit, with neither a schema nor a setting, or
//      with a schema that validate_schema refuses.
//   2. The JSON walk finds members by key in any order and skips members it
//      does not know, whatever their value.  The root must be one object.
//      Its member "plate_schema" (exact case) is the schema; any other
//      member whose value is an object is a settings section whose members
//      are settings (section and key exact case), each a string or a
//      primitive; root scalars are ignored.  Numbers may be quoted or not.
//      The values of the members a schema or a line takes must be strings
//      or primitives too; members they do not take are skipped.
//   3. jsmn runs in its non-strict mode.  Its token-type values differ
//      between releases (1..4 or bit flags), so token types are only ever
//      compared with jsmn's own names, inside schema_json.cpp, the one file
//      that includes jsmn.h.
#pragma once

#include <string>
#include <vector>

#include "config/plate_schema.h"

namespace anpr {

constexpr int schema_text_max_bytes = 512;
constexpr int schema_text_max_tokens = 512;

struct pending_setting {
    std::string section;
    std::string key;
    std::string value;
};

struct schema_text_result {
    bool has_schema = false;  // false: a text of settings only
    plate_schema schema;
    std::vector<pending_setting> settings;
};

int json_scan_plate_schema(const char *text, schema_text_result &out);
int load_schema_json(plate_schema &schema, const char *text);
int load_schema_ini(plate_schema &schema, const char *text);

}  // namespace anpr
