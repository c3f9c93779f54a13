// Sobel edge maps, edge tests, border expansion and difference measures.
#include "processing_fixtures.h"

using namespace proctest;

namespace {

// Builds a 6-wide, 3-tall grey picture in row-major order with the left three columns at one level
// and the right three at the other, so the step falls between x = 2 and x = 3; columns_step(0,
// 255) gives each row 0 0 0 255 255 255.
std::vector<int> columns_step(int left, int right) {
    std::vector<int> px;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) px.push_back(x < 3 ? left : right);
    return px;
}
// Builds a 3-wide, 6-tall picture with the same kind of step between rows 2 and 3, for the
// vertical direction.
std::vector<int> rows_step(int top, int bottom) {
    std::vector<int> px;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 3; ++x) px.push_back(y < 3 ? top : bottom);
    return px;
}

}  // namespace

// Each case reads the last pixel before the step (x = 2 or y = 2), where the 3x3 window straddles
// it. The four full-strength steps must saturate the magnitude at 255 and give direction codes 0,
// 128, 64 and 192, a quarter turn apart when a full turn spans 256 codes.
TEST(Sobel, DirectionsOfSteps) {
    struct step {
        const char *name;
        int width;
        std::vector<int> pixels;
        int x, y, direction;
    };
    const std::vector<step> cases = {
        {"dark left", 6, columns_step(0, 255), 2, 1, 0},
        {"dark right", 6, columns_step(255, 0), 2, 1, 128},
        {"dark top", 3, rows_step(0, 255), 1, 2, 64},
        {"dark bottom", 3, rows_step(255, 0), 1, 2, 192},
    };
    for (const auto &c : cases) {
        // The three target images are created beforehand at the source size and 8 bits, because
        // Sobel rejects targets of another size or depth (see ChecksTargets).
        TDIB image, mag, ang, pse;
        grey(image, c.width, c.pixels);
        const int w = int(image.GetWidth()), h = int(image.GetHeight());
        mag.New(w, h, pf8bit, 72, 72);
        ang.New(w, h, pf8bit, 72, 72);
        pse.New(w, h, pf8bit, 72, 72);
        image.Sobel(mag, &ang, &pse);
        EXPECT_EQ(255u, mag.GetPixelValue(c.x, c.y)) << c.name;
        EXPECT_EQ(uint32_t(c.direction), ang.GetPixelValue(c.x, c.y)) << c.name;
        // The pseudo value lies in the top magnitude band.
        EXPECT_GE(pse.GetPixelValue(c.x, c.y), 192u) << c.name;
    }
}

// The boundary runs where x + y = 5, so pixel (2, 3) is the first light pixel on it and sees equal
// horizontal and vertical gradients.
TEST(Sobel, DiagonalAndFlatImages) {
    // A diagonal edge, dark to the upper left.
    std::vector<int> px;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) px.push_back(x + y < 5 ? 0 : 200);
    TDIB image, mag, ang, pse;
    grey(image, 6, px);
    mag.New(6, 6, pf8bit, 72, 72);
    ang.New(6, 6, pf8bit, 72, 72);
    pse.New(6, 6, pf8bit, 72, 72);
    image.Sobel(mag, &ang, &pse);
    // Gx = Gy: the code of 45 degrees, 63 - T[256].
    EXPECT_EQ(31u, ang.GetPixelValue(2, 3));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // Every pseudo value sits in the band of its magnitude class.
            const int m = int(mag.GetPixelValue(x, y)), p = int(pse.GetPixelValue(x, y));
            // c is the largest class in 0..7 with 4(c+1)^2 <= m. For m = 20, c goes 0 -> 1 (4 <=
            // 20) -> 2 (16 <= 20) and stops at 36, so the band is 16..35. For m = 255, c reaches
            // the cap 7, band 192..251.
            int c = 0;
            while (c < 7 && 4 * (c + 1) * (c + 1) <= m) ++c;
            // Each band starts at 4c^2 and is 8c + 4 wide, so it ends where the next class
            // threshold 4(c+1)^2 begins, and the bands tile 0..251 without gaps.
            const int start[8] = {0, 4, 16, 36, 64, 100, 144, 192},
                      width[8] = {4, 12, 20, 28, 36, 44, 52, 60};
            EXPECT_GE(p, start[c]);
            EXPECT_LT(p, start[c] + width[c]);
        }
    // With no gradient anywhere, every magnitude and angle must be 0. The targets are first filled
    // with 7 to prove that Sobel writes every pixel, borders included, and the pseudo target may
    // be null.
    flat(image, 5, 4, 99);
    mag.New(5, 4, pf8bit, 72, 72);
    ang.New(5, 4, pf8bit, 72, 72);
    mag.FillAll(7);
    ang.FillAll(7);
    image.Sobel(mag, &ang, nullptr);
    EXPECT_EQ(std::vector<int>(20, 0), values(mag));
    EXPECT_EQ(std::vector<int>(20, 0), values(ang));
}

// Three mismatches must each be rejected: a target of the wrong size, a magnitude target that is
// not 8-bit, and an angle target that is not 8-bit.
TEST(Sobel, ChecksTargets) {
    TDIB image, small, colour;
    flat(image, 5, 4, 1);
    small.New(4, 4, pf8bit, 72, 72);
    colour.New(5, 4, pf24bit, 72, 72);
    expect_error("This operation requires same size bitmaps !",
                 [&] { image.Sobel(small, nullptr, nullptr); });
    expect_error("This operation requires 8 bit per pixel bitmap !",
                 [&] { image.Sobel(colour, nullptr, nullptr); });
    TDIB mag;
    mag.New(5, 4, pf8bit, 72, 72);
    expect_error("This operation requires 8 bit per pixel bitmap !",
                 [&] { image.Sobel(mag, &colour, nullptr); });
}

