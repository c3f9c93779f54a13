// Crimmins speckle filter and the speckle generator.
#include <gtest/gtest.h>

#include "pixel_fixtures.h"

using namespace pixel_fixtures;

namespace {

TEST(Crimmins, LiftsADarkSpeckAndLowersABrightOne) {
    TDIB image;
    uniform_grey(image, 5, 5, 255);
    image.SetPixelValue(2, 2, 0);
    image.DespeckleCrimmins(1);
    // Every direction's passes 1-4 raise the speck by one level each: 16 in all.
    EXPECT_EQ(image.GetPixelValue(2, 2), 16u);
    // The speck's neighbours stay white.
    EXPECT_EQ(image.GetPixelValue(1, 2), 255u);

    TDIB bright;
    uniform_grey(bright, 5, 5, 10);
    bright.SetPixelValue(2, 2, 200);
    bright.DespeckleCrimmins(2);
    // Each iteration lowers the bright speck by 16, one step in each of four passes in four
    // directions: 200 - 2 × 16 = 168.
    EXPECT_EQ(bright.GetPixelValue(2, 2), 200u - 32u);
}

TEST(Crimmins, ConstantImagesAndNoIterationsStay) {
    TDIB image;
    uniform_grey(image, 4, 3, 77);
    image.DespeckleCrimmins(3);
    // An image of a single level stays as it is.
    EXPECT_EQ(levels_of(image), (std::vector<std::vector<int>>(3, std::vector<int>(4, 77))));
    TDIB speck;
    grey(speck, {{255, 0, 255}});
    speck.DespeckleCrimmins(0);
    // Zero iterations leave the speck in place.
    EXPECT_EQ(speck.GetPixelValue(1, 0), 0u);
}

// A 1 x 3 column has no horizontal neighbours and a 3 x 1 row has no vertical ones. Only one
// direction's four passes raise the speck there, so 0 becomes 4. 1-bit images raise EDIBError.
TEST(Crimmins, OnePixelWideImagesWorkOnlyVertically) {
    TDIB column;
    grey(column, {{255}, {0}, {255}});
    column.DespeckleCrimmins(1);
    EXPECT_EQ(column.GetPixelValue(0, 1), 4u);  // only the vertical direction's four raises
    TDIB row;
    grey(row, {{255, 0, 255}});
    row.DespeckleCrimmins(1);
    EXPECT_EQ(row.GetPixelValue(1, 0), 4u);  // only the horizontal direction
    TDIB mono1;
    mono(mono1, {"#."});
    EXPECT_THROW(mono1.DespeckleCrimmins(1), EDIBError);
}

TEST(Speckle, PointsStayOffTheBorderAndNeighboursInside) {
    TDIB image;
    uniform_grey(image, 6, 5, 255);
    // On the 6 x 5 page, the 200 points land only on the 4 x 3 interior.
    image.AddSpeckle(200, 0, false);
    int black = 0;
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const bool border = x == 0 || y == 0 || x == 5 || y == 4;
            if (image.GetPixelValue(x, y) == 0) {
                ++black;
                EXPECT_FALSE(border) << x << "," << y;
            }
        }
    EXPECT_EQ(black, 4 * 3);  // 200 points cover every inner pixel

    TDIB small;
    uniform_grey(small, 3, 3, 255);
    small.AddSpeckle(50, 8, true);  // diagonal neighbours of the centre only
    // With true, only the centre and its four diagonal neighbours turn black.
    EXPECT_EQ(levels_of(small), (std::vector<std::vector<int>>{{0, 255, 0}, {255, 0, 255}, {0, 255, 0}}));
    uniform_grey(small, 3, 3, 255);
    // With false, every neighbour of the centre turns black, border pixels included.
    small.AddSpeckle(50, 20, false);
    EXPECT_EQ(levels_of(small), (std::vector<std::vector<int>>(3, std::vector<int>(3, 0))));

    TDIB narrow;
    uniform_grey(narrow, 2, 5, 255);
    // A 2-pixel-wide image has no interior column and raises EDIBError.
    EXPECT_THROW(narrow.AddSpeckle(1, 1, false), EDIBError);
    uniform_grey(narrow, 5, 5, 255);
    narrow.AddSpeckle(0, 5, false);
    narrow.AddSpeckle(-3, 5, false);
    // Zero or negative counts add no points.
    EXPECT_EQ(narrow.CountBlackPixels(0, 0, 4, 4), 0);
}

}  // namespace
