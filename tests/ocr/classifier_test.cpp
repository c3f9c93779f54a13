// Tests of the neural character classifier: grid sampling, ranking,
// confidences, the classifier object and the trained network on real crops.
#include <floatfann.h>
#include <gtest/gtest.h>
#include <png.h>

#include <dirent.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "char_fixture_support.h"
#include "config/config_load.h"
#include "config/settings.h"
#include "ocr/char_grid.h"
#include "ocr/fann_nnocr.h"

namespace anpr {
namespace {

// A grey image with background 255.
struct grey_image {
    // Pixels are stored row by row, so px holds rows × cols values and a freshly built image is
    // all background unless another fill is given.
    int32_t rows, cols;
    std::vector<uint16_t> px;
    grey_image(int32_t r, int32_t c, uint16_t fill = 255)
        : rows(r), cols(c), px(static_cast<size_t>(r) * c, fill) {}
    // x is the column and y the row, so the index is y × cols + x; in a 22 x 11 image at(4, 7) is
    // element 81.
    uint16_t &at(int32_t x, int32_t y) { return px[static_cast<size_t>(y) * cols + x]; }
};

// After reset clears the record, the box is stored as left, right, top, bottom, all inclusive
// pixel bounds: (0, 10, 0, 21) covers the whole 22 x 11 image.
char_result box_record(int32_t left, int32_t right, int32_t top, int32_t bottom) {
    char_result r;
    r.reset();
    r.box[0] = left;
    r.box[1] = right;
    r.box[2] = top;
    r.box[3] = bottom;
    return r;
}

// An image whose 22 x 11 box holds enough ink to be classified.
grey_image inked_box() {
    // Rows 2..19 and columns 3..7 are black, 18 × 5 = 90 ink pixels, far above the 11 that the
    // unreadable-box cases show is enough.
    grey_image img(22, 11);
    for (int y = 2; y < 20; ++y)
        for (int x = 3; x < 8; ++x) img.at(x, y) = 0;
    return img;
}

// The image is filled with the background 255 − ink and one pixel of the tested level sits at (4,
// 7). The box and grid are both 22 x 11, so each cell copies one mapped pixel. The expected values
// fit (background − level) / (background − ink), clamped to 0..1. For ink 0 and level 51 that is
// 204 / 255 = 0.8; for ink 55 and level 20 it is 180 / 145, clamped to 1.
TEST(SampleCharGrid, ExactSizeCopiesMappedLevels) {
    struct level_case {
        int32_t ink;
        uint16_t level;
        float expected;
    };
    const level_case cases[] = {
        {0, 0, 1.0f},    {0, 255, 0.0f}, {0, 51, 0.8f},   {255, 255, 1.0f},
        {255, 0, 0.0f},  {55, 55, 1.0f}, {55, 200, 0.0f}, {55, 20, 1.0f},  // clamped
        {55, 250, 0.0f},                                                   // clamped
    };
    for (const level_case &c : cases) {
        grey_image img(22, 11, 255 - c.ink);
        img.at(4, 7) = c.level;
        float grid[242];
        // The arguments after the pixels are the image rows and cols, then the inclusive left,
        // right, top and bottom, the grid, the ink level, and the grid rows and cols. The grid is
        // row-major, so grid[0] is background and maps to 0.
        ASSERT_EQ(sample_char_grid(img.px.data(), 22, 11, 0, 10, 0, 21, grid, c.ink, 22, 11), grid_ok);
        EXPECT_NEAR(grid[7 * 11 + 4], c.expected, 1e-6f) << "ink " << c.ink << " level " << c.level;
        EXPECT_EQ(grid[0], 0.0f);
    }
}

TEST(SampleCharGrid, TwoByTwoEnlargesWithCellCentres) {
    // Ink only at the top-left pixel.
    grey_image img(2, 2);
    img.at(0, 0) = 0;
    float grid[242];
    ASSERT_EQ(sample_char_grid(img.px.data(), 2, 2, 0, 1, 0, 1, grid, 0, 22, 11), grid_ok);
    // The centre of row 11 maps to source row 2/22 × 11.5 − 0.5 ≈ 0.545. Linear weighting then
    // gives pixel (0, 0) the share 1 − 0.545 ≈ 0.455, and column 5 halves that again.
    const float fy11 = 2.0f / 22.0f * 11.5f - 0.5f;  // row 11 lies between the source rows
    EXPECT_FLOAT_EQ(grid[0], 1.0f);                  // left edge, top edge: clamped to pixel (0, 0)
    EXPECT_FLOAT_EQ(grid[5], 0.5f);                  // column 5 centre is x = 1.0, halfway
    EXPECT_FLOAT_EQ(grid[10], 0.0f);                 // right edge: pixel (1, 0)
    EXPECT_FLOAT_EQ(grid[11 * 11 + 0], 1.0f - fy11);
    EXPECT_FLOAT_EQ(grid[11 * 11 + 5], 0.5f * (1.0f - fy11));
    EXPECT_FLOAT_EQ(grid[21 * 11 + 0], 0.0f);  // bottom edge: pixel (0, 1)
}

// Each cell (i, j) must equal the mean of the mapped values of the 2 x 2 source block at (2j, 2i).
// The varied levels (x × 37 + y × 91) mod 256 make a block shifted by one pixel give a different
// mean.
TEST(SampleCharGrid, HalvingAveragesTwoByTwoBlocks) {
    grey_image img(44, 22);
    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 22; ++x) img.at(x, y) = static_cast<uint16_t>((x * 37 + y * 91) % 256);
    float grid[242];
    ASSERT_EQ(sample_char_grid(img.px.data(), 44, 22, 0, 21, 0, 43, grid, 0, 22, 11), grid_ok);
    for (int i = 0; i < 22; ++i)
        for (int j = 0; j < 11; ++j) {
            float sum = 0.0f;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) sum += (255.0f - img.at(2 * j + dx, 2 * i + dy)) / 255.0f;
            EXPECT_NEAR(grid[i * 11 + j], sum / 4.0f, 1e-5f) << i << "," << j;
        }
}

