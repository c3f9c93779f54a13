// The reader's driver on crops drawn in the test, with the stand-in
// recogniser: clipping and labelling of the box, the retry test, a drawn
// plate read from labels to text, and the pass loop: which pass reads, at
// which fit scores, after how many positions, and which reading the slot
// keeps when both passes read.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fit_support.h"
#include "pass1_support.h"
#include "reading/final_regions.h"
#include "reading/plate_confidence.h"
#include "reading/read_fitted.h"
#include "reading/reader_driver.h"
#include "reading/schema_fitting.h"

using namespace anpr;
using namespace fit_fixtures;

namespace {

// A 640 x 200 crop: a reader on it with a label holder and a slot whose box
// spans columns 30..right and rows 60..130, with level text lines at rows 75
// and 114.
struct drawn_plate {
    pass1_fixtures::plate_fixture f;
    reusable_REG_LABLES holder;
    plate_schema_set set;
    fake_reader recogniser;

    explicit drawn_plate(const plate_schema_set &schemas = builtin_set(), int right = 240)
        : f{640, 200, 30, right, 60, 130, 75, 114}, set(schemas) {
        plate_recognizer &r = *f.reader;
        r.grey = f.crop.data();
        r.label_holder = &holder;
        r.schema_set = &set;
        r.char_reader = &recogniser;
        f.slot.char_height = 40;
        f.slot.plate_type = 1;
        f.slot.angle = 0.0f;
        f.slot.top_lines[0] = plate_line{};
        f.slot.bottom_lines[0] = plate_line{};
    }
    // Glyphs 20 x 40 spaced like the "ITA EU" layout (gaps 6, 17, 6, 6, 6, 6).
    void draw(const std::string &text) {
        const int gaps[6] = {6, 17, 6, 6, 6, 6};
        int x = 40;
        for (size_t i = 0; i < text.size(); ++i) {
            f.glyph(text[i], x, 75, 4);
            if (i < 6) x += 20 + gaps[i];
        }
    }
    // Glyph text[i] 20 x 40 with its left edge at xs[i], on the text lines.
    void draw(const std::string &text, const std::vector<int> &xs) {
        for (size_t i = 0; i < text.size(); ++i) f.glyph(text[i], xs[i], 75, 4);
    }
};

TEST(ReaderDriver, BoxIsClippedToTheImageBeforeLabelling) {
    struct Case {
        int x0, x1, y0, y1;
        bool ok;
        int cx0, cx1, cy0, cy1;
    };
    const Case cases[] = {
        {-5, 700, -3, 240, true, 0, 639, 0, 199},
        {30, 240, 60, 130, true, 30, 240, 60, 130},
        {650, 700, 10, 20, false, 0, 0, 0, 0},  // wholly right of the image
    };
    for (const Case &c : cases) {
        drawn_plate p;
        p.f.slot.x_min = c.x0;
        p.f.slot.x_max = c.x1;
        p.f.slot.y_min = c.y0;
        p.f.slot.y_max = c.y1;
        EXPECT_EQ(prepare_candidate_labels(*p.f.reader), c.ok) << c.x0;
        if (!c.ok) continue;
        const label_map &lm = p.f.reader->labels;
        EXPECT_EQ(p.f.slot.x_min, c.cx0);
        EXPECT_EQ(p.f.slot.x_max, c.cx1);
        EXPECT_EQ(p.f.slot.y_min, c.cy0);
        EXPECT_EQ(p.f.slot.y_max, c.cy1);
        EXPECT_EQ(lm.x0, c.cx0);
        EXPECT_EQ(lm.x1, c.cx1);
        EXPECT_EQ(lm.y0, c.cy0);
        EXPECT_EQ(lm.y1, c.cy1);
        EXPECT_EQ(lm.cols, c.cx1 - c.cx0 + 1);
        EXPECT_EQ(lm.rows, c.cy1 - c.cy0 + 1);
        EXPECT_GE(static_cast<int64_t>(p.holder.buffer.size()),
                  static_cast<int64_t>(c.cx1 - c.cx0 + 1) * (c.cy1 - c.cy0 + 1));
    }
}

TEST(ReaderDriver, NothingToReadLeavesTheSlotEmpty) {
    drawn_plate p;
    int32_t extra = -5;
    EXPECT_EQ(read_plate_candidate(*p.f.reader, &extra), 0.0f);
    EXPECT_EQ(p.f.slot.reading.char_count, 0);
    EXPECT_EQ(p.f.slot.reading.confidence, -1.0f);
    EXPECT_STREQ(p.f.slot.reading.text, "");
    EXPECT_EQ(p.recogniser.runs, 0);
    EXPECT_EQ(extra, 0);
}

TEST(ReaderDriver, DrawnPlateIsReadInTheLayout) {
    for (int run = 0; run < 2; ++run) {
        drawn_plate p;
        p.draw("HE717LE");
        read_as(p.recogniser, "HE717LE");
        int32_t extra = -1;
        const float c = read_plate_candidate(*p.f.reader, &extra);
        EXPECT_STREQ(p.f.slot.reading.text, "HE717LE") << run;
        EXPECT_GE(c, 55.0f) << run;
        EXPECT_EQ(c, p.f.slot.reading.confidence) << run;
        EXPECT_EQ(p.f.slot.reading.char_count, 7) << run;
        EXPECT_EQ(p.recogniser.runs, 1) << run;  // read once: pass 1 was enough
        EXPECT_EQ(extra, score_plate_candidate(*p.f.reader)) << run;
        EXPECT_TRUE(p.f.slot.top_lines[0].fitted);
        EXPECT_NEAR(p.f.slot.top_lines[0].intercept, 75.0f, 1.0f);
        EXPECT_NEAR(p.f.slot.bottom_lines[0].intercept, 114.0f, 1.0f);
    }
}

TEST(ReaderDriver, UngradedOrInvertedPositionsAreDropped) {
    drawn_plate p;
    plate_recognizer &r = *p.f.reader;
    r.char_count = 0;
    add_position(r, 10, 20, 5, 30, 100);  // kept
    add_position(r, 30, 25, 5, 30, 100);  // inverted columns
    add_position(r, 40, 50, 30, 5, 100);  // inverted rows
    add_position(r, 60, 70, 5, 30, 0);    // not graded
    add_position(r, 80, 90, 5, 30, 10);   // kept
    EXPECT_EQ(drop_empty_positions(r), 3);
    ASSERT_EQ(r.char_count, 2);
    EXPECT_EQ(r.chars[0].x_min, 10);
    EXPECT_EQ(r.chars[1].x_min, 80);
}

TEST(ReaderDriver, RetryAfterAWeakReadWithStrongSinglesAndAWeakBlob) {
    // Six characters: `strong` of one region read above 75, and one merged
    // blob read at 40 whose position (found through the character's own
    // position index) has a region attached.
    struct Case {
        float c;
        int32_t e;
        int strong;
        bool blob_attached;
        bool retry;
    };
    const Case cases[] = {
        {40, 50, 4, true, true},     {30, 50, 4, true, true},     {55, 50, 4, true, true},
        {29.9f, 50, 4, true, false}, {55.5f, 50, 4, true, false}, {40, 100, 4, true, false},
        {40, 50, 3, true, false},  // 2 J = 6 is not more than 6
        {40, 50, 4, false, false},
    };
    for (const Case &k : cases) {
        drawn_plate p;
        plate_recognizer &r = *p.f.reader;
        plate_reading &R = p.f.slot.reading;
        R.char_count = 6;
        r.char_count = 8;
        for (int i = 0; i < 6; ++i) {
            char_result &ch = R.chars[i];
            ch.reset();
            ch.alt_count = 1;
            ch.value1 = char_loc_single;
            ch.alt_conf[0] = i < k.strong ? 90.0f : 60.0f;
            ch.value3 = i + 2;  // positions 2..7 in the table
        }
        R.chars[5].value1 = char_loc_merged;
        R.chars[5].alt_conf[0] = 40.0f;
        // The blob is character 5 but position 7: an attached region on
        // position 5 must not count.
        r.chars[5].attached = {3};
        if (k.blob_attached) r.chars[7].attached = {4};
        EXPECT_EQ(retry_after_read(r, k.c, k.e), k.retry)
            << k.c << " " << k.e << " " << k.strong << " " << k.blob_attached;
    }
}

// Reads each final region as the character drawn at its left edge.
class by_column_reader : public plate_char_reader {
public:
    std::map<int, std::pair<char, float>> by_x;
    int32_t read_chars(plate_recognizer &reader, char_result *chars, int32_t capacity, int32_t &mean_width,
                       int32_t &mean_height) override {
        const int32_t n = std::min(reader.final_regions.count, capacity);
        for (int32_t k = 0; k < n; ++k) {
            const region_item &it = reader.final_regions.items[k];
            char_result &c = chars[k];
            c.reset();
            c.value3 = it.value2;
            c.value1 = char_loc_single;
            const auto f = by_x.find(it.x0);
            if (f == by_x.end()) continue;
            c.alt_count = 1;
            c.alt_chars[0] = f->second.first;
            c.alt_conf[0] = f->second.second;
        }
        mean_width = mean_height = -1;
        return n;
    }
};

// "AB123CD" laid out in the "ITA EU" layout (characters 21 px wide, the
// wide gap 18 px), each position read as its character at 95, with the
// built-in layouts; the context reads through `ocr` into `slot`.
struct eu_plate_scene {
    plate_schema_set set = builtin_set();
    std::unique_ptr<plate_recognizer> r = std::make_unique<plate_recognizer>();
    plate_result slot;
    by_column_reader ocr;

