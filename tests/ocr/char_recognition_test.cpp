// Tests of the character recognition driver: records by kind, bounds, the
// merged-blob reload, the split of merged characters, the untouched crop, a
// plate read end to end with the trained network and the upright re-read of
// characters a wrong shear spoiled.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "char_fixture_support.h"
#include "config/config_load.h"
#include "config/settings.h"
#include "diag/bitmap_font.h"
#include "ocr/char_recognition.h"
#include "ocr/fann_nnocr.h"

namespace anpr {
namespace {

using test::crop_image;

// The pieces a session lends the driver, and a plate over a crop.
struct reading_fixture {
    crop_image crop;
    label_map labels;
    region_subset regions;
    plate_image plate;
    std::unique_ptr<char_candidate[]> candidates{new char_candidate[char_candidate_slots]};
    char_processor processor;
    grey16_buffer render;
    ocr o;

    reading_fixture(int32_t rows, int32_t cols) : crop(rows, cols) {
        plate.pixels = crop.px.data();
        plate.rows = rows;
        plate.cols = cols;
        plate.regions = &regions;
        plate.angle = not_computed_angle;
        plate.top_line = plate_line{true, 0.0f, 0.0f};
        plate.bottom_line = plate_line{true, 0.0f, static_cast<float>(rows - 1)};
        o.candidates = candidates.get();
        o.processor = &processor;
        o.render = &render;
        o.plate = &plate;
    }
    // Labels the crop and takes every component as a character region.
    void label_all() {
        test::label_crop(crop, labels);
        test::char_regions(labels, regions);
        plate.labels = &labels;
    }
};

class OcrTypeGuard {
public:
    explicit OcrTypeGuard(const char *type) {
        config_store_value(config_find_entry(get_config(), "OCR", "Type"), type);
    }
    ~OcrTypeGuard() { config_reset_settings(); }
};

// A 'digit one' like post of w x h at x.
void post(crop_image &crop, int32_t x, int32_t y, int32_t w, int32_t h) {
    crop.fill(x, y, x + w - 1, y + h - 1);
}

TEST(RecognizePlateChars, RefusesAMissingPieceAndReadsNothingWithoutRegions) {
    reading_fixture f(40, 100);
    f.o.results[0].value1 = 77;
    EXPECT_EQ(recognize_plate_chars(f.o), 0);
    EXPECT_EQ(f.o.read_count, 0);
    EXPECT_EQ(f.o.results[0].value1, 77);
    ocr missing = f.o;
    missing.processor = nullptr;
    EXPECT_EQ(recognize_plate_chars(missing), -1);
    missing = f.o;
    missing.plate = nullptr;
    EXPECT_EQ(recognize_plate_chars(missing), -1);
}

TEST(RecognizePlateChars, NormalCharactersGetTheirBoxesKindAndPosition) {
    reading_fixture f(50, 120);
    for (int32_t k = 0; k < 4; ++k) {
        post(f.crop, 10 + 25 * k, 10, 12, 30);
        f.crop.fill(10 + 25 * k, 10, 10 + 25 * k + 11, 12);  // a bar on top: not a plain post
    }
    f.label_all();
    ASSERT_EQ(f.regions.count, 4);
    const std::vector<uint16_t> before = f.crop.px;
    EXPECT_EQ(recognize_plate_chars(f.o), 4);
    EXPECT_EQ(f.crop.px, before) << "the binarised crop is only read";
    EXPECT_EQ(f.o.mean_char_height, 30);
    EXPECT_EQ(f.o.mean_char_width, 12);
    for (int32_t i = 0; i < 4; ++i) {
        const char_result &r = f.o.results[i];
        EXPECT_EQ(r.value1, kind_single);
        EXPECT_EQ(r.value3, i);
        EXPECT_EQ(r.box[0], 0) << "box in render coordinates";
        EXPECT_EQ(r.box[2], 0);
        EXPECT_EQ(r.box[3], 29);
        EXPECT_EQ(r.box2[0], 10 + 25 * i) << "box2 in crop coordinates";
        EXPECT_EQ(r.box2[1], 21 + 25 * i);
        EXPECT_EQ(r.box2[2], 10);
        EXPECT_EQ(r.box2[3], 39);
    }
    EXPECT_LE(f.render.capacity(), 4000) << "renders are sized to the character";
}

TEST(RecognizePlateChars, OtherOcrTypeKeepsBoxesWithoutAlternatives) {
    ASSERT_EQ(install_embedded_char_net(""), 0);
    OcrTypeGuard guard("template");
    reading_fixture f(50, 80);
    post(f.crop, 10, 10, 12, 30);
    post(f.crop, 40, 10, 12, 30);
    f.label_all();
    EXPECT_EQ(recognize_plate_chars(f.o), 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(f.o.results[i].alt_count, 0);
        EXPECT_EQ(f.o.results[i].box[3], 29);
    }
}

TEST(RecognizePlateChars, AtMostTwelveCharactersAreRead) {
    reading_fixture f(40, 14 * 16);
    for (int32_t k = 0; k < 14; ++k) post(f.crop, 3 + 16 * k, 5, 10, 28);
    f.label_all();
    ASSERT_EQ(f.regions.count, 14);
    f.o.results[12].value1 = 55;
    f.o.results[13].value1 = 66;
    EXPECT_EQ(recognize_plate_chars(f.o), max_loaded_candidates);
    EXPECT_EQ(f.o.results[11].value3, 11);
    EXPECT_EQ(f.o.results[12].value1, 55);
    EXPECT_EQ(f.o.results[13].value1, 66);
}

// A plate of three posts with a region of aspect 0 (a merged blob loaded
// without pixels) at x0..x1.
void blob_plate(reading_fixture &f, int32_t x0, int32_t x1) {
    for (int32_t k = 0; k < 3; ++k) post(f.crop, 40 + 20 * k, 10, 8, 30);
    f.label_all();
    region_item blob = test::region_box(x0, 10, x1, 39);
    blob.aspect_percent = 0;
    blob.label = 0;
    region_subset with_blob;
    with_blob.append(blob);
    for (int32_t k = 0; k < f.regions.count; ++k) with_blob.append(f.regions.items[k]);
    with_blob.copy_to(f.regions);
}

TEST(RecognizePlateChars, MergedBlobsWithoutPixels) {
    struct blob_case {
        const char *name;
        int32_t x0, x1;
        bool vertical_line;
        bool read;
    };
    const blob_case cases[] = {
        // H' = 20, margin 10: the blob spans columns 0..10, 15 > 10: kept empty.
        {"too narrow for a character", 0, 0, false, false},
        // Wide enough: loaded again from the crop between the lines.
        {"reloaded between the lines", 2, 30, false, true},
        // A vertical plate line puts the bottom at 999999: nothing is read.
        {"vertical plate line", 2, 30, true, false},
    };
    for (const blob_case &bc : cases) {
        reading_fixture f(50, 120);
        blob_plate(f, bc.x0, bc.x1);
        post(f.crop, bc.x0, 12, bc.x1 - bc.x0 + 1, 26);  // the blob's ink, not labelled
        if (bc.vertical_line) f.plate.bottom_line = plate_line{true, vertical_line_slope, 5.0f};
        const std::vector<uint16_t> before = f.crop.px;
        const int32_t read = recognize_plate_chars(f.o);
        EXPECT_EQ(f.crop.px, before) << bc.name;
        EXPECT_EQ(read, bc.read ? 4 : 3) << bc.name;
        const char_result &r = f.o.results[0];
        if (bc.read) {
            EXPECT_EQ(r.value1, kind_merged) << bc.name;
            EXPECT_EQ(r.value3, 0) << bc.name;
            EXPECT_EQ(r.box2[0], 0) << bc.name;  // x0 - margin + 1, clipped to the crop
            EXPECT_EQ(r.box2[2], 0) << bc.name;  // the top line's row
            EXPECT_EQ(r.box2[3], 49) << bc.name;
            EXPECT_EQ(r.box[2], 12) << bc.name;  // rendered rows: the ink 12..37
            EXPECT_EQ(r.box[3], 37) << bc.name;
        } else {
            EXPECT_EQ(r.alt_count, 0) << bc.name;
            EXPECT_EQ(r.value3, -1) << bc.name;
        }
        if (bc.x1 == 0) {
            EXPECT_EQ(r.value1, kind_merged) << bc.name;
        }
    }
}

// A merged blob is loaded again from the crop within the plate's window: the
// crop is shared by every candidate, and what lies outside the window is
// another binarisation's.  Ink above and left of the window, between the
// plate's lines and inside the blob's reload box (its columns widened by
// the margin, its rows from line to line), must read as paper.
TEST(RecognizePlateChars, AReloadedBlobSeesOnlyThePlateWindow) {
    const int32_t window[4] = {2, 119, 10, 49};  // the blob's ink and the posts
    auto read_blob = [&](bool windowed, bool ink_outside) {
        reading_fixture f(50, 120);
        blob_plate(f, 2, 30);
        post(f.crop, 2, 12, 29, 26);  // the blob's ink, not labelled
        if (ink_outside) {
            f.crop.fill(0, 0, 30, window[2] - 1);  // above the window
            f.crop.fill(0, 0, window[0] - 1, 49);  // left of it
        }
        if (windowed) std::copy(window, window + 4, f.plate.window);
        recognize_plate_chars(f.o);
        return f.o.results[0];
    };
    const char_result paper = read_blob(true, false);
    ASSERT_EQ(paper.value1, kind_merged);
    ASSERT_EQ(paper.value3, 0);  // reloaded and read
    struct Case {
        const char *what;
        bool windowed;
        bool same;  // reads as the blob on paper
    };
    const Case cases[] = {
        {"within the window", true, true},
        // The control: the ink lies where a reload without the window reads.
        {"the whole crop", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const char_result r = read_blob(c.windowed, true);
        EXPECT_EQ(r.value3, 0);
        EXPECT_TRUE(std::equal(r.box2, r.box2 + 4, paper.box2));     // the reload box
        EXPECT_EQ(std::equal(r.box, r.box + 4, paper.box), c.same);  // the ink read in it
        if (!c.same) continue;
        ASSERT_EQ(r.alt_count, paper.alt_count);
        for (int32_t a = 0; a < r.alt_count; ++a) {
            EXPECT_EQ(r.alt_chars[a], paper.alt_chars[a]) << a;
            EXPECT_EQ(r.alt_conf[a], paper.alt_conf[a]) << a;
        }
    }
}

// A merged candidate of `count` posts of width w separated by gaps of 2,
// 30 rows high, cut from the crop at (x, y).
void merged_candidate(char_candidate &c, int32_t count, int32_t w, int32_t gap, int32_t x = 0,
                      int32_t y = 0) {
    test::picture p(30, std::string(static_cast<size_t>(count * (w + gap) - gap), '.'));
    for (int32_t k = 0; k < count; ++k)
        for (int32_t r = 0; r < 30; ++r)
            for (int32_t d = 0; d < w; ++d) p[r][k * (w + gap) + d] = '#';
    test::load_picture(c, p, 0, x, y);
    c.kind = kind_merged;
}

TEST(SplitMergedChars, WidthLimits) {
    OcrTypeGuard guard("none");  // readings without alternatives: only the split is tested
    struct split_case {
        const char *name;
        int32_t posts, post_width, gap;  // the candidate
        int32_t position, count;
        bool split;
    };
    // W = 10, Ws = 12: too narrow below 12, too wide above 42, and above 36
    // only at either end of the plate.
    const split_case cases[] = {
        {"1.1 W", 1, 11, 0, 2, 5, false},
        {"2 W", 2, 9, 2, 2, 5, true},
        {"3.8 W in the middle", 4, 8, 2, 2, 5, false},
        {"3.8 W first", 4, 8, 2, 0, 5, true},
        {"3.8 W last", 4, 8, 2, 4, 5, true},
        {"5 W", 5, 8, 2, 0, 5, false},
    };
    for (const split_case &sc : cases) {
        reading_fixture f(10, 10);
        f.o.mean_char_width = 10;
        char_candidate c;
        merged_candidate(c, sc.posts, sc.post_width, sc.gap, 100, 20);
        c.expected_count = std::max(1, c.cols / 10);
        char_result readings[max_split_readings];
        const int32_t e = split_merged_chars(f.o, c, sc.position, sc.count, readings);
        EXPECT_EQ(e > 0, sc.split) << sc.name << " (" << c.cols << " columns)";
        EXPECT_LE(e, max_split_readings);
        for (int32_t j = 0; j < e; ++j) {
            EXPECT_EQ(readings[j].alt_count, 4) << sc.name;
            EXPECT_STREQ(readings[j].alt_chars, "    ") << sc.name;
            EXPECT_FLOAT_EQ(readings[j].alt_conf[3], -1.0f) << sc.name;
            EXPECT_EQ(readings[j].value1, kind_merged);
            // A piece's box is in the crop: the candidate's crop rows, its
            // window's columns moved by the candidate's crop position.
            EXPECT_EQ(readings[j].box2[2], 20);
            EXPECT_EQ(readings[j].box2[3], 49);
            EXPECT_GE(readings[j].box2[0], 100);
            EXPECT_LE(readings[j].box2[1], 100 + c.cols - 1);
            EXPECT_EQ(readings[j].box2[1] - readings[j].box2[0] + 1, 10);
        }
    }
}

TEST(SplitMergedChars, NeverMoreThanFiveReadings) {
    OcrTypeGuard guard("none");
    reading_fixture f(10, 10);
    f.o.mean_char_width = 6;
    char_candidate c;
    merged_candidate(c, 4, 5, 1);  // 23 columns at an end of the plate
    c.expected_count = 9;          // more than the room for readings
    char_result readings[max_split_readings];
    const int32_t e = split_merged_chars(f.o, c, 0, 3, readings);
    EXPECT_GE(e, 1);
    EXPECT_LE(e, max_split_readings);
}

TEST(ChooseSplitPiece, ByPositionAndNeighbours) {
    char_result pieces[3];
    for (char_result &p : pieces) p.reset();
    pieces[1].alt_count = 1;
    pieces[1].alt_conf[0] = 70.0f;
    pieces[2].alt_count = 1;
    pieces[2].alt_conf[0] = 90.0f;
    struct piece_case {
        int32_t i, n, left, right, piece;
    };
    const piece_case cases[] = {
        {0, 5, kind_none, kind_single, 2},            // first: the rightmost piece
        {4, 5, kind_single, kind_none, 0},            // last: the leftmost piece
        {2, 5, kind_single, kind_merged, 0},          // a single character on the left only
        {2, 5, kind_merged, kind_single, 2},          // on the right only
        {2, 5, kind_single, kind_single, 2},          // both: the most confident
        {2, 5, kind_outreaching, kind_assembled, 2},  // neither: the most confident
    };
    for (const piece_case &pc : cases)
        EXPECT_EQ(choose_split_piece(pieces, 3, pc.i, pc.n, pc.left, pc.right), pc.piece) << pc.i;
    pieces[2].alt_conf[0] = 70.0f;  // a tie keeps the first
    EXPECT_EQ(choose_split_piece(pieces, 3, 2, 5, kind_single, kind_single), 1);
}

TEST(Histo, InlineBelowAThousandBinsAndCumulates) {
    histo small(5), large(1500);
    EXPECT_EQ(small.count, 5);
    EXPECT_EQ(large.count, 1500);
    small.clear();
    for (int32_t i = 0; i < 5; ++i) small.bins[i] = i + 1;
    EXPECT_TRUE(small.cumulate());
    EXPECT_EQ(small.cumulative[4], 15);
    histo empty(0);
    EXPECT_FALSE(empty.cumulate());
}

// Draws a text of the 40-pixel built-in font into a binary crop.
void draw_plate_text(crop_image &crop, const char *text, int32_t x, int32_t bottom) {
    std::vector<uint8_t> rgb(static_cast<size_t>(crop.rows) * crop.cols * 3, 255);
    int box[4];
    draw_text(rgb.data(), crop.rows, crop.cols, 0, 40, x, bottom, text, box);
    for (int32_t i = 0; i < crop.rows * crop.cols; ++i)
        if (rgb[static_cast<size_t>(i) * 3] < 128) crop.px[i] = 0;
}

TEST(RecognizePlateChars, ReadsADrawnPlateWithTheTrainedNetwork) {
    ASSERT_EQ(install_embedded_char_net(""), 0);
    config_reset_settings();
    const char *text = "KB7354";
    reading_fixture f(60, 200);
    draw_plate_text(f.crop, text, 10, 50);
    f.label_all();
    ASSERT_EQ(f.regions.count, 6);
    const std::vector<uint16_t> before = f.crop.px;
    EXPECT_EQ(recognize_plate_chars(f.o), 6);
    EXPECT_EQ(f.crop.px, before);
    std::string read;
    for (int32_t i = 0; i < 6; ++i) read += f.o.results[i].alt_count > 0 ? f.o.results[i].alt_chars[0] : '?';
    EXPECT_EQ(read, text);
}

// A plate whose stroke angle comes from elsewhere (another text line) and
// is wrong by twelve degrees either way shears every upright character (the
// B then reads at about 45); each character read weakly that way is read
// again turned only with the plate, so every character reads confidently.
// Upright (90) shears nothing.
TEST(RecognizePlateChars, CharactersSpoiledByTheShearAreReadAgainUpright) {
    ASSERT_EQ(install_embedded_char_net(""), 0);
    config_reset_settings();
    const char *text = "KB7354";
    for (float slant : {90.0f, 78.0f, 102.0f}) {
        SCOPED_TRACE(slant);
        reading_fixture f(60, 200);
        draw_plate_text(f.crop, text, 10, 50);
        f.label_all();
        ASSERT_EQ(f.regions.count, 6);
        f.processor.given_slant = slant;
        EXPECT_EQ(recognize_plate_chars(f.o), 6);
        std::string read;
        for (int32_t i = 0; i < 6; ++i)
            read += f.o.results[i].alt_count > 0 ? f.o.results[i].alt_chars[0] : '?';
        EXPECT_EQ(read, text);
        for (int32_t i = 0; i < 6; ++i) EXPECT_GE(f.o.results[i].alt_conf[0], 90.0f) << "character " << i;
    }
}

TEST(RecognizePlateChars, MergedPairIsSplitIntoTwoReadings) {
    ASSERT_EQ(install_embedded_char_net(""), 0);
    config_reset_settings();
    reading_fixture f(60, 200);
    draw_plate_text(f.crop, "KB7354", 10, 50);
    // Join the tops of B (columns 33..50) and 7 (54..69) by a bridge.
    f.crop.fill(46, 15, 58, 17);
    f.label_all();
    ASSERT_EQ(f.regions.count, 5);
    const std::vector<uint16_t> before = f.crop.px;
    EXPECT_EQ(recognize_plate_chars(f.o), 5);
    EXPECT_EQ(f.crop.px, before);
    const char_result &merged = f.o.results[1];
    EXPECT_EQ(merged.value1, kind_merged);
    EXPECT_EQ(merged.value3, 1);
    // One reading with its alternatives stands for the pair; which symbol a
    // window across a bridged pair reads as is the network's business.
    EXPECT_EQ(merged.alt_count, 4);
    std::string rest;
    for (int32_t i : {0, 2, 3, 4}) rest += f.o.results[i].alt_chars[0];
    EXPECT_EQ(rest, "K354");

    // The split itself gives both pieces, left to right.
    char_result pieces[max_split_readings];
    char_candidate &c = f.candidates[1];
    ASSERT_EQ(c.kind, kind_merged);
    c.expected_count = 2;
    const int32_t e = split_merged_chars(f.o, c, 1, 5, pieces);
    ASSERT_EQ(e, 2);
    // Two readings from two different windows, left to right; the symbols
    // they read depend on the trained table, so only their presence is pinned.
    EXPECT_EQ(pieces[0].alt_count, 4);
    EXPECT_EQ(pieces[1].alt_count, 4);
    EXPECT_LT(pieces[0].box2[1], pieces[1].box2[1]);
    EXPECT_LT(pieces[0].box2[0], pieces[1].box2[0]);
    // Every box is in the crop: inside the pair's columns (B 33..50, 7
    // 54..69) and on the pair's rows, each piece centred on its own glyph.
    for (const char_result *r : std::initializer_list<const char_result *>{&merged, &pieces[0], &pieces[1]}) {
        EXPECT_GE(r->box2[0], 33);
        EXPECT_LE(r->box2[1], 69);
        EXPECT_EQ(r->box2[2], c.image_box[2]);
        EXPECT_EQ(r->box2[3], c.image_box[3]);
    }
    const int32_t centre0 = (pieces[0].box2[0] + pieces[0].box2[1]) / 2;
    const int32_t centre1 = (pieces[1].box2[0] + pieces[1].box2[1]) / 2;
    EXPECT_TRUE(centre0 >= 33 && centre0 <= 50) << centre0;
    EXPECT_TRUE(centre1 >= 54 && centre1 <= 69) << centre1;
}

// Odd plates of every kind (random ink, regions, kinds, tilts and lines):
// the driver reads inside its bounds and never writes the crop.  Run under
// the sanitizers this is the out-of-bounds test of the whole road.
TEST(RecognizePlateChars, OddPlatesStayInBounds) {
    OcrTypeGuard guard("none");  // the classifier has its own tests; keep this fast
    std::mt19937 rng(12345);
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    const float angles[] = {0.0f, 0.05f, -0.05f, 0.15f, -0.3f, 0.6f, -1.2f, not_computed_angle};
    int32_t total = 0;
    for (int32_t round = 0; round < 60; ++round) {
        reading_fixture f(pick(8, 70), pick(20, 220));
        for (int32_t k = pick(0, 30); k > 0; --k) {
            const int32_t x = pick(0, f.crop.cols - 1), y = pick(0, f.crop.rows - 1);
            f.crop.fill(x, y, std::min(f.crop.cols - 1, x + pick(0, 25)),
                        std::min(f.crop.rows - 1, y + pick(0, 40)));
        }
        if (pick(0, 1) == 1) {
            f.label_all();
        } else {
            for (int32_t k = pick(0, 16); k > 0; --k) {
                const int32_t x = pick(-5, f.crop.cols), y = pick(-5, f.crop.rows);
                region_item r = test::region_box(x, y, x + pick(-2, 40), y + pick(-2, 50));
                r.aspect_percent = static_cast<int16_t>(pick(-1, 1) * 40);
                r.class_code = pick(0, 1) * 8;
                f.regions.append(r);
            }
        }
        std::vector<char_loc> locs(static_cast<size_t>(pick(0, 14)));
        for (char_loc &l : locs) {
            l.kind = pick(0, 6);
            l.x_min = pick(0, 50);
            l.x_max = l.x_min + pick(-1, 30);
            l.region_index = pick(-1, 10);
        }
        f.plate.char_locs = locs.empty() ? nullptr : locs.data();
        f.plate.char_loc_count = static_cast<int32_t>(locs.size());
        f.plate.angle = angles[pick(0, 7)];
        f.plate.top_line = plate_line{pick(0, 3) > 0, pick(-1, 1) * 0.2f, static_cast<float>(pick(-20, 30))};
        f.plate.bottom_line = plate_line{pick(0, 3) > 0, pick(0, 5) == 0 ? vertical_line_slope : 0.1f,
                                         static_cast<float>(pick(-10, 90))};
        const std::vector<uint16_t> before = f.crop.px;
        const int32_t read = recognize_plate_chars(f.o);
        EXPECT_GE(read, 0);
        EXPECT_LE(read, max_loaded_candidates);
        total += read;
        EXPECT_EQ(f.crop.px, before) << "round " << round;
        for (int32_t i = 0; i < std::min(f.regions.count, max_loaded_candidates); ++i) {
            const char_result &r = f.o.results[i];
            if (r.value3 >= 0) {
                EXPECT_EQ(r.value3, i);
                EXPECT_LE(r.box[1], render_side);
            }
        }
    }
    EXPECT_GT(total, 60) << "the odd plates do get read";
}

}  // namespace
}  // namespace anpr
