// Fuzzes the JSON schema reader and adding a client's text to the set.
//
// Checks
//   1. No crash, overrun or undefined behaviour (ASan, UBSan).
//   2. A text the reader accepts holds a schema that validate_schema
//      accepts, or, without a schema, at least one setting.
//   3. Adding refuses exactly what the reader refuses, with the same code,
//      and one text more: a schema while the set is full
//      (schema_err_set_full).  An accepted text adds its schema, if any, to
//      the set; a refused one leaves the set's count and every setting as
//      they were.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/config_load.h"
#include "config/schema_text.h"
#include "seed_files.h"

// Seeds: a one-line and a two-line schema, one with keys in another case,
// unknown keys and a nested object.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *dir = fuzz_seeds::folder();
    if (!dir) return 0;
    fuzz_seeds::write(
        dir, "one_line.json",
        R"j({"plate_schema":{"name":"T","nation":"XX","num_lines":1,"lines":[)j"
        R"j({"char_width":7,"space_width":2,"char_height":14,"chars":"(A)(A)(N)(N)(N)(A)(A)"}]}})j");
    fuzz_seeds::write(
        dir, "two_lines.json",
        R"j({"comment":"x","plate_schema":{"lines":[)j"
        R"j({"char_width":6,"space_width":2,"char_height":12,"chars":"(A)(A)"},)j"
        R"j({"char_width":6,"space_width":2,"char_height":12,"top":14,"chars":"(N)(N)(N#w5,h5)"}],)j"
        R"j("extra":{"x":{"y":[1,2]}},"Nation":"XX","num_lines":2,"NAME":"Two Line"}})j");
    return 0;
}

namespace {

using namespace anpr;

// What adding the text must return, from the reader's answer and the set.
int expected_add(int read, const schema_text_result &r, int held) {
    if (read != schema_ok) return read;
    return r.has_schema && held >= schema_set_max ? schema_err_set_full : schema_ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);

    schema_text_result r;
    const int rc = json_scan_plate_schema(text.c_str(), r);
    if (rc == schema_ok && (r.has_schema ? validate_schema(r.schema) != schema_ok : r.settings.empty()))
        __builtin_trap();

    config_par &cfg = get_config();
    config_reset_settings();
    static config_entry settings_before[config_entry_count];
    std::memcpy(settings_before, cfg.entries, sizeof cfg.entries);
    const int before = cfg.schema_set.count;
    const int added = config_add_json_schema(text.c_str());
    if (added != expected_add(rc, r, before)) __builtin_trap();
    if (cfg.schema_set.count != before + (added == schema_ok && r.has_schema ? 1 : 0)) __builtin_trap();
    if (added != schema_ok && std::memcmp(settings_before, cfg.entries, sizeof cfg.entries) != 0)
        __builtin_trap();

    // The set fills as texts add schemas and stays full until a schema has
    // been refused for it; then it holds the built-in schemas again.
    if (added == schema_err_set_full) load_default_schemas(cfg);
    return 0;
}
