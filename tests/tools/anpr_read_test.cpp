// Tests of the example client anpr-read, run as a program from a working
// directory of the test's own: --draw adds the drawing settings to those the
// directory's vartel.ini sets, so a drawing run reads as a plain one does,
// the overlay's texts follow the file's DrawChars, and -v shows the
// alternatives the file asks for.
//
// The program is looked for beside this test's binary, where the build puts
// it (build/tools/anpr-read for build/tests/test_tools).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string sample = std::string(ANPR_SOURCE_DIR) + "/samples/sample_plate.jpg";

fs::path reader_program() {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "anpr-read";
}

// A fresh empty folder, removed with its contents when the test ends.
struct scratch_dir {
    fs::path path;
    scratch_dir() {
        std::string pattern = (fs::temp_directory_path() / "anpr_read_test_XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~scratch_dir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

struct run_result {
    int status = -1;
    std::string output;  // standard output and standard error
};

// Runs anpr-read with `args` in the folder `cwd`.
run_result run_reader(const fs::path &cwd, const std::string &args) {
    const std::string command =
        "cd '" + cwd.string() + "' && '" + reader_program().string() + "' " + args + " 2>&1";
    run_result r;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The JSON line of a run without its time, which differs from run to run.
std::string without_time(const std::string &json) {
    return std::regex_replace(json, std::regex("\"time_ms\":[0-9.]+,"), "");
}

void write_file(const fs::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Pixels of a 24-bit BMP whose red, green and blue are not all equal: the
// overlay is a grey copy of the picture, so these are what was drawn on it.
// -1 when the file is not such a BMP.
long drawn_pixels(const fs::path &bmp) {
    std::ifstream in(bmp, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24; };
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || b[28] != 24) return -1;
    const long w = u32(18), h = u32(22), offset = u32(10), stride = (w * 3 + 3) & ~3L;
    if (w <= 0 || h <= 0 || offset + stride * h > static_cast<long>(b.size())) return -1;
    long n = 0;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const unsigned char *px = &b[offset + y * stride + 3 * x];
            if (px[0] != px[1] || px[1] != px[2]) ++n;
        }
    return n;
}

class AnprRead : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(reader_program())) << reader_program() << " is missing: build anpr-read";
        ASSERT_FALSE(work.path.empty());
        ASSERT_FALSE(bare.path.empty());
        fs::create_directory(work.path / "out");
    }
    scratch_dir work;  // holds the vartel.ini of a case
    scratch_dir bare;  // no settings file: the built-in defaults
};

TEST_F(AnprRead, DrawReadsWithTheWorkingDirectorysSettings) {
    // The expected character height steers localisation's later passes; at
    // 200 the sample's plate reads with another confidence than at 12.
    write_file(work.path / "vartel.ini", "[WorkSettings]\nminChrHeight=200\n");
    const run_result defaults = run_reader(bare.path, "--json '" + sample + "'");
    const run_result plain = run_reader(work.path, "--json '" + sample + "'");
    const run_result drawing = run_reader(work.path, "--json --draw out '" + sample + "'");
    ASSERT_EQ(plain.status, 0) << plain.output;
    ASSERT_EQ(drawing.status, 0) << drawing.output;
    ASSERT_NE(plain.output.find("EX482KM"), std::string::npos) << plain.output;
    ASSERT_NE(without_time(defaults.output), without_time(plain.output))
        << "the setting no longer changes the sample's reading; choose one that does";
    EXPECT_EQ(without_time(drawing.output), without_time(plain.output));
    EXPECT_GT(drawn_pixels(work.path / "out" / "sample_plate.overlay.bmp"), 0);
    EXPECT_FALSE(fs::exists(work.path / "out" / "dalvesta.bmp")) << "the overlay keeps the picture's name";
}

TEST_F(AnprRead, OverlayTextsFollowDrawChars) {
    // Frame and texts without a setting, the frame alone with DrawChars=0.
    struct drawn_case {
        const char *settings;
        long pixels = 0;
    };
    drawn_case cases[] = {{nullptr}, {"[WorkSettings]\nDrawChars=1\n"}, {"[worksettings]\ndrawchars = 0\n"}};
    for (drawn_case &c : cases) {
        if (c.settings) write_file(work.path / "vartel.ini", c.settings);
        const run_result r = run_reader(work.path, "--draw out '" + sample + "'");
        ASSERT_EQ(r.status, 0) << r.output;
        c.pixels = drawn_pixels(work.path / "out" / "sample_plate.overlay.bmp");
        EXPECT_GT(c.pixels, 0) << (c.settings ? c.settings : "no settings file");
    }
    const long frame_only = cases[2].pixels;
    EXPECT_GT(cases[0].pixels, frame_only * 3 / 2) << "no settings file: the texts are drawn";
    EXPECT_GT(cases[1].pixels, frame_only * 3 / 2) << "DrawChars=1: the texts are drawn";
}

TEST_F(AnprRead, AlternativesFollowTheSettingsFile) {
    // -v shows as many alternatives per character as vartel.ini asks for, and
    // the client's four when the file does not say.  A character may have
    // fewer; most of the sample's have more than eight.
    struct alternatives_case {
        const char *settings;  // nullptr: no settings file
        size_t most;           // alternatives of the character with most
    } cases[] = {
        {nullptr, 4},
        {"[WorkSettings]\nmaxCharAlternatives=8\n", 8},
        {"[worksettings]\nmaxcharalternatives = 1\n", 1},
        {"[WorkSettings]\nminChrHeight=12\n", 4},
    };
    const std::regex char_line("\n    char [0-9]+:((?: \\S [0-9]+)*)");
    for (const alternatives_case &c : cases) {
        if (c.settings) write_file(work.path / "vartel.ini", c.settings);
        const run_result r = run_reader(c.settings ? work.path : bare.path, "-v '" + sample + "'");
        ASSERT_EQ(r.status, 0) << r.output;
        int chars = 0;
        size_t most = 0;
        for (std::sregex_iterator m(r.output.begin(), r.output.end(), char_line), end; m != end;
             ++m, ++chars) {
            const std::string shown = (*m)[1];  // " E 99 F 0 ...": two blanks per alternative
            most = std::max(most, static_cast<size_t>(std::count(shown.begin(), shown.end(), ' ')) / 2);
        }
        EXPECT_EQ(chars, 7) << r.output;
        EXPECT_EQ(most, c.most) << (c.settings ? c.settings : "no settings file") << r.output;
    }
}

}  // namespace
