// Schema fitting: how well the character positions of the plate being read
// sit on each plate schema, kept as the table of the best placements in the
// reader's context (plate_reader.h, note 7 there).
//
// Fits
//   fit_plate_schemas          pass 1: character centres, one- and two-line
//   fit_plate_schemas_rotated  pass 2: edges turned by the plate angle
//   pass1_fit_threshold, pass2_fit_threshold   what a pass's best must reach
//
// Table
//   best_match_limit           placements the table keeps for a set
//   keep_best_schema_match     keeps a placement among the best
//
// Schema measures
//   find_line_char_range       first and last position of a text line
//   schema_char_centres        centre of each character of a schema line
//   schema_mean_char_width     mean character width of a schema line
#pragma once

#include <cstdint>

#include "config/plate_schema.h"
#include "config/schema_set.h"
#include "reading/plate_reader.h"

namespace anpr {

// Best-schema scores a pass must reach before it reads.
constexpr float pass1_fit_threshold = 30.0f;
constexpr float pass2_fit_threshold = 50.0f;

// Pass 1: sorts the reader's positions by (text line, left edge) and fills
// its best-match table (emptied first) from the `count` schemas at
// `schemas`, one- and two-line alike; the schemas stay the caller's and
// are read only during the call.  Returns 1.
int32_t fit_plate_schemas(plate_recognizer &reader, const plate_schema *schemas, int32_t count);

// Pass 2: fills the reader's best-match table (emptied first) from the
// one-line schemas of reader_schema_set(reader), measuring the positions'
// edges turned by `angle` (radians; the not-computed marker reads as 0).
// Returns 1.
int32_t fit_plate_schemas_rotated(plate_recognizer &reader, float angle);

// The number of entries the best-match table holds for `set`: the larger of
// five and the set's layout count, at most best_match_slots.  The entries
// go to the best-ranked placements of any layouts; none is reserved for a
// layout (keep_best_schema_match).
int32_t best_match_limit(const plate_schema_set &set);

// Keeps a placement of schema `schema` in the reader's table when there is
// room or it outranks the lowest-ranked entry (which it then replaces).
// `starts` (the caller's, read during the call) holds the first position on
// each of the schema's `schema_lines` lines; `left_out` counts the
// characters of its lines that a placement of `placed` characters leaves
// out, and the rank is score x placed / (placed + left_out) when both are
// positive, else the score.  Returns the table index used, or -1 when the
// placement is not kept (also for null starts or a NaN score).
int32_t keep_best_schema_match(plate_recognizer &reader, int32_t schema, int32_t schema_lines,
                               const int32_t *starts, float score, int32_t left_out = 0, int32_t placed = 0);

// Sets first and last to the first and last position whose text line is
// `line` (both -1 when none); returns the number of positions looked at.
int32_t find_line_char_range(const plate_recognizer &reader, int32_t &first, int32_t &last, int32_t line);

// Writes the centre of each character of line `line` of `schema`, in
// schema units from the line's left edge, to centres[0 .. n-1] (n the
// line's characters, at most schema_max_slots); leaves centres alone for
// an empty line.
void schema_char_centres(const plate_schema &schema, int32_t line, int32_t centres[schema_max_slots]);

// Mean layout width of the characters of line `line` of `schema`, in
// schema units; 0 for an empty line.
float schema_mean_char_width(const plate_schema &schema, int32_t line);

}  // namespace anpr
