// The default recogniser over a crop drawn in the test: the driver's
// readings come back in final-region order with their owner positions, the
// crop is left as the reader had it, and the short line of a two-line plate
// is stood upright on the long line's slant.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fit_support.h"
#include "imgproc/numeric_helpers.h"
#include "ocr/fann_nnocr.h"
#include "pass1_support.h"
#include "reading/final_regions.h"
#include "reading/network_char_reader.h"
#include "reading/plate_reader.h"
#include "reading/read_fitted.h"

using namespace anpr;
using namespace fit_fixtures;

namespace {

TEST(NetworkCharReader, ReadsFinalRegionsInOrderAndKeepsTheCrop) {
    ASSERT_EQ(install_embedded_char_net(nullptr), 0);
    const int W = 320, H = 90;
    std::vector<uint16_t> crop(W * H, 255);
    auto r = std::make_unique<plate_recognizer>();
    r->crop = crop.data();
    r->grey = crop.data();
    r->width = W;
    r->height = H;
    r->top_line = {true, 0.0f, 20.0f};
    r->bottom_line = {true, 0.0f, 61.0f};
    // Seven block glyphs: a stem and a top bar ("7"-like and "1"-like shapes).
    for (int k = 0; k < 7; ++k) {
        const int x0 = 20 + 36 * k, y0 = 21, w = 18, h = 40;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const bool stem = x >= x0 + w - 5;
                const bool bar = (k % 2 == 0) && y < y0 + 5;
                if (stem || bar) crop[y * W + x] = 0;
            }
        add_position(*r, x0, x0 + w - 1, y0, y0 + h - 1);
        r->chars[k].kind = char_loc_assembled;  // made regions, loaded from the crop
    }
    const std::vector<uint16_t> before = crop;
    // A placement over positions 2..6 only: final region k is position k + 2.
    plate_schema_set set = set_of({uniform_schema("U5", 5, 8, 4)});
    r->schema_set = &set;
    keep_one_placement(*r, 0, 2);
    ASSERT_EQ(build_final_regions(*r, r->final_regions), 5);

    network_char_reader reader;
    std::vector<char_result> chars(ocr_char_slots);
    int32_t mw = 0, mh = 0;
    const int32_t n = reader.read_chars(*r, chars.data(), ocr_char_slots, mw, mh);
    EXPECT_EQ(n, 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(chars[k].value3, k + 2) << k;
        EXPECT_GT(chars[k].alt_count, 0) << k;
    }
    // Same shapes, same readings: regions 0, 2, 4 and 1, 3 are the two glyphs.
    EXPECT_STREQ(chars[0].alt_chars, chars[2].alt_chars);
    EXPECT_STREQ(chars[1].alt_chars, chars[3].alt_chars);
    EXPECT_EQ(crop, before);

    // The read runs the same recogniser when the reader has none of its own.
    plate_result slot;
    r->slot = &slot;
    read_plate(*r);
    EXPECT_NE(r->own_char_reader, nullptr);
    EXPECT_EQ(crop, before);
    char_net_unload();
}