// A single black pixel sits in the middle of white. Frame pixels count as edges, and so do the
// black pixel and its left neighbour (1, 2). The diagonal neighbour (1, 1) does not, so touching
// only at a corner is not enough. An x equal to the width must throw.
TEST(IsEdge, FrameAndColourChanges) {
    TDIB image;
    mono(image, {".....", ".....", "..#..", ".....", "....."});
    EXPECT_TRUE(image.IsEdge(0, 0));
    EXPECT_TRUE(image.IsEdge(4, 2));
    EXPECT_TRUE(image.IsEdge(2, 4));
    EXPECT_TRUE(image.IsEdge(2, 2));
    EXPECT_TRUE(image.IsEdge(1, 2));
    EXPECT_FALSE(image.IsEdge(1, 1));
    expect_error("Pixel or colour index out of range !", [&] { image.IsEdge(5, 0); });
}

// Each mode pads the 3x3 image 1..9 by depth 1, giving 5x5. Mode (0, 1) repeats the edge pixel, so
// the top row is 1 1 2 3 3. Mode (0, 0) mirrors without repeating the edge, so row -1 copies row 1
// and reads 5 4 5 6 5. A zero argument of -255 fills the border with 255.
TEST(ExpandEdge, ConstantAndReflectedBorders) {
    TDIB image;
    grey(image, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    struct mode {
        int zero, even, depth;
        std::vector<int> expected;
    };
    const std::vector<mode> cases = {
        {0, 1, 1, {1, 1, 2, 3, 3, 1, 1, 2, 3, 3, 4, 4, 5, 6, 6, 7, 7, 8, 9, 9, 7, 7, 8, 9, 9}},
        {0, 0, 1, {5, 4, 5, 6, 5, 2, 1, 2, 3, 2, 5, 4, 5, 6, 5, 8, 7, 8, 9, 8, 5, 4, 5, 6, 5}},
        {-255, 0, 1, {255, 255, 255, 255, 255, 255, 1,   2,   3,   255, 255, 4,  5,
                      6,   255, 255, 7,   8,   9,   255, 255, 255, 255, 255, 255}},
    };
    for (const auto &c : cases) {
        const auto e = image.ExpandEdge(c.zero, c.even, c.depth);
        EXPECT_EQ(c.expected, values(*e)) << c.zero << "," << c.even;
    }
    // With zero = 1 and depth 2 the picture is 3 + 2 x 2 = 7 wide. The border reads 0, and the
    // original centre 5 moves to (3, 3).
    const auto black = image.ExpandEdge(1, 0, 2);
    ASSERT_EQ(7u, black->GetWidth());
    EXPECT_EQ(0u, black->GetPixelValue(0, 6));
    EXPECT_EQ(5u, black->GetPixelValue(3, 3));
    // Depths beyond the image fold the mirror again.
    const auto deep = image.ExpandEdge(0, 0, 5);
    EXPECT_EQ(13u, deep->GetWidth());
    EXPECT_EQ(image.GetPixelValue(1, 1), deep->GetPixelValue(0, 0));
    expect_error("Invalid argument !", [&] { image.ExpandEdge(0, 0, -1); });
}

// A flat image has no activity anywhere. Across the 10 -> 200 step, the column just before the
// step reaches the 255 cap, while column 0, away from the step, stays at 0.
TEST(Activity, FlatImageHasNone) {
    TDIB image;
    flat(image, 6, 5, 120);
    EXPECT_EQ(std::vector<int>(30, 0), values(*image.Activity()));
    grey(image, 6, columns_step(10, 200));
    const auto a = image.Activity();
    EXPECT_EQ(255u, a->GetPixelValue(2, 1));
    EXPECT_EQ(0u, a->GetPixelValue(0, 1));
}

// A flat region maps to 128 whatever its level, here 90, so the filter outputs a difference offset
// by 128. The second picture checks that a large negative difference is clamped to the byte range.
TEST(MyFilter, ReliefLimitedToBytes) {
    TDIB image;
    flat(image, 4, 3, 90);
    image.MyFilter();
    EXPECT_EQ(128u, image.GetPixelValue(0, 0));
    // A steep dark-to-light edge stays dark instead of wrapping to light.
    grey(image, 4, {0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255});
    image.MyFilter();
    EXPECT_EQ(64u, image.GetPixelValue(0, 0));
    EXPECT_EQ(128u, image.GetPixelValue(1, 0));
}

// Comparing an image with itself must give exactly 100. The million-pixel case makes the bound N x
// 123^2 about 1.5e10, past 2^32, so the sums must not be 32-bit. The expected result is 100 -
// 25/15129 x 100, about 99.835.
TEST(GraySimilarity, SelfAndLargeImages) {
    TDIB image;
    image.New(40, 30, pf8bit, 72, 72);
    scramble(image, 2, 255);
    EXPECT_DOUBLE_EQ(100.0, image.GraySimilarity(image));
    // A million pixels: differences 118 on the left half, 128 on the
    // right; mean 123, variance N x 25, bound N x 123^2.
    TDIB a, t;
    flat(a, 1000, 1000, 0);
    flat(t, 1000, 1000, 0);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 500; ++x) t.SetPixelValue(x, y, 10);
    EXPECT_NEAR(100.0 - 25.0 / (123.0 * 123.0) * 100.0, a.GraySimilarity(t), 1e-9);
    TDIB small;
    flat(small, 10, 10, 0);
    expect_error("This operation requires same size bitmaps !", [&] { image.GraySimilarity(small); });
}
