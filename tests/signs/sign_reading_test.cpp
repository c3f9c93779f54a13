// Round-sign reading on binarised signs drawn in the tests: the regions of
// the area, the circle around them, the digit text and its confidence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "detect/region_class_anpr.h"
#include "ocr/fann_nnocr.h"
#include "sign_support.h"
#include "signs/sign_reading.h"

using namespace anpr;
using sign_test::picture16;

namespace {

constexpr uint16_t ink = 0;
constexpr uint16_t paper = 255;

// A binarised sign: a thick ink ring around digits of h rows and w columns,
// 4 pixels apart, centred on (cx, cy).
struct drawn_sign {
    picture16 pic;
    int32_t digits_box[4] = {-1, -1, -1, -1};  // x-min, x-max, y-min, y-max

    drawn_sign(const char *digits, int32_t cx, int32_t cy, int32_t h, int32_t w, double r_in, double r_out,
               int32_t size = 160)
        : pic(size, size, paper) {
        pic.thick_ring(cx, cy, r_in, r_out, ink);
        const int32_t n = static_cast<int32_t>(std::strlen(digits)), gap = 4;
        const int32_t total = n * w + (n - 1) * gap;
        const int32_t x0 = cx - total / 2, y0 = cy - h / 2;
        for (int32_t k = 0; k < n; ++k) pic.digit(digits[k], x0 + k * (w + gap), y0, w, h, ink);
        digits_box[0] = x0;
        digits_box[1] = x0 + total - 1;
        digits_box[2] = y0;
        digits_box[3] = y0 + h - 1;
    }
};

struct sign_context {
    reusable_REG_LABLES holder;
    std::unique_ptr<sign_recognizer> ctx{new sign_recognizer()};

