// Copies between images, duplicates and images of a paper size.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "anpr_dib.h"
#include "dib/dib_support.h"

namespace {

// Copies the whole block, from the info header on for MemorySize bytes, so two images compare byte
// for byte over header, colour table and pixels together.
std::vector<uint8_t> block_bytes(const TDIB &image) {
    const uint8_t *p = image.DibInfoPointer();
    return std::vector<uint8_t>(p, p + image.MemorySize());
}

// Runs f and answers the message of the EDIBError it throws, or "no error" when it returns; any
// other exception passes on to the test.
std::string message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const EDIBError &e) {
        return e.what();
    }
    return "no error";
}

// 32 bits × 3 pixels and 24 bits × 4 pixels both make 12-byte rows, so the two blocks have the
// same byte count and Copy accepts them even though their shapes differ.
TEST(Copy, EqualBlocksOfDifferentShapeDeriveTheNewShape) {
    TDIB source, target;
    dibtest::make_random(source, 32, 3, 2, 11);  // 40 + 2 x 12 = 64 bytes
    target.New(4, 2, pf24bit, 0, 0);             // 40 + 2 x 12 = 64 bytes
    const ANPR_HGLOBAL handle = target.GetHandle();
    target.Copy(source);
    // The same handle shows the copy went into the target's existing block, and the header it took
    // from the source now gives the shape.
    EXPECT_EQ(target.GetHandle(), handle);
    EXPECT_EQ(target.GetBitCount(), 32);
    EXPECT_EQ(target.PixelFormat(), pf32bit);
    EXPECT_EQ(target.GetWidth(), 3u);
    EXPECT_EQ(target.UsedBytesPerLine(), 12u);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(target.GetPixelValue(x, y), source.GetPixelValue(x, y));
    EXPECT_EQ(block_bytes(target), block_bytes(source));
}

// At 8 bits both images have 4-byte rows, so the blocks differ by one row and the copy must be
// refused.
TEST(Copy, RefusedBetweenDifferentSizes) {
    TDIB source, target;
    dibtest::make_random(source, 8, 4, 4, 1);
    dibtest::make_random(target, 8, 4, 3, 2);
    const std::vector<uint8_t> before = block_bytes(target);
    EXPECT_EQ(message_of([&] { target.Copy(source); }), "Unable to copy data from differnt size DIBs !");
    // A refused copy leaves every byte of the target as it was.
    EXPECT_EQ(block_bytes(target), before);

    TDIB empty;
    EXPECT_EQ(message_of([&] { target.Copy(empty); }), "No image !");
    EXPECT_EQ(message_of([&] { empty.Copy(source); }), "No image !");
    // Copying an image onto itself is accepted.
    EXPECT_NO_THROW(target.Copy(target));
}

TEST(Copy, SourceWithPixelsBehindAGap) {
    // A BMP file image whose pixels sit 12 bytes behind the header (colour
    // masks): the copy takes the pixels, not the gap.
    dibtest::bmp_layout layout;
    layout.bits = 24;
    layout.width = 1;
    layout.height = 2;
    layout.gap = 12;
    layout.pixels = {1, 2, 3, 0, 4, 5, 6, 0};
    std::vector<uint8_t> file = dibtest::build_bmp(layout);
    TDIB view;
    view.InitFromFilePointer(file.data(), file.size());
    ASSERT_EQ(view.GetPixelRGB(0, 1), 0x030201u);

    TDIB target;
    target.New(1, 2, pf24bit, 0, 0);
    target.Copy(view);
    EXPECT_EQ(target.GetPixelRGB(0, 1), 0x030201u);
    EXPECT_EQ(target.GetPixelRGB(0, 0), 0x060504u);

    // Duplicate also skips the gap, so the twin's bottom row holds the last three pixel bytes.
    std::unique_ptr<TDIB> twin = view.Duplicate();
    EXPECT_EQ(twin->GetPixelRGB(0, 0), 0x060504u);
}

