// The sign recognizer: which digit groups it reads, what it keeps, and a
// drawn street scene from localisation to the session's sign slots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "config/config_load.h"
#include "config/settings.h"
#include "detect/plate_extractor.h"
#include "diag/debug_overlay.h"
#include "ocr/fann_nnocr.h"
#include "reading/recognize_plates.h"
#include "sign_support.h"
#include "signs/sign_reading.h"
#include "signs/sign_recognizer.h"

using namespace anpr;
using sign_test::picture16;

namespace {

// Kept plate p: n characters spread over x_min .. x_max whose boxes measure
// h_measure from top to bottom (without + 1, as the plate bounds measure).
void set_plate(anpr_session &s, int32_t p, int32_t x_min, int32_t x_max, int32_t h_measure, int32_t n = 4) {
    plate_reading &r = s.plates[p].reading;
    r.reset();
    r.char_count = n;
    const int32_t step = n > 1 ? (x_max - x_min - 10) / (n - 1) : 0;
    for (int32_t k = 0; k < n; ++k) {
        int32_t *b = r.chars[k].box2;
        b[0] = x_min + k * step;
        b[1] = k == n - 1 ? x_max : b[0] + 10;
        b[2] = 100;
        b[3] = 100 + h_measure;
    }
}

TEST(SignPlateMatch, HeightRatioAndDistanceDecide) {
    struct match_case {
        const char *name;
        int32_t group_x, S, plate_h;
        int32_t expected;
        int32_t plate_x = 100;  // the plate spans plate_x .. plate_x + 100
    } cases[] = {
        // S and plate_h are bottom - top: heights S + 1 and plate_h + 1.
        {"20 against 19 (heights 21 / 20)", 300, 20, 19, 0},
        {"20 against 30 (heights 21 / 31)", 300, 20, 30, -1},
        {"ratio 0.75 exactly (15 / 20)", 300, 14, 19, 0},
        {"ratio 0.70 (14 / 20)", 300, 13, 19, -1},
        {"13 px digits beside 16 px characters (0.81)", 300, 12, 15, 0},
        {"ratio 1.5 exactly (30 / 20)", 300, 29, 19, 0},
        {"ratio 1.55 (31 / 20)", 300, 30, 19, -1},
        {"left edge 404 px from a 100-px plate", 100 + 404, 20, 19, 0},
        {"left edge 500 px from a 100-px plate", 100 + 500, 20, 19, -1},
        {"404 px to the left", 96, 20, 19, 0, 500},
        {"405 px to the left", 95, 20, 19, -1, 500},
    };
    for (const match_case &c : cases) {
        auto s = std::make_unique<anpr_session>();
        set_plate(*s, 0, c.plate_x, c.plate_x + 100, c.plate_h);
        s->plate_count = 1;
        const int32_t G[4] = {c.group_x, c.group_x + 40, 50, 50 + c.S};
        EXPECT_EQ(match_sign_plate(*s, G, c.S), c.expected) << c.name;
    }
}

TEST(SignPlateMatch, FirstMatchingKeptPlateOnly) {
    auto s = std::make_unique<anpr_session>();
    const int32_t G[4] = {300, 340, 50, 70};
    EXPECT_EQ(match_sign_plate(*s, G, 20), -1);  // no plate kept
    set_plate(*s, 0, 100, 200, 30);              // too tall
    set_plate(*s, 1, 100, 200, 19);              // matches
    set_plate(*s, 2, 100, 200, 19);
    s->plate_count = 3;
    EXPECT_EQ(match_sign_plate(*s, G, 20), 1);
    s->plates[1].reading.char_count = 0;  // a reading without characters
    EXPECT_EQ(match_sign_plate(*s, G, 20), 2);
    // The scratch slot and counts past the kept plates are never read.
    s->plate_count = 1;
    EXPECT_EQ(match_sign_plate(*s, G, 20), -1);
    set_plate(*s, 3, 100, 200, 19);
    s->plate_count = 4;
    s->plates[2].reading.char_count = 0;
    EXPECT_EQ(match_sign_plate(*s, G, 20), -1);
}

TEST(SignArea, WidenedByEightTenthsOfTheHeightAndClipped) {
    struct area_case {
        int32_t G[4];
        int32_t S;
        int32_t want[4];
    } cases[] = {
        {{100, 150, 60, 90}, 30, {76, 174, 36, 114}},
        {{100, 150, 60, 90}, 31, {75, 175, 35, 115}},  // 24.8 -> 25
        {{5, 50, 3, 40}, 37, {0, 80, 0, 70}},          // 29.6 -> 30, clipped at 0
        {{150, 195, 160, 199}, 20, {134, 199, 144, 199}},
    };
    for (const area_case &c : cases) {
        int32_t A[4];
        ASSERT_TRUE(sign_area(c.G, c.S, 200, 200, A));
        for (int k = 0; k < 4; ++k) EXPECT_EQ(A[k], c.want[k]) << c.S << " " << k;
    }
    int32_t A[4];
    const int32_t outside[4] = {300, 320, 10, 20};
    EXPECT_FALSE(sign_area(outside, 10, 200, 200, A));
}

TEST(SignStore, ConfidenceFiftyAndElevenSlots) {
    auto s = std::make_unique<anpr_session>();
    sign_result sign;
    std::strcpy(sign.text, "MS50");
    sign.confidence = 49;
    EXPECT_FALSE(store_sign(*s, sign));
    EXPECT_EQ(s->sign_count, 0);
    sign.confidence = 50;
    for (int k = 0; k < max_signs; ++k) {
        sign.candidate_index = k;
        ASSERT_TRUE(store_sign(*s, sign)) << k;
    }
    sign.candidate_index = 99;
    EXPECT_FALSE(store_sign(*s, sign));
    EXPECT_EQ(s->sign_count, max_signs);
    EXPECT_EQ(s->signs[max_signs - 1].candidate_index, max_signs - 1);
    EXPECT_STREQ(s->signs[3].text, "MS50");
}

// ---- A drawn street scene ----

// A two-line schema makes lone rows of two or three characters digit groups
// (type 4) in localisation.
const char *two_line_schema =
    "{\"plate_schema\":{\"name\":\"SQ\",\"num_lines\":2,\"lines\":["
    "{\"char_width\":7,\"space_width\":2,\"char_height\":14,\"chars\":\"(A)(A)(N)\"},"
    "{\"char_width\":7,\"space_width\":2,\"char_height\":14,\"top\":16,\"chars\":\"(N)(N)(N)(N)\"}]}}";

constexpr int32_t sign_cx = 480, sign_cy = 140;

// Grey 640 x 400: a two-line plate "AB1" / "2345" and, up and to the right,
// a speed sign "50" (a dark ring round a white disc) with digits of the
// plate's height.
picture16 street_scene() {
    picture16 p(640, 400, 140);
    p.fill_rect(90, 230, 250, 359, 230);
    const char *top = "AB1", *bottom = "2345";
    for (int k = 0; k < 3; ++k) p.digit(top[k], 120 + k * 34, 245, 26, 42, 30);
    for (int k = 0; k < 4; ++k) p.digit(bottom[k], 103 + k * 34, 303, 26, 42, 30);
    p.thick_ring(sign_cx, sign_cy, 0, 57, 230);
    p.thick_ring(sign_cx, sign_cy, 45, 57, 76);
    p.digit('5', sign_cx - 25, sign_cy - 20, 22, 40, 30);
    p.digit('0', sign_cx + 3, sign_cy - 20, 22, 40, 30);
    return p;
}

void keep_confident_plate(anpr_session &s, int max_plates) {
    if (s.plate_count < std::min(max_plates, max_kept_plates) &&
        s.plates[s.plate_count].reading.confidence >= 55)
        ++s.plate_count;
}

class SignScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(install_embedded_char_net(nullptr), 0);
        config_load_settings(nullptr);
        config_set_int(cfg_speed_stick, 1);
        ASSERT_EQ(config_add_json_schema(two_line_schema), 0);
        const picture16 p = street_scene();
        s.reset(new anpr_session());
        s->pixels = p.px;
        s->height = p.height;
        s->width = p.width;
        s->work.assign(p.px.size(), 0);
        s->signs_on = config_speed_stick() != 0;
        ASSERT_EQ(extract_plates_hcsr(s->candidates, s->work.data(), s->pixels.data(), s->height, s->width,
                                      s->width, s->height, get_config().schema_set),
                  localisation_ok);
        recognize_plates(*s, max_plate_attempts, keep_confident_plate, max_kept_plates);
    }
    void TearDown() override {
        config_load_settings(nullptr);
        char_net_unload();
    }
    int32_t digit_group() const {
        for (int32_t i = 0; i < s->candidates.count; ++i)
            if (s->candidates.subsets[i].type == candidate_digit_group) return i;
        return -1;
    }
    std::unique_ptr<anpr_session> s;
};

