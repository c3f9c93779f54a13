// Validation of character chains: line fit, schema rows, angle, clean-up
// and widening, and the search for characters beyond a candidate's ends.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "detect/detect_support.h"
#include "detect/plate_extractor.h"

using anpr::region_item;
using anpr::region_subset;
using anpr_test::image16;
using anpr_test::make_item;

namespace {

// An extractor over a work image (the grey image is the same picture).
struct bench_extractor {
    image16 img;
    anpr::plate_extractor_hcsr ex;

    bench_extractor(int32_t w, int32_t h)
        : img(w, h, 255), ex(img.pixels.data(), h, w, w, h, img.pixels.data()) {
        ex.set_schema_set(anpr::builtin_char_count_table());
    }
};

// n items of 10 x 20 at a pitch of 14 from (x0, y0), rising dy per item.
region_subset chain(int32_t n, int32_t x0 = 100, int32_t y0 = 40, double dy = 0.0, int32_t w = 10,
                    int32_t h = 20, int32_t pitch = 14) {
    region_subset s;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t y = y0 + static_cast<int32_t>(std::lround(k * dy));
        region_item it = make_item(x0 + pitch * k, y, x0 + pitch * k + w - 1, y + h - 1);
        it.index = k;
        s.append(it);
    }
    return s;
}

TEST(FindSchemaRow, BoundsOfTheSetDecide) {
    anpr::plate_extractor ex;
    ex.set_schema_set(anpr::builtin_char_count_table());
    const int32_t want[] = {-1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, -1};
    for (int32_t n = 0; n <= 11; ++n) EXPECT_EQ(anpr::find_schema_row(ex, n), want[n]) << n;

    anpr::char_count_table t = anpr::builtin_char_count_table();
    t.row_count = 3;
    t.rows[1].kind = anpr::char_count_row_plate;  // two-line row
    t.rows[1].line_count = 2;
    t.rows[2].kind = anpr::char_count_row_sign;  // the round-sign row
    t.rows[2].line_count = 1;
    t.min_chars_2 = 2;
    t.max_chars_2 = 4;
    ex.set_schema_set(t);
    EXPECT_EQ(anpr::find_schema_row(ex, 7), 0);
    EXPECT_EQ(anpr::find_schema_row(ex, 3), 1);  // only within the two-line bounds
    EXPECT_EQ(anpr::find_schema_row(ex, 11), -1);
}

TEST(ValidateHcsr, CountsAgainstTheBuiltInBounds) {
    struct row {
        int32_t n;
        int32_t want;
    } rows[] = {{4, -1}, {5, 0}, {10, 0}, {11, -1}};
    for (const row &r : rows) {
        bench_extractor b(400, 100);
        region_subset s = chain(r.n);
        EXPECT_EQ(anpr::validate_hcsr(b.ex, s), r.want) << r.n << " items";
        if (r.want >= 0) {
            EXPECT_EQ(s.count, r.n);
            EXPECT_EQ(b.ex.mean_char_height, 20);
            EXPECT_EQ(b.ex.mean_char_width, 10);
        }
    }
}

