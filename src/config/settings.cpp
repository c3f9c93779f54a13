// The settings table: construction, defaults, lookup and value store.
//
// Operations
//   get_config, config_set_defaults
//   config_find_entry, config_find_entry_nocase, config_int (by name)
//   config_store_value, config_set_int, config_ocr_is_backpropagation
//   config_value_allowed, config_text_allowed
//
// Notes
//   1. get_config builds the table in a function-local static, so its first
//      use is safe from any thread and happens once.
//   2. The value store never writes past a field: strings are cut at 255
//      characters (at a zero byte too), integers saturate at the int range,
//      a float that is not a number leaves the int form 0.
#include "config/settings.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/settings_table.h"
#include "config/text_case.h"

namespace anpr {

namespace {

// Copies src up to its first zero byte, or whole if it has none, keeping at most size-1 bytes and
// always terminating; e.g. a 300-character text into a 256-byte field keeps 255. A size of 0 is
// not allowed, since size-1 would wrap.
void copy_field(char *dst, size_t size, std::string_view src) {
    size_t n = src.find('\0');
    if (n == std::string_view::npos) n = src.size();
    if (n > size - 1) n = size - 1;
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// Keeps the int and float forms in step. Only the int form is written atomically, because getters
// may read it outside the engine gate.
void store_int(config_entry &e, int v) {
    __atomic_store_n(&e.int_value, v, __ATOMIC_RELAXED);
    e.float_value = static_cast<float>(v);
}

// atol's reading (blanks, sign, leading digits), saturated to the int range.
int read_int(std::string_view t) {
    // Skips leading blanks before any zero byte, takes one optional sign, then reads digits until
    // a non-digit; "12px" gives 12 and "abc" gives 0.
    size_t i = 0;
    while (i < t.size() && t[i] != '\0' && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    long long v = 0;
    // The cap is one larger for negatives so INT_MIN stays reachable: "-2147483649" saturates at
    // 2147483648 and returns INT_MIN.
    const long long cap = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        v = v * 10 + (t[i] - '0');
        // Clamping after each digit keeps v far from long long overflow, however many digits
        // follow.
        if (v > cap) v = cap;
    }
    return static_cast<int>(negative ? -v : v);
}

// Runs once, from get_config's static initialiser. It zeroes every entry and clears the schema set
// before the defaults are written.
config_par &build_config() {
    static config_par cfg;
    std::memset(cfg.entries, 0, sizeof cfg.entries);
    cfg.schema_set.clear();
    config_set_defaults(cfg);
    return cfg;
}

}  // namespace

config_par &get_config() {
    static config_par &cfg = build_config();
    return cfg;
}

void config_set_defaults(config_par &cfg) {
    for (int i = 0; i < config_entry_count; ++i) {
        const config_default &d = config_defaults[i];
        config_entry &e = cfg.entries[i];
        copy_field(e.key, sizeof e.key, d.key);
        copy_field(e.section, sizeof e.section, d.section);
        e.type = d.type;
        e.string_value[0] = '\0';
        // Both forms are reset first because a string entry's store leaves them alone, and a float
        // store that finds no number leaves them as they were.
        store_int(e, 0);
        e.float_value = 0.0f;
        // Defaults go through the same store as file values, so "-1" becomes int -1 and float -1.
        config_store_value(&e, d.value);
        // The lookup holds the entries in config_index order; lookups return the first match.
        cfg.lookup[i] = &e;
    }
    cfg.lookup_count = config_entry_count;
}

config_entry *config_find_entry(config_par &cfg, std::string_view section, std::string_view key) {
    // The loop is bounded by both counts, so a lookup_count above the table size never reads past
    // lookup.
    for (int i = 0; i < cfg.lookup_count && i < config_entry_count; ++i) {
        config_entry *e = cfg.lookup[i];
        if (section == e->section && key == e->key) return e;
    }
    return nullptr;
}

config_entry *config_find_entry_nocase(config_par &cfg, std::string_view section, std::string_view key) {
    for (int i = 0; i < cfg.lookup_count && i < config_entry_count; ++i) {
        config_entry *e = cfg.lookup[i];
        if (equal_ascii_nocase(section, e->section) && equal_ascii_nocase(key, e->key)) return e;
    }
    return nullptr;
}

void config_store_value(config_entry *entry, std::string_view text) {
    if (!entry) return;
    switch (entry->type) {
        case config_type_string:
            copy_field(entry->string_value, sizeof entry->string_value, text);
            break;
        case config_type_int:
            store_int(*entry, read_int(text));
            break;
        // Float and any unknown type land here. The copy gives strtof a terminated buffer.
        default: {
            char buf[config_string_size];
            copy_field(buf, sizeof buf, text);
            char *end = nullptr;
            float f = std::strtof(buf, &end);
            if (end == buf) break;  // no number: the value stays
            entry->float_value = f;
            int v = 0;
            // 2147483647.0f rounds to 2^31, so 3e9 saturates to INT_MAX rather than overflowing
            // the cast, while -1.5 truncates to -1.
            if (std::isnan(f))
                v = 0;
            else if (f >= 2147483647.0f)
                v = INT_MAX;
            else if (f <= -2147483648.0f)
                v = INT_MIN;
            else
                v = static_cast<int>(f);
            __atomic_store_n(&entry->int_value, v, __ATOMIC_RELAXED);
            break;
        }
    }
}

// Only three settings have bounds; all others take any value.
bool config_value_allowed(config_index i, int value) {
    switch (i) {
        case cfg_max_plate_x_img:
        case cfg_min_chr_height:
            return value >= 0;
        case cfg_max_char_alternatives:
            return value >= 0 && value <= max_char_alternatives;
        default:
            return true;
    }
}

bool config_text_allowed(const config_par &cfg, const config_entry &entry, std::string_view text) {
    if (entry.type != config_type_int) return true;
    // The entry's place is found by address. An entry outside cfg.entries has no place and passes.
    // For example, "-3" for maxPlateXImg is refused.
    for (int i = 0; i < config_entry_count; ++i)
        if (&cfg.entries[i] == &entry)
            return config_value_allowed(static_cast<config_index>(i), read_int(text));
    return true;
}

void config_set_int(config_index i, int value) {
    // An index outside the table is ignored.
    if (i < 0 || i >= config_entry_count) return;
    store_int(get_config().entries[i], value);
}

int config_int(std::string_view section, std::string_view key) {
    const config_entry *e = config_find_entry_nocase(get_config(), section, key);
    // A stored value of -1 reads the same as an unknown name.
    return e ? __atomic_load_n(&e->int_value, __ATOMIC_RELAXED) : -1;
}

bool config_ocr_is_backpropagation() {
    // Compares exactly, so "Backpropagation" does not match.
    return std::strcmp(config_string(cfg_ocr_type), ocr_type_backpropagation) == 0;
}

}  // namespace anpr
