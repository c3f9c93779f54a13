// Character chains over labelled images drawn in the tests, and the pair
// and size tests on items.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "detect/detect_support.h"
#include "detect/plate_extractor.h"

using anpr::region_item;
using anpr_test::image16;
using anpr_test::make_item;

namespace {

// Labels a binary picture (0 ink, 255 background) as one localisation pass
// would, then builds its chains.
struct chain_run {
    image16 img;
    anpr::plate_extractor_hcsr ex;

    explicit chain_run(image16 picture, const anpr::char_count_table &t = anpr::builtin_char_count_table())
        : img(std::move(picture)),
          ex(img.pixels.data(), img.height, img.width, img.width, img.height, img.pixels.data()) {
        ex.set_schema_set(t);
        ex.window = 10;
        ex.threshold = 20;
    }
    int32_t run() {
        ex.label_regions();
        return anpr::aggregate_hcsr(ex);
    }
    const anpr::region_subset &candidate(int32_t k) const { return ex.result_set.subsets[k]; }
    const region_item *region_with_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        for (int32_t k = 0; k < ex.labels.region_count; ++k) {
            const region_item &r = ex.labels.regions[k];
            if (r.x0 == x0 && r.y0 == y0 && r.x1 == x1 && r.y1 == y1) return &r;
        }
        return nullptr;
    }
};

bool holds_box(const anpr::region_subset &s, int32_t x0, int32_t y0) {
    for (int32_t k = 0; k < s.count; ++k)
        if (s.items[k].x0 == x0 && s.items[k].y0 == y0) return true;
    return false;
}

TEST(ChainCodes, PairTest) {
    const region_item last = make_item(100, 50, 109, 69);  // 10 x 20
    struct row {
        region_item cand;
        int32_t gap;
        int32_t want;
        const char *what;
    } rows[] = {
        {make_item(113, 50, 122, 69), 30, anpr::chain_ok, "next character"},
        {make_item(109, 50, 118, 69), 30, anpr::chain_ok, "touching the end (gap 0)"},
        {make_item(139, 50, 148, 69), 30, anpr::chain_ok, "30 columns: the largest gap"},
        {make_item(140, 50, 149, 69), 30, anpr::chain_too_far, "31 columns"},
        {make_item(104, 50, 113, 69), 30, anpr::chain_ok, "overlap of 5 = half the width"},
        {make_item(103, 50, 112, 69), 30, anpr::chain_overlap, "overlap of 6 > half"},
        {make_item(113, 61, 122, 80), 30, anpr::chain_misaligned, "top 11 rows lower"},
        {make_item(113, 40, 122, 59), 30, anpr::chain_ok, "top 10 rows higher: half the height"},
        {make_item(106, 45, 115, 76), 30, anpr::chain_misaligned, "top and bottom slopes differ by 2"},
        {make_item(113, 40, 122, 49), 30, anpr::chain_no_vertical_overlap, "ends above the last region"},
    };
    for (const row &r : rows) EXPECT_EQ(anpr::chain_pair_code(last, r.cand, r.gap), r.want) << r.what;
}

TEST(ChainCodes, SizeTest) {
    const region_item rep = make_item(0, 0, 9, 19);  // aspect 0.5: width tolerance 300 %
    struct row {
        region_item cand;
        int32_t want;
        const char *what;
    } rows[] = {
        {make_item(20, 0, 29, 19), anpr::chain_ok, "same size"},
        {make_item(20, 0, 59, 19), anpr::chain_width, "four times as wide: 300 % reaches the limit"},
        {make_item(20, 0, 58, 19), anpr::chain_ok, "290 %"},
        {make_item(20, 0, 21, 19), anpr::chain_width, "a fifth as wide: 400 %"},
        {make_item(20, 0, 29, 9), anpr::chain_height, "half as high: 50 %"},
        {make_item(20, 0, 29, 10), anpr::chain_ok, "45 % lower"},
        {make_item(20, 0, 29, 19, 0, 255), anpr::chain_polarity, "light component"},
    };
    for (const row &r : rows) {
        EXPECT_EQ(
            anpr::chain_size_code(rep, r.cand, anpr::chain_size_tolerance, anpr::chain_height_tolerance),
            r.want)
            << r.what;
    }
    const region_item square = make_item(0, 0, 19, 19);  // aspect 1: 360 %
    EXPECT_EQ(anpr::chain_size_code(square, make_item(30, 0, 34, 19), 300, 50), anpr::chain_ok);     // 300 %
    EXPECT_EQ(anpr::chain_size_code(square, make_item(30, 0, 33, 19), 300, 50), anpr::chain_width);  // 400 %
}