TEST_F(SignScene, SpeedSignNearThePlateFillsTheSignRecords) {
    ASSERT_GE(digit_group(), 0);
    ASSERT_EQ(s->plate_count, 1);
    ASSERT_TRUE(s->signs_on);
    recognize_signs(*s, max_plate_attempts);
    ASSERT_EQ(s->sign_count, 1);
    const sign_result &sign = s->signs[0];
    EXPECT_STREQ(sign.text, "MS50");
    EXPECT_EQ(sign.shape, 1);
    EXPECT_GE(sign.confidence, sign_keep_confidence);
    EXPECT_LE(sign.confidence, 100);
    EXPECT_LE(std::abs(sign.centre.x - sign_cx), 1);
    EXPECT_LE(std::abs(sign.centre.y - sign_cy), 1);
    EXPECT_EQ(sign.circle_box[1] - sign.centre.x, sign.centre.x - sign.circle_box[0]);
    EXPECT_EQ(sign.candidate_index, s->candidates.subsets[digit_group()].candidate_index);
    EXPECT_EQ(sign.plate_index, -1);
    EXPECT_EQ(sign.angle, 0.0f);
    const region_subset &g = s->candidates.subsets[digit_group()];
    EXPECT_EQ(sign.area_box[0], g.x_min);
    EXPECT_EQ(sign.area_box[1], g.x_max);

    // The overlay draws the circle in a sign colour over the grey copy.
    debug_canvas canvas;
    debug_canvas_defaults(canvas);
    ASSERT_TRUE(debug_canvas_from_grey(canvas, s->pixels.data(), s->height, s->width, s->height, s->width));
    draw_sign_overlay(canvas, sign);
    auto coloured = [&](int32_t x, int32_t y) {
        const uint8_t *px = canvas.pixels() + (static_cast<size_t>(y) * canvas.canvas_columns + x) * 3;
        return px[0] != px[1] || px[1] != px[2];
    };
    int32_t count = 0;
    for (int32_t y = 0; y < canvas.canvas_rows; ++y)
        for (int32_t x = 0; x < canvas.canvas_columns; ++x) count += coloured(x, y);
    EXPECT_GT(count, 6 * (sign.circle_box[1] - sign.centre.x));
    EXPECT_TRUE(coloured(sign.circle_box[1], sign.centre.y) ||
                coloured(sign.circle_box[1] + 1, sign.centre.y));
    canvas.release();

    // A second run starts its count afresh.
    recognize_signs(*s, max_plate_attempts);
    EXPECT_EQ(s->sign_count, 1);
}

