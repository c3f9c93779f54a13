// anpr-eval's sign figures: which signs answer which labels, the totals, and
// a whole run with --signs over a stand-in reader that tells its signs.
#include "sign_evaluation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cli.h"

namespace {

using namespace anpr::eval;
namespace fs = std::filesystem;

// sign_layout in the layout field is what marks a label as a sign rather than a plate.
label sign_label(const std::string &text, box where) {
    label l;
    l.text = text;
    l.where = where;
    l.layout = sign_layout;
    return l;
}

// A sign is given only by its centre point; the confidence defaults to 80 so most rows need not
// state it.
read_sign sign_at(const std::string &text, int cx, int cy, int confidence = 80) {
    read_sign s;
    s.text = text;
    s.cx = cx;
    s.cy = cy;
    s.confidence = confidence;
    return s;
}

// Each case is one photo with one labelled disc at (100, 100) 50 x 50.
TEST(JudgeSigns, PlaceThenTextDecide) {
    // The disc covers x and y from 100 to 150. A sign centred at x 150 counts as outside, so the
    // far edge is excluded. A sign that answers no label counts as a false sign, including a
    // misread passed over for the right text.
    const box disc{100, 100, 50, 50};
    struct row {
        const char *what;
        std::vector<read_sign> signs;
        bool answered, right;
        size_t false_signs;
    } rows[] = {
        {"right text inside", {sign_at("MS50", 125, 125)}, true, true, 0},
        {"other text inside: misread", {sign_at("MS30", 125, 125)}, true, false, 0},
        {"circle without digits inside: misread", {sign_at("", 125, 125)}, true, false, 0},
        {"right text outside: missed and false", {sign_at("MS50", 160, 125)}, false, false, 1},
        {"nothing: missed", {}, false, false, 0},
        {"on the box's far edge: outside", {sign_at("MS50", 150, 125)}, false, false, 1},
        {"the right one wins over a more confident misread",
         {sign_at("MS30", 120, 120, 99), sign_at("MS50", 130, 130, 60)},
         true,
         true,
         1},
        {"of two misreads the more confident answers",
         {sign_at("MS30", 120, 120, 60), sign_at("MS80", 130, 130, 90)},
         true,
         false,
         1},
    };
    for (const row &r : rows) {
        const sign_photo p = judge_signs("a.jpg", {sign_label("MS50", disc)}, r.signs, true);
        ASSERT_EQ(p.labels.size(), 1u) << r.what;
        EXPECT_EQ(p.labels[0].answered, r.answered) << r.what;
        EXPECT_EQ(p.labels[0].right, r.right) << r.what;
        EXPECT_EQ(p.false_signs, r.false_signs) << r.what;
    }
    const sign_photo two = judge_signs("a.jpg", {sign_label("MS50", disc)},
                                       {sign_at("MS30", 120, 120, 99), sign_at("MS80", 130, 130, 90)}, true);
    // Of two misreads, the label's read text is the more confident one, MS30 at 99, not MS80 at
    // 90.
    EXPECT_EQ(two.labels[0].read, "MS30");
}

TEST(SignSummary, CountsAndSignsBesideAPlateReadRight) {
    const box disc{0, 0, 10, 10};
    std::vector<sign_photo> photos = {
        judge_signs("1.jpg", {sign_label("MS50", disc)}, {sign_at("MS50", 5, 5)}, true),
        judge_signs("2.jpg", {sign_label("MS60", disc)}, {sign_at("MS80", 5, 5)}, true),
        judge_signs("3.jpg", {sign_label("MS70", disc)}, {}, false),
        judge_signs("4.jpg", {}, {sign_at("MS90", 5, 5)}, true),
    };
    // 4.jpg has no label, so its MS90 sign is the one false sign. The counts for signs beside a
    // read plate fit the last judge_signs argument marking photos whose plate was read right:
    // 1.jpg and 2.jpg give 2 labels, 1 of them right.
    const sign_summary s = summarise_signs(photos);
    EXPECT_EQ(s.photos, 4u);
    EXPECT_EQ(s.labels, 3u);
    EXPECT_EQ(s.right, 1u);
    EXPECT_EQ(s.misread, 1u);
    EXPECT_EQ(s.missed, 1u);
    EXPECT_EQ(s.false_signs, 1u);
    EXPECT_EQ(s.labels_beside_read_plate, 2u);
    EXPECT_EQ(s.right_beside_read_plate, 1u);
}

// A stand-in reader that also tells signs: per file name, plates and signs.
class fake_sign_reader : public plate_reader, public sign_source {
public:
    // Answers are keyed by bare file name because the run passes full paths; a name with no entry
    // reads as load_failed.
    std::map<std::string, std::pair<std::vector<read_plate>, std::vector<read_sign>>> answers;
    std::vector<std::string> settings;