TEST(Chains, SevenCharactersMakeOneCandidate) {
    image16 img(300, 100, 255);
    img.glyph_row(7, 50, 40, 10, 20, 4, 0);
    chain_run r(img);
    ASSERT_EQ(r.run(), 1);
    const anpr::region_subset &s = r.candidate(0);
    EXPECT_EQ(s.count, 7);
    EXPECT_EQ(s.type, anpr::candidate_one_line);
    EXPECT_EQ(s.schema_row, 0);
    EXPECT_EQ(s.regularity, 100);
    EXPECT_EQ(s.candidate_index, 0);
    EXPECT_EQ(s.ink_level, 0);
    EXPECT_EQ(s.background_level, 255);
    EXPECT_EQ(s.hint_threshold, 20);
    EXPECT_EQ(s.hint_window, 10);
    EXPECT_EQ(s.level_percent, 100);
    EXPECT_LE(s.x_min, 50);
    EXPECT_GE(s.x_max, 50 + 7 * 14 - 5);
}

TEST(Chains, ShortOrLoneRowsGiveNothing) {
    for (int32_t n : {1, 4}) {
        image16 img(300, 100, 255);
        img.glyph_row(n, 50, 40, 10, 20, 4, 0);
        chain_run r(img);
        EXPECT_EQ(r.run(), 0) << n << " characters";
    }
    image16 far(400, 100, 255);  // two rows of 3, too far apart to chain
    far.glyph_row(3, 20, 40, 10, 20, 4, 0);
    far.glyph_row(3, 300, 40, 10, 20, 4, 0);
    chain_run r(far);
    EXPECT_EQ(r.run(), 0);
}

TEST(Chains, LargeRegionJoinsAndIsMarked) {
    // A solid 24 x 22 blob (class 1: wider than high, above the smallest
    // plate area) in the row joins the chain and is marked class 8.
    image16 img(300, 100, 255);
    img.glyph_row(3, 50, 40, 10, 20, 4, 0);
    img.fill_rect(92, 39, 24, 22, 0);
    img.glyph_row(3, 120, 40, 10, 20, 4, 0);
    chain_run r(img);
    ASSERT_EQ(r.run(), 1);
    EXPECT_EQ(r.candidate(0).count, 7);
    EXPECT_TRUE(holds_box(r.candidate(0), 92, 39));
    const region_item *blob = r.region_with_box(92, 39, 115, 60);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->class_code, anpr::class_chained_large);
}

TEST(Chains, ALargeBlobAloneInTheSeedsReachLetsItsChainGrow) {
    // A character, the blob of the test above beside it, then five
    // characters beyond the character's first reach (61 columns): the blob
    // is all that the seed's first scan can offer, so whether that chain
    // may grow at all rests on the blob being let through.
    image16 img(300, 100, 255);
    img.glyph_row(1, 50, 40, 10, 20, 4, 0);
    img.fill_rect(64, 39, 24, 22, 0);
    img.glyph_row(5, 122, 40, 10, 20, 4, 0);
    chain_run r(img);
    ASSERT_EQ(r.run(), 1);
    const anpr::region_subset &s = r.candidate(0);
    EXPECT_EQ(s.count, 7);
    EXPECT_EQ(s.items[0].x0, 50);
    EXPECT_TRUE(holds_box(s, 64, 39));
}

TEST(Chains, TallOtherRegionIsSkippedWithoutEndingTheChain) {
    image16 img(300, 100, 255);
    img.glyph_row(3, 50, 40, 10, 20, 4, 0);
    img.fill_rect(93, 20, 2, 60, 0);  // a tall thin bar: class 3, skipped
    img.glyph_row(4, 97, 40, 10, 20, 4, 0);
    chain_run r(img);
    ASSERT_EQ(r.run(), 1);
    EXPECT_EQ(r.candidate(0).count, 7);
    EXPECT_FALSE(holds_box(r.candidate(0), 93, 20));
}

