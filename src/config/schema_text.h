// Schema texts: a plate schema written as JSON or as INI sections.
//
// Records
//   pending_setting      a setting a JSON text carries: the entry it names and
//                        the text to store, stored only on success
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
//      tokens, over a record limit, with a setting outside its bounds, with
//      neither a schema nor a setting, or with a schema that validate_schema
//      refuses.  Adding a text (config_add_json_schema) refuses exactly
//      these, and a schema while the set is full.
//   2. The JSON walk finds members by key in any order and skips members it
//      does not know, whatever their value.  The root must be one object.
//      Its member "plate_schema" (exact case) is the schema; any other
//      member whose value is an object is a settings section.  Of its
//      members, those that name a setting (section and key exact case) are
//      kept, each a string or a primitive that config_text_allowed accepts
//      for its entry; those that name none are ignored, whatever their
//      value, as the settings file ignores them.  Root scalars are ignored.
//      Numbers may be quoted or not.  The values of the members a schema or
//      a line takes must be strings or primitives too; members they do not
//      take are skipped.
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

struct config_entry;

struct pending_setting {
    config_entry *entry;  // in the process-wide table (settings.h)
    std::string value;
};

struct schema_text_result {
    bool has_schema = false;  // false: a text of settings only
    plate_schema schema;
    std::vector<pending_setting> settings;  // only settings the table holds, within their bounds
};

// Reads a JSON text into out (notes 1 and 2): 0, with a schema or at least
// one setting, or the code of the first fault; out is filled only on 0.
int json_scan_plate_schema(const char *text, schema_text_result &out);
// Reads a JSON text's schema into schema; the text's settings are checked
// as json_scan_plate_schema checks them but not stored.  A text without a
// schema is refused (schema_err_no_schema).
int load_schema_json(plate_schema &schema, const char *text);
// Reads the schema of an INI text (a [plate_schema] section and its line
// sections) into schema; other sections are ignored.
int load_schema_ini(plate_schema &schema, const char *text);

}  // namespace anpr
