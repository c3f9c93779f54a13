// Salt and pepper removal, neighbour readers, erosion and dilation, block
// reduction and centroid.
#include "processing_fixtures.h"

using namespace proctest;

namespace {

// The same picture with white first in the colour table.
void mono_swapped(TDIB &image, const std::vector<std::string> &rows) {
    mono(image, rows);
    // Swapping the table and then inverting every index leaves each pixel looking the same, so a
    // test run over both orders sees one picture stored two ways.
    image.SetPaletteEntry(0, 0xFFFFFF);
    image.SetPaletteEntry(1, 0x000000);
    for (int32_t y = 0; y < int32_t(image.GetHeight()); ++y)
        for (int32_t x = 0; x < int32_t(image.GetWidth()); ++x)
            image.SetPixelValue(x, y, 1 - image.GetPixelValue(x, y));
}

}  // namespace

TEST(RemoveSalt, FillsLoneWhitePixelsOnly) {
    const std::vector<std::string> in = {"######", "#.####", "######", "###..#", "######"};
    // Only the white pixel at (1, 1) is filled; the two white pixels on row 3 stay, each having a
    // white neighbour.
    const std::vector<std::string> out = {"######", "######", "######", "###..#", "######"};
    // Both table orders must give the same rows, so the result has to follow the colours in the
    // table, not which index is 0.
    for (bool swapped : {false, true}) {
        TDIB image;
        swapped ? mono_swapped(image, in) : mono(image, in);
        image.RemoveSalt();
        EXPECT_EQ(out, mono_rows(image)) << swapped;
    }
    TDIB pepper;
    mono(pepper, {"......", ".#....", "......", "...##.", "#....."});
    pepper.RemovePepper();
    // The pair on row 3 stays, and so does the lone black pixel in the bottom-left corner on the
    // image edge.
    EXPECT_EQ((std::vector<std::string>{"......", "......", "......", "...##.", "#....."}),
              mono_rows(pepper));
    TDIB grey8;
    flat(grey8, 3, 3, 0);
    expect_error("This operation requires 1 bit per pixel bitmap !", [&] { grey8.RemoveSalt(); });
}

TEST(RemoveSaltAndPepper, FlipsIsolatedPixels) {
    struct row {
        int min_low;
        std::vector<std::string> before, after;
        int count;
    };
    // Each case gives the min_low argument, the rows before and after, and the number of flipped
    // pixels the call returns.
    const std::vector<row> cases = {
        // Fully isolated: flipped.
        {0, {".....", ".....", "..#..", ".....", "....."}, {".....", ".....", ".....", ".....", "....."}, 1},
        // One equal diagonal neighbour: kept at 0, flipped at 1.
        {0, {".....", ".#...", "..#..", ".....", "....."}, {".....", ".#...", "..#..", ".....", "....."}, 0},
        {1, {".....", ".....", "..#..", "...#.", "....."}, {".....", ".....", ".....", ".....", "....."}, 2},
        // Next to the frame the real neighbours decide.
        {0, {".....", ".#...", ".....", ".....", "....."}, {".....", ".....", ".....", ".....", "....."}, 1},
        {0, {"#####", "#.###", "#####", "#####", "#####"}, {"#####", "#####", "#####", "#####", "#####"}, 1},
    };
    for (const auto &c : cases) {
        TDIB image;
        mono(image, c.before);
        // In the third case both diagonal pixels flip at min_low 1, so the count is 2.
        EXPECT_EQ(c.count, image.RemoveSaltAndPepper(c.min_low));
        EXPECT_EQ(c.after, mono_rows(image));
    }
    TDIB grey8;
    flat(grey8, 3, 3, 0);
    expect_error("This operation requires 1 bit per pixel bitmap !", [&] { grey8.RemoveSaltAndPepper(0); });
}

TEST(Neighbours, WhiteOutsideTheImage) {
    TDIB image;
    mono(image, {"#.", "##"});
    // Values are indices, 0 for '#' and 1 for '.': the west of (1, 0) is the black (0, 0), while
    // any place off the image reads 1.
    EXPECT_EQ(1, image.GetWest(0, 0));
    EXPECT_EQ(0, image.GetWest(1, 0));
    EXPECT_EQ(1, image.GetEast(1, 1));
    EXPECT_EQ(1, image.GetEast(0, 0));
    EXPECT_EQ(1, image.GetNorth(0, 0));
    EXPECT_EQ(0, image.GetSouth(0, 0));
    EXPECT_EQ(1, image.GetSouth(0, 1));
    EXPECT_EQ(1, image.GetNorth(7, 9));
}