TEST(SampleCharGrid, RejectsBadArgumentsWithoutTouchingOutput) {
    grey_image img(30, 20);
    float grid[242];
    // The grid is prefilled with −7, so any write by a rejected call shows in the final check.
    std::fill(grid, grid + 242, -7.0f);
    struct bad_case {
        int32_t left, right, top, bottom, ink, rows, cols;
        int32_t expected;
    };
    // Right 20 and bottom 30 are one past the last column and row; 5, 4 and 6, 5 are inverted
    // boxes. An ink level outside 0..255, zero grid rows or a 65536 x 65536 grid counts as a bad
    // argument rather than a bad box.
    const bad_case cases[] = {
        {-1, 5, 0, 5, 0, 22, 11, grid_box_outside},
        {0, 20, 0, 5, 0, 22, 11, grid_box_outside},
        {0, 5, 0, 30, 0, 22, 11, grid_box_outside},
        {5, 4, 0, 5, 0, 22, 11, grid_box_outside},
        {0, 5, 6, 5, 0, 22, 11, grid_box_outside},
        {0, 5, 0, 5, -1, 22, 11, grid_bad_argument},
        {0, 5, 0, 5, 256, 22, 11, grid_bad_argument},
        {0, 5, 0, 5, 0, 0, 11, grid_bad_argument},
        {0, 5, 0, 5, 0, 1 << 16, 1 << 16, grid_bad_argument},
    };
    for (const bad_case &c : cases)
        EXPECT_EQ(sample_char_grid(img.px.data(), 30, 20, c.left, c.right, c.top, c.bottom, grid, c.ink,
                                   c.rows, c.cols),
                  c.expected);
    EXPECT_EQ(sample_char_grid(nullptr, 30, 20, 0, 5, 0, 5, grid, 0, 22, 11), grid_bad_argument);
    EXPECT_TRUE(std::all_of(grid, grid + 242, [](float v) { return v == -7.0f; }));
}

