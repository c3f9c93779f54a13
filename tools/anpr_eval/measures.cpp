// Measures of one reading against its label (see measures.h for the notes).
#include "measures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>

namespace anpr::eval {

// Any negative edge returns the all-zero default box, so x and y are 0 too; edges in the wrong
// order keep x and y but give w or h 0. Inclusive edges left 10, right 19 give w = 10; sizes above
// INT_MAX are clamped.
box box_from_edges(int left, int top, int right, int bottom) {
    box b;
    if (left < 0 || top < 0 || right < 0 || bottom < 0) return b;
    b.x = left;
    b.y = top;
    int64_t w = int64_t(right) - left + 1, h = int64_t(bottom) - top + 1;
    const int64_t top_size = std::numeric_limits<int>::max();
    b.w = w > 0 ? int(std::min(w, top_size)) : 0;
    b.h = h > 0 ? int(std::min(h, top_size)) : 0;
    return b;
}

// Far edges are exclusive, so touching boxes give 0. Example: {0,0,10,10} and {5,0,10,10} overlap
// 5×10 = 50, union 100+100−50 = 150, IoU 1/3.
double intersection_over_union(const box &a, const box &b) {
    if (a.w <= 0 || a.h <= 0 || b.w <= 0 || b.h <= 0) return 0.0;
    int64_t left = std::max<int64_t>(a.x, b.x), top = std::max<int64_t>(a.y, b.y);
    int64_t right = std::min(int64_t(a.x) + a.w, int64_t(b.x) + b.w);
    int64_t bottom = std::min(int64_t(a.y) + a.h, int64_t(b.y) + b.h);
    if (right <= left || bottom <= top) return 0.0;
    double inter = double(right - left) * double(bottom - top);
    double uni = double(a.w) * a.h + double(b.w) * b.h - inter;
    return inter / uni;
}

// Half-open test: a centre exactly on the outer box's right or bottom edge counts as outside.
bool centre_inside(const box &inner, const box &outer) {
    if (inner.w <= 0 || inner.h <= 0 || outer.w <= 0 || outer.h <= 0) return false;
    // Twice the centre, so the comparison stays in whole numbers.
    int64_t cx2 = 2 * int64_t(inner.x) + inner.w, cy2 = 2 * int64_t(inner.y) + inner.h;
    return cx2 >= 2 * int64_t(outer.x) && cx2 < 2 * (int64_t(outer.x) + outer.w) &&
           cy2 >= 2 * int64_t(outer.y) && cy2 < 2 * (int64_t(outer.y) + outer.h);
}

// Drops spaces, hyphens and tabs and upper-cases through unsigned char, so "ab-12 c" gives
// "AB12C".
std::string plate_text_key(const std::string &text) {
    std::string key;
    for (unsigned char c : text) {
        if (c == ' ' || c == '-' || c == '\t') continue;
        key += char(std::toupper(c));
    }
    return key;
}

// `row` holds the previous row of the table; `diagonal` keeps the old row[j-1] before it is
// overwritten. Example: "AB12" and "AB13" give 1.
size_t edit_distance(const std::string &a, const std::string &b) {
    // One row of the usual table suffices.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            size_t substitute = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitute});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Label "AB123" read as "AB128": distance 1, accuracy 1 − 1/5 = 0.8; a read far longer than the
// label would go negative and is clamped to 0.
double char_accuracy(const std::string &read, const std::string &label) {
    if (label.empty()) return read.empty() ? 1.0 : 0.0;
    double a = 1.0 - double(edit_distance(read, label)) / double(label.size());
    return std::max(0.0, a);
}

// Takes `values` by value, so sorting touches only the copy. Example {1,2,3,4} at p = 50: rank
// 1.5, below 1, above 2, t 0.5, giving 2.5; with one value, above equals below.
double percentile(std::vector<double> values, double p) {
    if (values.empty() || std::isnan(p)) return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    p = std::clamp(p, 0.0, 100.0);
    double rank = p / 100.0 * double(values.size() - 1);
    size_t below = size_t(std::floor(rank));
    size_t above = std::min(below + 1, values.size() - 1);
    double t = rank - double(below);
    return values[below] + t * (values[above] - values[below]);
}

}  // namespace anpr::eval
