// The configuration-level steps of loading, and adding a client's schema.
//
// Operations, in the order a configuration load runs them
//   config_reset_settings        1. the table exists and holds its 47 defaults
//   load_default_schemas         2. the set is emptied (bounds and table too)
//                                   and holds "ITA EU", "ITA 99", "ITA PRO"
//   config_read_settings_file    3. reads the settings file: settings, and
//                                   schemas that join the set; then derives
//                                   the character-count table again
//   config_load_settings         1 to 3 in one call
// The api's load continues from there: it copies OCR/NetFile
// (config_net_file) and installs the network when
// config_ocr_is_backpropagation().
//
//   config_add_json_schema       a client's JSON text: a schema into the set,
//                                settings into the table, or both
//   config_derive_char_counts    the table from the schemas and SpeedStick
//
// Notes
//   1. Callers are writers of the api's engine gate around every one of
//      these: they write the process-wide table and set, which running
//      recognitions read (see settings.h, note 2).
//   2. config_add_json_schema is all or nothing: it returns 0 when the
//      text's schema joined the set and its settings were stored, else the
//      reader's nonzero code (json_scan_plate_schema, which also refuses a
//      setting outside the bounds ANPR_SetParameter holds it to, and a text
//      that names neither a schema nor a setting), or schema_err_set_full
//      when the text holds a schema and 29 schemas are held; on nonzero
//      nothing has changed.  Settings are found by section and key (exact
//      case) and stored as the settings file stores them; a pair that names
//      no setting is ignored, as the file ignores it.  A text of settings
//      alone is a way to set them.
//   3. The table is derived after the settings file (so its schemas and a
//      SpeedStick it sets count) and after every added schema (so a
//      client's layout is found by localisation at once).
#pragma once

#include "config/settings.h"
#include "config/settings_file.h"

namespace anpr {

void config_reset_settings();
void load_default_schemas(config_par &cfg);
ini_read_report config_read_settings_file(const char *path);
ini_read_report config_load_settings(const char *path);
int config_add_json_schema(const char *text);
void config_derive_char_counts(config_par &cfg);

}  // namespace anpr