// From 0.05 up the expected values are 100 × output, so 0.5 gives 50. Below that they fit (output
// + 1) × 100 / 21: 0 gives 4.7619, 0.049 gives 4.99524, and −1 gives 0. The two pieces meet at 5
// for 0.05.
TEST(CharConfidence, MapsOutputsToPercentages) {
    const std::pair<float, float> cases[] = {
        {-1.0f, 0.0f}, {0.0f, 4.7619047f}, {0.05f, 5.0f}, {0.5f, 50.0f}, {1.0f, 100.0f}, {0.049f, 4.99524f},
    };
    for (const auto &c : cases) EXPECT_NEAR(char_confidence(c.first), c.second, 1e-3f) << c.first;
}

TEST(Ranking, SelectsAndSortsLettersThenDigits) {
    float out[32];
    // The background outputs rise from −0.9 by 0.01 per index, so every unmarked output stays
    // below −0.5 and below each marked one.
    for (int i = 0; i < 32; ++i) out[i] = -0.9f + 0.01f * i;
    out[3] = 0.9f;   // D
    out[7] = 0.5f;   // H
    out[20] = 0.5f;  // Y ties with H; the selection put Y in an earlier slot
    out[25] = 0.7f;  // '3'
    out[30] = 0.5f;  // '8', ties with the letters: letters stay ahead
    int order[max_ranked];
    rank_letters_digits(out, order, 2, 3);
    // Read from the result, the call keeps three letters (D 0.9, Y 0.5, H 0.5) and two digits ('3'
    // 0.7, '8' 0.5), merged by descending output.
    const int expected[] = {3, 25, 20, 7, 30};  // equal outputs keep their slots
    for (int j = 0; j < 5; ++j) EXPECT_EQ(order[j], expected[j]) << j;
}

TEST(Ranking, ZeroSlotsKeepsTheLargestOfTheRange) {
    float out[32];
    std::fill(out, out + 32, -0.5f);
    out[5] = 0.3f;
    out[9] = 0.3f;  // equal maxima: the first wins
    // order is zeroed first, so order[0] == 5 cannot pass unless the call wrote index 5 itself.
    int order[max_ranked] = {};
    select_top_outputs(out, 0, 21, order, 0, -1);
    EXPECT_EQ(order[0], 5);
}

// Every expected string below follows from the fixed outputs_, whatever box is classified. Digits
// sit at indices 22..31 (24 is '2', 29 is '7') and letters below 22.
class ClassifyWithOutputs : public ::testing::Test {
protected:
    // Outputs: letters L (10) 0.8, B (1) 0.6, C (2) 0.4, R (14) 0.4; digits
    // 7 (29) 0.95, 2 (24) 0.6; everything else -0.9.
    void SetUp() override {
        std::fill(outputs_, outputs_ + 32, -0.9f);
        outputs_[10] = 0.8f;
        outputs_[1] = 0.6f;
        outputs_[2] = 0.4f;
        outputs_[14] = 0.4f;
        outputs_[29] = 0.95f;
        outputs_[24] = 0.6f;
        ASSERT_EQ(classifier_.install(test::network_with_outputs(outputs_), "d", "t"), 0);
    }
    // Runs classify_char over the whole inked box, asking for n alternatives. It returns the
    // stored symbols as a string of alt_count characters, and rec_out gives a test the full record
    // for its confidences.
    std::string classify(int32_t n, char_result *rec_out = nullptr) {
        grey_image img = inked_box();
        char_result rec = box_record(0, 10, 0, 21);
        classify_char(classifier_, rec, img.px.data(), img.rows, img.cols, 0, n);
        if (rec_out) *rec_out = rec;
        return std::string(rec.alt_chars, static_cast<size_t>(rec.alt_count));
    }
    float outputs_[32];
    fann_nnocr classifier_;
};

