// The settings table, its defaults, the value store and the settings file.
#include "config/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "config/config_load.h"

namespace {

using namespace anpr;

// A settings file in a temporary directory, removed at the end of the test.
class temp_file {
public:
    // mkstemp creates the file and rewrites the X's in name in place. path_ is copied afterwards
    // so it holds the real file name.
    explicit temp_file(const std::string &content) {
        char name[] = "/tmp/anpr_cfg_XXXXXX";
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        path_ = name;
        EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
    }
    ~temp_file() { std::remove(path_.c_str()); }
    const char *path() const { return path_.c_str(); }

private:
    std::string path_;
};

// Loading with a null path before and after each test puts every entry back at its default. No
// value set by one test reaches the next.
class Settings : public ::testing::Test {
protected:
    void SetUp() override { config_load_settings(nullptr); }
    void TearDown() override { config_load_settings(nullptr); }
};

// The rows follow the order of the entries. The static_assert ties their count to
// config_entry_count, so adding a setting without a row fails to compile.
TEST_F(Settings, FortySevenDefaults) {
    struct row {
        const char *section, *key;
        int type;
        const char *value;
    };
    const int S = config_type_string, I = config_type_int;
    const row expected[] = {
        {"Strategy", "ResOffset", I, "0"},
        {"Strategy", "RowGrid", I, "-1"},
        {"Strategy", "ColGrid", I, "-1"},
        {"Boot", "ThreadClip", I, "0"},
        {"Flags", "Start", S, "I"},
        {"Flags", "Stop", S, "X"},
        {"Flags", "Rec", S, "S"},
        {"Flags", "LogFile", S, ""},
        {"Logs", "LogFileName", S, "c:/logrec.txt"},
        {"Strategy", "Refinement_Iterations", I, "0"},
        {"Logs", "AllowOnFile", I, "0"},
        {"Strategy", "FindPlate", S, "A"},
        {"WorkSettings", "Drive", S, "D"},
        {"WorkSettings", "minChrHeight", I, "12"},
        {"WorkSettings", "maxPlateXImg", I, "3"},
        {"WorkSettings", "maxCharAlternatives", I, "4"},
        {"OCR", "Type", S, "backpropagation"},
        {"WorkSettings", "UnrecChar", S, "?"},
        {"OCR", "Struggle", I, "0"},
        {"Euristic", "CharFitnessThres", I, "65"},
        {"Euristic", "RefineHDSA", I, "0"},
        {"Euristic", "CRD", I, "1"},
        {"Euristic", "NCF", I, "10"},
        {"WorkSettings", "numThreads", I, "8"},
        {"Regions", "MinCharArea", I, "-1"},
        {"Regions", "MaxCharArea", I, "-1"},
        {"Regions", "MinPlateArea", I, "-1"},
        {"Regions", "MaxPlateArea", I, "-1"},
        {"Raw Files", "rows", I, "388"},
        {"Raw Files", "cols", I, "491"},
        {"Euristic", "NumFixThresh", I, "2"},
        {"Euristic", "Fix1Thres1", I, "-1"},
        {"Euristic", "Fix1Thres2", I, "-1"},
        {"Euristic", "Fix2Thres1", I, "-1"},
        {"Euristic", "Fix2Thres2", I, "-1"},
        {"Euristic", "Fix3Thres1", I, "-1"},
        {"Euristic", "Fix3Thres2", I, "-1"},
        {"Euristic", "Fix4Thres1", I, "-1"},
        {"Euristic", "Fix4Thres2", I, "-1"},
        {"Euristic", "Fix5Thres1", I, "-1"},
        {"Euristic", "Fix5Thres2", I, "-1"},
        {"OCR", "NetFile", S, "my_nn1.txt"},
        {"WorkSettings", "DrawPath", S, "c:/temp/anpr"},
        {"WorkSettings", "DrawRoi", I, "0"},
        {"WorkSettings", "DrawChars", I, "0"},
        {"WorkSettings", "SaveCharPath", S, "c:/temp/chrs2"},
        {"WorkSettings", "SpeedStick", I, "0"},
    };
    static_assert(sizeof expected / sizeof expected[0] == config_entry_count);
    config_par &cfg = get_config();
    ASSERT_EQ(cfg.lookup_count, config_entry_count);
    for (int i = 0; i < config_entry_count; ++i) {
        const row &r = expected[i];
        const config_entry &e = cfg.entries[i];
        SCOPED_TRACE(r.key);
        EXPECT_STREQ(e.section, r.section);
        EXPECT_STREQ(e.key, r.key);
        EXPECT_EQ(e.type, r.type);
        // In the default state, lookup[i] points at entries[i].
        EXPECT_EQ(cfg.lookup[i], &e);
        // String entries keep int_value 0. Int entries mirror their value in float_value and keep
        // an empty string_value.
        if (r.type == S) {
            EXPECT_STREQ(e.string_value, r.value);
            EXPECT_EQ(e.int_value, 0);
        } else {
            EXPECT_EQ(e.int_value, std::stoi(r.value));
            EXPECT_EQ(e.float_value, static_cast<float>(std::stoi(r.value)));
            EXPECT_STREQ(e.string_value, "");
        }
    }
    EXPECT_EQ(config_min_chr_height(), 12);
    EXPECT_STREQ(config_draw_path(), "c:/temp/anpr");
    EXPECT_TRUE(config_ocr_is_backpropagation());
}

// Each load starts from the defaults. A key the file leaves out, or places under the wrong
// section, keeps its default: maxPlateXImg stays 3.
TEST_F(Settings, SettingsFiles) {
    const std::string long_path(190, 'p');
    struct check {
        config_index index;
        int int_value;
        const char *string_value;  // checked instead when not null
    };
    struct tc {
        const char *what;
        std::string text;
        std::vector<check> checks;
    };
    // Section and key names match in any case, and text after ';' is dropped. Numbers take their
    // leading digits ("12px" gives 12), and no digits gives 0. Out-of-range values saturate at
    // INT_MAX or INT_MIN. A 190-character path is kept whole. Unknown sections, unknown keys and
    // lines inih cannot parse are skipped without failing the load.
    const std::vector<tc> cases = {
        {"mixed case and an inline comment",
         "[workSETTINGS]\nMAXPLATEXIMG = 2 ; two plates\n",
         {{cfg_max_plate_x_img, 2, nullptr}}},
        {"section name with a blank", "[Raw Files]\nrows=400\n", {{cfg_raw_rows, 400, nullptr}}},
        {"key under another section is ignored",
         "[OCR]\nmaxPlateXImg=2\n",
         {{cfg_max_plate_x_img, 3, nullptr}}},
        {"byte-order mark and comment lines",
         "\xEF\xBB\xBF; settings\n# more\n[WorkSettings]\nminChrHeight=20\n",
         {{cfg_min_chr_height, 20, nullptr}}},
        {"unknown sections and keys",
         "[Nowhere]\nminChrHeight=1\n[WorkSettings]\nnoSuchKey=5\nminChrHeight=7\n",
         {{cfg_min_chr_height, 7, nullptr}}},
        {"leading digits, none, empty string",
         "[WorkSettings]\nDrawChars=12px\nnumThreads=abc\nDrawPath=\n",
         {{cfg_draw_chars, 12, nullptr}, {cfg_num_threads, 0, nullptr}, {cfg_draw_path, 0, ""}}},
        {"numbers that overflow saturate",
         "[WorkSettings]\nminChrHeight=99999999999\nDrawRoi=-99999999999\n",
         {{cfg_min_chr_height, INT_MAX, nullptr}, {cfg_draw_roi, INT_MIN, nullptr}}},
        {"string values",
         "[OCR]\nType=Backpropagation\n[WorkSettings]\nDrawPath=" + long_path + "\n",
         {{cfg_ocr_type, 0, "Backpropagation"}, {cfg_draw_path, 0, long_path.c_str()}}},
        {"a line inih cannot read is skipped",
         "[WorkSettings\nno equals sign\n[WorkSettings]\nDrawRoi=1\n",
         {{cfg_draw_roi, 1, nullptr}}},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.what);
        temp_file f(c.text);
        ini_read_report r = config_load_settings(f.path());
        EXPECT_TRUE(r.opened);
        for (const check &k : c.checks) {
            const config_entry &e = get_config().entries[k.index];
            if (k.string_value) {
                EXPECT_STREQ(e.string_value, k.string_value) << e.key;
            } else {
                EXPECT_EQ(e.int_value, k.int_value) << e.key;
                EXPECT_EQ(e.float_value, static_cast<float>(k.int_value)) << e.key;
            }
        }
    }
    temp_file f("[OCR]\nType=Backpropagation\n");
    config_load_settings(f.path());
    // Comparing "Backpropagation" with "backpropagation" is case-sensitive.
    EXPECT_FALSE(config_ocr_is_backpropagation()) << "the OCR type is compared exactly";
}

