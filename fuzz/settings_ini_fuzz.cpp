// Fuzzes the settings-file reader (settings and plate-schema sections) and
// the INI schema reader.
//
// Checks
//   1. No crash, overrun or undefined behaviour (ASan, UBSan).
//   2. After the read every string setting is terminated inside its field,
//      the set holds at most 29 schemas and every schema read from the text
//      passes validate_schema.
//   3. A schema the INI schema reader accepts passes validate_schema.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/config_load.h"
#include "config/schema_text.h"
#include "seed_files.h"

// Seeds: settings of every kind of value, and schemas of one and two lines
// with one refused.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *dir = fuzz_seeds::folder();
    if (!dir) return 0;
    fuzz_seeds::write(dir, "settings.ini",
                      "\xEF\xBB\xBF; settings\n[WorkSettings]\nminChrHeight=20\nDrawChars=12px\n"
                      "DrawPath=/tmp/x\nSpeedStick=1\nnoSuchKey=5\n[Nowhere]\nmaxPlateXImg=2\n");
    fuzz_seeds::write(dir, "schemas.ini",
                      "[plate_schema]\nname=ONE\nnation=XX\n[plate_schema ONE 0]\nchar_width=6\n"
                      "space_width=2\nchar_height=12\nchars=(A)(A)(N)(N)(N)(N)(N)\n"
                      "[plate_schema]\nname=BROKEN\n[plate_schema BROKEN 0]\nchars=(A)(A)\n"
                      "[plate_schema]\nname=SQ\nnum_lines=2\n[plate_schema SQ 0]\nchar_width=6\n"
                      "space_width=2\nchar_height=12\nchars=(A)(A)\n[plate_schema SQ 1]\nchar_width=6\n"
                      "space_width=2\nchar_height=12\ntop=14\nchars=(N#w5,h5)(N)(N)\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace anpr;
    const std::string text(reinterpret_cast<const char *>(data), size);

    config_par &cfg = get_config();
    config_reset_settings();
    load_default_schemas(cfg);
    const int builtin = cfg.schema_set.count;
    ini_read_report report;
    parse_ini_text(cfg, text.c_str(), &report);
    config_derive_char_counts(cfg);

    for (const config_entry &e : cfg.entries)
        if (!std::memchr(e.string_value, '\0', sizeof e.string_value)) __builtin_trap();
    const plate_schema_set &set = cfg.schema_set;
    if (set.count > schema_set_max || set.count != builtin + report.schemas_added) __builtin_trap();
    for (int i = builtin; i < set.count; ++i)
        if (validate_schema(set.schemas[i]) != schema_ok) __builtin_trap();
    if (set.row_count < 0 || set.row_count > 3) __builtin_trap();

    plate_schema s;
    if (load_schema_ini(s, text.c_str()) == schema_ok && validate_schema(s) != schema_ok) __builtin_trap();
    return 0;
}
