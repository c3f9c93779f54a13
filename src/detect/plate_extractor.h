// Plate localisation by rows of character-like regions (HCSR): the
// extractor records and the operations of its stages.
//
// Character-count bounds
//   char_count_row, char_count_table     what localisation reads of the
//                                        schema set (bounds and row table)
//   builtin_char_count_table             the table of the three built-in schemas
//
// Extractors
//   plate_extractor                      line-fit state shared with the crop grouping
//   plate_extractor_hcsr                 the three-pass localiser
//   extract_plates_hcsr                  entry of the recognition driver
//
// Candidate measures (candidate_measures.cpp)
//   ensure_fill_percent, is_filled_square
//   score_subset_regularity, score_candidate, text_angle, collect_char_regions
//   median_item_height, near_height
//
// Validation and line fitting (hcsr_validation.cpp)
//   update_extremes, find_schema_row, fit_char_lines, validate_hcsr,
//   widen_candidate, search_missing_chars, line_y
//
// Two-line candidates (two_line_candidates.cpp)
//   merge_collinear_subsets, pair_lines_of_passes, merge_into, remove_subset
//   multi_line_table
//
// Character chains (char_chains.cpp)
//   aggregate_hcsr
//
// Notes
//   1. region_flags, the per-item marks of the line fit, grow with the
//      subset instead of stopping at 400 entries: a chain has no size limit
//      and a fixed array would be written past its end.
//   2. The extractor keeps a copy of the character-count table, so the
//      schema set may change after the call started without effect on it.
//   3. Label lookups go through the label-to-region index; a label of a
//      rejected component (never stored) reads as "no region".
#pragma once

#include <cstdint>
#include <vector>

#include "config/results.h"
#include "config/schema_set.h"
#include "detect/region_class_anpr.h"
#include "imgproc/labelling.h"
#include "imgproc/region_subset.h"

namespace anpr {

constexpr int32_t char_count_max_rows = 20;
constexpr int32_t region_flags_initial = 400;
constexpr int32_t default_min_chr_height = 12;

// Validation results.
constexpr int32_t hcsr_rejected = -1;
constexpr int32_t hcsr_too_steep = -2;
constexpr double hcsr_max_angle = 1.0471975511965976;  // 60 degrees

// Pass schedule.
constexpr int32_t hcsr_max_passes = 3;
constexpr int32_t hcsr_first_threshold = 20;
constexpr int32_t hcsr_min_window = 10;
constexpr int32_t hcsr_max_window = 100;

// Status of extract_plates_hcsr.
constexpr int32_t localisation_ok = 0;
constexpr int32_t localisation_bad_argument = -1;
constexpr int32_t localisation_no_memory = -2;

struct char_count_table {
    int32_t min_chars_1 = 4;
    int32_t max_chars_1 = 8;
    int32_t min_chars_2 = -1;
    int32_t max_chars_2 = -1;
    char_count_row rows[char_count_max_rows];
    int32_t row_count = 0;
};

// Bounds 5..10, no two-line bounds, one row: one line of 7 to 8 characters.
char_count_table builtin_char_count_table();
// The bounds and rows of a schema set.
char_count_table char_count_table_from(const plate_schema_set &set);
// Whether localisation finds the same candidates with either table: the
// same bounds and rows, but for the counts of one-line plate rows, which
// localisation does not read (it reads such a row for its kind and line
// count only; the counts of a two-line or a round-sign row it reads).
bool same_localisation_table(const char_count_table &a, const char_count_table &b);

// The settings localisation reads.
struct localisation_settings {
    int32_t min_chr_height = default_min_chr_height;  // WorkSettings/minChrHeight
    region_area_settings areas;                       // Regions/*
};

class plate_extractor {
public:
    std::vector<int16_t> region_flags;
    plate_line top_line;
    plate_line bottom_line;
    int32_t min_region_height = -1;
    int32_t max_region_height = -1;
    int32_t mean_char_height = -1;
    int32_t mean_char_width = -1;
    int32_t expected_char_height = default_min_chr_height;
    char_count_table schema_set;