TEST(Chains, FilledSquareIsNeitherSeedNorMember) {
    image16 img(300, 100, 255);
    img.fill_rect(36, 40, 10, 20, 0);  // first in the row: would be the seed
    img.glyph_row(3, 50, 40, 10, 20, 4, 0);
    img.fill_rect(92, 40, 10, 20, 0);
    img.glyph_row(3, 106, 40, 10, 20, 4, 0);
    chain_run r(img);
    ASSERT_EQ(r.run(), 1);
    const anpr::region_subset &s = r.candidate(0);
    EXPECT_EQ(s.count, 6);
    EXPECT_FALSE(holds_box(s, 36, 40));
    EXPECT_FALSE(holds_box(s, 92, 40));
    EXPECT_EQ(s.items[0].x0, 50);
}

TEST(Chains, MoreThanFiftyChainsAreAllKept) {
    // 110 rows of 7.  The seed index advances by one per region added, so
    // seeds between the current one and the chain's regions are passed over
    // and some rows yield a chain of their last six or five characters instead.
    image16 img(130, 110 * 30 + 10, 255);
    for (int32_t row = 0; row < 110; ++row) img.glyph_row(7, 10, 5 + 30 * row, 10, 20, 4, 0);
    chain_run r(img);
    const int32_t n = r.run();
    ASSERT_GT(n, 50);
    ASSERT_LE(n, 110);
    for (int32_t k = 0; k < n; ++k) {
        const anpr::region_subset &s = r.candidate(k);
        EXPECT_GE(s.count, 5) << k;
        EXPECT_EQ(s.candidate_index, k);
        for (int32_t j = 1; j < s.count; ++j) EXPECT_EQ(s.items[j].y0, s.items[0].y0) << k;  // one row each
    }
}

TEST(Chains, LevelPercentHint) {
    struct row {
        int32_t count;
        int32_t c0, c3, c6;
        int32_t want;
    } rows[] = {
        {7, 6, 0, 0, 100},  // a full plate
        {4, 3, 0, 0, 150},  // short of the smallest plate (5)
        {4, 9, 3, 0, 50},   // many characters around, among noise
        {4, 9, 2, 3, 50},   // noise of tiny regions
        {4, 8, 3, 0, 150},  // 8 is not more than twice 4
        {4, 9, 2, 2, 150},  // not enough noise
    };
    for (const row &r : rows) {
        int32_t cc[anpr::region_class_count] = {};
        cc[0] = r.c0;
        cc[3] = r.c3;
        cc[6] = r.c6;
        EXPECT_EQ(anpr::chain_level_percent(r.count, cc, 5), r.want) << r.count << "/" << r.c0;
    }
    // A three-character line of a two-line table is accepted by the two-line
    // bounds and carries 150; alone, it is no plate of its own (type 4).
    anpr::char_count_table t = anpr::builtin_char_count_table();
    t.rows[0].line_count = 2;
    t.min_chars_2 = 2;
    t.max_chars_2 = 4;
    image16 img(300, 100, 255);
    img.glyph_row(3, 50, 40, 10, 20, 4, 0);
    chain_run r(img, t);
    ASSERT_EQ(r.run(), 1);
    EXPECT_EQ(r.candidate(0).type, anpr::candidate_digit_group);
    EXPECT_EQ(r.candidate(0).level_percent, 150);
}

// Seven characters of 10 x 24 with wide gaps, and in each gap a small
// character of 5 x 12 on the same baseline: too short to join the big row
// (heights 50 % apart), so the small ones make a row of their own.
void draw_two_size_rows(image16 &img) {
    img.glyph_row(7, 50, 40, 10, 24, 9, 0);
    img.glyph_row(8, 62, 52, 5, 12, 14, 0);
}

// The chains of those rows: the big row whole, then the small row.
void expect_two_size_rows(chain_run &r) {
    ASSERT_EQ(r.run(), 2);
    EXPECT_EQ(r.candidate(0).count, 7);
    const anpr::region_subset &small = r.candidate(1);
    EXPECT_EQ(small.count, 5);  // the seed index has passed over the first three
    for (int32_t k = 3; k < 8; ++k) EXPECT_TRUE(holds_box(small, 62 + 19 * k, 52)) << k;
}

}  // namespace

