// Tests of anpr-eval's evaluation: judging plates against labels, coverage,
// figures per folder and per layout, the CSV output, faults of the folder and
// argument parsing and progress off a terminal.

#include "evaluation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cli.h"
#include "report.h"

namespace {

using namespace anpr::eval;
namespace fs = std::filesystem;

// Stands in for the library: known answers per file name; a file it does not
// know fails to load, as a truncated or missing photo would.
class fake_reader : public plate_reader {
public:
    // Answers are keyed by file name alone, so the folder part of the path that read gets is
    // ignored. Any name without an answer loads as failed with code -1.
    std::map<std::string, photo_read> answers;
    // Every path passed to read, in call order. Tests use it to check which photos were read, and
    // that none was read after a fault.
    std::vector<std::string> asked;

    photo_read read(const std::string &path) override {
        asked.push_back(path);
        auto it = answers.find(fs::path(path).filename().string());
        if (it != answers.end()) return it->second;
        photo_read failed;
        failed.status = read_status::load_failed;
        failed.code = -1;
        return failed;
    }
    // Records the photo's file name and writes a two-byte "BM" file at overlay_path. The fake
    // never creates folders, so run_evaluation must make failures_dir itself for the files checked
    // at 786 to exist.
    bool draw_overlay(const std::string &path, const std::string &overlay_path) override {
        drawn.push_back(fs::path(path).filename().string());
        std::ofstream(overlay_path) << "BM";
        return true;
    }
    // Takes every layout but one that says "refuse" (code -8).
    int add_schema(const std::string &json_text) override {
        // Once any photo has been read, every layout is refused with -100, so a run that added
        // layouts after reading began would fail its checks.
        if (!asked.empty()) return -100;  // layouts come before the first photo
        if (json_text.find("refuse") != std::string::npos) return -8;
        schemas.push_back(json_text);
        return 0;
    }
    // Names of the photos drawn and the texts of the layouts accepted, each kept in call order.
    std::vector<std::string> drawn;
    std::vector<std::string> schemas;
};

// A read whose candidates are known. Its status stays photo_read's default, which the CSV rows
// checked at 772 print as ok.
photo_read plates_read(std::vector<read_plate> plates, std::vector<box> candidates, double load_ms,
                       double recognise_ms) {
    photo_read r;
    r.plates = std::move(plates);
    r.candidates_known = true;
    r.candidates = std::move(candidates);
    r.load_ms = load_ms;
    r.recognise_ms = recognise_ms;
    return r;
}

// A folder named by process id, suite and test, so tests never share one. Anything an earlier run
// left there is removed before the folder is created, and the folder goes with its contents when
// the test ends.
struct temp_dir {
    fs::path path;
    temp_dir() {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = fs::temp_directory_path() /
               ("anpr_eval_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~temp_dir() { fs::remove_all(path); }
    void write(const std::string &name, const std::string &text) const { std::ofstream(path / name) << text; }
};

// Gives the first line that begins with key. When there is none, it gives a placeholder text that
// matches no expected cell, so the assertion fails with a readable message.
std::string line_with(const std::string &text, const std::string &key) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return line;
    return "(no line starting with " + key + ")";
}

// The cells of a summary row: runs of two or more blanks separate them.
std::vector<std::string> cells_of(const std::string &line) {
    std::vector<std::string> cells;
    size_t i = 0;
    while (i < line.size()) {
        size_t gap = line.find("  ", i);
        if (gap == std::string::npos) gap = line.size();
        // A line that starts with blanks has gap == i on the first pass, so no empty cell is
        // added.
        if (gap > i) cells.push_back(line.substr(i, gap - i));
        // Skips the whole run of blanks after a cell. npos means only trailing blanks are left,
        // which ends the loop.
        i = line.find_first_not_of(' ', gap);
        if (i == std::string::npos) break;
    }
    return cells;
}

std::string slurp(const fs::path &p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Evaluation, JudgesPlatesAgainstALabel) {
    // Boxes are x, y, width, height, as the IoU figures at 660 bear out. inside lies within
    // at_label, and elsewhere does not touch it.
    const box at_label{100, 100, 100, 25}, inside{105, 102, 90, 20}, elsewhere{400, 300, 80, 20};
    struct judge_case {
        const char *what;
        read_status status;
        std::vector<read_plate> plates;
        bool answered;
        const char *read;
        bool exact;
        double accuracy;
        size_t false_plates;
    } cases[] = {
        {"exact, separators ignored",
         read_status::ok,
         {{"ab 123-cd", 90, {}}},
         true,
         "ab 123-cd",
         true,
         1.0,
         0},
        {"misread in place", read_status::ok, {{"AB128CD", 70, inside}}, true, "AB128CD", false, 6.0 / 7, 0},
        {"misread elsewhere", read_status::ok, {{"AB128CD", 70, elsewhere}}, false, "", false, 0.0, 1},
        {"exact text wins wherever it is",
         read_status::ok,
         {{"AB123CD", 50, elsewhere}},
         true,
         "AB123CD",
         true,
         1.0,
         0},
        {"exact beats a more confident misread",
         read_status::ok,
         {{"AB128CD", 95, inside}, {"AB123CD", 60, inside}},
         true,
         "AB123CD",
         true,
         1.0,
         1},
        {"most confident misread in place",
         read_status::ok,
         {{"AB1", 40, inside}, {"AB12", 80, at_label}, {"ZZ", 99, elsewhere}},
         true,
         "AB12",
         false,
         4.0 / 7,
         2},
        {"nothing found", read_status::ok, {}, false, "", false, 0.0, 0},
        {"plates of a failed recognition are not used",
         read_status::recognise_failed,
         {{"AB123CD", 90, at_label}},
         false,
         "",
         false,
         0.0,
         0},
    };
    photo_labels photo{"p.jpg", {label{"p.jpg", "AB123CD", at_label, "AA999AA", 2}}};
    for (const judge_case &c : cases) {
        photo_read r;
        r.status = c.status;
        r.plates = c.plates;
        // Each case sets out how the one label is answered. The case texts are kept as the plate's
        // reading, and they count as exact when they differ only in case and separators. The
        // accuracy is the share of the label's 7 characters matched: AB128CD gives 6/7 and AB12
        // gives 4/7. A plate that answers no label counts as false, so the most-confident-misread
        // case leaves AB1 and ZZ as 2 false plates.
        photo_outcome o = judge_photo(photo, r);
        ASSERT_EQ(o.labels.size(), 1u);
        EXPECT_EQ(o.labels[0].answered, c.answered) << c.what;
        EXPECT_EQ(o.labels[0].read, c.read) << c.what;
        EXPECT_EQ(o.labels[0].exact, c.exact) << c.what;
        EXPECT_DOUBLE_EQ(o.labels[0].accuracy, c.accuracy) << c.what;
        EXPECT_EQ(o.false_plates, c.false_plates) << c.what;
    }
}

// The first label takes the plate. The second, with the same box, stays unanswered, and the plate
// already used is not counted as false.
TEST(Evaluation, EachPlateAnswersOneLabel) {
    // Two cars, one plate read: the second label must not borrow it.
    photo_labels photo{"p.jpg",
                       {label{"p.jpg", "AB123CD", {0, 0, 100, 30}, "", 2},
                        label{"p.jpg", "AB123CD", {0, 0, 100, 30}, "", 3}}};
    photo_read r;
    r.plates = {{"AB123CD", 90, {0, 0, 100, 30}}};
    photo_outcome o = judge_photo(photo, r);
    EXPECT_TRUE(o.labels[0].exact);
    EXPECT_FALSE(o.labels[1].answered);
    EXPECT_EQ(o.false_plates, 0u);
}

// Candidates that are present still cover nothing unless candidates_known is set. While it is
// unset, the summary also reports coverage as not known.
TEST(Evaluation, CoverageNeedsCandidates) {
    photo_labels photo{"p.jpg", {label{"p.jpg", "AB123CD", {0, 0, 100, 20}, "", 2}}};
    photo_read r;
    // Overlap 60x20 = 1200; union 2000 + 1200 - 1200 = 2000; IoU 0.6, which counts as covered.
    r.candidates = {{0, 0, 60, 20}};  // IoU 0.6
    EXPECT_FALSE(judge_photo(photo, r).labels[0].covered) << "candidates not known: nothing is covered";
    EXPECT_FALSE(summarise({judge_photo(photo, r)}).coverage_known);
    r.candidates_known = true;
    EXPECT_TRUE(judge_photo(photo, r).labels[0].covered);
    EXPECT_DOUBLE_EQ(judge_photo(photo, r).labels[0].best_iou, 0.6);
    EXPECT_TRUE(summarise({judge_photo(photo, r)}).coverage_known);
    // best_iou is the largest over all candidates: 800 / 2000 = 0.4 for the second one, which does
    // not count as covered.
    r.candidates = {{200, 0, 100, 20}, {0, 0, 40, 20}};  // IoU 0 and 0.4
    EXPECT_FALSE(judge_photo(photo, r).labels[0].covered);
    EXPECT_DOUBLE_EQ(judge_photo(photo, r).labels[0].best_iou, 0.4);
}

// A labelled folder of four photos: one read exactly, one misread with a
// false plate beside it, one not found, one that fails to load.
class TinyFolder : public ::testing::Test {
protected:
    temp_dir dir;
    fake_reader reader;

