// What the benchmarks check their work against: the labelled plates of the
// shared European photos (read with the evaluation tool's label reader) and
// the plates a recognition read.  A benchmark times only work that gave the
// expected answer; these helpers say what the answer was and why it is wrong.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "anpr.h"
#include "imgproc/region_subset.h"
#include "labels.h"
#include "measures.h"

namespace bench {

// The shared folder of European photos (read in place, never copied).
inline std::string eu_photos() {
    return std::string(ANPR_SHARED_DATA) + "/photos/eu";
}

// The labels of the European photos; false with `why` set when the folder
// or its labels.csv cannot be read.
inline bool eu_labels(std::vector<anpr::eval::label> &out, std::string &why) {
    std::ifstream in(eu_photos() + "/labels.csv");
    if (!in) {
        why = "skipped: no " + eu_photos() + "/labels.csv";
        return false;
    }
    if (!anpr::eval::read_labels(in, out, why)) {
        why = "labels.csv: " + why;
        return false;
    }
    return true;
}

// The label of one photo of the European set; false with `why` set when
// there is none.
inline bool eu_label(const std::string &file, anpr::eval::label &out, std::string &why) {
    std::vector<anpr::eval::label> all;
    if (!eu_labels(all, why)) return false;
    for (const anpr::eval::label &l : all)
        if (l.file == file) {
            out = l;
            return true;
        }
    why = "labels.csv has no row for " + file;
    return false;
}

// The texts of the plates the handle's last recognition read, best first.
inline std::vector<std::string> plates_read(ANPR_HANDLE handle, int32_t plates) {
    std::vector<std::string> texts;
    for (int32_t k = 0; k < plates; ++k) {
        char text[ANPR_PLATE_TEXT_BUFFER + 1] = {};
        if (ANPR_GetPlateValue(handle, k, text) >= 0) texts.push_back(text);
    }
    return texts;
}

// The texts joined by spaces, "nothing" when there are none.
inline std::string joined(const std::vector<std::string> &texts) {
    std::string out;
    for (const std::string &t : texts) out += (out.empty() ? "" : " ") + t;
    return out.empty() ? "nothing" : out;
}

// Whether one of the texts is the expected plate (spaces, hyphens and case
// are not compared, as the evaluation tool compares).
inline bool has_plate(const std::vector<std::string> &texts, const std::string &expected) {
    for (const std::string &t : texts)
        if (anpr::eval::plate_text_key(t) == anpr::eval::plate_text_key(expected)) return true;
    return false;
}

// The best overlap (intersection over union) of a localisation candidate
// with the plate's box; a plate is located when it reaches
// anpr::eval::located_iou, as the evaluation tool counts it.
inline double best_iou(const anpr::region_subset_set &candidates, const anpr::eval::box &plate) {
    double best = 0.0;
    for (int k = 0; k < candidates.count; ++k) {
        const anpr::region_subset &c = candidates.subsets[k];
        best = std::max(best, anpr::eval::intersection_over_union(
                                  anpr::eval::box_from_edges(c.x_min, c.y_min, c.x_max, c.y_max), plate));
    }
    return best;
}

}  // namespace bench
