// Reading INI texts: the settings file, and plate schemas in INI form.
//
// Operations
//   config_ini_handler, parse_ini_file, parse_ini_text, load_schema_ini
//
// Notes
//   1. One ini_read state per read holds the table, the builder of the
//      schema being read and what was finished; nothing survives the read.
//   2. inih reports sections only through their keys, so a schema starts
//      when a key of "[plate_schema]" follows a key of any other section
//      (or none).  Two "[plate_schema]" headers with no section between
//      them read as one schema, whose later name wins.
//   3. load_schema_ini reads exactly one schema and ignores settings
//      sections; a line inih cannot read makes the text malformed (code 1).
#include <ini.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/schema_builder.h"
#include "config/schema_text.h"
#include "config/settings_file.h"
#include "config/text_case.h"

namespace anpr {

namespace {

struct ini_read {
    config_par *cfg = nullptr;  // null: a schema text, settings ignored
    std::unique_ptr<tokens_plate_schema_builder> builder;
    std::string last_section;
    ini_read_report report;
    std::vector<plate_schema> finished;
    int first_error = schema_ok;

    void end_schema() {
        if (!builder) return;
        int rc = builder->finish();
        if (rc == schema_ok && cfg && add_schema(cfg->schema_set, builder->schema()) < 0)
            rc = schema_err_set_full;
        if (rc == schema_ok) {
            ++report.schemas_added;
            if (!cfg) finished.push_back(builder->schema());
        } else {
            ++report.schemas_refused;
            if (first_error == schema_ok) first_error = rc;
        }
        builder.reset();
    }
};

}  // namespace

int config_ini_handler(void *user, const char *section, const char *key, const char *value) {
    auto *r = static_cast<ini_read *>(user);
    if (!r || !section || !key || !value) return 1;
    const std::string sec = ascii_lower(section);
    const std::string root = schema_root_key;
    if (sec.compare(0, root.size(), root) == 0) {
        if (sec == root && r->last_section != root) {
            r->end_schema();
            r->builder = std::make_unique<tokens_plate_schema_builder>();
            r->builder->begin(schema_root_key);
        }
        if (r->builder) r->builder->ini_entry(sec, ascii_lower(key), value);
    } else if (r->cfg) {
        config_store_value(config_find_entry_nocase(*r->cfg, section, key), value);
    }
    r->last_section = sec;
    return 1;
}

namespace {

// Closes a settings read whose parser answered rc (negative: the source could
// not be opened); fills the caller's report and returns 1 for "not opened".
int finish_settings_read(ini_read &r, int rc, ini_read_report *report) {
    r.end_schema();
    r.report.opened = rc >= 0;
    if (report) *report = r.report;
    return rc < 0 ? 1 : 0;
}

}  // namespace

int parse_ini_file(config_par &cfg, const char *path, ini_read_report *report) {
    ini_read r;
    r.cfg = &cfg;
    return finish_settings_read(r, path ? ini_parse(path, config_ini_handler, &r) : -1, report);
}

int parse_ini_text(config_par &cfg, const char *text, ini_read_report *report) {
    ini_read r;
    r.cfg = &cfg;
    return finish_settings_read(r, text ? ini_parse_string(text, config_ini_handler, &r) : -1, report);
}

int load_schema_ini(plate_schema &schema, const char *text) {
    if (!text) return schema_err_invalid;
    ini_read r;
    int rc = ini_parse_string(text, config_ini_handler, &r);
    r.end_schema();
    if (rc != 0) return schema_err_syntax;
    if (r.first_error != schema_ok) return r.first_error;
    if (r.finished.empty()) return schema_err_no_schema;
    if (r.finished.size() > 1) return schema_err_invalid;
    plate_schema_copy(r.finished.front(), schema);
    return schema_ok;
}

}  // namespace anpr
