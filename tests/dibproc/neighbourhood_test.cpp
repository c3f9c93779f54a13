// Box means, background removal, wire removal, smoothing, ascent
// morphology and darkening.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "pixel_fixtures.h"

using namespace pixel_fixtures;

namespace {

// Each expected mean divides by the number of pixels that really fall inside the window, so a
// window that runs past the edge is clipped rather than padded.
TEST(BoxMean, WindowsShrinkAtTheBorder) {
    TDIB src;
    grey(src, {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}});
    TDIB dst;
    uniform_grey(dst, 4, 3, 0);
    src.BoxMean8Bit(dst, 0, 0);  // sizes 0 act as a 3 x 3 window
    // Corner (0, 0): (10 + 20 + 50 + 60) / 4 = 35; centre (1, 1): 540 / 9 = 60;
    // (3, 0): (30 + 40 + 70 + 80) / 4 = 55.
    EXPECT_EQ(dst.GetPixelValue(0, 0), 35u);
    EXPECT_EQ(dst.GetPixelValue(1, 1), 60u);
    EXPECT_EQ(dst.GetPixelValue(3, 0), 55u);
    src.BoxMean8Bit(dst, 8, 7);  // 9 x 9 covers everything
    // The 9 x 9 window holds all twelve pixels, so every output is their mean: 780 / 12 = 65.
    EXPECT_EQ(dst.GetPixelValue(2, 1), 65u);
    // Halves round to even: (1 + 2) / 2 = 1.5 -> 2, (2 + 3) / 2 = 2.5 -> 2.
    TDIB pair, out;
    grey(pair, {{1, 2, 3, 3}});
    uniform_grey(out, 4, 1, 0);
    // With size 1 the window reaches one pixel to each side, as the results show: x = 1 averages
    // 1, 2, 3 to 2, and x = 2 averages 2, 3, 3 = 8 / 3 to 3.
    pair.BoxMean8Bit(out, 1, 1);
    EXPECT_EQ(levels_of(out), (std::vector<std::vector<int>>{{2, 2, 3, 3}}));
}

// A brute-force check: for every pixel the clipped window is summed directly and rounded with
// rint, which rounds halves to even as BoxMean8Bit does.
TEST(BoxMean, SlidingSumsMatchDirectSumsOnAWiderImage) {
    TDIB src, dst;
    src.New(37, 11, pf8bit, 72, 72);
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 37; ++x) src.SetPixelValue(x, y, uint32_t((x * 37 + y * 91) % 256));
    uniform_grey(dst, 37, 11, 0);
    src.BoxMean8Bit(dst, 5, 3);  // hw = 3, hh = 2
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 37; ++x) {
            long double sum = 0;
            int n = 0;
            // The loop bounds clip the window at the image edge, the same way the expected values
            // in the first test are clipped.
            for (int32_t j = std::max(0, y - 2); j <= std::min(10, y + 2); ++j)
                for (int32_t i = std::max(0, x - 3); i <= std::min(36, x + 3); ++i, ++n)
                    sum += src.GetPixelValue(i, j);
            ASSERT_EQ(dst.GetPixelValue(x, y), uint32_t(std::rint(sum / n))) << x << "," << y;
        }
}

// Red, green and blue are averaged each on its own, and the source and destination must agree in
// size and depth.
TEST(BoxMean, ColourChannelsSeparatelyAndLayoutChecks) {
    TDIB src, dst;
    uniform_rgb(src, 3, 3, 200, 100, 50);
    src.SetPixelRGB(0, 0, 0);
    uniform_rgb(dst, 3, 3, 0, 0, 0);
    src.BoxMean24Bit(dst, 1, 1);
    // Pixel (2, 2) sees only the four unchanged pixels, so its mean keeps the fill colour: red
    // 200, green 100, blue 50.
    EXPECT_EQ(dst.GetPixelRGB(2, 2) & 0xFFFFFF, 0xC86432u);
    // The corner window holds three fill pixels and the black one, so each channel is 3/4 of the
    // fill: blue 3 * 50 / 4 = 37.5.
    EXPECT_EQ(dst.GetPixelRGB(0, 0) & 0xFFFFFF, uint32_t(150 << 16 | 75 << 8 | 38));  // 37.5 -> 38
    TDIB wrong;
    uniform_grey(wrong, 3, 2, 0);
    TDIB g;
    uniform_grey(g, 3, 3, 0);
    // A destination of another size is rejected.
    EXPECT_THROW(g.BoxMean8Bit(wrong, 1, 1), EDIBError);
    EXPECT_THROW(src.BoxMean8Bit(g, 1, 1), EDIBError);
    EXPECT_THROW(g.BoxMean24Bit(dst, 1, 1), EDIBError);
}

