// The process-wide settings table: 47 settings with their defaults, typed
// access, and the schema set that travels with them.
//
// Records
//   config_entry           one setting: key, section, type, three value forms
//   config_par             the 47 entries, the schema set, the name lookup
//   config_index           the place of every setting (cfg_*), fixed
//
// Table
//   get_config             the one config_par of the process (built on first use)
//   config_set_defaults    writes the 47 defaults again; the schema set is untouched
//   config_find_entry      by section and key, exact case (JSON texts)
//   config_find_entry_nocase   the same, ASCII case ignored (the settings file)
//   config_store_value     stores a text by the entry's type (cut, saturated)
//   config_value_allowed   the bounds of the settings a client sets (note 6)
//   config_text_allowed    the same for a text meant for an entry
//
// Fast access for the stages (by place, no name lookup)
//   config_int(i), config_string(i), config_set_int(i, v)
//   config_min_chr_height, config_max_plates, config_max_char_alternatives,
//   config_ocr_type, config_ocr_is_backpropagation, config_net_file,
//   config_min_char_area, config_max_char_area, config_min_plate_area,
//   config_max_plate_area, config_draw_path, config_draw_roi,
//   config_draw_chars, config_speed_stick
//   config_int(section, key) by name, for tools and tests (-1 if none)
//
// Notes
//   1. One owner: this table and its schema set are the configuration's only
//      process-wide state.  The schema builder and the text readers keep
//      their state per read.
//   2. No lock here.  The api's engine gate admits every writer
//      (configuration loads, ANPR_SetParameter, schema texts) alone, and
//      recognitions, which read strings and schemas, side by side but never
//      beside a writer.  Integer values are written and read with relaxed
//      atomic operations, so a getter that reads e.g. maxCharAlternatives
//      outside the gate sees a whole value.
//   3. Values are bounded where they are used: config_max_plates gives
//      maxPlateXImg within 0..max_kept_plates (the fourth plate slot is the
//      scratch slot) and config_max_char_alternatives gives 0..8.  The table
//      itself stores what it is given.
//   4. Integers are read in the manner of atol (blanks, sign, leading
//      digits; "12px" is 12, "abc" is 0) but saturate at the int range
//      instead of overflowing.  Strings are cut to 255 characters.
//   5. No entry has the float type; its path (strtof, int form truncated
//      toward zero and saturated) exists for entries that would.
//   6. The settings a client can set with ANPR_SetParameter have bounds
//      there: WorkSettings/maxPlateXImg and WorkSettings/minChrHeight at
//      least 0, WorkSettings/maxCharAlternatives 0 to 8.  A client's JSON
//      text that sets them is held to the same bounds by the JSON reader
//      (schema_text.h); every other setting takes any value.  The settings
//      file stays lenient (it cannot report a refusal): what it stores is
//      bounded where it is used (note 3).
#pragma once

#include <cstddef>
#include <string_view>

#include "config/results.h"
#include "config/schema_set.h"

