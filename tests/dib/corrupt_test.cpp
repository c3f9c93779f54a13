// Broken files: every truncation, lying header fields, bad checksums and
// garbage must end in EDIBError, with nothing leaked and nothing locked.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>

#include "anpr_dib.h"
#include "dib/dib_support.h"
#include "platform/global_memory.h"

using namespace dibtest;
namespace gm = anpr::platform;

namespace {

// Loads and answers "" on success or the message of EDIBError; any other
// exception fails the test.
std::string try_load(const std::vector<uint8_t> &bytes) {
    // A fresh image for each call, so a failed load never sees the state a previous load left.
    TDIB d;
    try {
        load(d, bytes);
    } catch (const EDIBError &e) {
        return e.what();
    }
    return "";
}

// JPEG samples come from the 16 × 16 gradient; the others come from random 4 × 5 images with seed
// 3, 8 bits for GIF and 24 bits for the rest.
std::vector<uint8_t> sample(const std::string &format) {
    TDIB d;
    if (format == "jpeg" || format == "progressive") {
        make_smooth(d, 16, 16);
        return save_jpeg(d, format == "progressive");
    }
    make_random(d, format == "gif" ? 8 : 24, 4, 5, 3);  // 4 pixels x 3 bytes: rows need no padding
    if (format == "bmp") return save_bmp(d);
    if (format == "png") return save_png(d);
    return save_gif(d);
}

// Every proper prefix of a valid file, down to the empty one, must be refused.
TEST(Corrupt, EveryTruncationIsRefused) {
    for (const char *format : {"bmp", "png", "gif", "jpeg", "progressive"}) {
        SCOPED_TRACE(format);
        std::vector<uint8_t> file = sample(format);
        ASSERT_EQ(try_load(file), "");
        // A GIF needs no trailer byte once its frame is complete.
        size_t must_fail = std::string(format) == "gif" ? file.size() - 1 : file.size();
        // The live global-memory blocks are counted before the loop, so a block left behind by a
        // failed load shows up as a difference afterwards.
        size_t live = gm::gmem_live_blocks();
        for (size_t n = 0; n < must_fail; ++n) {
            std::vector<uint8_t> cut(file.begin(), file.begin() + long(n));
            ASSERT_NE(try_load(cut), "") << "length " << n << " of " << file.size();
        }
        EXPECT_EQ(gm::gmem_live_blocks(), live);
    }
}

// Patches the PNG chunk at `at` (its length field) and fixes its CRC.
void fix_crc(std::vector<uint8_t> &png, size_t at) {
    // The CRC covers the 4 type bytes and the len data bytes from at + 4, and it is stored
    // big-endian right after them; for IHDR at 8 with 13 data bytes, it covers bytes 12 to 28 and
    // is stored at 29.
    uint32_t len = get32be(png, at);
    uint32_t crc = uint32_t(crc32(0, png.data() + at + 4, len + 4));
    for (int i = 0; i < 4; ++i) png[at + 8 + len + i] = uint8_t(crc >> (24 - 8 * i));
}
// Writes most significant byte first, as PNG stores its numbers.
void put32be(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}
// Offset of the JPEG marker segment (FF code) found by walking the segments.
size_t jpeg_segment(const std::vector<uint8_t> &b, uint8_t code) {
    // Starts behind the 2-byte start-of-image marker. Each segment's length counts its own two
    // length bytes but not the FF code pair, so the next one starts at at + 2 + length. The walk
    // stops at the first byte that is not FF, or at the end, and answers npos.
    size_t at = 2;
    while (at + 4 <= b.size() && b[at] == 0xFF) {
        if (b[at + 1] == code) return at;
        at += 2 + (size_t(b[at + 2]) << 8 | b[at + 3]);
    }
    return std::string::npos;
}
size_t find(const std::vector<uint8_t> &b, const std::string &what) {
    // Offset of the first occurrence of the byte string, or npos when there is none.
    auto it = std::search(b.begin(), b.end(), what.begin(), what.end());
    return it == b.end() ? std::string::npos : size_t(it - b.begin());
}

// Each row holds one malformed file. Each must be refused within 2000 ms, and all of them together
// must leave the live block count unchanged.
TEST(Corrupt, LyingHeadersAreRefusedBeforeAllocating) {
    struct row {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    std::vector<row> rows;
    const std::vector<uint8_t> bmp = sample("bmp");  // 24 bits, 4 x 5, 40-byte header
    // Writes a little-endian 4-byte value, or a 2-byte one when size is 2, into a copy of the
    // sample.
    auto bmp_with = [&](size_t at, uint32_t v, int size = 4) {
        std::vector<uint8_t> b = bmp;
        if (size == 4)
            put32(b, at, v);
        else
            put16(b, at, uint16_t(v));
        return b;
    };
    // Offsets into the BMP: 10 bfOffBits, 14 header size, 18 width, 22 height, 28 bit count (2
    // bytes), 30 compression.
    rows.push_back({"bmp width 0", bmp_with(18, 0)});
    rows.push_back({"bmp width negative", bmp_with(18, uint32_t(-4))});
    rows.push_back({"bmp height 0", bmp_with(22, 0)});
    rows.push_back({"bmp height INT_MIN", bmp_with(22, 0x80000000u)});
    // 16384 rows of 16384 × 3 = 49152 bytes claim 768 MiB of pixels, while the file holds 54 + 5 ×
    // 12 = 114 bytes.
    rows.push_back({"bmp 16384 x 16384 in 100 bytes", [&] {
                        std::vector<uint8_t> b = bmp_with(18, 16384);
                        put32(b, 22, 16384);
                        return b;
                    }()});
    rows.push_back({"bmp 65535 x 65535", [&] {
                        std::vector<uint8_t> b = bmp_with(18, 65535);
                        put32(b, 22, 65535);
                        return b;
                    }()});
    // Height 6 asks for 72 pixel bytes, but the file has only 60.
    rows.push_back({"bmp height one row too many", bmp_with(22, 6)});
    rows.push_back({"bmp bfOffBits past the end", bmp_with(10, 1000)});
    // Offset 20 points into the headers, which end at 54.
    rows.push_back({"bmp bfOffBits inside the header", bmp_with(10, 20)});
    rows.push_back({"bmp header size huge", bmp_with(14, 0xFFFFFFFFu)});
    rows.push_back({"bmp header size 12", bmp_with(14, 12)});
    rows.push_back({"bmp header size past the file", bmp_with(14, 1000)});
    rows.push_back({"bmp 0 bits", bmp_with(28, 0, 2)});
    rows.push_back({"bmp 2 bits", bmp_with(28, 2, 2)});
    rows.push_back({"bmp 64 bits", bmp_with(28, 64, 2)});
    rows.push_back({"bmp RLE8", bmp_with(30, 1)});
    rows.push_back({"bmp RLE4", bmp_with(30, 2)});
    rows.push_back({"bmp embedded JPEG", bmp_with(30, 4)});
    rows.push_back({"bmp BITFIELDS at 24 bits", bmp_with(30, 3)});
    {
        dibtest::bmp_layout s;  // 8 bits whose biClrUsed claims 2^32 - 1 entries
        s.bits = 8;
        s.colors_used = 0xFFFFFFFFu;
        // off_bits 0 writes bfOffBits 0 instead of the offset derived from the layout.
        s.off_bits = 0;
        s.pixels.assign(8, 0);
        rows.push_back({"bmp biClrUsed huge", build_bmp(s)});
    }
    const std::vector<uint8_t> png = sample("png");
    // The PNG signature is 8 bytes, so IHDR's length sits at 8, its width at 16, height at 20 and
    // bit depth at 24. The CRC is fixed again, so only the values are wrong.
    auto png_ihdr = [&](uint32_t w, uint32_t h) {
        std::vector<uint8_t> b = png;
        put32be(b, 16, w);
        put32be(b, 20, h);
        fix_crc(b, 8);
        return b;
    };
    rows.push_back({"png 100000 x 100000", png_ihdr(100000, 100000)});
    rows.push_back({"png 16384 x 16384 from a few bytes", png_ihdr(16384, 16384)});
    rows.push_back({"png width 0", png_ihdr(0, 5)});
    rows.push_back({"png height 2^31", png_ihdr(4, 0x80000000u)});
    rows.push_back({"png bad IHDR crc", [&] {
                        std::vector<uint8_t> b = png;
                        // Byte 29 = 8 + 8 + 13 is the first CRC byte of IHDR.
                        b[29] ^= 1;
                        return b;
                    }()});
    rows.push_back({"png bad IDAT crc", [&] {
                        std::vector<uint8_t> b = png;
                        // The type found is preceded by the 4-byte length, and the last CRC byte
                        // lies at 8 + length + 3 from there.
                        size_t idat = find(b, "IDAT") - 4;
                        b[idat + 8 + get32be(b, idat) + 3] ^= 0x40;
                        return b;
                    }()});
    rows.push_back({"png bad IDAT data", [&] {
                        std::vector<uint8_t> b = png;
                        size_t idat = find(b, "IDAT") - 4;
                        // The third data byte is the first one behind the two-byte zlib header;
                        // with the CRC fixed, only decompression can fail.
                        b[idat + 10] ^= 0xFF;
                        fix_crc(b, idat);
                        return b;
                    }()});
    rows.push_back({"png bit depth 3", [&] {
                        std::vector<uint8_t> b = png;
                        b[24] = 3;
                        fix_crc(b, 8);
                        return b;
                    }()});
    const std::vector<uint8_t> jpeg = sample("jpeg");
    // In SOF0 the code pair is followed by 2 length bytes and 1 precision byte, then a big-endian
    // height at +5 and width at +7.
    auto jpeg_sof = [&](uint16_t w, uint16_t h) {
        std::vector<uint8_t> b = jpeg;
        size_t sof = jpeg_segment(b, 0xC0);
        b[sof + 5] = uint8_t(h >> 8);
        b[sof + 6] = uint8_t(h);
        b[sof + 7] = uint8_t(w >> 8);
        b[sof + 8] = uint8_t(w);
        return b;
    };
    rows.push_back({"jpeg 65500 x 65500", jpeg_sof(65500, 65500)});
    rows.push_back({"jpeg 16384 x 16384", jpeg_sof(16384, 16384)});
    rows.push_back({"jpeg width 0", jpeg_sof(0, 16)});
    rows.push_back({"jpeg scan cut in the middle", [&] {
                        std::vector<uint8_t> b = jpeg;
                        size_t sos = jpeg_segment(b, 0xDA);
                        // Keeps the headers and the first half of the scan, then adds an
                        // end-of-image marker FF D9.
                        b.resize(sos + (b.size() - sos) / 2);
                        b.push_back(0xFF);
                        b.push_back(0xD9);
                        return b;
                    }()});
    rows.push_back({"jpeg lossless SOF", [&] {
                        std::vector<uint8_t> b = jpeg;
                        b[jpeg_segment(b, 0xC0) + 1] = 0xCF;  // a lossless SOF libjpeg cannot decode
                        return b;
                    }()});
    const std::vector<uint8_t> gif = sample("gif");
    rows.push_back({"gif screen 65535 x 65535", [&] {
                        std::vector<uint8_t> b = gif;
                        // Bytes 6 to 9 are the little-endian screen width and height, here 65535
                        // each.
                        b[6] = b[7] = b[8] = b[9] = 0xFF;
                        return b;
                    }()});
    rows.push_back({"gif LZW code size 12", [&] {
                        std::vector<uint8_t> b = gif;
                        const size_t frame = 13 + 768;  // behind the screen and its 256-entry table
                        EXPECT_EQ(b[frame], 0x2C);
                        // The image descriptor is 10 bytes, so the byte after it is the LZW
                        // minimum code size, set here to 12.
                        b[frame + 10] = 12;
                        return b;
                    }()});
    rows.push_back({"gif without a frame", [&] {
                        // Cuts the file just before the first frame and adds the trailer byte 3B.
                        std::vector<uint8_t> b(gif.begin(), gif.begin() + 13 + 768);
                        b.push_back(0x3B);
                        return b;
                    }()});
    size_t live = gm::gmem_live_blocks();
    for (const row &r : rows) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_NE(try_load(r.bytes), "") << r.what;
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_LT(ms.count(), 2000) << r.what;
    }
    EXPECT_EQ(gm::gmem_live_blocks(), live);
}

TEST(Corrupt, GarbageBehindEachSignatureNeverCrashes) {
    // The empty prefix gives purely random bytes.
    const std::vector<std::vector<uint8_t>> prefixes = {{'B', 'M'},
                                                        {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
                                                        {'G', 'I', 'F', '8', '9', 'a'},
                                                        {0xFF, 0xD8},
                                                        {}};
    // A fixed seed makes every run try the same garbage.
    std::mt19937 rng(42);
    size_t live = gm::gmem_live_blocks();
    for (const auto &prefix : prefixes) {
        for (int i = 0; i < 200; ++i) {
            std::vector<uint8_t> b = prefix;
            // 0 to 299 random bytes after each prefix.
            size_t n = rng() % 300;
            for (size_t k = 0; k < n; ++k) b.push_back(uint8_t(rng()));
            try_load(b);  // either outcome; the test is that nothing else happens
        }
    }
    // Valid files with single bytes flipped.
    for (const char *format : {"bmp", "png", "gif", "jpeg", "progressive"}) {
        std::vector<uint8_t> file = sample(format);
        for (int i = 0; i < 300; ++i) {
            std::vector<uint8_t> b = file;
            // XOR with 1 to 255, never 0, so the chosen byte always changes.
            b[rng() % b.size()] ^= uint8_t(1 + rng() % 255);
            try_load(b);
        }
    }
    EXPECT_EQ(gm::gmem_live_blocks(), live);
}

}  // namespace
