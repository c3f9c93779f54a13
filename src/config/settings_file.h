// The settings file ("vartel.ini") and INI texts: settings sections into the
// table, plate-schema sections into schemas.
//
// Records
//   ini_read_report      what a read did: opened, schemas added and refused
//
// Operations
//   config_ini_handler   inih's callback for every key/value line
//   parse_ini_file       reads a settings file at a path
//   parse_ini_text       reads the same from a text in memory
//
// Notes
//   1. Section and key names are compared without regard to case; inih
//      trims values, cuts inline comments (";") and skips a UTF-8 byte-order
//      mark.  Unknown sections and keys are ignored, as are lines inih
//      cannot read: a settings file never fails a load.
//   2. Each "[plate_schema]" section starts a schema, followed by its line
//      sections "[plate_schema <name> <n>]".  The schema ends at the next
//      "[plate_schema]" or at the end of the text; a complete, valid schema
//      joins the set, anything else is dropped whole and counted as refused.
//   3. The reads do not derive the character-count table; the loads in
//      config_load.h do, after the whole file is read.
#pragma once

#include "config/settings.h"

namespace anpr {

struct ini_read_report {
    bool opened = false;
    int schemas_added = 0;
    int schemas_refused = 0;
};

// The inih callback; `user` is the read's state.  Always 1.
int config_ini_handler(void *user, const char *section, const char *key, const char *value);

// 0, or 1 when the file cannot be opened or read.
int parse_ini_file(config_par &cfg, const char *path, ini_read_report *report = nullptr);
// 0, or 1 for a null text.
int parse_ini_text(config_par &cfg, const char *text, ini_read_report *report = nullptr);

}  // namespace anpr
