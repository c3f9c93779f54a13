// Layouts a client adds, end to end through the public interface: each added
// layout reads plates of its own, and the plates of the built-in layouts read
// exactly as they did without it.  Also the settings a JSON text carries,
// stored through the bounds of ANPR_SetParameter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "anpr.h"
#include "api/scene_support.h"
#include "config/config_load.h"
#include "config/schema_text.h"
#include "config/settings.h"

namespace {

using scene_test::grey_scene;

constexpr int font_px = 40;

// A street-like picture with a white plate holding one or two text lines,
// each centred on the plate (dark 40-pixel characters); the lines of a
// two-line plate are a quarter of a character's height apart.
grey_scene draw_plate(const std::vector<std::string> &lines) {
    grey_scene s(640, 480);
    for (int y = 0; y < s.height; ++y) s.fill_rect(0, y, s.width - 1, y, static_cast<uint8_t>(90 + y / 8));
    s.fill_rect(100, 150, 540, 360, 60);  // the car's body
    // Measure the lines first.
    std::vector<int> box_of(4 * lines.size());
    for (size_t r = 0; r < lines.size(); ++r) {
        grey_scene probe(640, 120);
        probe.text(lines[r].c_str(), font_px, 0, 80, 20, &box_of[4 * r]);
    }
    const int char_h = box_of[3] - box_of[2] + 1;
    const int pitch = char_h + char_h / 4;
    const int rows = static_cast<int>(lines.size());
    const int top = 255 - (rows * pitch) / 2;
    s.fill_rect(190, top - char_h / 2, 450, top + rows * pitch + char_h / 2, 235);
    for (int r = 0; r < rows; ++r) {
        const int *b = &box_of[4 * r];
        const int x = 320 - (b[1] - b[0] + 1) / 2 - b[0];
        const int baseline = top + r * pitch + (80 - b[2]);  // the line's ink starts at its row's top
        int box[4];
        s.text(lines[r].c_str(), font_px, x, baseline, 20, box);
    }
    s.speckle(7);
    return s;
}

struct reading {
    std::string text;  // "" when nothing was read
    int confidence = 0;
};

class ClientLayouts : public ::testing::Test {
protected:
    void SetUp() override {
        anpr::config_load_settings(nullptr);  // built-in layouts only
        ASSERT_EQ(ANPR_Init("", "", &h), ANPR_OK);
    }
    void TearDown() override {
        ANPR_Done(h);
        anpr::config_load_settings(nullptr);
    }

    reading read(const grey_scene &scene) {
        char name[] = "/tmp/anpr_layouts_XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        close(fd);
        const std::string path = std::string(name) + ".bmp";
        std::rename(name, path.c_str());
        reading r;
        ANPR_IMAGE img = nullptr;
        if (scene_test::save_scene(scene, path) && ANPR_LoadImage(h, path.c_str(), &img) == ANPR_OK) {
            if (ANPR_Recognize(h, img) >= 1) {
                char text[ANPR_PLATE_TEXT_BUFFER] = {};
                ANPR_GetPlateValue(h, 0, text);
                r.text = text;
                ANPR_GetPlateConfidence(h, 0, &r.confidence);
            }
            ANPR_FreeImage(h, img);
        }
        std::remove(path.c_str());
        return r;
    }

    ANPR_HANDLE h = nullptr;
};

// A one-line layout of n characters of the given classes, in units of a
// seventh of a character's width.
std::string one_line(const char *name, const char *chars) {
    return std::string(R"j({"plate_schema":{"name":")j") + name +
           R"j(","num_lines":1,"lines":[{"char_height":14,"char_width":7,"space_width":2,"chars":")j" +
           chars + R"j("}]}})j";
}

