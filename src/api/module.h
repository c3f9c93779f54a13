// Module start-up, configuration loading and parameters.
//
// Operations
//   load_config           defaults, built-in schemas, settings file, network
//   engine_network_loaded whether the last load installed the network
//   set_parameter         the work of ANPR_SetParameter, as an engine_writer
//   max_alternatives_setting  WorkSettings/maxCharAlternatives, bounded 0..8
//   load_image_file / free_image_block   image handles through TDIB
//
// Notes
//   1. The shared object's constructor is the library's start-up when a
//      process loads it: component start-up (nothing here) and one
//      configuration load from "vartel.ini" in the current directory.  The
//      destructor runs the classifier's unload hook.
//   2. A reload (while the network is not installed) starts again from the
//      settings file: settings and schemas a client set are discarded.
#pragma once

#include <cstdint>

#include "platform/global_memory.h"

namespace anpr {

constexpr const char *settings_file_name = "vartel.ini";

struct engine_state {
    bool network_loaded = false;
};
engine_state &get_engine_state();

// Runs the whole loading order; returns network_loaded.
bool load_config(const char *settings_path = settings_file_name);

int set_parameter(int32_t id, void *value);
int max_alternatives_setting();

// Loads an image file into a new image handle; 0, or -1 with *block untouched.
int load_image_file(const char *file_name, platform::gmem_handle *block);
// Frees an image handle made by load_image_file or by a client; 0 or -1.
int free_image_block(platform::gmem_handle block);

}  // namespace anpr
