// Colour planes, hue and saturation, page type, colour dropping and tints.
#include "processing_fixtures.h"

using namespace proctest;

TEST(ColourPlanes, ChannelsHueAndSaturation) {
    struct row {
        rgb c;
        int hue, saturation;
    };
    // Hues run over 256 steps for the whole circle, fractions dropped: green at a third is 85,
    // blue 170 and yellow at a sixth 42.
    for (const row &r :
         {row{{255, 0, 0}, 0, 255}, row{{0, 255, 0}, 85, 255}, row{{0, 0, 255}, 170, 255},
          row{{128, 128, 128}, 0, 0}, row{{255, 255, 0}, 42, 255}, row{{200, 100, 100}, 0, 121}}) {
        TDIB image;
        colour(image, 3, 2, r.c);
        EXPECT_EQ(uint32_t(r.hue), image.GetHue()->GetPixelValue(2, 1));
        EXPECT_EQ(uint32_t(r.hue), image.GetHueByte()->GetPixelValue(2, 1));
        // Saturation of (200, 100, 100) is 100 / (510 - 200 - 100) x 255 = 121.4, kept as 121;
        // grey has none.
        EXPECT_EQ(uint32_t(r.saturation), image.GetSaturation(1, 1)->GetPixelValue(2, 1));
        EXPECT_EQ(uint32_t(r.c.r), image.GetRedChannel()->GetPixelValue(1, 0));
        EXPECT_EQ(uint32_t(r.c.g), image.GetGreenChannel()->GetPixelValue(1, 0));
        EXPECT_EQ(uint32_t(r.c.b), image.GetBlueChannel()->GetPixelValue(1, 0));
    }
}

TEST(ColourPlanes, SaturationSamplesEveryStep) {
    TDIB image;
    colour(image, 10, 10, {128, 128, 128});
    // Saturated pixels exactly on the sampled grid (columns 0, 2, .., rows
    // 0, 3, 6) and others just off it.
    put(image, 4, 3, {255, 0, 0});
    put(image, 5, 3, {0, 255, 0});
    put(image, 4, 4, {0, 255, 0});
    // Steps of 2 and 3 keep columns 0, 2, .., 8 and rows 0, 3, 6, giving 5 x 3 samples; the
    // resolutions drop by the same steps, to 36 and 24.
    const auto s = image.GetSaturation(2, 3);
    ASSERT_EQ(5u, s->GetWidth());
    ASSERT_EQ(3u, s->GetHeight());
    EXPECT_EQ(36, s->GetXResolution());
    EXPECT_EQ(24, s->GetYResolution());
    int saturated = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i) saturated += s->GetPixelValue(i, j) == 255;
    EXPECT_EQ(1, saturated);
    // Only (4, 3) lies on the grid, at sample (2, 1); the pixels at (5, 3) and (4, 4) are never
    // read.
    EXPECT_EQ(255u, s->GetPixelValue(2, 1));
    expect_error("Image too small !", [&] { image.GetSaturation(11, 1); });
}

TEST(ColourPlanes, NeedTwentyFourBits) {
    TDIB image;
    flat(image, 3, 3, 5);
    // Each channel and hue getter is checked through a member pointer against an 8-bit image.
    for (auto f : {&TDIB::GetRedChannel, &TDIB::GetGreenChannel, &TDIB::GetBlueChannel, &TDIB::GetHue,
                   &TDIB::GetHueByte})
        expect_error("This operation requires 24 bit per pixel bitmap !", [&] { (image.*f)(); });
    expect_error("This operation requires 24 bit per pixel bitmap !", [&] { image.GetSaturation(1, 1); });
}

TEST(PageType, ClassifiesByColourClusters) {
    TDIB white, text, red, ramp, tiny;
    colour(white, 100, 100, {255, 255, 255});
    colour(text, 100, 100, {250, 250, 250});
    for (int y = 10; y < 90; y += 8)
        for (int x = 10; x < 90; ++x) put(text, x, y, {10, 10, 10});
    colour(red, 40, 40, {255, 255, 255});
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) put(red, x, y, {255, 0, 0});
    ramp.New(256, 10, pf24bit, 72, 72);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 256; ++x) put(ramp, x, y, {x, x, x});
    colour(tiny, 5, 5, {255, 255, 255});
    // A plain page is empty, dark lines on near-white paper are monochrome, a red block is colour
    // and a ramp of 256 greys is greyscale.
    EXPECT_EQ(ptEmpty, white.GetPageType(5));
    EXPECT_EQ(ptMonochrome, text.GetPageType(5));
    EXPECT_EQ(ptColor, red.GetPageType(5));
    EXPECT_EQ(ptGrayscale, ramp.GetPageType(5));
    // Fewer than 200 pixels are classified as well.
    EXPECT_EQ(ptEmpty, tiny.GetPageType(5));
    // The depth decides for 1- and 8-bit images, whatever the table says.
    TDIB mono, grey8;
    mono.New(4, 4, pf1bit, 72, 72);
    grey8.New(4, 4, pf8bit, 72, 72);
    grey8.SetPaletteEntry(0, 0xFF0000);
    EXPECT_EQ(ptMonochrome, mono.GetPageType(5));
    EXPECT_EQ(ptGrayscale, grey8.GetPageType(5));
}

