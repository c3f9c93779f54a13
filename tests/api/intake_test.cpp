// Tests of how a client's memory block becomes the engine's image: a table of
// DIB headers (depths, palettes, strides, sizes) accepted or refused, a
// table of bit-field masks read or refused, one
// vector reused for pictures of different sizes, a large picture converted
// in row bands, and blocks that are no DIB at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "api/image_intake.h"
#include "platform/global_memory.h"

namespace {

using namespace anpr;
using namespace anpr::platform;

// A packed bitmap built byte by byte: header fields as given, then palette,
// then rows exactly as listed (callers include the padding).
struct dib_spec {
    int32_t width;
    int32_t height;
    uint16_t bpp;
    uint32_t compression = 0;
    uint32_t colours_used = 0;
    std::vector<uint8_t> palette;  // 4 bytes per entry (B, G, R, 0)
    std::vector<uint8_t> bits;
    int64_t size_delta = 0;  // make the block shorter or longer than needed
    uint32_t header_size = 40;
};

void put32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

gmem_handle make_block(const dib_spec &s) {
    std::vector<uint8_t> b(40, 0);
    put32(b, 0, s.header_size);
    put32(b, 4, uint32_t(s.width));
    put32(b, 8, uint32_t(s.height));
    b[12] = 1;
    b[14] = uint8_t(s.bpp);
    b[15] = uint8_t(s.bpp >> 8);
    put32(b, 16, s.compression);
    put32(b, 32, s.colours_used);
    b.insert(b.end(), s.palette.begin(), s.palette.end());
    b.insert(b.end(), s.bits.begin(), s.bits.end());
    size_t n = size_t(int64_t(b.size()) + s.size_delta);
    gmem_handle h = gmem_alloc(gmem_moveable | gmem_zeroinit, n);
    void *p = gmem_lock(h);
    std::memcpy(p, b.data(), std::min(n, b.size()));
    gmem_unlock(h);
    return h;
}

std::vector<uint8_t> grey_palette(int n) {
    std::vector<uint8_t> p;
    for (int i = 0; i < n; ++i) {
        uint8_t v = uint8_t(n == 256 ? i : i * 255 / (n - 1));
        p.insert(p.end(), {v, v, v, 0});
    }
    return p;
}

struct intake_case {
    const char *name;
    dib_spec dib;
    int expected_rc;
    int32_t h, w;
    std::vector<uint16_t> grey;  // rows top first
};

TEST(ImageIntake, Table) {
    const std::vector<intake_case> cases = {
        {"24-bit weights: white 254, red 76, green 149, blue 29 (row padded to 12)",
         {4, 1, 24, 0, 0, {}, {255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0}},
         0,
         1,
         4,
         {254, 76, 149, 29}},
        {"24-bit 3 wide: 9 bytes + 3 padding; bottom row stored first",
         {3, 2, 24, 0, 0, {}, {10, 10, 10, 20, 20, 20, 30, 30, 30, 0xEE, 0xEE, 0xEE,  // bottom row
                               40, 40, 40, 50, 50, 50, 60, 60, 60, 0xEE, 0xEE, 0xEE}},
         0,
         2,
         3,
         {39, 49, 59, 9, 19, 29}},
        {"top-down rows (negative height)",
         {1, -2, 24, 0, 0, {}, {0, 0, 255, 0, 0, 255, 0, 0}},
         0,
         2,
         1,
         {76, 149}},
        {"32-bit: alpha ignored",
         {2, 1, 32, 0, 0, {}, {0, 0, 255, 9, 255, 255, 255, 200}},
         0,
         1,
         2,
         {76, 254}},
        {"8-bit grey table: stored bytes, table never read as pixels",
         {2, 2, 8, 0, 0, grey_palette(256), {10, 20, 0, 0, 30, 40, 0, 0}},
         0,
         2,
         2,
         {30, 40, 10, 20}},
        {"8-bit colour palette maps through the weights",
         {1, 1, 8, 0, 2, {0, 0, 0, 0, 0, 0, 255, 0}, {1, 0, 0, 0}},
         0,
         1,
         1,
         {76}},
        {"1-bit",
         {9, 1, 1, 0, 2, {0, 0, 0, 0, 255, 255, 255, 0}, {0xA5, 0x80, 0, 0}},
         0,
         1,
         9,
         {255, 0, 255, 0, 0, 255, 0, 255, 255}},
        {"4-bit", {3, 1, 4, 0, 16, grey_palette(16), {0x0F, 0x10, 0, 0}}, 0, 1, 3, {0, 255, 17}},
        {"16-bit 5-5-5", {2, 1, 16, 0, 0, {}, {0x00, 0x7c, 0xff, 0x7f}}, 0, 1, 2, {76, 254}},
        {"block shorter than the rows", {4, 4, 24, 0, 0, {}, std::vector<uint8_t>(48, 1), -1}, -3, 0, 0, {}},
        {"zero width", {0, 4, 24, 0, 0, {}, {}}, -3, 0, 0, {}},
        {"negative width", {-4, 4, 24, 0, 0, {}, std::vector<uint8_t>(64, 1)}, -3, 0, 0, {}},
        {"zero height", {4, 0, 24, 0, 0, {}, {}}, -3, 0, 0, {}},
        {"depth 7", {4, 1, 7, 0, 0, {}, std::vector<uint8_t>(64, 1)}, -3, 0, 0, {}},
        {"RLE compression", {4, 1, 8, 1, 0, grey_palette(256), std::vector<uint8_t>(4, 1)}, -3, 0, 0, {}},
        {"width x height overflows", {0x7fffffff, 0x7fffffff, 24, 0, 0, {}, {}}, -3, 0, 0, {}},
        {"colour table longer than 256 entries", {1, 1, 8, 0, 300, {}, {}}, -3, 0, 0, {}},
        {"header size beyond the block", {1, 1, 24, 0, 0, {}, {1, 2, 3, 0}, 0, 4000}, -3, 0, 0, {}},
        {"header size below 40", {1, 1, 24, 0, 0, {}, {1, 2, 3, 0}, 0, 12}, -3, 0, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gmem_handle h = make_block(c.dib);
        std::vector<uint16_t> grey = {7};
        int32_t hh = -5, ww = -5;
        EXPECT_EQ(dib_to_gray16(grey, hh, ww, h), c.expected_rc);
        EXPECT_EQ(gmem_lock_count(h), 0) << "block left locked";
        if (c.expected_rc == 0) {
            EXPECT_EQ(hh, c.h);
            EXPECT_EQ(ww, c.w);
            EXPECT_EQ(grey, c.grey);
        } else {
            EXPECT_EQ(grey, std::vector<uint16_t>{7}) << "outputs must stay untouched";
            EXPECT_EQ(hh, -5);
        }
        gmem_free(h);
    }
}

// Bit-field masks: each one run of bits inside the pixel, none sharing a
// bit, or the picture is refused (a mask past its first run would give a
// channel far above 255).  A zero mask is a channel that reads 0.
TEST(ImageIntake, BitFieldMasksAreOneRunEachOrRefused) {
    struct mask_case {
        const char *name;
        uint16_t bpp;
        uint32_t red, green, blue;
        std::vector<uint8_t> bits;  // one row of two pixels
        int expected_rc;
        std::vector<uint16_t> grey;
    };
    auto masks = [](const mask_case &c) {
        std::vector<uint8_t> m(12);
        put32(m, 0, c.red);
        put32(m, 4, c.green);
        put32(m, 8, c.blue);
        return m;
    };
    const std::vector<uint8_t> red_white_32 = {0, 0, 255, 0xFF, 255, 255, 255, 0xFF};
    const std::vector<mask_case> cases = {
        {"32-bit 8-8-8 (alpha byte not read)", 32, 0xFF0000, 0xFF00, 0xFF, red_white_32, 0, {76, 254}},
        {"32-bit 10-10-10",
         32,
         0x3FF00000,
         0xFFC00,
         0x3FF,
         {0, 0, 0xF0, 0x3F, 0xFF, 0xFF, 0xFF, 0x3F},
         0,
         {76, 254}},
        {"32-bit one mask of all 32 bits",
         32,
         0xFFFFFFFF,
         0,
         0,
         {0, 0, 0, 0, 255, 255, 255, 255},
         0,
         {0, 76}},
        {"32-bit zero red mask reads no red", 32, 0, 0xFF00, 0xFF, red_white_32, 0, {0, 178}},
        {"32-bit red 0x6e6e0000: not one run", 32, 0x6E6E0000, 0xFF00, 0xFF, red_white_32, -3, {}},
        {"32-bit red 0xFF00FF00: two runs", 32, 0xFF00FF00, 0, 0xFF, red_white_32, -3, {}},
        {"32-bit red and green overlap", 32, 0xFFFF00, 0xFF00, 0xFF, red_white_32, -3, {}},
        {"16-bit 5-6-5", 16, 0xF800, 0x07E0, 0x001F, {0x00, 0xF8, 0xFF, 0xFF}, 0, {76, 254}},
        {"16-bit 5-5-5", 16, 0x7C00, 0x03E0, 0x001F, {0x00, 0x7C, 0xFF, 0x7F}, 0, {76, 254}},
        {"16-bit zero masks read black", 16, 0, 0, 0, {0x00, 0x7C, 0xFF, 0x7F}, 0, {0, 0}},
        {"16-bit red 0xF0F0: two runs", 16, 0xF0F0, 0x0F00, 0x000F, {0x00, 0xF8, 0xFF, 0xFF}, -3, {}},
        {"16-bit green overlaps blue", 16, 0xF800, 0x07FF, 0x001F, {0x00, 0xF8, 0xFF, 0xFF}, -3, {}},
        {"16-bit red past the 16 bits of a pixel",
         16,
         0x1F0000,
         0x07E0,
         0x001F,
         {0x00, 0xF8, 0xFF, 0xFF},
         -3,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gmem_handle h = make_block({2, 1, c.bpp, 3, 0, masks(c), c.bits});
        std::vector<uint16_t> grey = {7};
        int32_t hh = -5, ww = -5;
        EXPECT_EQ(dib_to_gray16(grey, hh, ww, h), c.expected_rc);
        if (c.expected_rc == 0) {
            EXPECT_EQ(grey, c.grey);
        } else {
            EXPECT_EQ(grey, std::vector<uint16_t>{7}) << "outputs must stay untouched";
        }
        gmem_free(h);
    }
}

// A session converts picture after picture into one vector: a smaller
// picture after a larger one must leave exactly its own pixels, nothing of
// the last.
TEST(ImageIntake, ReusedVectorHoldsOnlyTheNewPicture) {
    gmem_handle large = make_block({3, 2, 24, 0, 0, {}, std::vector<uint8_t>(24, 200)});
    gmem_handle small = make_block({1, 1, 24, 0, 0, {}, {0, 0, 255, 0}});
    std::vector<uint16_t> grey;
    int32_t h = 0, w = 0;
    ASSERT_EQ(dib_to_gray16(grey, h, w, large), 0);
    ASSERT_EQ(grey.size(), 6u);
    ASSERT_EQ(dib_to_gray16(grey, h, w, small), 0);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(grey, std::vector<uint16_t>{76});
    gmem_free(large);
    gmem_free(small);
}

// A picture large enough to be converted in row bands on threads gives, row
// for row, the greys of the same row converted alone (bottom-up storage, so
// a band that took the wrong rows shows).
TEST(ImageIntake, PictureConvertedInBandsMatchesRowsConvertedAlone) {
    const int32_t w = 600, h = 500;  // 300,000 pixels: converted in bands
    const int32_t stride = w * 3;    // a multiple of 4
    auto row_bytes = [&](int32_t y) {
        std::vector<uint8_t> row(static_cast<size_t>(stride));
        for (int32_t x = 0; x < w; ++x) {
            row[size_t(3 * x)] = uint8_t(x * 7 + y);
            row[size_t(3 * x + 1)] = uint8_t(y * 3);
            row[size_t(3 * x + 2)] = uint8_t(x ^ y);
        }
        return row;
    };
    std::vector<uint8_t> bits;
    for (int32_t y = h - 1; y >= 0; --y) {
        const std::vector<uint8_t> row = row_bytes(y);
        bits.insert(bits.end(), row.begin(), row.end());
    }
    gmem_handle whole = make_block({w, h, 24, 0, 0, {}, bits});
    std::vector<uint16_t> grey;
    int32_t hh = 0, ww = 0;
    ASSERT_EQ(dib_to_gray16(grey, hh, ww, whole), 0);
    ASSERT_EQ(hh, h);
    ASSERT_EQ(ww, w);
    for (int32_t y = 0; y < h; ++y) {
        gmem_handle one = make_block({w, 1, 24, 0, 0, {}, row_bytes(y)});
        std::vector<uint16_t> alone;
        int32_t h1 = 0, w1 = 0;
        ASSERT_EQ(dib_to_gray16(alone, h1, w1, one), 0);
        gmem_free(one);
        ASSERT_TRUE(std::equal(alone.begin(), alone.end(), grey.begin() + ptrdiff_t(y) * w)) << "row " << y;
    }
    gmem_free(whole);
}

TEST(ImageIntake, UnknownBlocks) {
    std::vector<uint16_t> grey;
    int32_t h = 0, w = 0;
    EXPECT_EQ(dib_to_gray16(grey, h, w, nullptr), -3);
    gmem_handle freed = gmem_alloc(0, 64);
    gmem_free(freed);
    EXPECT_EQ(dib_to_gray16(grey, h, w, freed), -3);
    gmem_handle tiny = gmem_alloc(gmem_zeroinit, 10);
    EXPECT_EQ(dib_to_gray16(grey, h, w, tiny), -3);
    gmem_free(tiny);
}

}  // namespace
