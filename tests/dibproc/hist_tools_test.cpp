// Histogram tools: derivative, smoothing (32 and 64 bits), statistics,
// thresholding, peaks and valleys, value frequencies, two-level runs and
// the text file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "case_names.h"
#include "pixel_fixtures.h"

using pixel_fixtures::take;

namespace {

using ints = std::vector<int32_t>;

// Each entry becomes itself minus the original previous entry, and the first entry is kept: {3, 5,
// 4} -> {3, 2, -1}. Rasterizing with threshold 5 maps 5, 6 and 100 to the high value 7 and -9 to
// -1, so the threshold itself counts as high.
TEST(Shape, DerivativeAndRasterize) {
    ints h{3, 5, 4};
    TDIB::DerivateHist(h.data(), 3);
    EXPECT_EQ(h, (ints{3, 2, -1}));
    ints r{5, 6, -9, 100};
    TDIB::RasterizeHist(r.data(), 4, 5, -1, 7);
    EXPECT_EQ(r, (ints{-1, 7, -1, 7}));
}

// Only the inner entries 1..n-2 are averaged, with truncation. For g with half 1: entry 0 averages
// entry 1 alone (3), entry 1 averages 1..2 ((3 + 6) / 2 = 4), entry 2 averages 1..3 (6), entry 3
// averages 2..3 (7), and entry 4 averages entry 3 (9).
TEST(Smoothing, BoxLeavesTheEndsOutOfEveryAverage) {
    ints h{10, 0, 0, 0, 10};
    TDIB::SmoothHist(h.data(), 5, 3);
    EXPECT_EQ(h, (ints{0, 0, 0, 0, 0}));
    ints g{0, 3, 6, 9, 0};
    TDIB::SmoothHist(g.data(), 5, 1);  // sizes below 2 act as 2 (half 1)
    EXPECT_EQ(g, (ints{3, 4, 6, 7, 9}));
    ints tiny{4, 8};
    TDIB::SmoothHist(tiny.data(), 2, 5);  // no usable entry at all
    EXPECT_EQ(tiny, (ints{0, 0}));
}

// The weights are 1, 3, 5, 7, 9, 7, 5, 3, 1, which sum to 41, so a spike of 41 spreads into
// exactly those weights. At entry 0 only five weights fall inside, and dividing by their sum 25
// gives 25 x 9 / 25 = 9.
TEST(Smoothing, GaussianRenormalisesAtTheEnds) {
    ints h(20, 0);
    h[10] = 41;
    TDIB::SmoothHistGaussian(h.data(), 20);
    EXPECT_EQ(ints(h.begin() + 6, h.begin() + 15), (ints{1, 3, 5, 7, 9, 7, 5, 3, 1}));
    ints edge{25, 0, 0, 0, 0, 0};
    TDIB::SmoothHistGaussian(edge.data(), 6);  // weights 9+7+5+3+1 = 25 at entry 0
    EXPECT_EQ(edge[0], 9);
}

TEST(Smoothing, SixtyFourBitOverloadsKeepLargeValues) {
    // 2^40 does not fit in 32 bits. Constant stretches must stay constant. INT64_MAX / 2 times the
    // weight sum overflows 64 bits, and that must throw rather than wrap.
    const int64_t big = int64_t(1) << 40;
    std::vector<int64_t> box{0, big, big, big, 0};
    TDIB::SmoothHist(box.data(), 5, 3);
    EXPECT_EQ(box[2], big);
    std::vector<int64_t> g(20, big);
    TDIB::SmoothHistGaussian(g.data(), 20);
    EXPECT_EQ(g[0], big);
    EXPECT_EQ(g[10], big);
    std::vector<int64_t> huge(3, INT64_MAX / 2);
    EXPECT_THROW(TDIB::SmoothHistGaussian(huge.data(), 3), EDIBError);
}

// A spike of 41 at level 100 yields 9 at its centre and 3 three levels away. Levels 0 and 255 are
// written as 0.
TEST(Smoothing, GreyHistogramUsesOnlyInnerLevelsAndRounds) {
    THistoValues h{};
    h[0] = 1000;  // never enters a sum
    h[100] = 41;
    h[255] = 1000;
    TDIB::SmoothHistoGaussian(h);
    EXPECT_EQ(h[100], 9);
    EXPECT_EQ(h[97], 3);
    EXPECT_EQ(h[0], 0);
    EXPECT_EQ(h[255], 0);
    THistoValues half{};
    half[1] = 1;  // level 0 sees 1 x 3 / (3 + 5 + 7 + 9) = 0.125 -> 0; level 1: 9 / 34 -> 0
    half[2] = 2;  // level 1: (9 + 14) / 34 = 0.68 -> 1
    TDIB::SmoothHistoGaussian(half);
    EXPECT_EQ(half[1], 1);
}

// FindHistMedValue is a mean truncated toward zero: the sum -2 over 4 gives 0, and 6 over 3 gives
// 2. Each of the three finders must reject size 0 with the same message, and a null array must
// throw.
TEST(Statistics, MeanMaxMinAndSizeChecks) {
    const ints h{-3, 7, 2, -8};
    EXPECT_EQ(TDIB::FindHistMedValue(h.data(), 4), -0);  // -2 / 4 truncates to 0
    EXPECT_EQ(TDIB::FindHistMedValue(h.data(), 3), 2);
    EXPECT_EQ(TDIB::FindHistMaxValue(h.data(), 4), 7);
    EXPECT_EQ(TDIB::FindHistMinValue(h.data(), 4), -8);
    for (auto f : {&TDIB::FindHistMedValue, &TDIB::FindHistMaxValue, &TDIB::FindHistMinValue}) {
        try {
            f(h.data(), 0);
            ADD_FAILURE() << "no exception";
        } catch (const EDIBError &e) {
            EXPECT_STREQ(e.what(), "Invalid histo size");
        }
    }
    EXPECT_THROW(TDIB::FindHistMaxValue(nullptr, 3), EDIBError);
}

struct marks_case {
    const char *name;
    ints hist;
    bool global_only;
    ints marks;
};

// Lets gtest print a failing case with its name, histogram and expected marks.
void PrintTo(const marks_case &c, std::ostream *os) {
    *os << c.name << ": histogram " << testing::PrintToString(c.hist)
        << (c.global_only ? ", global only" : "") << ", marks " << testing::PrintToString(c.marks);
}

class PeaksAndValleys : public ::testing::TestWithParam<marks_case> {};

// The call allocates marks, one per entry: 1 for a peak, -1 for a valley, 0 otherwise.
TEST_P(PeaksAndValleys, MarksAlternate) {
    const marks_case &c = GetParam();
    PIntArray marks = nullptr;
    TDIB::FindHistPicksAndValley(c.hist.data(), int32_t(c.hist.size()), marks, c.global_only);
    EXPECT_EQ(take(marks, int32_t(c.hist.size())), c.marks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PeaksAndValleys,
    ::testing::Values(
        marks_case{"two_humps", {0, 1, 5, 1, 0, 1, 5, 1, 0}, false, {-1, 0, 1, 0, -1, 0, 1, 0, -1}},
        // Distance-2 neighbours are not strictly lower or higher.
        marks_case{"zigzag", {0, 5, 0, 5, 0}, false, {0, 0, 0, 0, 0}},
        marks_case{"too_short", {0, 9, 0}, false, {0, 0, 0}},
        // The end valley 7 lies above the mean 4: without GlobalOnly it stays, with it it goes.
        marks_case{"local_end", {0, 1, 9, 1, 0, 1, 9, 8, 7}, false, {-1, 0, 1, 0, -1, 0, 1, 0, -1}},
        marks_case{"global_only", {0, 1, 9, 1, 0, 1, 9, 8, 7}, true, {-1, 0, 1, 0, -1, 0, 1, 0, 0}},
        // Equal neighbouring valleys keep the later one.
        marks_case{"flat_feet", {0, 0, 6, 6, 5, 6, 6, 0, 0}, false, {0, -1, 1, 0, -1, 0, 1, 0, -1}}),
    anpr_test::named_case());

// count is the largest value plus one (3 for a maximum of 2), and f[v] counts the entries equal to
// v: one 0, no 1, two 2s. A negative entry throws and leaves f null. INT32_MAX would need
// INT32_MAX + 1 slots, so it must throw.
TEST(Values, FrequenciesAndTheirLimits) {
    const ints h{2, 0, 2};
    PIntArray f = nullptr;
    int32_t count = 0;
    TDIB::HistoFrequencies(h.data(), 3, f, count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(take(f, count), (ints{1, 0, 2}));
    const ints negative{1, -1};
    f = nullptr;
    try {
        TDIB::HistoFrequencies(negative.data(), 2, f, count);
        ADD_FAILURE() << "no exception";
    } catch (const EDIBError &e) {
        EXPECT_STREQ(e.what(), "Invalid negative histo value !");
    }
    EXPECT_EQ(f, nullptr);
    const ints huge{INT32_MAX};
    EXPECT_THROW(TDIB::HistoFrequencies(huge.data(), 1, f, count), EDIBError);
}

// The output lists runs of equal values: zero runs are stored as negative lengths and nonzero runs
// as positive, so {0,0,1,1,1,0} -> -2, 3, -1 and {7,7,3} -> 2, 1. Empty input gives length 0 and a
// null array, and a negative size throws.
TEST(Values, QuantizeBiLevelRuns) {
    const ints h{0, 0, 1, 1, 1, 0};
    PIntArray out = nullptr;
    int32_t len = -1;
    TDIB::QuantizeBiLevelHist(h.data(), 6, out, len);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(take(out, len), (ints{-2, 3, -1}));
    const ints mixed{7, 7, 3};
    TDIB::QuantizeBiLevelHist(mixed.data(), 3, out, len);
    EXPECT_EQ(take(out, len), (ints{2, 1}));
    TDIB::QuantizeBiLevelHist(nullptr, 0, out, len);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_THROW(TDIB::QuantizeBiLevelHist(h.data(), -1, out, len), EDIBError);
}

TEST(Files, SaveHistWritesOneLinePerEntryAndFreeHistClears) {
    const std::string path = ::testing::TempDir() + "dp2_hist.txt";
    const ints h{12, -3, 0};
    TDIB::SaveHist(h.data(), 3, path);
    // The file is read in binary mode so the CR LF endings written after each decimal entry are
    // compared unchanged. A path in a missing directory must throw.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "12\r\n-3\r\n0\r\n");
    std::remove(path.c_str());
    EXPECT_THROW(TDIB::SaveHist(h.data(), 3, "/nonexistent-dir/x/h.txt"), EDIBError);

    PIntArray a = nullptr;
    TDIB::FindHistPicksAndValley(h.data(), 3, a, false);
    ASSERT_NE(a, nullptr);
    // FreeHist sets the pointer to null, so calling it again on null is accepted.
    TDIB::FreeHist(a);
    EXPECT_EQ(a, nullptr);
    TDIB::FreeHist(a);  // freeing nothing is harmless
}

}  // namespace
