// Two-line candidates: pairing a text line with the line below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "detect/detect_support.h"
#include "detect/plate_extractor.h"

using anpr::region_subset;
using anpr::region_subset_set;
using anpr_test::make_item;

namespace {

// A two-line table: one-line bounds 5..10, a row of 2 characters over 4.
anpr::char_count_table two_line_table() {
    anpr::char_count_table t = anpr::builtin_char_count_table();
    t.row_count = 2;
    t.rows[1].kind = anpr::char_count_row_plate;
    t.rows[1].line_count = 2;
    t.rows[1].min_chars[0] = t.rows[1].max_chars[0] = 2;
    t.rows[1].min_chars[1] = t.rows[1].max_chars[1] = 4;
    t.min_chars_2 = 2;
    t.max_chars_2 = 6;
    return t;
}

// A text line of n items of 10 x 20 at a pitch of 14; region indices from
// first_index.
region_subset line(int32_t n, int32_t x0, int32_t y0, int32_t schema_row, int32_t first_index) {
    region_subset s;
    for (int32_t k = 0; k < n; ++k) {
        anpr::region_item it = make_item(x0 + 14 * k, y0, x0 + 14 * k + 9, y0 + 19);
        it.index = first_index + k;
        s.append(it);
    }
    s.type = anpr::candidate_text_line;
    s.schema_row = schema_row;
    s.regularity = 60 + n;
    return s;
}

void add(region_subset_set &set, const region_subset &s) {
    ASSERT_TRUE(set.append_copy(s));
}

TEST(TwoLine, StackedLinesBecomeOneCandidate) {
    anpr::plate_extractor ex;
    ex.set_schema_set(two_line_table());
    region_subset_set set;
    add(set, line(2, 114, 10, 1, 0));   // upper: 2 characters
    add(set, line(4, 100, 34, 1, 10));  // lower: 4 characters, 4 rows below
    ASSERT_EQ(anpr::merge_collinear_subsets(ex, set), 1);
    const region_subset &s = set.subsets[0];
    EXPECT_EQ(s.type, anpr::candidate_two_line);
    EXPECT_EQ(s.count, 6);
    // The union of both lines with a margin of a quarter of the mean height.
    EXPECT_EQ(s.x_min, 100 - 5);
    EXPECT_EQ(s.x_max, 100 + 3 * 14 + 9 + 5);
    EXPECT_EQ(s.y_min, 10 - 5);
    EXPECT_EQ(s.y_max, 53 + 5);
    EXPECT_EQ(s.regularity, 64);  // the larger of the two
}

TEST(TwoLine, PartnerBeforeTheLineIsRemovedAndTheWalkGoesOn) {
    anpr::plate_extractor ex;
    ex.set_schema_set(two_line_table());
    region_subset_set set;
    add(set, line(4, 100, 34, 1, 10));   // lower line first; row 1 alone: type 4
    add(set, line(2, 114, 10, 1, 0));    // upper line: pairs with the one before it
    add(set, line(7, 300, 100, 0, 20));  // an unrelated one-line plate
    ASSERT_EQ(anpr::merge_collinear_subsets(ex, set), 2);
    EXPECT_EQ(set.subsets[0].type, anpr::candidate_two_line);
    EXPECT_EQ(set.subsets[0].count, 6);
    EXPECT_EQ(set.subsets[0].items[0].index, 0);               // the upper line's own items first
    EXPECT_EQ(set.subsets[1].type, anpr::candidate_one_line);  // row 0 without a partner
    EXPECT_EQ(set.subsets[1].count, 7);
    EXPECT_EQ(set.subsets[1].candidate_index, 1);
}

TEST(TwoLine, LinesWithoutAPartner) {
    struct row {
        int32_t upper_count;
        int32_t schema_row;
        int32_t want_count;  // candidates left
        int32_t want_type;   // of the first
        const char *what;
    } rows[] = {
        {5, 0, 2, anpr::candidate_one_line, "5 over 4 fails the row: the upper line, of row 0, is a plate"},
        {5, 1, 2, anpr::candidate_digit_group, "5 over 4 fails the row: kept, typed by its row"},
    };
    for (const row &r : rows) {
        anpr::plate_extractor ex;
        ex.set_schema_set(two_line_table());
        region_subset_set set;
        add(set, line(r.upper_count, 100, 10, r.schema_row, 0));
        add(set, line(4, 100, 34, 1, 10));
        EXPECT_EQ(anpr::merge_collinear_subsets(ex, set), r.want_count) << r.what;
        EXPECT_EQ(set.subsets[0].type, r.want_type) << r.what;
    }

    // Apart (no horizontal overlap): each line is typed by its schema row, a
    // line of the one-line row as a one-line plate (it is read as one row).
    anpr::plate_extractor ex;
    ex.set_schema_set(two_line_table());
    region_subset_set set;
    add(set, line(7, 10, 10, 0, 0));
    add(set, line(3, 400, 10, 1, 10));
    ASSERT_EQ(anpr::merge_collinear_subsets(ex, set), 2);
    EXPECT_EQ(set.subsets[0].type, anpr::candidate_one_line);
    EXPECT_EQ(set.subsets[1].type, anpr::candidate_digit_group);

    // A line alone in the pass is typed the same way.
    for (int32_t r = 0; r < 2; ++r) {
        region_subset_set single;
        add(single, line(r == 0 ? 7 : 3, 10, 10, r, 0));
        EXPECT_EQ(anpr::merge_collinear_subsets(ex, single), 1);
        EXPECT_EQ(single.subsets[0].type, r == 0 ? anpr::candidate_one_line : anpr::candidate_digit_group);
    }
}

// The counts a pair must have: up to two items over the row's counts (the
// national band's marks and the emblem beside the upper line's letters, the
// plate holder beside the lower line's characters join their chains at small
// sizes); at least the row's count less 1 above and less 2 below (lower
// characters that merge with the plate's frame are missing from their chain).
// The row here is 2 over 4.
TEST(TwoLine, LinesMayHoldTwoMarksMoreThanTheRowCounts) {
    struct row {
        int32_t upper, lower;
        bool paired;
    } rows[] = {{1, 4, true}, {2, 4, true},  {4, 4, true}, {5, 4, false},
                {2, 2, true}, {2, 1, false}, {2, 6, true}, {2, 7, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(::testing::Message() << r.upper << " over " << r.lower);
        anpr::plate_extractor ex;
        ex.set_schema_set(two_line_table());
        region_subset_set set;
        add(set, line(r.upper, 128 - 7 * r.upper, 10, 1, 0));
        add(set, line(r.lower, 128 - 7 * r.lower, 34, 1, 10));
        anpr::merge_collinear_subsets(ex, set);
        EXPECT_EQ(set.subsets[0].type == anpr::candidate_two_line, r.paired);
    }
}

// A pair's box takes a quarter of the mean height around the lines, and
// when the lower line holds fewer characters than the row wants (its end
// characters merged with the plate's frame) a character pitch (0.6 of the
// height, 12 here) more on both sides per missing character, so the reader's
// crop holds them.  The row here is 2 over 4.
TEST(TwoLine, APairMissingLowerCharactersWidensItsBox) {
    struct row {
        int32_t lower;
        int32_t side;  // columns added left and right
    } rows[] = {{4, 5}, {3, 5 + 12}, {2, 5 + 24}, {6, 5}};
    for (const row &r : rows) {
        SCOPED_TRACE(::testing::Message() << r.lower << " lower characters");
        anpr::plate_extractor ex;
        ex.set_schema_set(two_line_table());
        region_subset_set set;
        const int32_t x0 = 128 - 7 * r.lower;
        add(set, line(2, 114, 10, 1, 0));
        add(set, line(r.lower, x0, 34, 1, 10));
        anpr::merge_collinear_subsets(ex, set);
        const region_subset &s = set.subsets[0];
        ASSERT_EQ(s.type, anpr::candidate_two_line);
        EXPECT_EQ(s.x_min, std::min(x0, 114) - r.side);
        EXPECT_EQ(s.x_max, std::max(x0 + 14 * (r.lower - 1) + 9, 114 + 14 + 9) + r.side);
        EXPECT_EQ(s.y_min, 10 - 5);
    }
}

TEST(TwoLine, FarBelowIsNoPartner) {
    anpr::plate_extractor ex;
    ex.set_schema_set(two_line_table());
    region_subset_set set;
    add(set, line(2, 114, 10, 1, 0));
    add(set, line(4, 100, 45, 0, 10));  // gap of 16 rows: more than half a height + 1
    ASSERT_EQ(anpr::merge_collinear_subsets(ex, set), 2);
    EXPECT_EQ(set.subsets[0].type, anpr::candidate_digit_group);
    EXPECT_EQ(set.subsets[1].type, anpr::candidate_one_line);
}

// A line of items given as {x0, x1, y0, y1}, region indices from first_index.
region_subset line_of(const std::vector<std::array<int32_t, 4>> &boxes, int32_t schema_row,
                      int32_t first_index) {
    region_subset s;
    for (const auto &b : boxes) {
        anpr::region_item it = make_item(b[0], b[2], b[1], b[3]);
        it.index = first_index++;
        s.append(it);
    }
    s.type = anpr::candidate_text_line;
    s.schema_row = schema_row;
    return s;
}

// The short line of a two-line plate carries the plate's marks at its ends
// (a national band on the left, an emblem on the right), half as high as the
// letters and reaching past the lower line; the lower line may have run
// together at a small size, or fit a one-line plate of its own.
TEST(TwoLine, LinesArePairedByTheirCharacters) {
    const std::vector<std::array<int32_t, 4>> letters_with_marks = {
        {80, 95, 14, 23}, {114, 123, 10, 29}, {128, 137, 10, 29}, {166, 180, 13, 24}};
    struct tc {
        const char *what;
        std::vector<std::array<int32_t, 4>> lower;
        int32_t lower_row;
        int32_t want_count;  // candidates after the pairing
        bool lower_kept;     // the lower line stays a one-line candidate
    } cases[] = {
        {"marks at the ends of the upper line",
         {{100, 109, 34, 53}, {114, 123, 34, 53}, {128, 137, 34, 53}, {142, 151, 34, 53}},
         1,
         1,
         false},
        {"a lower line run together into two items", {{100, 123, 34, 53}, {128, 151, 34, 53}}, 1, 1, false},
        {"a lower line that fits a one-line plate stays one",
         {{100, 109, 34, 53}, {114, 123, 34, 53}, {128, 137, 34, 53}, {142, 151, 34, 53}, {156, 165, 34, 53}},
         0,
         2,
         true},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.what);
        anpr::plate_extractor ex;
        ex.set_schema_set(two_line_table());
        region_subset_set set;
        add(set, line_of(letters_with_marks, 1, 0));
        add(set, line_of(c.lower, c.lower_row, 10));
        ASSERT_EQ(anpr::merge_collinear_subsets(ex, set), c.want_count);
        EXPECT_EQ(set.subsets[0].type, anpr::candidate_two_line);
        EXPECT_EQ(set.subsets[0].count, 4 + static_cast<int32_t>(c.lower.size()));
        if (c.lower_kept) {
            EXPECT_EQ(set.subsets[1].type, anpr::candidate_one_line);
        }
    }
}

// Lines that different passes found are paired once the passes are merged;
// the pair is added beside them, and a second call adds no other.
TEST(TwoLine, LinesOfDifferentPassesArePairedOnce) {
    anpr::plate_extractor ex;
    ex.set_schema_set(two_line_table());
    region_subset_set set;
    region_subset upper = line(2, 114, 10, 1, 0);
    upper.type = anpr::candidate_digit_group;  // typed alone in its pass
    region_subset lower = line(4, 100, 34, 1, 10);
    lower.type = anpr::candidate_digit_group;
    add(set, upper);
    add(set, lower);
    ASSERT_EQ(anpr::pair_lines_of_passes(ex, set), 3);
    EXPECT_EQ(set.subsets[0].type, anpr::candidate_digit_group);
    EXPECT_EQ(set.subsets[1].type, anpr::candidate_digit_group);
    EXPECT_EQ(set.subsets[2].type, anpr::candidate_two_line);
    EXPECT_EQ(set.subsets[2].count, 6);
    EXPECT_EQ(anpr::pair_lines_of_passes(ex, set), 3);

    // A digit group of the round-sign row never takes part in a pair.
    anpr::char_count_table t = two_line_table();
    t.rows[2].kind = anpr::char_count_row_sign;
    t.rows[2].line_count = 1;
    t.row_count = 3;
    ex.set_schema_set(t);
    region_subset_set signs;
    upper.schema_row = 2;
    add(signs, upper);
    add(signs, lower);
    EXPECT_EQ(anpr::pair_lines_of_passes(ex, signs), 2);
}

TEST(TwoLine, MergeIntoSkipsItemsAlreadyHeld) {
    region_subset a = line(3, 0, 0, 0, 0);
    region_subset b = line(3, 28, 0, 0, 2);  // indices 2, 3, 4: index 2 is held
    anpr::merge_into(a, b);
    EXPECT_EQ(a.count, 5);
    EXPECT_EQ(a.x_max, 28 + 2 * 14 + 9);
    EXPECT_EQ(a.mean_height, 20);
    EXPECT_EQ(a.mean_width, 10);
}

}  // namespace
