// Shape measures and skeletons: edge pixels, chain codes, the outline,
// thinning and thickening.
#include <gtest/gtest.h>

#include "pixel_fixtures.h"

using namespace pixel_fixtures;

namespace {

TEST(EdgePixels, BorderOfShapesAndOfTheArea) {
    TDIB image;
    mono(image, {".......", ".###...", ".###...", ".###...", ".......", "......#"});
    EXPECT_EQ(image.CountEdgePixels({0, 0, 6, 5}), 9);  // 8 around the square's centre, 1 in the corner
    EXPECT_EQ(image.CountEdgePixels({2, 2, 2, 2}), 1);  // a 1 x 1 black area lies on its own border
    EXPECT_EQ(image.CountEdgePixels({2, 1, 3, 3}), 6);  // the cut-out's border counts
    TDIB big;
    std::vector<std::string> rows(10, "..........");
    for (int y = 2; y < 8; ++y) rows[y] = "..######..";  // 6 x 6: 20 edge pixels
    mono(big, rows);
    EXPECT_DOUBLE_EQ(big.CountEdgePixelsPercentage({0, 0, 9, 9}), 25.0);
    EXPECT_THROW(image.CountEdgePixels({3, 3, 2, 2}), EDIBError);

    TDIB g;
    grey(g, {{0, 0, 0}, {0, 0, 0}, {0, 0, 200}});  // converted to 1 bit first
    EXPECT_EQ(g.CountEdgePixels({0, 0, 2, 2}), 7);
}

TEST(ChainCodes, CountsEachLinkOnceByDirection) {
    TDIB image;
    mono(image, {".........", ".#####...", "........."});
    int32_t r0 = -1, r45 = -1, r90 = -1, r135 = -1;
    image.ChainCodesCount(r0, r45, r90, r135);
    EXPECT_EQ(r0, 4);
    EXPECT_EQ(r45, 0);
    EXPECT_EQ(r90, 0);
    EXPECT_EQ(r135, 0);
    mono(image, {".....", ".#...", "..#..", "...#.", "....."});  // a diagonal down to the right
    image.ChainCodesCount(r0, r45, r90, r135);
    EXPECT_EQ(r135, 2);
    EXPECT_EQ(r0 + r45 + r90, 0);
    mono(image,
         {".....", ".###.", ".###.", ".###.", "....."});  // the ring of a square: its centre is not outline
    image.ChainCodesCount(r0, r45, r90, r135);
    EXPECT_EQ(r0, 4);
    EXPECT_EQ(r90, 4);
    TDIB g;
    uniform_grey(g, 3, 3, 0);
    EXPECT_THROW(g.ChainCodesCount(r0, r45, r90, r135), EDIBError);
}

TEST(Outline, KeepsTheFrameWithEitherPalette) {
    const std::vector<std::string> in{"######.", "######.", "######.", "......."};
    const std::vector<std::string> out{"######.", "#....#.", "######.", "......."};
    for (bool inverted : {false, true}) {
        TDIB image;
        mono(image, in, inverted);
        image.Outline();
        EXPECT_EQ(rows_of(image), out) << inverted;
    }
    TDIB full;
    mono(full, {"###", "###", "###"});
    full.Outline();  // every pixel touches the border except the centre, which sees no white
    EXPECT_EQ(rows_of(full), (std::vector<std::string>{"###", "#.#", "###"}));
}

TEST(Thin, BarsBecomeLinesAndEmptyImagesStay) {
    TDIB image;
    std::vector<std::string> rows(7, "........................");
    for (int y = 2; y < 5; ++y) rows[y] = "..####################..";
    mono(image, rows);
    image.Thin();
    const std::vector<std::string> out = rows_of(image);
    int black_rows = 0;
    for (const std::string &r : out) black_rows += r.find('#') != std::string::npos;
    EXPECT_EQ(black_rows, 1);
    EXPECT_GE(std::count(out[3].begin(), out[3].end(), '#'), 14);

    TDIB empty;
    mono(empty, {"....", "....", "...."});
    empty.Thin();
    EXPECT_EQ(rows_of(empty), (std::vector<std::string>{"....", "....", "...."}));
}

TEST(Thin, SmallShapesAndInvertedPalettes) {
    // The first sub-step takes the L's two ends; the palette order does not matter.
    TDIB image;
    mono(image, {".....", "..##.", "..#..", "....."});
    TDIB same;
    mono(same, {".....", "..##.", "..#..", "....."}, true);
    image.Thin();
    same.Thin();
    EXPECT_EQ(rows_of(image), (std::vector<std::string>{".....", "..#..", ".....", "....."}));
    EXPECT_EQ(rows_of(same), rows_of(image));
    // A diagonal pair: the upper pixel sees only SW black (clean-up row a = 2,
    // which keeps every pixel), the lower only NE (a = 0, b = 2: kept).
    mono(image, {".....", "..#..", ".#...", "....."});
    image.Thin();
    EXPECT_EQ(rows_of(image), (std::vector<std::string>{".....", "..#..", ".#...", "....."}));
}

TEST(Thin, CleanUpRemovesRedundantPixelsLeftByTheSubSteps) {
    TDIB image;
    mono(image, {"......", ".#.##.", ".##.#.", "..###.", ".#....", "......"});
    image.Thin();
    // The sub-steps leave the ring "...##." / "..#.#." / "..###."; the clean-up
    // then removes (4, 1) (a = 5, b = 0) and, seeing that change, (4, 3) (a = 4, b = 1).
    EXPECT_EQ(rows_of(image),
              (std::vector<std::string>{"......", "...#..", "..#.#.", "..##..", ".#....", "......"}));
}

TEST(ThinSteps, MarkAndDeleteOnWorkImages) {
    TDIB work, mark;
    mono(work, {".....", ".###.", ".###.", ".###.", "....."});
    mark.New(5, 5, pf1bit, 72, 72);
    TDIB::ThinMarkFirst(work, mark);
    // First sub-step: south and east borders and the north-west corner go.
    EXPECT_EQ(mark.GetPixelValue(3, 3), 1u);
    EXPECT_EQ(mark.GetPixelValue(2, 2), 0u);
    EXPECT_EQ(mark.GetPixelValue(0, 0), 0u);  // the frame is never marked
    const int32_t deleted = TDIB::ThinDeleteMarked(work, mark);
    EXPECT_GT(deleted, 0);
    EXPECT_EQ(TDIB::ThinDeleteMarked(work, mark), 0);  // already white
    TDIB small;
    small.New(4, 5, pf1bit, 72, 72);
    EXPECT_THROW(TDIB::ThinMarkSecond(work, small), EDIBError);
}

TEST(Thick, SquaresCutAtTheBorder) {
    TDIB image;
    mono(image, {"#....", ".....", "...#."});
    TDIB copy;
    mono(copy, {"#....", ".....", "...#."});
    copy.Thick(0);
    EXPECT_EQ(rows_of(copy), rows_of(image));
    image.Thick(1);
    EXPECT_EQ(rows_of(image), (std::vector<std::string>{"##...", "#####", "..###"}));
    TDIB inverted;
    mono(inverted, {".....", "..#..", "....."}, true);
    inverted.Thick(1000);
    EXPECT_EQ(rows_of(inverted), (std::vector<std::string>(3, "#####")));
    EXPECT_THROW(image.Thick(-1), EDIBError);
    TDIB empty;
    mono(empty, {"...", "..."});
    empty.Thick(2);
    EXPECT_EQ(rows_of(empty), (std::vector<std::string>{"...", "..."}));
}

}  // namespace
