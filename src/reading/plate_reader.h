// The plate reader's working context and the operations every reading stage
// shares.  The stages have headers of their own: schema_fitting.h,
// final_regions.h, read_fitted.h, schema_application.h, plate_confidence.h.
//
// Context
//   plate_recognizer         crop, grey image, labels, lines, character
//                            positions, final regions, best matches, statistics,
//                            region-index lists
//   reusable_REG_LABLES      the label cells that outlive the reader's calls
//   schema_match             one entry of the best-match table
//   region_index_lists       five lists of region positions with their counts
//   plate_char_reader        the character recogniser the read runs (a seam)
//   init_plate_reader        re-targets the context for one attempt
//   best_schema_match        the best entry above 0
//   index_list_add, index_list_contains
//
// Shared helpers
//   angle_or_zero            the plate angle, 0 when not computed
//   line_row, line_distance  a line record's row at a column; a point's distance
//   binarised_window         the cells of the crop this candidate's
//                            binarisation wrote (the slot's box)
//   label_at                 a label cell, 0 outside the map's rectangle
//   region_at                the region position under a pixel, -1 when none
//   reader_schema_set        the schemas the reader fits against
//
// Notes
//   1. The context is large (400 character positions, five lists of 400
//      region positions): build it once per recognition on the heap
//      (std::make_unique) and re-target it with init_plate_reader for every
//      attempt.
//   2. The plate as the character recogniser sees it (crop, sizes, grey
//      image, candidate index, angle, labels, the first text line's top and
//      bottom lines, the positions and the final regions) is the leading
//      group of fields; the recogniser reads them from the context itself.
//   3. Every list and table is checked on append: a full index list drops
//      further indices, a full best-match table keeps the better-ranked
//      entries (note 7).
//   4. The plate angle 100000 means "not computed"; every formula that needs
//      a number goes through angle_or_zero.
//   5. Final regions: final_of[p] names the final region made for character
//      position p (or -1), so every schema position of every kept match reads
//      its own character, on either text line; at most 12 final regions.
//      The start positions of the best-match table stay position indices.
//   6. The character recogniser is reached through plate_char_reader.  With
//      none set, the read makes (once per context) and runs the network
//      recogniser of network_char_reader.h; tests stand their own in.
//   7. The best-match table holds max(5, layouts of the set) entries, at
//      most best_match_slots (best_match_limit): the best-ranked placements
//      of any layouts, with no entry reserved for a layout, so one layout
//      may hold several and another none.  With a client's layouts added, a
//      table of five was filled by the windows of a few of them and the
//      placement that fitted the plate fell out; a table that grows with
//      the set leaves room for it as long as it ranks among the best.
//   8. The crop is the session's binarised image: one buffer for every
//      candidate, attempt, sign and picture, of which a binarisation writes
//      its candidate's window only, the box the slot is given.  What lies
//      outside is another binarisation's ink or was never written, so the
//      read takes it as background: every read of the crop goes through
//      binarised_window (is_ink for the pixel tests, the projection
//      counters, the character recogniser's view), and the labelling covers
//      the slot's box alone.  Without a slot (a single stage under test) the
//      window is the whole crop.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "config/results.h"
#include "config/schema_set.h"
#include "detect/session.h"
#include "imgproc/labelling.h"
#include "imgproc/region_subset.h"

namespace anpr {

// The engine's confidence levels, as the reader uses them.
constexpr float confidence_stop = 95.0f;       // no further attempt on a candidate
constexpr float confidence_keep = 55.0f;       // a plate is accepted
constexpr float confidence_unused = 48.0f;     // carried with the others; no decision uses it
constexpr float confidence_retry_low = 30.0f;  // lower end of the retry window

// Capacities.
constexpr int32_t max_char_locs = 400;
constexpr int32_t index_list_count = 5;
constexpr int32_t index_list_capacity = 400;
constexpr int32_t best_match_capacity = 5;  // entries of the table for up to five layouts (note 7)
constexpr int32_t best_match_slots = schema_set_slots;

// The region-index lists.
constexpr int32_t list_outside_bands = 0;    // regions outside every band
constexpr int32_t list_wide_in_band = 1;     // wide regions in a band
constexpr int32_t list_wide_both_lines = 2;  // wide regions reaching both lines
constexpr int32_t list_joined = 3;           // regions of joined or grown positions
constexpr int32_t list_char_sized = 4;       // character-sized regions in a band

// Region classes the reader writes.
constexpr int32_t class_reader_made = 2;   // a region made or appended by the reader
constexpr int32_t class_merged_chars = 8;  // much wider than a character
constexpr int32_t class_lone_char = 9;     // character-sized, not in the candidate

// Line records: the row of a vertical line.
constexpr int32_t vertical_line_row = 999999;

// The label cells of the plate recognizer: grow only, reused across
// candidates and recognitions.
struct reusable_REG_LABLES {
    label_cell_buffer buffer;
};

struct schema_match {
    int32_t schema = -1;
    int32_t start[2] = {-1, -1};  // first position of the window on each line
    float score = 0.0f;
    int32_t left_out = 0;  // characters of its text lines the placement leaves out
    float rank = 0.0f;     // the score scaled by the share of the line's characters read
    int32_t used = 0;

