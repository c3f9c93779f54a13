// Character spacing analysis: width limits, the codes of the judgement and
// the rewrite of the positions (merged blobs, joined halves, grown and
// trimmed positions).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fit_support.h"
#include "reading/char_spacing.h"

using namespace anpr;

namespace {

// One character position as a test gives it: a column span, a widest-row width, a confidence, an
// own region index (-1 for none) and the indices of label-map regions attached to it.
struct pos {
    int x0, x1;
    int widest = -1;  // -1: x1 - x0 + 1
    int confidence = 90;
    int region = -1;
    std::vector<int32_t> attached = {};
};

// A reader with the given positions (rows 20..39) and, for growing, label-map
// regions 0..k-1 with the given column spans.
std::unique_ptr<plate_recognizer> reader_with(const std::vector<pos> &in,
                                              const std::vector<std::pair<int, int>> &regions = {}) {
    // Each call builds a fresh reader, so no test sees positions or lists left by another.
    auto r = std::make_unique<plate_recognizer>();
    r->slot = nullptr;
    // The reader keeps exactly the given positions, in the given order; chars is indexed directly,
    // so the input must fit its capacity.
    r->char_count = static_cast<int32_t>(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char_loc &c = r->chars[i];
        c.reset();
        c.x_min = in[i].x0;
        c.x_max = in[i].x1;
        c.y_min = 20;
        c.y_max = 39;
        // With the default, a span such as {28, 31} gets a widest row of 4, so width checks see
        // the box width.
        c.widest_row = in[i].widest >= 0 ? in[i].widest : in[i].x1 - in[i].x0 + 1;
        c.confidence = in[i].confidence;
        c.region_index = in[i].region;
        c.attached = in[i].attached;
        // Every position starts as a single-region character with the same pixel count, so only
        // spans, widest rows, confidences and regions differ between rows of a test.
        c.kind = char_loc_single;
        c.accepted_pixels = 50;
    }
    std::vector<region_item> items;
    for (size_t k = 0; k < regions.size(); ++k) {
        region_item it;
        it.index = static_cast<int32_t>(k);
        it.x0 = regions[k].first;
        it.x1 = regions[k].second;
        // Regions lie in rows 22..30, inside the positions' rows 20..39, so only their column
        // spans decide whether a position can grow over them.
        it.y0 = 22;
        it.y1 = 30;
        items.push_back(it);
    }
    // Without regions the label map is left as reset, so growing has nothing to take.
    if (!items.empty()) fit_fixtures::give_regions(r->labels, items);
    return r;
}

// The rows expect f1 to hold 1.35 up to height 15 and fall linearly to 1.225 at 50, and f2 to hold
// 2.35 up to 25 and fall to 1.725 at 50; at 32.5, f1 = 1.35 - 0.125 * 17.5 / 35 = 1.2875 and f2 =
// 2.35 - 0.625 * 7.5 / 25 = 2.1625.
TEST(SpacingWidthFactors, RampsWithHeight) {
    struct row {
        float h, f1, f2;
    };
    const row rows[] = {{10.0f, 1.35f, 2.35f},     {15.0f, 1.35f, 2.35f},   {25.0f, 1.31428f, 2.35f},
                        {32.5f, 1.2875f, 2.1625f}, {50.0f, 1.225f, 1.725f}, {60.0f, 1.225f, 1.725f}};
    for (const row &r : rows) {
        float f1, f2;
        spacing_width_factors(r.h, f1, f2);
        EXPECT_NEAR(f1, r.f1, 0.0001f) << r.h;
        EXPECT_NEAR(f2, r.f2, 0.0001f) << r.h;
    }
}

TEST(Clusters, MostPopulatedLargestSmallest) {
    value_clusters c;
    const int32_t v[] = {10, 10, 30, 30, 60};
    // Five values give three clusters: {10, 10}, {30, 30} and {60}.
    ASSERT_EQ(cluster_values(&c, v, 5), 3);
    // The clusters of 10 and 30 tie at two members; the flag decides the tie, giving the mean-30
    // cluster when true and the mean-10 cluster when false.
    EXPECT_EQ(c.mean[most_populated_cluster(c, true)], 30.0f);
    EXPECT_EQ(c.mean[most_populated_cluster(c, false)], 10.0f);
    EXPECT_EQ(c.mean[largest_mean_cluster(c)], 60.0f);
    EXPECT_EQ(c.mean[smallest_mean_cluster(c)], 10.0f);
    value_clusters none;
    // A cluster set with no clusters yields -1 from the lookups rather than an index.
    EXPECT_EQ(most_populated_cluster(none, true), -1);
    EXPECT_EQ(largest_mean_cluster(none), -1);
}

TEST(JudgeCharSpacing, FirstAndLastPositionsTooWide) {
    // Height 20: T1 = 1.3321 * 10, T2 = 2.35 * 10 (level plate, J = 10).
    struct row {
        std::string name;
        int first_width;
        bool last;
        int code;
        int edge;  // the trimmed edge
    };
    const row rows[] = {
        {"first, two characters wide", 24, false, spacing_too_wide, 0},
        {"first, above T1 below T2: trimmed to J", 18, false, spacing_trimmed, 7},
        {"last, above T1 below T2: trimmed to J", 18, true, spacing_trimmed, 100 + 10},
        {"first, just below T1", 13, false, spacing_keep, 0},
    };
    for (const row &r : rows) {
        std::vector<pos> in;
        // The judged position spans 0..w-1; six 10-wide positions follow at a pitch of 14, each 4
        // columns after the one before, e.g. 28..37, 42..51 for w = 24.
        if (!r.last) in.push_back({0, r.first_width - 1});
        for (int i = 0; i < 6; ++i) in.push_back({r.first_width + 4 + 14 * i, r.first_width + 13 + 14 * i});
        // For the last-position rows, six 10-wide positions at 0..79 come first and the judged one
        // starts at 100.
        if (r.last) {
            in.clear();
            for (int i = 0; i < 6; ++i) in.push_back({14 * i, 14 * i + 9});
            in.push_back({100, 100 + r.first_width - 1});
        }
        auto reader = reader_with(in);
        // The judgement writes codes and trims spans in these copies, not in the reader's own
        // positions.
        std::vector<char_loc> copies(reader->chars.begin(), reader->chars.begin() + 7);
        int32_t codes[7];
        const bool any = judge_char_spacing(*reader, copies.data(), codes, 7, 0.0f, false);
        // Width 24 exceeds T2 = 23.5 and width 18 lies between T1 = 13.32 and T2; 13 stays just
        // below T1.
        const int k = r.last ? 6 : 0;
        EXPECT_EQ(codes[k], r.code) << r.name;
        // The other six positions keep their spans, so the return value is true exactly when the
        // judged position gets a code other than keep.
        EXPECT_EQ(any, r.code != spacing_keep) << r.name;
        if (r.code == spacing_trimmed) {
            // Trimming keeps the edge facing the neighbours and moves the outer edge to J = 10
            // columns from it: 0..17 becomes 7..17, and 100..117 becomes 100..110.
            EXPECT_EQ(r.last ? copies[k].x_max : copies[k].x_min, r.edge) << r.name;
        }
    }
}

TEST(JudgeCharSpacing, CountsOutsideOneToTwelveAndSingleWidthClusters) {
    std::vector<pos> wide(13, pos{0, 9});
    for (int i = 0; i < 13; ++i) wide[i] = {14 * i, 14 * i + 9};
    wide[3].widest = 30;  // would be too wide
    auto reader = reader_with(wide);
    std::vector<char_loc> copies(reader->chars.begin(), reader->chars.begin() + 13);
    int32_t codes[13];
    // Thirteen positions lie outside the accepted count of one to twelve, so no code is set
    // despite the 30-wide row of position 3.
    EXPECT_FALSE(judge_char_spacing(*reader, copies.data(), codes, 13, 0.0f, true));
    EXPECT_FALSE(judge_char_spacing(*reader, copies.data(), codes, 0, 0.0f, true));
    // Analysis returns the count unchanged and leaves position 3 a single-region character.
    EXPECT_EQ(analyse_char_spacing(*reader), 13);
    EXPECT_EQ(reader->chars[3].kind, char_loc_single);

    // One width cluster: nothing changes, however small some gaps are.
    auto same = reader_with({{0, 9}, {11, 20}, {30, 39}, {41, 50}, {60, 69}});
    // All five widths are 10, so the single width cluster leaves even the 1-column gaps (9 to 11,
    // 39 to 41) as they are.
    EXPECT_EQ(analyse_char_spacing(*same), 5);
    EXPECT_EQ(same->chars[0].x_max, 9);
    EXPECT_EQ(same->lists.count[list_joined], 0);
}

TEST(AnalyseCharSpacing, RewritesPositionsFromTheCodes) {
    struct out {
        int x0, x1, kind, confidence, region;
    };
    struct row {
        std::string name;
        std::vector<pos> in;
        std::vector<std::pair<int, int>> regions;
        std::vector<out> expected;
        std::vector<int> list3;
    };
    const row rows[] = {
        {"a merged pair in the middle: one blob of two characters",
         {{0, 9, -1, 90, 0},
          {14, 23, -1, 90, 1},
          {28, 48, -1, 90, 2},
          {52, 61, -1, 90, 3},
          {66, 75, -1, 90, 4}},
         {},
         {{0, 9, 1, 90, 0}, {14, 23, 1, 90, 1}, {28, 48, 4, 81, -1}, {52, 61, 1, 90, 3}, {66, 75, 1, 90, 4}},
         {}},
        {"two broken characters joined, each from its two halves",
         {{0, 9, -1, 90, 0},
          {14, 23, -1, 90, 1},
          {28, 32, -1, 90, 2},
          {34, 38, -1, 90, 3},
          {42, 51, -1, 90, 4},
          {56, 60, -1, 90, 5},
          {62, 66, -1, 90, 6},
          {70, 79, -1, 90, 7}},
         {},
         {{0, 9, 1, 90, 0},
          {14, 23, 1, 90, 1},
          {28, 38, 3, 60, -1},
          {42, 51, 1, 90, 4},
          {56, 66, 3, 60, -1},
          {70, 79, 1, 90, 7}},
         {2, 3, 5, 6}},
        {"a narrow position grows by the piece attached to its right",
         {{0, 9, -1, 90, 10},
          {14, 23, -1, 90, 11},
          {28, 31, -1, 90, 12, {0}},
          {42, 51, -1, 90, 13},
          {56, 65, -1, 90, 14},
          {70, 79, -1, 90, 15}},
         {{33, 36}},
         {{0, 9, 1, 90, 10},
          {14, 23, 1, 90, 11},
          {28, 36, 3, 90, -1},
          {42, 51, 1, 90, 13},
          {56, 65, 1, 90, 14},
          {70, 79, 1, 90, 15}},
         {12, 0}},
        {"the last position grows without a limit on its right",
         {{0, 9, -1, 90, 10},
          {14, 23, -1, 90, 11},
          {28, 37, -1, 90, 12},
          {45, 54, -1, 90, 13},
          {59, 68, -1, 90, 14},
          {73, 76, -1, 90, 15, {0, 1}}},
         {{70, 75}, {78, 81}},  // the first does not reach right of the position
         {{0, 9, 1, 90, 10},
          {14, 23, 1, 90, 11},
          {28, 37, 1, 90, 12},
          {45, 54, 1, 90, 13},
          {59, 68, 1, 90, 14},
          {73, 81, 3, 90, -1}},
         {15, 0, 1}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        auto reader = reader_with(r.in, r.regions);
        // The return value is the new count: 8 positions drop to 6 when two pairs of halves become
        // one position each.
        EXPECT_EQ(analyse_char_spacing(*reader), static_cast<int32_t>(r.expected.size()));
        ASSERT_EQ(reader->char_count, static_cast<int32_t>(r.expected.size()));
        for (size_t i = 0; i < r.expected.size(); ++i) {
            const char_loc &c = reader->chars[i];
            // In the first row the 21-wide blob keeps its span, drops its own region to -1 and its
            // confidence from 90 to 81; in the second each 5-wide pair of halves becomes one span,
            // e.g. 28..32 and 34..38 become 28..38 with confidence 60.
            EXPECT_EQ(c.x_min, r.expected[i].x0) << i;
            EXPECT_EQ(c.x_max, r.expected[i].x1) << i;
            EXPECT_EQ(c.kind, r.expected[i].kind) << i;
            EXPECT_EQ(c.confidence, r.expected[i].confidence) << i;
            EXPECT_EQ(c.region_index, r.expected[i].region) << i;
        }
        // The joined list receives the regions involved: both halves of each joined pair, or a
        // grown position's own region followed by its attached regions.
        EXPECT_EQ(reader->lists.count[list_joined], static_cast<int32_t>(r.list3.size()));
        for (int region : r.list3)
            EXPECT_TRUE(index_list_contains(reader->lists, region, list_joined)) << region;
    }
}

// A joined pair takes the right edge of its second half and keeps the rows of
// its first: the halves of a broken character are side by side, and a second
// half hanging lower (a stroke's foot) does not stretch the character.
TEST(AnalyseCharSpacing, AJoinedPairKeepsTheRowsOfItsFirstHalf) {
    auto reader = reader_with({{0, 9, -1, 90, 0},
                               {14, 23, -1, 90, 1},
                               {28, 32, -1, 90, 2},
                               {34, 38, -1, 90, 3},
                               {42, 51, -1, 90, 4},
                               {56, 60, -1, 90, 5},
                               {62, 66, -1, 90, 6},
                               {70, 79, -1, 90, 7}});
    // The second half of each broken character is moved down to rows 26..45.
    for (int i : {3, 6}) {
        reader->chars[i].y_min = 26;
        reader->chars[i].y_max = 45;
    }
    ASSERT_EQ(analyse_char_spacing(*reader), 6);
    // After the two joins the positions shift down, so the joined pairs sit at indices 2 and 4.
    for (int i : {2, 4}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reader->chars[i].kind, char_loc_assembled);
        EXPECT_EQ(reader->chars[i].y_min, 20);
        EXPECT_EQ(reader->chars[i].y_max, 39);
    }
}
}  // namespace