    eu_plate_scene() {
        r->slot = &slot;
        r->schema_set = &set;
        r->char_reader = &ocr;
        r->char_width = 21.0f;
        lay_out(*r, set.schemas[0], 0, 3.0f, 40, 30, 42);
        const char *text = "AB123CD";
        for (int i = 0; i < 7; ++i) ocr.by_x[r->chars[i].x_min] = {text[i], 95.0f};
    }
    eu_plate_scene(const eu_plate_scene &) = delete;
    eu_plate_scene &operator=(const eu_plate_scene &) = delete;

    // A narrow position of `kind` in the plate's wide gap, read as 'J' at 5:
    // the third of eight positions.
    void add_emblem(int32_t kind) {
        const int ex0 = r->chars[1].x_max + 5;
        add_position(*r, ex0, ex0 + 7, 30, 71);
        r->chars[7].kind = kind;
        std::rotate(r->chars.begin() + 2, r->chars.begin() + 7, r->chars.begin() + 8);
        ocr.by_x[ex0] = {'J', 5.0f};
    }
    // Pass 1's fit and read of the positions as they stand.
    void fit_and_read() {
        fit_plate_schemas(*r, set.schemas, set.count);
        build_final_regions(*r, r->final_regions);
        read_plate(*r);
    }
};

TEST(ReaderDriver, AnEmblemBetweenTheGroupsIsLeftOutAfterAWeakRead) {
    // A narrow position in the plate's wide gap: an emblem, assembled from
    // pieces (kind 3), or a narrow character of one region (kind 1).
    for (const int kind : {char_loc_assembled, char_loc_single}) {
        eu_plate_scene scene;
        plate_recognizer *r = scene.r.get();
        const plate_schema_set &set = scene.set;
        const plate_result &slot = scene.slot;
        ASSERT_EQ(r->char_count, 7);
        scene.add_emblem(kind);
        ASSERT_EQ(r->char_count, 8);

        scene.fit_and_read();
        const float first = slot.reading.confidence;
        ASSERT_LT(first, 55.0f);
        int32_t extra = -7;
        const int32_t dropped = reread_without_emblems(*r, set, extra);
        if (kind == char_loc_single) {
            // A narrow character of its own region is never left out.
            EXPECT_EQ(dropped, -1);
            EXPECT_EQ(extra, -7);
            EXPECT_EQ(slot.reading.confidence, first);
            EXPECT_EQ(r->char_count, 8);
            continue;
        }
        EXPECT_EQ(dropped, 2);
        EXPECT_STREQ(slot.reading.text, "AB123CD");
        EXPECT_GE(slot.reading.confidence, 55.0f);
        EXPECT_EQ(r->char_count, 7);  // the table the reading was made from
        EXPECT_EQ(extra, score_plate_candidate(*r));
    }
}

// The placements of the best-match table, compared field by field.
void expect_same_placements(const std::vector<schema_match> &got, const std::vector<schema_match> &want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].schema, want[i].schema) << i;
        EXPECT_EQ(got[i].start[0], want[i].start[0]) << i;
        EXPECT_EQ(got[i].score, want[i].score) << i;
        EXPECT_EQ(got[i].left_out, want[i].left_out) << i;
    }
}

