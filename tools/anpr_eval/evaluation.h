// Judging readings against labels, photo by photo, and summing them up.
//
// Operations
//   Judging
//     judge_photo        pair a photo's plates with its labels
//     evaluate           read and judge every photo of a folder
//   Summing
//     summarise          totals over all labels or over one layout
//     summarise_layout   totals over one layout, an empty one included
//
// Notes
//   1. A plate answers a label when its text equals the label's (compared as
//      plate_text_key does), or else when its rectangle's centre lies in the
//      labelled box; among several such plates the most confident one wins.
//      Each plate answers at most one label.  A plate that answers no label
//      is a false plate.  Matching by place as well as by text keeps a
//      misread of the right plate from counting as a false plate.
//   2. A label without an answering plate scores character accuracy 0.
//   3. A photo that fails to load, or whose recognition returns an error,
//      stays in every count as a photo with no plates: the library failed on
//      it, and leaving it out would flatter the figures.  Its times are left
//      out of the time figures, which describe recognitions that ran.
//   4. Coverage (a candidate box with IoU >= located_iou against the
//      label) is known only when every recognition that ran reported its
//      candidates; otherwise it is n/a.
//   5. The ratio of recognition to load is taken per photo, so it measures
//      the library's cost against the decode of the very picture it reads;
//      its median over a folder is steady where absolute times follow the
//      machine's load.  A load that took no measurable time has no ratio.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "labels.h"
#include "plate_reader.h"

namespace anpr::eval {

// The layout of the main road: two letters, three digits, two letters.
constexpr const char *main_layout = "AA999AA";

struct label_outcome {
    label labelled;
    bool answered = false;  // a plate answers this label (note 1)
    std::string read;       // the answering plate's text, "" when none
    int confidence = -1;    // its confidence, -1 when none
    bool exact = false;
    double accuracy = 0.0;
    bool covered = false;   // a candidate box locates it (note 4)
    double best_iou = 0.0;  // the closest candidate's IoU with the label
};

struct photo_outcome {
    std::string file;
    read_status status = read_status::ok;
    int code = 0;
    std::vector<label_outcome> labels;
    size_t plates = 0;
    size_t false_plates = 0;
    bool candidates_known = false;
    size_t candidates = 0;
    double load_ms = 0.0;
    double recognise_ms = 0.0;
};

struct summary {
    size_t photos = 0;
    size_t labels = 0;
    size_t exact = 0;
    double accuracy = 0.0;  // mean over labels; 0 when there are none
    size_t false_plates = 0;
    size_t load_failures = 0;
    size_t recognise_failures = 0;
    bool coverage_known = false;
    size_t covered = 0;
    std::vector<double> total_ms;      // load + recognition, photos that ran
    std::vector<double> recognise_ms;  // recognition alone
    // Recognition time over load time, photos that ran with a load time
    // above zero (note 5).
    std::vector<double> recognise_per_load;
};

// Pairs the plates of one read with the photo's labels (notes 1 to 4).
photo_outcome judge_photo(const photo_labels &photo, const photo_read &read);

// Called after each photo with the count done so far.
using progress_fn = std::function<void(size_t done, size_t total, const std::string &file)>;

// Reads every photo (dir + "/" + file) through `reader` and judges it.
std::vector<photo_outcome> evaluate(const std::string &dir, const std::vector<photo_labels> &photos,
                                    plate_reader &reader, const progress_fn &progress = {});

// Totals over all labels (`layout` empty) or over the labels of one layout;
// a photo counts when at least one of its labels does.
summary summarise(const std::vector<photo_outcome> &photos, const std::string &layout = "");
// Totals over the labels whose layout is exactly `layout` ("" included).
summary summarise_layout(const std::vector<photo_outcome> &photos, const std::string &layout);

}  // namespace anpr::eval