namespace anpr {

enum config_type : int { config_type_string = 0, config_type_int = 1, config_type_float = 2 };

constexpr int config_key_size = 256;
constexpr int config_section_size = 52;
constexpr int config_string_size = 256;

// The place of every setting in config_par::entries.
enum config_index : int {
    cfg_res_offset = 0,
    cfg_row_grid,
    cfg_col_grid,
    cfg_thread_clip,
    cfg_flag_start,
    cfg_flag_stop,
    cfg_flag_rec,
    cfg_log_file,
    cfg_log_file_name,
    cfg_refinement_iterations,
    cfg_allow_on_file,  // 10
    cfg_find_plate,
    cfg_drive,
    cfg_min_chr_height,
    cfg_max_plate_x_img,
    cfg_max_char_alternatives,
    cfg_ocr_type,
    cfg_unrec_char,
    cfg_struggle,
    cfg_char_fitness_thres,
    cfg_refine_hdsa,  // 20
    cfg_crd,
    cfg_ncf,
    cfg_num_threads,
    cfg_min_char_area,
    cfg_max_char_area,
    cfg_min_plate_area,
    cfg_max_plate_area,
    cfg_raw_rows,
    cfg_raw_cols,
    cfg_num_fix_thresh,  // 30
    cfg_fix1_thres1,
    cfg_fix1_thres2,
    cfg_fix2_thres1,
    cfg_fix2_thres2,
    cfg_fix3_thres1,
    cfg_fix3_thres2,
    cfg_fix4_thres1,
    cfg_fix4_thres2,
    cfg_fix5_thres1,
    cfg_fix5_thres2,  // 40
    cfg_net_file,
    cfg_draw_path,
    cfg_draw_roi,
    cfg_draw_chars,
    cfg_save_char_path,
    cfg_speed_stick,
    config_entry_count  // 47
};

// OCR/Type value that installs the embedded network (compared exactly).
constexpr const char *ocr_type_backpropagation = "backpropagation";

struct config_entry {
    char key[config_key_size];
    char section[config_section_size];
    int type;
    char string_value[config_string_size];
    int int_value;
    float float_value;
};

struct config_par {
    config_entry entries[config_entry_count];
    plate_schema_set schema_set;
    int lookup_count;
    config_entry *lookup[config_entry_count];
};

config_par &get_config();
void config_set_defaults(config_par &cfg);
config_entry *config_find_entry(config_par &cfg, std::string_view section, std::string_view key);
config_entry *config_find_entry_nocase(config_par &cfg, std::string_view section, std::string_view key);
// Stores text into the entry by its type; a null entry is ignored.
void config_store_value(config_entry *entry, std::string_view text);
// Whether setting i may take the value (note 6).
bool config_value_allowed(config_index i, int value);
// Whether the text, stored into the entry of cfg, would give a value the
// entry may take (note 6); texts for other entries always may.
bool config_text_allowed(const config_par &cfg, const config_entry &entry, std::string_view text);

// Integer form of a setting, read atomically (see note 2).
inline int config_int(config_index i) {
    return __atomic_load_n(&get_config().entries[i].int_value, __ATOMIC_RELAXED);
}
// String form; valid until the next write of that entry (by an engine writer).
inline const char *config_string(config_index i) {
    return get_config().entries[i].string_value;
}
// Stores an integer (and its float form), as ANPR_SetParameter does.
void config_set_int(config_index i, int value);
// By name, ASCII case ignored; -1 when there is no such setting.
int config_int(std::string_view section, std::string_view key);

inline int config_min_chr_height() {
    return config_int(cfg_min_chr_height);
}
inline int config_max_plates() {
    int v = config_int(cfg_max_plate_x_img);
    return v < 0 ? 0 : (v > max_kept_plates ? max_kept_plates : v);
}
inline int config_max_char_alternatives() {
    int v = config_int(cfg_max_char_alternatives);
    return v < 0 ? 0 : (v > max_char_alternatives ? max_char_alternatives : v);
}
inline const char *config_ocr_type() {
    return config_string(cfg_ocr_type);
}
bool config_ocr_is_backpropagation();
inline const char *config_net_file() {
    return config_string(cfg_net_file);
}
inline int config_min_char_area() {
    return config_int(cfg_min_char_area);
}
inline int config_max_char_area() {
    return config_int(cfg_max_char_area);
}
inline int config_min_plate_area() {
    return config_int(cfg_min_plate_area);
}
inline int config_max_plate_area() {
    return config_int(cfg_max_plate_area);
}
inline const char *config_draw_path() {
    return config_string(cfg_draw_path);
}
inline int config_draw_roi() {
    return config_int(cfg_draw_roi);
}
inline int config_draw_chars() {
    return config_int(cfg_draw_chars);
}
inline int config_speed_stick() {
    return config_int(cfg_speed_stick);
}

}  // namespace anpr
