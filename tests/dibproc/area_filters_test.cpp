// Area, median and majority filters.
#include <algorithm>
#include <set>

#include "processing_fixtures.h"

using namespace proctest;

namespace {

// Rank `rank` of the window (edges repeated) of every pixel of an 8-bit
// image: the reference the median filter is checked against.
std::vector<int> rank_reference(const TDIB &image, int hsize, int vsize, int rank) {
    const int w = int(image.GetWidth()), h = int(image.GetHeight());
    std::vector<int> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::vector<int> win;
            for (int j = -(vsize / 2); j <= vsize / 2; ++j)
                for (int i = -(hsize / 2); i <= hsize / 2; ++i)
                    win.push_back(
                        int(image.GetPixelValue(std::clamp(x + i, 0, w - 1), std::clamp(y + j, 0, h - 1))));
            std::sort(win.begin(), win.end());
            out.push_back(win[size_t(rank)]);
        }
    return out;
}

std::vector<int> drawn(const std::vector<std::string> &rows) {
    std::vector<int> v;
    for (const auto &r : rows)
        for (char c : r) v.push_back(c == '#' ? 200 : 10);
    return v;
}

}  // namespace

TEST(MedianFilter, RemovesThinBrightShapesAndRoundsSquares) {
    struct shape {
        const char *name;
        std::vector<std::string> before, after;
    };
    const std::vector<shape> cases = {
        {"pixel",
         {".....", ".....", "..#..", ".....", "....."},
         {".....", ".....", ".....", ".....", "....."}},
        {"line",
         {".....", ".....", "#####", ".....", "....."},
         {".....", ".....", ".....", ".....", "....."}},
        {"2x2", {".....", ".##..", ".##..", ".....", "....."}, {".....", ".....", ".....", ".....", "....."}},
        {"3x3", {".....", ".###.", ".###.", ".###.", "....."}, {".....", "..#..", ".###.", "..#..", "....."}},
    };
    for (const auto &c : cases) {
        TDIB image;
        grey(image, 5, drawn(c.before));
        image.MedianFilter(3, 3, 0);
        EXPECT_EQ(drawn(c.after), values(image)) << c.name;
    }
}

TEST(MedianFilter, MatchesRankOfReplicatedWindow) {
    TDIB image;
    image.New(9, 7, pf8bit, 72, 72);
    scramble(image, 7, 255);
    struct run {
        int hsize, vsize, bias;  // as passed
        int eh, ev, rank;        // window and rank used
    };
    // Even sides grow by one; Bias is limited to HSize div 2 either way.
    for (const run &r : {run{3, 3, 0, 3, 3, 4}, run{4, 2, 0, 5, 3, 7}, run{3, 3, 7, 3, 3, 5},
                         run{3, 3, -9, 3, 3, 3}, run{5, 1, 2, 5, 1, 4}, run{0, 0, 0, 1, 1, 0}}) {
        TDIB work;
        work.New(9, 7, pf8bit, 72, 72);
        work.Copy(image);
        work.MedianFilter8bit(r.hsize, r.vsize, r.bias);
        EXPECT_EQ(rank_reference(image, r.eh, r.ev, r.rank), values(work))
            << r.hsize << "x" << r.vsize << " bias " << r.bias;
    }
}

TEST(MedianFilter, CornerWindowHoldsTheCornerFourTimes) {
    // With replicated edges the corner's 3 x 3 window is the corner four
    // times, each edge neighbour twice and the diagonal once: 6 of 9 bright.
    TDIB image;
    grey(image, 3, {200, 200, 0, 0, 0, 0, 0, 0, 0});
    image.MedianFilter8bit(3, 3, 0);
    EXPECT_EQ(200u, image.GetPixelValue(0, 0));
}

TEST(MedianFilter, DispatchAndFormats) {
    TDIB mono;
    mono.New(6, 4, pf1bit, 72, 72);
    scramble(mono, 3, 1);
    const auto before = values(mono);
    mono.MedianFilter(3, 3, 0);
    mono.MedianFilterSelective(3, 3, 0);
    EXPECT_EQ(before, values(mono));

    TDIB colour;
    colour.New(4, 4, pf24bit, 72, 72);
    expect_error("This operation requires 8 bit per pixel bitmap !",
                 [&] { colour.MedianFilter8bit(3, 3, 0); });
    TDIB g;
    flat(g, 4, 4, 9);
    expect_error("This operation requires 24 bit per pixel bitmap !", [&] { g.MedianFilter24bit(3, 3, 0); });
    expect_error("Invalid argument !", [&] { g.MedianFilter8bit(-3, 3, 0); });
}

TEST(MedianFilterSelective, SmoothsOnlyInsideAClass) {
    // Left half dark (50), right half light (200): Otsu splits them.
    std::vector<int> px;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) px.push_back(x < 4 ? 50 : 200);
    px[1 * 8 + 1] = 70;   // dark-class noise inside dark: smoothed
    px[4 * 8 + 1] = 190;  // light-class pixel alone in dark: only 1 of 9 of its class, kept
    px[2 * 8 + 4] = 180;  // light pixel on the border: 6 of 9 of its class, kept
    TDIB image;
    grey(image, 8, px);
    image.MedianFilterSelective8bit(3, 3, 0);
    EXPECT_EQ(50u, image.GetPixelValue(1, 1));
    EXPECT_EQ(190u, image.GetPixelValue(1, 4));
    EXPECT_EQ(180u, image.GetPixelValue(4, 2));
    EXPECT_EQ(200u, image.GetPixelValue(6, 2));
}

