// Histogram peaks, profile hills, their sorts, percentile cuts and the
// contrast stretches.
#include "imgproc/histogram_peaks.h"

#include <gtest/gtest.h>

#include <vector>

#include "imgproc/imgproc_status.h"

namespace anpr {
namespace {

// Expected hill: its inclusive start and end bins, the bin of its peak, the peak value and the
// area over the hill.
struct hill_want {
    int start, end, position, peak, area;
};

// In the first profile the hill runs from bin 1 to the zero at bin 5. Its peak is the later of the
// two 5s (bin 3), and its area is 2 + 5 + 5 + 3 + 0 = 15. In the second profile the dip to 2
// closes the first hill at bin 2. The negative entry neither splits its hill nor adds to the area:
// 2 + 3 = 5.
TEST(HistogramPeaks, HillsOfProfiles) {
    const struct {
        std::vector<int32_t> profile;
        std::vector<hill_want> hills;
    } cases[] = {
        {{0, 2, 5, 5, 3, 0, 4, 0}, {{1, 5, 3, 5, 15}, {6, 7, 6, 4, 4}}},
        {{1, 3, 2, 4, 1}, {{0, 2, 1, 3, 6}, {3, 4, 3, 4, 5}}},
        {{2, -5, 3}, {{0, 2, 2, 3, 5}}},                        // negative entries change nothing
        {{3, 3, 1, 1, 2}, {{0, 3, 1, 3, 8}, {4, 4, 4, 2, 2}}},  // equal values while falling stay
        {{0, 0, 0}, {}},
        {{}, {}},
    };
    for (const auto &c : cases) {
        // One more slot than entries, so the record count never limits these cases.
        std::vector<profile_hill> hills(c.profile.size() + 1);
        const int32_t n =
            split_profile_into_hills(c.profile.data(), hills.data(), static_cast<int32_t>(c.profile.size()),
                                     static_cast<int32_t>(hills.size()));
        ASSERT_EQ(n, static_cast<int32_t>(c.hills.size()));
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(hills[i].start, c.hills[i].start) << i;
            EXPECT_EQ(hills[i].end, c.hills[i].end) << i;
            EXPECT_EQ(hills[i].position, c.hills[i].position) << i;
            EXPECT_EQ(hills[i].peak_value, c.hills[i].peak) << i;
            EXPECT_EQ(hills[i].area, c.hills[i].area) << i;
        }
    }
}

TEST(HistogramPeaks, HillsStopAtTheCallersCapacity) {
    std::vector<int32_t> comb(40);
    for (size_t i = 0; i < comb.size(); ++i) comb[i] = i % 2 ? 0 : 5;  // 20 hills
    std::vector<profile_hill> three(3);
    // The comb holds twenty 5, 0 hills, but only three records are written, the third starting at
    // bin 4. A null record array is refused, and so is a length of 70000.
    EXPECT_EQ(split_profile_into_hills(comb.data(), three.data(), 40, 3), 3);
    EXPECT_EQ(three[2].start, 4);
    EXPECT_EQ(split_profile_into_hills(comb.data(), nullptr, 40, 3), imgproc_bad_argument);
    EXPECT_EQ(split_profile_into_hills(comb.data(), three.data(), 70000, 3), imgproc_bad_argument);
}

TEST(HistogramPeaks, PeaksOfABumpAndOfTwoBumps) {
    std::vector<int32_t> h(256, 0);
    for (int i = 50; i < 60; ++i) h[i] = 100;
    std::vector<histo_peak> peaks(100);
    // The ten bins of 100 make one peak with area 10 * 100 = 1000, positioned at the first bin of
    // the plateau.
    ASSERT_EQ(find_histogram_peaks(h.data(), peaks.data(), 256, 100), 1);
    EXPECT_EQ(peaks[0].start, 51);  // the first bin whose trailing mean rises
    EXPECT_EQ(peaks[0].end, 70);    // the trailing mean is back to 0
    EXPECT_EQ(peaks[0].position, 50);
    EXPECT_EQ(peaks[0].peak_value, 100);
    EXPECT_EQ(peaks[0].area, 1000);

    for (int i = 150; i < 170; ++i) h[i] = 300;
    ASSERT_EQ(find_histogram_peaks(h.data(), peaks.data(), 256, 100), 2);
    // Sorting by value puts the 20 bins of 300 (area 6000) first; sorting by position, which also
    // takes histo_peak records, restores ascending bins.
    sort_peaks_by_value(peaks.data(), 2);
    EXPECT_EQ(peaks[0].area, 6000);
    EXPECT_EQ(peaks[0].position, 150);
    EXPECT_EQ(peaks[1].area, 1000);
    sort_hills_by_position(peaks.data(), 2);
    EXPECT_EQ(peaks[0].position, 50);
}

TEST(HistogramPeaks, EdgesOfTheScan) {
    std::vector<int32_t> h(256, 0);
    for (int i = 246; i < 256; ++i) h[i] = 500;  // never scanned
    std::vector<histo_peak> peaks(100);
    EXPECT_EQ(find_histogram_peaks(h.data(), peaks.data(), 256, 100), 0);
    // A peak still rising at the last scanned bin is not counted.
    std::vector<int32_t> late(256, 0);
    for (int i = 230; i < 246; ++i) late[i] = 50;
    EXPECT_EQ(find_histogram_peaks(late.data(), peaks.data(), 256, 100), 0);
    EXPECT_EQ(find_histogram_peaks(late.data(), peaks.data(), 15, 100), 0);  // nothing to scan
}

TEST(HistogramPeaks, AlternatingMeansCannotOverrunTheRecords) {
    // h[i] - h[i - 10] alternates in sign, so the trailing mean goes up and
    // down at every bin and a peak closes every second bin.
    std::vector<int32_t> h(256, 1000);
    for (int i = 10; i < 256; ++i) h[i] = h[i - 10] + (i % 2 ? -40 : 40);
    std::vector<histo_peak> peaks(100);
    // With room for 100 records exactly 100 are written, and the larger array shows that more than
    // 100 exist, so the count stops at capacity.
    EXPECT_EQ(find_histogram_peaks(h.data(), peaks.data(), 256, 100), 100);
    std::vector<histo_peak> roomy(256);
    EXPECT_GT(find_histogram_peaks(h.data(), roomy.data(), 256, 256), 100);
}

TEST(HistogramPeaks, PercentileCuts) {
    std::vector<int32_t> h(256, 0);
    h[30] = 4, h[31] = 7, h[100] = 978, h[200] = 5, h[201] = 6;  // N = 1000
    int32_t lo = -1, hi = -1;
    // With no cut, the low cut is the first nonzero bin, 30, and the returned high cut is the last
    // one, 201. With 2 percent, 10 counts are cut from each end: from the top, 6 is within 10 and
    // 6 + 5 = 11 is not, so the high cut is 200.
    EXPECT_EQ(percentile_cuts(h.data(), 256, 0.0, 1000, &lo, &hi), 201);
    EXPECT_EQ(lo, 30);
    EXPECT_EQ(percentile_cuts(h.data(), 256, 2.0, 1000, &lo, &hi), 200);  // cut 10: 4 + 7 > 10 at 31
    EXPECT_EQ(lo, 31);
    std::vector<int32_t> empty(256, 0);
    // An empty histogram never meets either cut, so lo ends at 255 and hi at 0.
    percentile_cuts(empty.data(), 256, 0.0, 0, &lo, &hi);
    EXPECT_EQ(lo, 255);
    EXPECT_EQ(hi, 0);
    EXPECT_EQ(percentile_cuts(nullptr, 256, 0.0, 0, &lo, &hi), -1);
}

TEST(HistogramPeaks, Stretches) {
    std::vector<uint16_t> px = {20, 120, 220, 10, 250, 300};
    // The linear stretch maps 20..220 onto 0..255 and truncates: 120 gives 100 * 255 / 200 =
    // 127.5, so 127, and values outside the range clamp to 0 or 255.
    stretch_linear(px.data(), 1, 6, 20.0, 220.0);
    EXPECT_EQ(px, (std::vector<uint16_t>{0, 127, 255, 0, 255, 255}));

    std::vector<uint16_t> cl = {19, 20, 70, 120, 121};
    // The clamped stretch scales by 256 over the range: 70 gives 50 * 256 / 100 = 128.
    stretch_clamped(cl.data(), 1, 5, 20.0, 120.0);
    EXPECT_EQ(cl, (std::vector<uint16_t>{0, 0, 128, 255, 255}));  // 100 * 256 / 100 limited to 255

    std::vector<uint16_t> same = {5, 6, 7};
    stretch_linear(same.data(), 1, 3, 50.0, 50.0);
    stretch_clamped(same.data(), 1, 3, 50.0, 50.0);
    stretch_clamped(same.data(), 1, 3, 60.0, 50.0);
    EXPECT_EQ(same, (std::vector<uint16_t>{5, 6, 7}));
}

TEST(HistogramPeaks, AutoContrastStretch) {
    std::vector<uint16_t> flat(12, 77);
    std::vector<int32_t> h(256, 0);
    h[77] = 12;
    auto_contrast_stretch(flat.data(), 3, 4, 0.0, true, h.data(), 256);
    EXPECT_EQ(flat, std::vector<uint16_t>(12, 77));

    std::vector<uint16_t> two = {40, 40, 90, 65};
    std::vector<int32_t> h2(256, 0);
    h2[40] = 2, h2[90] = 1, h2[65] = 1;
    // The cuts here are 40 and 90, so 65 gives 25 * 255 / 50 = 127.5, truncated to 127.
    auto_contrast_stretch(two.data(), 2, 2, 0.0, true, h2.data(), 256);
    EXPECT_EQ(two, (std::vector<uint16_t>{0, 0, 255, 127}));
}

}  // namespace
}  // namespace anpr