TEST(Chains, ARegionOfAnEarlierChainDoesNotEndTheNextOne) {
    // Each small character's scan meets a big character first, already
    // taken by the first chain; that refusal must not end the small row's
    // growth with the first chain's last refusal code (a height refusal).
    image16 img(300, 100, 255);
    draw_two_size_rows(img);
    chain_run r(img);
    expect_two_size_rows(r);
}

TEST(Chains, RegionsOfferedToAnEarlierChainAreOfferedAgainPastTheFirstWord) {
    // The rows above, right of n small squares that take the first region
    // indexes (labels go column by column) and chain to nothing, so the
    // regions both rows meet lie past the first n marks.  The small row's
    // characters were offered to the big row's chain and refused; the small
    // row's chain must be offered them again however far into the marks
    // they lie: past one 32-bit word of marks, past three, and past 131,
    // beyond any fixed prefix a clear might be cut to.
    const int32_t filler_counts[] = {anpr::seeker_bits_per_word, 100, 4200};
    for (const int32_t n : filler_counts) {
        SCOPED_TRACE(n);
        // Two columns of squares, too far apart to chain, left of the rows.
        const int32_t per_column = (n + 1) / 2;
        image16 img(300, std::max(100, 6 * per_column + 4), 255);
        for (int32_t k = 0; k < n; ++k)
            img.fill_rect(2 + 20 * (k / per_column), 2 + 6 * (k % per_column), 4, 4, 0);
        draw_two_size_rows(img);
        chain_run r(img);
        expect_two_size_rows(r);
        const region_item *first_small = r.region_with_box(62, 52, 66, 63);
        ASSERT_NE(first_small, nullptr);
        EXPECT_GE(first_small->index, n);
    }
}

TEST(ChainFrames, RoundFrameAndCrossing) {
    const region_item last = make_item(100, 50, 109, 69);  // 10 x 20, chain height 20
    struct row {
        region_item frame;
        region_item cand;
        bool round;
        bool crosses;
        const char *what;
    } rows[] = {
        {make_item(80, 30, 129, 79), make_item(140, 50, 149, 69), true, true, "step out of a disc"},
        {make_item(80, 30, 159, 79), make_item(140, 50, 149, 69), false, false,
         "next digit inside: long frame"},
        {make_item(90, 30, 159, 99), make_item(140, 50, 149, 69), true, false, "both inside"},
        {make_item(130, 30, 179, 79), make_item(140, 50, 149, 69), true, true, "step into a disc"},
        {make_item(80, 31, 118, 69), make_item(140, 50, 149, 69), false, true,
         "39 x 39: under twice the chain"},
        {make_item(80, 30, 143, 79), make_item(150, 50, 159, 69), false, true, "64 wide, 50 high: not round"},
        {make_item(80, 30, 119, 79), make_item(140, 50, 149, 69), true, true, "50 high, 40 wide: 1.25"},
    };
    for (const row &r : rows) {
        EXPECT_EQ(anpr::is_round_frame(r.frame, last.y1 - last.y0 + 1), r.round) << r.what;
        EXPECT_EQ(anpr::crosses_frame(r.frame, last, r.cand), r.crosses) << r.what;
    }
    EXPECT_FALSE(anpr::is_round_frame(make_item(0, 0, 59, 59), 0)) << "no chain height";
}

TEST(ChainFrames, DigitsInARingDoNotRunIntoThePlateBeside) {
    // Two 10 x 20 digits inside a square ring of 80 (a speed disc), and a
    // row of seven characters of their size just right of the ring, within
    // the digits' chain's reach.  Run through the ring, the chain of nine
    // fails every layout and the plate's characters are gone with it; the
    // plate must keep its own row of seven.
    image16 img(300, 120, 255);
    img.ring(10, 10, 80, 80, 6, 0);
    img.glyph_row(2, 36, 40, 10, 20, 4, 0);
    img.glyph_row(7, 94, 40, 10, 20, 4, 0);
    chain_run r(img);
    const int32_t n = r.run();
    int32_t plates = 0;
    for (int32_t k = 0; k < n; ++k) {
        const anpr::region_subset &s = r.candidate(k);
        EXPECT_FALSE(holds_box(s, 50, 40) && holds_box(s, 94, 40)) << k;
        if (s.count == 7 && holds_box(s, 94, 40) && holds_box(s, 178, 40)) ++plates;
    }
    EXPECT_EQ(plates, 1);
}
