// Tests of the projection-profile splitter: loading, valleys and the
// segmentations they give, strict interval widths, touching pieces, and
// profiles with nothing to split.

#include "imgproc/profile_splitter.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace anpr {
namespace {

using segments = std::vector<std::pair<int, int>>;

// Segments of segmentation c are read in order of j until the first one starts at -1.
segments segments_of(const hist_splitter &s, int c) {
    segments out;
    for (int j = 0;; ++j) {
        const auto seg = s.segment(c, j);
        if (seg.first == -1) return out;
        out.push_back(seg);
    }
}

int run_split(hist_splitter &s, const std::vector<int> &profile, int method, int post, int min_w, int max_w,
              int exp_w) {
    // Loading returns the number of entries taken, and that must equal the full length.
    EXPECT_EQ(s.set_profile(profile.data(), int(profile.size())), int(profile.size()));
    s.method = method;
    s.post_pass = post;
    return s.split(min_w, max_w, exp_w);
}

// Negatives are clamped to 0 before the int64 prefix sums are taken. value_range is max - min + 1,
// here 5 - 0 + 1 = 6. A null pointer, a negative length or one above max_profile_length is refused
// with imgproc_bad_argument.
TEST(HistSplitter, LoadingClampsNegativesAndSums) {
    hist_splitter s;
    const int p[] = {3, -2, 5, 0};
    ASSERT_EQ(s.set_profile(p, 4), 4);
    EXPECT_EQ(s.profile, (std::vector<int32_t>{3, 0, 5, 0}));
    EXPECT_EQ(s.cumulative, (std::vector<int64_t>{3, 3, 8, 8}));
    EXPECT_EQ(s.min_value, 0);
    EXPECT_EQ(s.max_value, 5);
    EXPECT_EQ(s.value_range, 6);
    EXPECT_EQ(s.capacity, 12);
    EXPECT_EQ(s.set_profile(nullptr, 3), imgproc_bad_argument);
    EXPECT_EQ(s.set_profile(p, -1), imgproc_bad_argument);
    EXPECT_EQ(s.set_profile(p, max_profile_length + 1), imgproc_bad_argument);
}

TEST(HistSplitter, ValleysPairsAndOneSegmentationPerPair) {
    // Hills [1..4] (top 2) and [5..8] (top 6); gaps [0,1], [4,5], [8,8].
    const std::vector<int> p = {0, 3, 6, 3, 1, 4, 7, 4, 0};
    hist_splitter s;
    // Each pair of gaps gives one single-piece segmentation, running from the first gap's end to
    // the second gap's start: (0,1) gives [1,4], (0,2) gives [1,8] and (1,2) gives [5,8]. Three
    // gaps make three pairs.
    ASSERT_EQ(run_split(s, p, splitter_valleys, splitter_per_pair, 2, 8, 4), 3);
    ASSERT_EQ(s.gap_count, 3);
    EXPECT_EQ((std::pair{s.gaps[1].start, s.gaps[1].end}), (std::pair{4, 5}));
    EXPECT_EQ(segments_of(s, 0), (segments{{1, 4}}));
    EXPECT_EQ(segments_of(s, 1), (segments{{1, 8}}));
    EXPECT_EQ(segments_of(s, 2), (segments{{5, 8}}));
    // An index past the last segmentation gives the pair (-1, -1).
    EXPECT_EQ(s.segment(3, 0), (std::pair{-1, -1}));
    // The re-cut weighs pair scores against the mass left out; here one
    // piece over both hills (width 8) beats every split.
    hist_splitter r;
    ASSERT_EQ(run_split(r, p, splitter_valleys, splitter_recut, 2, 8, 4), 1);
    EXPECT_EQ(segments_of(r, 0), (segments{{1, 7}}));
}

// Width is counted foot to foot, both feet included, and must lie strictly between min_w 4 and
// max_w 10.
TEST(HistSplitter, IntervalWidthsAreStrict) {
    struct row {
        std::vector<int> profile;
        int want;
    };
    const row table[] = {
        {{0, 0, 9, 5, 0, 0, 0, 0}, 0},              // feet 1 and 4: width 4 is not > 4
        {{0, 0, 5, 9, 5, 0, 0, 0}, 1},              // feet 1 and 5: width 5
        {{0, 5, 6, 7, 8, 9, 8, 7, 6, 5, 0, 0}, 0},  // feet 0 and 10: width 11 is not < 10
    };
    for (const row &r : table) {
        hist_splitter s;
        EXPECT_EQ(run_split(s, r.profile, splitter_interval, splitter_per_pair, 4, 10, 5), r.want);
    }
}

TEST(HistSplitter, IntervalPerCandidateVersusBestCombination) {
    // Three hills of different mass, each five wide from foot to foot.
    const std::vector<int> p = {0, 4, 9, 4, 0, 0, 8, 20, 8, 0, 0, 6, 14, 6, 0, 0};
    hist_splitter each;
    // Per-candidate results are ordered by mass: 36 for [5,9], 26 for [10,14] and 17 for [0,4].
    ASSERT_EQ(run_split(each, p, splitter_interval, splitter_per_pair, 3, 8, 5), 3);
    EXPECT_EQ(segments_of(each, 0), (segments{{5, 9}}));  // heaviest first
    EXPECT_EQ(segments_of(each, 1), (segments{{10, 14}}));
    EXPECT_EQ(segments_of(each, 2), (segments{{0, 4}}));
    hist_splitter best;
    ASSERT_EQ(run_split(best, p, splitter_interval, splitter_recut, 3, 8, 5), 1);
    // The combination keeps all three hills in one segmentation, and the second and third pieces
    // each begin one position later than their per-candidate start.
    EXPECT_EQ(segments_of(best, 0), (segments{{0, 4}, {6, 9}, {11, 14}}));  // shared positions dropped
}

TEST(HistSplitter, TouchingPiecesLoseTheSharedPositionOnTheSecond) {
    // Candidates [3,9] and [9,15] share position 9; the heavier is placed first.
    struct row {
        std::vector<int> profile;
        segments want;
    };
    const row table[] = {
        {{0, 0, 0, 0, 5, 8, 9, 8, 5, 2, 5, 8, 9, 8, 5, 0, 0}, {{3, 8}, {10, 15}}},
        {{0, 0, 0, 0, 5, 8, 9, 8, 5, 2, 6, 10, 12, 10, 6, 0, 0}, {{3, 9}, {11, 15}}},
    };
    // Where the right hill is heavier, as in the second row, the left piece keeps position 9 and
    // the right piece starts at 11.
    for (const row &r : table) {
        hist_splitter s;
        ASSERT_EQ(run_split(s, r.profile, splitter_interval, splitter_recut, 4, 10, 7), 1);
        EXPECT_EQ(segments_of(s, 0), r.want);
    }
}

// A profile that is flat at zero and then rises at 1 yields [0,1] as its first gap.
TEST(HistSplitter, RisingEdgeAtAFlatStart) {
    hist_splitter s;
    run_split(s, {0, 5, 5, 0, 0, 0}, splitter_edges, 0, 1, 5, 2);
    ASSERT_GE(s.gap_count, 1);
    EXPECT_EQ((std::pair{s.gaps[0].start, s.gaps[0].end}), (std::pair{0, 1}));
}

TEST(HistSplitter, NothingToSplitGivesNoSegmentation) {
    // An all-negative profile clamps to all zeros, so all three profiles are flat or empty. Each
    // of them gives 0 for every method from 0 to 4 and every post pass from 0 to 2.
    const std::vector<std::vector<int>> profiles = {std::vector<int>(20, 0), {}, {-3, -1, -7}};
    for (const auto &p : profiles) {
        for (int method = 0; method <= 4; ++method) {
            for (int post = 0; post <= 2; ++post) {
                hist_splitter s;
                EXPECT_EQ(run_split(s, p, method, post, 2, 8, 4), 0)
                    << "n=" << p.size() << " method " << method << " post " << post;
                EXPECT_EQ(s.segment(0, 0), (std::pair{-1, -1}));
            }
        }
    }
    hist_splitter unloaded;
    // A splitter with no profile loaded also gives 0.
    EXPECT_EQ(unloaded.split(2, 8, 4), 0);
}

TEST(HistSplitter, ExtremeWidthsStayBounded) {
    const std::vector<int> p = {0, 3, 6, 3, 1, 4, 7, 4, 0, 2, 9, 2, 0};
    for (int method : {0, 1, 2}) {
        // The widths tried are the int32 extremes, a reversed range (8, 2) and zero, all with an
        // expected width of 0. Each run must still return either 0 or 1 segmentations.
        for (auto [lo, hi] : {std::pair{INT32_MIN, INT32_MAX}, std::pair{8, 2}, std::pair{0, 0}}) {
            hist_splitter s;
            const int n = run_split(s, p, method, splitter_recut, lo, hi, 0);
            EXPECT_GE(n, 0);
            EXPECT_LE(n, 1);
        }
    }
}

}  // namespace
}  // namespace anpr