    void reset() { *this = schema_match{}; }
};

struct region_index_lists {
    int32_t items[index_list_count][index_list_capacity];
    int32_t count[index_list_count] = {};
};

class plate_recognizer;

// The character recogniser the read runs once over the final regions.  It
// fills chars[k] for final region k (k < min(final region count, capacity)),
// sets the mean character width and height (or leaves -1) and returns the
// number of characters read.
class plate_char_reader {
public:
    virtual ~plate_char_reader() = default;
    virtual int32_t read_chars(plate_recognizer &reader, char_result *chars, int32_t capacity,
                               int32_t &mean_width, int32_t &mean_height) = 0;
};

class plate_recognizer {
public:
    // ---- the plate as the character recogniser sees it ----
    uint16_t *crop = nullptr;  // binarised image (ink 0, background 255), height x width
    int32_t height = 0;
    int32_t width = 0;
    const uint16_t *grey = nullptr;  // the session's grey image
    int32_t candidate_index = -1;
    float angle = not_computed_angle;
    label_map labels;  // labelling job and result over the candidate's box
    plate_line top_line;
    plate_line bottom_line;
    int32_t char_count = 0;           // positions in use in chars
    std::vector<char_loc> chars;      // max_char_locs positions of the current pass
    region_subset final_regions;      // one region per read character
    int32_t final_of[max_char_locs];  // position -> final region, -1 none

    // ---- the rest of the context ----
    anpr_session *session = nullptr;
    reusable_REG_LABLES *label_holder = nullptr;
    plate_result *slot = nullptr;  // the session's scratch slot
    float char_tolerance = 0.0f;
    schema_match best[best_match_slots];
    int32_t best_count = 0;
    // Character statistics (-1 when not measured).
    float char_width = -1.0f;   // typical character width W
    float char_height = -1.0f;  // mean character height H
    float char_gap = -1.0f;     // typical gap G
    float char_pixels = -1.0f;  // mean character pixel count P
    region_index_lists lists;

    // Schemas fitted against; null means the settings' schema set.
    const plate_schema_set *schema_set = nullptr;
    // The recogniser of the read; null means the network recogniser, made on
    // the first read and kept in own_char_reader.
    plate_char_reader *char_reader = nullptr;
    std::unique_ptr<plate_char_reader> own_char_reader;

    plate_recognizer();
    plate_recognizer(const plate_recognizer &) = delete;
    plate_recognizer &operator=(const plate_recognizer &) = delete;
};

// ---- context operations ----

// Stores the arguments, targets the session's scratch slot
// (plates[plate_count]) and zeroes the index-list counts (their contents
// stay).  Nothing else is reset.  A plate count outside 0..plate_slots-1
// leaves the slot null.
void init_plate_reader(plate_recognizer &reader, anpr_session *session, uint16_t *crop, const uint16_t *grey,
                       int32_t height, int32_t width, reusable_REG_LABLES *label_holder);

// Index of the entry with the highest score above 0 (first of equal
// maxima), -1 when none.
int32_t best_schema_match(const plate_recognizer &reader);

// Appends a region position to list 0..4 unless present or the list is full.
void index_list_add(region_index_lists &lists, int32_t region, int32_t list);
bool index_list_contains(const region_index_lists &lists, int32_t region, int32_t list);

// ---- shared helpers ----

// 0 for the not-computed marker (and anything not finite), else the angle.
float angle_or_zero(float angle);
// round_half_up(slope x + intercept); vertical_line_row for a vertical line.
int32_t line_row(const plate_line &line, int32_t x);
// |y - (slope x + intercept)| / sqrt(slope^2 + 1), or |x - intercept| for a
// vertical line.
float line_distance(const plate_line &line, float x, float y);
// The cells of the crop the candidate's binarisation wrote, {x-min, x-max,
// y-min, y-max} (note 8): the slot's box clipped to the crop, the whole crop
// without a slot; empty (x-min > x-max) without a crop.
inline void binarised_window(const plate_recognizer &reader, int32_t window[4]) {
    const bool whole = reader.slot == nullptr;
    window[0] = whole || reader.slot->x_min < 0 ? 0 : reader.slot->x_min;
    window[1] = whole || reader.slot->x_max >= reader.width ? reader.width - 1 : reader.slot->x_max;
    window[2] = whole || reader.slot->y_min < 0 ? 0 : reader.slot->y_min;
    window[3] = whole || reader.slot->y_max >= reader.height ? reader.height - 1 : reader.slot->y_max;
    if (reader.crop == nullptr) window[1] = window[0] - 1;
}
// The label cell of image pixel (x, y); 0 outside the rectangle or without cells.
int32_t label_at(const label_map &map, int32_t x, int32_t y);
// Region position of a label (through the label-to-region table when there
// is one, else label - 1); -1 when the label names no kept region.
int32_t region_of_label(const label_map &map, int32_t label);
// The region position under pixel (x, y), -1 when none.
int32_t region_at(const label_map &map, int32_t x, int32_t y);
// The schemas the reader fits against.
const plate_schema_set &reader_schema_set(const plate_recognizer &reader);

}  // namespace anpr
