// The reader's driver on crops drawn in the test, with the stand-in
// recogniser: clipping and labelling of the box, the retry test, and a
// drawn plate read from labels to text.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fit_support.h"
#include "pass1_support.h"
#include "reading/reader_driver.h"

using namespace anpr;
using namespace fit_fixtures;

namespace {

// A 640 x 200 crop: a reader on it with a label holder and a slot.
struct drawn_plate {
    pass1_fixtures::plate_fixture f{640, 200, 30, 240, 60, 130, 75, 114};
    reusable_REG_LABLES holder;
    plate_schema_set set = builtin_set();
    fake_reader recogniser;

    drawn_plate() {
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

TEST(ReaderDriver, AnEmblemBetweenTheGroupsIsLeftOutAfterAWeakRead) {
    // Seven characters in the "ITA EU" layout (21 px wide, the wide gap 18
    // px) and a narrow position in the wide gap: an emblem, assembled from
    // pieces (kind 3), or a narrow character of one region (kind 1).
    for (const int kind : {char_loc_assembled, char_loc_single}) {
        plate_schema_set set = builtin_set();
        auto r = std::make_unique<plate_recognizer>();
        plate_result slot;
        by_column_reader ocr;
        r->slot = &slot;
        r->schema_set = &set;
        r->char_reader = &ocr;
        r->char_width = 21.0f;
        lay_out(*r, set.schemas[0], 0, 3.0f, 40, 30, 42);
        ASSERT_EQ(r->char_count, 7);
        const char *text = "AB123CD";
        for (int i = 0; i < 7; ++i) ocr.by_x[r->chars[i].x_min] = {text[i], 95.0f};
        const int ex0 = r->chars[1].x_max + 5;
        add_position(*r, ex0, ex0 + 7, 30, 71);
        r->chars[7].kind = kind;
        std::rotate(r->chars.begin() + 2, r->chars.begin() + 7, r->chars.begin() + 8);
        ASSERT_EQ(r->char_count, 8);
        ocr.by_x[ex0] = {'J', 5.0f};

        fit_plate_schemas(*r, set.schemas, set.count);
        build_final_regions(*r, r->final_regions);
        read_plate(*r);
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

}  // namespace
