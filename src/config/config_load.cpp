// Loading the configuration, and adding schemas from the API.
//
// Operations
//   config_reset_settings, load_default_schemas, config_read_settings_file,
//   config_load_settings, config_add_json_schema, config_derive_char_counts
//
// Notes
//   1. The built-in texts always load; should one ever fail, the schema is
//      left out rather than added half-built.
#include "config/config_load.h"

#include "config/schema_text.h"

namespace anpr {

void config_derive_char_counts(config_par &cfg) {
    compute_char_count_ranges(
        cfg.schema_set, __atomic_load_n(&cfg.entries[cfg_speed_stick].int_value, __ATOMIC_RELAXED) != 0);
}

void config_reset_settings() {
    config_set_defaults(get_config());
}

void load_default_schemas(config_par &cfg) {
    plate_schema_set &set = cfg.schema_set;
    set.clear();
    plate_schema work;
    if (load_schema_json(work, schema_text_ita_eu) == schema_ok) add_schema(set, work);
    work.reset();
    if (load_schema_ini(work, schema_text_ita_99) == schema_ok) add_schema(set, work);
    build_schema_ita_pro(work);
    add_schema(set, work);
    set.builtin_count = set.count;
    config_derive_char_counts(cfg);
}

ini_read_report config_read_settings_file(const char *path) {
    config_par &cfg = get_config();
    ini_read_report report;
    parse_ini_file(cfg, path, &report);
    config_derive_char_counts(cfg);
    return report;
}

ini_read_report config_load_settings(const char *path) {
    config_reset_settings();
    load_default_schemas(get_config());
    return config_read_settings_file(path);
}

int config_add_json_schema(const char *text) {
    schema_text_result r;
    int rc = json_scan_plate_schema(text, r);
    if (rc != schema_ok) return rc;
    // The reader has checked every setting; only a full set is left to refuse.
    config_par &cfg = get_config();
    if (r.has_schema && add_schema(cfg.schema_set, r.schema) < 0) return schema_err_set_full;
    for (const pending_setting &s : r.settings) config_store_value(s.entry, s.value);
    config_derive_char_counts(cfg);
    return schema_ok;
}

}  // namespace anpr
