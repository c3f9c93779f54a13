/*
 * Gives the character processor's slant, rotation, stroke-angle and trimming members, plus a few
 * free angle helpers, bodies that do no work. Void members leave their arguments as they are,
 * predicates return false, and the width count and line fit return zero. Angle helpers hand back
 * their first argument or a fixed value. No state is read or shared, so every candidate comes back
 * exactly as it was passed in.
 */
#include "ocr/char_processor.h"
namespace anpr {
float normalize_angle_90(float a) { return a; }
float normalize_angle_180(float a) { return a; }
bool char_processor::estimate_slant(char_candidate *, int32_t) { return false; }
void char_processor::deskew_candidates(char_candidate *, int32_t) {}
void char_processor::shear_vertically(char_candidate &) {}
void char_processor::rotate_candidates(char_candidate *, int32_t) {}
bool char_processor::rotation_matters(const char_candidate &) const { return false; }
void char_processor::rotate_candidate(char_candidate &) {}
void char_processor::measure_stroke_angles(char_candidate *, int32_t) {}
void char_processor::measure_stroke_angle(char_candidate &) {}
void char_processor::fit_side_lines(char_candidate &) {}
void char_processor::angle_from_side_lines(char_candidate &) {}
int32_t char_processor::row_width_regular(const char_candidate &) const { return 0; }
void char_processor::corner_ink(char_candidate &) {}
// Returns 90 for any candidate, the same value estimate_slant compares averaged block angles
// against.
float char_processor::angle_from_moments(const char_candidate &) const { return 90; }
void char_processor::angle_from_slices(char_candidate &) {}
void char_processor::correct_slant(char_candidate *, int32_t) {}
// Returns not_computed_angle, so callers always see the plate side angle as not measured.
float char_processor::plate_side_angle() { return not_computed_angle; }
bool char_processor::vote_stroke_angles(char_candidate *, int32_t) { return false; }
void char_processor::fit_stroke_angles(char_candidate *, int32_t) {}
void char_processor::shear_horizontally(char_candidate &) {}
bool char_processor::trim_edge_noise(char_candidate &) { return false; }
void char_processor::trim_columns(char_candidate &) {}
bool char_processor::width_plausible(const char_candidate &, int32_t, int32_t) const { return false; }
bool char_processor::analyse_window(char_candidate &) { return false; }
// Accepts no vote, whatever the arguments.
bool angle_vote::add(int32_t, float, int32_t) { return false; }
void angle_vote::summarise() {}
float fit_point_stack_line(const point_stack &, float *, float *, int32_t *) { return 0; }
// Ignores the second angle and the flag, so the first angle always wins.
float pick_consistent_angle(float a, float, bool) { return a; }
}
