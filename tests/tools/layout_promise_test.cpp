// Adding layouts costs the built-in layouts no read: a table of layouts a
// client may bring (2 to 10 places; letters, digits and any character; with
// and without space items; one line and two), added one at a time and a few
// together, each run over the bundled sample photo and over scenes the scene
// maker draws in the Italian plate font.  Every plate the built-in layouts
// read must be read again with the same text.
//
// The scenes need the shared data (fonts, plate templates, photos) and the
// scene maker (configure with -DANPR_BUILD_SCENES=ON); without them only the
// sample is read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api_reader.h"
#include "case_names.h"
#include "config/config_load.h"
#include "labels.h"

#ifdef ANPR_HAVE_SCENE_KIT
#include "scene_sets.h"
#endif

namespace {

namespace fs = std::filesystem;
using anpr::eval::api_reader;

// A one-line layout in sevenths of a character's width.
std::string one_line(const std::string &name, const std::string &chars) {
    return R"j({"plate_schema":{"name":")j" + name +
           R"j(","num_lines":1,"lines":[{"char_height":14,"char_width":7,"space_width":2,"chars":")j" +
           chars + R"j("}]}})j";
}

// A two-line layout, the shorter line centred over the longer.
std::string two_line(const std::string &name, const std::string &top, const std::string &bottom) {
    return R"j({"plate_schema":{"name":")j" + name + R"j(","num_lines":2,"lines":[)j" +
           R"j({"top":0,"left":9,"char_height":14,"char_width":7,"space_width":2,"chars":")j" + top +
           R"j("},{"top":19,"left":0,"char_height":14,"char_width":7,"space_width":2,"chars":")j" + bottom +
           R"j("}]}})j";
}

struct added_layouts {
    const char *name;
    std::vector<std::string> json;
};

void PrintTo(const added_layouts &a, std::ostream *os) {
    *os << a.name << " (" << a.json.size() << " layouts)";
}

const std::string two_places = one_line("P2", "(A)(N)");
const std::string three_places = one_line("P3", "(N)(N)(A)");
const std::string four_places = one_line("P4", "(A)(A)(N)(N)");
const std::string five_places = one_line("P5", "(N)(N)(N)(A)(A)");
const std::string six_letters_digits = one_line("P6", "(A)(A)(N)(N)(A)(A)");
const std::string six_digits = one_line("P6N", "(N)(N)(N)(N)(N)(N)");
const std::string six_any = one_line("P6AN", "(AN)(AN)(AN)(AN)(AN)(AN)");
const std::string six_spaced = one_line("P6S", "(A)(A)(_#w6)(N)(N)(N)(N)");
const std::string seven_any = one_line("P7AN", "(AN)(AN)(AN)(AN)(AN)(AN)(AN)");
const std::string eight_spaced = one_line("P8S", "(N)(A)(AN)(_#w6)(N)(N)(N)(N)");
const std::string nine_places = one_line("P9", "(A)(A)(N)(N)(N)(N)(N)(A)(A)");
const std::string ten_any = one_line("P10", "(AN)(AN)(AN)(AN)(AN)(AN)(AN)(AN)(AN)(AN)");
const std::string two_lines_3_3 = two_line("T33", "(A)(A)(A)", "(N)(N)(N)");
const std::string two_lines_2_5 = two_line("T25", "(A)(A)", "(N)(N)(N)(N)(N)");

const added_layouts cases[] = {
    {"two_places", {two_places}},
    {"three_places", {three_places}},
    {"four_places", {four_places}},
    {"five_places", {five_places}},
    {"six_letters_and_digits", {six_letters_digits}},
    {"six_digits", {six_digits}},
    {"six_any", {six_any}},
    {"six_with_a_space", {six_spaced}},
    {"seven_any", {seven_any}},
    {"eight_with_a_space", {eight_spaced}},
    {"nine_places", {nine_places}},
    {"ten_any", {ten_any}},
    {"two_lines_3_over_3", {two_lines_3_3}},
    {"two_lines_2_over_5", {two_lines_2_5}},
    {"four_five_and_six_together", {four_places, five_places, six_letters_digits}},
    {"six_nine_and_two_lines_together", {six_any, nine_places, two_lines_3_3}},
    {"all_fourteen_together",
     {two_places, three_places, four_places, five_places, six_letters_digits, six_digits, six_any, six_spaced,
      seven_any, eight_spaced, nine_places, ten_any, two_lines_3_3, two_lines_2_5}},
};

