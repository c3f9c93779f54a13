// The three-pass extractor: pass schedule, merge of passes, and whole runs
// over grey images drawn in the tests.
#include <gtest/gtest.h>

#include <vector>

#include "detect/detect_support.h"
#include "detect/plate_extractor.h"

using anpr::region_subset;
using anpr::region_subset_set;
using anpr_test::image16;
using anpr_test::make_item;

namespace {

// Items are w x h at pitch apart from (x0, y0), so the subset spans x0 to x0 + pitch * (n - 1) + w
// - 1, for example 100..165 for five 10-wide items at pitch 14. mean_height is filled because the
// pass decisions and merges below read it.
region_subset candidate(int32_t n, int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t pitch, int32_t type,
                        int32_t regularity) {
    region_subset s;
    for (int32_t k = 0; k < n; ++k)
        s.append(make_item(x0 + pitch * k, y0, x0 + pitch * k + w - 1, y0 + h - 1));
    s.type = type;
    s.regularity = regularity;
    anpr::mean_height(s);
    return s;
}

struct blank_extractor {
    image16 img{200, 100, 255};
    // The same white 200 x 100 buffer is handed in for both image pointers; the tests using this
    // fixture call single steps and never label it.
    anpr::plate_extractor_hcsr ex{img.pixels.data(), 100, 200, 200, 100, img.pixels.data()};
    blank_extractor() { ex.set_schema_set(anpr::builtin_char_count_table()); }
};

TEST(Extractor, FirstWindow) {
    struct row {
        int32_t roi_width, want;
    } rows[] = {{320, 10}, {100, 10}, {640, 18}, {1280, 36}, {3555, 99}, {4000, 100}, {0, 10}};
    for (const row &r : rows)
        EXPECT_EQ(anpr::plate_extractor_hcsr::first_window(r.roi_width), r.want) << r.roi_width;
}

TEST(Extractor, PassDecisions) {
    struct row {
        int32_t pass, threshold, prev_min_height;
        std::vector<int32_t> heights;  // mean heights of the pass's candidates
        bool want_go;
        int32_t want_window, want_threshold;
        const char *what;
        // Defaults to empty, so only the last three rows add digit groups.
        std::vector<int32_t> group_heights = {};  // mean heights of its digit groups (type 4)
    } rows[] = {
        {0, 20, 100, {}, true, 15, 5, "nothing in pass 0"},
        {1, 5, 100, {}, true, 12, 1, "nothing in pass 1 either"},
        {0, 20, 100, {12}, true, 12, 15, "pass 0 found plates: pass 1 always runs"},
        {1, 15, 20, {12, 14}, false, -1, -1, "pass 1 matches minChrHeight"},
        {1, 15, 30, {20}, true, 12, 15, "off by 8 and smaller than pass 0's"},
        {1, 15, 18, {20}, false, -1, -1, "off by 8 but not smaller than pass 0's"},
        {1, 5, 100, {30}, true, 12, 3, "after a low threshold the next is lower"},
        {3, 20, 100, {}, false, -1, -1, "no passes left"},
        {0, 20, 100, {}, true, 15, 5, "only a digit group in pass 0: as if nothing was found", {12}},
        {1, 15, 20, {12}, false, -1, -1, "a small digit group does not ask for another pass", {6}},
        {1, 15, 30, {20}, true, 12, 15, "nor does a large one hold back the pass plates ask for", {12}},
    };
    for (const row &r : rows) {
        blank_extractor b;
        region_subset_set set;
        // The plate candidates are five items of type 0, and the digit groups are two items of
        // type 4, all of the given mean height.
        for (int32_t h : r.heights) ASSERT_TRUE(set.append_copy(candidate(5, 10, 10, 8, h, 12, 0, 100)));
        for (int32_t h : r.group_heights)
            ASSERT_TRUE(set.append_copy(candidate(2, 10, 10, 8, h, 12, anpr::candidate_digit_group, 100)));
        // The extractor keeps a pointer to this local set, which must outlive decide_next_pass.
        b.ex.current_set = &set;
        b.ex.pass = r.pass;
        b.ex.threshold = r.threshold;
        // The window is preset to 99, so when a pass is asked for the checks below show that the
        // decision rewrote it.
        b.ex.window = 99;
        // min_char_height stands for what the previous pass left; the rows compare it with the new
        // candidates' heights.
        b.ex.min_char_height = r.prev_min_height;
        EXPECT_EQ(b.ex.decide_next_pass(), r.want_go) << r.what;
        // Rows that expect no pass carry -1 placeholders, which are never compared.
        if (r.want_go) {
            EXPECT_EQ(b.ex.window, r.want_window) << r.what;
            EXPECT_EQ(b.ex.threshold, r.want_threshold) << r.what;
        }
    }
}

// result_set holds the earlier passes' candidates and pass_set the new pass's; merge_passes folds
// the second into the first. Spans in the rows: five items at pitch 14 from 100 reach 165, seven
// from 96 reach 96 + 84 + 9 = 189, and five 20-wide items at pitch 22 reach 100 + 88 + 19 = 207.
TEST(Extractor, MergeOfPasses) {
    struct row {
        region_subset old_c, new_c;
        int32_t want_count;
        int32_t want_type, want_x_min, want_x_max;
        const char *what;
    } rows[] = {
        {candidate(5, 100, 10, 10, 20, 14, 0, 100), candidate(6, 100, 10, 10, 20, 14, 2, 60), 2, 0, 100, 165,
         "a two-line candidate does not replace a one-line one: both are kept"},
        {candidate(5, 100, 10, 10, 20, 14, 2, 60), candidate(6, 100, 10, 10, 20, 14, 0, 100), 2, 2, 100, 165,
         "a one-line candidate does not replace a two-line one: both are kept"},
        {candidate(5, 100, 10, 10, 20, 14, 0, 70), candidate(7, 96, 8, 10, 24, 14, 0, 95), 1, 0, 96, 189,
         "containing and strong: replaces"},
        {candidate(5, 100, 10, 20, 40, 22, 0, 70), candidate(1, 150, 12, 18, 36, 20, 0, 95), 1, 0, 100, 207,
         "narrower than 0.9 of the old height: no replacement"},
        {candidate(5, 100, 10, 10, 20, 14, 0, 70), candidate(5, 300, 10, 10, 20, 14, 0, 70), 2, 0, 100, 165,
         "apart: appended"},
        {candidate(5, 100, 10, 10, 20, 14, 0, 70), candidate(3, 96, 8, 10, 24, 14, 4, 95), 2, 0, 100, 165,
         "a digit group over a plate neither replaces nor widens it: both are kept"},
        {candidate(3, 100, 10, 10, 20, 14, 4, 70), candidate(7, 96, 8, 10, 24, 14, 0, 95), 2, 4, 100, 137,
         "a plate over a digit group does not replace it: both are kept"},
        {candidate(3, 100, 10, 10, 20, 14, 4, 70), candidate(3, 98, 10, 10, 22, 14, 4, 95), 1, 4, 98, 135,
         "digit groups of two passes merge as plates do"},
    };
    for (const row &r : rows) {
        blank_extractor b;
        ASSERT_TRUE(b.ex.result_set.append_copy(r.old_c));
        ASSERT_TRUE(b.ex.pass_set.append_copy(r.new_c));
        b.ex.merge_passes();
        EXPECT_EQ(b.ex.result_set.count, r.want_count) << r.what;
        // Checking the first subset is pointless once the count is wrong.
        if (b.ex.result_set.count != r.want_count) continue;
        const region_subset &o = b.ex.result_set.subsets[0];
        EXPECT_EQ(o.type, r.want_type) << r.what;
        EXPECT_EQ(o.x_min, r.want_x_min) << r.what;
        EXPECT_EQ(o.x_max, r.want_x_max) << r.what;
    }
}

TEST(Extractor, MergeWidensOverNewItemsOnTheOldLines) {
    blank_extractor b;
    ASSERT_TRUE(b.ex.result_set.append_copy(candidate(4, 100, 10, 10, 20, 14, 0, 95)));
    ASSERT_TRUE(
        b.ex.pass_set.append_copy(candidate(6, 100, 10, 10, 20, 14, 0, 80)));  // two more on the right
    b.ex.merge_passes();
    ASSERT_EQ(b.ex.result_set.count, 1);
    const region_subset &o = b.ex.result_set.subsets[0];
    // The old candidate keeps its own four items but its box widens to the new right edge.
    EXPECT_EQ(o.count, 4);  // not replaced
    EXPECT_EQ(o.x_min, 100);
    EXPECT_EQ(o.x_max, 100 + 5 * 14 + 9);
}

// A grey picture: background 200, dark "C" glyphs of 10 x 20.
image16 scene(int32_t w, int32_t h) {
    // Callers draw their glyphs in value 40, dark on this grey 200.
    return image16(w, h, 200);
}

int32_t localise(image16 &img, region_subset_set &out) {
    // The work buffer matches the image in size and is kept apart from it, since a work buffer
    // overlapping the grey image is refused.
    std::vector<uint16_t> work(img.pixels.size());
    // Results are appended to out; the -1, -1 pair and the default settings are the same for every
    // call of this helper.
    return anpr::extract_plates_hcsr(out, work.data(), img.pixels.data(), img.height, img.width, -1, -1,
                                     anpr::builtin_char_count_table(), anpr::localisation_settings{});
}

TEST(Extractor, FindsARowOfSevenCharacters) {
    image16 img = scene(320, 120);
    img.glyph_row(7, 60, 50, 10, 20, 4, 40);
    region_subset_set out;
    ASSERT_EQ(localise(img, out), anpr::localisation_ok);
    ASSERT_GE(out.count, 1);
    bool covered = false;
    for (int32_t k = 0; k < out.count; ++k) {
        const region_subset &s = out.subsets[k];
        EXPECT_EQ(s.candidate_index, k);
        // The box must cover the whole row, x 60..153 and y 50..69, yet stay narrower than 200, so
        // a box spread over most of the 320-wide picture does not count.
        if (s.x_min <= 60 && s.x_max >= 60 + 6 * 14 + 9 && s.y_min <= 50 && s.y_max >= 69 &&
            s.x_max - s.x_min < 200)
            covered = true;
    }
    EXPECT_TRUE(covered);
}

TEST(Extractor, TwoPlatesKeepTheirOrderAndIndices) {
    image16 img = scene(400, 200);
    img.glyph_row(7, 40, 30, 10, 20, 4, 40);
    img.glyph_row(6, 200, 140, 10, 20, 4, 40);
    region_subset_set out;
    // A candidate placed in out beforehand stays first; the new candidates follow it with
    // candidate_index counted from 0 among the new ones only.
    region_subset earlier = candidate(3, 0, 0, 5, 10, 7, 0, 50);  // held before the call: kept
    ASSERT_TRUE(out.append_copy(earlier));
    ASSERT_EQ(localise(img, out), anpr::localisation_ok);
    ASSERT_EQ(out.count, 3);
    EXPECT_EQ(out.subsets[0].count, 3);
    EXPECT_EQ(out.subsets[1].candidate_index, 0);
    EXPECT_EQ(out.subsets[2].candidate_index, 1);
    EXPECT_LT(out.subsets[1].x_min, out.subsets[2].x_min);  // found in label order: left first
}

TEST(Extractor, BlankImageAndBadArguments) {
    image16 img = scene(200, 100);
    region_subset_set out;
    EXPECT_EQ(localise(img, out), anpr::localisation_ok);
    EXPECT_EQ(out.count, 0);

    std::vector<uint16_t> work(img.pixels.size());
    const anpr::char_count_table t = anpr::builtin_char_count_table();
    const anpr::localisation_settings s;
    // Null work or grey pointers, a zero height, a bad pair of limits (200, -5) and a work buffer
    // starting 100 pixels into the grey image are each refused, and out stays empty.
    EXPECT_EQ(anpr::extract_plates_hcsr(out, nullptr, img.pixels.data(), 100, 200, -1, -1, t, s),
              anpr::localisation_bad_argument);
    EXPECT_EQ(anpr::extract_plates_hcsr(out, work.data(), nullptr, 100, 200, -1, -1, t, s),
              anpr::localisation_bad_argument);
    EXPECT_EQ(anpr::extract_plates_hcsr(out, work.data(), img.pixels.data(), 0, 200, -1, -1, t, s),
              anpr::localisation_bad_argument);
    EXPECT_EQ(anpr::extract_plates_hcsr(out, work.data(), img.pixels.data(), 100, 200, 200, -5, t, s),
              anpr::localisation_bad_argument);
    EXPECT_EQ(
        anpr::extract_plates_hcsr(out, img.pixels.data() + 100, img.pixels.data(), 100, 200, -1, -1, t, s),
        anpr::localisation_bad_argument);  // work overlapping the grey image
    EXPECT_EQ(out.count, 0);

    // A one-pixel image localises without error and finds nothing.
    image16 tiny(1, 1, 0);  // one pixel: nothing to find, nothing read outside
    std::vector<uint16_t> tiny_work(1);
    EXPECT_EQ(anpr::extract_plates_hcsr(out, tiny_work.data(), tiny.pixels.data(), 1, 1, -1, -1, t, s),
              anpr::localisation_ok);
    EXPECT_EQ(out.count, 0);
}

}  // namespace