std::vector<schema_match> placements(const plate_recognizer &r) {
    return std::vector<schema_match>(r.best, r.best + r.best_count);
}

// A reread whose readings all lose leaves the best-match table as the first
// reading had it: the driver's later decisions read the placement of the
// reading in the slot, not that of the last refit.
TEST(ReaderDriver, AKeptFirstReadingKeepsItsPlacements) {
    eu_plate_scene scene;
    plate_recognizer *r = scene.r.get();
    const plate_result &slot = scene.slot;
    ASSERT_EQ(r->char_count, 7);
    // The "1" comes from pieces and is narrow: an emblem suspect, although
    // without it no layout of the set fits the six positions left.
    r->chars[2].kind = char_loc_assembled;
    r->chars[2].x_max = r->chars[2].x_min + 9;

    scene.fit_and_read();
    ASSERT_STREQ(slot.reading.text, "AB123CD");
    const std::vector<schema_match> before = placements(*r);
    ASSERT_GT(r->best_count, 0);

    int32_t extra = -7;
    EXPECT_EQ(reread_without_emblems(*r, scene.set, extra), -1);
    EXPECT_STREQ(slot.reading.text, "AB123CD");
    EXPECT_EQ(r->char_count, 7);
    expect_same_placements(placements(*r), before);
}

