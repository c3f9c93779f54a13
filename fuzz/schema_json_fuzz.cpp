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
