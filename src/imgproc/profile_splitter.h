// Profile splitter: cuts a 1-D integer profile (ink per column, typically)
// into pieces of plausible width between its valleys.
//
// Record
//   hist_splitter                 profile, running sums, hills, gaps, pairs and
//                                 the segmentations of the last split
// Operations
//   hist_splitter::set_profile    loads the profile (negative entries count 0)
//   hist_splitter::split          search (method) and post pass -> count
//   hist_splitter::segment        (start, end) of a segment, (-1, -1) outside
//   hist_splitter::release        frees everything
//
// Search methods: 0 gaps at valleys, 1 and 3 gaps at edges, 2 interval
// search (returns its own result, no pairing or post pass).  Post passes:
// 1 one best segmentation re-cut by width, 2 one segmentation per pair.
//
// A segmentation record is {k, start 1, end 1, ..., start k, end k} with
// inclusive profile positions, capacity + 1 entries, zero-filled.
//
// Notes
//   1. Run extraction skips the first position of a run that starts right
//      after another run, so the shared position of two touching pieces
//      belongs to neither.  Later stages are tuned to it; it is kept.
//   2. A profile whose sum is 0 gives 0 segmentations for every method and
//      post pass (the re-cut never divides by the zero total).
//   3. The valley walk treats positions outside the profile as "not lower",
//      and the edge walks stop at the profile's ends, so no walk reads past
//      either end.
//   4. Every array is a std::vector sized by what it really holds: post pass
//      2 after method 2 makes one segmentation per candidate whatever the
//      capacity says, and no record is written past its end.
//   5. Whether a width search finds a pair of cut positions is decided from
//      the range of possible widths (every integer in it is reachable), not by
//      trying every pair of positions.  The width loops of the re-cut and of
//      the interval search skip widths where nothing can fit (below 2, or past
//      twice the profile length); they cannot change the result there.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "imgproc/histogram_peaks.h"
#include "imgproc/imgproc_status.h"

namespace anpr {

constexpr int32_t splitter_valleys = 0;
constexpr int32_t splitter_edges = 1;
constexpr int32_t splitter_interval = 2;
constexpr int32_t splitter_edges_alt = 3;
constexpr int32_t splitter_recut = 1;
constexpr int32_t splitter_per_pair = 2;

struct hist_gap {
    int32_t start = -1;
    int32_t end = -1;
    int32_t spare1 = -1;
    int32_t spare2 = -1;
};

struct hist_pair {
    int32_t left = -1;   // gap index
    int32_t right = -1;  // gap index
    int32_t score = -1;
    int32_t spare = -1;
};

struct hist_candidate {
    int32_t start = 0;
    int32_t end = 0;
    int32_t score = 0;
    int32_t kind = 0;  // 0 normal, 1 narrow
};

struct hist_splitter {
    std::vector<std::vector<int32_t>> segmentations;
    int32_t segmentation_count = 0;
    int32_t min_value = -1;
    int32_t max_value = -1;
    int32_t value_range = 0;
    std::vector<int32_t> profile;
    std::vector<int64_t> cumulative;
    int32_t length = 0;
    int32_t capacity = 0;
    int32_t hill_count = 0;
    std::vector<profile_hill> hills;
    int32_t min_width = -1;
    int32_t max_width = -1;
    int32_t expected_width = -1;
    std::vector<hist_gap> gaps;
    int32_t gap_count = 0;
    std::vector<hist_pair> pairs;
    int32_t pair_count = 0;
    int32_t method = -1;
    int32_t post_pass = -1;

    // Returns n, or imgproc_bad_argument (null profile, n < 0 or n beyond
    // max_profile_length); a second call replaces the first.
    int32_t set_profile(const int32_t *values, int32_t n);
    int32_t split(int32_t min_w, int32_t max_w, int32_t expected_w);
    // Segment j of segmentation c; (-1, -1) when either is out of range.
    std::pair<int32_t, int32_t> segment(int32_t c, int32_t j) const;
    void release();

private:
    void find_gaps_at_valleys();
    void find_gaps_at_edges();
    int32_t edge(int32_t b, int32_t p, int32_t limit, int32_t d) const;
    void pair_gaps();
    void recut_by_width();
    void segmentation_per_pair();
    int32_t interval_search();
    void add_segmentation_from_labels(const std::vector<int32_t> &labels);
    int64_t unlabelled_mass(const std::vector<int32_t> &labels) const;
};

}  // namespace anpr
