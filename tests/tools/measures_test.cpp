// Tests of anpr-eval's measures: edit distance, character accuracy, the text
// key of a plate, box overlap, boxes from edges and centre, percentiles.

#include "measures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

using namespace anpr::eval;

// Each case is checked in both argument orders. For DC321BA against AB123CD only the middle 2
// lines up, so six substitutions give 6.
TEST(Measures, EditDistance) {
    struct edit_case {
        const char *a;
        const char *b;
        size_t distance;
    } cases[] = {
        {"", "", 0},
        {"AB123CD", "", 7},
        {"", "AB", 2},
        {"AB123CD", "AB123CD", 0},
        {"AB123CD", "AB128CD", 1},
        {"AB123CD", "B123CD", 1},
        {"AB123CD", "AB1234CD", 1},
        {"KITTEN", "SITTING", 3},
        {"AB123CD", "DC321BA", 6},
    };
    for (const edit_case &c : cases) {
        EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(edit_distance(c.b, c.a), c.distance) << "symmetric: " << c.a << " / " << c.b;
    }
}

// The expected values fit 1 − distance / length of the second text, clamped at 0: one substitution
// in seven gives 6/7, and 18 edits against a 3-character text would be −5, so it gives 0. Two
// empty texts give 1.0 rather than a division by zero.
TEST(Measures, CharAccuracy) {
    EXPECT_DOUBLE_EQ(char_accuracy("AB123CD", "AB123CD"), 1.0);
    EXPECT_DOUBLE_EQ(char_accuracy("AB128CD", "AB123CD"), 6.0 / 7.0);
    EXPECT_DOUBLE_EQ(char_accuracy("", "AB123CD"), 0.0);
    EXPECT_DOUBLE_EQ(char_accuracy("XXXXXXXXXXXXXXXXXX", "AB1"), 0.0) << "clamped, never negative";
    EXPECT_DOUBLE_EQ(char_accuracy("", ""), 1.0);
}

// The key upper-cases and drops spaces, tabs and hyphens but keeps other characters such as '*'.
TEST(Measures, PlateTextKey) {
    EXPECT_EQ(plate_text_key("ab 123-cd"), "AB123CD");
    EXPECT_EQ(plate_text_key("ZA\t151 YM"), "ZA151YM");
    EXPECT_EQ(plate_text_key("AB*23CD"), "AB*23CD") << "an unread character stays a wrong one";
}

// A shift of 5 leaves a 5 × 10 overlap of 50 in a union of 100 + 100 − 50 = 150. Boxes at INT_MAX
// − 5 with width 10 have a right edge past INT_MAX, so int edge sums would overflow.
TEST(Measures, IntersectionOverUnion) {
    const int big = INT_MAX - 5;
    struct iou_case {
        box a, b;
        double iou;
    } cases[] = {
        {{0, 0, 10, 10}, {0, 0, 10, 10}, 1.0},
        {{0, 0, 10, 10}, {5, 0, 10, 10}, 50.0 / 150.0},
        {{0, 0, 10, 10}, {0, 0, 5, 10}, 0.5},
        {{0, 0, 10, 10}, {10, 0, 10, 10}, 0.0},  // touching edges share no pixel
        {{0, 0, 10, 10}, {50, 50, 5, 5}, 0.0},
        {{0, 0, 0, 10}, {0, 0, 10, 10}, 0.0},           // empty box
        {{big, big, 10, 10}, {big, big, 10, 10}, 1.0},  // no overflow near INT_MAX
    };
    for (const iou_case &c : cases) {
        EXPECT_NEAR(intersection_over_union(c.a, c.b), c.iou, 1e-12);
        EXPECT_NEAR(intersection_over_union(c.b, c.a), c.iou, 1e-12);
    }
}

TEST(Measures, BoxFromEdgesAndCentre) {
    // Inclusive edges add one: w = 19 − 10 + 1 = 10 and h = 24 − 20 + 1 = 5.
    box b = box_from_edges(10, 20, 19, 24);  // inclusive edges
    EXPECT_EQ(b.x, 10);
    EXPECT_EQ(b.y, 20);
    EXPECT_EQ(b.w, 10);
    EXPECT_EQ(b.h, 5);
    EXPECT_EQ(box_from_edges(-1, -1, -1, -1).w, 0) << "the unset rectangle is empty";
    EXPECT_EQ(box_from_edges(19, 20, 10, 24).w, 0) << "reversed edges give an empty box";

    // The label spans x 100 to 150 and y 100 to 120; only the other box's centre is tested, so a
    // box larger than the label can still count.
    const box label{100, 100, 50, 20};
    EXPECT_TRUE(centre_inside({110, 105, 20, 10}, label));
    EXPECT_TRUE(centre_inside({60, 90, 100, 40}, label)) << "a larger box centred on the label";
    EXPECT_FALSE(centre_inside({140, 105, 40, 10}, label)) << "centre at x 160, past the right edge";
    EXPECT_FALSE(centre_inside({}, label));
}

// The expected values fit linear interpolation over the sorted values at rank p/100 × (n − 1): for
// 1, 2, 3, 4 at 95 the rank is 2.85, giving 3 + 0.85 × (4 − 3) = 3.85. An empty input gives NaN.
TEST(Measures, Percentile) {
    EXPECT_TRUE(std::isnan(percentile({}, 50)));
    EXPECT_DOUBLE_EQ(percentile({7}, 95), 7);
    EXPECT_DOUBLE_EQ(percentile({3, 1, 2}, 50), 2) << "input need not be sorted";
    EXPECT_DOUBLE_EQ(percentile({4, 1, 3, 2}, 50), 2.5);
    EXPECT_DOUBLE_EQ(percentile({4, 1, 3, 2}, 95), 3.85);
    EXPECT_DOUBLE_EQ(percentile({4, 1, 3, 2}, 0), 1);
    EXPECT_DOUBLE_EQ(percentile({4, 1, 3, 2}, 100), 4);
}

}  // namespace
