// The seam between the evaluation and the library: a reader turns one photo
// file into the plates found in it.
//
// Operations
//   plate_reader::read           load, recognise and collect the plates of a file
//   plate_reader::draw_overlay   the library's debug picture of one photo
//   plate_reader::add_schema     one more plate layout for the reads to come
//
// Notes
//   1. The tool uses the reader over the library's C interface
//      (api_reader.h); tests stand in their own reader, so the measures can
//      be checked against known answers without a working engine.
//   2. `candidates_known` is false while the reader cannot see the
//      localisation's candidate boxes; coverage is then reported as n/a
//      rather than as 0%.
//   3. Overlays are drawn in a second recognition of the photos that were
//      not read right, after the measured run, so drawing never enters the
//      timings.
#pragma once

#include <string>
#include <vector>

#include "measures.h"

namespace anpr::eval {

struct read_plate {
    std::string text;    // as the library returned it
    int confidence = 0;  // percent
    box rect;            // empty (w or h 0) when the library gave none
};

enum class read_status {
    ok,                // recognition ran (it may have found nothing)
    load_failed,       // the file could not be loaded
    recognise_failed,  // the recognition returned an error code
};

struct photo_read {
    read_status status = read_status::ok;
    int code = 0;  // the library's return code when a step failed
    std::vector<read_plate> plates;
    bool candidates_known = false;  // note 2
    std::vector<box> candidates;    // localisation's candidate boxes
    double load_ms = 0.0;
    double recognise_ms = 0.0;  // recognition and reading back its plates
};

class plate_reader {
public:
    virtual ~plate_reader() = default;
    // Reads the photo at `path`.  Failures are reported in the result, never
    // thrown.
    virtual photo_read read(const std::string &path) = 0;
    // Recognises the photo at `path` again with drawing on and leaves the
    // overlay at `overlay_path` (note 3).  False when no overlay was made;
    // a reader that cannot draw keeps this default.
    virtual bool draw_overlay(const std::string &path, const std::string &overlay_path) {
        (void)path;
        (void)overlay_path;
        return false;
    }
    // Adds a plate layout in the library's JSON form to the reads that
    // follow.  0 when added, else the library's code; a reader that cannot
    // take layouts keeps this default (-1).
    virtual int add_schema(const std::string &json_text) {
        (void)json_text;
        return -1;
    }
};

}  // namespace anpr::eval