// A reread that wins keeps the table of its own fit, made over the positions
// left without the emblem: the first reading's table was fitted to the
// positions with it, and its entries would name placements over a list that
// is gone.
TEST(ReaderDriver, AWinningRereadKeepsItsPlacements) {
    eu_plate_scene scene;
    plate_recognizer *r = scene.r.get();
    const plate_result &slot = scene.slot;
    scene.add_emblem(char_loc_assembled);
    scene.fit_and_read();
    ASSERT_LT(slot.reading.confidence, 55.0f);

    int32_t extra = 0;
    ASSERT_EQ(reread_without_emblems(*r, scene.set, extra), 2);
    ASSERT_STREQ(slot.reading.text, "AB123CD");
    // The seven letters and digits fill both seven-place layouts from the
    // first position, none left out.  The first reading's table, fitted to
    // the eight positions with the emblem, held five placements, four of
    // them leaving a character out.
    const struct {
        int32_t schema;
        const char *name;
        int32_t start[2];
        float score;  // rank too: nothing is left out
    } want[] = {
        {0, "ITA EU", {0, -1}, 95.0f},
        {1, "ITA 99", {0, -1}, 93.643f},
    };
    const std::vector<schema_match> kept = placements(*r);
    ASSERT_EQ(kept.size(), std::size(want));
    for (size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kept[i].schema, want[i].schema);
        EXPECT_STREQ(scene.set.schemas[kept[i].schema].name, want[i].name);
        EXPECT_EQ(kept[i].start[0], want[i].start[0]);
        EXPECT_EQ(kept[i].start[1], want[i].start[1]);
        EXPECT_NEAR(kept[i].score, want[i].score, 0.001f);
        EXPECT_EQ(kept[i].left_out, 0);
        EXPECT_NEAR(kept[i].rank, want[i].score, 0.001f);
    }
}

// ---- The pass loop ----------------------------------------------------------
//
// Rows of 20 x 40 glyphs read with schemas of the test's own.  Their numbers
// come from the fit rules: a schema whose fourth gap is wider than the drawn
// one moves the expected centres off the glyphs and lowers the pass-1 score
// step by step; two glyphs drawn touching make one region, so pass 1 has a
// position fewer than the schema needs while pass 2 cuts the pair apart by
// projections; a first glyph drawn apart from the others lowers the pass-2
// score.

// The slot box of the pass-loop scenes reaches column 400.
constexpr int wide_box = 400;

// Seven characters 20 wide with gaps of 6, the fourth gap `gap` wide.
plate_schema seven_with_gap(int gap) {
    std::string chars;
    for (int i = 0; i < 7; ++i) {
        if (i > 0) chars += "(_#w" + std::to_string(i == 3 ? gap : 6) + ")";
        chars += "(AN#w20)";
    }
    return schema_from_json(R"({"plate_schema":{"name":"GAP","nation":"XX","num_lines":1,"lines":[)"
                            R"({"top":0,"left":0,"num_chars":7,"char_height":40,"chars":")" +
                            chars + R"("}]}})");
}

// Seven glyphs at a pitch of 26, the first `apart` pixels further left.
std::vector<int> row_of_seven(int apart = 0) {
    std::vector<int> xs;
    for (int i = 0; i < 7; ++i) xs.push_back(40 + 26 * i + (i > 0 ? apart : 0));
    return xs;
}