// The pictures read: the bundled sample, and scenes of the built-in layout
// when the scene maker and the shared data are there (made once per process).
const std::vector<std::string> &pictures() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out{std::string(ANPR_SOURCE_DIR) + "/samples/sample_plate.jpg"};
#ifdef ANPR_HAVE_SCENE_KIT
        const fs::path data(ANPR_SHARED_DATA);
        if (!fs::exists(data / "fonts") || !fs::exists(data / "photos" / "eu" / "labels.csv")) return out;
        const fs::path dir = fs::temp_directory_path() / ("anpr-layout-scenes-" + std::to_string(::getpid()));
        scenes::set_request req;
        req.data_dir = data.string();
        req.out_dir = dir.string();
        req.which = scenes::split::test;
        // Plates of the built-in layout in the Italian and the DIN fonts,
        // small and large, tilted, shadowed, dull, with bands between the
        // groups and more plates beside them: where the old joint read lost
        // plates to an added layout.
        req.seed = 38;
        req.count = 24;
        req.options.layouts = {"it", "din"};
        req.options.char_height = {10, 50};
        req.options.tilt = 6.0;
        req.options.p_shadow = 0.4;
        req.options.p_low_contrast = 0.3;
        req.options.p_separator = 0.5;
        req.options.extra_plates = 2;
        req.options.p_extra = 0.4;
        std::ostringstream err;
        if (scenes::make_set(req, err) == 0) {
            std::ifstream in(dir / "labels.csv");
            std::vector<anpr::eval::label> labels;
            std::string error;
            if (anpr::eval::read_labels(in, labels, error))
                for (const auto &photo : anpr::eval::group_by_photo(labels))
                    out.push_back((dir / photo.file).string());
        }
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("anpr-layout-scenes-" + std::to_string(::getpid())),
                           ec);
        });
#endif
        return out;
    }();
    return files;
}

// The texts read in each picture, in the order the library ranks them.
std::vector<std::vector<std::string>> read_all(api_reader &reader) {
    std::vector<std::vector<std::string>> texts;
    for (const std::string &file : pictures()) {
        std::vector<std::string> t;
        for (const auto &p : reader.read(file).plates) t.push_back(p.text);
        texts.push_back(t);
    }
    return texts;
}

class AddedLayouts : public ::testing::TestWithParam<added_layouts> {
protected:
    void SetUp() override { anpr::config_load_settings(nullptr); }
    void TearDown() override { anpr::config_load_settings(nullptr); }
};

TEST_P(AddedLayouts, TakeNoReadFromTheBuiltInLayouts) {
    api_reader reader;
    ASSERT_EQ(reader.init_code(), 0);
    const std::vector<std::vector<std::string>> before = read_all(reader);
    ASSERT_EQ(before[0], std::vector<std::string>{"EX482KM"}) << "the sample without added layouts";
    int read_before = 0;
    for (const auto &t : before) read_before += !t.empty();
    ASSERT_GE(read_before, std::min<int>(pictures().size(), 2)) << "too few pictures read to test anything";

    for (const std::string &json : GetParam().json) ASSERT_EQ(reader.add_schema(json), 0) << json;
    const std::vector<std::vector<std::string>> after = read_all(reader);
    for (size_t k = 0; k < pictures().size(); ++k) {
        // Each plate read before is read again with the same text; an added
        // layout may read more.
        for (const std::string &text : before[k])
            EXPECT_NE(std::find(after[k].begin(), after[k].end(), text), after[k].end())
                << fs::path(pictures()[k]).filename().string() << ": " << text << " lost";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AddedLayouts, ::testing::ValuesIn(cases), anpr_test::named_case());

}  // namespace