    explicit sign_context(const picture16 &p) {
        ctx->pixels = p.px.data();
        ctx->height = p.height;
        ctx->width = p.width;
        ctx->area[0] = 0;
        ctx->area[1] = p.width - 1;
        ctx->area[2] = 0;
        ctx->area[3] = p.height - 1;
        ctx->label_holder = &holder;
    }
};

sign_result fresh_sign() {
    sign_result s;
    s.candidate_index = 7;
    return s;
}

// Labels, collects and bounds as the recognizer does; returns the count.
int32_t gather(sign_context &c, sign_result &sign, const int32_t box[4], int32_t mean_height) {
    EXPECT_GE(label_sign_area(*c.ctx, mean_height), 0);
    const int32_t n = collect_sign_regions(*c.ctx, box);
    int32_t mean[4];
    bounds(c.ctx->regions, sign.area_box, mean);
    return n;
}

TEST(SignRegions, TakenWhenTheyOverlapTheBoxAndFitTheGrownBox) {
    // Box 40..79 x 40..79 (side 40): grown by 6 on every side.
    struct region_case {
        const char *name;
        int32_t x0, y0, x1, y1;
        bool taken;
    } cases[] = {
        {"inside", 45, 45, 55, 70, true},
        {"reaching 6 past the left edge", 34, 45, 44, 70, true},
        {"reaching 7 past the left edge", 33, 45, 44, 70, false},
        {"reaching 6 below the bottom", 60, 55, 70, 85, true},
        {"reaching 7 below the bottom", 60, 56, 70, 86, false},
        {"inside the grown box but not overlapping", 81, 50, 84, 60, false},
    };
    for (const region_case &c : cases) {
        picture16 p(120, 120, paper);
        p.fill_rect(c.x0, c.y0, c.x1, c.y1, ink);
        sign_context sc(p);
        ASSERT_GT(label_sign_area(*sc.ctx, 20), 0) << c.name;
        ASSERT_EQ(sc.ctx->labels.regions[0].class_code, class_char_like) << c.name;
        const int32_t box[4] = {40, 79, 40, 79};
        EXPECT_EQ(collect_sign_regions(*sc.ctx, box), c.taken ? 1 : 0) << c.name;
    }
}

TEST(SignRegions, OnlyCharacterLikeRegionsInItemOrderWithExtremes) {
    picture16 p(120, 120, paper);
    p.fill_rect(60, 40, 69, 59, ink);  // right digit-like bar
    p.fill_rect(40, 42, 49, 61, ink);  // left one, lower
    p.fill_rect(30, 70, 89, 75, ink);  // a wide bar: not character-like
    sign_context sc(p);
    ASSERT_EQ(label_sign_area(*sc.ctx, 19), 3);
    const int32_t box[4] = {30, 89, 40, 75};
    ASSERT_EQ(collect_sign_regions(*sc.ctx, box), 2);
    const region_subset &r = sc.ctx->regions;
    // Labelled column by column: the left bar comes first.
    EXPECT_EQ(r.items[0].x0, 40);
    EXPECT_EQ(r.leftmost, 0);
    EXPECT_EQ(r.rightmost, 1);
    EXPECT_EQ(r.topmost, 1);
    EXPECT_EQ(r.bottommost, 0);
    EXPECT_EQ(r.x_min, 40);
    EXPECT_EQ(r.x_max, 69);
    EXPECT_EQ(r.y_min, 40);
    EXPECT_EQ(r.y_max, 61);
}

TEST(SignRegions, TheOneLeftOfTwoDigitsIsTakenWhenItFitsTheGroup) {
    // Two 10 x 20 digits at columns 60 and 74, rows 40..59, collected from
    // their own box; a bar left of them may be the "1" of a 100.
    struct one_case {
        const char *name;
        int32_t x0, y0, x1, y1;
        bool taken;
    } cases[] = {
        {"4 wide, 3 columns away", 53, 40, 56, 59, true},
        {"5 columns away: a quarter of the height", 51, 40, 54, 59, true},
        {"6 columns away", 50, 40, 53, 59, false},
        {"wider than the first digit", 45, 40, 56, 59, false},
        {"3 rows lower: off the lines", 53, 43, 56, 62, false},
        {"15 rows high", 53, 42, 56, 56, false},
    };
    for (const one_case &c : cases) {
        picture16 p(120, 100, paper);
        p.fill_rect(60, 40, 69, 59, ink);
        p.fill_rect(74, 40, 83, 59, ink);
        p.fill_rect(c.x0, c.y0, c.x1, c.y1, ink);
        sign_context sc(p);
        ASSERT_EQ(label_sign_area(*sc.ctx, 19), 3) << c.name;
        const int32_t box[4] = {60, 83, 40, 59};
        ASSERT_EQ(collect_sign_regions(*sc.ctx, box), 2) << c.name;
        EXPECT_EQ(add_leading_one(*sc.ctx), c.taken) << c.name;
        const region_subset &r = sc.ctx->regions;
        ASSERT_EQ(r.count, c.taken ? 3 : 2) << c.name;
        EXPECT_EQ(r.items[0].x0, c.taken ? c.x0 : 60) << c.name;
        EXPECT_EQ(r.items[r.count - 1].x0, 74) << c.name;
    }
}

TEST(SignRegions, AGroupOfThreeGetsNoLeadingOne) {
    picture16 p(140, 100, paper);
    p.fill_rect(53, 40, 56, 59, ink);
    for (int32_t x = 60; x <= 88; x += 14) p.fill_rect(x, 40, x + 9, 59, ink);
    sign_context sc(p);
    ASSERT_EQ(label_sign_area(*sc.ctx, 19), 4);
    const int32_t box[4] = {60, 97, 40, 59};
    ASSERT_EQ(collect_sign_regions(*sc.ctx, box), 3);
    EXPECT_FALSE(add_leading_one(*sc.ctx));
    EXPECT_EQ(sc.ctx->regions.count, 3);
}

TEST(SignRegions, LabellingRefusesUnusableAreas) {
    picture16 p(50, 50, paper);
    struct area_case {
        int32_t a[4];
    } cases[] = {{{-1, 10, 0, 10}}, {{0, 50, 0, 10}}, {{10, 5, 0, 10}}, {{0, 10, 0, 50}}};
    for (const area_case &c : cases) {
        sign_context sc(p);
        std::copy(c.a, c.a + 4, sc.ctx->area);
        EXPECT_LT(label_sign_area(*sc.ctx, 10), 0);
        EXPECT_EQ(collect_sign_regions(*sc.ctx, c.a), 0);
    }
    sign_context no_holder(p);
    no_holder.ctx->label_holder = nullptr;
    EXPECT_LT(label_sign_area(*no_holder.ctx, 10), 0);
}

TEST(SignCircle, RingAroundTwoBarsIsFoundWithinAPixel) {
    struct circle_case {
        int32_t cx, cy;
        double r_in, r_out;
    } cases[] = {{80, 80, 40, 47}, {77, 83, 44, 50}, {82, 79, 36, 41}};
    for (const circle_case &c : cases) {
        picture16 p(160, 160, paper);
        p.thick_ring(c.cx, c.cy, c.r_in, c.r_out, ink);
        p.fill_rect(c.cx - 22, c.cy - 20, c.cx - 4, c.cy + 19, ink);
        p.fill_rect(c.cx + 3, c.cy - 20, c.cx + 21, c.cy + 19, ink);
        sign_context sc(p);
        sign_result sign = fresh_sign();
        const int32_t box[4] = {c.cx - 22, c.cx + 21, c.cy - 20, c.cy + 19};
        ASSERT_EQ(gather(sc, sign, box, 39), 2);
        ASSERT_TRUE(check_sign_circle(*sc.ctx, sign)) << c.cx;
        EXPECT_EQ(sign.shape, 1);
        EXPECT_LE(std::abs(sign.centre.x - c.cx), 1);
        EXPECT_LE(std::abs(sign.centre.y - c.cy), 1);
        const int32_t r = sign.circle_box[1] - sign.centre.x;
        EXPECT_EQ(sign.circle_box[0], sign.centre.x - r);
        EXPECT_EQ(sign.circle_box[2], sign.centre.y - r);
        EXPECT_EQ(sign.circle_box[3], sign.centre.y + r);
        EXPECT_GE(r, 32);  // 0.8 .. 1.2 of the 40-row bars
        EXPECT_LE(r, 48);
        EXPECT_EQ(sign.angle, 0.0f);
        EXPECT_GE(sign.confidence, 50);
        EXPECT_LE(sign.confidence, 100);
        EXPECT_EQ(sign.candidate_index, 7);
    }
}

TEST(SignCircle, NotFoundLeavesTheSignAsItWas) {
    struct miss_case {
        const char *name;
        double r_in, r_out;  // 0: no ring
        bool unset_box;
    } cases[] = {
        {"no ring", 0, 0, false},
        {"ring far outside 1.2 x the height", 64, 70, false},
        {"ring inside 0.8 x the height", 27, 29, false},
        {"region box unset", 40, 47, true},
    };
    for (const miss_case &c : cases) {
        picture16 p(160, 160, paper);
        if (c.r_out > 0) p.thick_ring(80, 80, c.r_in, c.r_out, ink);
        p.fill_rect(58, 60, 76, 99, ink);
        p.fill_rect(83, 60, 101, 99, ink);
        sign_context sc(p);
        sign_result sign = fresh_sign();
        const int32_t box[4] = {58, 101, 60, 99};
        gather(sc, sign, box, 39);
        if (c.unset_box) std::fill(sign.area_box, sign.area_box + 4, -1);
        sign.confidence = 33;
        const sign_result before = sign;
        EXPECT_FALSE(check_sign_circle(*sc.ctx, sign)) << c.name;
        EXPECT_EQ(std::memcmp(&before, &sign, sizeof sign), 0) << c.name;
    }
}

TEST(SignCircle, StaysInsideTheSignArea) {
    // The ring lies outside the context's area: only the area is searched.
    picture16 p(160, 160, paper);
    p.thick_ring(80, 80, 40, 47, ink);
    p.fill_rect(58, 60, 76, 99, ink);
    p.fill_rect(83, 60, 101, 99, ink);
    sign_context sc(p);
    sign_result sign = fresh_sign();
    const int32_t box[4] = {58, 101, 60, 99};
    gather(sc, sign, box, 39);
    sc.ctx->area[0] = 50;
    sc.ctx->area[1] = 109;
    sc.ctx->area[2] = 50;
    sc.ctx->area[3] = 109;
    EXPECT_FALSE(check_sign_circle(*sc.ctx, sign));
}

// One circle search holds 2^20 counters (4 MB), whatever the sign's size.
// Those hold the job of digits up to 76 px at full size, where the radius
// follows the ring pixel by pixel; 80-px digits need more and are searched
// on a copy reduced by two, where radii come on a grid of two pixels.
TEST(SignCircle, DigitsOf76PxAreTheTallestSearchedAtFullSize) {
    struct size_case {
        int32_t h;
        bool full_size;
    } cases[] = {{76, true}, {80, false}};
    for (const size_case &c : cases) {
        SCOPED_TRACE(c.h);
        const int32_t size = 4 * c.h, mid = size / 2;
        for (int32_t d = 0; d < 4; ++d) {
            const double r_in = 1.06 * c.h + d;  // the ring a pixel wider each time
            drawn_sign s("50", mid, mid, c.h, c.h * 11 / 20, r_in, r_in + c.h / 8.0, size);
            sign_context sc(s.pic);
            sign_result sign = fresh_sign();
            ASSERT_EQ(gather(sc, sign, s.digits_box, c.h - 1), 2);
            ASSERT_TRUE(check_sign_circle(*sc.ctx, sign)) << r_in;
            EXPECT_LE(std::abs(sign.centre.x - mid), 1) << r_in;
            EXPECT_LE(std::abs(sign.centre.y - mid), 1) << r_in;
            const int32_t r = sign.circle_box[1] - sign.centre.x;
            if (c.full_size) {
                EXPECT_EQ(r, static_cast<int32_t>(r_in)) << r_in;  // the paper just inside the ring
            } else {
                EXPECT_EQ(r % 2, 0) << r_in << " gave " << r;
                EXPECT_LE(std::abs(r - static_cast<int32_t>(r_in)), 2) << r_in;
            }
        }
    }
}

TEST(SignDigitGroup, BoundsOfTheDigitShapeTests) {
    struct box {
        int32_t x0, y0, x1, y1;
    };
    struct group_case {
        const char *name;
        std::vector<box> items;
        bool group;
    } cases[] = {
        {"heights 40 and 43", {{0, 0, 19, 39}, {60, 0, 79, 42}}, true},
        {"heights 40 and 45", {{0, 0, 19, 39}, {60, 0, 79, 44}}, false},
        {"widths 20 and 35 (75 %)", {{0, 0, 19, 59}, {40, 0, 74, 59}}, true},
        {"widths 20 and 36", {{0, 0, 19, 59}, {40, 0, 75, 59}}, false},
        {"three: 20 and 50 (150 %), third as wide",
         {{0, 0, 19, 79}, {30, 0, 79, 79}, {90, 0, 139, 79}},
         true},
        {"three: third 20 % wider", {{0, 0, 19, 79}, {30, 0, 79, 79}, {90, 0, 149, 79}}, true},
        {"three: third 22 % wider", {{0, 0, 19, 79}, {30, 0, 79, 79}, {90, 0, 150, 79}}, false},
        {"three: third top 1 px off", {{0, 0, 19, 79}, {30, 0, 79, 79}, {90, 1, 139, 80}}, true},
        {"three: third top 2 px off", {{0, 0, 19, 79}, {30, 0, 79, 79}, {90, 2, 139, 81}}, false},
        {"equal centre columns", {{0, 0, 19, 39}, {0, 50, 19, 89}}, false},
    };
    picture16 p(8, 8, paper);
    for (const group_case &c : cases) {
        sign_context sc(p);
        for (const box &b : c.items) {
            region_item it;
            it.x0 = b.x0;
            it.y0 = b.y0;
            it.x1 = b.x1;
            it.y1 = b.y1;
            ASSERT_TRUE(sc.ctx->regions.append(it));
        }
        EXPECT_EQ(check_sign_digit_group(*sc.ctx), c.group) << c.name;
        if (c.group) {
            EXPECT_FLOAT_EQ(sc.ctx->top_line.slope, 0.0f) << c.name;
        }
    }
}

TEST(SignConfidence, FirstValueOrGeometricMean) {
    struct conf_case {
        int32_t old, c, expected;
    } cases[] = {{0, 80, 80}, {80, 80, 80}, {45, 80, 60}, {0, 150, 100}, {90, -5, 0}, {100, 100, 100}};
    for (const conf_case &c : cases)
        EXPECT_EQ(combine_sign_confidence(c.old, c.c), c.expected) << c.old << " " << c.c;
}

char_result reading(const char *alts, std::initializer_list<float> confs, bool not_recognised = false) {
    char_result r;
    r.alt_count = static_cast<int32_t>(std::strlen(alts));
    int k = 0;
    for (float f : confs) {
        r.alt_chars[k] = alts[k];
        r.alt_conf[k] = f;
        ++k;
    }
    r.not_recognised = not_recognised;
    return r;
}

TEST(SignDigitText, FirstDigitAlternativeOfEachReading) {
    struct text_case {
        const char *name;
        std::vector<char_result> readings;
        const char *text;
        int32_t confidence;
    } cases[] = {
        {"4 and 0", {reading("4", {90}), reading("0", {70})}, "MS40", 80},
        {"a letter first, the digit third",
         {reading("BZ7", {95, 60, 40}), reading("5", {80}), reading("0", {70})},
         "MS750",
         63},
        {"no digit at all", {reading("AB", {90, 80}), reading("1", {60})}, "MS*1", 30},
        {"no alternatives", {reading("", {}), reading("8", {50})}, "MS*8", 25},
        {"not recognised", {reading("3", {90}, true), reading("8", {50})}, "MS*8", 25},
    };
    for (const text_case &c : cases) {
        char text[256];
        std::strcpy(text, "untouched");
        int32_t conf = -1;
        ASSERT_TRUE(sign_digit_text(c.readings.data(), int32_t(c.readings.size()), text, sizeof text, &conf))
            << c.name;
        EXPECT_STREQ(text, c.text) << c.name;
        EXPECT_EQ(conf, c.confidence) << c.name;
    }
}

TEST(SignDigitText, BoundsAndEmptyReadings) {
    std::vector<char_result> many(20, reading("9", {70}));
    char text[256];
    int32_t conf = -1;
    ASSERT_TRUE(sign_digit_text(many.data(), 20, text, sizeof text, &conf));
    EXPECT_EQ(std::string(text), "MS" + std::string(max_sign_digits, '9'));
    EXPECT_EQ(conf, 70);
    // A short buffer is never overrun.
    char small[5];
    ASSERT_TRUE(sign_digit_text(many.data(), 20, small, sizeof small, &conf));
    EXPECT_STREQ(small, "MS99");
    // More alternatives claimed than a record holds.
    char_result odd = reading("A", {50});
    odd.alt_count = 1000;
    ASSERT_TRUE(sign_digit_text(&odd, 1, text, sizeof text, &conf));
    EXPECT_STREQ(text, "MS*");
    // No reading: nothing written, no division.
    std::strcpy(text, "kept");
    EXPECT_FALSE(sign_digit_text(many.data(), 0, text, sizeof text, &conf));
    EXPECT_STREQ(text, "kept");
}

// The whole reading of a drawn sign with the trained network.
TEST(SignReading, DigitsInsideARingReadWithTheTrainedNetwork) {
    ASSERT_EQ(install_embedded_char_net(nullptr), 0);
    struct read_case {
        const char *digits;
        int32_t h, w;
        double r_in, r_out;
    } cases[] = {
        {"40", 40, 22, 42, 49},
        {"50", 36, 20, 38, 45},
        {"90", 44, 24, 44, 51},
        {"120", 36, 18, 42, 49},
        // Digits past the height whose circle counters fill the detector
        // (about 195 px) are searched on a reduced copy.  Their picture is
        // four digit heights across, as in a photo: a digit may cover no
        // more than a twentieth of the image to count as a character.
        {"70", 200, 110, 212, 240},
        {"80", 300, 160, 315, 350},
    };
    for (const read_case &c : cases) {
        SCOPED_TRACE(c.digits);
        const int32_t size = std::max(160, 4 * c.h), mid = size / 2;
        drawn_sign s(c.digits, mid, mid, c.h, c.w, c.r_in, c.r_out, size);
        sign_context sc(s.pic);
        sign_result sign = fresh_sign();
        ASSERT_EQ(gather(sc, sign, s.digits_box, c.h - 1), int32_t(std::strlen(c.digits)));
        ASSERT_TRUE(check_sign_circle(*sc.ctx, sign));
        const int32_t circle = sign.confidence;
        ASSERT_TRUE(check_sign_digit_group(*sc.ctx));
        ASSERT_TRUE(read_sign_text(*sc.ctx, sign));
        EXPECT_EQ(std::string(sign.text), std::string("MS") + c.digits);
        // Clean digits read surely: the geometric mean with the circle's
        // confidence lies above the circle's own.
        EXPECT_GT(sign.confidence, circle);
        EXPECT_LE(sign.confidence, 100);
        // The binarised picture is read, never written.
        drawn_sign again(c.digits, mid, mid, c.h, c.w, c.r_in, c.r_out, size);
        // The circle is the drawn ring, whatever the reduction.
        EXPECT_LE(std::abs(sign.centre.x - mid), 2 + c.h / 100);
        EXPECT_LE(std::abs(sign.centre.y - mid), 2 + c.h / 100);
        const int32_t r = sign.circle_box[1] - sign.centre.x;
        EXPECT_GE(r, c.r_in - 3);
        EXPECT_LE(r, c.r_out + 3);
        EXPECT_EQ(s.pic.px, again.pic.px);
    }
    char_net_unload();
}

TEST(SignReading, ANarrowOneDoesNotSplitTheDigitAfterIt) {
    // A 110 as on DIN discs: the 1s are strokes narrower than the 0, so the
    // character driver, measuring widths by the most common one, took the 0
    // for merged characters and read a piece of it.
    ASSERT_EQ(install_embedded_char_net(nullptr), 0);
    struct read_case {
        int32_t h;
        std::vector<int32_t> widths;
    } cases[] = {
        {40, {8, 8, 18}},
        {23, {7, 7, 10}},
        {20, {6, 6, 9}},
        {30, {8, 8, 14}},
    };
    for (const read_case &c : cases) {
        SCOPED_TRACE(c.h);
        constexpr int32_t gap = 2, mid = 80;
        picture16 pic(160, 160, paper);
        pic.thick_ring(mid, mid, 1.15 * c.h, 1.4 * c.h, ink);
        int32_t total = gap * 2;
        for (int32_t w : c.widths) total += w;
        int32_t x = mid - total / 2;
        for (size_t k = 0; k < c.widths.size(); ++k) {
            pic.digit("110"[k], x, mid - c.h / 2, c.widths[k], c.h, ink);
            x += c.widths[k] + gap;
        }
        const int32_t box[4] = {mid - total / 2, x - gap - 1, mid - c.h / 2, mid - c.h / 2 + c.h - 1};
        sign_context sc(pic);
        sign_result sign = fresh_sign();
        ASSERT_EQ(gather(sc, sign, box, c.h - 1), 3);
        ASSERT_TRUE(check_sign_circle(*sc.ctx, sign));
        const int32_t circle = sign.confidence;
        ASSERT_TRUE(read_sign_text(*sc.ctx, sign));
        EXPECT_EQ(std::string(sign.text), "MS110");
        // A piece of the 0 reads as a "C" whose digit alternative has no
        // confidence: the 0 read whole lifts the sign above its circle.
        EXPECT_GT(sign.confidence, circle);
    }
    char_net_unload();
}

// Digit boxes as the sign area's labelling gave them on rendered street
// scenes: one digit's top or bottom a pixel off the others' (quantisation)
// tilts the line through the first two, and the third, level with the
// first, lies two pixels off it.  The three are still one group and read.
TEST(SignReading, ThreeDigitsWhoseEdgesDifferByAPixelRead) {
    ASSERT_EQ(install_embedded_char_net(nullptr), 0);
    struct box {
        int32_t x0, y0, x1, y1;
    };
    struct read_case {
        const char *digits;
        box boxes[3];
    } cases[] = {
        {"110", {{0, 0, 6, 22}, {13, 0, 19, 23}, {23, 0, 32, 22}}},  // the second's bottom a pixel lower
        {"100", {{0, 0, 5, 20}, {10, 0, 18, 21}, {21, 0, 29, 20}}},  // the same
        {"130", {{0, 0, 5, 21}, {9, 0, 18, 22}, {20, 1, 29, 21}}},   // the 0 a pixel shorter at both ends
    };
    constexpr int32_t mid = 80;
    for (const read_case &c : cases) {
        SCOPED_TRACE(c.digits);
        const int32_t ox = mid - (c.boxes[2].x1 + 1) / 2, oy = mid - 11;
        picture16 pic(160, 160, paper);
        pic.thick_ring(mid, mid, 26, 32, ink);
        int32_t digits_box[4] = {ox, ox + c.boxes[2].x1, oy, oy};
        for (int k = 0; k < 3; ++k) {
            const box &b = c.boxes[k];
            pic.digit(c.digits[k], ox + b.x0, oy + b.y0, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1, ink);
            digits_box[3] = std::max(digits_box[3], oy + b.y1);
        }
        sign_context sc(pic);
        sign_result sign = fresh_sign();
        ASSERT_EQ(gather(sc, sign, digits_box, digits_box[3] - digits_box[2]), 3);
        for (int k = 0; k < 3; ++k) {  // labelled as drawn
            const region_item &it = sc.ctx->regions.items[k];
            const box &b = c.boxes[k];
            EXPECT_TRUE(it.x0 - ox == b.x0 && it.y0 - oy == b.y0 && it.x1 - ox == b.x1 && it.y1 - oy == b.y1)
                << k;
        }
        ASSERT_TRUE(check_sign_circle(*sc.ctx, sign));
        EXPECT_TRUE(read_sign_text(*sc.ctx, sign));
        EXPECT_EQ(std::string(sign.text), std::string("MS") + c.digits);
    }
    char_net_unload();
}

TEST(SignReading, TextNeedsACircleAndADigitGroup) {
    ASSERT_EQ(install_embedded_char_net(nullptr), 0);
    // Two bars of equal column: not a group.  One region: not a group.
    drawn_sign s("40", 80, 80, 40, 22, 42, 49);
    sign_context sc(s.pic);
    sign_result sign = fresh_sign();
    gather(sc, sign, s.digits_box, 39);
    EXPECT_FALSE(read_sign_text(*sc.ctx, sign));  // shape 0: no circle yet
    EXPECT_STREQ(sign.text, "");
    sign.shape = 1;
    region_subset one;
    one.append(sc.ctx->regions.items[0]);
    one.copy_to(sc.ctx->regions);
    EXPECT_FALSE(read_sign_text(*sc.ctx, sign));
    EXPECT_FALSE(read_sign_digits(*sc.ctx, sign));
    EXPECT_STREQ(sign.text, "");
    EXPECT_EQ(sign.confidence, 0);
    char_net_unload();
}

}  // namespace