TEST_F(ClassifyWithOutputs, StoresTheRankedAlternativesForEachCount) {
    const std::pair<int32_t, const char *> cases[] = {
        {0, ""},     {1, "7"},      {2, "7L"},      {3, "7LB"},  // 3: two letters and one digit ranked
        {4, "7LB2"}, {8, "7LB2CR"}, {12, "7LB2CR"}, {-3, ""},
    };
    for (const auto &c : cases) {
        const std::string got = classify(c.first);
        EXPECT_EQ(got.substr(0, std::strlen(c.second)), c.second) << "N = " << c.first;
        // alt_count is N clamped to 0..8, so 12 stores 8 and −3 stores none. Only six outputs
        // stand above −0.9, and the picks after them come from equal outputs, so only the prefix
        // is compared.
        EXPECT_EQ(static_cast<int32_t>(got.size()), std::clamp(c.first, 0, 8)) << "N = " << c.first;
    }
}

TEST_F(ClassifyWithOutputs, SingleAlternativeIsTheBestSymbolEvenALetter) {
    float letters_win[32];
    std::copy(outputs_, outputs_ + 32, letters_win);
    // The best digit now has 0.1, so the overall best is L at 0.8. A single alternative therefore
    // stores L with confidence 100 × 0.8 = 80.
    letters_win[29] = 0.1f;  // the best digit now trails the best letter
    fann_nnocr c;
    ASSERT_EQ(c.install(test::network_with_outputs(letters_win), "", ""), 0);
    grey_image img = inked_box();
    char_result rec = box_record(0, 10, 0, 21);
    classify_char(c, rec, img.px.data(), img.rows, img.cols, 0, 1);
    ASSERT_EQ(rec.alt_count, 1);
    EXPECT_EQ(rec.alt_chars[0], 'L');
    EXPECT_NEAR(rec.alt_conf[0], 80.0f, 0.01f);
}

TEST_F(ClassifyWithOutputs, ConfidencesFollowTheAlternatives) {
    char_result rec;
    classify(4, &rec);
    ASSERT_EQ(rec.alt_count, 4);
    // These are 100 × the outputs of 7, L, B and 2. B and 2 tie at 0.6, and the letter comes first
    // as in the ranking test. Slot 4 keeps the unset confidence and a '\0', which ends alt_chars.
    const float expected[] = {95.0f, 80.0f, 60.0f, 60.0f};
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(rec.alt_conf[j], expected[j], 0.01f) << j;
    EXPECT_EQ(rec.alt_conf[4], unset_alt_confidence);
    EXPECT_EQ(rec.alt_chars[4], '\0');
}

TEST_F(ClassifyWithOutputs, NothingStoredForUnreadableBoxes) {
    struct box_case {
        const char *what;
        int32_t left, right, top, bottom;
        int inked;  // ink pixels drawn in a 22 x 11 image
        bool not_recognised;
        bool expect_alternatives;
    };
    const box_case cases[] = {
        {"10 inked cells", 0, 10, 0, 21, 10, false, false},
        {"11 inked cells", 0, 10, 0, 21, 11, false, true},
        {"inverted rows", 0, 10, 21, 0, 60, false, false},
        {"inverted columns", 10, 0, 0, 21, 60, false, false},
        {"wholly outside", 30, 40, 0, 21, 60, false, false},
        {"reaching outside is clipped", -5, 40, -3, 30, 60, false, true},
        {"not recognised", 0, 10, 0, 21, 60, true, false},
    };
    for (const box_case &c : cases) {
        grey_image img(22, 11);
        // Ink goes at every fourth pixel index, wrapping at 242. 10, 11 or 60 pixels are all
        // distinct (60 × 4 = 240), so the first two cases set the threshold between 10 and 11 ink
        // pixels.
        for (int k = 0; k < c.inked; ++k) img.px[static_cast<size_t>(k) * 4 % img.px.size()] = 0;
        char_result rec = box_record(c.left, c.right, c.top, c.bottom);
        rec.not_recognised = c.not_recognised;
        classify_char(classifier_, rec, img.px.data(), img.rows, img.cols, 0, 4);
        EXPECT_EQ(rec.alt_count > 0, c.expect_alternatives) << c.what;
        if (!c.expect_alternatives) {
            // An unreadable box leaves a space in the first symbol slot, while an unused slot
            // after stored alternatives holds '\0'.
            EXPECT_EQ(rec.alt_conf[0], unset_alt_confidence) << c.what;
            EXPECT_EQ(rec.alt_chars[0], ' ') << c.what;
        }
    }
}

