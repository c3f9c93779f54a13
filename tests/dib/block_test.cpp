// The TDIB block: layout of new images, adoption of foreign blocks, locking
// and the hand-over of image handles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anpr_dib.h"
#include "dib/dib_support.h"
#include "dib/gray_weights.h"
#include "platform/global_memory.h"

namespace gm = anpr::platform;

namespace {

// Returns the EDIBError text if f throws one, or "" if f returns normally. Other exception types
// pass through.
std::string message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const EDIBError &e) {
        return e.what();
    }
    return "";
}

TEST(Block, NewLaysOutHeaderPaletteAndRows) {
    struct row {
        int32_t w, h;
        TPixelFormat format;
        int32_t dpi;
        uint32_t stride, size;
        uint16_t bits;
        int32_t colors;
        uint32_t off_bits;
    };
    // A row's stride rounds the used bytes up to 4: 3 px × 3 = 9 becomes 12, and 5 px at 8 bits
    // becomes 8. Size = 40 + 4 × colours + stride × h, so the 8-bit case is 40 + 1024 + 24 = 1088.
    // Offset = 14 + 40 + 4 × colours, for example 1078.
    const row rows[] = {
        {3, 2, pf24bit, 72, 12, 64, 24, 0, 54},   {1, 1, pf1bit, 0, 4, 52, 1, 2, 62},
        {16, 1, pf4bit, 300, 8, 112, 4, 16, 118}, {5, 3, pf8bit, 96, 8, 1088, 8, 256, 1078},
        {3, 1, pf15bit, 72, 8, 48, 16, 0, 54},    {3, 2, pf32bit, 72, 12, 64, 32, 0, 54},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(int(r.format));
        TDIB d;
        d.New(r.w, r.h, r.format, r.dpi, r.dpi);
        const TBitmapInfoHeader *h = d.Header();
        EXPECT_EQ(h->biSize, 40u);
        EXPECT_EQ(h->biBitCount, r.bits);
        EXPECT_EQ(h->biSizeImage, r.stride * uint32_t(r.h));
        EXPECT_EQ(h->biClrUsed, uint32_t(r.colors));
        // Resolution is stored per metre, dpi × 39.37 rounded, so 72 dpi becomes 2835.
        EXPECT_EQ(h->biXPelsPerMeter, int32_t(std::lround(r.dpi * 39.37)));
        EXPECT_EQ(d.GetXResolution(), r.dpi);
        EXPECT_EQ(d.BytesPerLine(), r.stride);
        EXPECT_EQ(d.MemorySize(), r.size);
        EXPECT_EQ(gm::gmem_size(d.GetHandle()), r.size);
        EXPECT_EQ(uint32_t{d.FileHeader().bfOffBits}, r.off_bits);
        EXPECT_EQ(d.PixelFormat(), r.format);
        // New leaves the image locked once.
        EXPECT_EQ(d.LockCount(), 1);
        // Rows are addressed top first and stored bottom first.
        EXPECT_EQ(d.LineBits()[0], d.Bits() + (r.h - 1) * r.stride);
    }
}

// The 1-bit palette is black then white. The 4-bit palette is a grey ramp. The 8-bit palette is
// entry i = i × 0x010101, so entry 51 is 0x333333.
TEST(Block, StandardPalettes) {
    TDIB mono, nibble, byte;
    mono.New(1, 1, pf1bit, 0, 0);
    EXPECT_EQ(mono.GetPaletteEntry(0), 0u);
    EXPECT_EQ(mono.GetPaletteEntry(1), 0xFFFFFFu);
    nibble.New(16, 1, pf4bit, 0, 0);
    EXPECT_EQ(nibble.GetPaletteEntry(15), 0xF0F0F0u);  // no entry is pure white
    byte.New(1, 1, pf8bit, 0, 0);
    for (int i = 0; i < 256; i += 51) EXPECT_EQ(byte.GetPaletteEntry(i), uint32_t(i * 0x010101));
}

