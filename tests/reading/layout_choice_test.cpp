// How the reader chooses among layouts: placements that leave characters of
// their line out rank lower, the table grows with the layout count and
// holds the best-ranked placements of any layouts, and of
// two accepted readings the one whose layout fixes more about the shared
// characters (then the longer one) is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fit_support.h"
#include "reading/plate_reader.h"
#include "reading/reading_choice.h"
#include "reading/recognize_plates.h"
#include "reading/schema_fitting.h"

using namespace anpr;
using namespace fit_fixtures;

namespace {

// Seven positions 14 px wide at a pitch of 20 on one line.
std::unique_ptr<plate_recognizer> seven_positions(const plate_schema_set &set) {
    auto r = std::make_unique<plate_recognizer>();
    r->schema_set = &set;
    for (int i = 0; i < 7; ++i) add_position(*r, 100 + 20 * i, 113 + 20 * i, 50, 75);
    return r;
}

TEST(LayoutChoice, PlacementsThatLeaveCharactersOutRankLower) {
    const plate_schema five = uniform_schema("FIVE", 5, 7, 2);
    const plate_schema seven = uniform_schema("SEVEN", 7, 7, 2);
    const plate_schema_set set = set_of({five, seven});
    auto r = seven_positions(set);
    fit_plate_schemas(*r, set.schemas, set.count);
    ASSERT_EQ(r->best_count, 4);  // three windows of five, one of seven
    for (int32_t i = 0; i < r->best_count; ++i) {
        const schema_match &e = r->best[i];
        SCOPED_TRACE(e.start[0]);
        if (e.schema == 1) {
            EXPECT_EQ(e.left_out, 0);
            EXPECT_FLOAT_EQ(e.rank, e.score);
        } else {
            EXPECT_EQ(e.left_out, 2) << "the two positions beside the window carry the line on";
            EXPECT_FLOAT_EQ(e.rank, e.score * 5.0f / 7.0f);
        }
    }
    // A narrow mark or a low position beside the window is no character.
    auto m = std::make_unique<plate_recognizer>();
    m->schema_set = &set;
    add_position(*m, 80, 83, 50, 75);  // a bar 4 px wide
    for (int i = 0; i < 5; ++i) add_position(*m, 100 + 20 * i, 113 + 20 * i, 50, 75);
    add_position(*m, 200, 213, 50, 75, 20);  // graded as no character
    fit_plate_schemas(*m, set.schemas, set.count);
    bool found = false;
    for (int32_t i = 0; i < m->best_count; ++i)
        if (m->best[i].schema == 0 && m->best[i].start[0] == 1) {
            found = true;
            EXPECT_EQ(m->best[i].left_out, 0);
        }
    EXPECT_TRUE(found);
}

TEST(LayoutChoice, TheTableGrowsToTheLayoutCountOfALargerSet) {
    std::vector<plate_schema> many;
    for (int k = 0; k < 8; ++k) many.push_back(uniform_schema(("L" + std::to_string(k)).c_str(), 5, 7, 2));
    const plate_schema_set eight = set_of(many);
    const plate_schema_set three = builtin_set();
    EXPECT_EQ(best_match_limit(three), 5);
    EXPECT_EQ(best_match_limit(eight), 8);
    auto r = seven_positions(eight);
    fit_plate_schemas(*r, eight.schemas, eight.count);
    EXPECT_EQ(r->best_count, 8) << "24 windows of eight layouts fill a table of eight";
}

// One placement offered to the table: its schema, a start that names it,
// its score and the characters of its line it leaves out (of 5 placed).
struct offer {
    int32_t schema, start;
    float score;
    int32_t left_out;
};

// Offers the placements in order; returns the (schema, start) pairs held,
// sorted.
std::vector<std::pair<int32_t, int32_t>> table_after(plate_recognizer &r, const std::vector<offer> &offers) {
    for (const offer &o : offers) keep_best_schema_match(r, o.schema, 1, &o.start, o.score, o.left_out, 5);
    std::vector<std::pair<int32_t, int32_t>> held;
    for (int32_t i = 0; i < r.best_count; ++i) held.emplace_back(r.best[i].schema, r.best[i].start[0]);
    std::sort(held.begin(), held.end());
    return held;
}

TEST(LayoutChoice, TheTableHoldsTheBestRankedPlacementsOfAnyLayouts) {
    // Layout 0 has four placements (start 0..3) that outrank every other;
    // layout k > 0 has a full placement ranked 60 + k (start 10 k) and one
    // that scores 80 but leaves 3 characters out, ranked 50 (start 10 k + 1).
    // The offers come mixed, the strong ones of layout 0 last but one.
    auto offers_for = [](int32_t layouts) {
        std::vector<offer> o = {{0, 3, 84.0f, 0}};
        for (int32_t k = 1; k < layouts; ++k) {
            o.push_back({k, 10 * k, 60.0f + k, 0});
            o.push_back({k, 10 * k + 1, 80.0f, 3});
        }
        for (int32_t j = 0; j < 3; ++j) o.push_back({0, j, 90.0f - 2 * j, 0});
        return o;
    };
    std::vector<plate_schema> many;
    for (int k = 0; k < 8; ++k) many.push_back(uniform_schema(("L" + std::to_string(k)).c_str(), 5, 7, 2));
    const plate_schema_set eight = set_of(many);
    const plate_schema_set three = builtin_set();
    using held = std::vector<std::pair<int32_t, int32_t>>;
    const struct {
        const char *what;
        const plate_schema_set &set;
        held expected;
    } cases[] = {
        {"eight layouts: eight entries, four of layout 0, none of layouts 1 to 3",
         eight,
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {4, 40}, {5, 50}, {6, 60}, {7, 70}}},
        {"the three built-in layouts: five entries, four of layout 0, none of layout 1",
         three,
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {2, 20}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto r = std::make_unique<plate_recognizer>();
        r->schema_set = &c.set;
        EXPECT_EQ(table_after(*r, offers_for(c.set.count)), c.expected);
    }

    // On the full table of eight, the lowest-ranked entry (layout 4, rank
    // 64) is the one a better placement replaces; a placement that only
    // ties it, or scores high but ranks low, is refused.
    auto r = std::make_unique<plate_recognizer>();
    r->schema_set = &eight;
    table_after(*r, offers_for(8));
    int32_t lowest = -1;
    for (int32_t i = 0; i < r->best_count; ++i)
        if (r->best[i].schema == 4) lowest = i;
    ASSERT_GE(lowest, 0);
    schema_match before[8];
    std::copy(r->best, r->best + 8, before);
    const int32_t start = 99;
    EXPECT_EQ(keep_best_schema_match(*r, 1, 1, &start, 64.0f, 0, 5), -1) << "a tie is refused";
    EXPECT_EQ(keep_best_schema_match(*r, 1, 1, &start, 100.0f, 5, 5), -1) << "score 100 ranks 50";
    EXPECT_EQ(keep_best_schema_match(*r, 1, 1, &start, 64.5f, 0, 5), lowest);
    EXPECT_EQ(r->best_count, 8);
    for (int32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        if (i == lowest) {
            EXPECT_EQ(r->best[i].schema, 1);
            EXPECT_EQ(r->best[i].start[0], 99);
            EXPECT_FLOAT_EQ(r->best[i].rank, 64.5f);
        } else {
            EXPECT_EQ(r->best[i].schema, before[i].schema);
            EXPECT_EQ(r->best[i].start[0], before[i].start[0]);
        }
    }
}

// Readings for the choice: characters at x = 100 + 20 i of a plate laid out
// from schema `schema`, `n` characters from the i-th place on.
plate_reading reading_of(int schema, int first, int n, float confidence) {
    plate_reading r;
    r.reset();
    r.aux_index = schema;
    r.confidence = confidence;
    r.char_count = n;
    for (int j = 0; j < n; ++j) {
        char_result &c = r.chars[j];
        const int x = 100 + 20 * (first + j);
        c.box2[0] = x;
        c.box2[1] = x + 13;
        c.box2[2] = 50;
        c.box2[3] = 75;
        c.value3 = first + j;
    }
    return r;
}

TEST(LayoutChoice, OfTwoAcceptedReadingsTheStricterThenTheLongerLayoutWins) {
    const plate_schema_set set = set_of({
        uniform_schema("FIXED7", 7, 7, 2, "A"),  // 0
        uniform_schema("ANY7", 7, 7, 2, "AN"),   // 1
        uniform_schema("FIXED5", 5, 7, 2, "N"),  // 2
        uniform_schema("ANY8", 8, 7, 2, "AN"),   // 3
    });
    struct tc {
        const char *what;
        plate_reading candidate, held;
        bool preferred;
    };
    const tc cases[] = {
        {"an accepted reading beats one that is not", reading_of(1, 0, 7, 56), reading_of(0, 0, 7, 54), true},
        {"a looser layout over the same characters loses, however confident", reading_of(1, 0, 7, 95),
         reading_of(0, 0, 7, 70), false},
        {"a stricter layout over the same characters wins", reading_of(0, 0, 7, 60), reading_of(1, 0, 7, 90),
         true},
        {"a layout that reads the whole line beats one that reads a part", reading_of(0, 0, 7, 70),
         reading_of(2, 0, 5, 90), true},
        {"a part of the line does not beat the whole", reading_of(2, 2, 5, 95), reading_of(0, 0, 7, 70),
         false},
        {"a longer layout of any characters does not win by a mark beside the plate",
         reading_of(3, -1, 8, 95), reading_of(0, 0, 7, 70), false},
        {"below the acceptance level confidence decides", reading_of(1, 0, 7, 50), reading_of(0, 0, 7, 40),
         true},
        {"equal layouts: the strictly more confident", reading_of(0, 0, 7, 80), reading_of(0, 0, 7, 80),
         false},
    };
    for (const tc &c : cases) EXPECT_EQ(reading_preferred(c.candidate, c.held, set), c.preferred) << c.what;

    // A character read at a position named unweighted counts for nothing:
    // an eight-character reading that takes a badge (place 2) for its third
    // character is longer than the seven-character reading around the badge,
    // until the badge is named; then the more confident wins.
    const plate_reading with_badge = reading_of(3, 0, 8, 90);
    plate_reading without = reading_of(3, 0, 7, 92);
    for (int j = 2; j < 7; ++j) {  // the characters after the badge sit one place on
        without.chars[j] = with_badge.chars[j + 1];
        without.chars[j].value3 = j;  // the re-read's own positions
    }
    EXPECT_TRUE(reading_preferred(with_badge, without, set));
    const std::vector<int32_t> badge = {2};
    EXPECT_FALSE(reading_preferred(weigh_reading(with_badge, set, &badge), weigh_reading(without, set)));
}

// Between the built-in layouts' reading of a plate and the added layouts'
// one, the added one must be preferred and, against an accepted built-in
// reading, also more confident: a longer added layout does not take an
// accepted plate by reading marks beside its characters.
TEST(LayoutChoice, AnAddedLayoutTakesAnAcceptedPlateOnlyWhenPreferredAndMoreConfident) {
    const plate_schema_set set = set_of({
        uniform_schema("BUILT7", 7, 7, 2, "A"),  // 0, built in
        uniform_schema("OTHER7", 7, 7, 2, "N"),  // 1, added
        uniform_schema("NINE", 9, 7, 2, "A"),    // 2, added
        uniform_schema("SIX", 6, 7, 2, "A"),     // 3, added
    });
    struct tc {
        const char *what;
        plate_reading added, built_in;
        bool wins;
    };
    const tc cases[] = {
        {"as strict over the same characters and more confident", reading_of(1, 0, 7, 90),
         reading_of(0, 0, 7, 70), true},
        {"as strict over the same characters and less confident", reading_of(1, 0, 7, 65),
         reading_of(0, 0, 7, 70), false},
        {"longer by marks beside the plate, less confident", reading_of(2, -1, 9, 60),
         reading_of(0, 0, 7, 93), false},
        {"longer and more confident", reading_of(2, -1, 9, 95), reading_of(0, 0, 7, 90), true},
        {"a part of the line, more confident", reading_of(3, 1, 6, 95), reading_of(0, 0, 7, 80), false},
        {"accepted against a built-in reading that is not", reading_of(3, 1, 6, 60), reading_of(0, 0, 7, 40),
         true},
        {"neither accepted: the more confident", reading_of(1, 0, 7, 45), reading_of(0, 0, 7, 40), true},
        {"neither accepted: not the less confident", reading_of(1, 0, 7, 35), reading_of(0, 0, 7, 40), false},
    };
    for (const tc &c : cases) EXPECT_EQ(added_reading_wins(c.added, c.built_in, set), c.wins) << c.what;
}

}  // namespace
