// The order of the kept plates: more complete, then better placed, then more
// confident first.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "reading/plate_ranking.h"
#include "reading/plate_reader.h"
#include "reading/schema_application.h"

using namespace anpr;

namespace {

// A box whose x_min is 0 or whose x_max is image_w - 1 counts as cut by the image edge.
constexpr int32_t image_w = 640, image_h = 480;

// A plate named `name` with `chars` characters of which `recognised` were
// placed under the layout, box at x0..x1 (rows 100..130), and a confidence.
plate_result plate(const char *name, int32_t chars, int32_t recognised, int32_t x0, int32_t x1,
                   float confidence) {
    // Characters from index `recognised` on get chosen_not_recognised, so plate_recognised_chars
    // counts only the first `recognised` of them.
    plate_result p;
    std::snprintf(p.reading.text, sizeof p.reading.text, "%s", name);
    p.reading.char_count = chars;
    for (int32_t i = 0; i < chars; ++i) {
        p.reading.chars[i].alt_count = 1;
        p.reading.chars[i].chosen = i < recognised ? 0 : chosen_not_recognised;
    }
    p.reading.confidence = confidence;
    p.x_min = x0;
    p.x_max = x1;
    p.y_min = 100;
    p.y_max = 130;
    return p;
}

// Concatenates the one-letter names in array order, so a ranking reads as a string such as "CAB".
std::string order(const plate_result *plates, int32_t n) {
    std::string s;
    for (int32_t i = 0; i < n; ++i) s += plates[i].reading.text;
    return s;
}

// In "three plates", A and C are complete and B lacks one character. The complete ones go first,
// ordered by confidence, C (80) before A (60), and B follows despite its 99.
TEST(PlateRanking, CompleteThenWellPlacedThenConfidentFirst) {
    const struct {
        const char *why;
        plate_result plates[3];
        int32_t count;
        const char *expected;
    } cases[] = {
        {"more confident first", {plate("A", 7, 7, 10, 100, 60), plate("B", 7, 7, 200, 300, 90)}, 2, "BA"},
        {"more complete before more confident",
         {plate("A", 7, 6, 10, 100, 95), plate("B", 7, 7, 200, 300, 60)},
         2,
         "BA"},
        {"a plate cut by the edge after one inside",
         {plate("A", 7, 7, 0, 100, 95), plate("B", 7, 7, 200, 300, 60)},
         2,
         "BA"},
        {"cut by the right edge",
         {plate("A", 7, 7, 500, image_w - 1, 95), plate("B", 7, 7, 200, 300, 60)},
         2,
         "BA"},
        {"completeness before placement",
         {plate("A", 7, 5, 200, 300, 95), plate("B", 7, 7, 0, 100, 60)},
         2,
         "BA"},
        {"ties keep their order", {plate("A", 7, 7, 10, 100, 70), plate("B", 7, 7, 200, 300, 70)}, 2, "AB"},
        {"three plates",
         {plate("A", 7, 7, 10, 100, 60), plate("B", 7, 6, 200, 300, 99), plate("C", 7, 7, 400, 500, 80)},
         3,
         "CAB"},
        {"one plate stays", {plate("A", 7, 1, 10, 100, 60)}, 1, "A"},
    };
    // The plates are copied out of the const cases because rank_plates sorts the array in place.
    for (const auto &c : cases) {
        plate_result plates[3];
        for (int32_t i = 0; i < c.count; ++i) plates[i] = c.plates[i];
        rank_plates(plates, c.count, image_w, image_h);
        EXPECT_EQ(order(plates, c.count), c.expected) << c.why;
    }
}

// A not_recognised flag and a chosen_no_fit choice each remove one character from the count, so 7
// drops to 5.
TEST(PlateRanking, CountsOnlyCharactersPlacedAndRecognised) {
    plate_result p = plate("A", 7, 7, 10, 100, 60);
    EXPECT_EQ(plate_recognised_chars(p), 7);
    p.reading.chars[2].not_recognised = true;
    p.reading.chars[4].chosen = chosen_no_fit;
    EXPECT_EQ(plate_recognised_chars(p), 5);
    p.reading.char_count = 40;  // a count past the record is bounded
    EXPECT_LE(plate_recognised_chars(p), max_plate_chars);
}

TEST(PlateRanking, OutOfRangeCountsChangeNothing) {
    // Ranked, these plates go the other way round (D, C, B, A): every call
    // that leaves them be is refused, not a sort that found them in order.
    static_assert(max_kept_plates == 3, "four plates: one more than are kept");
    plate_result plates[max_kept_plates + 1] = {plate("A", 7, 1, 10, 100, 10), plate("B", 7, 5, 200, 300, 90),
                                                plate("C", 7, 6, 400, 500, 90),
                                                plate("D", 7, 7, 520, 600, 90)};
    // A negative count, a count past max_kept_plates and a null array are each refused without
    // touching the array.
    rank_plates(plates, -1, image_w, image_h);
    rank_plates(plates, max_kept_plates + 1, image_w, image_h);
    rank_plates(nullptr, 2, image_w, image_h);
    EXPECT_EQ(order(plates, max_kept_plates + 1), "ABCD");
    // With count 2 only A (1 recognised) and B (5) are compared, so B moves first and C and D stay
    // where they were.
    rank_plates(plates, 2, image_w, image_h);
    EXPECT_EQ(order(plates, max_kept_plates + 1), "BACD") << "a count of 2 orders the first two";
    // With count 3, C (6), B (5) and A (1) are ordered by completeness, while D, the fourth, is
    // left in place although it is complete.
    rank_plates(plates, max_kept_plates, image_w, image_h);
    EXPECT_EQ(order(plates, max_kept_plates + 1), "CBAD")
        << "the largest count orders all kept plates, no more";
}

}  // namespace
