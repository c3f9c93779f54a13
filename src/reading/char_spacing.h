// Character spacing analysis of pass 1: positions much wider than the
// typical character hold two characters, pairs across an unusually small gap
// are one character, narrow positions grow by the regions attached to them,
// and an over-wide first or last position is trimmed.
//
// Operations
//   most_populated_cluster, largest_mean_cluster, smallest_mean_cluster
//   spacing_width_factors     the width limits F1 and F2 for a mean height
//   judge_char_spacing        a code per position, on working copies
//   analyse_char_spacing      rewrites the reader's positions from the codes
//
// Codes
//   0 keep, 1 trimmed, 2 joined with the next, 3 grown, 4 absorbed by the
//   previous, 5 two characters in one
//
// Notes
//   1. The plate angle is the slot's, 0 when not computed.
//   2. A pair is joined only when neither position already has a code, so a
//      trimmed or too-wide position is never joined as well; the joined box
//      covers the rows of both.
//   3. The last position may grow without a right-hand limit (there is no
//      next position to leave room for).
//   4. Only 1 to 12 positions are judged; the working copies are at most 24.
#pragma once

#include <cstdint>

#include "imgproc/numeric_helpers.h"
#include "reading/plate_reader.h"

namespace anpr {

constexpr int32_t spacing_keep = 0;
constexpr int32_t spacing_trimmed = 1;
constexpr int32_t spacing_joined = 2;
constexpr int32_t spacing_grown = 3;
constexpr int32_t spacing_absorbed = 4;
constexpr int32_t spacing_too_wide = 5;
constexpr int32_t spacing_copies = 24;
constexpr int32_t spacing_max_judged = 12;

// Index of the cluster with most members; ties go to the larger mean when
// prefer_larger is set, else the smaller; the first of fully equal ones.
// -1 without clusters.
int32_t most_populated_cluster(const value_clusters &clusters, bool prefer_larger);
int32_t largest_mean_cluster(const value_clusters &clusters);
int32_t smallest_mean_cluster(const value_clusters &clusters);

// F1 (1.35 .. 1.225 over heights 15 .. 50) and F2 (2.35 .. 1.725 over 25 .. 50).
void spacing_width_factors(float height, float &f1, float &f2);

// Judges positions 0 .. n-1 of the working copies; may change their boxes
// and inside lists.  Returns whether any code was set.
bool judge_char_spacing(const plate_recognizer &reader, char_loc *copies, int32_t *codes, int32_t n,
                        float angle, bool use_gaps);

// Judges the reader's positions and rewrites them; returns the count.
int32_t analyse_char_spacing(plate_recognizer &reader);

}  // namespace anpr
