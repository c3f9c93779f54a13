// Projection profiles, their moments, their matching and the geometric
// moment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "drawn_images.h"

namespace {

using analysis_test::draw_grey;
using analysis_test::draw_mono;

// Reads the whole block as 8-byte entries; the entry count is the block size divided by 8.
std::vector<int64_t> block_values(ANPR_HGLOBAL h) {
    const size_t size = anpr_global_size(h);
    const int64_t *p = static_cast<const int64_t *>(anpr_global_lock(h));
    std::vector<int64_t> v(p, p + size / 8);
    anpr_global_unlock(h);
    return v;
}

// An empty vector gives a zero-size block that is never locked or written.
ANPR_HGLOBAL block_of(const std::vector<int64_t> &v) {
    ANPR_HGLOBAL h = anpr_global_alloc(ANPR_GMEM_MOVEABLE, v.size() * 8);
    if (!v.empty()) std::memcpy(anpr_global_lock(h), v.data(), v.size() * 8);
    if (!v.empty()) anpr_global_unlock(h);
    return h;
}

// Frees the blocks a test made.
struct blocks {
    std::vector<ANPR_HGLOBAL> held;
    // emplace_back returns the stored handle, so add can wrap an allocation inside a larger
    // expression and still register it for freeing.
    ANPR_HGLOBAL add(ANPR_HGLOBAL h) { return held.emplace_back(h); }
    ~blocks() {
        for (ANPR_HGLOBAL h : held) anpr_global_free(h);
    }
};

// 11 pixels wide, so the last byte of each row has padding bits.
const std::vector<std::string> page = {
    "#..........",  //
    "##.......##",  //
    "...........",  //
    "###########",  //
};

// The profiles count black pixels per row and per column. Rows are 11 pixels wide, so the second
// byte of each row holds three pixels in its top bits and five padding bits below them.
TEST(Profiles, MonoRowsAndColumnsCountBlack) {
    TDIB image;
    draw_mono(image, page);
    // Padding bits set to 1 (white) and to 0 (black) must not count.
    for (uint8_t pad : {uint8_t(0x1F), uint8_t(0x00)}) {
        for (int32_t y = 0; y < 4; ++y)
            image.LineBits()[y][1] = uint8_t((image.LineBits()[y][1] & 0xE0) | pad);
        std::vector<int64_t> rows(4), cumulative(4);
        // The return value is the number of entries written, one per row at step 1.
        EXPECT_EQ(image.CalcHorzProjectionsIntoBuffer(1, false, rows.data(), rows.size()), 4);
        EXPECT_EQ(rows, (std::vector<int64_t>{1, 4, 0, 11}));
        image.CalcHorzProjectionsIntoBuffer(1, true, cumulative.data(), cumulative.size());
        // With the cumulative flag set, each entry holds the running total of the row counts: 1, 1
        // + 4, 5 + 0, 5 + 11.
        EXPECT_EQ(cumulative, (std::vector<int64_t>{1, 5, 5, 16}));
    }
    std::vector<int64_t> cols(11);
    image.CalcVertProjectionsIntoBuffer(1, false, cols.data(), cols.size());
    EXPECT_EQ(cols, (std::vector<int64_t>{3, 2, 1, 1, 1, 1, 1, 1, 1, 2, 2}));
    // Step 2 samples columns 0, 2, 4, ...: round(11 / 2) = 6 entries.
    std::vector<int64_t> sampled(6);
    EXPECT_EQ(image.CalcVertProjectionsIntoBuffer(2, false, sampled.data(), sampled.size()), 6);
    EXPECT_EQ(sampled, (std::vector<int64_t>{3, 1, 1, 1, 1, 2}));

    // Black at index 1 counts the set bits.
    TDIB inverted;
    draw_mono(inverted, page);
    // With the palette swapped, black sits at index 1, so the set bits are counted and each row
    // gives its former white count: 11 - 1 = 10, 11 - 4 = 7.
    inverted.SetPaletteEntry(0, 0xFFFFFF);
    inverted.SetPaletteEntry(1, 0x000000);
    std::vector<int64_t> white_rows(4);
    inverted.CalcHorzProjectionsIntoBuffer(1, false, white_rows.data(), 4);
    EXPECT_EQ(white_rows, (std::vector<int64_t>{10, 7, 11, 0}));
}

// On 8-bit images each pixel adds its darkness, 255 minus its level, so row 0 is 255 + 0 + 155.
TEST(Profiles, GreyDarknessAndSteps) {
    TDIB image;
    draw_grey(image, {{0, 255, 100}, {255, 255, 255}, {10, 20, 30}});
    std::vector<int64_t> rows(3);
    image.CalcHorzProjectionsIntoBuffer(1, false, rows.data(), 3);
    EXPECT_EQ(rows, (std::vector<int64_t>{255 + 0 + 155, 0, 245 + 235 + 225}));
    // A step below one pixel samples rows again and never past the last:
    // round(3 / 0.4) = 8 entries on rows 0, 0, 1, 1, 2, 2, 2, 3 -> 2.
    std::vector<int64_t> fine(8);
    EXPECT_EQ(image.CalcHorzProjectionsIntoBuffer(0.4, false, fine.data(), fine.size()), 8);
    EXPECT_EQ(fine, (std::vector<int64_t>{410, 410, 0, 0, 705, 705, 705, 705}));

    // Steps that are zero, negative, not a number, infinite or far too small are all rejected with
    // ERangeError.
    for (double step : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), 1e-12})
        EXPECT_THROW(image.CalcHorzProjections(step, false), ERangeError) << step;
    // A buffer shorter than the number of columns is rejected, and so is a null buffer.
    EXPECT_THROW(image.CalcVertProjectionsIntoBuffer(1, false, rows.data(), 2), ERangeError);
    EXPECT_THROW(image.CalcVertProjectionsIntoBuffer(1, false, nullptr, 3), ERangeError);
}