TEST_F(SignScene, NoKeptPlateNoSign) {
    ASSERT_GE(digit_group(), 0);
    s->plate_count = 0;
    s->sign_count = 5;  // left from an earlier picture
    recognize_signs(*s, max_plate_attempts);
    EXPECT_EQ(s->sign_count, 0);
}

TEST_F(SignScene, AtMostElevenSignsAreStored) {
    const int32_t g = digit_group();
    ASSERT_GE(g, 0);
    const region_subset group = s->candidates.subsets[g];
    for (int k = 0; k < max_signs + 2; ++k) ASSERT_TRUE(s->candidates.append_copy(group));
    recognize_signs(*s, max_plate_attempts);
    EXPECT_EQ(s->sign_count, max_signs);
    for (int k = 0; k < max_signs; ++k) EXPECT_STREQ(s->signs[k].text, "MS50") << k;
}

// The sign's binarisation writes its area and nothing round it: a pixel
// one step outside each side, and one far off, keep what they held.
TEST_F(SignScene, BinarisationWritesOnlyTheSignArea) {
    const int32_t g = digit_group();
    ASSERT_GE(g, 0);
    int32_t G[4], mean[4], A[4];
    bounds(s->candidates.subsets[g], G, mean);
    ASSERT_TRUE(sign_area(G, mean[3], s->height, s->width, A));
    ASSERT_EQ(s->binarised.reserve(s->height, s->width), 0);
    constexpr uint16_t left_over = 77;
    std::fill(s->binarised.pixels, s->binarised.pixels + static_cast<size_t>(s->height) * s->width,
              left_over);
    recognize_signs(*s, max_plate_attempts);
    ASSERT_EQ(s->sign_count, 1);

    const int32_t mx = (A[0] + A[1]) / 2, my = (A[2] + A[3]) / 2;
    struct row {
        const char *where;
        int32_t x, y;
        bool written;
    } rows[] = {
        {"left of the area", A[0] - 1, my, false},
        {"right of the area", A[1] + 1, my, false},
        {"above the area", mx, A[2] - 1, false},
        {"below the area", mx, A[3] + 1, false},
        {"far off", 5, 5, false},
        {"the area's left edge", A[0], my, true},
        {"the area's bottom edge", mx, A[3], true},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x < s->width && r.y < s->height) << r.where;
        const uint16_t v = s->binarised.pixels[static_cast<size_t>(r.y) * s->width + r.x];
        EXPECT_EQ(v != left_over, r.written) << r.where << " holds " << v;
    }
}

