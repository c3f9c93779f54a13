// Tests of the example client anpr-read, run as a program from a working
// directory of the test's own: --draw adds the drawing settings to those the
// directory's vartel.ini sets, so a drawing run reads as a plain one does,
// the overlay's texts follow the file's DrawChars, runs drawing into one
// folder at once keep apart and leave only their overlays, a drawing run
// stopped by Ctrl-C or SIGTERM leaves nothing, and -v shows the alternatives
// the file asks for.
//
// The program is looked for beside this test's binary, where the build puts
// it (build/tools/anpr-read for build/tests/test_tools).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "anpr_dib.h"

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

// Starts anpr-read with `args` in the folder `cwd`; finish_reader waits for it.
FILE *start_reader(const fs::path &cwd, const std::string &args) {
    const std::string command =
        "cd '" + cwd.string() + "' && '" + reader_program().string() + "' " + args + " 2>&1";
    return popen(command.c_str(), "r");
}

run_result finish_reader(FILE *p) {
    run_result r;
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Runs anpr-read with `args` in the folder `cwd`.
run_result run_reader(const fs::path &cwd, const std::string &args) {
    return finish_reader(start_reader(cwd, args));
}

// A run of anpr-read as a process of the test's own, so that the test can
// signal it and learn how it ended.  Its output goes to `output`.  With
// `pause_fifo`, the run is held before it moves each overlay until the test
// lets it go (release_reader).  Ctrl-C and SIGTERM have their default action
// in it, as in a run started from a terminal.
pid_t spawn_reader(const fs::path &cwd, const std::vector<std::string> &args, const fs::path &output,
                   const fs::path &pause_fifo = {}) {
    std::vector<std::string> argv_text{reader_program().string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(out, 1);
    dup2(out, 2);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (!pause_fifo.empty()) setenv("ANPR_READ_PAUSE_BEFORE_MOVE", pause_fifo.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
}

// Waits for a run to end: its exit status, or 128 + the signal that ended it.
int wait_reader(pid_t pid) {
    int st = 0;
    if (waitpid(pid, &st, 0) != pid) return -1;
    return WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WEXITSTATUS(st);
}

// Waits until the run `pid`, started with `pause_fifo`, is held before moving
// an overlay, and holds it there: the FIFO open for writing, which the run
// reads to its end (close it to let the run go on).  -1 when the run ended or
// did not get there within a minute.
int hold_reader(pid_t pid, const fs::path &pause_fifo) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < give_up) {
        // Opening a FIFO for writing without waiting succeeds only while a reader has it open.
        const int fd = open(pause_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) return fd;
        siginfo_t ended{};
        if (waitid(P_PID, pid, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid) return -1;
        usleep(1000);
    }
    return -1;
}

// Lets a held run go on, and every later hold of it, until it ends: its
// status as wait_reader gives it.
int release_reader(pid_t pid, int held, const fs::path &pause_fifo) {
    if (held >= 0) close(held);
    for (int fd; (fd = hold_reader(pid, pause_fifo)) >= 0;) close(fd);
    return wait_reader(pid);
}

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The JSON line of a run without its time, which differs from run to run.
std::string without_time(const std::string &json) {
    return std::regex_replace(json, std::regex("\"time_ms\":[0-9.]+,"), "");
}

void write_file(const fs::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Loads a picture with the library's own image class; false when it cannot
// be read or is not a 24-bit picture.
bool load_bmp24(const fs::path &path, TDIB &image) {
    try {
        image.LoadFromFile(path.string());
    } catch (...) {
        return false;
    }
    return image.GetBitCount() == 24;
}

// The green of a 24-bit pixel (blue + green x 256 + red x 65536).
unsigned green(uint32_t colour) {
    return (colour >> 8) & 0xFF;
}

// Writes a w x h 24-bit BMP of one grey level with the library's own writer.
void write_grey_bmp(const fs::path &path, int w, int h, unsigned char grey) {
    TDIB image;
    image.New(w, h, pf24bit, 72, 72);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.SetPixelValue(x, y, grey * 0x010101u);
    image.SaveToFile(path.string());
}

// Pixels of a 24-bit BMP whose red, green and blue are not all equal: the
// overlay is a grey copy of the picture, so these are what was drawn on it.
// -1 when the file is not such a BMP.
long drawn_pixels(const fs::path &path) {
    TDIB image;
    if (!load_bmp24(path, image)) return -1;
    long n = 0;
    for (int32_t y = 0; y < static_cast<int32_t>(image.GetHeight()); ++y)
        for (int32_t x = 0; x < static_cast<int32_t>(image.GetWidth()); ++x) {
            const uint32_t v = image.GetPixelValue(x, y);
            if ((v & 0xFF) != green(v) || green(v) != (v >> 16)) ++n;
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

TEST_F(AnprRead, RunsDrawingIntoOneFolderAtOnceKeepTheirOwnOverlays) {
    // Two runs on one --draw folder, one over wide pictures, one over tall
    // ones, each with a missing image among them: every overlay must be its
    // own picture's, whole, and the folder must hold nothing else.  The wide
    // run is held where its first overlay is drawn and not yet moved while
    // the tall run goes from start to end, so runs that shared a place to
    // draw in would always remove, overwrite or move each other's drawing.
    struct run_case {
        const char *prefix;
        int w, h;
        unsigned char grey;
        std::vector<std::string> args;
    } runs[] = {{"wide", 160, 120, 60, {}}, {"tall", 120, 160, 190, {}}};
    constexpr int images_per_run = 4;
    fs::create_directory(work.path / "in");
    for (run_case &r : runs) {
        const fs::path picture = work.path / "in" / (std::string(r.prefix) + ".bmp");
        write_grey_bmp(picture, r.w, r.h, r.grey);
        r.args = {"--draw", "out"};
        for (int i = 0; i < images_per_run; ++i) {
            // Links keep the fixture small; each gives its overlay its own name.
            const std::string name = r.prefix + std::to_string(i) + ".bmp";
            fs::create_symlink(picture, work.path / "in" / name);
            r.args.push_back("in/" + name);
            if (i == images_per_run / 2) r.args.push_back("in/missing.bmp");
        }
    }
    const fs::path fifo = work.path / "pause";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t wide = spawn_reader(work.path, runs[0].args, work.path / "wide.txt", fifo);
    const int held = hold_reader(wide, fifo);
    EXPECT_GE(held, 0) << "the wide run was never held before moving an overlay";
    const int tall_status = wait_reader(spawn_reader(work.path, runs[1].args, work.path / "tall.txt"));
    const int wide_status = release_reader(wide, held, fifo);
    for (const auto &[status, output] :
         {std::pair{wide_status, work.path / "wide.txt"}, std::pair{tall_status, work.path / "tall.txt"}}) {
        EXPECT_EQ(status, 1) << read_file(output);  // the missing image
        EXPECT_EQ(read_file(output).find("no overlay"), std::string::npos) << read_file(output);
    }
    int overlays = 0;
    for (const fs::directory_entry &e : fs::directory_iterator(work.path / "out")) {
        const std::string name = e.path().filename().string();
        const run_case *from = nullptr;
        for (const run_case &r : runs)
            if (name.rfind(r.prefix, 0) == 0) from = &r;
        if (!from || name.size() < 12 || name.compare(name.size() - 12, 12, ".overlay.bmp") != 0) {
            ADD_FAILURE() << "out/ holds " << name;
            continue;
        }
        ++overlays;
        TDIB bmp;
        if (!load_bmp24(e.path(), bmp)) {
            ADD_FAILURE() << name << " is not a 24-bit picture";
            continue;
        }
        EXPECT_EQ(bmp.GetWidth(), static_cast<uint32_t>(from->w)) << name;
        EXPECT_EQ(bmp.GetHeight(), static_cast<uint32_t>(from->h)) << name;
        const uint32_t middle = bmp.GetPixelValue(bmp.GetWidth() / 2, bmp.GetHeight() / 2);
        EXPECT_NEAR(green(middle), from->grey, 4) << name;  // the conversion to grey may round down
    }
    EXPECT_EQ(overlays, 2 * images_per_run);
}

TEST_F(AnprRead, AnInterruptedDrawRunLeavesNothingBehind) {
    // A run stopped by Ctrl-C or SIGTERM while its drawing folder holds an
    // overlay drawn and not yet moved: the folder goes, with what it holds,
    // and the run ends by the signal.  The run is held at that point, so the
    // signal always meets a folder with a file in it.
    write_grey_bmp(work.path / "grey.bmp", 160, 120, 128);
    const fs::path fifo = work.path / "pause";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal_number));
        const pid_t pid = spawn_reader(work.path, {"--draw", "out", "grey.bmp", "grey.bmp"},
                                       work.path / "output.txt", fifo);
        const int held = hold_reader(pid, fifo);
        ASSERT_GE(held, 0) << read_file(work.path / "output.txt");
        std::vector<std::string> drawing;
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(work.path / "out"))
            drawing.push_back(e.path().lexically_relative(work.path / "out").string());
        EXPECT_EQ(drawing.size(), 2u) << "the run's folder and the overlay in it";
        kill(pid, signal_number);
        EXPECT_EQ(wait_reader(pid), 128 + signal_number) << read_file(work.path / "output.txt");
        close(held);
        std::vector<std::string> left;
        for (const fs::directory_entry &e : fs::directory_iterator(work.path / "out"))
            left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{});
    }
}

TEST_F(AnprRead, DrawLeavesNothingBehindWhenAnOverlayCannotBeMoved) {
    // A folder holds the overlay's name, so the drawn file cannot be moved
    // there: the run says so and still clears up where it drew.
    write_grey_bmp(work.path / "grey.bmp", 160, 120, 128);
    fs::create_directory(work.path / "out" / "grey.overlay.bmp");
    const run_result r = run_reader(work.path, "--draw out grey.bmp");
    EXPECT_NE(r.output.find("grey.bmp: no overlay was written"), std::string::npos) << r.output;
    std::vector<std::string> left;
    for (const fs::directory_entry &e : fs::directory_iterator(work.path / "out"))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"grey.overlay.bmp"});
}

}  // namespace
