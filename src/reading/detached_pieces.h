// Detached character pieces and the refit of a plate line.
//
// Operations
//   refit_plate_lines     merges pieces that binarisation cut off above or
//                         below a character into its position, then fits the
//                         moved line (top or bottom) again
//   piece_search_limits   tol, s and d of a mean character height
//
// Notes
//   1. Only positions of kind 1 (one clean region) are extended; a position
//      that already took in other regions is left alone.
//   2. A piece is merged only when it is narrow (at most 2 W), of class 0, 3
//      or 9, no larger than the character's accepted ink, and when it stays
//      at least G columns from the neighbouring positions where it widens
//      the box; the box then covers the piece.
//   3. When the consistency test's least-squares fit finds no line (fewer
//      than two distinct points), the piece counts as bad: a test run on a
//      line that was never written would decide on garbage.
//   4. A refitted line replaces the slot's line only when the fit found a
//      line and the new line runs more parallel to the opposite line: a
//      failed fit never replaces a good line.
//   5. The random pairs of the refit come from the thread's generator, which
//      the recognition driver restarts after every recognition, so the same
//      image always gives the same lines.
#pragma once

#include <cstdint>

#include "reading/plate_reader.h"

namespace anpr {

constexpr int32_t refit_max_positions = 12;
constexpr float refit_tol_divisor = 15.0f;  // tol = round(H / 15), 1..3
constexpr int32_t refit_tol_min = 1;
constexpr int32_t refit_tol_max = 3;
constexpr int32_t refit_step_divisor = 15;  // s = round(H) / 15
constexpr float refit_piece_width_factor = 2.0f;
constexpr int32_t refit_confidence_percent = 95;
constexpr float refit_stop_ratio = 0.9f;
constexpr int32_t refit_max_pieces = 2;

struct piece_limits {
    int32_t tol = 1;  // how far a character must fall short of its line
    int32_t s = 0;    // RANSAC inlier distance of the refit
    int32_t d = 1;    // rows searched beyond the character
};

piece_limits piece_search_limits(float mean_height);

// The merge and refit step of pass 1.  Returns the number of pieces merged.
int32_t refit_plate_lines(plate_recognizer &reader);

}  // namespace anpr