TEST(MedianFilter24bit, ChoosesAWindowColourAndIgnoresBias) {
    TDIB image;
    image.New(6, 5, pf24bit, 72, 72);
    scramble(image, 11, 0xFFFFFF);
    TDIB a, b;
    a.New(6, 5, pf24bit, 72, 72);
    b.New(6, 5, pf24bit, 72, 72);
    a.Copy(image);
    b.Copy(image);
    a.MedianFilter(3, 3, 0);
    b.MedianFilter(3, 3, 5);
    EXPECT_EQ(values(a), values(b));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            std::set<uint32_t> window;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i)
                    window.insert(image.GetPixelValue(std::clamp(x + i, 0, 5), std::clamp(y + j, 0, 4)));
            EXPECT_TRUE(window.count(a.GetPixelValue(x, y))) << x << "," << y;
        }
    // A colour between two others wins against the outliers.
    TDIB strip;
    colour(strip, 3, 1, {0, 0, 0});
    put(strip, 1, 0, {100, 100, 100});
    put(strip, 2, 0, {255, 255, 255});
    strip.MedianFilter24bit(3, 1, 0);
    EXPECT_EQ((rgb{100, 100, 100}), get(strip, 1, 0));
}

TEST(AreaFilters, MinMaxAndMidRangeOfClippedWindows) {
    TDIB image;
    image.New(7, 5, pf8bit, 72, 72);
    scramble(image, 5, 255);
    const auto same = image.GetMinArea(1, 1);
    EXPECT_EQ(values(image), values(*same));
    const auto lo = image.GetMinArea(3, 5), hi = image.GetMaxArea(3, 5), mid = image.GetMinMaxArea(3, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            int mn = 255, mx = 0;
            for (int j = std::max(0, y - 2); j <= std::min(4, y + 2); ++j)
                for (int i = std::max(0, x - 1); i <= std::min(6, x + 1); ++i) {
                    mn = std::min(mn, int(image.GetPixelValue(i, j)));
                    mx = std::max(mx, int(image.GetPixelValue(i, j)));
                }
            EXPECT_EQ(mn, int(lo->GetPixelValue(x, y)));
            EXPECT_EQ(mx, int(hi->GetPixelValue(x, y)));
            EXPECT_EQ((mn + mx) >> 1, int(mid->GetPixelValue(x, y)));
        }
}

TEST(AreaFilters, ColourImagesPerChannel) {
    TDIB image;
    colour(image, 4, 1, {255, 0, 0});
    put(image, 1, 0, {0, 40, 255});
    put(image, 3, 0, {90, 80, 70});
    // Window 3 x 1 around pixel 0 holds pixels 0 and 1.
    EXPECT_EQ((rgb{255, 40, 255}), get(*image.GetMaxArea(3, 1), 0, 0));
    EXPECT_EQ((rgb{127, 20, 127}), get(*image.GetMinMaxArea(3, 1), 0, 0));
    // The minimum answers grey: the smallest byte of every channel.
    EXPECT_EQ((rgb{0, 0, 0}), get(*image.GetMinArea(3, 1), 0, 0));
    EXPECT_EQ((rgb{70, 70, 70}), get(*image.GetMinArea(1, 1), 3, 0));

    TDIB words;
    words.New(3, 3, pf16bit, 72, 72);
    expect_error("This operation requires 8 bit per pixel bitmap !", [&] { words.GetMaxArea(3, 3); });
    expect_error("Invalid argument !", [&] { image.GetMinArea(0, 3); });
}

TEST(AreaFilters, MeanAreaOfFlatImageIsFlat) {
    TDIB image;
    flat(image, 6, 4, 77);
    EXPECT_EQ(std::vector<int>(24, 77), values(*image.GetMedArea(3, 3)));
}

TEST(MajorityFilter, RemovesDarkPixelsInTheMinority) {
    // Sizes 0 work as 3 x 3.  A lone dark pixel and a dark pixel on the top
    // row (the rows above the image count white) go; of a 3 x 3 dark block
    // the corners go (4 of 9 dark) and the rest stays.
    const std::vector<std::string> before = {"#.......", "........", ".....###",
                                             "..#..###", ".....###", "........"};
    const std::vector<std::string> after = {"........", "........", "......#.",
                                            ".....###", "......#.", "........"};
    TDIB image;
    mono(image, before);
    image.MajorityFilter(0, 0);
    EXPECT_EQ(after, mono_rows(image));

    // The same picture with white first in the colour table: same result.
    TDIB swapped;
    mono(swapped, before);
    swapped.SetPaletteEntry(0, 0xFFFFFF);
    swapped.SetPaletteEntry(1, 0x000000);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) swapped.SetPixelValue(x, y, 1 - swapped.GetPixelValue(x, y));
    swapped.MajorityFilter(3, 3);
    EXPECT_EQ(after, mono_rows(swapped));
}

TEST(MajorityFilter, GreyImagesTurnWhite) {
    TDIB image;
    std::vector<int> px(25, 255);
    px[12] = 0;
    grey(image, 5, px);
    image.MajorityFilter(3, 3);
    EXPECT_EQ(std::vector<int>(25, 255), values(image));
    TDIB words;
    words.New(3, 3, pf32bit, 72, 72);
    expect_error("This operation requires 8 bit per pixel bitmap !", [&] { words.MajorityFilter(3, 3); });
}