// The file's 2 is loaded, then 30 is set in code. Loading a path that cannot be opened still
// resets both to their defaults of 3 and 12, and schema_set holds 3 schemas.
TEST_F(Settings, MissingFileAndReloadGiveDefaults) {
    {
        temp_file f("[WorkSettings]\nmaxPlateXImg=2\n");
        config_load_settings(f.path());
        ASSERT_EQ(config_int(cfg_max_plate_x_img), 2);
    }
    config_set_int(cfg_min_chr_height, 30);
    ini_read_report r = config_load_settings("/nonexistent/dir/vartel.ini");
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(config_int(cfg_max_plate_x_img), 3);
    EXPECT_EQ(config_int(cfg_min_chr_height), 12);
    EXPECT_EQ(get_config().schema_set.count, 3);
}

TEST_F(Settings, ValueStoreBounds) {
    config_par &cfg = get_config();
    config_entry *path = config_find_entry(cfg, "WorkSettings", "DrawPath");
    ASSERT_NE(path, nullptr);
    // The string is cut to 255 characters.
    config_store_value(path, std::string(300, 'x'));
    EXPECT_EQ(std::string(path->string_value), std::string(255, 'x'));
    // An embedded NUL ends the stored string, leaving "ab".
    config_store_value(path, std::string("ab\0cd", 5));
    EXPECT_STREQ(path->string_value, "ab");
    config_store_value(nullptr, "1");  // ignored

    EXPECT_EQ(config_find_entry(cfg, "worksettings", "DrawPath"), nullptr) << "exact case";
    EXPECT_EQ(config_find_entry_nocase(cfg, "worksettings", "DRAWPATH"), path);

    // No setting is a float; the float path is checked on an entry of our own.
    config_entry f{};
    f.type = config_type_float;
    struct tc {
        const char *text;
        float value;
        int int_value;
    };
    // The cases run in order. "abc" holds no number, so both values stay at the -2.9 and -2 left
    // by the case before. int_value truncates toward zero and saturates at INT_MAX or INT_MIN. "
    // 7px" skips the leading blank and drops the trailing text.
    const tc cases[] = {{"2.9", 2.9f, 2},         {"-2.9", -2.9f, -2},        {"abc", -2.9f, -2},
                        {"1e30", 1e30f, INT_MAX}, {"-1e30", -1e30f, INT_MIN}, {" 7px", 7.0f, 7}};
    for (const tc &c : cases) {
        config_store_value(&f, c.text);
        EXPECT_EQ(f.float_value, c.value) << c.text;
        EXPECT_EQ(f.int_value, c.int_value) << c.text;
    }
    // A NaN float gives int_value 0.
    config_store_value(&f, "nan");
    EXPECT_EQ(f.int_value, 0);
}

