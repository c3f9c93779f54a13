// The defaults of the settings table, one row per setting.
//
// Contents
//   config_default       section, key, type, default text
//   config_defaults      the 47 rows, in config_index order
#pragma once

#include "config/settings.h"

namespace anpr {

struct config_default {
    const char *section;
    const char *key;
    int type;
    const char *value;
};

extern const config_default config_defaults[config_entry_count];

}  // namespace anpr