    void SetUp() override {
        dir.write("labels.csv",
                  "file,text,x,y,w,h,layout,note\n"
                  "good.jpg,AB123CD,100,100,100,25,AA999AA,\n"
                  "misread.jpg,EF456GH,50,60,120,30,AA999AA,\n"
                  "other.jpg,M5XSX,10,10,80,20,other,\n"
                  "broken.jpg,XY987ZW,0,0,50,20,AA999AA,truncated, unreadable\n");
        // The candidate meets the label in 100x25 = 2500 over a union of 2808, so IoU 0.890. Its
        // total time is 2 + 10 = 12 ms.
        reader.answers["good.jpg"] =
            plates_read({{"AB 123CD", 90, {100, 100, 100, 25}}}, {{98, 99, 104, 27}}, 2, 10);
        // EF458GH against EF456GH gives 6/7 = 0.857. The candidate meets the label in 110x26 =
        // 2860 of 3600, so IoU 0.794. ZZ999ZZ lies away from the label and is the false plate. Its
        // total time is 24 ms.
        reader.answers["misread.jpg"] =
            plates_read({{"EF458GH", 70, {55, 62, 110, 26}}, {"ZZ999ZZ", 60, {400, 300, 80, 20}}},
                        {{55, 62, 110, 26}, {400, 300, 80, 20}}, 4, 20);
        // Nothing is read, and the only candidate lies away from the label {10,10,80,20}, so the
        // label is not covered. Its total time is 31 ms, and its layout is not AA999AA.
        reader.answers["other.jpg"] = plates_read({}, {{200, 200, 50, 10}}, 1, 30);
    }
};

TEST_F(TinyFolder, FiguresForAllAndForTheMainLayout) {
    std::vector<label> labels;
    std::string error;
    std::ifstream in(dir.path / "labels.csv");
    ASSERT_TRUE(read_labels(in, labels, error)) << error;
    // Photos are read in label order, each path joined from the folder and the file name.
    std::vector<photo_outcome> outcomes = evaluate(dir.path.string(), group_by_photo(labels), reader);
    ASSERT_EQ(reader.asked.size(), 4u);
    EXPECT_EQ(reader.asked[0], (dir.path / "good.jpg").string());

    summary all = summarise(outcomes);
    EXPECT_EQ(all.photos, 4u);
    EXPECT_EQ(all.labels, 4u);
    EXPECT_EQ(all.exact, 1u);
    // good counts 1 and misread 6/7, over 4 labels: 0.464.
    EXPECT_NEAR(all.accuracy, (1 + 6.0 / 7) / 4, 1e-12);
    EXPECT_EQ(all.false_plates, 1u);
    EXPECT_EQ(all.load_failures, 1u);
    EXPECT_EQ(all.recognise_failures, 0u);
    EXPECT_TRUE(all.coverage_known) << "a photo that failed to load does not hide coverage";
    EXPECT_EQ(all.covered, 2u);
    // Load plus recognise time for each photo that loaded; broken.jpg adds no entry.
    EXPECT_EQ(all.total_ms, (std::vector<double>{12, 24, 31})) << "no time for the photo that failed";
    EXPECT_EQ(all.recognise_ms, (std::vector<double>{10, 20, 30}));

    // Counts only the labels of the main layout, which here are the three AA999AA photos;
    // other.jpg drops out, and broken.jpg still counts as a load failure.
    summary main = summarise(outcomes, main_layout);
    EXPECT_EQ(main.photos, 3u);
    EXPECT_EQ(main.labels, 3u);
    EXPECT_EQ(main.exact, 1u);
    EXPECT_NEAR(main.accuracy, (1 + 6.0 / 7) / 3, 1e-12);
    EXPECT_EQ(main.false_plates, 1u);
    EXPECT_EQ(main.load_failures, 1u);
    EXPECT_EQ(main.covered, 2u);
    EXPECT_EQ(main.total_ms, (std::vector<double>{12, 24}));
}

TEST_F(TinyFolder, RunPrintsFiguresAndWritesCsv) {
    options opt;
    opt.dir = dir.path.string();
    opt.csv_path = (dir.path / "out.csv").string();
    opt.failures_dir = (dir.path / "fail" / "overlays").string();
    std::ostringstream out, err;
    std::vector<size_t> progress;
    // The callback is called after each photo with the count done and the total.
    int code = run_evaluation(opt, reader, out, err, [&](size_t done, size_t total, const std::string &) {
        EXPECT_EQ(total, 4u);
        progress.push_back(done);
    });
    ASSERT_EQ(code, exit_ok) << err.str();
    EXPECT_EQ(progress, (std::vector<size_t>{1, 2, 3, 4}));

    const std::string text = out.str();
    struct figure {
        const char *row;
        const char *all;
        const char *main;
    } figures[] = {
        {"photos", "4", "3"},
        {"exact reads", "1 (25.0%)", "1 (33.3%)"},
        {"character accuracy", "46.4%", "61.9%"},
        {"false plates (per photo)", "1 (0.25)", "1 (0.33)"},
        {"localisation coverage", "2 (50.0%)", "2 (66.7%)"},
        {"load failures", "1", "1"},
        {"time per photo, median", "24.0 ms", "18.0 ms"},
        {"time per photo, 95th pct", "30.3 ms", "23.4 ms"},
        {"recognition alone, median", "20.0 ms", "15.0 ms"},
        {"recognition / load, median", "5.00", "5.00"},
    };
    for (const figure &f : figures) {
        std::vector<std::string> cells = cells_of(line_with(text, f.row));
        ASSERT_EQ(cells.size(), 3u) << f.row;
        EXPECT_EQ(cells[1], f.all) << f.row;
        EXPECT_EQ(cells[2], f.main) << f.row;
    }
    // Peak memory depends on the machine, so only its unit is checked.
    EXPECT_NE(line_with(text, "peak memory").find("MiB"), std::string::npos);
    EXPECT_EQ(text.find("coverage n/a"), std::string::npos);

    const std::string csv = slurp(opt.csv_path);
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "file,line,label,layout,status,code,read,confidence,exact,char_accuracy,plates,false_plates,"
              "candidates,best_iou,located,load_ms,recognise_ms");
    // The status is printed as text, the confidence as read, the accuracy and IoU to three places
    // and the times to two.
    EXPECT_NE(csv.find("\ngood.jpg,2,AB123CD,AA999AA,ok,0,AB 123CD,90,1,1.000,1,0,1,0.890,1,2.00,10.00\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("\nmisread.jpg,3,EF456GH,AA999AA,ok,0,EF458GH,70,0,0.857,2,1,2,0.794,1,4.00,20.00\n"),
              std::string::npos)
        << csv;
    // A photo that failed to load leaves read and confidence empty and gives n/a for its candidate
    // columns.
    EXPECT_NE(csv.find("\nbroken.jpg,5,XY987ZW,AA999AA,load failed,-1,,,0,0.000,0,0,n/a,n/a,n/a,0.00,0.00\n"),
              std::string::npos)
        << csv;
    // Overlays for the photos that loaded but were not read right, drawn
    // after the measured run.
    EXPECT_EQ(reader.asked.size(), 4u);
    // Overlays are drawn only for photos that loaded but were not read exactly; broken.jpg is left
    // out. read was still asked only 4 times, so drawing does not read through read again.
    EXPECT_EQ(reader.drawn, (std::vector<std::string>{"misread.jpg", "other.jpg"}));
    std::vector<std::string> files;
    for (const auto &entry : fs::directory_iterator(opt.failures_dir))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    // Each overlay file is named after its photo with ".bmp" added.
    EXPECT_EQ(files, (std::vector<std::string>{"misread.jpg.bmp", "other.jpg.bmp"}));
    EXPECT_NE(err.str().find("2 of 2 failed photos have an overlay in"), std::string::npos) << err.str();
    // A photo path in a subfolder is flattened by replacing the slash with an underscore.
    EXPECT_EQ(overlay_name("day2/eu1.jpg"), "day2_eu1.jpg.bmp");
}

// In the cases, per-photo ratios of 2, 3, 5 and 9 give (3 + 5) / 2 = 4. A load of 0 ms is dropped,
// leaving 2 and 8, whose median is 5. Only ok photos count, so 6 / 4 = 1.5 is left.
TEST(Evaluation, RecognitionToLoadIsTheMedianOfEachPhotosRatio) {
    struct timing {
        read_status status;
        double load_ms, recognise_ms;
    };
    struct ratio_case {
        const char *what;
        std::vector<timing> photos;
        const char *printed;
    } cases[] = {
        // The ratio of the medians would be 10, of the sums 8.57, the mean 13.3.
        {"per photo, then the median",
         {{read_status::ok, 2, 10}, {read_status::ok, 4, 20}, {read_status::ok, 1, 30}},
         "5.00"},
        {"an even count takes the middle two",
         {{read_status::ok, 1, 2},
          {read_status::ok, 1, 3},
          {read_status::ok, 2, 10},
          {read_status::ok, 1, 9}},
         "4.00"},
        {"no ratio for a load of no time",
         {{read_status::ok, 0, 50}, {read_status::ok, 2, 4}, {read_status::ok, 1, 8}},
         "5.00"},
        {"failed photos are left out",
         {{read_status::load_failed, 1, 0}, {read_status::recognise_failed, 1, 90}, {read_status::ok, 4, 6}},
         "1.50"},
        {"nothing ran", {{read_status::load_failed, 1, 0}}, "n/a"},
    };
    for (const ratio_case &c : cases) {
        std::vector<photo_outcome> outcomes;
        for (const timing &t : c.photos) {
            photo_read r;
            r.status = t.status;
            r.load_ms = t.load_ms;
            r.recognise_ms = t.recognise_ms;
            // Each photo's one label has layout "", so the main-layout column has no label and
            // prints n/a.
            outcomes.push_back(judge_photo({"p.jpg", {label{"p.jpg", "AB123CD", {0, 0, 9, 9}, "", 2}}}, r));
        }
        std::ostringstream out;
        write_summary(out, summarise(outcomes), summarise(outcomes, main_layout), main_layout, -1);
        const std::vector<std::string> cells = cells_of(line_with(out.str(), "recognition / load, median"));
        ASSERT_EQ(cells.size(), 3u) << c.what;
        EXPECT_EQ(cells[1], c.printed) << c.what;
        EXPECT_EQ(cells[2], "n/a") << c.what << ": no label of the main layout";
    }
}

// Layout files are handed to the reader in the order given, before any photo is read. The first
// refused or unreadable file ends the run with exit_input_fault, keeping only the layouts added
// before it.
TEST_F(TinyFolder, LayoutsAreAddedBeforeTheRunAndFiguresGivenPerLayout) {
    dir.write("one.json", "{\"plate_schema\":1}");
    dir.write("two.json", "{\"plate_schema\":2}");
    dir.write("bad.json", "refuse");
    struct tc {
        const char *what;
        std::vector<std::string> files;
        int code;
        size_t added;
        const char *message;  // in err, "" for none
    } cases[] = {
        {"two layouts, in order", {"one.json", "two.json"}, exit_ok, 2, ""},
        {"a refused layout stops the run",
         {"one.json", "bad.json"},
         exit_input_fault,
         1,
         "refused the layout in"},
        {"a missing file stops the run", {"none.json"}, exit_input_fault, 0, "cannot read"},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of the fixture's reader for each case, so layouts added in one case do not carry
        // into the next.
        fake_reader fresh = reader;
        fresh.asked.clear();
        options opt;
        opt.dir = dir.path.string();
        for (const std::string &f : c.files) opt.schema_files.push_back((dir.path / f).string());
        std::ostringstream out, err;
        EXPECT_EQ(run_evaluation(opt, fresh, out, err), c.code);
        ASSERT_EQ(fresh.schemas.size(), c.added);
        if (c.added == 2) {
            EXPECT_EQ(fresh.schemas[1], "{\"plate_schema\":2}");
        }
        // An empty message is found at position 0, so this check always passes in the successful
        // case.
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        if (c.code != exit_ok) {
            EXPECT_TRUE(fresh.asked.empty()) << "no photo is read";
            continue;
        }
        // One row per layout of the labels, in order of first use.
        const std::string text = out.str();
        EXPECT_NE(text.find("layout added: " + (dir.path / "two.json").string()), std::string::npos);
        const struct {
            const char *layout, *labels, *exact, *accuracy, *false_plates;
        } rows[] = {{"AA999AA", "3", "1 (33.3%)", "61.9%", "1"}, {"other", "1", "0 (0.0%)", "0.0%", "0"}};
        // The first getline takes the "by layout" heading itself; the layout rows follow it.
        std::istringstream lines(text.substr(text.find("by layout")));
        std::string line;
        std::getline(lines, line);
        for (const auto &row : rows) {
            ASSERT_TRUE(std::getline(lines, line));
            const std::vector<std::string> cells = cells_of(line);
            ASSERT_EQ(cells.size(), 5u) << line;
            EXPECT_EQ(cells[0], row.layout);
            EXPECT_EQ(cells[1], row.labels);
            EXPECT_EQ(cells[2], row.exact);
            EXPECT_EQ(cells[3], row.accuracy);
            EXPECT_EQ(cells[4], row.false_plates);
        }
    }
}

// Once no photo reports its candidates, the coverage row prints n/a with no percentage, and the
// report also mentions "coverage n/a".
TEST_F(TinyFolder, CoverageIsNotAvailableWithoutCandidates) {
    for (auto &entry : reader.answers) entry.second.candidates_known = false;
    options opt;
    opt.dir = dir.path.string();
    std::ostringstream out, err;
    ASSERT_EQ(run_evaluation(opt, reader, out, err), exit_ok);
    std::string line = line_with(out.str(), "localisation coverage");
    EXPECT_NE(line.find("n/a"), std::string::npos) << line;
    EXPECT_EQ(line.find('%'), std::string::npos) << line;
    EXPECT_NE(out.str().find("coverage n/a"), std::string::npos);
}

TEST_F(TinyFolder, BadRowStopsBeforeReading) {
    dir.write("labels.csv",
              "file,text,x,y,w,h,layout\n"
              "good.jpg,AB123CD,100,100,100,25,AA999AA\n"
              "misread.jpg,EF456GH,50,sixty,120,30,AA999AA\n");
    options opt;
    opt.dir = dir.path.string();
    std::ostringstream out, err;
    EXPECT_EQ(run_evaluation(opt, reader, out, err), exit_input_fault);
    EXPECT_NE(err.str().find("labels.csv: line 3: y is not a whole number: \"sixty\""), std::string::npos)
        << err.str();
    EXPECT_TRUE(reader.asked.empty());
    EXPECT_EQ(out.str(), "");
}

// An absent folder is skipped with exit_ok. A folder without labels.csv, or a CSV path in a
// missing folder, is an input fault. No case reads a photo, so the CSV output is checked before
// reading.
TEST_F(TinyFolder, FaultsOfTheFolderAndOutputs) {
    struct fault_case {
        const char *what;
        std::string dir;
        std::string csv;
        int code;
        const char *message;
    } cases[] = {
        {"absent folder is skipped", (dir.path / "absent").string(), "", exit_ok, "skipped"},
        {"folder without labels", (dir.path / "empty").string(), "", exit_input_fault, "cannot read"},
        {"unwritable csv", dir.path.string(), (dir.path / "no" / "such" / "x.csv").string(), exit_input_fault,
         "cannot write"},
    };
    fs::create_directories(dir.path / "empty");
    for (const fault_case &c : cases) {
        options opt;
        opt.dir = c.dir;
        opt.csv_path = c.csv;
        std::ostringstream out, err;
        EXPECT_EQ(run_evaluation(opt, reader, out, err), c.code) << c.what;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << c.what << ": " << err.str();
        EXPECT_TRUE(reader.asked.empty()) << c.what;
    }
}

// The folder is the single positional argument, and options may come before or after it. --csv and
// --schema need a value, a second positional or an unknown option is refused, and --schema may be
// repeated.
TEST(Evaluation, ParsesArguments) {
    struct args_case {
        std::vector<std::string> args;
        bool ok;
        const char *dir;
        const char *csv;
        const char *failures;
    } cases[] = {
        {{"photos"}, true, "photos", "", ""},
        {{"--csv", "o.csv", "photos", "--failures", "f"}, true, "photos", "o.csv", "f"},
        {{"photos", "--schema", "a.json", "--schema", "b.json"}, true, "photos", "", ""},
        {{"photos", "--schema"}, false, "", "", ""},
        {{}, false, "", "", ""},
        {{"photos", "--csv"}, false, "", "", ""},
        {{"photos", "more"}, false, "", "", ""},
        {{"photos", "--fast"}, false, "", "", ""},
    };
    for (const args_case &c : cases) {
        options opt;
        std::string error;
        ASSERT_EQ(parse_arguments(c.args, opt, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(opt.dir, c.dir);
        EXPECT_EQ(opt.csv_path, c.csv);
        EXPECT_EQ(opt.failures_dir, c.failures);
    }
    options opt;
    std::string error;
    ASSERT_TRUE(parse_arguments({"photos", "--schema", "a.json", "--schema", "b.json"}, opt, error));
    EXPECT_EQ(opt.schema_files, (std::vector<std::string>{"a.json", "b.json"}));
    // --help alone, with no folder, is accepted and sets help.
    EXPECT_TRUE(parse_arguments({"--help"}, opt, error));
    EXPECT_TRUE(opt.help);
}

// Off a terminal (false), 108 photos give only 10 or 11 lines, the last one naming photo 108. No
// carriage return is used to redraw a line.
TEST(Evaluation, ProgressOffATerminalIsSparse) {
    std::ostringstream err;
    progress_printer progress(err, false);
    for (size_t i = 1; i <= 108; ++i) progress(i, 108, "eu" + std::to_string(i) + ".jpg");
    std::string text = err.str();
    size_t lines = std::count(text.begin(), text.end(), '\n');
    EXPECT_LE(lines, 11u);
    EXPECT_GE(lines, 10u);
    EXPECT_NE(text.find("[108/108] eu108.jpg\n"), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

}  // namespace
