// Labelled photos: the labels.csv file of an evaluation folder.
//
// Operations
//   Reading
//     split_csv_line     one line into fields (commas, double quotes)
//     read_labels        a whole labels.csv stream into label records
//   Grouping
//     group_by_photo     labels of the same file together, in file order
//
// Notes
//   1. The first line names the columns; file, text, x, y, w and h are
//      required, layout is optional, any other column (a free note) is kept
//      out of the way.  Order follows the header, not a fixed position.
//   2. A row may have more fields than the header: hand-written notes in
//      the last column hold unquoted commas.  Only the named columns are
//      read, so the extra fields are ignored rather than failing the row.
//   3. Every fault names the line (1-based, the header is line 1), because a
//      hand-edited file of a hundred rows is otherwise hard to mend.
//   4. Blank lines are skipped; a '\r' before the newline is dropped.
//   5. Files saved by spreadsheet programs read as typed ones: a UTF-8
//      byte-order mark at the start of the file is skipped, and header names
//      are matched in any case ("File", "TEXT").
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "measures.h"

namespace anpr::eval {

// One labelled plate of one photo.
struct label {
    std::string file;    // photo file, relative to the folder
    std::string text;    // the plate's characters as written on it
    box where;           // the plate's box in the photo, in pixels
    std::string layout;  // e.g. "AA999AA"; empty when the column is absent
    int line = 0;        // line of labels.csv it came from
};

// All labels of one photo.
struct photo_labels {
    std::string file;
    std::vector<label> labels;
};

// Splits one CSV line into fields.  Returns false (with `error` set) on an
// unterminated quote.
bool split_csv_line(const std::string &line, std::vector<std::string> &fields, std::string &error);

// Reads labels.csv.  Returns true and fills `out`; on a fault returns false,
// leaves `out` empty and sets `error` to "line N: what is wrong".
bool read_labels(std::istream &in, std::vector<label> &out, std::string &error);

// Groups labels by photo, keeping the order in which files first appear.
std::vector<photo_labels> group_by_photo(const std::vector<label> &labels);

}  // namespace anpr::eval
