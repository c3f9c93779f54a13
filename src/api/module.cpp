// Module state and the work behind the exports that change it: the engine
// state, loading the configuration, ANPR_SetParameter's values, and image
// handles made from files and freed.
#include "api/module.h"

#include <cstring>
#include <string>

#include "anpr.h"
#include "anpr_dib.h"
#include "config/config_load.h"
#include "config/settings.h"
#include "ocr/fann_nnocr.h"
#include "platform/com.h"

namespace anpr {

engine_state &get_engine_state() {
    static engine_state state;
    return state;
}

bool load_config(const char *settings_path) {
    config_load_settings(settings_path);
    std::string net_file(config_net_file(), strnlen(config_net_file(), 259));
    engine_state &state = get_engine_state();
    if (config_ocr_is_backpropagation()) {
        char_net_prepare();
        state.network_loaded = install_embedded_char_net(net_file.c_str()) == 0;
    }
    return state.network_loaded;
}

int max_alternatives_setting() {
    return config_max_char_alternatives();
}

int set_parameter(int32_t id, void *value) {
    switch (id) {
        case ANPR_PARAM_MAX_PLATES:
        case ANPR_PARAM_MIN_CHAR_HEIGHT:
        case ANPR_PARAM_MAX_ALTERNATIVES: {
            // The same bounds as a setting that arrives in a JSON text.
            const config_index entry = id == ANPR_PARAM_MAX_PLATES        ? cfg_max_plate_x_img
                                       : id == ANPR_PARAM_MIN_CHAR_HEIGHT ? cfg_min_chr_height
                                                                          : cfg_max_char_alternatives;
            const int32_t v = *static_cast<const int32_t *>(value);
            if (!config_value_allowed(entry, v)) return ANPR_E_ARGUMENT;
            config_set_int(entry, v);
            return ANPR_OK;
        }
        case ANPR_PARAM_PLATE_SCHEMA:
            return config_add_json_schema(static_cast<const char *>(value)) == 0 ? ANPR_OK : ANPR_E_ARGUMENT;
        default:
            return ANPR_OK;
    }
}

int load_image_file(const char *file_name, platform::gmem_handle *block) {
    if (!file_name || !block) return -1;
    try {
        TDIB image;
        image.LoadFromFile(file_name);
        // The client owns the block from here: the object must not free it.
        image.SetFreeMemory(false);
        *block = image.GetHandle();
        return 0;
    } catch (...) {
        return -1;
    }
}

int free_image_block(platform::gmem_handle block) {
    if (!platform::gmem_is_valid(block)) return -1;
    // Callers were told that a block they still hold locked is refused and
    // stays valid: the image class would free it at the last unlock and
    // take it from under the caller's pointer.
    if (platform::gmem_lock_count(block) > 0) return -1;
    try {
        TDIB image;
        image.SetFreeMemory(true);
        image.SetHandle(block);
    } catch (...) {
        // A block the image class refuses may still have been released by
        // it; what the caller learns below is whether the block is gone.
    }
    return platform::gmem_is_valid(block) ? -1 : 0;
}

namespace {

// Module attach and detach, as the shared object's constructor and destructor.
__attribute__((constructor)) void module_attach() {
    platform::com_initialize_apartment();
    try {
        load_config(settings_file_name);
    } catch (...) {
        // A load that fails leaves the defaults; the driver loads again.
    }
}

__attribute__((destructor)) void module_detach() {
    if (config_ocr_is_backpropagation()) char_net_unload();
}

}  // namespace

}  // namespace anpr
