// The plate recognizer's attempt loop, driven through a scripted stand-in
// for the plate reader, and once through the plate reader itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/config_load.h"
#include "config/settings.h"
#include "imgproc/binarizer.h"
#include "imgproc/numeric_helpers.h"
#include "imgproc/rank_filter.h"
#include "ocr/fann_nnocr.h"
#include "pass1_support.h"
#include "reading/recognize_plates.h"

using namespace anpr;

namespace {

// One scripted attempt: the confidence the read reaches and its extra score.
struct scripted {
    float confidence;
    int32_t extra;
};

class script_reader : public plate_attempt_reader {
public:
    std::vector<scripted> script;  // by attempt, the same for every candidate
    std::vector<attempt_info> seen;
    int32_t last_extra = 0;

    void read(anpr_session &s, const attempt_info &info) override {
        seen.push_back(info);
        plate_result &slot = s.plates[s.plate_count];
        const scripted &a = script[static_cast<size_t>(info.attempt) % script.size()];
        // The text names the candidate and the attempt that read it.
        std::snprintf(slot.reading.text, sizeof slot.reading.text, "C%dA%d", info.candidate, info.attempt);
        slot.reading.char_count = 1;
        slot.reading.confidence = a.confidence;
        last_extra = a.extra;
    }
    int32_t extra_score() override { return last_extra; }
};

int merges = 0;
void count_merge(anpr_session &s, int) {
    ++merges;
    if (s.plates[s.plate_count].reading.confidence >= 55.0f) ++s.plate_count;
}

// Advances the plate count on every call, as a merge that ignores its slots
// would: the loop must still never use a slot past the fourth.
void runaway_merge(anpr_session &s, int) {
    ++s.plate_count;
}

void make_session(anpr_session &s, int w, int h) {
    s.width = w;
    s.height = h;
    s.pixels.assign(static_cast<size_t>(w) * h, 200);
    s.candidates.release();
}

void add_candidate(anpr_session &s, int type, int x0, int x1, int y0, int y1, int level = -1) {
    region_subset c;
    region_item it;
    it.x0 = x0;
    it.x1 = x1;
    it.y0 = y0;
    it.y1 = y1;
    c.append(it);
    c.type = type;
    c.candidate_index = s.candidates.count;
    c.level_percent = level;
    ASSERT_TRUE(s.candidates.append_copy(c));
}

TEST(PlateRecognizer, AttemptPlanFollowsTheSchedule) {
    struct Case {
        int32_t attempt, next_level, method, level;
        bool set_level;
    };
    const Case cases[] = {
        {0, -1, binarize_background_method, -1, true},  {0, 150, binarize_background_method, 150, true},
        {1, 100, binarize_auto_method, -1, false},      {1, 50, binarize_background_method, 50, true},
        {1, -1, binarize_background_method, -1, true},  {2, 100, binarize_phansalkar_method, -1, false},
        {2, 50, binarize_phansalkar_method, -1, false},
    };
    for (const Case &c : cases) {
        const attempt_plan p = plan_attempt(c.attempt, c.next_level);
        EXPECT_EQ(p.method, c.method) << c.attempt << " " << c.next_level;
        EXPECT_EQ(p.set_level, c.set_level) << c.attempt << " " << c.next_level;
        if (c.set_level) {
            EXPECT_EQ(p.level_percent, c.level);
        }
    }
}

TEST(PlateRecognizer, AttemptScheduleKeepsTheFirstBestReading) {
    struct Case {
        std::vector<scripted> script;
        int attempts;              // attempts made
        std::vector<int> methods;  // method of each attempt
        const char *kept;          // text of the kept reading
        float confidence;
    };
    const Case cases[] = {
        {{{96, 0}}, 1, {5}, "C0A0", 96},
        {{{40, 50}, {70, 50}, {60, 50}}, 3, {5, 5, 7}, "C0A1", 70},
        {{{80, 100}, {80, 100}, {80, 100}}, 3, {5, 1, 7}, "C0A0", 80},
        {{{40, 100}, {95, 0}}, 2, {5, 1}, "C0A1", 95},  // 95 stops too
        {{{-1, 0}}, 3, {5, 5, 7}, "", -1},              // nothing read: nothing kept
    };
    for (const Case &c : cases) {
        anpr_session s;
        make_session(s, 120, 60);
        add_candidate(s, 0, 10, 100, 20, 40);
        script_reader reader;
        reader.script = c.script;
        merges = 0;
        recognize_plates(s, 3, count_merge, 3, &reader);
        ASSERT_EQ(static_cast<int>(reader.seen.size()), c.attempts) << c.kept;
        for (int k = 0; k < c.attempts; ++k)
            EXPECT_EQ(reader.seen[k].method, c.methods[k]) << c.kept << " " << k;
        EXPECT_EQ(merges, 1);
        const plate_result &slot = s.plates[0];
        EXPECT_STREQ(slot.reading.text, c.kept);
        EXPECT_FLOAT_EQ(slot.reading.confidence, c.confidence);
        EXPECT_EQ(s.plate_count, c.confidence >= 55 ? 1 : 0);
        // The slot describes the candidate whatever attempt was kept.
        EXPECT_EQ(slot.x_min, 10);
        EXPECT_EQ(slot.x_max, 100);
        EXPECT_EQ(slot.y_min, 20);
        EXPECT_EQ(slot.y_max, 40);
        EXPECT_EQ(slot.candidate_index, 0);
        EXPECT_EQ(slot.char_height, 21);
        EXPECT_EQ(slot.plate_type, 1);
    }
}

// A box this far past the image on every side holds more pixels than a
// window copy can count, so the copy of method 5 cannot be made: the
// binarisation fails as it does when memory runs out.  Method 1 reads the
// image's part of the box, and method 7 copies only that part (its margin
// stops at the image's edges).
constexpr int far_past = 40000;

void stretch_box(anpr_session &s, int i) {
    region_subset &c = s.candidates.subsets[i];
    c.x_min = c.y_min = -far_past;
    c.x_max = c.y_max = far_past;
}

// Characters this high give Phansalkar (attempt 2) a radius, half the
// height, past the rank filter's limit: its binarisation fails, while the
// background subtraction of attempts 0 and 1 has no such limit.
constexpr int over_phansalkar_rows = 2 * static_cast<int>(rank_filter_max_radius) + 2;

TEST(PlateRecognizer, AnAttemptWhoseBinarisationFailsReadsNothing) {
    // The stand-in gives every attempt it reads the scripted confidence, as
    // a reader of whatever the binarised image held would: a failed attempt
    // must not be read, must not be kept, and must not end the attempts.
    struct Case {
        const char *what;
        int rows;      // character height
        bool far_box;  // the box reaches far past the image
        int level;     // the candidate's level hint
        std::vector<scripted> script;
        std::vector<int> read;  // the attempts the reader ran
        const char *kept;
        float confidence;
    };
    const Case cases[] = {
        {"attempt 0 fails; the global method and Phansalkar read",
         21,
         true,
         next_level_global,
         {{90, next_level_global}, {40, next_level_global}, {60, next_level_global}},
         {1, 2},
         "C0A2",
         60},
        {"only Phansalkar fails",
         over_phansalkar_rows,
         false,
         -1,
         {{40, 50}, {60, 50}, {90, 50}},
         {0, 1},
         "C0A1",
         60},
        {"no attempt binarises", over_phansalkar_rows, true, -1, {{96, 0}}, {}, "", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        anpr_session s;
        make_session(s, 120, 60);
        add_candidate(s, 0, 10, 100, 20, 20 + c.rows - 1, c.level);
        if (c.far_box) stretch_box(s, 0);
        const region_subset &cand = s.candidates.subsets[0];
        script_reader reader;
        reader.script.assign(c.script.begin(), c.script.end());
        merges = 0;
        recognize_plates(s, max_plate_attempts, count_merge, 3, &reader);
        std::vector<int> read;
        for (const attempt_info &a : reader.seen) read.push_back(a.attempt);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(merges, 1);
        const plate_result &slot = s.plates[0];
        EXPECT_STREQ(slot.reading.text, c.kept);
        EXPECT_FLOAT_EQ(slot.reading.confidence, c.confidence);
        EXPECT_EQ(s.plate_count, c.confidence >= 55 ? 1 : 0);
        EXPECT_EQ(slot.x_min, cand.x_min);
        EXPECT_EQ(slot.y_max, cand.y_max);
        EXPECT_EQ(slot.char_height, c.rows);
    }
}

TEST(PlateRecognizer, ExtraScoreSetsTheLevelOfTheNextAttempt) {
    // Attempt 1 binarises by background subtraction at a level derived from
    // the extra score of attempt 0: a higher score, a higher level.
    float level[2] = {};
    const int extras[2] = {50, 150};
    for (int e = 0; e < 2; ++e) {
        anpr_session s;
        make_session(s, 120, 60);
        add_candidate(s, 0, 10, 100, 20, 40, 100);
        script_reader reader;
        reader.script = std::vector<scripted>{{40, extras[e]}, {40, extras[e]}, {40, extras[e]}};
        recognize_plates(s, 3, count_merge, 3, &reader);
        ASSERT_EQ(reader.seen.size(), 3u);
        EXPECT_EQ(reader.seen[1].method, binarize_background_method);
        level[e] = reader.seen[1].threshold_level;
        EXPECT_EQ(s.plates[0].reading.next_level, extras[e]);
    }
    EXPECT_GT(level[0], 0.0f);
    EXPECT_LT(level[0], level[1]);
}

TEST(PlateRecognizer, OnlyPlateCandidatesAreRead) {
    anpr_session s;
    make_session(s, 200, 100);
    add_candidate(s, 4, 10, 40, 10, 30);   // a sign's digit group
    add_candidate(s, 2, 50, 150, 10, 60);  // a two-line plate
    add_candidate(s, 4, 160, 190, 10, 30);
    script_reader reader;
    reader.script = std::vector<scripted>{{96, 0}};
    recognize_plates(s, 3, count_merge, 3, &reader);
    ASSERT_EQ(reader.seen.size(), 1u);
    EXPECT_EQ(reader.seen[0].candidate, 1);
    EXPECT_EQ(s.plate_count, 1);
    EXPECT_EQ(s.plates[0].plate_type, 2);
}

TEST(PlateRecognizer, NoCandidateMeansNoBinarisation) {
    anpr_session s;
    make_session(s, 50, 50);
    s.plate_count = 2;  // left over from an earlier picture
    script_reader reader;
    reader.script = std::vector<scripted>{{96, 0}};
    recognize_plates(s, 3, count_merge, 3, &reader);
    EXPECT_EQ(s.plate_count, 0);
    EXPECT_TRUE(reader.seen.empty());
    EXPECT_EQ(s.binarised.pixels, nullptr);
}

TEST(PlateRecognizer, NeverReadsIntoASlotPastTheFourth) {
    anpr_session s;
    make_session(s, 400, 60);
    for (int k = 0; k < 7; ++k) add_candidate(s, 0, 10 + 50 * k, 50 + 50 * k, 10, 40);
    script_reader reader;
    reader.script = std::vector<scripted>{{96, 0}};
    recognize_plates(s, 3, runaway_merge, 5, &reader);
    EXPECT_EQ(reader.seen.size(), 4u);  // slots 0..3, then the loop stops
    EXPECT_LE(s.plate_count, plate_slots);
}

TEST(PlateRecognizer, BinarisesTheCandidateWindow) {
    // A dark bar on a light plate, read by the stand-in after attempt 0: the
    // binarised window holds ink on the bar and background around it.  The
    // bar is as high as ordinary characters, so the photo itself is read.
    anpr_session s;
    make_session(s, 120, 60);
    for (int y = 20; y <= 39; ++y)
        for (int x = 40; x <= 44; ++x) s.pixels[static_cast<size_t>(y) * 120 + x] = 20;
    add_candidate(s, 0, 10, 100, 15, 45);
    s.candidates.subsets[0].items[0].y0 = 20;
    s.candidates.subsets[0].items[0].y1 = 39;
    script_reader reader;
    reader.script = std::vector<scripted>{{96, 0}};
    recognize_plates(s, 3, count_merge, 3, &reader);
    ASSERT_NE(s.binarised.pixels, nullptr);
    EXPECT_EQ(s.binarised.pixels[30 * 120 + 42], 0);
    EXPECT_EQ(s.binarised.pixels[30 * 120 + 80], 255);
}

// What the stand-in saw of the image it was given.
class image_reader : public script_reader {
public:
    int32_t rows = 0, cols = 0;
    int32_t slot_box[4] = {};
    bool ink_on_bar = false, paper_beside = false;
    int32_t bar_x = 0, bar_y = 0, paper_x = 0;

    void read(anpr_session &s, const attempt_info &info) override {
        script_reader::read(s, info);
        rows = s.height;
        cols = s.width;
        const plate_result &slot = s.plates[s.plate_count];
        const int32_t box[4] = {slot.x_min, slot.x_max, slot.y_min, slot.y_max};
        std::copy(box, box + 4, slot_box);
        ink_on_bar = s.binarised.pixels[static_cast<size_t>(bar_y) * cols + bar_x] == 0;
        paper_beside = s.binarised.pixels[static_cast<size_t>(bar_y) * cols + paper_x] == 255;
        // A character box the reader found, in the image it was given.
        plate_result &out = s.plates[s.plate_count];
        out.reading.chars[0].box[0] = bar_x;
        out.reading.chars[0].box[1] = bar_x;
        out.reading.chars[0].box[2] = bar_y;
        out.reading.chars[0].box[3] = bar_y;
    }
};

TEST(PlateRecognizer, ReadsSmallCharactersInAnEnlargedCopy) {
    // Bars 10 px high at rows 25..34: the candidate is read in a copy twice
    // as large around its box (margin 10 px), and the plate comes back in
    // photo coordinates.
    anpr_session s;
    make_session(s, 120, 60);
    for (int y = 25; y <= 34; ++y)
        for (int x = 40; x <= 43; ++x) s.pixels[static_cast<size_t>(y) * 120 + x] = 20;
    add_candidate(s, 0, 30, 90, 22, 37);
    s.candidates.subsets[0].items[0].y0 = 25;
    s.candidates.subsets[0].items[0].y1 = 34;
    image_reader reader;
    reader.script = std::vector<scripted>{{96, 0}};
    // Photo (41, 30) is copy ((41 - 20) x 2, (30 - 12) x 2); photo (80, 30)
    // is paper.
    reader.bar_x = 42;
    reader.bar_y = 36;
    reader.paper_x = 120;
    recognize_plates(s, 3, count_merge, 3, &reader);
    EXPECT_EQ(reader.rows, (47 - 12 + 1) * 2);   // rows 12..47
    EXPECT_EQ(reader.cols, (100 - 20 + 1) * 2);  // columns 20..100
    const int32_t enlarged[4] = {20, 141, 20, 51};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(reader.slot_box[k], enlarged[k]) << k;
    EXPECT_TRUE(reader.ink_on_bar);
    EXPECT_TRUE(reader.paper_beside);
    ASSERT_EQ(s.plate_count, 1);
    const plate_result &p = s.plates[0];
    EXPECT_EQ(p.x_min, 30);
    EXPECT_EQ(p.x_max, 90);
    EXPECT_EQ(p.y_min, 22);
    EXPECT_EQ(p.y_max, 37);
    EXPECT_EQ(p.char_height, 10);
    EXPECT_EQ(p.reading.chars[0].box[0], 41);
    EXPECT_EQ(p.reading.chars[0].box[2], 30);
    EXPECT_STREQ(p.reading.text, "C0A0");
}

// Keeps every read slot, whatever its confidence.
void keep_every_slot(anpr_session &s, int) {
    ++s.plate_count;
}

// The built-in layouts of the settings for the plate reader's fit; the set
// is put back for the other tests.
struct built_in_layouts {
    std::unique_ptr<plate_schema_set> saved{new plate_schema_set(get_config().schema_set)};
    built_in_layouts() { load_default_schemas(get_config()); }
    ~built_in_layouts() {
        get_config().schema_set = *saved;
        config_derive_char_counts(get_config());
    }
    built_in_layouts(const built_in_layouts &) = delete;
    built_in_layouts &operator=(const built_in_layouts &) = delete;
};

// "HE717LE" in block glyphs 20 x 40 on a 320 x 120 picture: the drawing
// (ink 0 on paper 255) and the candidate localisation gives it, the glyphs'
// boxes.
struct drawn_plate {
    static constexpr int W = 320, H = 120, top = 40;
    pass1_fixtures::plate_fixture drawing{W, H, 0, W - 1, 0, H - 1, top, top + 39};
    region_subset cand;

    drawn_plate() {
        const std::string text = "HE717LE";
        const int gaps[6] = {6, 17, 6, 6, 6, 6};
        for (int i = 0, x = 40; i < static_cast<int>(text.size()); ++i) {
            drawing.glyph(text[static_cast<size_t>(i)], x, top, 4);
            region_item it;
            it.x0 = x;
            it.x1 = x + 19;
            it.y0 = top;
            it.y1 = top + 39;
            cand.append(it);
            if (i < 6) x += 20 + gaps[i];
        }
        cand.type = 0;
        cand.candidate_index = 0;
    }

    // The session's grey picture: the plate dark (40) on light paper (200).
    void paint(anpr_session &s) const {
        for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = drawing.crop[i] == 0 ? 40 : 200;
    }
};

// The binarised image is shared by every candidate, attempt and picture, and
// a binarisation writes only its candidate's window: what lies around it is
// another candidate's ink or was never written.  A candidate read by the
// plate reader (localisation, fit and the network recogniser) must read the
// same whatever the buffer held outside the window.  The candidate's box is
// its characters' box, as localisation gives a level plate of more than four
// characters (no margin above or below the text lines), so the side probes
// above and below the characters reach the rows just outside the window.
// The test also holds the reader's box to the window: a slot box larger than
// the window would label and read the ink around it.
TEST(PlateRecognizer, AReadingSeesNothingOutsideItsCandidateWindow) {
    ASSERT_EQ(install_embedded_char_net(nullptr), 0);
    built_in_layouts layouts;
    const drawn_plate plate;
    const int W = drawn_plate::W, H = drawn_plate::H;
    plate_result read[2];
    for (int run = 0; run < 2; ++run) {
        const uint16_t outside = run == 0 ? 255 : 0;  // paper, then ink
        anpr_session s;
        make_session(s, W, H);
        plate.paint(s);
        ASSERT_TRUE(s.candidates.append_copy(plate.cand));
        ASSERT_EQ(s.binarised.reserve(H, W), imgproc_ok);
        std::fill(s.binarised.pixels, s.binarised.pixels + static_cast<size_t>(W) * H, outside);
        recognize_plates(s, max_plate_attempts, keep_every_slot, plate_slots, nullptr);
        ASSERT_EQ(s.plate_count, 1) << run;
        read[run] = s.plates[0];
    }
    const plate_result &paper = read[0], &ink = read[1];
    EXPECT_GT(paper.reading.char_count, 0);  // the plate is read: the comparison below means something
    EXPECT_STREQ(ink.reading.text, paper.reading.text);
    EXPECT_EQ(ink.reading.confidence, paper.reading.confidence);
    EXPECT_EQ(ink.reading.char_count, paper.reading.char_count);
    for (int k = 0; k < std::min(ink.reading.char_count, paper.reading.char_count); ++k)
        for (int e = 0; e < 4; ++e) {
            EXPECT_EQ(ink.reading.chars[k].box[e], paper.reading.chars[k].box[e]) << k << " " << e;
            EXPECT_EQ(ink.reading.chars[k].box2[e], paper.reading.chars[k].box2[e]) << k << " " << e;
        }
    EXPECT_EQ(ink.x_min, paper.x_min);
    EXPECT_EQ(ink.x_max, paper.x_max);
    EXPECT_EQ(ink.y_min, paper.y_min);
    EXPECT_EQ(ink.y_max, paper.y_max);
    char_net_unload();
}

// The binarised image keeps the last binarisation of the plate of an
// earlier picture.  A candidate of the new picture, blank paper at the same
// place, whose box reaches so far past the image that attempts 0 and 1 can
// make no window copy (Phansalkar, attempt 2, binarises the blank picture),
// must not report the earlier plate from the buffer its failed attempts
// never wrote.
TEST(PlateRecognizer, AFailedBinarisationDoesNotReadTheEarlierPicture) {
    ASSERT_EQ(install_embedded_char_net(nullptr), 0);
    built_in_layouts layouts;
    const drawn_plate plate;
    const int W = drawn_plate::W, H = drawn_plate::H;
    struct Case {
        const char *what;
        bool far_box;
        const char *text;  // the reading kept
    };
    // The first row is the control: the earlier picture read through its
    // own binarisation gives the plate the buffer holds.
    const Case cases[] = {{"the earlier picture", false, "HE717LE"},
                          {"a blank picture without window copies", true, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        anpr_session s;
        make_session(s, W, H);
        if (!c.far_box) plate.paint(s);
        ASSERT_TRUE(s.candidates.append_copy(plate.cand));
        if (c.far_box) stretch_box(s, 0);
        ASSERT_EQ(s.binarised.reserve(H, W), imgproc_ok);
        std::copy(plate.drawing.crop.begin(), plate.drawing.crop.end(), s.binarised.pixels);
        recognize_plates(s, max_plate_attempts, keep_every_slot, plate_slots, nullptr);
        ASSERT_EQ(s.plate_count, 1);
        const plate_reading &r = s.plates[0].reading;
        EXPECT_STREQ(r.text, c.text);
        EXPECT_EQ(r.char_count, static_cast<int32_t>(std::strlen(c.text)));
        if (c.far_box) {
            EXPECT_EQ(r.confidence, -1.0f);
        }
    }
    char_net_unload();
}

// Keeps a plate of 55 or more while fewer than max_plates are held, else lets
// it replace the weakest kept plate when more confident.
void keep_or_replace_weakest(anpr_session &s, int max_plates) {
    plate_result &fresh = s.plates[s.plate_count];
    if (fresh.reading.confidence < 55.0f) return;
    if (s.plate_count < max_plates) {
        ++s.plate_count;
        return;
    }
    int weakest = 0;
    for (int i = 1; i < s.plate_count; ++i)
        if (s.plates[i].reading.confidence < s.plates[weakest].reading.confidence) weakest = i;
    if (fresh.reading.confidence > s.plates[weakest].reading.confidence) fresh.copy_to(s.plates[weakest]);
}

// Reads a candidate as a draw from the thread's random generator, so that
// every read shows where the generator's stream stood; notes which layouts
// each read was given.  The added layouts read at 95, the built-in ones at 90
// left of x 100 and at 60 elsewhere.
class drawing_reader : public plate_attempt_reader {
public:
    const plate_schema_set *layouts = nullptr;
    std::vector<std::string> reads;  // "B" or "A" (the group), the candidate, the draw

    void read(anpr_session &s, const attempt_info &info) override {
        plate_result &slot = s.plates[s.plate_count];
        const uint32_t draw = thread_rng()->next();
        const bool by_added = added != nullptr && layouts == added;
        std::snprintf(slot.reading.text, sizeof slot.reading.text, "%c%d-%08X", by_added ? 'A' : 'B',
                      info.candidate, draw);
        slot.reading.char_count = 1;
        slot.reading.confidence = by_added ? 95.0f : slot.x_min < 100 ? 90.0f : 60.0f;
        reads.push_back(slot.reading.text);
    }
    int32_t extra_score() override { return 0; }
    void use_layouts(const plate_schema_set *set) override { layouts = set; }
    const plate_schema_set *added = nullptr;
};

// With layouts added, the built-in layouts read their candidates on their
// own stream, as without the added ones; the added layouts read the
// candidate of the same plate and their own, and a plate only they found
// takes no built-in plate's place.
TEST(PlateRecognizer, TheBuiltInLayoutsReadAsIfNothingWereAdded) {
    auto built_in_only = [](drawing_reader &r) {
        anpr_session s;
        make_session(s, 400, 100);
        add_candidate(s, 0, 10, 90, 10, 30);
        add_candidate(s, 0, 110, 190, 10, 30);
        add_candidate(s, 0, 210, 290, 10, 30);
        free_thread_rng();
        recognize_plates(s, 1, keep_every_slot, 3, &r);
        return r.reads;
    };
    drawing_reader alone;
    const std::vector<std::string> expected = built_in_only(alone);
    ASSERT_EQ(expected.size(), 3u);

    anpr_session s;
    make_session(s, 400, 100);
    add_candidate(s, 0, 10, 90, 10, 30);
    add_candidate(s, 0, 110, 190, 10, 30);
    add_candidate(s, 0, 210, 290, 10, 30);
    s.layouts.reset(new layout_groups());
    s.layouts->split = true;
    s.layouts->added_from = 3;
    // The added layouts found the first plate again and one more of their own.
    std::swap(s.candidates, s.added_candidates);
    add_candidate(s, 0, 12, 92, 10, 30);
    add_candidate(s, 0, 310, 390, 10, 30);
    std::swap(s.candidates, s.added_candidates);
    drawing_reader r;
    r.added = &s.layouts->added;
    free_thread_rng();
    recognize_plates(s, 1, keep_or_replace_weakest, 3, &r);

    std::vector<std::string> built_in_reads, added_reads;
    for (const std::string &t : r.reads) (t[0] == 'B' ? built_in_reads : added_reads).push_back(t);
    EXPECT_EQ(built_in_reads, expected) << "the built-in layouts' reads and their draws";
    ASSERT_EQ(added_reads.size(), 2u);
    EXPECT_EQ(added_reads[0].substr(0, 3), "A0-") << "the first plate again, right after the built-in read";
    EXPECT_EQ(added_reads[1].substr(0, 3), "A1-") << "the added layouts' own plate, last";
    EXPECT_EQ(r.reads[1], added_reads[0]);
    // The added reading of the first plate is more confident and kept; the
    // added layouts' own plate, more confident than the built-in plates,
    // takes none of their places.
    ASSERT_EQ(s.plate_count, 3);
    EXPECT_EQ(std::string(s.plates[0].reading.text), added_reads[0]);
    EXPECT_EQ(std::string(s.plates[1].reading.text), built_in_reads[1]);
    EXPECT_EQ(std::string(s.plates[2].reading.text), built_in_reads[2]);
}

}  // namespace
