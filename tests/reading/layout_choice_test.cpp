// How the reader chooses among layouts: placements that leave characters of
// their line out rank lower, the table keeps a placement per layout, and of
// two accepted readings the one whose layout fixes more about the shared
// characters (then the longer one) is kept.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fit_support.h"
#include "reading/plate_reader.h"
#include "reading/reading_choice.h"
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

TEST(LayoutChoice, TheTableKeepsAPlacementPerLayoutOfALargerSet) {
    std::vector<plate_schema> many;
    for (int k = 0; k < 8; ++k) many.push_back(uniform_schema(("L" + std::to_string(k)).c_str(), 5, 7, 2));
    const plate_schema_set eight = set_of(many);
    const plate_schema_set three = builtin_set();
    EXPECT_EQ(best_match_limit(three), best_match_capacity);
    EXPECT_EQ(best_match_limit(eight), 8);
    auto r = seven_positions(eight);
    fit_plate_schemas(*r, eight.schemas, eight.count);
    EXPECT_EQ(r->best_count, 8) << "24 windows, one entry per layout kept";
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

}  // namespace
