// The main road end to end through the public interface: a plate drawn by
// the test in a larger scene is found, read in the "ITA EU" layout, scored
// and returned with its alternatives, and the same picture read twice gives
// the same answer; of two plates in one picture, a plate the image's edge
// cuts comes after a whole one, whichever is read first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "anpr.h"
#include "anpr_memory.h"
#include "api/driver.h"
#include "diag/bitmap_font.h"
#include "scene_support.h"

namespace {

constexpr int scene_w = 640;
constexpr int scene_h = 480;

// A grey street-like scene with a white plate carrying `text` in the
// 40-pixel built-in font (dark on light), light noise included.
std::vector<uint8_t> draw_scene(const char *text) {
    std::vector<uint8_t> px(static_cast<size_t>(scene_w) * scene_h);
    for (int y = 0; y < scene_h; ++y)
        for (int x = 0; x < scene_w; ++x)
            px[static_cast<size_t>(y) * scene_w + x] = static_cast<uint8_t>(90 + y / 8);
    // Car body and plate.
    for (int y = 170; y < 330; ++y)
        for (int x = 120; x < 520; ++x) px[static_cast<size_t>(y) * scene_w + x] = 60;
    const int px0 = 220, px1 = 420, py0 = 230, py1 = 282;
    for (int y = py0; y <= py1; ++y)
        for (int x = px0; x <= px1; ++x) px[static_cast<size_t>(y) * scene_w + x] = 235;
    // The font draws into an RGB buffer; the grey scene is one of its channels.
    std::vector<uint8_t> rgb(px.size() * 3);
    for (size_t i = 0; i < px.size(); ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = px[i];
    int box[4];
    anpr::draw_text(rgb.data(), scene_h, scene_w, 0x141414, 40, px0 + 14, py1 - 3, text, box);
    for (size_t i = 0; i < px.size(); ++i) px[i] = rgb[3 * i];
    // Deterministic speckle so the picture is not perfectly flat.
    uint32_t seed = 12345;
    for (uint8_t &v : px) {
        seed = seed * 1664525u + 1013904223u;
        const int n = static_cast<int>((seed >> 24) % 7) - 3;
        v = static_cast<uint8_t>(std::min(255, std::max(0, v + n)));
    }
    return px;
}

// An 8-bit packed bitmap in a movable block, as a client hands one over.
ANPR_IMAGE to_image(const std::vector<uint8_t> &px) {
    const int stride = (scene_w + 3) & ~3;
    const size_t size = 40 + 256 * 4 + static_cast<size_t>(stride) * scene_h;
    ANPR_HGLOBAL block = anpr_global_alloc(ANPR_GMEM_MOVEABLE | ANPR_GMEM_ZEROINIT, size);
    if (block == nullptr) return nullptr;
    auto *p = static_cast<uint8_t *>(anpr_global_lock(block));
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(p + at, &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(p + at, &v, 2); };
    put32(0, 40);
    put32(4, scene_w);
    put32(8, scene_h);
    put16(12, 1);
    put16(14, 8);
    put32(20, static_cast<uint32_t>(stride) * scene_h);
    put32(32, 256);
    for (int i = 0; i < 256; ++i) {
        uint8_t *e = p + 40 + 4 * i;
        e[0] = e[1] = e[2] = static_cast<uint8_t>(i);
    }
    uint8_t *rows = p + 40 + 256 * 4;
    for (int y = 0; y < scene_h; ++y)
        std::memcpy(rows + static_cast<size_t>(scene_h - 1 - y) * stride,
                    &px[static_cast<size_t>(y) * scene_w], scene_w);
    anpr_global_unlock(block);
    return block;
}

struct plate_answer {
    int count = 0;
    std::string text;
    int confidence = 0;
    int rect[4] = {};
    std::vector<std::string> alternatives;  // per character
    std::vector<int> alt_confidence;        // first alternative of each character
};

plate_answer recognise(ANPR_HANDLE h, ANPR_IMAGE img) {
    plate_answer a;
    a.count = ANPR_Recognize(h, img);
    if (a.count < 1) return a;
    char text[ANPR_PLATE_TEXT_BUFFER] = {};
    const int32_t length = ANPR_GetPlateValue(h, 0, text);
    EXPECT_EQ(length, static_cast<int32_t>(std::strlen(text)));
    a.text = text;
    EXPECT_EQ(ANPR_GetPlateConfidence(h, 0, &a.confidence), ANPR_OK);
    EXPECT_EQ(ANPR_GetPlateRect(h, 0, &a.rect[0], &a.rect[1], &a.rect[2], &a.rect[3]), ANPR_OK);
    for (int c = 0; c < static_cast<int>(a.text.size()); ++c) {
        std::string alts;
        for (int k = 0; k < 4; ++k) {
            char v = 0;
            if (ANPR_GetAltCharacterValue(h, 0, c, k, &v) != ANPR_OK) break;
            alts += v;
        }
        a.alternatives.push_back(alts);
        int conf = -1;
        EXPECT_EQ(ANPR_GetAltCharacterConfidence(h, 0, c, 0, &conf), ANPR_OK);
        a.alt_confidence.push_back(conf);
    }
    return a;
}

TEST(PlateReading, DrawnPlateIsReadInItsLayoutTheSameEveryTime) {
    ANPR_HANDLE h = nullptr;
    ASSERT_EQ(ANPR_Init("", "", &h), ANPR_OK);
    int four = 4;
    ASSERT_EQ(ANPR_SetParameter(h, ANPR_PARAM_MAX_ALTERNATIVES, &four), ANPR_OK);
    ANPR_IMAGE img = to_image(draw_scene("AB123CD"));
    ASSERT_NE(img, nullptr);

    const plate_answer first = recognise(h, img);
    ASSERT_GE(first.count, 1);
    EXPECT_EQ(first.text, "AB123CD");
    EXPECT_GE(first.confidence, 55);
    // The rectangle covers the characters (top, left, right, bottom).
    EXPECT_LE(first.rect[1], 240);
    EXPECT_GE(first.rect[2], 360);
    EXPECT_LE(first.rect[0], 250);
    EXPECT_GE(first.rect[3], 262);
    ASSERT_EQ(first.alternatives.size(), first.text.size());
    for (size_t c = 0; c < first.text.size(); ++c) {
        ASSERT_FALSE(first.alternatives[c].empty()) << c;
        EXPECT_GT(first.alt_confidence[c], 0) << c;
    }

    const plate_answer second = recognise(h, img);
    EXPECT_EQ(second.count, first.count);
    EXPECT_EQ(second.text, first.text);
    EXPECT_EQ(second.confidence, first.confidence);
    EXPECT_EQ(std::memcmp(second.rect, first.rect, sizeof first.rect), 0);
    EXPECT_EQ(second.alternatives, first.alternatives);
    EXPECT_EQ(second.alt_confidence, first.alt_confidence);

    EXPECT_EQ(ANPR_FreeImage(h, img), ANPR_OK);
    EXPECT_EQ(ANPR_Done(h), ANPR_OK);
}

// Reverses the candidates localisation listed, so that their plates are
// read, and kept, in the other order.
void read_candidates_backwards(anpr::anpr_session &s) {
    std::reverse(s.candidates.subsets, s.candidates.subsets + s.candidates.count);
}

// Two plates of seven characters in a 1000 x 700 picture: "EF456GH" on a
// plate whose left part lies outside the picture, so the edge cuts a little
// off its first letter, and "AB052CD" whole, lower right.  The whole plate
// reads less confidently (the reader is least sure of its 0), so only the
// edge rule puts it first.  It must come first whichever plate is read
// first: the candidates are read as localisation listed them, then reversed.
TEST(PlateReading, APlateTheEdgeCutsComesAfterAWholeOne) {
    scene_test::grey_scene p(1000, 700);
    for (int y = 0; y < p.height; ++y) p.fill_rect(0, y, p.width - 1, y, static_cast<uint8_t>(90 + y / 10));
    const struct {
        const char *text;
        int x, y;
    } plates[] = {{"EF456GH", -18, 150}, {"AB052CD", 600, 450}};
    for (const auto &k : plates) {
        p.fill_rect(k.x, k.y, k.x + 240, k.y + 52, 235);
        int ink[4];
        p.text(k.text, 40, k.x + 14, k.y + 49, 20, ink);
    }
    p.speckle(777);
    char dir[] = "/tmp/anpr_plate_order_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/two_plates.bmp";
    ASSERT_TRUE(scene_test::save_scene(p, file));

    ANPR_HANDLE h = nullptr;
    ASSERT_EQ(ANPR_Init("", "", &h), ANPR_OK);
    ANPR_IMAGE img = nullptr;
    ASSERT_EQ(ANPR_LoadImage(h, file.c_str(), &img), ANPR_OK);
    std::remove(file.c_str());
    rmdir(dir);
    const struct {
        const char *name;
        anpr::recognition_hook hook;
    } orders[] = {{"as listed", nullptr}, {"reversed", read_candidates_backwards}};
    for (const auto &order : orders) {
        SCOPED_TRACE(order.name);
        anpr::recognition_stage_hook = order.hook;
        const int32_t count = ANPR_Recognize(h, img);
        anpr::recognition_stage_hook = nullptr;
        ASSERT_EQ(count, 2);
        std::string texts[2];
        int32_t confidence[2] = {-1, -1}, left[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            char text[ANPR_PLATE_TEXT_BUFFER] = {};
            ANPR_GetPlateValue(h, i, text);
            texts[i] = text;
            EXPECT_EQ(ANPR_GetPlateConfidence(h, i, &confidence[i]), ANPR_OK);
            int32_t top, right, bottom;
            EXPECT_EQ(ANPR_GetPlateRect(h, i, &top, &left[i], &right, &bottom), ANPR_OK);
        }
        EXPECT_EQ(texts[0], "AB052CD");
        EXPECT_GT(left[0], 0);
        EXPECT_EQ(texts[1], "EF456GH");
        EXPECT_EQ(left[1], 0) << "the cut plate's box reaches the edge";
        // Whichever order they came in: the cut plate is the more confident.
        const int cut = texts[0] == "EF456GH" ? 0 : 1;
        EXPECT_GT(confidence[cut], confidence[1 - cut]) << "the confidence would order the plates";
    }
    EXPECT_EQ(ANPR_FreeImage(h, img), ANPR_OK);
    EXPECT_EQ(ANPR_Done(h), ANPR_OK);
}

}  // namespace