TEST(FannNnocr, WithoutNetworkNothingIsStored) {
    fann_nnocr empty;
    EXPECT_FALSE(empty.has_network());
    grey_image img = inked_box();
    char_result rec = box_record(0, 10, 0, 21);
    classify_char(empty, rec, img.px.data(), img.rows, img.cols, 0, 4);
    // With no network, classify_char stores nothing and leaves the first confidence unset, as for
    // an unreadable box.
    EXPECT_EQ(rec.alt_count, 0);
    EXPECT_EQ(rec.alt_conf[0], unset_alt_confidence);
}

TEST(FannNnocr, InstallChecksTheShapeAndReplacesEarlierNetworks) {
    fann_nnocr c;
    // This network has 10 inputs, 5 hidden units and 32 outputs. install refuses its shape with −1
    // and keeps no network, and the test still owns and destroys it.
    struct fann *wrong = fann_create_standard(3, 10, 5, 32);
    EXPECT_EQ(c.install(wrong, "x", "y"), -1);
    EXPECT_FALSE(c.has_network());
    fann_destroy(wrong);
    EXPECT_EQ(c.install(nullptr, "x", "y"), -1);

    float out[32];
    std::fill(out, out + 32, -0.5f);
    ASSERT_EQ(c.install(test::network_with_outputs(out), "first", "one"), 0);
    // The second install leaves the later date and description in place, as the checks below show.
    ASSERT_EQ(c.install(test::network_with_outputs(out), "second", "two"), 0);  // the first is freed
    EXPECT_STREQ(c.date(), "second");
    EXPECT_STREQ(c.description(), "two");
    c.uninstall();
    EXPECT_FALSE(c.has_network());
}

TEST(FannNnocr, EmbeddedInstallIgnoresTheFileName) {
    // The embedded network goes into the shared char_classifier(), whatever file name is passed,
    // including nullptr and an empty string.
    ASSERT_EQ(install_embedded_char_net("no/such/file.txt"), 0);
    EXPECT_TRUE(char_classifier().has_network());
    EXPECT_NE(char_classifier().date()[0], '\0');
    ASSERT_EQ(install_embedded_char_net(nullptr), 0);  // a second install replaces the first
    char_net_prepare();
    char_net_unload();
    // The network is still installed after char_net_prepare and char_net_unload.
    EXPECT_TRUE(char_classifier().has_network());
}

TEST(FannNnocr, ReadingRoadCallTakesTheCountFromTheSettings) {
    ASSERT_EQ(install_embedded_char_net(""), 0);
    config_reset_settings();
    for (int n : {2, 6, 1, 0}) {
        config_set_int(cfg_max_char_alternatives, n);
        grey_image img = inked_box();
        char_result rec = box_record(0, 10, 0, 21);
        // Without a count argument, classify_char takes it from cfg_max_char_alternatives, and 0
        // stores no alternatives. The settings are reset afterwards so later tests see the
        // defaults.
        classify_char(rec, img.px.data(), img.rows, img.cols, 0);
        EXPECT_EQ(rec.alt_count, n);
    }
    config_reset_settings();
}

