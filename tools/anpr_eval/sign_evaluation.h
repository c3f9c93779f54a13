// Round speed signs against their labels: which were read right, which were
// missed, which the library saw where no sign is.
//
// Records
//   read_sign            one sign of the session: text, confidence, centre
//   sign_source          a reader that can tell the signs of its last read
//   sign_outcome, sign_photo, sign_summary
//
// Operations
//   Labels
//     is_sign_label      a label of the "sign" layout
//     take_sign_labels   moves the sign labels out of each photo's labels
//   Judging
//     judge_signs        pairs a photo's signs with its sign labels
//     summarise_signs    totals, and totals beside a plate read right
//     write_sign_summary the figures as text
//   Reading
//     sign_recording_reader   a reader that keeps each photo's signs
//
// Notes
//   1. A sign answers a label when its centre lies inside the labelled box
//      (the whole disc); among several the one with the label's text, else
//      the most confident, answers.  It is read right when its text equals
//      the label's ("MS" and the digits); answered with another text (or
//      none: a circle whose digits did not read) it is misread; a label no
//      sign answers is missed.  A sign that answers no label is a false sign.
//   2. Sign labels are kept out of the plate figures: a disc is no plate,
//      and counting it as an unread plate would lower every plate figure.
//   3. No export returns signs; the library keeps them in the session for
//      its overlay, and the tool reads them there through the engine it is
//      linked with (api_reader.h), as the tests do.
//   4. A sign is read only beside a plate the library kept; the figures
//      "beside a plate read right" count the signs of photos whose plate
//      labels were all read exactly, which separates the sign road from the
//      plate road.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "evaluation.h"
#include "labels.h"
#include "plate_reader.h"

namespace anpr::eval {

constexpr const char *sign_layout = "sign";

struct read_sign {
    std::string text;  // "MS50"; empty when only the circle was confirmed
    int confidence = 0;
    int cx = -1, cy = -1;  // centre in photo pixels
};

class sign_source {
public:
    virtual ~sign_source() = default;
    // The signs of the last read (none after a failed one).
    virtual std::vector<read_sign> last_signs() const = 0;
};

struct sign_outcome {
    label labelled;
    bool answered = false;
    bool right = false;
    std::string read;
};

struct sign_photo {
    std::string file;
    std::vector<sign_outcome> labels;
    size_t signs = 0;
    size_t false_signs = 0;
    bool plates_read = false;  // every plate label of the photo read exactly
};

struct sign_summary {
    size_t photos = 0;
    size_t labels = 0;
    size_t right = 0;
    size_t misread = 0;
    size_t missed = 0;
    size_t false_signs = 0;
    size_t labels_beside_read_plate = 0;  // note 4
    size_t right_beside_read_plate = 0;
};

bool is_sign_label(const label &l);

// Note 2.  `signs[i]` receives the sign labels of photos[i].
void take_sign_labels(std::vector<photo_labels> &photos, std::vector<std::vector<label>> &signs);

// Note 1.
sign_photo judge_signs(const std::string &file, const std::vector<label> &labels,
                       const std::vector<read_sign> &signs, bool plates_read);

sign_summary summarise_signs(const std::vector<sign_photo> &photos);

void write_sign_summary(std::ostream &out, const sign_summary &s);

// Passes every read to `inner` and keeps the signs `source` tells after it,
// in the order of the reads (evaluate reads each photo once, in order).
class sign_recording_reader : public plate_reader {
public:
    sign_recording_reader(plate_reader &inner, const sign_source &source) : inner_(inner), source_(source) {}
    photo_read read(const std::string &path) override;
    bool draw_overlay(const std::string &path, const std::string &overlay_path) override {
        return inner_.draw_overlay(path, overlay_path);
    }
    int add_schema(const std::string &json_text) override { return inner_.add_schema(json_text); }
    // The signs of each read so far, in order (none for a failed read).
    const std::vector<std::vector<read_sign>> &signs_by_read() const { return reads_; }

private:
    plate_reader &inner_;
    const sign_source &source_;
    std::vector<std::vector<read_sign>> reads_;
};

}  // namespace anpr::eval
