// The anpr-eval command: arguments, the run over a folder, progress.
//
// Operations
//   parse_arguments    DIR [--csv FILE] [--failures DIR] [--schema FILE]... [--signs]
//   run_evaluation     layouts added, labels.csv -> reader -> figures, CSV,
//                      failure folder
//   progress_printer   one progress line on a terminal, sparse lines elsewhere
//   peak_memory_kib    the process's peak resident size
//
// Notes
//   1. A folder that does not exist is skipped with a message and success:
//      the shared photos are absent outside the team's workplace, and a
//      script that evaluates "whatever is there" must not fail there.  A
//      folder without a readable labels.csv is an error.
//   2. Exit codes: 0 figures written (or skipped), 1 a fault in the inputs
//      or outputs (bad labels.csv, unwritable CSV), 2 a usage fault.
//   3. The failure folder receives the library's debug overlay of every
//      photo that loaded but was not read right (a label without an exact
//      read, or a false plate), named after the photo file with ".bmp"
//      added ("eu1.jpg.bmp"; a "/" in the name becomes "_").  They are
//      drawn after the measured run (plate_reader.h, note 3).
//   4. Each --schema file holds one plate layout in the library's JSON form
//      (docs/layouts.md); they are added in the order given, before the
//      first photo is read.  A file that cannot be read or that the library
//      refuses stops the run before any photo (exit 1): figures measured
//      without a layout the user asked for would be mistaken for figures
//      with it.
//   5. --signs turns the library's round-sign reading on (WorkSettings/
//      SpeedStick 1, through the same JSON settings text a client may pass)
//      before the first photo, and adds the sign figures (sign_evaluation.h)
//      below the plate figures.  Labels of the "sign" layout never count as
//      plates, with or without --signs.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "evaluation.h"
#include "plate_reader.h"

namespace anpr::eval {

struct options {
    std::string dir;
    std::string csv_path;                   // empty: no CSV
    std::string failures_dir;               // empty: no overlays
    std::vector<std::string> schema_files;  // layouts to add (note 4)
    bool signs = false;                     // SpeedStick on, sign figures (note 5)
    bool help = false;
};

// Exit codes (note 2).
constexpr int exit_ok = 0;
constexpr int exit_input_fault = 1;
constexpr int exit_usage = 2;

extern const char *const usage_text;
// The settings text that turns sign reading on (note 5).
extern const char *const speed_stick_on;

// Parses the arguments after the program name.  Returns false with `error`
// set on a usage fault.
bool parse_arguments(const std::vector<std::string> &args, options &opt, std::string &error);

// Runs the whole evaluation; figures go to `out`, messages to `err`.
int run_evaluation(const options &opt, plate_reader &reader, std::ostream &out, std::ostream &err,
                   const progress_fn &progress = {});

// Whether a photo goes to the failure folder (note 3).
bool photo_failed(const photo_outcome &photo);
// The overlay's file name for a photo file (note 3).
std::string overlay_name(const std::string &photo_file);

// Peak resident size of this process in KiB, or -1 when unknown.
long peak_memory_kib();

// Progress on `err`: a line rewritten in place when `terminal`, otherwise a
// line at every tenth of the way.
class progress_printer {
public:
    progress_printer(std::ostream &err, bool terminal) : err_(err), terminal_(terminal) {}
    void operator()(size_t done, size_t total, const std::string &file);

private:
    std::ostream &err_;
    bool terminal_;
    size_t last_tenth_ = 0;
};

}  // namespace anpr::eval
