// Plate confidence of a reading and the extra score of the slot's reading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "reading/plate_confidence.h"
#include "reading/plate_reader.h"

using namespace anpr;

namespace {

// Builds a reading whose characters each carry two alternatives of the same confidence. Choosing 0
// or 1 then gives the same value, and only a choice outside the alternatives changes the result.
// The schema score goes into aux_value and the regularity into score.
plate_reading reading_of(const std::vector<float> &conf, float schema_score, float regularity,
                         const std::vector<int> &chosen = {}) {
    plate_reading r;
    r.char_count = static_cast<int>(conf.size());
    r.aux_value = schema_score;
    r.score = regularity;
    for (size_t i = 0; i < conf.size(); ++i) {
        r.chars[i].alt_count = 2;
        r.chars[i].chosen = i < chosen.size() ? chosen[i] : 0;
        r.chars[i].alt_conf[0] = conf[i];
        r.chars[i].alt_conf[1] = conf[i];
    }
    return r;
}

// With schema score and regularity at 100 and no penalty, the result is the mean when the minimum
// is not under 93, else the mean of the mean and the minimum: 90 90 60 has mean 80 and minimum 60,
// so (80 + 60) / 2 = 70. The -1000 cases work the same way: 90 and -1000 give mean -455, then
// (-455 - 1000) / 2 = -727.5.
TEST(ComputePlateConfidence, MeanMinimumScalingSpreadAndPenalty) {
    struct c {
        const char *name;
        std::vector<float> conf;
        std::vector<int> chosen;
        float schema, regularity, q;
        float expected;
    };
    // Scaling: 90 at schema 50 and regularity 80 gives 36, that is 90 x 0.4. Zero schema and
    // regularity still leave 80 x 0.5 x 0.75 = 30, not 0. The penalty q multiplies by 1 - q: 90 x
    // 0.5 = 45.
    const c cases[] = {
        {"90 90 60: min under 93 and under mean - 3, d starts at 70", {90, 90, 60}, {}, 100, 100, 0, 70.0f},
        {"95 95 94: min not under 93, d is the mean", {95, 95, 94}, {}, 100, 100, 0, 284.0f / 3.0f},
        {"schema 50, regularity 80", {90, 90, 90}, {}, 50, 80, 0, 36.0f},
        {"schema 0 and regularity 0: x 0.5 x 0.75", {80, 80}, {}, 0, 0, 0, 30.0f},
        {"spread: 100 100 0 gives sigma 22.2, minus trunc(5.55)",
         {100, 100, 0},
         {},
         100,
         100,
         0,
         50.0f / 1.5f - 5.0f},
        {"a chosen alternative of -1 counts -1000", {90, 90}, {0, -1}, 100, 100, 0, -727.5f},
        {"an alternative past the eighth counts -1000", {90, 90}, {0, 8}, 100, 100, 0, -727.5f},
        {"penalty 2/70", {90, 90, 90}, {}, 100, 100, 2.0f / 70.0f, 90.0f * (1.0f - 2.0f / 70.0f)},
        {"penalty 0.5", {90, 90, 90}, {}, 100, 100, 0.5f, 45.0f},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        plate_reading r = reading_of(k.conf, k.schema, k.regularity, k.chosen);
        const float d = compute_plate_confidence(k.q, r);
        EXPECT_NEAR(d, k.expected, 1e-3f);
        // The returned value is also stored in the reading.
        EXPECT_EQ(r.confidence, d);
    }
}

// A negative regularity returns -2, and an empty reading returns -1. In both cases the stored
// confidence keeps the -1 the freshly built reading holds.
TEST(ComputePlateConfidence, NegativeRegularityAndNoCharactersStoreNothing) {
    plate_reading r = reading_of({90}, 100, -1);
    EXPECT_EQ(compute_plate_confidence(0, r), -2.0f);
    EXPECT_EQ(r.confidence, -1.0f);
    r = reading_of({}, 100, 80);
    EXPECT_EQ(compute_plate_confidence(0, r), -1.0f);
    EXPECT_EQ(r.confidence, -1.0f);
}

// A reader whose slot reading has characters each from its own position
// with the given short-run mean (stroke width); W = 100, so a run of 20 is
// the ratio 0.2.
struct extra_fixture {
    // The slot pointer set in the constructor points at this fixture's own slot member. A copy of
    // the fixture would therefore still write to the original's slot.
    std::unique_ptr<plate_recognizer> r = std::make_unique<plate_recognizer>();
    plate_result slot;