TEST(ValidateHcsr, DigitGroupsOfTheSignRow) {
    struct box {
        int32_t x0, y0, x1, y1;
    };
    struct row {
        std::vector<box> items;
        uint16_t value;
        int32_t want_row, want_count;
        const char *what;
    } rows[] = {
        {{{100, 40, 109, 59}, {114, 40, 123, 59}}, 0, 1, 2, "two dark digits"},
        {{{100, 40, 109, 59}, {114, 40, 123, 59}}, 255, -1, 0, "two light holes (of a 00)"},
        {{{100, 40, 104, 56}, {107, 40, 122, 56}}, 0, 1, 3, "a 1 and two touching digits: cut"},
        {{{100, 40, 104, 56}, {107, 40, 118, 56}}, 0, -1, 0, "a 1 and one wide digit"},
        {{{100, 40, 109, 59}, {114, 40, 123, 59}, {128, 45, 132, 64}},
         0,
         1,
         2,
         "two digits and a ring piece 5 px lower: the pair"},
        {{{86, 44, 90, 63}, {100, 40, 109, 59}, {114, 40, 123, 59}},
         0,
         1,
         2,
         "a ring piece 4 px lower, then two digits: the pair"},
        {{{100, 40, 109, 59}, {114, 40, 133, 59}, {138, 40, 147, 59}},
         0,
         -1,
         0,
         "a wide blob between two digits: no pair passes"},
    };
    for (const row &r : rows) {
        bench_extractor b(400, 100);
        anpr::char_count_table t = anpr::builtin_char_count_table();
        t.row_count = 2;
        t.rows[1].kind = anpr::char_count_row_sign;
        t.rows[1].line_count = 1;
        t.rows[1].min_chars[0] = 2;
        t.rows[1].max_chars[0] = 3;
        b.ex.set_schema_set(t);
        region_subset s;
        for (const box &x : r.items) s.append(make_item(x.x0, x.y0, x.x1, x.y1, 0, r.value));
        EXPECT_EQ(anpr::validate_hcsr(b.ex, s), r.want_row) << r.what;
        if (r.want_row >= 0) {
            EXPECT_EQ(s.count, r.want_count) << r.what;
        }
    }
}

TEST(ValidateHcsr, SteepLinesAreRejectedAbove60Degrees) {
    struct row {
        double degrees;
        int32_t want;
    } rows[] = {{59.0, 0}, {61.0, anpr::hcsr_too_steep}};
    for (const row &r : rows) {
        bench_extractor b(400, 300);
        region_subset s = chain(5, 100, 10, 14.0 * std::tan(r.degrees * 3.14159265358979 / 180.0));
        EXPECT_EQ(anpr::validate_hcsr(b.ex, s), r.want) << r.degrees;
    }
}

TEST(ValidateHcsr, NoFitWhenEveryPairIsVertical) {
    bench_extractor b(200, 300);
    region_subset s;
    for (int32_t k = 0; k < 6; ++k) s.append(make_item(50, 30 * k, 59, 30 * k + 19));
    EXPECT_EQ(anpr::validate_hcsr(b.ex, s), anpr::hcsr_rejected);
    EXPECT_FALSE(b.ex.top_line.fitted);
}

TEST(ValidateHcsr, PutsBackAnItemBetweenTheLines) {
    bench_extractor b(600, 200);
    region_subset s = chain(6, 100, 50, 0.0, 20, 40, 28);
    region_item dash = make_item(150, 65, 157, 72);  // a hyphen-like blob in the band
    dash.index = 99;
    s.append(dash);
    region_item above = make_item(300, 0, 309, 20);  // off the band: stays out
    above.index = 98;
    s.append(above);
    ASSERT_EQ(anpr::validate_hcsr(b.ex, s), 0);
    ASSERT_EQ(s.count, 7);
    EXPECT_EQ(s.items[6].index, 99);
    for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(s.items[k].index, k);  // sorted by left edge first
}

TEST(ValidateHcsr, WidensAShortCandidateOverCharactersItMissed) {
    // Five chain items at x 100..165, and three more ring characters on
    // each side in the work image: the search takes in 1.75 mean widths per
    // missing character (7 - 5 = 2 characters, 35 columns) on both sides.
    bench_extractor b(400, 100);
    b.img.ring_row(3, 100 - 3 * 14, 40, 10, 20, 4, 0);
    b.img.ring_row(5, 100, 40, 10, 20, 4, 0);
    b.img.ring_row(3, 100 + 5 * 14, 40, 10, 20, 4, 0);
    region_subset s = chain(5);
    ASSERT_EQ(anpr::validate_hcsr(b.ex, s), 0);
    EXPECT_EQ(s.x_min, 100 - 35);
    EXPECT_EQ(s.x_max, 165 + 35);
    EXPECT_LE(s.y_min, 40);
    EXPECT_GE(s.y_max, 59);

    // Nothing beyond the ends: the box stays that of the items (plus the
    // vertical margin).
    bench_extractor blank(400, 100);
    blank.img.ring_row(5, 100, 40, 10, 20, 4, 0);
    region_subset t = chain(5);
    ASSERT_EQ(anpr::validate_hcsr(blank.ex, t), 0);
    EXPECT_EQ(t.x_min, 100);
    EXPECT_EQ(t.x_max, 165);
}

