// The result records every stage fills and the exports read back:
// construction, reset and copy of char_result, plate_reading and
// plate_result (unset boxes are -1, unset confidences -1 or -1000).
#include "config/results.h"

#include <cstring>

namespace anpr {

// value2 is zeroed only here; reset leaves it alone, so a value a stage stores there survives
// later resets of the record.
char_result::char_result() : value2(0) {
    for (int i = 0; i < 4; ++i) box[i] = box2[i] = -1;
    reset();
}

void char_result::reset() {
    alt_count = 0;
    value1 = 0;
    chosen = -1;
    value3 = -1;
    for (int i = 0; i < 4; ++i) box[i] = box2[i] = -1;
    // The alternatives become a row of max_char_alternatives blanks with a terminator, so the
    // field always reads as a string of that length.
    std::memset(alt_chars, ' ', max_char_alternatives);
    alt_chars[max_char_alternatives] = '\0';
    for (float &c : alt_conf) c = unset_alt_confidence;
    value4 = -1;
    not_recognised = false;
}

// A chosen index outside 0..alt_count-1 falls back to the first alternative: with alt_count 2 and
// chosen 5 the result is alt_chars[0]. An unrecognised character shows '*', and no alternatives
// shows a blank.
char char_result::display_char() const {
    if (not_recognised) return '*';
    int i = chosen >= 0 && chosen < alt_count ? chosen : 0;
    return alt_count > 0 ? alt_chars[i] : ' ';
}

plate_reading::plate_reading() {
    reset();
}

void plate_reading::reset() {
    for (char_result &c : chars) c.reset();
    std::memset(text, 0, sizeof text);
    std::memset(text2, 0, sizeof text2);
    std::memset(alternatives, 0, sizeof alternatives);
    score = -1.0f;
    confidence = -1.0f;
    next_level = -1;
    elapsed_ms = 0;
    aux_index = -1;
    aux_value = 0.0f;
    char_count = 0;
}

namespace {
// Copies a zero-terminated text into a field of the same size, never past it.
template <size_t N>
void copy_text(char (&dst)[N], const char (&src)[N]) {
    // Bounded to N-1, so a source with no terminator copies N-1 bytes and dst is still terminated.
    size_t n = strnlen(src, N - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}
}  // namespace

void plate_reading::copy_to(plate_reading &dst) const {
    if (this == &dst) return;
    // The count is clamped to 0..max_plate_chars, and only that many characters are copied; dst's
    // characters past n keep their old values. elapsed_ms is not copied.
    int n = char_count < 0 ? 0 : (char_count > max_plate_chars ? max_plate_chars : char_count);
    for (int i = 0; i < n; ++i) dst.chars[i] = chars[i];
    copy_text(dst.text, text);
    copy_text(dst.alternatives, alternatives);
    copy_text(dst.text2, text2);
    dst.score = score;
    dst.confidence = confidence;
    dst.next_level = next_level;
    dst.aux_index = aux_index;
    dst.aux_value = aux_value;
    dst.char_count = n;
}

plate_result::plate_result()
    : x_min(-1),
      x_max(-1),
      y_min(-1),
      y_max(-1),
      candidate_index(-1),
      char_height(-1),
      plate_type(0),
      angle(0.0f) {}

void plate_result::reset() {
    for (int i = 0; i < 2; ++i) top_lines[i] = bottom_lines[i] = plate_line{};
    reading.reset();
    x_min = x_max = y_min = y_max = -1;
    for (point_i32 &p : corners) p.x = -1;
    angle = 0.0f;
    char_height = -1;
    plate_type = 0;
}

// The merge replaces a kept plate through this; char_height and plate_type are not copied, so dst
// keeps its own.
void plate_result::copy_to(plate_result &dst) const {
    if (this == &dst) return;
    dst.x_min = x_min;
    dst.x_max = x_max;
    dst.y_min = y_min;
    dst.y_max = y_max;
    dst.candidate_index = candidate_index;
    reading.copy_to(dst.reading);
    for (int i = 0; i < 2; ++i) {
        dst.top_lines[i] = top_lines[i];
        dst.bottom_lines[i] = bottom_lines[i];
    }
    for (int i = 0; i < 4; ++i) dst.corners[i] = corners[i];
    dst.angle = angle;
}

}  // namespace anpr