// The source may be its own destination: every mean is then still taken
// over the original pixels, not over means already written.
TEST(BoxMean, SourceAsDestinationKeepsTheOriginalPixels) {
    for (const int bits : {8, 24}) {
        SCOPED_TRACE(bits);
        TDIB src, apart;
        src.New(6, 6, bits == 8 ? pf8bit : pf24bit, 72, 72);
        apart.New(6, 6, src.PixelFormat(), 72, 72);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 6; ++x)
                src.SetPixelValue(x, y, uint32_t((x * 53 + y * 97) % 256) * 0x010203u);
        const auto run = [bits](TDIB &from, TDIB &to) {
            if (bits == 8)
                from.BoxMean8Bit(to, 1, 1);
            else
                from.BoxMean24Bit(to, 1, 1);
        };
        // The separate destination is filled first, so it can serve as the reference for the
        // in-place run that follows.
        run(src, apart);
        run(src, src);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 6; ++x)
                ASSERT_EQ(src.GetPixelValue(x, y), apart.GetPixelValue(x, y)) << x << "," << y;
    }
}

TEST(Background, ConstantGreyTurnsWhiteAndDarkDetailStays) {
    TDIB flat;
    uniform_grey(flat, 6, 6, 180);
    flat.RemoveBackground();
    // The first inner pixel turns white and darkens its eight neighbours by
    // (255 - 180) / 8 = 9.375 -> 9 each: the corner (0, 0) is one of them.
    EXPECT_EQ(flat.GetPixelValue(1, 1), 255u);
    // 180 - 9 = 171.
    EXPECT_EQ(flat.GetPixelValue(0, 0), 171u);
    EXPECT_EQ(flat.GetPixelValue(5, 5), 180u - 9u);  // reached from (4, 4)

    TDIB page;
    uniform_grey(page, 12, 12, 230);
    for (int32_t x = 3; x < 9; ++x) page.SetPixelValue(x, 6, 20);  // a dark stroke
    page.RemoveBackground();
    // The uniform page turns fully white, while the dark stroke stays below the middle level.
    EXPECT_EQ(page.GetPixelValue(2, 2), 255u);
    EXPECT_LT(page.GetPixelValue(5, 6), 128u);
    TDIB m;
    mono(m, {"..", ".."});
    // A 1-bit image is rejected.
    EXPECT_THROW(m.RemoveBackground(), EDIBError);
}

TEST(Wires, ThinLinesGoThickOnesStay) {
    TDIB image;
    mono(image,
         {"..#.......", "..#.......", "..#..####.", "..#..####.", "..#.......", "######....", ".........."});
    image.RemoveBlackWires();
    // The one-pixel column and row go, the two-row bar stays.  Both passes judge
    // the unchanged picture, so the crossing (2, 5), black on both axes, stays.
    EXPECT_EQ(rows_of(image),
              (std::vector<std::string>{"..........", "..........", ".....####.", ".....####.", "..........",
                                        "..#.......", ".........."}));
    TDIB holes;
    mono(holes, {"#####", "#.###", "#####"});
    // The one-pixel white hole inside the black block is filled.
    holes.RemoveWhiteWires();
    EXPECT_EQ(rows_of(holes), (std::vector<std::string>{"#####", "#####", "#####"}));
}

