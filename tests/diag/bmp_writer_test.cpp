// Tests of the overlay's BMP writer: headers, row padding and bottom-up order
// for every width class, rectangles of a larger buffer, refusals before a file
// is opened, and failures to open or write reported with no file left behind.

#include "diag/bmp_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "diag/rgb_support.h"

namespace {

using anpr::save_rgb_bmp;
using anpr_test::le16;
using anpr_test::le32;
using anpr_test::read_file;

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// An RGB buffer whose pixel (x, y) holds (x, y, x + y) modulo 256.
std::vector<uint8_t> pattern(int rows, int columns) {
    std::vector<uint8_t> b(size_t(rows) * columns * 3);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            uint8_t *p = &b[(size_t(y) * columns + x) * 3];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x + y);
        }
    return b;
}

class BmpWriter : public ::testing::Test {
protected:
    void SetUp() override { dir_ = anpr_test::scratch_dir(); }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not clean " << dir_;
    }
    std::string path(const char *name) const { return dir_ + "/" + name; }
    std::string dir_;
    char message[anpr::diag_message_size] = {};
};

TEST_F(BmpWriter, HeadersPaddingAndBottomUpRowsForEveryWidthClass) {
    // Widths 1 to 4 cover the three pad lengths and none.
    for (int columns = 1; columns <= 5; ++columns) {
        const int rows = 3;
        std::vector<uint8_t> src = pattern(rows, columns);
        std::string file = path("w.bmp");
        ASSERT_EQ(save_rgb_bmp(file.c_str(), src.data(), rows, columns, 0, rows - 1, 0, columns - 1, message),
                  1);
        std::vector<uint8_t> b = read_file(file);
        const uint32_t row_bytes = (columns * 3 + 3) / 4 * 4;
        const uint32_t image = row_bytes * rows;
        SCOPED_TRACE(columns);
        ASSERT_EQ(b.size(), 54 + image);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(le32(b, 2), 54 + image);
        EXPECT_EQ(le32(b, 6), 0u);
        EXPECT_EQ(le32(b, 10), 54u);
        EXPECT_EQ(le32(b, 14), 40u);
        EXPECT_EQ(le32(b, 18), uint32_t(columns));
        EXPECT_EQ(le32(b, 22), uint32_t(rows));
        EXPECT_EQ(le16(b, 26), 1u);
        EXPECT_EQ(le16(b, 28), 24u);
        EXPECT_EQ(le32(b, 30), 0u);
        EXPECT_EQ(le32(b, 34), image);
        EXPECT_EQ(le32(b, 38), 100u);
        EXPECT_EQ(le32(b, 42), 100u);
        EXPECT_EQ(le32(b, 46), 0u);
        EXPECT_EQ(le32(b, 50), 0u);
        for (int y = 0; y < rows; ++y) {
            const size_t row = 54 + size_t(rows - 1 - y) * row_bytes;
            for (int x = 0; x < columns; ++x) {
                EXPECT_EQ(b[row + 3 * x], uint8_t(x + y));  // blue first
                EXPECT_EQ(b[row + 3 * x + 1], uint8_t(y));
                EXPECT_EQ(b[row + 3 * x + 2], uint8_t(x));
            }
            for (uint32_t pad = columns * 3; pad < row_bytes; ++pad) EXPECT_EQ(b[row + pad], 0) << "pad";
        }
    }
}

