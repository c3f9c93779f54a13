// Reading of a fitted candidate, with a stand-in recogniser that reads each
// final region as the character given for its position.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fit_support.h"
#include "reading/final_regions.h"
#include "reading/plate_reader.h"
#include "reading/read_fitted.h"
#include "reading/schema_fitting.h"

using namespace anpr;
using namespace fit_fixtures;

namespace {

struct read_fixture {
    plate_schema_set set;
    std::unique_ptr<plate_recognizer> r = std::make_unique<plate_recognizer>();
    plate_result slot;
    fake_reader ocr;

    explicit read_fixture(const plate_schema_set &s) : set(s) {
        r->schema_set = &set;
        r->slot = &slot;
        r->char_reader = &ocr;
    }
    // Fit, final regions and read, as the driver runs them after pass 1.
    bool fit_and_read() {
        // The order matters: build_final_regions works from the placements the fit leaves in
        // r->best, and read_plate reads the regions it built, as the hand-filled best table below
        // shows.
        fit_plate_schemas(*r, set.schemas, set.count);
        build_final_regions(*r, r->final_regions);
        return read_plate(*r);
    }
};

TEST(ReadPlate, ItaEuLayoutReadsItsText) {
    read_fixture f(builtin_set());
    lay_out(*f.r, f.set.schemas[0], 0, 3.0f, 40, 30, 42);
    read_as(f.ocr, "AB123CD");
    EXPECT_TRUE(f.fit_and_read());
    EXPECT_EQ(f.ocr.runs, 1);  // one recogniser run serves every placement
    const plate_reading &R = f.slot.reading;
    EXPECT_STREQ(R.text, "AB123CD");
    EXPECT_STREQ(R.alternatives, "AB123CD");
    EXPECT_EQ(R.aux_index, 0);
    EXPECT_FLOAT_EQ(R.aux_value, 95.0f);
    EXPECT_EQ(R.char_count, 7);
    ASSERT_GT(R.score, 0.0f);
    // The expected confidence scales the reading's score by 0.95 and by 90/100; with a score of
    // 100 this gives 85.5.
    EXPECT_NEAR(R.confidence, 90.0f * 0.95f * R.score / 100.0f, 1e-3f);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(R.chars[i].value4, 0);
        EXPECT_EQ(R.chars[i].chosen, 0);
        EXPECT_EQ(R.chars[i].value3, i);
    }
}

// The penalty of characters whose best-ranked alternative does not fit:
// none, 2 of 7 (q = 2/70) and all (q = 0.5), at equal confidences.
TEST(ReadPlate, PenaltyForCharactersThatNeededALowerAlternative) {
    // Each string lists one position's alternatives, best-ranked first, so "8A" ranks '8' above
    // the 'A' the layout needs there.
    const char *const layouts[][7] = {
        {"A", "B", "1", "2", "3", "C", "D"},
        {"8A", "B", "I1", "2", "3", "C", "D"},
        {"1A", "2B", "A1", "B2", "C3", "4C", "5D"},
    };
    const float factor[] = {1.0f, 1.0f - 2.0f / 70.0f, 0.5f};
    float base = 0.0f;
    // Row 0 must run first, because it sets the base that rows 1 and 2 are scaled against.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        plate_schema_set eu = builtin_set();
        eu.count = 1;
        read_fixture f(eu);
        lay_out(*f.r, f.set.schemas[0], 0, 3.0f, 40, 30, 42);
        // Both alternatives carry 90, so only their rank differs between rows and confidence
        // cannot explain a change.
        for (int p = 0; p < 7; ++p) f.ocr.by_position[p] = fake_char{layouts[k][p], {90.0f, 90.0f}};
        f.fit_and_read();
        EXPECT_STREQ(f.slot.reading.text, "AB123CD");
        if (k == 0) base = f.slot.reading.confidence;
        EXPECT_NEAR(f.slot.reading.confidence, base * factor[k], 1e-3f);
    }
    EXPECT_GT(base, 0.0f);
}

TEST(ReadPlate, TwoLinePlatesReadEachLinesOwnCharacters) {
    const plate_schema two = two_line_schema();
    read_fixture f(set_of({two}));
    lay_out(*f.r, two, 0, 2.0f, 0, 0, 40, 100, 0);
    add_position(*f.r, 150, 165, 0, 39, 100, 0);  // a stray mark right of the first line
    lay_out(*f.r, two, 1, 2.0f, 21, 50, 40, 100, 1);
    read_as(f.ocr, "ABCZ1234");
    EXPECT_TRUE(f.fit_and_read());
    // The stray mark takes position 3 and is read as 'Z', but it lies in no line's placement, so
    // the text skips it.
    EXPECT_STREQ(f.slot.reading.text, "ABC1234");
    const int lines[] = {0, 0, 0, 1, 1, 1, 1};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(f.slot.reading.chars[i].value4, lines[i]) << i;
}