TEST(SearchMissingChars, CharactersBarAndBlank) {
    struct row {
        const char *what;
        int kind;  // 0 characters, 1 solid bar, 2 blank
        bool want;
    } rows[] = {{"characters", 0, true}, {"solid bar", 1, false}, {"blank", 2, false}};
    for (const row &r : rows) {
        bench_extractor b(300, 100);
        if (r.kind == 0) b.img.ring_row(6, 104, 40, 10, 20, 4, 0);
        if (r.kind == 1) b.img.fill_rect(104, 40, 80, 20, 0);
        int32_t end = 100 + 70;
        const bool found = anpr::search_missing_chars(b.ex, 100, 40, 59, end, 40, 59, 0);
        EXPECT_EQ(found, r.want) << r.what;
        if (found) {
            EXPECT_EQ(end, 170) << r.what;
        }
    }
    bench_extractor edge(300, 100);
    int32_t end = 400;  // beyond the image: the walk stops at its last column
    edge.img.ring_row(6, 250, 40, 10, 20, 4, 0);
    anpr::search_missing_chars(edge.ex, 246, 40, 59, end, 40, 59, 0);
    EXPECT_LT(end, 300);
    int32_t none = 400;
    EXPECT_FALSE(anpr::search_missing_chars(edge.ex, 299, 40, 59, none, 40, 59,
                                            0));  // nothing to walk right of the last column
}

// The lowest points of an "M" (its right leg) and an "A" (its left leg) lie
// a few columns apart, and a pixel between them tilts their line by a
// quarter radian.  A line of two or three items may bend by that jitter
// (the 0.085 allowed between top and bottom lines alone refused it); a real
// slant of the bottom points is still refused.  What counts is the items
// free to join: the short upper row of a two-line crop is fitted after the
// lower row's items were marked, and it bends as much as it does alone.
TEST(FitCharLines, ShortLinesMayBendByTheJitterOfTheirPoints) {
    struct tc {
        int32_t items;
        int32_t step;    // rows the bottom points rise from item to item
        int32_t marked;  // items of another row, marked before the fit
        bool fitted;
    } cases[] = {{2, 1, 0, true}, {3, 1, 0, true}, {2, 5, 0, false}, {2, 1, 5, true}, {2, 5, 5, false}};
    for (const tc &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.items << " items, step " << c.step << ", " << c.marked << " marked");
        region_subset s;
        for (int32_t k = 0; k < c.items; ++k) {
            region_item it = make_item(100 + 14 * k, 10, 109 + 14 * k, 29);
            it.topmost = {100 + 14 * k, 10};
            // The first item's lowest point at its right edge, the others'
            // at their left edges: five columns between the first two.
            it.bottommost = {k == 0 ? 109 : 100 + 14 * k, 29 - c.step * k};
            s.append(it);
        }
        // The other row: a level line of characters below.
        for (int32_t k = 0; k < c.marked; ++k) {
            region_item it = make_item(80 + 14 * k, 40, 89 + 14 * k, 59);
            it.topmost = {80 + 14 * k, 40};
            it.bottommost = {80 + 14 * k, 59};
            s.append(it);
        }
        anpr::plate_extractor ex;
        ex.reset_flags(s.count);
        for (int32_t k = c.items; k < s.count; ++k) ex.set_flag(k, 1);
        region_subset kept;
        anpr::fit_char_lines(ex, s, kept, 6.0f, 0);
        EXPECT_EQ(ex.top_line.fitted, c.fitted);
        EXPECT_EQ(kept.count, c.fitted ? c.items : 0);
    }
}

TEST(ValidateHcsr, LongChainsStayInBounds) {
    // 450 items: far more than the 400 marks a fixed array would hold.
    bench_extractor b(7000, 60);
    region_subset s = chain(450, 5, 20);
    EXPECT_EQ(anpr::validate_hcsr(b.ex, s), anpr::hcsr_rejected);
    EXPECT_GE(b.ex.region_flags.size(), 450u);
}

}  // namespace