// A failed New also discards the image the object held before. 70000 × 70000 at 24 bits needs
// about 14.7 GB, beyond what the size fields hold.
TEST(Block, NewRefusesFormatsAndSizesItCannotHold) {
    TDIB d;
    d.New(2, 2, pf8bit, 0, 0);
    EXPECT_EQ(message_of([&] { d.New(2, 2, pfDevice, 0, 0); }), "Bit depht not allowed");
    EXPECT_EQ(d.GetHandle(), nullptr);  // left empty
    EXPECT_EQ(d.GetWidth(), 0u);
    EXPECT_EQ(message_of([&] { d.New(2, 2, pfCustom, 0, 0); }), "Bit depht not allowed");
    EXPECT_FALSE(message_of([&] { d.New(0, 2, pf8bit, 0, 0); }).empty());
    EXPECT_FALSE(message_of([&] { d.New(2, -1, pf8bit, 0, 0); }).empty());
    EXPECT_EQ(message_of([&] { d.New(70000, 70000, pf24bit, 0, 0); }), "Image too large !");
}

// A pf15bit header records 16 bits and nothing else tells the two apart, so adopting the same
// block reports pf16bit.
TEST(Block, Pf15AdoptedAgainReadsAs16Bit) {
    TDIB a;
    a.New(4, 2, pf15bit, 0, 0);
    EXPECT_EQ(a.PixelFormat(), pf15bit);
    TDIB b;
    // Without this, b would free a's block when destroyed. Each object locks the block once, hence
    // a lock count of 2.
    b.SetFreeMemory(false);
    b.SetHandle(a.GetHandle());
    EXPECT_EQ(b.PixelFormat(), pf16bit);
    EXPECT_EQ(gm::gmem_lock_count(a.GetHandle()), 2);
}

// A block made by hand: header fields as given, then zeros.
gm::gmem_handle hand_block(uint32_t header_size, int32_t w, int32_t h, uint16_t bits, uint32_t compression,
                           size_t size) {
    // The block is zero-initialised, so everything after the given header fields is 0. A block
    // smaller than a header receives only its first size bytes. The block is returned unlocked,
    // and the caller owns it.
    gm::gmem_handle block = gm::gmem_alloc(gm::gmem_zeroinit, size);
    auto *p = static_cast<uint8_t *>(gm::gmem_lock(block));
    TBitmapInfoHeader hdr{header_size, w, h, 1, bits, compression, 0, 0, 0, 0, 0};
    std::memcpy(p, &hdr, std::min(size, sizeof hdr));
    gm::gmem_unlock(block);
    return block;
}

