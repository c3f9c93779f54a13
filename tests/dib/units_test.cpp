// The image unit's small routines: kernels, paper table, rectangles,
// integers, bit counts and the pseudo-random generator.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "anpr_dib.h"

namespace {

TEST(Units, KernelPresets) {
    struct preset_case {
        TKernelValue value;
        double columns[3][3];
    } cases[] = {
        {kvZero, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {kvSobelHorz, {{1, 2, 1}, {0, 0, 0}, {-1, -2, -1}}},
        {kvSobelVert, {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}}},
        {kvPrewittHorz, {{1, 1, 1}, {0, 0, 0}, {-1, -1, -1}}},
        {kvPrewittVert, {{-1, 0, 1}, {-1, 0, 1}, {-1, 0, 1}}},
    };
    for (const preset_case &c : cases) {
        TKernel k;
        // Values is indexed [column][row]. The preset fills columns 0 to 2 of this 4 × 3 kernel,
        // and column 3 stays zero.
        AllocateMatrix(k, 4, 3, c.value);
        ASSERT_EQ(k.Width, 4);
        ASSERT_EQ(k.Height, 3);
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row)
                EXPECT_EQ(k.Values[col][row], c.columns[col][row])
                    << int(c.value) << " " << col << "," << row;
        for (int row = 0; row < 3; ++row) EXPECT_EQ(k.Values[3][row], 0.0);
    }
}