// A two-line plate shares one slant, but two characters agree on a stroke
// angle by chance (the arm of a Y and the foot of an L did).  Here the short
// upper line's two glyphs lean by a quarter of their height and agree on it;
// the lower line's five glyphs stand upright.  The lower line is read first
// and its upright slant stands for the plate, so the upper glyphs keep their
// lean (their read boxes stay wide) instead of being sheared on their own
// agreement.
TEST(NetworkCharReader, TheLongerLineSetsTheSlantOfATwoLinePlate) {
    ASSERT_EQ(install_embedded_char_net(nullptr), 0);
    const int h = 40, stroke = 8, lean = 10, w = 18;
    pass1_fixtures::plate_fixture f(260, 130, 0, 259, 0, 129, 9, 50);
    f.slot.plate_type = 2;
    f.slot.top_lines[1] = {true, 0.0f, 69.0f};
    f.slot.bottom_lines[1] = {true, 0.0f, 110.0f};
    f.reader->grey = f.crop.data();
    // Upper line: two leaning bars, rows 10..49.
    for (int k = 0; k < 2; ++k)
        for (int y = 0; y < h; ++y) {
            const int x = 80 + 40 * k + lean - (y * lean) / (h - 1);
            f.rect(x, 10 + y, x + stroke - 1, 10 + y);
        }
    // Lower line: five upright glyphs (stem and top bar), rows 70..109.
    for (int k = 0; k < 5; ++k) {
        const int x0 = 20 + 45 * k;
        f.rect(x0, 70, x0 + w - 1, 70 + stroke - 1);
        f.rect(x0 + w - stroke, 70, x0 + w - 1, 70 + h - 1);
    }
    f.label(true);
    plate_recognizer &r = *f.reader;
    for (int32_t k = 0; k < r.labels.region_count; ++k)
        r.labels.regions[k].aspect_percent =
            static_cast<int16_t>(region_aspect_percent(&r.labels.regions[k], 0.5f));
    for (int k = 0; k < 7; ++k) {
        char_loc c =
            k < 2 ? f.position_of(80 + 40 * k + lean, 10) : f.position_of(20 + 45 * (k - 2) + w - 1, 90);
        c.line_index = k < 2 ? 0 : 1;
        c.confidence = 100;
        r.chars[static_cast<size_t>(k)] = c;
    }
    r.char_count = 7;
    plate_schema_set set = set_of({schema_from_json(
        "{ \"plate_schema\": { \"name\": \"T\", \"lines\": ["
        "{ \"top\": 0, \"left\": 12, \"char_height\": 40, \"char_width\": 18, \"space_width\": 22, "
        "\"chars\": \"(AN)(AN)\" },"
        "{ \"top\": 60, \"left\": 0, \"char_height\": 40, \"char_width\": 18, \"space_width\": 27, "
        "\"chars\": \"(AN)(AN)(AN)(AN)(AN)\" } ] } }")});
    r.schema_set = &set;
    keep_one_placement(r, 0, 0, 90.0f, 2);
    ASSERT_EQ(build_final_regions(r, r.final_regions), 7);

    network_char_reader reader;
    std::vector<char_result> chars(ocr_char_slots);
    int32_t mw = 0, mh = 0;
    ASSERT_EQ(reader.read_chars(r, chars.data(), ocr_char_slots, mw, mh), 7);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        // Sheared upright on its own the bar is a stroke wide (9 columns);
        // on the lower line's slant it keeps most of its lean (15).
        EXPECT_GT(chars[k].box[1] - chars[k].box[0] + 1, stroke + lean / 2);
    }
    char_net_unload();
}

// The crop is the binarised buffer every candidate shares; this plate's
// binarisation wrote only its slot's box.  Positions assembled from pieces
// are loaded from the crop by their boxes, and the first and last boxes here
// reach four columns past the slot's box: what the buffer holds there (ink
// of another candidate, in the second run) must not enter a character.
TEST(NetworkCharReader, LoadsNothingFromOutsideTheSlotBox) {
    ASSERT_EQ(install_embedded_char_net(nullptr), 0);
    const int W = 320, H = 90, x_first = 20, x_last = 20 + 36 * 6 + 17;
    std::vector<char_result> read[2];
    for (int run = 0; run < 2; ++run) {
        std::vector<uint16_t> crop(W * H, run == 0 ? 255 : 0);
        plate_result slot;
        slot.x_min = x_first;
        slot.x_max = x_last;
        slot.y_min = 21;
        slot.y_max = 60;
        slot.plate_type = 1;
        for (int y = slot.y_min; y <= slot.y_max; ++y)
            for (int x = slot.x_min; x <= slot.x_max; ++x) crop[y * W + x] = 255;
        auto r = std::make_unique<plate_recognizer>();
        r->crop = crop.data();
        r->grey = crop.data();
        r->width = W;
        r->height = H;
        r->slot = &slot;
        r->top_line = {true, 0.0f, 20.0f};
        r->bottom_line = {true, 0.0f, 61.0f};
        // The glyphs of the first test: a stem, and a top bar on every other one.
        for (int k = 0; k < 7; ++k) {
            const int x0 = x_first + 36 * k, y0 = 21, w = 18, h = 40;
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x)
                    if (x >= x0 + w - 5 || ((k % 2 == 0) && y < y0 + 5)) crop[y * W + x] = 0;
            const int widen = k == 0 || k == 6 ? 4 : 0;
            add_position(*r, x0 - widen, x0 + w - 1 + widen, y0, y0 + h - 1);
            r->chars[k].kind = char_loc_assembled;
        }
        plate_schema_set set = set_of({uniform_schema("U7", 7, 8, 4)});
        r->schema_set = &set;
        keep_one_placement(*r, 0, 0);
        ASSERT_EQ(build_final_regions(*r, r->final_regions), 7);
        network_char_reader reader;
        read[run].resize(ocr_char_slots);
        int32_t mw = 0, mh = 0;
        ASSERT_EQ(reader.read_chars(*r, read[run].data(), ocr_char_slots, mw, mh), 7) << run;
    }
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        const char_result &paper = read[0][k], &ink = read[1][k];
        EXPECT_STREQ(ink.alt_chars, paper.alt_chars);
        EXPECT_EQ(ink.alt_conf[0], paper.alt_conf[0]);
        for (int e = 0; e < 4; ++e) {
            EXPECT_EQ(ink.box[e], paper.box[e]) << e;
            EXPECT_EQ(ink.box2[e], paper.box2[e]) << e;
        }
    }
    char_net_unload();
}

}  // namespace
