// The digit-group test of round signs and localisation.
#include "detect/digit_group.h"

#include <gtest/gtest.h>

#include <vector>

#include "detect/detect_support.h"

using anpr_test::make_item;

namespace {

// Inclusive corners, passed to make_item as they stand.
struct box {
    int32_t x0, y0, x1, y1;
};

TEST(DigitGroup, Cases) {
    // Each row lists boxes in order and the result check_digit_group is expected to give. Worked
    // limits from the rows: a 7 x 10 digit is accepted while an 8 x 10 one is not; heights 40 and
    // 44 (10 %) pass while 40 and 45 (12.5 %) fail; heights 9 and 10 pass as a pixel apart while 9
    // and 11 fail.
    struct row {
        std::vector<box> items;
        bool want;
        const char *what;
    } rows[] = {
        {{{0, 0, 9, 19}, {14, 0, 23, 19}}, true, "two upright digits"},
        {{{0, 0, 9, 19}, {14, 0, 23, 19}, {28, 0, 37, 19}}, true, "three on one line"},
        {{{0, 0, 9, 19}}, false, "one region"},
        {{{0, 0, 9, 19}, {14, 0, 23, 19}, {28, 0, 37, 19}, {42, 0, 51, 19}}, false, "four regions"},
        {{{0, 0, 14, 19}, {18, 0, 31, 19}}, false, "not 1.5 times as high as wide"},
        {{{0, 0, 6, 9}, {10, 0, 15, 9}}, true, "a 10 px digit 7 wide: 1.5 times with a pixel less"},
        {{{0, 0, 7, 9}, {10, 0, 15, 9}}, false, "a 10 px digit 8 wide"},
        {{{0, 0, 5, 8}, {10, 0, 15, 9}}, true, "heights 9 and 10: a pixel apart"},
        {{{0, 0, 5, 8}, {10, 0, 15, 10}}, false, "heights 9 and 11"},
        {{{0, 0, 9, 19}, {14, 0, 23, 22}}, false, "heights differ by 15 %"},
        {{{0, 0, 9, 39}, {50, -2, 59, 41}}, true, "heights 40 and 44: exactly 10 % is allowed"},
        {{{0, 0, 9, 39}, {50, -2, 59, 42}}, false, "heights 40 and 45: 12.5 %"},
        {{{0, 0, 9, 19}, {14, 1, 23, 20}}, true, "shifted one row: same slopes"},
        {{{0, 0, 5, 19}, {14, 0, 24, 19}}, false, "widths differ by 83 % (two)"},
        {{{0, 0, 5, 19}, {14, 0, 24, 19}, {28, 0, 38, 19}}, true, "83 % allowed with three"},
        {{{0, 0, 9, 19}, {0, 25, 9, 44}}, false, "same centre column"},
        {{{0, 0, 9, 19}, {14, 4, 23, 21}}, false, "top and bottom slopes differ"},
        {{{0, 0, 9, 19}, {14, 0, 23, 19}, {28, 0, 40, 19}}, false, "third 30 % wider than the second"},
        {{{0, 0, 9, 19}, {14, 0, 23, 19}, {28, 3, 37, 22}}, false, "third off the lines"},
        {{{0, 0, 9, 21}, {14, 0, 23, 22}, {28, 0, 37, 21}},
         true,
         "bottoms 21 and 22, the third's 21: 2 px off the line, which a pixel tilts"},
        {{{0, 0, 9, 21}, {14, 0, 23, 22}, {28, 0, 37, 20}}, false, "the same, the third's bottom 3 px off"},
        {{{0, 0, 9, 21}, {14, 0, 23, 21}, {28, 0, 37, 23}}, false, "level bottoms, the third's 2 px off"},
        {{{0, 0, 19, 79}, {30, 3, 79, 82}, {90, 3, 139, 82}},
         true,
         "80 px digits, tops 3 px apart (a twentieth of 80 is noise), the third level with the second"},
        {{{0, 0, 9, 19}, {14, 3, 23, 22}, {28, 3, 37, 22}},
         false,
         "20 px digits, tops 3 px apart: a tilt the third does not follow"},
        {{{0, 0, 6, 22}, {12, 0, 18, 22}, {22, 0, 31, 22}}, true, "110: a 10 wide 0 after a 7 wide 1"},
        {{{0, 0, 3, 12}, {7, 0, 10, 12}, {14, 0, 23, 12}}, true, "a stroke 1 and a 0 2.5 times as wide"},
        {{{0, 0, 3, 12}, {7, 0, 10, 12}, {14, 0, 24, 12}}, false, "a 0 more than 2.5 times as wide as the 1"},
        {{{0, 0, 6, 22}, {12, 0, 18, 22}, {22, 0, 25, 22}}, false, "after a stroke, a third narrower still"},
        {{{0, 0, 9, 19}, {14, 0, 22, 19}, {26, 0, 37, 19}}, false, "a second of 9 x 20 is no stroke"},
    };
    for (const row &r : rows) {
        anpr::region_subset s;
        // Items go in in the listed order, so the first box is the leftmost item.
        for (const box &b : r.items) s.append(make_item(b.x0, b.y0, b.x1, b.y1));
        // Fresh lines for every row, because the check writes through these pointers.
        anpr::plate_line top, bottom;
        EXPECT_EQ(anpr::check_digit_group(s, &top, &bottom), r.want) << r.what;
    }
}

TEST(DigitGroup, LinesThroughTheTopsAndBottoms) {
    anpr::region_subset s;
    // The centres are the integer box centres, 4 and 18, with tops 0 and 2: the top line rises 2
    // over 14 columns and passes through (4, 0), which gives intercept -4 * 2/14.
    s.append(make_item(0, 0, 9, 19));    // centre 4
    s.append(make_item(14, 2, 23, 21));  // centre 18
    anpr::plate_line top, bottom;
    ASSERT_TRUE(anpr::check_digit_group(s, &top, &bottom));
    EXPECT_FLOAT_EQ(top.slope, 2.0f / 14.0f);
    EXPECT_NEAR(top.intercept, -4.0f * 2.0f / 14.0f, 1e-5);
    EXPECT_FLOAT_EQ(bottom.slope, 2.0f / 14.0f);
    // Null line pointers are accepted and the group is still judged.
    EXPECT_TRUE(anpr::check_digit_group(s, nullptr, nullptr));
}

TEST(DigitGroup, TouchingDigitsBesideAOneAreCut) {
    struct row {
        std::vector<box> items;
        bool want_cut;
        const char *what;
    } rows[] = {
        {{{0, 0, 4, 16}, {7, 0, 22, 16}}, true, "a 1 and a 16 x 17 blob (a touching 20)"},
        {{{0, 0, 4, 16}, {7, 0, 20, 16}}, true, "a blob 1.2 times as high as wide"},
        {{{0, 0, 4, 16}, {7, 0, 18, 16}}, false, "a blob 1.4 times as high as wide: one digit"},
        {{{0, 0, 4, 16}, {7, 0, 28, 16}}, false, "a blob wider than 0.8 of its height"},
        {{{0, 0, 7, 16}, {10, 0, 25, 16}}, false, "the first is no stroke (8 x 17)"},
        {{{0, 0, 4, 16}, {7, 0, 25, 19}}, false, "heights 17 and 20"},
        {{{0, 0, 4, 16}, {7, 0, 22, 16}, {25, 0, 30, 16}}, false, "three items"},
    };
    for (const row &r : rows) {
        anpr::region_subset s;
        for (const box &b : r.items) s.append(make_item(b.x0, b.y0, b.x1, b.y1));
        const int32_t n = s.count;
        // A cut replaces the blob with two items, so a two-item subset grows to three; without a
        // cut the count must stay as it was.
        const bool cut_made = anpr::split_touching_digits(s);
        EXPECT_EQ(cut_made, r.want_cut) << r.what;
        if (!cut_made) {
            EXPECT_EQ(s.count, n) << r.what;
            continue;
        }
        EXPECT_EQ(s.count, 3) << r.what;
        // Item 2 is read only when it exists.
        if (s.count != 3 || !r.want_cut) continue;
        const box &blob = r.items[1];
        // The cut falls at the blob's left edge plus half its width; for example the blob 7..22 is
        // 16 wide, giving cut 15 and halves 7..14 and 15..22.
        const int32_t cut = blob.x0 + (blob.x1 - blob.x0 + 1) / 2;
        EXPECT_EQ(s.items[1].x0, blob.x0) << r.what;
        EXPECT_EQ(s.items[1].x1, cut - 1) << r.what;
        EXPECT_EQ(s.items[2].x0, cut) << r.what;
        EXPECT_EQ(s.items[2].x1, blob.x1) << r.what;
        EXPECT_EQ(s.items[1].index, -1) << r.what;  // no label-map region: read from the image
        EXPECT_EQ(s.items[2].index, -1) << r.what;
        EXPECT_EQ(s.rightmost, 2) << r.what;
        EXPECT_EQ(s.x_max, blob.x1) << r.what;
        // After the cut the three items, the stroke and two halves, must pass the digit-group
        // check.
        EXPECT_TRUE(anpr::check_digit_group(s, nullptr, nullptr)) << r.what;  // a 1 and two digits
    }
}

}  // namespace