// A layout with a character set (two-letter codes), which only code can make:
// schema texts have no way to write one.
void add_layout_with_codes() {
    anpr::plate_schema s;
    ASSERT_EQ(anpr::load_schema_json(s, one_line("CODES", "(A)(A)(N)(N)(N)(N)(N)").c_str()), 0);
    anpr::ps_char_sets codes;
    codes.code_length = 2;
    for (const char *c : {"BA", "PD", "RM"}) {
        anpr::ps_char_set code;
        std::snprintf(code.code, sizeof code.code, "%s", c);
        codes.codes.push_back(code);
    }
    s.char_sets.push_back(codes);
    for (int i = 0; i < 2; ++i) {
        s.lines[0].slots[i].type = anpr::slot_char_set;
        s.lines[0].slots[i].set_index = 0;
    }
    ASSERT_EQ(anpr::validate_schema(s), 0);
    anpr::config_par &cfg = anpr::get_config();
    ASSERT_GT(anpr::add_schema(cfg.schema_set, s), 0);
    anpr::config_derive_char_counts(cfg);
}

TEST_F(ClientLayouts, AnAddedLayoutReadsItsPlatesAndTakesNoneFromTheBuiltIns) {
    // Plates of the built-in layouts, read before any layout is added.
    const std::vector<std::vector<std::string>> built_in = {{"AB123CD"}, {"XY987ZW"}};
    std::vector<reading> before;
    for (const auto &lines : built_in) before.push_back(read(draw_plate(lines)));
    for (size_t k = 0; k < built_in.size(); ++k)
        ASSERT_EQ(before[k].text, built_in[k][0]) << "without layouts";

    struct added {
        const char *what;
        std::string json;  // empty: the layout with a character set
        std::vector<std::string> own;
        const char *own_text;
    };
    const std::string two_line =
        R"j({"plate_schema":{"name":"TWO","num_lines":2,"lines":[)j"
        R"j({"top":0,"left":14,"char_height":14,"char_width":7,"space_width":2,"chars":"(A)(A)"},)j"
        R"j({"top":19,"left":0,"char_height":14,"char_width":7,"space_width":2,"chars":"(N)(N)(N)(N)(N)"}]}})j";
    const added layouts[] = {
        {"five characters", one_line("FIVE", "(A)(A)(N)(N)(N)"), {"KR482"}, "KR482"},
        {"eight characters", one_line("EIGHT", "(A)(A)(N)(N)(N)(N)(A)(A)"), {"KR4821ZP"}, "KR4821ZP"},
        {"two lines", two_line, {"CA", "55420"}, "CA55420"},
        {"a character set", "", {"PD12345"}, "PD12345"},
    };
    for (const added &a : layouts) {
        SCOPED_TRACE(a.what);
        anpr::config_load_settings(nullptr);
        EXPECT_NE(read(draw_plate(a.own)).text, a.own_text) << "read without the layout";
        if (a.json.empty())
            add_layout_with_codes();
        else
            ASSERT_EQ(ANPR_SetParameter(h, ANPR_PARAM_PLATE_SCHEMA, const_cast<char *>(a.json.c_str())),
                      ANPR_OK);
        EXPECT_EQ(read(draw_plate(a.own)).text, a.own_text);
        for (size_t k = 0; k < built_in.size(); ++k) {
            const reading r = read(draw_plate(built_in[k]));
            EXPECT_EQ(r.text, before[k].text) << built_in[k][0];
            EXPECT_EQ(r.confidence, before[k].confidence) << built_in[k][0];
        }
    }
}

TEST_F(ClientLayouts, SettingsTravelInJsonThroughTheSameBounds) {
    struct tc {
        const char *text;
        int32_t code;
        int alternatives;  // WorkSettings/maxCharAlternatives afterwards
    };
    const tc cases[] = {
        {R"({"WorkSettings":{"maxCharAlternatives":"2"}})", ANPR_OK, 2},
        {R"({"WorkSettings":{"maxCharAlternatives":"9"}})", ANPR_E_ARGUMENT, 4},
        {R"({"WorkSettings":{"maxCharAlternatives":"-1"}})", ANPR_E_ARGUMENT, 4},
        {R"({"WorkSettings":{"NoSuchSetting":"1"}})", ANPR_E_ARGUMENT, 4},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.text);
        anpr::config_load_settings(nullptr);
        EXPECT_EQ(ANPR_SetParameter(h, ANPR_PARAM_PLATE_SCHEMA, const_cast<char *>(c.text)), c.code);
        EXPECT_EQ(anpr::config_int(anpr::cfg_max_char_alternatives), c.alternatives);
        EXPECT_EQ(anpr::get_config().schema_set.count, 3) << "no schema is added by settings";
    }
}

}  // namespace