    photo_read read(const std::string &path) override {
        // Cleared before each read, so last_signs never hands back the previous photo's signs, not
        // even after a failed load.
        last_.clear();
        photo_read r;
        auto it = answers.find(fs::path(path).filename().string());
        if (it == answers.end()) {
            r.status = read_status::load_failed;
            return r;
        }
        r.plates = it->second.first;
        last_ = it->second.second;
        return r;
    }
    // Every schema the run sends is recorded, so a test can check that --signs sends
    // speed_stick_on exactly once and a plain run sends none.
    int add_schema(const std::string &json_text) override {
        settings.push_back(json_text);
        return 0;
    }
    std::vector<read_sign> last_signs() const override { return last_; }

private:
    std::vector<read_sign> last_;
};

// A reader that cannot tell signs.
class plates_only_reader : public plate_reader {
public:
    // Implements plate_reader only, not sign_source, and returns an empty read for any path.
    photo_read read(const std::string &) override { return photo_read(); }
};

struct run_folder {
    fs::path dir;
    run_folder() {
        // The process id and test name keep concurrent runs apart; any folder left by an earlier
        // run is removed first.
        dir = fs::temp_directory_path() / ("anpr_eval_signs_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "labels.csv") << "file,text,x,y,w,h,layout\n"
                                             "a.jpg,AB123CD,10,10,100,20,AA999AA\n"
                                             "a.jpg,MS50,200,10,40,40,sign\n"
                                             "b.jpg,EF456GH,10,10,100,20,AA999AA\n"
                                             "b.jpg,MS120,200,10,40,40,sign\n";
    }
    ~run_folder() { fs::remove_all(dir); }
};

read_plate plate(const std::string &text) {
    read_plate p;
    p.text = text;
    p.confidence = 90;
    p.rect = box{10, 10, 100, 20};
    return p;
}

// Returns the first line containing key, or an empty string, so a find on a missing line fails the
// check instead of matching elsewhere.
std::string line_with(const std::string &text, const std::string &key) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.find(key) != std::string::npos) return line;
    return "";
}

// The a.jpg sign at (220, 30) lies inside its box from (200, 10) to (240, 50) and is read right.
// The b.jpg sign at (400, 300) is outside its box, so it counts once as missed and once as false.
// The plate figure of 2 exact reads shows the sign rows are kept out of the plate labels.
TEST(SignRun, SignsTurnSpeedStickOnAndAreReportedApartFromPlates) {
    run_folder f;
    fake_sign_reader reader;
    reader.answers["a.jpg"] = {{plate("AB123CD")}, {sign_at("MS50", 220, 30)}};
    reader.answers["b.jpg"] = {{plate("EF456GH")}, {sign_at("MS30", 400, 300)}};
    options opt;
    std::string error;
    ASSERT_TRUE(parse_arguments({f.dir.string(), "--signs"}, opt, error)) << error;
    std::ostringstream out, err;
    ASSERT_EQ(run_evaluation(opt, reader, out, err), exit_ok) << err.str();
    ASSERT_EQ(reader.settings.size(), 1u);
    EXPECT_EQ(reader.settings[0], speed_stick_on);
    const std::string text = out.str();
    EXPECT_NE(text.find("2 labelled plates, 2 labelled signs"), std::string::npos) << text;
    EXPECT_NE(line_with(text, "exact reads").find("2 (100.0%)"), std::string::npos) << text;
    EXPECT_NE(line_with(text, "read right  ").find("1 of 2 (50.0%)"), std::string::npos) << text;
    EXPECT_NE(line_with(text, "missed").find("1"), std::string::npos) << text;
    EXPECT_NE(line_with(text, "false signs").find("1"), std::string::npos) << text;

    // Without --signs the sign labels still stay out of the plate figures.
    ASSERT_TRUE(parse_arguments({f.dir.string()}, opt, error));
    std::ostringstream plain;
    // The copy reuses the same answers; clearing settings lets the check below prove that a run
    // without --signs sends no schema.
    fake_sign_reader again = reader;
    again.settings.clear();
    ASSERT_EQ(run_evaluation(opt, again, plain, err), exit_ok);
    EXPECT_TRUE(again.settings.empty());
    EXPECT_NE(line_with(plain.str(), "exact reads").find("2 (100.0%)"), std::string::npos) << plain.str();
    EXPECT_EQ(plain.str().find("false signs"), std::string::npos);
}

TEST(SignRun, AReaderThatCannotTellSignsStopsTheRun) {
    run_folder f;
    plates_only_reader reader;
    options opt;
    std::string error;
    ASSERT_TRUE(parse_arguments({f.dir.string(), "--signs"}, opt, error));
    std::ostringstream out, err;
    // A reader that implements only plate_reader ends a --signs run with exit_input_fault, and the
    // error text mentions signs.
    EXPECT_EQ(run_evaluation(opt, reader, out, err), exit_input_fault);
    EXPECT_NE(err.str().find("signs"), std::string::npos);
}

}  // namespace