namespace {

// A two-line plate's positions sit in one table ordered by left edge across
// both lines (two letters over five digits, the narrow "1" under the second
// letter): judged as one row, the letter and the digit under it read as a
// character broken in two and were joined two lines high.  Each line is
// judged on its own.
TEST(CharSpacing, EachTextLineIsJudgedOnItsOwn) {
    struct place {
        int x0, x1, y0, y1, line;
    };
    const place places[] = {{169, 181, 200, 224, 1}, {183, 196, 200, 224, 1}, {187, 199, 168, 192, 0},
                            {202, 207, 199, 224, 1}, {203, 215, 167, 192, 0}, {213, 226, 199, 223, 1},
                            {229, 241, 199, 223, 1}};
    std::vector<pos> in;
    for (const place &p : places) in.push_back({p.x0, p.x1});
    auto r = reader_with(in);
    for (size_t i = 0; i < in.size(); ++i) {
        r->chars[i].y_min = places[i].y0;
        r->chars[i].y_max = places[i].y1;
        r->chars[i].line_index = places[i].line;
    }
    analyse_char_spacing(*r);
    ASSERT_EQ(r->char_count, 7);
    for (int32_t i = 0; i < r->char_count; ++i) {
        const char_loc &c = r->chars[i];
        // No kept position may reach both row 196 and row 195, which only a position built from
        // both lines could.
        EXPECT_TRUE(c.y_max < 196 || c.y_min > 195) << "position " << i << " spans both lines";
    }
}

}  // namespace