TEST(Profiles, BlocksHoldTheEntries) {
    TDIB image;
    draw_mono(image, page);
    blocks b;
    ANPR_HGLOBAL horz = nullptr, vert = nullptr;
    // The horizontal profile uses step 1 and the vertical one step 2, both cumulative: the sampled
    // columns 3, 1, 1, 1, 1, 2 add up to 3, 4, 5, 6, 7, 9.
    image.CalcProjections(horz, vert, 1, 2, true);
    b.add(horz);
    b.add(vert);
    // Four rows times 8 bytes per entry.
    EXPECT_EQ(anpr_global_size(horz), 4u * 8);
    EXPECT_EQ(block_values(horz), (std::vector<int64_t>{1, 5, 5, 16}));
    EXPECT_EQ(block_values(vert), (std::vector<int64_t>{3, 4, 5, 6, 7, 9}));
    // A failing second profile leaves no block behind.
    ANPR_HGLOBAL h2 = nullptr, v2 = nullptr;
    // The vertical step of 0 fails; the check that h2 is still null shows that no horizontal block
    // is handed back either.
    EXPECT_THROW(image.CalcProjections(h2, v2, 1, 0, false), ERangeError);
    EXPECT_EQ(h2, nullptr);

    // Other depths give a profile of zeros.
    TDIB colour;
    // A 24-bit image gives one zero entry per row.
    colour.New(3, 2, pf24bit, 72, 72);
    colour.FillAll(0x40);
    EXPECT_EQ(block_values(b.add(colour.CalcHorzProjections(1, false))), (std::vector<int64_t>{0, 0}));
}

// Each profile is treated as a distribution over its indices. For {3, 1} the mean is 0.25 and the
// variance is 0.75 * 0.0625 + 0.25 * 0.5625 = 0.1875. Empty and all-zero profiles give zero for
// all three moments.
TEST(Profiles, MomentsOfABlock) {
    blocks b;
    struct Case {
        std::vector<int64_t> profile;
        long double variance, m3, m4;
    } cases[] = {
        {{0, 1, 0}, 0, 0, 0},
        {{1, 0, 1}, 1, 0, 1},
        {{}, 0, 0, 0},
        {{0, 0, 0}, 0, 0, 0},
        {{3, 1}, 0.1875L, 0.09375L, 0.08203125L},  // mean 0.25
        // 8-bit and cumulative profiles pass 2^31 in total without wrapping.
        {{3000000000LL, 0, 3000000000LL}, 1, 0, 1},
    };
    for (const Case &c : cases) {
        long double v = -1, m3 = -1, m4 = -1;
        CalcolaMomentsProiezione(b.add(block_of(c.profile)), v, m3, m4);
        EXPECT_NEAR(double(v), double(c.variance), 1e-12);
        EXPECT_NEAR(double(m3), double(c.m3), 1e-12);
        EXPECT_NEAR(double(m4), double(c.m4), 1e-12);
    }
    long double v, m3, m4;
    // A handle that does not name a block is rejected with EDIBError.
    EXPECT_THROW(CalcolaMomentsProiezione(reinterpret_cast<ANPR_HGLOBAL>(uintptr_t(12345)), v, m3, m4),
                 EDIBError);
}

