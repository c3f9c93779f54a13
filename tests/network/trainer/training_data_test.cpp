// Tests of the character network's training data: the road's boxing of a
// glyph, the cutting of characters from a binarised plate, the binarisers,
// the JPEG round trip, harvest files, and the reproducibility of the
// photographed samples.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "char_samples.h"
#include "harvest_file.h"
#include "photo_samples.h"
#include "plate_photo.h"

namespace train {
namespace {

// A bitmap from rows of '#' (ink) and '.' (background).
bitmap from_rows(const std::vector<std::string> &rows) {
    bitmap b(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x)
            b.set(x, y, rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#');
    return b;
}

// Columns [x0, x0 + w) of b, all rows.
bitmap columns(const bitmap &b, int x0, int w) {
    return crop(b, box{x0, 0, x0 + w - 1, b.h - 1});
}

bool same(const bitmap &a, const bitmap &b) {
    return a.w == b.w && a.h == b.h && a.px == b.px;
}

double ink_centre_x(const bitmap &b) {
    double sum = 0.0;
    int n = 0;
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x)
            if (b.at(x, y)) sum += x, ++n;
    return n ? sum / n : -1.0;
}

// A solid glyph w x h with a notch, so that windows at different offsets
// differ.
bitmap patterned(int w, int h) {
    bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.set(x, y, (x + y) % 3 != 0 || x == 0 || x == w - 1);
    return b;
}

TEST(BoxForPlate, BoxesGlyphsAsTheReadingRoadDoes) {
    struct row {
        const char *what;
        int glyph_w;
        int mean_width;
        double wide_window;
        int expected_w;
        bool window;  // a slice of the glyph's columns
        bool padded;  // the glyph centred in the mean width
    };
    const row rows[] = {
        {"ordinary glyph stays tight", 10, 10, 1.0, 10, false, false},
        {"just under the merged-blob width stays tight", 12, 10, 1.0, 12, false, false},
        {"a third wider is read through a window", 13, 10, 1.0, 10, true, false},
        {"twice as wide is read through a window", 20, 10, 1.0, 10, true, false},
        {"wide glyph without windows stays whole", 20, 10, 0.0, 20, false, false},
        {"narrow glyph is centred in the mean width", 4, 10, 1.0, 10, false, true},
        {"a glyph at the narrow limit is centred", 6, 10, 1.0, 10, false, true},
        {"a glyph just above the narrow limit stays tight", 7, 10, 1.0, 7, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const bitmap g = patterned(r.glyph_w, 24);
        for (uint64_t seed = 0; seed < 20; ++seed) {
            sample_rng rng(seed, 0, 0);
            // d = 0: a narrow glyph is always centred.
            const bitmap b = box_for_plate(g, r.mean_width, rng, 0.0, r.wide_window);
            ASSERT_EQ(b.w, r.expected_w);
            ASSERT_EQ(b.h, g.h);
            if (r.window) {
                bool found = false;
                for (int x0 = 0; x0 + b.w <= g.w && !found; ++x0) found = same(b, columns(g, x0, b.w));
                EXPECT_TRUE(found) << "seed " << seed;
            } else if (r.padded) {
                EXPECT_NEAR(ink_centre_x(b), r.mean_width / 2.0, 1.0) << "seed " << seed;
                EXPECT_EQ(b.ink(), g.ink());
            } else {
                EXPECT_TRUE(same(b, g));
            }
        }
    }
}

TEST(BoxForPlate, WindowsOfAWideGlyphReachBothEnds) {
    // The split keeps whichever window reads best, so training must see
    // windows at the ends as well as in the middle.
    const bitmap g = patterned(20, 24);
    bool left = false, right = false;
    for (uint64_t seed = 0; seed < 200; ++seed) {
        sample_rng rng(seed, 0, 0);
        const bitmap b = box_for_plate(g, 10, rng, 0.0, 1.0);
        left = left || same(b, columns(g, 0, 10));
        right = right || same(b, columns(g, 10, 10));
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
}

TEST(ColumnWindow, KeepsTheColumnsAndTightensTheRows) {
    const bitmap g = from_rows({
        "##......",
        "##......",
        "...###..",
        "...#.#..",
        "...###..",
        "......##",
    });
    struct row {
        int x0, width;
        std::vector<std::string> expected;
    };
    const row rows[] = {
        {3, 3, {"###", "#.#", "###"}},
        {0, 2, {"##", "##"}},
        {6, 4, {"##.."}},         // blank beyond the right edge
        {-2, 3, {"..#", "..#"}},  // blank before the left edge
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.x0);
        EXPECT_TRUE(same(column_window(g, r.x0, r.width), from_rows(r.expected)));
    }
    EXPECT_TRUE(column_window(g, 2, 1).empty());
}

TEST(MiddleHalfMean, IgnoresTheNarrowAndWideEnds) {
    struct row {
        std::vector<double> values;
        double expected;
    };
    const row rows[] = {
        {{}, 7.0},  // the fallback
        {{5.0}, 5.0},
        {{9.0, 3.0}, 3.0},  // two values: the lower
        {{100.0, 1.0, 2.0, 3.0}, 2.5},
        {{1.0, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 30.0}, 10.0},
    };
    for (const row &r : rows) EXPECT_DOUBLE_EQ(middle_half_mean(r.values, 7.0), r.expected);
}

// Paper 200 with a dark 3 x 10 bar (grey `bar`) at (10, 8).
grey_image bar_picture(float bar) {
    grey_image g(30, 26, 200.0f);
    g.fill(10, 8, 13, 18, bar);
    return g;
}

TEST(Binarize, FindsTheDarkStrokesOnly) {
    struct row {
        const char *what;
        float bar;
        bool otsu;
        double level;
        int expected_ink;
    };
    const row rows[] = {
        {"background subtraction finds the bar", 50.0f, false, 30.0, 30},
        {"a level above the contrast finds nothing", 180.0f, false, 30.0, 0},
        {"Otsu finds the bar", 50.0f, true, 0.0, 30},
        {"Otsu finds a faint bar", 170.0f, true, 0.0, 30},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const grey_image g = bar_picture(r.bar);
        const bitmap b = r.otsu ? binarize_otsu(g) : binarize_mean_offset(g, 5, r.level);
        EXPECT_EQ(b.ink(), r.expected_ink);
        if (r.expected_ink > 0) {
            const box ink = ink_bounds(b);
            EXPECT_EQ(ink.x0, 10);
            EXPECT_EQ(ink.x1, 12);
            EXPECT_EQ(ink.y0, 8);
            EXPECT_EQ(ink.y1, 17);
        }
    }
}

TEST(JpegRoundTrip, IsRepeatableAndKeepsThePicture) {
    grey_image a = bar_picture(40.0f);
    grey_image b = a;
    const grey_image before = a;
    ASSERT_TRUE(jpeg_round_trip(a, 60));
    ASSERT_TRUE(jpeg_round_trip(b, 60));
    EXPECT_EQ(a.px, b.px);
    ASSERT_EQ(a.w, before.w);
    ASSERT_EQ(a.h, before.h);
    EXPECT_NEAR(a.get(11, 12), 40.0f, 25.0f);  // the bar's middle
    EXPECT_NEAR(a.get(25, 2), 200.0f, 25.0f);  // the paper
    EXPECT_NE(a.px, before.px);                // the blocks leave their marks
}

TEST(PlatePhoto, IdentityPoseCopiesTheFlatPlate) {
    flat_plate p;
    p.img = bar_picture(30.0f);
    plate_pose pose;
    pose.cx = p.img.w / 2.0;
    pose.cy = p.img.h / 2.0;
    grey_image picture(p.img.w, p.img.h, 0.0f);
    const box where = draw_plate(p, pose, picture);
    EXPECT_EQ(where.x0, 0);
    EXPECT_EQ(where.y0, 0);
    EXPECT_EQ(where.x1, p.img.w - 1);
    EXPECT_EQ(where.y1, p.img.h - 1);
    // Sub-samples reach half a flat pixel beyond the bar's edge.
    EXPECT_NEAR(picture.get(11, 12), 30.0f, 0.5f);
    EXPECT_NEAR(picture.get(20, 12), 200.0f, 0.5f);
    const box bar = plate_box_in_picture(p, pose, box{10, 8, 12, 17}, picture.w, picture.h);
    EXPECT_EQ(bar.x0, 10);
    EXPECT_EQ(bar.y0, 8);
    EXPECT_EQ(bar.x1, 12);
    EXPECT_EQ(bar.y1, 17);
}

// Three characters on a binarised plate line, boxes as drawn: an 'O'-like
// ring alone, a bar bridged to its right neighbour, and a ring broken into
// two equal halves.
struct cut_scene {
    bitmap ink;
    std::vector<box> where;
};

cut_scene three_characters() {
    cut_scene s;
    s.ink = from_rows({
        "..............................................",
        "..#####.....####.####...........###...###.....",
        "..#...#.....#..#.#..#...........#.......#.....",
        "..#...#.....#..###..#...........#.......#.....",
        "..#...#.....#..#.#..#...........#.......#.....",
        "..#...#.....#..#.#..#...........#.......#.....",
        "..#...#.....#..#.#..#...........#.......#.....",
        "..#####.....####.####...........###...###.....",
        "..............................................",
    });
    s.where = {box{2, 1, 6, 7}, box{12, 1, 15, 7}, box{32, 1, 40, 7}};
    return s;
}

TEST(CutCharacters, CutsEachCharacterAsTheRoadCutsIt) {
    const cut_scene s = three_characters();
    photo_options opt;
    opt.wide_window = 0.0;
    opt.edge_trim = 0.0;
    sample_rng rng(1, 0, 0);
    // cap 8: the slack before a component counts as merged is 2 pixels.
    const std::vector<bitmap> cut = cut_characters(s.ink, s.where, {}, 5, 8.0, rng, opt);
    ASSERT_EQ(cut.size(), 3u);
    // The ring alone: its own component, tight.
    EXPECT_TRUE(same(cut[0], crop(s.ink, box{2, 1, 6, 7})));
    // The bridged pair: a window of the mean width over the first.
    EXPECT_EQ(cut[1].w, 5);
    EXPECT_EQ(cut[1].h, 7);
    // The broken ring is left out: neither half holds three quarters of it.
    EXPECT_TRUE(cut[2].empty());
}

TEST(CutCharacters, KeepsOnlyTheCharactersOwnComponent) {
    cut_scene s = three_characters();
    // A speck inside the first box, apart from the ring.
    s.ink.set(4, 4, 1);
    photo_options opt;
    opt.wide_window = 0.0;
    opt.edge_trim = 0.0;
    sample_rng rng(1, 0, 0);
    const std::vector<bitmap> cut = cut_characters(s.ink, {s.where[0]}, {}, 5, 8.0, rng, opt);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].ink(), crop(s.ink, s.where[0]).ink() - 1);
}

TEST(CutCharacters, LeavesOutWhatBinarisationFloodedOrAteAway) {
    const cut_scene s = three_characters();
    ASSERT_EQ(crop(s.ink, s.where[0]).ink(), 20);
    photo_options opt;
    opt.wide_window = 0.0;
    opt.edge_trim = 0.0;
    struct row {
        int clean_ink;
        bool kept;
    };
    const row rows[] = {
        {0, true},                // not checked
        {20, true},  {33, true},  // 20 is at least 0.6 of the clean ink
        {34, false}, {14, true},  // 20 is at most 1.5 times the clean ink
        {13, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.clean_ink);
        sample_rng rng(1, 0, 0);
        const std::vector<bitmap> cut = cut_characters(s.ink, {s.where[0]}, {r.clean_ink}, 5, 8.0, rng, opt);
        ASSERT_EQ(cut.size(), 1u);
        EXPECT_EQ(!cut[0].empty(), r.kept);
    }
}

TEST(HarvestFile, RoundTripsAndRejectsDamage) {
    const std::string path = ::testing::TempDir() + "harvest_test.hv";
    std::vector<harvested_grid> grids(2);
    for (int k = 0; k < 2; ++k) {
        grids[k].label = k == 0 ? 0 : symbol_count - 1;
        grids[k].source = k == 0 ? "eu1.jpg" : "";
        for (int i = 0; i < grid_cells; ++i)
            grids[k].grid[i] = static_cast<float>((i * (k + 3)) % 11) / 10.0f;
    }
    ASSERT_TRUE(write_harvest(path, grids));
    std::vector<harvested_grid> back;
    ASSERT_TRUE(read_harvest(path, back));
    ASSERT_EQ(back.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(back[k].label, grids[k].label);
        EXPECT_EQ(back[k].source, grids[k].source);
        for (int i = 0; i < grid_cells; ++i) ASSERT_EQ(back[k].grid[i], grids[k].grid[i]);
    }

    // Damaged copies: the bytes of the good file with one change.
    std::FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string good;
    for (int c; (c = std::fgetc(f)) != EOF;) good += static_cast<char>(c);
    std::fclose(f);
    const size_t first = std::string("anpr-harvest 2\n").size();
    const size_t first_grid = first + 3 + 7;
    const float nan = std::nanf("");
    const float two = 2.0f;
    struct row {
        const char *what;
        std::string bytes;
    };
    std::vector<row> rows = {
        {"another magic", "anpr-harvest 1\n" + good.substr(first)},
        {"a label past the alphabet",
         good.substr(0, first) + std::string(1, '\x20') + good.substr(first + 1)},
        {"a record cut short", good.substr(0, good.size() - 5)},
        {"a grid value of 2", good.substr(0, first_grid) +
                                  std::string(reinterpret_cast<const char *>(&two), 4) +
                                  good.substr(first_grid + 4)},
        {"a NaN in a grid", good.substr(0, first_grid) +
                                std::string(reinterpret_cast<const char *>(&nan), 4) +
                                good.substr(first_grid + 4)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(r.bytes.data(), 1, r.bytes.size(), f);
        std::fclose(f);
        EXPECT_FALSE(read_harvest(path, back));
    }
    std::remove(path.c_str());
}

bool have_fonts() {
    struct stat st;
    return stat(ANPR_SHARED_DATA_DIR "/fonts/italian-plates-1999.ttf", &st) == 0;
}

TEST(PhotoCharSamples, SameDrawsGiveTheSameSamplesOnAnyRenderer) {
    if (!have_fonts()) GTEST_SKIP() << "no fonts under " ANPR_SHARED_DATA_DIR;
    // Two renderers stand for two threads of the trainer.
    glyph_renderer r1, r2;
    const std::vector<int> ids1 = load_plate_fonts(r1, ANPR_SHARED_DATA_DIR "/fonts");
    const std::vector<int> ids2 = load_plate_fonts(r2, ANPR_SHARED_DATA_DIR "/fonts");
    ASSERT_GE(ids1[0], 0);
    int made = 0;
    for (uint64_t i = 0; i < 12; ++i) {
        sample_rng a(5, 6, i), b(5, 6, i);
        const int font = ids1[i % 5];
        ASSERT_EQ(font, ids2[i % 5]);
        if (font < 0) continue;
        const std::vector<photo_char> x = photo_char_samples(r1, font, a, photo_options());
        const std::vector<photo_char> y = photo_char_samples(r2, font, b, photo_options());
        ASSERT_EQ(x.size(), y.size());
        for (size_t k = 0; k < x.size(); ++k) {
            EXPECT_EQ(x[k].label, y[k].label);
            EXPECT_TRUE(same(x[k].glyph, y[k].glyph));
            EXPECT_GE(x[k].label, 0);
            EXPECT_LT(x[k].label, symbol_count);
            EXPECT_GE(x[k].height, photo_options().min_height);
            EXPECT_LE(x[k].height, photo_options().max_height);
            ++made;
        }
    }
    // Most characters of a line survive binarisation.
    EXPECT_GT(made, 12 * 4 / 2);
}

}  // namespace
}  // namespace train