TEST(DropColoredInk, ChannelTestsAgainstThePaper) {
    TDIB image;
    colour(image, 3, 1, {255, 255, 255});
    put(image, 0, 0, {200, 50, 40});
    put(image, 1, 0, {200, 150, 40});
    image.DropColoredInkChannel(true, false, false, 155);
    const rgb dropped = get(image, 0, 0);
    EXPECT_EQ(dropped.r, dropped.g);
    EXPECT_EQ(dropped.r, dropped.b);
    // With the red flag and threshold 155 the reddish pixel becomes a light grey, all three
    // channels equal.
    EXPECT_GE(dropped.r, 250);
    // The second pixel, with more green, keeps its colour.
    EXPECT_EQ((rgb{200, 150, 40}), get(image, 1, 0));

    // All three flags: every pixel takes the grey of the local paper, the
    // channel maxima (10, 20, 30) weighted 0.30, 0.59, 0.11.
    TDIB all;
    colour(all, 3, 1, {10, 20, 30});
    put(all, 2, 0, {0, 0, 0});
    all.DropColoredInkChannel(true, true, true, 0);
    for (int x = 0; x < 3; ++x) {
        const rgb c = get(all, x, 0);
        EXPECT_EQ(c.r, c.b);
        // 0.30 x 10 + 0.59 x 20 + 0.11 x 30 = 18.1, stored as 18; the black pixel takes the same
        // paper grey.
        EXPECT_EQ(18, c.r);
    }
    // T 0 drops nothing else.
    TDIB none;
    colour(none, 2, 1, {255, 0, 0});
    none.DropColoredInkChannel(true, false, false, 0);
    EXPECT_EQ((rgb{255, 0, 0}), get(none, 1, 0));
}

TEST(DropColoredInk, BlueAndRedBecomeLight) {
    TDIB image;
    colour(image, 3, 1, {0, 255, 0});
    put(image, 1, 0, {255, 0, 0});
    put(image, 2, 0, {10, 10, 90});
    const TRGBQuad c = image.DropColoredInk();
    EXPECT_EQ(0, c.rgbBlue + c.rgbGreen + c.rgbRed);
    EXPECT_EQ((rgb{0, 0, 0}), get(image, 0, 0));
    EXPECT_EQ((rgb{255, 255, 255}), get(image, 1, 0));
    // Green turns black, red turns white and the bluish pixel becomes the grey of its blue level,
    // 90.
    EXPECT_EQ((rgb{90, 90, 90}), get(image, 2, 0));
    TDIB grey8;
    flat(grey8, 2, 2, 3);
    grey8.SetPaletteEntry(3, 0x0000FF);  // blue entry
    // For an 8-bit image the table entry changes to white while the pixel index stays 3.
    grey8.DropColoredInk();
    EXPECT_EQ(0xFFFFFFu, grey8.GetPaletteEntry(3) & 0xFFFFFF);
    EXPECT_EQ(3u, grey8.GetPixelValue(0, 0));
}

TEST(DropColors, BoxOfHueSaturationAndLightness) {
    TDIB image;
    colour(image, 4, 2, {255, 0, 0});
    put(image, 0, 0, {0, 0, 255});
    put(image, 1, 1, {40, 40, 40});
    // With every range 0..1 all pixels fall in the box; the last three arguments 0, 0, 1 give
    // white here, and 0, 0, 0.5 below give grey 128.
    image.DropColors(0, 1, 0, 1, 0, 1, 0, 0, 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ((rgb{255, 255, 255}), get(image, x, y));
    // Only saturated reds (hue near 0) go grey.
    colour(image, 2, 1, {255, 0, 0});
    put(image, 1, 0, {0, 0, 255});
    // Blue's hue, near 0.67, lies outside 0..0.05, so that pixel keeps its colour while the red
    // one, saturation 1, is replaced.
    image.DropColors(0, 0.05, 0.5, 1, 0, 1, 0, 0, 0.5);
    EXPECT_EQ((rgb{128, 128, 128}), get(image, 0, 0));
    EXPECT_EQ((rgb{0, 0, 255}), get(image, 1, 0));
}

TEST(AddColor, AddsAndSaturates) {
    TDIB image;
    colour(image, 2, 2, {10, 200, 250});
    image.AddColor(TRGBQuad{0, 0, 0, 0});
    EXPECT_EQ((rgb{10, 200, 250}), get(image, 1, 1));
    image.AddColor(TRGBQuad{10, 100, 255, 0});  // blue, green, red
    // Sums clip at 255: blue 250 + 10, green 200 + 100 and red 10 + 255 all exceed it.
    EXPECT_EQ((rgb{255, 255, 255}), get(image, 1, 1));
    TDIB grey8;
    flat(grey8, 2, 2, 100);
    grey8.AddColor(TRGBQuad{5, 0, 0, 0});
    // At 8 bits the blue 5 is added too: 100 + 5 = 105 is 0x69 in the low byte, while red and
    // green stay 0x64.
    EXPECT_EQ(0x646469u, grey8.GetPixelRGB(0, 0));
}

TEST(SwapRedAndBlue, TwiceRestoresAndOtherDepthsRaise) {
    TDIB image;
    image.New(5, 3, pf24bit, 72, 72);
    scramble(image, 8, 0xFFFFFF);
    const auto before = values(image);
    const rgb c = get(image, 2, 1);
    image.SwapRedAndBlue();
    // The swap exchanges only red and blue; a second swap brings back every value.
    EXPECT_EQ((rgb{c.b, c.g, c.r}), get(image, 2, 1));
    image.SwapRedAndBlue();
    EXPECT_EQ(before, values(image));
    TDIB grey8;
    flat(grey8, 3, 3, 1);
    expect_error("This operation requires 24 bit per pixel bitmap !", [&] { grey8.SwapRedAndBlue(); });
}