TEST(Copy, DuplicateEveryDepth) {
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        TDIB image;
        // Using the depth as the seed gives each depth different but repeatable content.
        dibtest::make_random(image, bits, 7, 3, uint32_t(bits));
        image.Header()->biXPelsPerMeter = 2834;  // not a whole dpi: copied as it is
        std::unique_ptr<TDIB> twin = image.Duplicate();
        ASSERT_NE(twin, nullptr);
        // A handle of its own and GetFreeMemory true mean the twin owns its block.
        EXPECT_NE(twin->GetHandle(), image.GetHandle());
        EXPECT_TRUE(twin->GetFreeMemory());
        EXPECT_EQ(block_bytes(*twin), block_bytes(image));
        EXPECT_EQ(twin->PixelFormat(), image.PixelFormat());
        // Flipping the lowest bit of one source pixel while the twin keeps the old value shows
        // that the two blocks share no pixels.
        image.SetPixelValue(0, 0, image.GetPixelValue(0, 0) ^ 1u);
        EXPECT_NE(twin->GetPixelValue(0, 0), image.GetPixelValue(0, 0)) << "an independent block";
    }
}

TEST(Copy, DuplicateOfFifteenBitImages) {
    // A 15-bit header of width 32: its rows are 16-bit words, so the
    // duplicate has the same block and keeps the 15-bit format.
    TDIB made;
    made.New(32, 2, pf15bit, 0, 0);
    made.SetPixelValue(31, 1, 0x7FFF);
    std::unique_ptr<TDIB> twin = made.Duplicate();
    EXPECT_EQ(twin->PixelFormat(), pf15bit);
    EXPECT_EQ(twin->GetPixelValue(31, 1), 0x7FFFu);

    std::vector<uint8_t> block = block_bytes(made);
    // The adopted copy says 15 bits in its header, which the made image did not, so this checks
    // that Duplicate keeps that bit count too.
    reinterpret_cast<TBitmapInfoHeader *>(block.data())->biBitCount = 15;
    TDIB adopted;
    adopted.InitFromDIBPointer(block.data(), block.size());
    ASSERT_EQ(adopted.PixelFormat(), pf15bit);
    std::unique_ptr<TDIB> twin15 = adopted.Duplicate();
    EXPECT_EQ(twin15->GetBitCount(), 15);
    EXPECT_EQ(twin15->GetPixelValue(31, 1), 0x7FFFu);
}

TEST(Copy, DuplicateEmpty) {
    TDIB image;
    dibtest::make_random(image, 8, 5, 2, 4);
    // The fill value is stored as a byte, so 300 becomes 300 − 256 = 44 in every pixel byte.
    std::unique_ptr<TDIB> blank = image.DuplicateEmpty(300);
    EXPECT_EQ(blank->GetWidth(), 5u);
    EXPECT_EQ(blank->GetHeight(), 2u);
    EXPECT_EQ(blank->GetPaletteEntry(7), 0x070707u) << "the standard table, not the image's";
    for (uint32_t i = 0; i < 2 * blank->BytesPerLine(); ++i) ASSERT_EQ(blank->Bits()[i], 44) << i;

    TDIB empty;
    EXPECT_EQ(message_of([&] { empty.Duplicate(); }), "No image !");
    EXPECT_EQ(message_of([&] { empty.DuplicateEmpty(0); }), "No image !");
}

TEST(Copy, PaperImages) {
    TDIB a4;
    // 827 × 1169 is the A4 sheet in inches times 100 dpi, rounded to whole pixels.
    a4.New("a4", pf8bit, 100);
    EXPECT_EQ(a4.GetWidth(), 827u);
    EXPECT_EQ(a4.GetHeight(), 1169u);
    EXPECT_EQ(a4.GetXResolution(), 100);
    EXPECT_EQ(a4.GetYResolution(), 100);

    TDIB letter;
    // The paper name matches in any case, and Letter at 10 dpi gives 85 × 110 pixels.
    letter.New("LETTER", pf1bit, 10);
    EXPECT_EQ(letter.GetWidth(), 85u);
    EXPECT_EQ(letter.GetHeight(), 110u);

    EXPECT_EQ(message_of([&] { a4.New("B5", pf8bit, 100); }), "Invalid paper format !");
    EXPECT_EQ(a4.GetWidth(), 827u) << "an unknown paper leaves the image";
    // At 0 dpi the paper has no pixels, and the block is refused.
    EXPECT_EQ(message_of([&] { a4.New("A4", pf8bit, 0); }), "Invalid DIB block !");
    // A0 at two billion dpi is far too large for any block and must throw.
    EXPECT_THROW(a4.New("A0", pf8bit, 2000000000), EDIBError);
}

}  // namespace