TEST(ErodeDilate, FourNeighbourSteps) {
    const std::vector<std::string> square = {".......", ".......", "..###..", "..###..",
                                             "..###..", ".......", "......."};
    const std::vector<std::string> centre = {".......", ".......", ".......", "...#...",
                                             ".......", ".......", "......."};
    const std::vector<std::string> plus = {".......", ".......", "...#...", "..###..",
                                           "...#...", ".......", "......."};
    for (bool swapped : {false, true}) {
        TDIB image;
        swapped ? mono_swapped(image, square) : mono(image, square);
        // Erode returns a new image; only the centre of the 3x3 square has black on all four
        // sides, so it alone stays.
        const auto eroded = image.Erode();
        EXPECT_EQ(centre, mono_rows(*eroded)) << swapped;
        // The new image keeps the receiver's colour table.
        EXPECT_EQ(image.GetPaletteEntry(0), eroded->GetPaletteEntry(0));
        TDIB dot;
        swapped ? mono_swapped(dot, centre) : mono(dot, centre);
        // Growing along four directions turns the single dot into a plus, not a filled 3x3 square.
        EXPECT_EQ(plus, mono_rows(*dot.Dilate())) << swapped;
    }
    TDIB border;
    mono(border, {"##.", "##.", "..."});
    // Each pixel of the corner block has a white or off-image neighbour, so the whole block goes.
    EXPECT_EQ((std::vector<std::string>{"...", "...", "..."}), mono_rows(*border.Erode()));
}

TEST(ReduceDark, MarksBlocksHoldingDarkPixels) {
    std::vector<std::string> rows(20, std::string(20, '.'));
    rows[2][9] = '#';   // block (1, 0)
    rows[3][17] = '#';  // right of the last whole block: not looked at
    rows[17][1] = '#';  // below the last whole block
    for (bool swapped : {false, true}) {
        TDIB image;
        swapped ? mono_swapped(image, rows) : mono(image, rows);
        image.SetXResolution(300);
        image.SetYResolution(200);
        const auto r = image.ReduceDark(8, 8);
        // 20 / 8 gives two whole blocks each way, so rows and columns 16..19 are dropped and their
        // dark pixels leave no mark.
        EXPECT_EQ((std::vector<std::string>{".#", ".."}), mono_rows(*r)) << swapped;
        // Resolutions are divided by the block size: 300 / 8 = 37.5 is reported as 38 and 200 / 8
        // = 25.
        EXPECT_EQ(38, r->GetXResolution());
        EXPECT_EQ(25, r->GetYResolution());
    }
    TDIB image;
    mono(image, rows);
    // A zero block size is rejected, and a block of 21 is wider than the 20-pixel image.
    expect_error("Invalid argument !", [&] { image.ReduceDark(0, 8); });
    expect_error("Image too small !", [&] { image.ReduceDark(21, 8); });
}

TEST(CalcCentroid, InkWeightedCentre) {
    TDIB white;
    mono(white, {".....", ".....", "....."});
    EXPECT_EQ(2, white.CalcCentroid().X);
    EXPECT_EQ(1, white.CalcCentroid().Y);
    TDIB ink;
    mono(ink, {"......", "....##", "....##"});
    // Ink covers columns 4..5 and rows 1..2; their means 4.5 and 1.5 come back as 4 and 1.
    EXPECT_EQ(4, ink.CalcCentroid().X);
    EXPECT_EQ(1, ink.CalcCentroid().Y);
    // 8 bits: white still weighs 1, so one black pixel pulls, not decides.
    TDIB g;
    std::vector<int> px(100, 255);
    // Index 9 is column 9 of row 0, the top-right pixel, so the centre moves right of and above
    // the middle 4.5, 4.5 without reaching the corner.
    px[9] = 0;
    grey(g, 10, px);
    const TPoint p = g.CalcCentroid();
    EXPECT_GT(p.X, 4);
    EXPECT_LT(p.X, 9);
    EXPECT_LT(p.Y, 4);
}