namespace {

TEST(Extractor, NoiseAndEdgesStayInsideTheImage) {
    // Random blobs and characters cut by the image edges: every candidate
    // box lies inside the image and holds its items.
    uint32_t state = 12345u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        // The shift drops the low 8 bits of the linear congruential state.
        return state >> 8;
    };
    int32_t total = 0;
    for (int32_t round = 0; round < 6; ++round) {
        // Each round is 40 columns wider, and the rows below move down with the round.
        image16 img(160 + 40 * round, 90, 200);
        for (int32_t k = 0; k < 120; ++k)
            img.fill_rect(int32_t(next() % img.width), int32_t(next() % img.height), 1 + int32_t(next() % 12),
                          1 + int32_t(next() % 25), uint16_t(next() % 120));
        // Starting at x -6 puts the first glyph partly off the left edge.
        img.glyph_row(7, -6, 30 + 5 * round, 10, 20, 4, 30);          // cut by the left edge
        // Seven glyphs from width - 60 reach width + 33, past the right edge; from round 1 on
        // their last row, 89 + round, also lies below the 90-row image.
        img.glyph_row(7, img.width - 60, 70 + round, 10, 20, 4, 30);  // cut by the bottom and right
        region_subset_set out;
        ASSERT_EQ(localise(img, out), anpr::localisation_ok);
        total += out.count;
        for (int32_t c = 0; c < out.count; ++c) {
            const region_subset &s = out.subsets[c];
            EXPECT_GE(s.x_min, 0);
            EXPECT_LE(s.x_max, img.width - 1);
            EXPECT_GE(s.y_min, 0);
            EXPECT_LE(s.y_max, img.height - 1);
            for (int32_t k = 0; k < s.count; ++k) {
                EXPECT_GE(s.items[k].x0, s.x_min);
                EXPECT_LE(s.items[k].x1, s.x_max);
            }
        }
    }
    EXPECT_GT(total, 0);  // the cut rows are still found
}