TEST(ReadPlate, EquallyConfidentPlacementsKeepTheFirstInTableOrder) {
    // The two schemas are identical, so their placements tie at 80 and only the order of the best
    // table can decide.
    const plate_schema_set set = set_of({uniform_schema("P1", 7, 8, 4), uniform_schema("P2", 7, 8, 4)});
    for (int first : {0, 1}) {
        read_fixture f(set);
        lay_out(*f.r, f.set.schemas[0], 0, 2.0f, 0, 0, 30);
        read_as(f.ocr, "ABCDEFG", 61.0f);
        // The best table is filled by hand rather than by a fit, so that the tie is exact; for
        // first = 1, best[0] names schema 1, and the reading must report schema 1.
        f.r->best_count = 2;
        for (int i = 0; i < 2; ++i) {
            f.r->best[i].reset();
            f.r->best[i].schema = i == 0 ? first : 1 - first;
            f.r->best[i].start[0] = 0;
            f.r->best[i].score = 80.0f;
            f.r->best[i].used = 1;
        }
        ASSERT_EQ(build_final_regions(*f.r, f.r->final_regions), 7);
        read_plate(*f.r);
        EXPECT_EQ(f.slot.reading.aux_index, first);
    }
}

TEST(ReadPlate, AcceptanceAtFiftyFive) {
    const plate_schema_set set = set_of({uniform_schema("U7", 7, 8, 4)});
    struct c {
        float schema_score;
        bool accepted;
    };
    // The cases straddle the threshold: 55 is accepted, while 54.99 falls just below it and is
    // refused.
    for (const c &k : {c{55.0f, true}, c{54.99f, false}, c{80.0f, true}}) {
        read_fixture f(set);
        lay_out(*f.r, f.set.schemas[0], 0, 2.0f, 0, 0, 30);
        read_as(f.ocr, "ABCDEFG", 100.0f);
        keep_one_placement(*f.r, 0, 0, k.schema_score);
        build_final_regions(*f.r, f.r->final_regions);
        EXPECT_EQ(read_plate(*f.r), k.accepted) << k.schema_score;
        ASSERT_FLOAT_EQ(f.slot.reading.score, 100.0f);  // regularity: the confidence is the schema score
        EXPECT_FLOAT_EQ(f.slot.reading.confidence, k.schema_score);
    }
}

TEST(ReadPlate, UnusableTablesLeaveTheSlotReset) {
    const plate_schema_set set = set_of({uniform_schema("U7", 7, 8, 4)});
    auto expect_reset = [](const plate_result &slot) {
        EXPECT_EQ(slot.reading.confidence, -1.0f);
        EXPECT_EQ(slot.reading.char_count, 0);
        EXPECT_STREQ(slot.reading.text, "");
    };
    {
        SCOPED_TRACE("no used entry");
        read_fixture f(set);
        lay_out(*f.r, f.set.schemas[0], 0, 2.0f, 0, 0, 30);
        read_as(f.ocr, "ABCDEFG");
        fit_plate_schemas(*f.r, f.set.schemas, f.set.count);
        build_final_regions(*f.r, f.r->final_regions);
        f.slot.reading.confidence = 70.0f;  // a reading of an earlier read is replaced
        // Clearing the flag of the only entry leaves the table with nothing to read.
        f.r->best[0].used = 0;
        EXPECT_FALSE(read_plate(*f.r));
        expect_reset(f.slot);
    }
    {
        SCOPED_TRACE("a used entry scoring 0 or below");
        read_fixture f(set);
        lay_out(*f.r, f.set.schemas[0], 0, 2.0f, 0, 0, 30);
        read_as(f.ocr, "ABCDEFG");
        fit_plate_schemas(*f.r, f.set.schemas, f.set.count);
        build_final_regions(*f.r, f.r->final_regions);
        f.r->best[0].score = -5.0f;
        EXPECT_FALSE(read_plate(*f.r));
        expect_reset(f.slot);
    }
    {
        SCOPED_TRACE("a placement of 14 characters is not read");
        plate_schema big = uniform_schema("U7", 7, 8, 4);
        big.num_lines = 2;
        big.lines[1] = big.lines[0];
        plate_schema_set bigset;
        add_schema(bigset, big);
        read_fixture f(bigset);
        for (int p = 0; p < 14; ++p) {
            add_position(*f.r, 20 * p, 20 * p + 15, 0, 29, 100, p / 7);
            region_item it;
            it.x0 = 20 * p;
            it.x1 = 20 * p + 15;
            it.y0 = 0;
            it.y1 = 29;
            it.value2 = p;
            f.r->final_regions.append(it);
            f.r->final_of[p] = p;
        }
        read_as(f.ocr, "ABCDEFGHIJKLMN");
        keep_one_placement(*f.r, 0, 0, 90.0f, 7);
        EXPECT_FALSE(read_plate(*f.r));
        expect_reset(f.slot);
    }
}

TEST(ReadPlate, UnreadCharactersSinkThePlate) {
    read_fixture f(set_of({uniform_schema("U7", 7, 8, 4)}));
    lay_out(*f.r, f.set.schemas[0], 0, 2.0f, 0, 0, 30);
    read_as(f.ocr, "ABC");  // positions 3..6 stay unread
    EXPECT_FALSE(f.fit_and_read());
    // The read does not reset the slot here: the confidence it leaves is negative.
    EXPECT_LT(f.slot.reading.confidence, 0.0f);

    // With no slot to write to, read_plate refuses and returns false.
    f.r->slot = nullptr;
    EXPECT_FALSE(read_plate(*f.r));
}

}  // namespace
