// Colour summary and palette fixes: the dominant colour, the average
// colour, grey palettes and the two palette rewrites.
#include <gtest/gtest.h>

#include "case_names.h"
#include "pixel_fixtures.h"

using namespace pixel_fixtures;

namespace {

struct dominant_case {
    const char *name;
    int r1, g1, b1;  // left half
    int r2, g2, b2;  // right half
    int32_t margin;
    const char *expected;
};

void PrintTo(const dominant_case &c, std::ostream *os) {
    *os << c.name << ": left (" << c.r1 << ", " << c.g1 << ", " << c.b1 << "), right (" << c.r2 << ", "
        << c.g2 << ", " << c.b2 << "), margin " << c.margin << ", expected " << c.expected;
}

class DominantColour : public ::testing::TestWithParam<dominant_case> {};

TEST_P(DominantColour, NamesTheLeadingColour) {
    const dominant_case &c = GetParam();
    TDIB image;
    image.New(4, 2, pf24bit, 72, 72);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const bool left = x < 2;
            image.SetPixelRGB(x, y,
                              uint32_t(left ? c.b1 : c.b2) | uint32_t(left ? c.g1 : c.g2) << 8 |
                                  uint32_t(left ? c.r1 : c.r2) << 16);
        }
    EXPECT_EQ(image.GetDominantPrimaryColor(c.margin), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DominantColour,
    ::testing::Values(dominant_case{"red", 255, 0, 0, 255, 0, 0, 10, "RED"},
                      dominant_case{"margin_too_wide", 255, 0, 0, 255, 0, 0, 255, "NONE"},
                      // Magenta beats red and blue, which count nothing (R - B is 0).
                      dominant_case{"magenta", 255, 0, 255, 255, 0, 255, 10, "MAGENTA"},
                      dominant_case{"cyan", 0, 200, 200, 0, 200, 200, 10, "CYAN"},
                      dominant_case{"tie", 255, 0, 0, 0, 255, 0, 10, "NONE"},
                      // A negative margin acts as 0: (10, 5, 0) counts as red and yellow alike.
                      dominant_case{"negative_margin_tie", 10, 5, 0, 10, 5, 0, -50, "NONE"},
                      dominant_case{"grey", 128, 128, 128, 20, 20, 20, 0, "NONE"}),
    anpr_test::named_case());

TEST(DominantRGB, AveragesEachChannelInPlatformOrder) {
    TDIB image;
    uniform_rgb(image, 3, 2, 200, 100, 50);
    EXPECT_EQ(image.GetDominantRGBColor(), 200 + 100 * 256 + 50 * 65536);
    // Two pixels 0 and 1 average to 0.5, which rounds to the even 0; 1 and 2 to 2.
    TDIB pair;
    pair.New(2, 1, pf24bit, 72, 72);
    pair.SetPixelRGB(0, 0, 0x010000);  // red 1
    pair.SetPixelRGB(1, 0, 0x020101);  // red 2, green 1, blue 1
    EXPECT_EQ(pair.GetDominantRGBColor(), 2 | 0 << 8 | 0 << 16);
}

TEST(PaletteGray, ByDepthAndEntries) {
    TDIB mono1, grey8, coloured8, rgb;
    mono1.New(2, 2, pf1bit, 72, 72);
    mono1.SetPaletteEntry(0, 0x0000FF);  // a 1-bit palette is not looked at
    grey8.New(2, 2, pf8bit, 72, 72);
    coloured8.New(2, 2, pf8bit, 72, 72);
    coloured8.SetPaletteEntry(200, 0x102030);
    rgb.New(2, 2, pf24bit, 72, 72);
    EXPECT_TRUE(mono1.IsPaletteGray());
    EXPECT_TRUE(grey8.IsPaletteGray());
    EXPECT_FALSE(coloured8.IsPaletteGray());
    EXPECT_FALSE(rgb.IsPaletteGray());
}

TEST(FixMonoPalette, SwapsEntriesAndInvertsPixelsSoThePictureStays) {
    TDIB image;
    mono(image, {"#..#", ".##."});
    image.FixMonoPalette();
    EXPECT_EQ(image.GetPaletteEntry(0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.GetPaletteEntry(1) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.GetPixelValue(0, 0), 1u);
    EXPECT_EQ(rows_of(image), (std::vector<std::string>{"#..#", ".##."}));
    // Already (white, black): nothing changes.
    const uint32_t before = image.GetPixelValue(1, 0);
    image.FixMonoPalette();
    EXPECT_EQ(image.GetPixelValue(1, 0), before);
    EXPECT_EQ(rows_of(image), (std::vector<std::string>{"#..#", ".##."}));
}

TEST(FixMonoPalette, RewritesAPaletteWithoutDistinctBlackAndWhiteAndRejectsOtherDepths) {
    TDIB image;
    mono(image, {"#."});
    image.SetPaletteEntry(1, 0x000000);  // (black, black): black and white value are both 0
    image.FixMonoPalette();
    EXPECT_EQ(image.GetPixelValue(0, 0), 0u);  // pixels stay
    EXPECT_EQ(image.GetPaletteEntry(0) & 0xFFFFFF, 0xFFFFFFu);

    TDIB grey8;
    uniform_grey(grey8, 2, 2, 7);
    EXPECT_THROW(
        {
            try {
                grey8.FixMonoPalette();
            } catch (const EDIBError &e) {
                EXPECT_STREQ(e.what(), "This operation requires 1 bit per pixel bitmap !");
                throw;
            }
        },
        EDIBError);
}

TEST(GrayToPseudoColors, SpreadsBlueBitsOverTheChannels) {
    TDIB image;
    image.New(1, 1, pf8bit, 72, 72);
    image.GrayToPseudoColors();
    // Entry v = 0b00_10_01_11: blue (v and 3) = 3, red ((v >> 2) and 3) = 1, green ((v >> 4) and 3) = 2.
    const uint32_t e = image.GetPaletteEntry(0x27);
    EXPECT_EQ(e & 0xFF, 192u);
    EXPECT_EQ((e >> 8) & 0xFF, 128u);
    EXPECT_EQ((e >> 16) & 0xFF, 64u);
    // Bits 6 and 7 are ignored: the cube repeats every 64 entries.
    EXPECT_EQ(image.GetPaletteEntry(0x27 + 64) & 0xFFFFFF, e & 0xFFFFFF);

    TDIB rgb;
    uniform_rgb(rgb, 1, 1, 1, 2, 3);
    rgb.GrayToPseudoColors();  // no palette: nothing to do
    EXPECT_EQ(rgb.GetPixelRGB(0, 0) & 0xFFFFFF, 0x010203u);
}

}  // namespace