    explicit plate_extractor(int32_t expected_height = default_min_chr_height);
    virtual ~plate_extractor() = default;

    void set_schema_set(const char_count_table &table) { schema_set = table; }
    // The smaller of the one- and two-line lower bounds (when set).
    int32_t schema_min_chars() const;
    // The larger of the one- and two-line upper bounds (when set).
    int32_t schema_max_chars() const;
    // Every mark -1, room for at least n items.
    void reset_flags(int32_t n);
    int16_t flag(int32_t k) const {
        return (k >= 0 && k < static_cast<int32_t>(region_flags.size())) ? region_flags[k] : -1;
    }
    void set_flag(int32_t k, int16_t v);
    // The base version empties the output set.
    virtual void export_candidates(region_subset_set &out);
};

class plate_extractor_hcsr : public plate_extractor {
public:
    const uint16_t *grey = nullptr;
    uint16_t *work = nullptr;
    int32_t height = 0;
    int32_t width = 0;
    int32_t roi_width = 0;
    int32_t roi_height = 0;
    label_map labels;
    region_subset_set result_set;
    region_subset_set pass_set;
    int32_t class_counts[region_class_count] = {};
    int32_t pass = 0;
    int32_t max_passes = hcsr_max_passes;
    int32_t threshold = hcsr_first_threshold;
    int32_t window = hcsr_min_window;
    region_subset_set *current_set = nullptr;
    int32_t min_char_height = 0;
    region_area_settings area_settings;
    bool failed = false;  // an allocation failed; the candidates found so far stay

    plate_extractor_hcsr(const uint16_t *grey_pixels, int32_t image_height, int32_t image_width,
                         int32_t roi_w, int32_t roi_h, uint16_t *work_pixels,
                         const localisation_settings &settings = {});

    // The first pass's window for a region of interest roi_w wide.
    static int32_t first_window(int32_t roi_w);
    // Runs the passes; returns whether the last decision asked for another.
    bool run_passes();
    void export_candidates(region_subset_set &out) override;

    // Stages of one pass (public for tests).
    // False (and failed set) when the subtraction refused its input.
    bool subtract_pass_background();
    int32_t label_regions();
    // Decides after pass `pass`; sets window and threshold for the next one.
    bool decide_next_pass();
    void merge_passes();
    // Replace-or-widen decision for a new candidate that overlaps an old one
    // of the same type (step 4 and 5 of the merge); true when handled.
    bool merge_candidate(region_subset &old_c, const region_subset &new_c);