    extra_fixture() {
        r->slot = &slot;
        r->char_width = 100.0f;
    }
    // Appends one character of kind type. Its value3 names the next free position, whose box spans
    // ten columns at 10 x i. The attached list gets `attached` entries of 1 and the touching list
    // `touching` entries of 2.
    void add(int type, float short_run, int attached = 0, int touching = 0) {
        const int i = slot.reading.char_count++;
        char_result &c = slot.reading.chars[i];
        c.value1 = type;
        c.value3 = r->char_count;
        char_loc &p = r->chars[r->char_count++];
        p.reset();
        p.x_min = 10 * i;
        p.x_max = 10 * i + 9;
        p.short_run_mean = short_run;
        p.attached.assign(attached, 1);
        p.touching.assign(touching, 2);
    }
};

// The stroke ratio is the short run over W = 100. Run 20 gives ratio 0.2 and value 100, and each
// band step adds 25 up to ratio 0.21. The value stops at 200 from ratio 0.5 on, so 50 and 60 both
// give 200.
TEST(ScorePlateCandidate, StrokeBands) {
    // Characters of kind 2 with touching regions: A > M, the band value itself.
    struct c {
        float run;  // ratio x 100
        int expected;
    };
    const c cases[] = {{0.5f, 25}, {10, 50},     {19, 75},  {20, 100},
                       {21, 125},  {35.5f, 162}, {50, 200}, {60, 200}};
    for (const c &k : cases) {
        extra_fixture f;
        for (int i = 0; i < 3; ++i) f.add(char_loc_outreaching, k.run, 0, 1);
        EXPECT_EQ(score_plate_candidate(*f.r), k.expected) << k.run;
    }
}

TEST(ScorePlateCandidate, KindsDecideBetweenBandValueAndFixedScores) {
    struct c {
        const char *name;
        std::vector<int> types;
        std::vector<int> attached;
        int joined;  // entries of index list 3
        float run;
        int expected;
    };
    const c cases[] = {
        {"six single characters, list 3 under 2: 100", {1, 1, 1, 1, 1, 1}, {}, 1, 60, 100},
        {"list 3 of 2 makes M > A: 50 outside the thin band", {1, 1, 1, 1, 1, 1}, {}, 2, 20, 50},
        {"M > A in the thin band: the value", {1, 1, 1}, {}, 2, 0.5f, 25},
        {"single with two attached regions counts M", {1, 1}, {2, 0}, 0, 20, 50},
        {"a kind-5 position (T): 150 outside the thick band", {1, 5}, {}, 0, 20, 150},
        {"a kind-5 position in the thick band: the value", {1, 5}, {}, 0, 60, 200},
        {"a merged blob with one attached region counts T", {1, 4}, {0, 1}, 0, 20, 150},
        {"kind 3 without lists: M = A = T = 0, the value", {1, 3}, {}, 0, 21, 125},
        {"kind 0 counts nothing", {0, 0}, {}, 0, 21, 125},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        extra_fixture f;
        for (size_t i = 0; i < k.types.size(); ++i)
            f.add(k.types[i], k.run, i < k.attached.size() ? k.attached[i] : 0);
        // The indices 100 + j belong to no position. They only raise the count of the joined list,
        // and two entries are enough to make M exceed A.
        for (int j = 0; j < k.joined; ++j) index_list_add(f.r->lists, 100 + j, list_joined);
        EXPECT_EQ(score_plate_candidate(*f.r), k.expected);
    }
}

TEST(ScorePlateCandidate, StrokeFallbacksGuardsAndEmptyReadings) {
    // No short runs: a fifth of the mean long run; none either: a fifth of the box width.
    extra_fixture f;
    f.r->char_width = 10.0f;
    for (int i = 0; i < 3; ++i) f.add(char_loc_outreaching, 0.0f, 0, 1);
    for (int i = 0; i < 3; ++i) f.r->chars[i].long_run_mean = 10.7f;  // trunc 10 -> 2 -> ratio 0.2
    EXPECT_EQ(score_plate_candidate(*f.r), 100);
    for (int i = 0; i < 3; ++i) f.r->chars[i].long_run_mean = 0.0f;
    EXPECT_EQ(score_plate_candidate(*f.r), 100);  // width 10 -> 2

    // W not measured: the neutral middle of the band, no division by zero.
    f.r->char_width = -1.0f;
    EXPECT_EQ(score_plate_candidate(*f.r), 100);
    f.r->char_width = 0.0f;
    EXPECT_EQ(score_plate_candidate(*f.r), 100);

    // A character naming no position counts as one with empty lists.
    f.r->char_width = 10.0f;
    // A value3 past the positions (4000) and a negative one (-1) must not be read as positions.
    // The score stays positive.
    f.slot.reading.chars[0].value3 = 4000;
    f.slot.reading.chars[1].value3 = -1;
    EXPECT_GT(score_plate_candidate(*f.r), 0);

    // An empty reading scores 0 unless the wide-in-band list has an entry, which gives 200.
    // Without a slot the score is 0 whatever the lists hold.
    extra_fixture empty;
    EXPECT_EQ(score_plate_candidate(*empty.r), 0);
    index_list_add(empty.r->lists, 5, list_wide_in_band);
    EXPECT_EQ(score_plate_candidate(*empty.r), 200);
    empty.r->slot = nullptr;
    EXPECT_EQ(score_plate_candidate(*empty.r), 0);
}

// copy_to leaves the destination's char_height (9) and plate_type (1) as they were. Every other
// field checked below, including the line pairs and corners, takes the source's value.
TEST(PlateResultCopy, CopiesAllButCharacterHeightAndPlateType) {
    plate_result src;
    src.x_min = 10;
    src.x_max = 90;
    src.y_min = 20;
    src.y_max = 40;
    src.candidate_index = 3;
    src.char_height = 17;
    src.plate_type = 2;
    std::strcpy(src.reading.text, "AB123CD");
    std::strcpy(src.reading.alternatives, "A{A,4}B123CD");
    src.reading.confidence = 81.5f;
    src.reading.char_count = 2;
    src.reading.chars[1].alt_chars[0] = 'B';
    src.reading.chars[1].value4 = 1;
    // A line is given as fitted, slope and intercept. The bottom line uses the vertical-slope
    // marker, whose intercept must survive the copy unchanged.
    src.top_lines[1] = {true, 0.25f, 3.0f};
    src.bottom_lines[0] = {true, vertical_line_slope, 7.0f};
    src.corners[3] = {5, 6};
    src.angle = 0.125f;

    plate_result dst;
    dst.char_height = 9;
    dst.plate_type = 1;
    src.copy_to(dst);
    EXPECT_EQ(dst.x_min, 10);
    EXPECT_EQ(dst.x_max, 90);
    EXPECT_EQ(dst.y_min, 20);
    EXPECT_EQ(dst.y_max, 40);
    EXPECT_EQ(dst.candidate_index, 3);
    EXPECT_STREQ(dst.reading.text, "AB123CD");
    EXPECT_STREQ(dst.reading.alternatives, "A{A,4}B123CD");
    EXPECT_EQ(dst.reading.confidence, 81.5f);
    EXPECT_EQ(dst.reading.char_count, 2);
    EXPECT_EQ(dst.reading.chars[1].alt_chars[0], 'B');
    EXPECT_EQ(dst.reading.chars[1].value4, 1);
    EXPECT_TRUE(dst.top_lines[1].fitted);
    EXPECT_EQ(dst.top_lines[1].slope, 0.25f);
    EXPECT_EQ(dst.bottom_lines[0].slope, vertical_line_slope);
    EXPECT_EQ(dst.bottom_lines[0].intercept, 7.0f);
    EXPECT_EQ(dst.corners[3].x, 5);
    EXPECT_EQ(dst.corners[3].y, 6);
    EXPECT_EQ(dst.angle, 0.125f);
    EXPECT_EQ(dst.char_height, 9);
    EXPECT_EQ(dst.plate_type, 1);
}

}  // namespace
