// What the evaluation prints and writes.
//
// Operations
//   Text
//     format_percent      "12.5%"
//     write_summary       the table of figures for all labels and a layout
//     layouts_of          the layouts of the labels, in order of first use
//     write_layout_table  labels, exact reads, accuracy and false plates
//                         per layout
//   Files
//     csv_field           one field, quoted when it must be
//     write_csv           one row per labelled plate
//
// Notes
//   1. Figures that cannot be known print as "n/a" (coverage while the
//      engine hides its candidates, times when no recognition ran), never as
//      0, so an empty column cannot be read as a measured failure.
//   2. The CSV keeps one row per label rather than per photo so that a photo
//      with two plates loses nothing; for the labelled folders in use (one
//      plate per photo) it is one row per photo.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "evaluation.h"

namespace anpr::eval {

std::string format_percent(double share);

// Writes the figures of `all` and of `layout_subset` side by side.
// `peak_kib` is the process's peak resident size; negative when unknown.
void write_summary(std::ostream &out, const summary &all, const summary &layout_subset,
                   const std::string &layout, long peak_kib);

// The distinct layout names of the labels, in the order they first appear;
// a label without one counts under "".
std::vector<std::string> layouts_of(const std::vector<photo_outcome> &photos);

// One row per layout (layouts_of); a label without a layout is listed as
// "(none)".
void write_layout_table(std::ostream &out, const std::vector<photo_outcome> &photos);

// `value` as a CSV field: quoted (with doubled quotes) when it holds a comma,
// a quote, a line break or outer blanks.
std::string csv_field(const std::string &value);

// Header and rows: file, line, label, layout, status, code, read, confidence,
// exact, char_accuracy, plates, false_plates, candidates, best_iou, located,
// load_ms, recognise_ms.
void write_csv(std::ostream &out, const std::vector<photo_outcome> &photos);

}  // namespace anpr::eval