TEST(Smooth, FlipsPixelsWithFewAgreeingNeighbours) {
    TDIB image;
    mono(image, {".....", ".#...", ".....", "...#.", "....."});
    // Smooth returns the number of pixels it flipped; with a first argument of 0 nothing changes
    // here.
    EXPECT_EQ(image.Smooth(0, false), 0);
    // The two lone black pixels have no black neighbours, so both flip to white.
    EXPECT_EQ(image.Smooth(1, true), 2);
    EXPECT_EQ(rows_of(image), (std::vector<std::string>(5, ".....")));
    mono(image, {"###", "#.#", "###"});
    EXPECT_EQ(image.Smooth(1, true), 0);   // the white hole is not black
    EXPECT_EQ(image.Smooth(1, false), 1);  // the hole fills; the frame agrees with its neighbours
    TDIB inverted;
    mono(inverted, {"...", ".#.", "..."}, true);
    // With the palette swapped, the black pixel is stored as index 1; it is still found and
    // flipped, so Smooth follows the palette rather than the raw bit value.
    EXPECT_EQ(inverted.Smooth(1, true), 1);
    EXPECT_EQ(rows_of(inverted)[1], "...");
    TDIB g;
    uniform_grey(g, 3, 3, 0);
    // On an 8-bit image Smooth flips nothing and returns 0.
    EXPECT_EQ(g.Smooth(4, false), 0);
}

TEST(Ascent, GrowsAndShrinksInsideTheFrameOnly) {
    TDIB image;
    mono(image, {".......", ".......", ".......", "...#...", ".......", ".......", "......."});
    // The single black pixel grows into a 3 x 3 block centred on it.
    image.DilateAscent();
    EXPECT_EQ(rows_of(image), (std::vector<std::string>{".......", ".......", "..###..", "..###..", "..###..",
                                                        ".......", "......."}));
    TDIB white;
    mono(white, std::vector<std::string>(5, "....."));
    white.DilateAscent();  // the frame is read as it is: a white page stays white
    EXPECT_EQ(rows_of(white), std::vector<std::string>(5, "....."));
    TDIB block;
    mono(block, {".....", ".###.", ".###.", ".###.", "....."});
    // A 3 x 3 black block erodes to its centre pixel.
    block.ErodeAscent();
    EXPECT_EQ(rows_of(block), (std::vector<std::string>{".....", ".....", "..#..", ".....", "....."}));
    TDIB g;
    grey(g, {{0, 0, 0}, {0, 255, 0}, {0, 0, 0}});
    g.DilateAscent();
    // On this grey image the white centre, surrounded by level 0, is still 255 afterwards.
    EXPECT_EQ(g.GetPixelValue(1, 1), 255u);
}

TEST(Darkize, SpreadsBlackOneRowUpAndDown) {
    // The palette may be normal or swapped; the expected picture is the same either way, so
    // Darkize follows the palette's black value.
    for (bool inverted : {false, true}) {
        TDIB image;
        mono(image, {"....", "....", ".##.", "....", "#..."}, inverted);
        image.SetXResolution(123);
        // Darkize returns a new image: each row also gets the black of the rows just above and
        // below it, so row 3 takes the stroke from row 2 and the corner from row 4.
        std::unique_ptr<TDIB> d = image.Darkize();
        EXPECT_EQ(rows_of(*d), (std::vector<std::string>{"....", ".##.", ".##.", "###.", "#..."}))
            << inverted;
        EXPECT_EQ(d->GetXResolution(), 123);
    }
    TDIB one;
    mono(one, {"#.#"});
    // A single row has no neighbours, so it comes back unchanged.
    EXPECT_EQ(rows_of(*one.Darkize()), (std::vector<std::string>{"#.#"}));
    TDIB g;
    uniform_grey(g, 2, 3, 0);
    // Only 1-bit images are accepted.
    EXPECT_THROW(g.Darkize(), EDIBError);
}

}  // namespace