TEST(Units, KernelFillsAndSizes) {
    TKernel k;
    AllocateMatrix(k, 5, 5, kvSobelHorz);
    double v[25];
    for (int i = 0; i < 25; ++i) v[i] = i + 1;
    // The array is read column by column: Values[col][row] = v[5 × col + row], so Values[1][0] =
    // v[5] = 6.
    Fill5x5Matrix(k, v);
    EXPECT_EQ(k.Values[0][4], 5.0);
    EXPECT_EQ(k.Values[1][0], 6.0);
    EXPECT_EQ(k.Values[4][4], 25.0);
    // The nine arguments also go column by column, so Values[1][2] is the sixth argument, 6.
    // Values[3][3] keeps v[18] = 19 from the 5 × 5 fill.
    Fill3x3Matrix(k, 1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(k.Values[1][2], 6.0);
    EXPECT_EQ(k.Values[3][3], 19.0) << "outside 3 x 3 untouched";

    TKernel moved(std::move(k));
    // A move leaves the source kernel with no columns.
    EXPECT_EQ(k.Values, nullptr);
    EXPECT_EQ(moved.Values[2][0], 7.0);
    DeallocateMatrix(moved);
    EXPECT_EQ(moved.Values, nullptr);
    EXPECT_EQ(moved.Width, 0);

    TKernel small;
    AllocateMatrix(small, 2, 2, kvZero);
    // A 2 × 2 kernel is too small for either fill.
    EXPECT_THROW(Fill3x3Matrix(small, 1, 1, 1, 1, 1, 1, 1, 1, 1), EDIBError);
    EXPECT_THROW(Fill5x5Matrix(small, v), EDIBError);
    // A Sobel preset on 2 columns is refused, and so is a negative width. Neither refusal changes
    // the kernel.
    EXPECT_THROW(AllocateMatrix(small, 2, 3, kvSobelVert), EDIBError);
    EXPECT_THROW(AllocateMatrix(small, -1, 3, kvZero), EDIBError);
    EXPECT_EQ(small.Width, 2) << "a refused size keeps the kernel";
    AllocateMatrix(small, 3, 3, kvPrewittHorz);  // frees the old columns first
    EXPECT_EQ(small.Values[2][1], -1.0);
}

TEST(Units, PaperTable) {
    size_t count = 0;
    // The table is returned and its length is written through count.
    const TPaperFormat *table = PaperFormats(count);
    ASSERT_EQ(count, 11u);
    EXPECT_STREQ(table[0].Name, "A6");
    EXPECT_STREQ(table[10].Name, "Ledger");

    double w = -1, h = -1;
    // The lowercase name is accepted, and sizes are in inches: letter is 8.5 × 11.
    EXPECT_TRUE(PaperNameToSize("letter", w, h));
    EXPECT_EQ(w, 8.5);
    EXPECT_EQ(h, 11.0);
    w = h = -1;
    // A failed lookup leaves w and h as they were.
    EXPECT_FALSE(PaperNameToSize("B5", w, h));
    EXPECT_FALSE(PaperNameToSize("A", w, h));
    EXPECT_FALSE(PaperNameToSize("A44", w, h));
    EXPECT_EQ(w, -1.0);

    std::string name = "unchanged";
    // Only the portrait size 8.27 × 11.69 matches A4.
    EXPECT_TRUE(PaperSizeToName(8.27, 11.69, name));
    EXPECT_EQ(name, "A4");
    name = "unchanged";
    EXPECT_FALSE(PaperSizeToName(11.69, 8.27, name)) << "landscape is not in the table";
    EXPECT_EQ(name, "unchanged");
}

TEST(Units, IntegersAndFormats) {
    // Width counts both edges and ignores order: |3 − 10| + 1 = 8, and the height is |2 − (−2)| +
    // 1 = 5.
    EXPECT_EQ(RectWidth(TRect{10, 0, 3, 0}), 8);
    EXPECT_EQ(RectHeight(TRect{0, -2, 0, 2}), 5);
    const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    // The width from INT32_MIN to INT32_MAX does not fit in 32 bits and is refused.
    EXPECT_THROW(RectWidth(TRect{lo, 0, hi, 0}), EDIBError);
    EXPECT_EQ(IntMax(-3, 2), 2);
    EXPECT_EQ(IntMin(-3, 2), -3);

    const std::pair<int32_t, TPixelFormat> formats[] = {
        {1, pf1bit},   {4, pf4bit},   {8, pf8bit},   {15, pf15bit}, {16, pf16bit},
        {24, pf24bit}, {32, pf32bit}, {2, pfCustom}, {0, pfCustom}, {-8, pfCustom}};
    // Only 1, 4, 8, 15, 16, 24 and 32 bits have their own format; every other count gives
    // pfCustom.
    for (const auto &f : formats) EXPECT_EQ(BitCountToPixelFormat(f.first), f.second) << f.first;
}

TEST(Units, PseudoRandom) {
    TPseudoRandomGenerator g;
    // Each step computes seed × 134775813 + 1 modulo 2^32 and returns the new seed: 0 becomes 1,
    // then 134775814.
    EXPECT_EQ(g.GetRandomSeed(), 0);
    EXPECT_EQ(g.GetRandom(), 1.0L);
    EXPECT_EQ(g.GetRandom(), 134775814.0L);

    TPseudoRandomGenerator n;
    // GetRandom(n) scales the next seed by n / 2^32, so seed 1 gives 10 × 1 / 2^32, which is 0.
    EXPECT_EQ(n.GetRandom(10), 0);
    // Seed 1 -> 134775814: 10 x 134775814 / 2^32 = 0.31...
    EXPECT_EQ(n.GetRandom(10), 0);
    n.SetRandomSeed(0x7FFFFFFF);  // the step wraps modulo 2^32
    uint64_t expect = (uint64_t(0x7FFFFFFF) * 134775813u + 1) % 4294967296u;
    EXPECT_EQ(n.GetRandom(), static_cast<long double>(expect));
    EXPECT_EQ(n.GetRandom(1000), int32_t((expect * 134775813u + 1) % 4294967296u * 1000 / 4294967296u));

    TPseudoRandomGenerator neg;  // a negative seed keeps its sign
    neg.SetRandomSeed(-1);
    // From −1 the step gives −134775813 + 1 = −134775812.
    EXPECT_EQ(neg.GetRandom(), -134775812.0L);
    EXPECT_GE(neg.GetRandom(100), 0) << "negative seeds scale through f + 1";

    TPseudoRandomGenerator big;  // any seed is safe
    // Even the largest 64-bit seed gives a value within ±2^32.
    big.SetRandomSeed(std::numeric_limits<int64_t>::max());
    long double v = big.GetRandom();
    EXPECT_LT(v, 4294967296.0L);
    EXPECT_GT(v, -4294967296.0L);
}

}  // namespace