    // The region under pixel (x, y), or null (outside, background, rejected).
    const region_item *region_at(int32_t x, int32_t y) const;
};

// Runs localisation on a grey image and appends the candidates to `out`.
// work holds height x width values (overwritten) and must not overlap grey
// (the background is computed from grey while work is written).
// roi_width < 0 means the whole image.  Returns localisation_ok, or localisation_bad_argument /
// localisation_no_memory (out then keeps what it held before the call).
int32_t extract_plates_hcsr(region_subset_set &out, uint16_t *work, const uint16_t *grey, int32_t height,
                            int32_t width, int32_t roi_width, int32_t roi_height,
                            const char_count_table &table, const localisation_settings &settings);
// The same with the bounds of the schema set and the settings table's
// WorkSettings/minChrHeight and Regions/* values.
int32_t extract_plates_hcsr(region_subset_set &out, uint16_t *work, const uint16_t *grey, int32_t height,
                            int32_t width, int32_t roi_width, int32_t roi_height,
                            const plate_schema_set &schema_set);
// The settings localisation reads, from the settings table.
localisation_settings localisation_settings_from_config();

// ---- candidate measures ----

// fill_percent of an item, computed (and stored) when it is not above 0.
int32_t ensure_fill_percent(region_item &item);
// aspect_percent > 80 and fill_percent > 80.
bool is_filled_square(region_item &item);
int32_t score_subset_regularity(region_subset &subset, const char_count_table &table);
inline int32_t score_candidate(region_subset &subset, const char_count_table &table) {
    return score_subset_regularity(subset, table);
}
float text_angle(plate_extractor &extractor, region_subset &subset);
void collect_char_regions(plate_extractor &extractor, label_map &store, region_subset &subset, int32_t value);
// The median height of a subset's items (the upper median for an even
// count); 0 for an empty subset.
int32_t median_item_height(const region_subset &subset);
// The characters of one plate's text lines are about as high as each other:
// a region within this share of a line's character height belongs with
// them, a region further off is a mark of the plate (a national band, an
// emblem, a sticker) or something beside it.
constexpr float text_line_height_share = 0.25f;
// Whether an item's height lies within text_line_height_share of `height`.
bool near_height(const region_item &item, int32_t height);

// ---- validation and line fitting ----

void update_extremes(region_subset &subset);
int32_t find_schema_row(const plate_extractor &extractor, int32_t n);
void fit_char_lines(plate_extractor &extractor, const region_subset &source, region_subset &kept,
                    float tolerance, int16_t key);
int32_t validate_hcsr(plate_extractor_hcsr &extractor, region_subset &subset);
// The line through two points; x1 = x2 gives the vertical marker slope with
// the intercept x1.  The line is marked fitted.
plate_line line_through(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// y of a line at column x (round half up), 999999 for a vertical line.
int32_t line_y(const plate_line &line, int32_t x);
bool search_missing_chars(plate_extractor_hcsr &extractor, int32_t xa, int32_t ta, int32_t ba, int32_t &xb,
                          int32_t tb, int32_t bb, int32_t value);

// ---- two-line candidates ----

int32_t merge_collinear_subsets(plate_extractor &extractor, region_subset_set &set);
// Pairs lines that different passes found, adding the pairs to the set.
int32_t pair_lines_of_passes(plate_extractor &extractor, region_subset_set &set);
// Whether the table has a row of more than one line (two-line layouts).
bool multi_line_table(const char_count_table &table);
void merge_into(region_subset &target, const region_subset &source);
void remove_subset(region_subset_set &set, int32_t index);

// ---- character chains ----

// Codes of the chain's pair and size tests.
constexpr int32_t chain_ok = 0;
constexpr int32_t chain_too_far = 1;
constexpr int32_t chain_overlap = 2;
constexpr int32_t chain_misaligned = 3;
constexpr int32_t chain_no_vertical_overlap = 4;
constexpr int32_t chain_width = 5;
constexpr int32_t chain_height = 6;
constexpr int32_t chain_polarity = 7;
constexpr int32_t chain_filled_square = 8;
constexpr int32_t chain_crosses_frame = 9;
constexpr float chain_size_tolerance = 300.0f;   // percent, widths
constexpr float chain_height_tolerance = 50.0f;  // percent, heights
constexpr int32_t frame_min_height_ratio = 2;    // a round frame's height over the chain's
constexpr float frame_min_aspect = 0.8f;         // height / width of a round frame
constexpr float frame_max_aspect = 1.25f;

// The pair test of the chain's last region L and a candidate C with the
// largest gap G: chain_ok or the first failing code (1..4).
int32_t chain_pair_code(const region_item &L, const region_item &C, int32_t G);
// The size test of the chain's representative R and a candidate C with the
// width tolerance a and the height tolerance b (percent): chain_ok or 5..7.
int32_t chain_size_code(const region_item &R, const region_item &C, float a, float b);

// Whether region F is a round frame to a chain of height H: at least
// frame_min_height_ratio times H high and about as wide as high (a round
// sign's ring or face).
bool is_round_frame(const region_item &F, int32_t H);
// Whether a step from the chain's last region L to a candidate C crosses the
// border of frame F: F's box holds one of the two boxes and not the other.
bool crosses_frame(const region_item &F, const region_item &L, const region_item &C);

// The threshold-level percentage hint of an accepted chain of `count`
// items from the class counters of its growth (100, 50 or 150).
int32_t chain_level_percent(int32_t count, const int32_t class_counts[region_class_count],
                            int32_t min_chars_1);

int32_t aggregate_hcsr(plate_extractor_hcsr &extractor);

}  // namespace anpr