TEST_F(BmpWriter, OnePixelFileAndTheTwoByTwoByteOrder) {
    const uint8_t one[3] = {9, 8, 7};
    std::string file = path("one.bmp");
    ASSERT_EQ(save_rgb_bmp(file.c_str(), one, 1, 1, 0, 0, 0, 0, message), 1);
    std::vector<uint8_t> b = read_file(file);
    ASSERT_EQ(b.size(), 58u);
    EXPECT_EQ(le32(b, 2), 58u);
    EXPECT_EQ(le32(b, 34), 4u);

    const uint8_t two[12] = {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(save_rgb_bmp(file.c_str(), two, 2, 2, 0, 1, 0, 1, message), 1);
    b = read_file(file);
    ASSERT_EQ(b.size(), 54u + 16u);  // an existing file is overwritten, not appended to
    // The top-left pixel opens the second file row, reversed.
    EXPECT_EQ(b[54 + 8], 3);
    EXPECT_EQ(b[54 + 9], 2);
    EXPECT_EQ(b[54 + 10], 1);
}

TEST_F(BmpWriter, RectangleOfALargerBuffer) {
    std::vector<uint8_t> src = pattern(100, 200);
    std::string file = path("rect.bmp");
    ASSERT_EQ(save_rgb_bmp(file.c_str(), src.data(), 100, 200, 10, 19, 5, 14, message), 1);
    std::vector<uint8_t> b = read_file(file);
    ASSERT_EQ(b.size(), 54u + 10 * 32);
    EXPECT_EQ(le32(b, 18), 10u);
    EXPECT_EQ(le32(b, 22), 10u);
    // The rectangle's first row is stored last and starts at buffer (5, 10).
    const size_t last = 54 + 9 * 32;
    EXPECT_EQ(b[last], uint8_t(15));
    EXPECT_EQ(b[last + 1], uint8_t(10));
    EXPECT_EQ(b[last + 2], uint8_t(5));
    EXPECT_EQ(b[54 + 3 * 9 + 2], uint8_t(14));  // bottom row, last column: buffer (14, 19)
    EXPECT_EQ(b[54 + 3 * 9 + 1], uint8_t(19));
}

TEST_F(BmpWriter, RefusesBadRectanglesBeforeOpeningTheFile) {
    std::vector<uint8_t> src = pattern(4, 6);
    struct row {
        const char *name;
        const uint8_t *buffer;
        int rows, columns, r0, r1, c0, c1;
    };
    const row table[] = {
        {"rows inverted", src.data(), 4, 6, 2, 1, 0, 5},
        {"columns inverted", src.data(), 4, 6, 0, 3, 4, 3},
        {"below the buffer", src.data(), 4, 6, 0, 4, 0, 5},
        {"right of the buffer", src.data(), 4, 6, 0, 3, 0, 6},
        {"negative start", src.data(), 4, 6, -1, 3, 0, 5},
        {"no pixels", nullptr, 4, 6, 0, 3, 0, 5},
        {"no rows", src.data(), 0, 6, 0, 0, 0, 5},
        {"negative size", src.data(), -4, 6, 0, 3, 0, 5},
    };
    for (const row &t : table) {
        std::string file = path("bad.bmp");
        std::strcpy(message, "old");
        EXPECT_EQ(save_rgb_bmp(file.c_str(), t.buffer, t.rows, t.columns, t.r0, t.r1, t.c0, t.c1, message), 0)
            << t.name;
        EXPECT_FALSE(exists(file)) << t.name;
        EXPECT_STRNE(message, "old") << t.name;
    }
}

TEST_F(BmpWriter, FailuresToOpenOrWriteAreReported) {
    std::vector<uint8_t> src = pattern(20, 20);
    std::string missing = path("no/such/dir.bmp");
    EXPECT_EQ(save_rgb_bmp(missing.c_str(), src.data(), 20, 20, 0, 19, 0, 19, message), 0);
    EXPECT_NE(std::strstr(message, "cannot open"), nullptr);
    EXPECT_EQ(save_rgb_bmp("", src.data(), 20, 20, 0, 19, 0, 19, nullptr), 0);

    // A full device accepts the open and fails the writes.
    if (exists("/dev/full")) {
        EXPECT_EQ(save_rgb_bmp("/dev/full", src.data(), 20, 20, 0, 19, 0, 19, message), 0);
        EXPECT_NE(std::strstr(message, "cannot write"), nullptr);
        EXPECT_TRUE(exists("/dev/full"));  // never removed
    }
}

TEST_F(BmpWriter, ShortWriteToARegularFileRemovesIt) {
    // In a child process: a file size limit below the image makes the write
    // fail part way, as a full disk would.
    std::vector<uint8_t> src = pattern(40, 40);
    std::string file = path("short.bmp");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        char msg[anpr::diag_message_size];
        int r = save_rgb_bmp(file.c_str(), src.data(), 40, 40, 0, 39, 0, 39, msg);
        _exit(r == 0 && std::strstr(msg, "cannot write") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the short write was not reported";
    EXPECT_FALSE(exists(file)) << "the partial file was left behind";
}

TEST_F(BmpWriter, ContainerAllocatesChecksItsSizeAndWritesGrey) {
    anpr::MATRIX_container c;
    ASSERT_EQ(c.allocate(2, 3, anpr::matrix_kind_grey, message), 1);
    EXPECT_EQ(c.allocate(2, 3, anpr::matrix_kind_grey, message), 1);  // same size: kept
    EXPECT_EQ(c.allocate(3, 3, anpr::matrix_kind_grey, message), 0);
    EXPECT_STREQ(message, "WRONG rows and cols for MATRIX!\n");
    for (int i = 0; i < 6; ++i) c.grey[i] = uint16_t(0x100 + i * 40);  // only the low byte counts
    std::string file = path("grey.bmp");
    ASSERT_EQ(anpr::save_bmp(file.c_str(), c, message), 1);
    std::vector<uint8_t> b = read_file(file);
    ASSERT_EQ(b.size(), 54u + 2 * 12);
    const size_t top = 54 + 12;  // the top row is stored second
    for (int x = 0; x < 3; ++x)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(b[top + 3 * x + k], uint8_t(x * 40));

    anpr::MATRIX_container empty;
    EXPECT_EQ(anpr::save_bmp(file.c_str(), empty, message), 0);
    EXPECT_EQ(empty.allocate(-1, 5, anpr::matrix_kind_rgb, message), 0);
    EXPECT_STREQ(message, "NO MEM FOR RGB MATRIX!\n");
    EXPECT_EQ(empty.allocate(1 << 30, 1 << 30, anpr::matrix_kind_grey, message), 0);
    EXPECT_STREQ(message, "NO MEM FOR  MATRIX!\n");

    std::vector<uint8_t> src = pattern(2, 2);
    ASSERT_EQ(c.copy_rgb(src.data(), 2, 2, message), 1);
    EXPECT_EQ(c.kind, anpr::matrix_kind_rgb);
    EXPECT_EQ(std::memcmp(c.rgb.get(), src.data(), 12), 0);
}

TEST_F(BmpWriter, SizesPastTheFormatAreRefused) {
    // 40000 x 40000 pixels need 4.8 GB of rows, past the 32-bit size field.
    // The size is checked before any pixel is read, so a tiny buffer will do.
    uint8_t tiny[3] = {};
    std::string file = path("huge.bmp");
    EXPECT_EQ(save_rgb_bmp(file.c_str(), tiny, 40000, 40000, 0, 39999, 0, 39999, message), 0);
    EXPECT_FALSE(exists(file));
}

}  // namespace
