// Tests of ANPR_LoadImage: every file format loads and recognizes, RLE and
// OS/2 BMP files load as their plain twin, broken files give -1 without a
// crash, and a real photo (when ../shared is there).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "anpr.h"
#include "anpr_dib.h"
#include "anpr_memory.h"
#include "platform/global_memory.h"

namespace {

std::string temp_file(const std::string &name, const std::vector<uint8_t> &bytes) {
    std::string path = "/tmp/anpr-load-" + std::to_string(::getpid()) + "-" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    return path;
}

std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// A small picture saved in each format by the image class itself.
std::vector<uint8_t> encoded(const char *ext) {
    TDIB image;
    image.New(37, 21, pf24bit, 72, 72);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x)
            image.SetPixelValue(x, y, uint32_t((x * 7) << 16 | (y * 11) << 8 | (x + y)));
    std::string path = "/tmp/anpr-load-" + std::to_string(::getpid()) + std::string("-src.") + ext;
    image.SaveToFile(path);
    std::vector<uint8_t> bytes = read_file(path);
    std::remove(path.c_str());
    return bytes;
}

TEST(LoadImage, EveryFormatLoadsAndRecognizes) {
    ANPR_HANDLE h = nullptr;
    ASSERT_EQ(ANPR_Init("", "", &h), 0);
    size_t live = anpr::platform::gmem_live_blocks();
    for (const char *ext : {"bmp", "png", "gif", "jpg"}) {
        SCOPED_TRACE(ext);
        std::string path = temp_file(std::string("ok.") + ext, encoded(ext));
        ANPR_IMAGE image = nullptr;
        ASSERT_EQ(ANPR_LoadImage(h, path.c_str(), &image), 0);
        EXPECT_EQ(anpr::platform::gmem_lock_count(image), 0) << "the client gets an unlocked block";
        EXPECT_EQ(ANPR_Recognize(h, image), 0);
        EXPECT_EQ(ANPR_FreeImage(h, image), 0);
        EXPECT_EQ(ANPR_FreeImage(h, image), -1) << "a second free is refused";
        std::remove(path.c_str());
    }
    EXPECT_EQ(anpr::platform::gmem_live_blocks(), live) << "nothing leaks";
    ANPR_Done(h);
}

// A BMP file of a 3 x 2 picture of 8 bits with a two-entry colour table:
// a 40-byte header with the compression given and `data` as its pixels, or
// (header 12) an OS/2 file with 3-byte table entries.
std::vector<uint8_t> small_bmp(uint32_t header, uint32_t compression, const std::vector<uint8_t> &data) {
    const std::vector<uint8_t> colours = {10, 20, 30, 200, 210, 220};  // two entries, blue first
    std::vector<uint8_t> b(14 + header, 0);
    auto put = [&b](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(14, header, 4);
    if (header == 12) {
        put(18, 3, 2);
        put(20, 2, 2);
        put(22, 1, 2);
        put(24, 8, 2);
        b.insert(b.end(), colours.begin(), colours.end());
    } else {
        put(18, 3, 4);
        put(22, 2, 4);
        put(26, 1, 2);
        put(28, 8, 2);
        put(30, compression, 4);
        put(46, 2, 4);
        for (size_t i = 0; i < colours.size(); i += 3)
            b.insert(b.end(), {colours[i], colours[i + 1], colours[i + 2], 0});
    }
    put(10, uint32_t(b.size()), 4);
    b.insert(b.end(), data.begin(), data.end());
    put(2, uint32_t(b.size()), 4);
    return b;
}

// The packed bitmap an image handle holds.
std::vector<uint8_t> block_bytes(ANPR_IMAGE image) {
    const auto *p = static_cast<const uint8_t *>(anpr_global_lock(image));
    std::vector<uint8_t> bytes(p, p + anpr_global_size(image));
    anpr_global_unlock(image);
    return bytes;
}

// RLE8 and OS/2 BMP files load through the same reader as plain ones and
// give the block of their plain twin, byte for byte.
TEST(LoadImage, RleAndOs2BmpFilesGiveTheBlockOfTheirPlainTwin) {
    const std::vector<uint8_t> rows = {1, 0, 1, 0, 0, 1, 1, 0};  // bottom row first, padded to 4
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"plain.bmp", small_bmp(40, 0, rows)},
        {"rle8.bmp", small_bmp(40, 1, {0x00, 0x03, 1, 0, 1, 0x00, 0x00, 0x00, 0x01, 0, 0x02, 1, 0x00, 0x01})},
        {"os2.bmp", small_bmp(12, 0, rows)},
    };
    std::vector<std::vector<uint8_t>> blocks;
    for (const auto &f : files) {
        SCOPED_TRACE(f.first);
        const std::string path = temp_file(f.first, f.second);
        ANPR_IMAGE image = nullptr;
        ASSERT_EQ(ANPR_LoadImage(nullptr, path.c_str(), &image), 0);
        blocks.push_back(block_bytes(image));
        EXPECT_EQ(ANPR_FreeImage(nullptr, image), 0);
        std::remove(path.c_str());
        EXPECT_EQ(blocks.back(), blocks.front());
    }
}

TEST(LoadImage, BrokenFilesGiveMinusOne) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"empty", {}},
        {"garbage", std::vector<uint8_t>(300, 0x5a)},
    };
    for (const char *ext : {"bmp", "png", "gif", "jpg"}) {
        std::vector<uint8_t> good = encoded(ext);
        for (size_t cut : {size_t(2), size_t(10), size_t(30), good.size() / 2, good.size() - 3})
            files.push_back({std::string(ext) + "-cut-" + std::to_string(cut),
                             std::vector<uint8_t>(good.begin(), good.begin() + std::min(cut, good.size()))});
    }
    ANPR_HANDLE h = nullptr;
    ASSERT_EQ(ANPR_Init("", "", &h), 0);
    size_t live = anpr::platform::gmem_live_blocks();
    for (const auto &f : files) {
        SCOPED_TRACE(f.first);
        std::string path = temp_file(f.first, f.second);
        ANPR_IMAGE image = reinterpret_cast<ANPR_IMAGE>(0x1);
        EXPECT_EQ(ANPR_LoadImage(h, path.c_str(), &image), -1);
        EXPECT_EQ(image, reinterpret_cast<ANPR_IMAGE>(0x1)) << "the output is left untouched";
        std::remove(path.c_str());
    }
    ANPR_IMAGE image = nullptr;
    EXPECT_EQ(ANPR_LoadImage(h, "/nonexistent/dir/x.jpg", &image), -1);
    EXPECT_EQ(anpr::platform::gmem_live_blocks(), live);
    ANPR_Done(h);
}

TEST(LoadImage, RealPhoto) {
    std::string path = std::string(ANPR_SHARED_DATA) + "/photos/eu/eu1.jpg";
    if (!std::ifstream(path)) GTEST_SKIP() << "no shared photos here";
    ANPR_HANDLE h = nullptr;
    ASSERT_EQ(ANPR_Init("", "", &h), 0);
    ANPR_IMAGE image = nullptr;
    ASSERT_EQ(ANPR_LoadImage(h, path.c_str(), &image), 0);
    EXPECT_GE(ANPR_Recognize(h, image), 0);
    EXPECT_EQ(ANPR_FreeImage(h, image), 0);
    ANPR_Done(h);
}

}  // namespace
