// Registration of one image on another: by exclusive or of 1-bit rows, by
// projection profiles and by mean absolute difference of 8-bit pixels.
#include <gtest/gtest.h>

#include <cstdint>

#include "drawn_images.h"

namespace {

using analysis_test::draw_grey;
using analysis_test::draw_mono_fn;

// A fixed irregular pattern, so each placement of a piece is unique.
bool speckle(int32_t x, int32_t y) {
    uint32_t v = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return ((v >> 15) & 3) == 0;
}

// The part of the pattern at (x0, y0) of the size.
void piece(TDIB &image, int32_t w, int32_t h, int32_t x0, int32_t y0) {
    draw_mono_fn(image, w, h, [&](int32_t x, int32_t y) { return speckle(x + x0, y + y0); });
}

TEST(OffsetXor, SlidesAPieceToWhereItCameFrom) {
    struct Case {
        int32_t ws, hs, wt, ht, x0, y0;
    } cases[] = {
        {20, 20, 10, 10, 4, 7}, {20, 20, 10, 10, 10, 10},  // the last place
        {23, 17, 11, 9, 5, 3},                             // rows that do not end on a byte
        {20, 20, 20, 10, 0, 6},                            // as wide as the image
        {40, 9, 13, 9, 19, 0},                             // as high as the image
    };
    for (const Case &c : cases) {
        TDIB self, target;
        piece(self, c.ws, c.hs, 0, 0);
        piece(target, c.wt, c.ht, c.x0, c.y0);
        TPoint p = self.FindOffsetXor(target, 0, 0);
        EXPECT_EQ(p.X, c.x0) << c.ws << "x" << c.hs << " / " << c.wt << "x" << c.ht;
        EXPECT_EQ(p.Y, c.y0) << c.ws << "x" << c.hs << " / " << c.wt << "x" << c.ht;
    }
}

TEST(OffsetXor, ShiftsAnImageOfTheSameSize) {
    TDIB self, white;
    piece(self, 21, 12, 0, 0);
    EXPECT_EQ(self.FindOffsetXor(self, 0, 0).X, 0);
    EXPECT_EQ(self.FindOffsetXor(self, 8, 8).Y, 0);

    // Target: self moved 3 right and 2 up, white coming in.
    TDIB moved;
    draw_mono_fn(moved, 21, 12, [](int32_t x, int32_t y) {
        int32_t sx = x - 3, sy = y + 2;
        return sx >= 0 && sy < 12 && speckle(sx, sy);
    });
    TPoint p = self.FindOffsetXor(moved, 10, 10);
    EXPECT_EQ(p.X, 3);
    EXPECT_EQ(p.Y, -2);

    // Every shift of a white page agrees fully; the last one scanned wins.
    draw_mono_fn(white, 16, 9, [](int32_t, int32_t) { return false; });
    p = white.FindOffsetXor(white, 4, 6);
    EXPECT_EQ(p.X, 2);
    EXPECT_EQ(p.Y, 3);
    // Ranges far past the image are held to it (and finish at once).
    p = white.FindOffsetXor(white, 2000000000, 2000000000);
    EXPECT_EQ(p.X, 16);
    EXPECT_EQ(p.Y, 9);
}

TEST(OffsetXor, OtherSizesAndDepths) {
    TDIB self, larger, grey;
    piece(self, 10, 10, 0, 0);
    piece(larger, 12, 8, 0, 0);  // wider, not higher
    TPoint p = self.FindOffsetXor(larger, 4, 4);
    EXPECT_EQ(p.X, 0);
    EXPECT_EQ(p.Y, 0);
    draw_grey(grey, {{0, 1}, {2, 3}});
    for (auto call : {+[](TDIB &a, TDIB &b) { a.FindOffsetXor(b, 0, 0); },
                      +[](TDIB &a, TDIB &b) { b.FindOffsetXor(a, 0, 0); },
                      +[](TDIB &a, TDIB &b) { b.FindOffsetProjections(a, 0, 0, 1, 1); }}) {
        try {
            call(self, grey);
            ADD_FAILURE();
        } catch (const EDIBError &e) {
            EXPECT_STREQ(e.what(), "This operation requires 1 bit per pixel bitmap !");
        }
    }
}

TEST(OffsetProjections, AnswersPixelsWhateverTheSteps) {
    // A 5 x 4 block at (20, 12) of a 40 x 30 page; the target is the part
    // at (12, 8) of 20 x 15, holding the whole block.
    auto block = [](int32_t x, int32_t y) { return x >= 20 && x < 25 && y >= 12 && y < 16; };
    TDIB self, target;
    draw_mono_fn(self, 40, 30, block);
    draw_mono_fn(target, 20, 15, [&](int32_t x, int32_t y) { return block(x + 12, y + 8); });
    for (double step : {1.0, 2.0}) {
        TPoint p = self.FindOffsetProjections(target, 0, 0, step, step);
        EXPECT_EQ(p.X, 12) << step;
        EXPECT_EQ(p.Y, 8) << step;
    }
}

TEST(CorrelationOffset, FindsTheShiftOfAGreyPicture) {
    auto level = [](int32_t x, int32_t y) { return (x * 37 + y * 91 + x * y * 13) % 256; };
    std::vector<std::vector<int>> big(6, std::vector<int>(8)), part(4, std::vector<int>(5));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) big[y][x] = level(x, y);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) part[y][x] = level(x + 2, y + 1);
    TDIB self, target;
    draw_grey(self, big);
    draw_grey(target, part);
    int32_t coefficient = -1;
    TPoint p = self.FindCorrelationOffset(target, 6, 4, coefficient);
    EXPECT_EQ(p.X, 2);
    EXPECT_EQ(p.Y, 1);
    EXPECT_EQ(coefficient, 100);

    p = self.FindCorrelationOffset(self, 0, 0, coefficient);
    EXPECT_EQ(p.X, 0);
    EXPECT_EQ(coefficient, 100);

    // Black against white everywhere: coefficient 0.
    TDIB black, white;
    draw_grey(black, {{0, 0}, {0, 0}});
    draw_grey(white, {{255, 255}, {255, 255}});
    black.FindCorrelationOffset(white, 0, 0, coefficient);
    EXPECT_EQ(coefficient, 0);

    // No shift to try (a negative range): (0, 0) and coefficient 0.
    coefficient = -1;
    p = self.FindCorrelationOffset(target, -4, -4, coefficient);
    EXPECT_EQ(p.X, 0);
    EXPECT_EQ(p.Y, 0);
    EXPECT_EQ(coefficient, 0);
    // Ranges far past the images only visit overlapping shifts.
    p = self.FindCorrelationOffset(target, 2000000000, 2000000000, coefficient);
    EXPECT_EQ(p.X, 2);
    EXPECT_EQ(p.Y, 1);

    TDIB mono;
    draw_mono_fn(mono, 8, 6, speckle);
    try {
        self.FindCorrelationOffset(mono, 2, 2, coefficient);
        FAIL();
    } catch (const EDIBError &e) {
        EXPECT_STREQ(e.what(), "This operation requires 8 bit per pixel bitmap !");
    }
}

}  // namespace
