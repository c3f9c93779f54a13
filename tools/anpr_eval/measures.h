// Measures of one reading against its label.
//
// Operations
//   Boxes
//     box                 x, y, width, height in pixels
//     box_from_edges      from inclusive left/top/right/bottom edges
//     intersection_over_union
//     centre_inside
//   Texts
//     plate_text_key      the characters a comparison looks at
//     edit_distance       insertions, deletions and substitutions
//     char_accuracy       1 - distance / label length, never below 0
//   Series
//     percentile          linear between the two nearest ranks
//
// Notes
//   1. Boxes hold their sizes, not their far edges, as labels.csv does; all
//      arithmetic on them is done in 64 bits so that hand-typed numbers near
//      INT_MAX cannot overflow.
//   2. Plate texts are compared without spaces and hyphens and in upper
//      case: the library may separate the two lines of a square plate, and
//      labels are written without separators.  "*" (an unread character)
//      stays and counts as a wrong character.
//   3. The percentile interpolates between neighbouring ranks (the common
//      spreadsheet rule), so the median of an even count is the mean of the
//      two middle values.  An empty series has no percentile: NaN.
#pragma once

#include <string>
#include <vector>

namespace anpr::eval {

// Lowest share of the labelled box that a candidate must overlap (by
// intersection over union) to count the plate as located.
constexpr double located_iou = 0.5;

struct box {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// A box from inclusive pixel edges, as the library reports plate rectangles.
// Edges in the wrong order, or a negative edge (the library's mark of an
// unset rectangle is -1), give an empty box.
box box_from_edges(int left, int top, int right, int bottom);

// Area of overlap divided by area of union; 0 when either box is empty.
double intersection_over_union(const box &a, const box &b);

// Whether the centre of `inner` lies inside `outer`.
bool centre_inside(const box &inner, const box &outer);

// The plate text as compared (note 2).
std::string plate_text_key(const std::string &text);

// Levenshtein distance between two byte strings.
size_t edit_distance(const std::string &a, const std::string &b);

// 1 - edit_distance(read, label) / length(label), clamped to [0, 1]; a read
// of an empty label is 1 when the read is empty too, else 0.
double char_accuracy(const std::string &read, const std::string &label);

// The p-th percentile (0..100) of `values` (note 3).
double percentile(std::vector<double> values, double p);

}  // namespace anpr::eval
