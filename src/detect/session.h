// The session: everything one client handle needs for its recognitions.
//
// Records
//   anpr_session   grey image, work buffer, plate candidates, plate and sign
//                  slots, the binarised candidate, drawing flags, timing
//
// Notes
//   1. One session per handle, used by one thread at a time.  Results stay
//      readable until the next recognition on the same handle replaces them.
//   2. plates[plate_count] is the scratch slot in which the plate recognizer
//      builds the reading of the candidate in hand, so at most 3 plates are
//      kept in the 4 slots.
//   3. The record lives in this folder because plate localisation is the
//      lowest stage that works on the session as a whole.
//   4. When layouts were added to the built-in ones, a recognition finds
//      and reads plates with each group of layouts as if it were the whole
//      set, so that what the built-in layouts read does not depend on what
//      was added (reading/recognize_plates.h, note 9).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "config/results.h"
#include "config/schema_set.h"
#include "imgproc/grey16_buffer.h"
#include "imgproc/region_subset.h"

namespace anpr {

constexpr int debug_path_size = 258;
constexpr int image_name_size = 256;
constexpr int default_debug_max_side = 800;

struct anpr_session {
    char image_name[image_name_size] = {};

    // The grey image: one value 0..255 per pixel, rows top first.
    std::vector<uint16_t> pixels;
    int32_t height = 0;
    int32_t width = 0;

    // Scratch of height x width values, alive only while a recognition runs.
    std::vector<uint16_t> work;

    // Plate and sign candidates of the last recognition.
    region_subset_set candidates;
    // With layouts added to the built-in ones (note 4): `candidates` are
    // those the built-in layouts find, these the ones the added layouts
    // find, and `layouts` the two groups of layouts.
    region_subset_set added_candidates;
    std::unique_ptr<layout_groups> layouts;

    bool plates_on = false;
    bool signs_on = false;
    char debug_path[debug_path_size] = {};
    int32_t debug_max_side = default_debug_max_side;
    // Set per recognition from DrawRoi and DrawChars; off until then.
    bool draw_boxes = false;
    bool draw_texts = false;

    plate_result plates[plate_slots];
    int32_t plate_count = 0;
    sign_result signs[max_signs];
    int32_t sign_count = 0;

    // The binarised image of the candidate in hand; kept between recognitions.
    grey16_buffer binarised;

    int64_t elapsed_ms = 0;

    // Clears what a failed recognition must not leave readable.
    void clear_results() {
        image_name[0] = '\0';
        candidates.count = 0;
        added_candidates.count = 0;
        plate_count = 0;
        sign_count = 0;
    }
};

}  // namespace anpr