TEST(Block, SetHandleValidatesForeignBlocks) {
    struct row {
        const char *what;
        uint32_t header_size;
        int32_t w, h;
        uint16_t bits;
        uint32_t compression;
        size_t size;
        const char *message;  // "" = adopted
    };
    // The exact size is header, 256-entry palette, then 2 rows of stride 4. Each failing row
    // breaks one rule: header size, block length, bit depth, positive width and height, or no
    // compression.
    const row rows[] = {
        {"plain 8 bit", 40, 4, 2, 8, 0, 40 + 1024 + 8, ""},
        {"108-byte header", 108, 4, 2, 8, 0, 108 + 1024 + 8, ""},
        {"header of 39", 39, 4, 2, 8, 0, 2000, "BMP File error: invalid BitmapInfoHeader size !"},
        {"block shorter than rows", 40, 4, 2, 8, 0, 40 + 1024 + 7, "Invalid DIB block !"},
        {"header past block", 200, 4, 2, 24, 0, 100, "Invalid DIB block !"},
        {"tiny block", 40, 1, 1, 24, 0, 3, "BMP File error: invalid BitmapInfoHeader size !"},
        {"2 bits", 40, 4, 2, 2, 0, 4000, "Bit depht not allowed"},
        {"64 bits", 40, 4, 2, 64, 0, 4000, "Bit depht not allowed"},
        {"zero width", 40, 0, 2, 24, 0, 4000, "Invalid DIB block !"},
        {"top-down", 40, 4, -2, 24, 0, 4000, "Invalid DIB block !"},
        {"RLE8", 40, 4, 2, 8, 1, 4000, "Invalid DIB block !"},
        {"huge", 40, 0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 4000, "Image too large !"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The live-block count taken before the block is made lets the test check afterwards that
        // nothing leaked.
        size_t live = gm::gmem_live_blocks();
        gm::gmem_handle block = hand_block(r.header_size, r.w, r.h, r.bits, r.compression, r.size);
        {
            TDIB d;
            EXPECT_EQ(message_of([&] { d.SetHandle(block); }), r.message);
            // For an adopted block, the palette starts right after the header's declared size, 40
            // or 108. Pixels read 0 because the block was zero-filled.
            if (!*r.message) {
                EXPECT_EQ(d.Palette(), reinterpret_cast<TRGBQuad *>(d.DibInfoPointer() + r.header_size));
                EXPECT_EQ(d.GetPixelValue(3, 1), 0u);
            }
        }
        // The adopting object owned the block, valid or not, and freed it.
        EXPECT_FALSE(gm::gmem_is_valid(block));
        EXPECT_EQ(gm::gmem_live_blocks(), live);
    }
}

// An address the allocator never handed out is rejected with the allocator's message. A null
// handle leaves an empty object whose pixel reads throw.
TEST(Block, UnknownHandlesFailCleanly) {
    TDIB d;
    EXPECT_EQ(message_of([&] { d.SetHandle(reinterpret_cast<ANPR_HGLOBAL>(0x12345)); }),
              "The handle is invalid");
    TDIB e;
    e.SetHandle(nullptr);
    EXPECT_EQ(e.GetHandle(), nullptr);
    EXPECT_EQ(e.GetWidth(), 0u);
    EXPECT_EQ(e.GetHeight(), 0u);
    EXPECT_FALSE(message_of([&] { e.GetPixelValue(0, 0); }).empty());
}

// The object's count nests to 2 while the block itself stays locked once. FullUnlock drops both to
// 0 and clears the info pointer. Unlock at 0 moves the object's count to −1 without touching the
// block. FullUnlock at −1 leaves it there. Lock from −1 still returns memory and locks the block
// once.
TEST(Block, LockCountsNestAndUnlockBelowZeroDoesNothing) {
    TDIB d;
    d.New(2, 2, pf8bit, 0, 0);
    gm::gmem_handle h = d.GetHandle();
    d.Lock();
    EXPECT_EQ(d.LockCount(), 2);
    EXPECT_EQ(gm::gmem_lock_count(h), 1);  // the block is locked once per object
    d.FullUnlock();
    EXPECT_EQ(d.LockCount(), 0);
    EXPECT_EQ(gm::gmem_lock_count(h), 0);
    EXPECT_EQ(d.DibInfoPointer(), nullptr);
    d.Unlock();
    EXPECT_EQ(d.LockCount(), -1);
    EXPECT_EQ(gm::gmem_lock_count(h), 0);
    d.FullUnlock();
    EXPECT_EQ(d.LockCount(), -1);
    EXPECT_NE(d.Lock(), nullptr);
    EXPECT_EQ(gm::gmem_lock_count(h), 1);
}

// What ANPR_LoadImage and ANPR_FreeImage do with the class.
TEST(Block, HandOverLeavesAnUnlockedOwnedBlockAndFreesIt) {
    // The loader turns off freeing before its destructor runs, leaving the block alive and
    // unlocked for the caller. check adopts without ownership. freer adopts with the default
    // ownership and frees the block on destruction, after which the handle is rejected.
    size_t live = gm::gmem_live_blocks();
    TDIB source;
    dibtest::make_random(source, 24, 5, 3, 1);
    std::vector<uint8_t> file = dibtest::save_bmp(source);
    ANPR_HGLOBAL handle = nullptr;
    {
        TDIB loader;
        ASSERT_EQ(dibtest::load(loader, file), dibFormatBMP);
        handle = loader.GetHandle();
        loader.SetFreeMemory(false);
    }
    ASSERT_TRUE(gm::gmem_is_valid(handle));
    EXPECT_EQ(gm::gmem_lock_count(handle), 0);
    {
        TDIB check;
        check.SetFreeMemory(false);
        check.SetHandle(handle);
        EXPECT_EQ(check.GetPixelValue(4, 2), source.GetPixelValue(4, 2));
    }
    {
        TDIB freer;
        freer.SetHandle(handle);
    }
    EXPECT_FALSE(gm::gmem_is_valid(handle));
    EXPECT_EQ(gm::gmem_live_blocks(), live + 1);  // only `source` remains
    TDIB again;
    EXPECT_FALSE(message_of([&] { again.SetHandle(handle); }).empty());
}

// An image destroyed while a client still holds its block locked must not
// leak the block: it goes when the client unlocks it.
TEST(Block, BlockLockedElsewhereIsFreedByTheLastUnlock) {
    const size_t live = gm::gmem_live_blocks();
    gm::gmem_handle handle = nullptr;
    void *bytes = nullptr;
    {
        TDIB image;
        image.New(3, 2, pf8bit, 0, 0);
        handle = image.GetHandle();
        bytes = gm::gmem_lock(handle);
        ASSERT_NE(bytes, nullptr);
    }
    EXPECT_EQ(gm::gmem_live_blocks(), live + 1) << "the client's bytes must outlive the image";
    static_cast<uint8_t *>(bytes)[0] = 40;
    EXPECT_EQ(gm::gmem_unlock(handle), 0);
    EXPECT_EQ(gm::gmem_live_blocks(), live);
    EXPECT_FALSE(gm::gmem_is_valid(handle));
}

// New(handle) copies into a new block, so writing b leaves a unchanged.
TEST(Block, CopyOfAHandleIsIndependent) {
    TDIB a;
    dibtest::make_random(a, 8, 3, 3, 7);
    TDIB b;
    b.New(a.GetHandle());
    EXPECT_NE(b.GetHandle(), a.GetHandle());
    EXPECT_EQ(b.GetPixelValue(2, 2), a.GetPixelValue(2, 2));
    b.SetPixelValue(2, 2, a.GetPixelValue(2, 2) ^ 1);
    EXPECT_NE(b.GetPixelValue(2, 2), a.GetPixelValue(2, 2));

    size_t live = gm::gmem_live_blocks();
    // Adopting this 3-bit block by copy fails. The caller still owns bad and must free it, as the
    // live count shows.
    gm::gmem_handle bad = hand_block(40, 4, 2, 3, 0, 100);
    TDIB c;
    EXPECT_EQ(message_of([&] { c.New(bad); }), "Bit depht not allowed");
    gm::gmem_free(bad);
    EXPECT_EQ(gm::gmem_live_blocks(), live);
}

// The file header's offset skips the 12-byte gap. InitFromFilePointer reads the caller's memory
// directly and allocates no block, so the handle stays null.
TEST(Block, ViewedFileImageHonoursAGapAndChecksItsLength) {
    // 1 x 1 at 24 bits behind 12 bytes of colour masks.
    dibtest::bmp_layout s;
    s.width = 1;
    s.height = 1;
    s.bits = 24;
    s.gap = 12;
    s.pixels = {10, 20, 30, 0};
    std::vector<uint8_t> file = dibtest::build_bmp(s);
    TDIB d;
    d.InitFromFilePointer(file.data(), file.size());
    EXPECT_EQ(d.GetPixelRGB(0, 0), 10u | 20u << 8 | 30u << 16);
    EXPECT_EQ(d.GetHandle(), nullptr);

    s.gap = 0;
    // An offset that would point inside the headers is ignored, and pixels are taken to start
    // right after them.
    s.off_bits = 20;  // smaller than 54: ignored
    file = dibtest::build_bmp(s);
    d.InitFromFilePointer(file.data(), file.size());
    EXPECT_EQ(d.GetPixelRGB(0, 0), 10u | 20u << 8 | 30u << 16);

    // A file one byte short of its last row is rejected. InitFromDIBPointer starts after the
    // 14-byte file header, and 30 bytes is shorter than the info header.
    EXPECT_EQ(message_of([&] { d.InitFromFilePointer(file.data(), file.size() - 1); }),
              "Invalid DIB block !");
    EXPECT_EQ(message_of([&] { d.InitFromDIBPointer(file.data() + 14, 30); }), "Invalid DIB block !");
    d.InitFromDIBPointer(file.data() + 14, file.size() - 14);
    EXPECT_EQ(d.GetWidth(), 1u);
}

// biClrUsed says 16, but the pixel byte is placed after a full 1024-byte table. ColorsUsed reports
// the field, while Colors reports the table that is actually used.
TEST(Block, EightBitPixelsFollowAFullTableWhateverClrUsedSays) {
    gm::gmem_handle block = hand_block(40, 1, 1, 8, 0, 40 + 1024 + 4);
    auto *p = static_cast<uint8_t *>(gm::gmem_lock(block));
    reinterpret_cast<TBitmapInfoHeader *>(p)->biClrUsed = 16;
    p[40 + 1024] = 77;
    gm::gmem_unlock(block);
    TDIB d;
    d.SetHandle(block);
    EXPECT_EQ(d.GetPixelValue(0, 0), 77u);
    EXPECT_EQ(d.ColorsUsed(), 16);
    EXPECT_EQ(d.Colors(), 256);
}

// Widths 1, 3, 31 and 33 straddle 4-byte row boundaries at the low depths. The results must match
// New for every format.
TEST(Block, CalcDIBSizeMatchesNew) {
    for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
        for (int32_t w : {1, 3, 31, 33}) {
            uint32_t total = 0, used = 0, stride = 0;
            ASSERT_TRUE(CalcDIBSize(w, 5, f, total, used, stride));
            TDIB d;
            d.New(w, 5, f, 0, 0);
            EXPECT_EQ(total, d.MemorySize());
            EXPECT_EQ(used, d.UsedBytesPerLine());
            EXPECT_EQ(stride, d.BytesPerLine());
        }
    }
    // On failure the outputs keep their old values, here 9. A size that overflows the fields
    // returns false.
    uint32_t total = 9, used = 9, stride = 9;
    EXPECT_FALSE(CalcDIBSize(4, 4, pfCustom, total, used, stride));
    EXPECT_EQ(total, 9u);
    EXPECT_FALSE(CalcDIBSize(0x7FFFFFFF, 0x7FFFFFFF, pf32bit, total, used, stride));
}

// A decimal .5 product such as 95 × 0.30 = 28.5 rounds by the binary product's error. The loop
// pins every entry to long double arithmetic, checked only on x86 targets. The three weights of
// 255 sum to 254, so white maps below 255.
TEST(Block, GrayWeightTablesAreTheExtendedPrecisionRoundings) {
    using namespace anpr::dib;
    EXPECT_EQ(GrayWeightR[95], 29);
    EXPECT_EQ(GrayWeightR[175], 53);
    EXPECT_EQ(GrayWeightR[195], 59);
    EXPECT_EQ(GrayWeightG[50], 29);
    EXPECT_EQ(GrayWeightR[255] + GrayWeightG[255] + GrayWeightB[255], 254);
#if defined(__x86_64__) || defined(__i386__)
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(GrayWeightR[i], int(std::rint(i * 0.30L))) << i;
        EXPECT_EQ(GrayWeightG[i], int(std::rint(i * 0.59L))) << i;
        EXPECT_EQ(GrayWeightB[i], int(std::rint(i * 0.11L))) << i;
    }
#endif
}

}  // namespace