// A session over picture `p` whose one candidate is the digit group `group`
// (its type and index set here), with a kept plate of characters `plate_h`
// pixels high nearby, so that the group may be read as a sign.
std::unique_ptr<anpr_session> session_with_group(const picture16 &p, region_subset &group, int32_t plate_h) {
    group.type = candidate_digit_group;
    group.candidate_index = 0;
    auto s = std::make_unique<anpr_session>();
    s->pixels = p.px;
    s->height = p.height;
    s->width = p.width;
    EXPECT_TRUE(s->candidates.append_copy(group));
    set_plate(*s, 0, 20, 120, plate_h);
    s->plate_count = 1;
    return s;
}

// The digit of box x0..x0+w-1, y0..y0+h-1 as localisation gives it.
region_item digit_item(int32_t x0, int32_t y0, int32_t w, int32_t h) {
    region_item it;
    it.x0 = x0;
    it.x1 = x0 + w - 1;
    it.y0 = y0;
    it.y1 = y0 + h - 1;
    return it;
}

// A 100 or 120 whose narrow "1" localisation left out: the digit group
// holds only the last two digits.  The sign area's own labelling has the 1
// just left of them, and the sign reads with it, its circle round all three.
// (The zeros are wide enough that the circle's search square stays inside
// the sign area, the only part of the work image this sign binarises.)
TEST(SignRecognizer, TheOneLeftOutOfTheGroupIsReadWithIt) {
    ASSERT_EQ(install_embedded_char_net(nullptr), 0);
    config_load_settings(nullptr);
    constexpr int32_t cx = 160, cy = 120, h = 40, gap = 4;
    const int32_t widths[3] = {10, 24, 24};
    for (const char *digits : {"100", "120", "130"}) {
        SCOPED_TRACE(digits);
        picture16 p(320, 240, 140);
        p.thick_ring(cx, cy, 0, 57, 230);
        p.thick_ring(cx, cy, 45, 57, 76);
        int32_t x = cx - (widths[0] + widths[1] + widths[2] + 2 * gap) / 2;
        p.disc_one(x, cy - h / 2, widths[0], h, 30);
        x += widths[0] + gap;
        region_subset group;
        for (int k = 1; k < 3; ++k) {
            p.digit(digits[k], x, cy - h / 2, widths[k], h, 30);
            ASSERT_TRUE(group.append(digit_item(x, cy - h / 2, widths[k], h)));
            x += widths[k] + gap;
        }
        auto s = session_with_group(p, group, h - 1);  // a kept plate of the digits' height
        recognize_signs(*s, max_plate_attempts);
        ASSERT_EQ(s->sign_count, 1);
        EXPECT_EQ(std::string(s->signs[0].text), std::string("MS") + digits);
        EXPECT_LE(std::abs(s->signs[0].centre.x - cx), 1);
    }
    char_net_unload();
}