TEST(ReaderPasses, WhichPassReadsByScoreAndPositions) {
    const plate_schema_set u7 = set_of({uniform_schema("U7", 7, 20, 6)});
    const plate_schema_set u4_u7 = set_of({uniform_schema("U4", 4, 20, 6), uniform_schema("U7", 7, 20, 6)});
    const plate_schema_set u9_u7 = set_of({uniform_schema("U9", 9, 20, 6), uniform_schema("U7", 7, 20, 6)});
    struct Case {
        const char *what;
        plate_schema_set set;
        std::string glyphs;
        std::vector<int> xs;
        std::string text;  // read into the slot ("" none)
        int runs;          // reads of the recogniser
        int positions;     // positions in the table after the call
    };
    const Case cases[] = {
        // Pass 1 alone: seven positions; a fourth gap of 250 units scores
        // 30.26, one of 251 scores 29.99.
        {"pass 1 reads at 30.26", set_of({seven_with_gap(250)}), "HE0HE0H", row_of_seven(), "HE0HE0H", 1, 7},
        {"pass 1 under 30 with 7 positions ends the call", set_of({seven_with_gap(251)}), "HE0HE0H",
         row_of_seven(), "", 0, 7},
        // Eight glyphs, the fifth and sixth touching: 7 positions and no
        // window of 8, so the call ends, although pass 2 would cut the pair
        // and read all eight.
        {"pass 1 with 7 positions ends the call",
         set_of({uniform_schema("U8", 8, 20, 6)}),
         "HE0HE0HE",
         {40, 66, 92, 118, 144, 164, 190, 216},
         "",
         0,
         7},
        // Four glyphs and three touching ones: pass 1 makes no position, so
        // no pass 2 either, although it would read the four as U4.
        {"pass 1 with 3 positions or fewer ends the call",
         u4_u7,
         "HE0HE0H",
         {40, 66, 92, 118, 144, 164, 184},
         "",
         0,
         0},
        // The sixth and seventh glyphs touch: 6 positions, no window of 7;
        // pass 2 cuts the pair and reads all seven.
        {"pass 1 with 6 positions is followed by pass 2",
         u7,
         "HE0HE0H",
         {40, 66, 92, 118, 144, 164, 190},
         "HE0HE0H",
         1,
         7},
        // The same with the first glyph 42 or 44 pixels apart: pass 2
        // scores 50.14 and 49.71.
        {"pass 2 reads at 50.14", u7, "HE0HE0H", {40, 108, 134, 160, 186, 206, 232}, "HE0HE0H", 1, 7},
        {"pass 2 under 50 does not read", u7, "HE0HE0H", {40, 110, 136, 162, 188, 208, 234}, "", 0, 7},
        // Three touching glyphs reach both text lines (index list 2): pass 1
        // ends before its fit, which would have read U7 over the first
        // seven positions, and pass 2 reads U7 over the cut-up row.
        {"a wide region on both lines leaves the read to pass 2",
         u9_u7,
         "HE0HE0HE0",
         {40, 66, 92, 118, 144, 170, 190, 210, 236},
         "E0HE0HE",
         1,
         8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        drawn_plate s(c.set, wide_box);
        s.draw(c.glyphs, c.xs);
        read_as(s.recogniser, c.glyphs, 90.0f);
        int32_t extra = -1;
        const float got = read_plate_candidate(*s.f.reader, &extra);
        EXPECT_STREQ(s.f.slot.reading.text, c.text.c_str());
        EXPECT_EQ(s.recogniser.runs, c.runs);
        EXPECT_EQ(s.f.reader->char_count, c.positions);
        if (c.text.empty()) {
            EXPECT_EQ(got, 0.0f);
        } else {
            EXPECT_GT(got, 0.0f);
            EXPECT_EQ(got, s.f.slot.reading.confidence);
        }
    }
}

// The stand-in recogniser with one table of characters per read, so the
// slot shows which read it holds.
class reader_per_run : public fake_reader {
public:
    std::vector<std::map<int, fake_char>> tables;
    int32_t read_chars(plate_recognizer &reader, char_result *chars, int32_t capacity, int32_t &mean_width,
                       int32_t &mean_height) override {
        by_position = tables[std::min<size_t>(static_cast<size_t>(runs), tables.size() - 1)];
        return fake_reader::read_chars(reader, chars, capacity, mean_width, mean_height);
    }
};

std::map<int, fake_char> table_of(const std::string &text, const std::vector<float> &conf) {
    std::map<int, fake_char> t;
    for (size_t i = 0; i < text.size(); ++i) t[static_cast<int>(i)] = fake_char{text.substr(i, 1), {conf[i]}};
    return t;
}

TEST(ReaderPasses, AWeakFirstReadEarnsPassTwoAndTheBetterReadingStays) {
    // "HE07HE0" whose '7' has its top bar one row apart, so its position
    // carries an attached region.  Pass 1 reads four strong singles and the
    // '7' as a weak merged blob: a retry when the reading's confidence is
    // within 30..55.  The second read gives its own text.
    struct Case {
        const char *what;
        float others;      // confidence of characters 4 and 5 in pass 1
        float second;      // confidence of every character in the second read
        const char *text;  // the slot's text after the call
        int runs;
    };
    const Case cases[] = {
        {"a pass-1 read under 30 ends the call", 0.0f, 99.0f, "HE07HE0", 1},
        {"a weaker pass-2 reading leaves the pass-1 reading", 20.0f, 5.0f, "HE07HE0", 2},
        {"a stronger pass-2 reading replaces it", 20.0f, 99.0f, "ABCDEFG", 2},
        {"a pass-1 read above 55 ends the call", 90.0f, 99.0f, "HE07HE0", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        drawn_plate s(set_of({uniform_schema("U7", 7, 20, 6)}), wide_box);
        reader_per_run recogniser;
        s.f.reader->char_reader = &recogniser;
        s.draw("HE07HE0", row_of_seven());
        s.f.rect(118, 83, 137, 83, 255);  // the '7''s bar is rows 75..82
        std::map<int, fake_char> first =
            table_of("HE07HE0", {90.0f, 90.0f, 90.0f, 40.0f, c.others, c.others, 90.0f});
        first[3].type = char_loc_merged;
        recogniser.tables = {first, table_of("ABCDEFG", std::vector<float>(7, c.second))};
        int32_t extra = -1;
        const float got = read_plate_candidate(*s.f.reader, &extra);
        EXPECT_STREQ(s.f.slot.reading.text, c.text);
        EXPECT_EQ(recogniser.runs, c.runs);
        EXPECT_EQ(got, s.f.slot.reading.confidence);
        EXPECT_NE(extra, extra_score_global);
    }
}

TEST(ReaderPasses, AWeakReadOfAPlacementThatLeftCharactersOutEarnsPassTwo) {
    // Layouts of five and of seven characters.  With the fifth and sixth
    // glyphs touching, pass 1 has six positions, the fifth a blob of two
    // glyphs: no window of seven, and the best window of five (the first
    // five positions) leaves the last glyph out, so its read is a part of
    // the plate.  Read weakly (under 30, where a read of the whole line ends
    // the call), pass 2 follows, cuts the pair apart and reads the whole line
    // in the layout of seven.  The first read gives the first table, the
    // second read the second.
    const plate_schema_set u5_u7 = set_of({uniform_schema("U5", 5, 20, 6), uniform_schema("U7", 7, 20, 6)});
    const std::vector<int> touching = {40, 66, 92, 118, 144, 164, 190};
    struct Case {
        const char *what;
        std::vector<int> xs;
        float first;       // confidence of every character in the first read
        const char *text;  // the slot's text after the call
        int runs;
    };
    const Case cases[] = {
        {"a weak read of a part of the line is followed by pass 2", touching, 20.0f, "ABCDEFG", 2},
        {"an accepted read of a part of the line ends the call", touching, 90.0f, "HE0HE", 1},
        {"a weak read of the whole line ends the call", row_of_seven(), 20.0f, "HE0HE0H", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        drawn_plate s(u5_u7, wide_box);
        reader_per_run recogniser;
        s.f.reader->char_reader = &recogniser;
        s.draw("HE0HE0H", c.xs);
        recogniser.tables = {table_of("HE0HE0H", std::vector<float>(7, c.first)),
                             table_of("ABCDEFG", std::vector<float>(7, 95.0f))};
        int32_t extra = -1;
        const float got = read_plate_candidate(*s.f.reader, &extra);
        EXPECT_STREQ(s.f.slot.reading.text, c.text);
        EXPECT_EQ(recogniser.runs, c.runs);
        EXPECT_EQ(got, s.f.slot.reading.confidence);
    }
}

}  // namespace
