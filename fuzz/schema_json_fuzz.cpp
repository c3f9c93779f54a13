// Fuzzes the JSON schema reader and adding a client's schema to the set.
//
// Checks
//   1. No crash, overrun or undefined behaviour (ASan, UBSan).
//   2. A text the reader accepts gives a schema that validate_schema accepts.
//   3. Adding through the API path agrees with the reader, and a refused
//      text leaves the set's count as it was.
#include <cstddef>
#include <cstdint>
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace anpr;
    const std::string text(reinterpret_cast<const char *>(data), size);

    schema_text_result r;
    const int rc = json_scan_plate_schema(text.c_str(), r);
    if (rc == schema_ok && validate_schema(r.schema) != schema_ok) __builtin_trap();

    config_par &cfg = get_config();
    config_reset_settings();
    if (cfg.schema_set.count >= schema_set_max) load_default_schemas(cfg);
    const int before = cfg.schema_set.count;
    const int added = config_add_json_schema(text.c_str());
    if ((added == schema_ok) != (rc == schema_ok)) __builtin_trap();
    if (cfg.schema_set.count != before + (added == schema_ok ? 1 : 0)) __builtin_trap();
    return 0;
}