// A speed disc of two digits h pixels high at (cx, cy), its ring and digits
// in the street scene's proportions, and the digit group localisation gave
// for it: each digit measured a pixel short at top and bottom, as on photos,
// so that the digits' union box in the sign's own binarisation is taller
// than the group's mean height and the circle's search square reaches the
// sign area's top and bottom edges.
void draw_disc(picture16 &p, region_subset &group, const char *digits, int32_t cx, int32_t cy, int32_t h) {
    p.thick_ring(cx, cy, 0, 1.425 * h, 230);
    p.thick_ring(cx, cy, 1.125 * h, 1.425 * h, 76);
    const int32_t w = h * 11 / 20, gap = std::max(2, h / 7);
    group.reset();
    int32_t x = cx - (2 * w + gap) / 2;
    for (int k = 0; k < 2; ++k) {
        p.digit(digits[k], x, cy - h / 2, w, h, 30);
        group.append(digit_item(x, cy - h / 2 + 1, w, h - 2));
        x += w + gap;
    }
}

// What the work image holds round a sign's area was left there by earlier
// candidates and photos, or never written: the sign reads the same whatever
// it is (text, circle, centre and confidence).
TEST(SignRecognizer, WhatLiesRoundTheSignAreaChangesNothing) {
    ASSERT_EQ(install_embedded_char_net(nullptr), 0);
    config_load_settings(nullptr);
    constexpr int32_t cx = 160, cy = 120;
    const struct {
        const char *digits;
        int32_t h;
    } discs[] = {{"50", 14}, {"80", 20}, {"30", 26}};
    const struct {
        const char *name;
        uint16_t (*value)(int32_t x, int32_t y);
    } left_over[] = {
        {"paper", [](int32_t, int32_t) -> uint16_t { return 255; }},
        {"ink", [](int32_t, int32_t) -> uint16_t { return 0; }},
        {"stripes of another binarisation",
         [](int32_t, int32_t y) -> uint16_t { return (y / 3) % 2 ? 0 : 255; }},
    };
    for (const auto &d : discs) {
        SCOPED_TRACE(std::string(d.digits) + " of " + std::to_string(d.h) + " px");
        picture16 p(320, 240, 140);
        region_subset group;
        draw_disc(p, group, d.digits, cx, cy, d.h);
        sign_result first;
        for (const auto &fill : left_over) {
            SCOPED_TRACE(fill.name);
            auto s = session_with_group(p, group, d.h - 1);
            ASSERT_EQ(s->binarised.reserve(s->height, s->width), 0);
            for (int32_t y = 0; y < s->height; ++y)
                for (int32_t x = 0; x < s->width; ++x)
                    s->binarised.pixels[static_cast<size_t>(y) * s->width + x] = fill.value(x, y);
            recognize_signs(*s, max_plate_attempts);
            ASSERT_EQ(s->sign_count, 1);
            const sign_result &sign = s->signs[0];
            if (&fill == &left_over[0]) {
                EXPECT_EQ(std::string(sign.text), std::string("MS") + d.digits);
                EXPECT_LE(std::abs(sign.centre.x - cx), 1);
                EXPECT_LE(std::abs(sign.centre.y - cy), 1);
                first = sign;
                continue;
            }
            EXPECT_STREQ(sign.text, first.text);
            EXPECT_EQ(sign.shape, first.shape);
            EXPECT_EQ(sign.centre.x, first.centre.x);
            EXPECT_EQ(sign.centre.y, first.centre.y);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(sign.circle_box[k], first.circle_box[k]) << k;
            EXPECT_EQ(sign.confidence, first.confidence);
        }
    }
    char_net_unload();
}

TEST(SignRecognizer, NothingToReadLeavesTheBinarisedImageAlone) {
    auto s = std::make_unique<anpr_session>();
    picture16 p(64, 48, 200);
    s->pixels = p.px;
    s->height = p.height;
    s->width = p.width;
    region_subset plate_row;
    plate_row.type = candidate_one_line;
    ASSERT_TRUE(s->candidates.append_copy(plate_row));
    recognize_signs(*s, max_plate_attempts);
    EXPECT_EQ(s->sign_count, 0);
    EXPECT_EQ(s->binarised.pixels, nullptr);
    // An image smaller than its stated size is refused.
    s->candidates.subsets[0].type = candidate_digit_group;
    s->height = 4800;
    recognize_signs(*s, max_plate_attempts);
    EXPECT_EQ(s->binarised.pixels, nullptr);
}

}  // namespace