// Tables that differ only in the counts of one-line plate rows localise
// alike, so the layouts added to the built-in ones reuse their candidates;
// any other difference counts.
TEST(Extractor, OneLineRowCountsAloneDoNotChangeLocalisation) {
    const anpr::char_count_table builtin = anpr::builtin_char_count_table();
    anpr::char_count_table wider_row = builtin;
    wider_row.rows[0].min_chars[0] = 2;
    wider_row.rows[0].max_chars[0] = 12;
    // Each changed table starts as a copy of the built-in one with one edit applied.
    auto with = [&](auto change) {
        anpr::char_count_table t = builtin;
        change(t);
        return t;
    };
    // Appends one plate row of two lines after the existing rows: top characters on the first line
    // and exactly five on the second.
    auto two_line = [](anpr::char_count_table &t, int top) {
        t.rows[t.row_count].kind = anpr::char_count_row_plate;
        t.rows[t.row_count].line_count = 2;
        t.rows[t.row_count].min_chars[0] = t.rows[t.row_count].max_chars[0] = top;
        t.rows[t.row_count].min_chars[1] = t.rows[t.row_count].max_chars[1] = 5;
        ++t.row_count;
    };
    struct row {
        const char *what;
        anpr::char_count_table other;
        bool same;
    };
    const row rows[] = {
        {"the same table", builtin, true},
        {"other counts of the one-line row", wider_row, true},
        {"another lower bound", with([](auto &t) { t.min_chars_1 = 4; }), false},
        {"another upper bound", with([](auto &t) { t.max_chars_1 = 12; }), false},
        {"two-line bounds", with([](auto &t) { t.min_chars_2 = 2, t.max_chars_2 = 6; }), false},
        {"a two-line row more", with([&](auto &t) { two_line(t, 2); }), false},
        {"a round-sign row more", with([](auto &t) {
             t.rows[1].kind = anpr::char_count_row_sign;
             t.rows[1].line_count = 1;
             t.rows[1].min_chars[0] = 2;
             t.rows[1].max_chars[0] = 3;
             t.row_count = 2;
         }),
         false},
        {"the one-line row made two-line", with([](auto &t) { t.rows[0].line_count = 2; }), false},
    };
    for (const row &r : rows) {
        // Both orders are checked, so the comparison must come out the same either way.
        EXPECT_EQ(anpr::same_localisation_table(builtin, r.other), r.same) << r.what;
        EXPECT_EQ(anpr::same_localisation_table(r.other, builtin), r.same) << r.what;
    }
    anpr::char_count_table a = builtin, b = builtin;
    // Both tables add a two-line row; only its top count differs, 2 against 3.
    two_line(a, 2);
    two_line(b, 3);
    EXPECT_FALSE(anpr::same_localisation_table(a, b)) << "other counts of a two-line row";

    // Rows of 3 to 9 characters and a stacked pair localise alike with the
    // built-in row and with one of 2 to 12 characters.
    image16 img = scene(640, 360);
    img.glyph_row(3, 20, 20, 10, 20, 4, 40);
    img.glyph_row(5, 200, 20, 10, 20, 4, 40);
    img.glyph_row(6, 400, 20, 10, 20, 4, 40);
    img.glyph_row(7, 20, 120, 10, 20, 4, 40);
    img.glyph_row(9, 300, 120, 10, 20, 4, 40);
    // Two glyphs at y 240..259 and five at y 266..285, 6 rows apart, make the stacked pair.
    img.glyph_row(2, 60, 240, 10, 20, 4, 40);
    img.glyph_row(5, 40, 266, 10, 20, 4, 40);
    std::vector<uint16_t> work(img.pixels.size());
    region_subset_set found[2];
    const anpr::char_count_table *tables[2] = {&builtin, &wider_row};
    // The same work buffer serves both runs, one per table.
    for (int k = 0; k < 2; ++k)
        ASSERT_EQ(anpr::extract_plates_hcsr(found[k], work.data(), img.pixels.data(), img.height, img.width,
                                            -1, -1, *tables[k], anpr::localisation_settings{}),
                  anpr::localisation_ok);
    ASSERT_GE(found[0].count, 3);
    // Equal counts are needed before the candidates can be compared pairwise in order.
    ASSERT_EQ(found[0].count, found[1].count);
    for (int32_t k = 0; k < found[0].count; ++k) {
        const region_subset &x = found[0].subsets[k];
        const region_subset &y = found[1].subsets[k];
        EXPECT_EQ(
            std::vector<int32_t>({x.type, x.count, x.x_min, x.x_max, x.y_min, x.y_max, x.level_percent}),
            std::vector<int32_t>({y.type, y.count, y.x_min, y.x_max, y.y_min, y.y_max, y.level_percent}))
            << "candidate " << k;
    }
}

}  // namespace
