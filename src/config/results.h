// Result records: what the recognizers fill and the API reads back.
//
// Records
//   char_result      one character of a reading, with up to 8 alternatives
//   plate_reading    the reading of one candidate: text, alternatives, score
//   plate_result     one plate slot: rectangle, reading, fitted lines, corners
//   sign_result      one round-sign slot
//   plate_line       a fitted top or bottom line of a text row
//
// Notes
//   1. The field sizes are part of what callers see and stay as they are:
//      12 characters and a terminating zero, 8 alternatives, 256 bytes of
//      sign text.  The alternatives text is sized so that 12 characters with
//      8 alternatives each always fit (a 156-byte text, enough for fewer
//      alternatives, would be cut short).
//   2. "Unset" markers matter: -1 for rectangles and confidences, -1000 for
//      alternative confidences, a blank for an unfilled alternative.  Later
//      stages test for them, so constructors and resets set every one.
//   3. These records live in the configuration folder because every stage,
//      from drawing to the API, reads them: it is the lowest place all can see.
#pragma once

#include <cstdint>

namespace anpr {

constexpr int max_plate_chars = 12;       // characters of one reading
constexpr int max_char_alternatives = 8;  // alternatives of one character
constexpr int plate_slots = 4;            // kept plates plus the scratch slot
constexpr int max_kept_plates = plate_slots - 1;
constexpr int max_signs = 11;
// Each character with a list of all 8 alternatives, "A{A,4,...}", is 18
// bytes: 12 of them and the terminating zero.
constexpr int alternatives_text_size = max_plate_chars * (2 * max_char_alternatives + 2) + 1;
constexpr float unset_alt_confidence = -1000.0f;
constexpr float not_computed_angle = 100000.0f;
constexpr float vertical_line_slope = 999999.0f;  // the intercept is then the line's x

struct plate_line {
    bool fitted = false;
    float slope = 0.0f;
    float intercept = 0.0f;
};

struct point_i32 {
    int32_t x = -1;
    int32_t y = -1;
};

struct char_result {
    int32_t alt_count;
    int32_t value1;  // the candidate's kind (character recognition driver)
    int32_t value2;  // its outcome code; a reset leaves it as it is
    int32_t chosen;
    int32_t value3;  // its position (reading stages)
    int32_t box[4];  // x-min, x-max, y-min, y-max
    int32_t box2[4];
    char alt_chars[max_char_alternatives + 1];
    float alt_conf[max_char_alternatives];
    int32_t value4;
    bool not_recognised;

    char_result();
    void reset();
    // Reads as '*' when not recognised, else the chosen or first alternative.
    char display_char() const;
};

struct plate_reading {
    char text[max_plate_chars + 1];
    char text2[max_plate_chars + 1];
    char alternatives[alternatives_text_size];
    float score;
    float confidence;
    int32_t next_level;
    int64_t elapsed_ms;
    int32_t aux_index;
    float aux_value;
    char_result chars[max_plate_chars];
    int32_t char_count;

    plate_reading();
    void reset();
    // Copies into `dst` the first char_count character records, the texts
    // and the scalars; elapsed_ms is not copied.
    void copy_to(plate_reading &dst) const;
};

struct plate_result {
    int32_t x_min, x_max, y_min, y_max;  // inclusive image pixels; -1 when unset
    int32_t candidate_index;
    int32_t char_height;
    plate_reading reading;
    int32_t plate_type;  // 1 one-line, 2 two-line; 0 after a reset
    plate_line top_lines[2];
    plate_line bottom_lines[2];
    point_i32 corners[4];
    float angle;

    plate_result();
    // Done by the plate recognizer before each candidate; candidate_index stays.
    void reset();
    // Copies rectangle, candidate index, reading, lines, corners and angle;
    // the destination keeps its char_height and plate_type.
    void copy_to(plate_result &dst) const;
};

struct sign_result {
    int32_t candidate_index = -1;
    int32_t plate_index = -1;
    int32_t shape = 0;  // 1 once a circle is confirmed
    int32_t confidence = 0;
    char text[256] = {};
    int32_t circle_box[4] = {-1, -1, -1, -1};
    int32_t area_box[4] = {-1, -1, -1, -1};
    point_i32 centre;
    float angle = not_computed_angle;
};

}  // namespace anpr