TEST(FannNnocr, ConcurrentClassificationsMatchSequentialOnes) {
    ASSERT_EQ(install_embedded_char_net(""), 0);
    // Several different boxes; each thread classifies all of them repeatedly.
    std::vector<grey_image> images;
    for (int k = 0; k < 6; ++k) {
        grey_image img(30 + k, 14 + k);
        for (int y = 1; y < img.rows - 1; ++y)
            for (int x = 1; x < img.cols - 1; ++x)
                if ((x * (k + 3) + y * (k + 1)) % (k + 4) < 2) img.at(x, y) = 0;
        images.push_back(img);
    }
    auto read_all = [&](std::vector<char_result> &out) {
        out.clear();
        for (auto &img : images) {
            char_result rec = box_record(0, img.cols - 1, 0, img.rows - 1);
            classify_char(rec, img.px.data(), img.rows, img.cols, 0, 4);
            out.push_back(rec);
        }
    };
    std::vector<char_result> expected;
    // The results of one sequential pass become the reference for the threaded runs.
    read_all(expected);
    std::vector<std::vector<char_result>> got(4);
    std::vector<std::thread> threads;
    threads.reserve(got.size());
    // Each thread fills only its own vector 50 times, while images stay shared and only read.
    // Confidences are compared with EXPECT_EQ, so they must match exactly, not just nearly.
    for (auto &g : got)
        threads.emplace_back([&] {
            for (int rep = 0; rep < 50; ++rep) read_all(g);
        });
    for (auto &t : threads) t.join();
    for (const auto &g : got)
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(std::string(g[i].alt_chars), std::string(expected[i].alt_chars));
            for (int j = 0; j < expected[i].alt_count; ++j)
                EXPECT_EQ(g[i].alt_conf[j], expected[i].alt_conf[j]);
        }
}

// --- The trained network on real crops ---------------------------------------

bool read_png_grey(const std::string &path, grey_image &out) {
    // This uses libpng's simplified reader. PNG_FORMAT_GRAY gives one byte per pixel, and stride 0
    // means packed rows. A failure at either step returns false and leaves out untouched.
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return false;
    out = grey_image(static_cast<int32_t>(img.height), static_cast<int32_t>(img.width));
    // Thresholding at 128 makes every crop pure black ink (0) on white (255).
    for (size_t i = 0; i < buf.size(); ++i) out.px[i] = buf[i] < 128 ? 0 : 255;
    return true;
}

// Hidden names starting with '.' are skipped, and the sort makes "the first three" files the same
// on every system. A missing directory gives an empty list.
std::vector<std::string> sorted_entries(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The cleanly rendered crops (one FE-style set): the first three of every
// symbol, boxed tight on their ink, must read as their symbol.
TEST(TrainedNetwork, ReadsCleanCropsOfEverySymbol) {
    const std::string root = std::string(ANPR_SHARED_DATA) + "/chars/germany";
    // The test is skipped only when the crop root itself has no entries; a symbol folder with no
    // files simply adds nothing.
    if (sorted_entries(root).empty()) GTEST_SKIP() << "no shared character crops";
    ASSERT_EQ(install_embedded_char_net(""), 0);
    int total = 0, correct = 0;
    std::string misread;
    for (const char *s = char_alphabet_text; *s; ++s) {
        const std::string dir = root + "/" + std::string(1, *s);
        const std::vector<std::string> files = sorted_entries(dir);
        for (size_t k = 0; k < files.size() && k < 3; ++k) {
            grey_image img(1, 1);
            ASSERT_TRUE(read_png_grey(dir + "/" + files[k], img)) << files[k];
            // The box is the tightest one around the black pixels. An all-white crop leaves it
            // inverted (x0 = cols, x1 = −1), stores no alternatives and is counted as a misread
            // '?'.
            int x0 = img.cols, x1 = -1, y0 = img.rows, y1 = -1;
            for (int y = 0; y < img.rows; ++y)
                for (int x = 0; x < img.cols; ++x)
                    if (img.at(x, y) == 0) {
                        x0 = std::min(x0, x), x1 = std::max(x1, x);
                        y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
            char_result rec = box_record(x0, x1, y0, y1);
            classify_char(rec, img.px.data(), img.rows, img.cols, 0, 4);
            ++total;
            // A crop counts as correct only when the top alternative is the folder's symbol. Its
            // confidence must then exceed 50, which is an output above 0.5.
            if (rec.alt_count > 0 && rec.alt_chars[0] == *s) {
                ++correct;
                EXPECT_GT(rec.alt_conf[0], 50.0f) << files[k];
            } else {
                misread +=
                    std::string(1, *s) + "->" + std::string(1, rec.alt_count ? rec.alt_chars[0] : '?') + " ";
            }
        }
    }
    // The total must exceed 90, so a crop tree that is present but nearly empty still fails.
    ASSERT_GT(total, 90);
    EXPECT_EQ(correct, total) << misread;
}

}  // namespace
}  // namespace anpr