// A profile with a bump of `height` over [from, from + width).
std::vector<int64_t> bump(size_t n, size_t from, size_t width, int64_t height = 4) {
    std::vector<int64_t> v(n, 0);
    for (size_t k = from; k < from + width && k < n; ++k) v[k] = height;
    return v;
}

std::vector<int64_t> two_bumps(size_t n, size_t first, size_t second) {
    std::vector<int64_t> v = bump(n, first, 2);
    // The second bump is two entries wide at height 4, matching the first.
    v[second] = v[second + 1] = 4;
    return v;
}

// Each case gives the shift, and the stretch in entries, that best lays the self profile over the
// target. A bump at 20 against one at 12 gives 8; 15 against 20 gives -5.
TEST(Profiles, OffsetMatching) {
    blocks b;
    struct Case {
        const char *name;
        std::vector<int64_t> target, self;
        int32_t range, scale_range;
        int32_t offset, scale;
    } cases[] = {
        {"ranges 0", bump(30, 12, 5), bump(40, 20, 5), 0, 0, 0, 0},
        {"shift", bump(30, 12, 5), bump(40, 20, 5), 10, 0, 8, 0},
        {"negative shift", bump(30, 20, 5), bump(40, 15, 5), 10, 0, -5, 0},
        {"all zero: first shift", std::vector<int64_t>(10, 0), std::vector<int64_t>(10, 0), 3, 0, -3, 0},
        // Two bumps 25 apart in 40 entries are 30 apart only at 48.
        {"stretched", two_bumps(48, 6, 36), two_bumps(40, 5, 30), 3, 10, 0, 8},
        {"default shift range", bump(100, 50, 10), bump(100, 53, 10), -1, 0, 3, 0},
        {"past the default range", bump(100, 50, 10), bump(100, 62, 10), -1, 0, 10, 0},
        // Ranges far past the profiles are held to them.
        {"huge ranges", two_bumps(48, 6, 36), two_bumps(40, 5, 30), 2000000000, 2000000000, 0, 8},
        {"empty target", {}, bump(10, 2, 2), 5, 5, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The value 99 is never an expected result, so any output left unwritten would show up.
        int32_t ox = 99, oy = 99, sx = 99, sy = 99;
        // The same profile pair is passed for both axes, so the x and y results must agree.
        double cost = CalcolaOffsetProiezioni(b.add(block_of(c.target)), b.add(block_of(c.target)),
                                              b.add(block_of(c.self)), b.add(block_of(c.self)), ox, oy, sx,
                                              sy, c.range, c.range, c.scale_range, c.scale_range);
        EXPECT_EQ(ox, c.offset);
        EXPECT_EQ(oy, c.offset);
        EXPECT_EQ(sx, c.scale);
        EXPECT_EQ(sy, c.scale);
        EXPECT_FALSE(std::isnan(cost));
    }
    // Equal profiles: no cost and nothing outside the overlap.
    int32_t ox, oy, sx, sy;
    std::vector<int64_t> p = bump(20, 5, 3);
    // Identical profiles match at shift 0 with a cost of exactly zero.
    EXPECT_DOUBLE_EQ(CalcolaOffsetProiezioni(b.add(block_of(p)), b.add(block_of(p)), b.add(block_of(p)),
                                             b.add(block_of(p)), ox, oy, sx, sy, 2, 2, 0, 0),
                     0);
}

// The moment of order (p, q) sums x^p * y^q * value over all pixels; for (1, 0) that is 1 * 2 + 2
// * 5 = 12.
TEST(Moments, GeometricMoment) {
    TDIB image;
    draw_grey(image, {{1, 2, 0}, {0, 0, 5}});
    EXPECT_EQ(double(image.CalcGeometricMoment(0, 0)), 8);
    EXPECT_EQ(double(image.CalcGeometricMoment(1, 0)), 2 + 5 * 2);
    EXPECT_EQ(double(image.CalcGeometricMoment(1, 1)), 5 * 2 * 1);
    EXPECT_EQ(double(image.CalcGeometricMoment(2, 3)), 5 * 4 * 1);
    // A negative order is rejected.
    EXPECT_THROW(image.CalcGeometricMoment(-1, 0), ERangeError);
    TDIB colour;
    colour.New(1, 1, pf24bit, 72, 72);
    colour.SetPixelRGB(0, 0, 0x00FF00);
    // On a colour image each pixel counts with its grey value.
    EXPECT_EQ(double(colour.CalcGeometricMoment(0, 0)), colour.GetPixelGray(0, 0));
}

}  // namespace
