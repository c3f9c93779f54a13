// The character processor: prepares the candidates of one plate reading for
// classification (measure, load, straighten, trim).
//
// Record
//   char_processor                     one per session
//
// Plate measures (char_processor.cpp)
//   measure_regions                    mean character height and width
//   load_candidates, load_candidate    one candidate per region (at most 12)
//   group_widths                       narrow group, W, wide blobs -> merged
//   mean_aspect                        mean width / mean height (0.5 default)
//
// Tilt (tilt_correction.cpp)
//   estimate_slant                     shear (true) or rotate (false)
//   deskew_candidates, shear_vertically
//   rotate_candidates, rotation_matters, rotate_candidate
//
// Stroke angles (stroke_angles.cpp)
//   measure_stroke_angles, measure_stroke_angle
//   fit_side_lines, angle_from_side_lines, row_width_regular, corner_ink
//   angle_from_moments, angle_from_slices
//   normalize_angle_90, normalize_angle_180
//
// Slant (slant_correction.cpp)
//   correct_slant, plate_side_angle, vote_stroke_angles, fit_stroke_angles,
//   shear_horizontally; angle_vote, fit_point_stack_line, pick_consistent_angle
//
// Trimming (char_trimming.cpp)
//   trim_edge_noise, trim_columns, width_plausible, analyse_window
//
// Notes
//   1. The processor's angle is the plate's tilt in radians.  The marker
//      not_computed_angle (or a value that is not finite) is stored as 0 by
//      set_angle, so no formula ever takes the marker for a tilt.
//   2. Stroke angles are degrees, 90 upright, not_computed_angle when not
//      measured; a block whose angle is not computed never votes, is never
//      averaged and never shears.
//   3. Every loop over candidates is bounded by max_loaded_candidates (12),
//      whatever count the caller passes.
//   4. Work buffers (the scratch image, the column profile of the trimming)
//      belong to the processor or to the call, never to the process.
#pragma once

#include <cstdint>

#include "config/results.h"
#include "imgproc/inline_stacks.h"
#include "ocr/char_candidate.h"
#include "ocr/plate_image.h"

namespace anpr {

constexpr float default_mean_aspect = 0.5f;
constexpr float level_tilt = 0.17f;  // radians: below it a plate counts as level
constexpr int32_t small_char_height = 16;
constexpr int32_t narrow_outcome = 4;

float normalize_angle_90(float a);
float normalize_angle_180(float a);

class char_processor {
public:
    float angle = 0.0f;  // plate tilt, radians
    float mean_aspect_value = default_mean_aspect;
    int32_t line_reading = 0;  // 1 while the driver trims the plate's characters
    float consensus_angle = 0.0f;
    // A stroke angle (degrees) agreed on another text line of the same
    // plate, which correct_slant takes instead of agreeing on its own; the
    // not-computed marker when there is none.
    float given_slant = not_computed_angle;
    // Set by correct_slant when its characters agreed on a stroke angle
    // (consensus_angle) by vote or by the plate's sides.
    bool slant_agreed = false;
    int32_t mean_char_height = 0;
    int32_t mean_char_width = 0;
    t_MATRIX scratch;
    const plate_image *plate = nullptr;
    point_stack plate_left;
    point_stack plate_right;
    point_stack plate_middle;
    point_stack char_left;
    point_stack char_right;
    point_stack char_middle;

    char_processor() = default;
    char_processor(const char_processor &) = delete;
    char_processor &operator=(const char_processor &) = delete;

    // Stores a tilt; the not-computed marker and non-finite values become 0.
    void set_angle(float radians);
    void clear_plate_points();
    // The scratch image as rows x cols pixels of `value` (a candidate's
    // background); null when the store cannot hold it.
    uint16_t *blank_scratch(int32_t rows, int32_t cols, uint16_t value);

    // ---- plate measures ----
    void measure_regions();
    int32_t load_candidates(const region_subset &regions, char_candidate *candidates, int32_t capacity);
    // Loads region i of `regions` (i below min(count, 12)) into `c` afresh,
    // as load_candidates does for each; nothing without a plate.
    void load_candidate(const region_subset &regions, int32_t i, char_candidate &c);
    void group_widths(char_candidate *candidates, int32_t m);
    float mean_aspect(char_candidate *candidates, int32_t m);

    // ---- tilt ----
    bool estimate_slant(char_candidate *candidates, int32_t n);
    void deskew_candidates(char_candidate *candidates, int32_t n);
    void shear_vertically(char_candidate &c);
    void rotate_candidates(char_candidate *candidates, int32_t n);
    bool rotation_matters(const char_candidate &c) const;
    void rotate_candidate(char_candidate &c);

    // ---- stroke angles ----
    void measure_stroke_angles(char_candidate *candidates, int32_t n);
    void measure_stroke_angle(char_candidate &c);
    void fit_side_lines(char_candidate &c);
    void angle_from_side_lines(char_candidate &c);
    int32_t row_width_regular(const char_candidate &c) const;
    void corner_ink(char_candidate &c);
    float angle_from_moments(const char_candidate &c) const;
    void angle_from_slices(char_candidate &c);

    // ---- slant ----
    // Stands the characters upright: on given_slant when one is set, else on
    // the angle the characters agree on (sets slant_agreed).
    void correct_slant(char_candidate *candidates, int32_t n);
    float plate_side_angle();
    bool vote_stroke_angles(char_candidate *candidates, int32_t n);
    void fit_stroke_angles(char_candidate *candidates, int32_t n);
    void shear_horizontally(char_candidate &c);

    // ---- trimming ----
    bool trim_edge_noise(char_candidate &c);
    void trim_columns(char_candidate &c);
    bool width_plausible(const char_candidate &c, int32_t w, int32_t h) const;
    bool analyse_window(char_candidate &c);
};

// True for the candidates a plate-wide shear applies to: kinds 1, 2, 3 and
// 5; kind 4 only when its image box is at least 50 rows high; others while
// |tilt| <= 0.17.
bool shear_applies(const char_candidate &c);

// One hypothesis of a plate-wide stroke angle.
struct angle_vote {
    static constexpr int32_t capacity = 12;
    float mean_angle = not_computed_angle;
    float mean_deviation = not_computed_angle;
    float unused = not_computed_angle;
    float least = 0.0f;
    float greatest = 0.0f;
    float reference = 0.0f;
    float deviation_sum = 0.0f;
    int32_t voter[capacity] = {};
    float vote_angle[capacity] = {};
    int32_t voter_block[capacity] = {};
    int32_t vote_count = 0;
    int32_t voter_count = 0;
    double sine_sum = 0.0;
    double cosine_sum = 0.0;

    // False (nothing added) when the vote is full.
    bool add(int32_t candidate, float angle_0_180, int32_t block);
    void summarise();
};

// Fit of a line through a point stack: returns the error (100000 for an
// empty stack) and writes slope (100000 when empty), intercept and inliers.
float fit_point_stack_line(const point_stack &points, float *slope, float *intercept, int32_t *inliers);

// a, e or not_computed_angle (see slant_correction.cpp).
float pick_consistent_angle(float a, float e, bool flag);

}  // namespace anpr