// The stored value is kept as given, while the accessors clamp what they return. Plates are
// bounded to 0..3 and alternatives to 0..8. For example, 7 stored gives 3 plates and 9 stored
// gives 8 alternatives.
TEST_F(Settings, AccessorsBoundWhatTheyGive) {
    struct tc {
        int stored_plates, plates, stored_alts, alts;
    };
    const tc cases[] = {{0, 0, 0, 0}, {2, 2, 8, 8}, {7, 3, 9, 8}, {-1, 0, -3, 0}, {INT_MAX, 3, INT_MIN, 0}};
    for (const tc &c : cases) {
        config_set_int(cfg_max_plate_x_img, c.stored_plates);
        config_set_int(cfg_max_char_alternatives, c.stored_alts);
        EXPECT_EQ(config_max_plates(), c.plates);
        EXPECT_EQ(config_max_char_alternatives(), c.alts);
        // config_int with a section and key matches in any case and returns the raw stored value.
        EXPECT_EQ(config_int("worksettings", "MAXPLATEXIMG"), c.stored_plates);
        EXPECT_EQ(get_config().entries[cfg_max_char_alternatives].float_value,
                  static_cast<float>(c.stored_alts));
    }
    // An unknown key gives -1.
    EXPECT_EQ(config_int("WorkSettings", "noSuchKey"), -1);
}

}  // namespace
