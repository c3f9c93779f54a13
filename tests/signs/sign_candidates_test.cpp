// How digit groups become sign candidates: the round-sign row of the count
// table (which SpeedStick brings, whichever way it is set), the row a count
// finds, and the candidates the sign recognizer takes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "config/config_load.h"
#include "config/settings.h"
#include "detect/plate_extractor.h"
#include "signs/sign_recognizer.h"

using namespace anpr;

namespace {

// The index of the table's round-sign row, or -1.
int sign_row(const plate_schema_set &set) {
    for (int r = 0; r < set.row_count; ++r)
        if (set.char_count_rows[r].kind == char_count_row_sign) return r;
    return -1;
}

const char *const two_line_layout =
    "{ \"plate_schema\": { \"name\": \"SQ\", \"num_lines\": 2, \"lines\": ["
    "{ \"char_width\": 7, \"space_width\": 2, \"char_height\": 14, \"chars\": \"(A)(A)\" },"
    "{ \"char_width\": 7, \"space_width\": 2, \"char_height\": 14, \"top\": 16, "
    "\"chars\": \"(N)(N)(N)(N)(N)\" } ] } }";
const char *const three_char_layout =
    "{ \"plate_schema\": { \"name\": \"THREE\", \"num_lines\": 1, \"lines\": [ { \"char_height\": 14, "
    "\"char_width\": 7, \"space_width\": 2, \"chars\": \"(N)(N)(N)\" } ] } }";

class SignRow : public ::testing::Test {
protected:
    void TearDown() override {
        config_reset_settings();
        load_default_schemas(get_config());
    }
};

// A SpeedStick set in the settings file or in a client's JSON settings text
// gives the table its round-sign row when the table is derived; without it
// there is none.
TEST_F(SignRow, SpeedStickFromTheSettingsFileOrAJsonTextGivesTheRow) {
    char dir[] = "/tmp/anpr-signrow-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string ini = std::string(dir) + "/vartel.ini";
    struct row {
        const char *how;
        const char *ini_text;   // null: no settings file
        const char *json_text;  // null: none passed
        bool want_row;
    } rows[] = {
        {"defaults", nullptr, nullptr, false},
        {"settings file SpeedStick=1", "[WorkSettings]\nSpeedStick=1\n", nullptr, true},
        {"settings file SpeedStick=0", "[WorkSettings]\nSpeedStick=0\n", nullptr, false},
        {"JSON settings text", nullptr, "{ \"WorkSettings\": { \"SpeedStick\": \"1\" } }", true},
        {"settings file, then a layout added", "[WorkSettings]\nSpeedStick=1\n", three_char_layout, true},
    };
    for (const row &r : rows) {
        if (r.ini_text) {
            FILE *f = std::fopen(ini.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs(r.ini_text, f);
            std::fclose(f);
        }
        config_load_settings(r.ini_text ? ini.c_str() : nullptr);
        if (r.json_text) {
            ASSERT_EQ(config_add_json_schema(r.json_text), 0) << r.how;
        }
        const plate_schema_set &set = get_config().schema_set;
        const int k = sign_row(set);
        EXPECT_EQ(k >= 0, r.want_row) << r.how;
        if (k >= 0) {
            EXPECT_EQ(k, set.row_count - 1) << r.how << ": the sign row comes last";
            EXPECT_EQ(set.char_count_rows[k].min_chars[0], 2) << r.how;
            EXPECT_EQ(set.char_count_rows[k].max_chars[0], 3) << r.how;
        }
        std::remove(ini.c_str());
    }
    rmdir(dir);
}

// The round-sign row admits its own two or three digits; plate rows keep
// the set's bounds, and come first.
TEST_F(SignRow, ACountFindsTheFirstRowThatAdmitsIt) {
    struct row {
        const char *layouts;
        const char *extra;  // a client layout, or null
        int n;
        int want_kind;  // -1: no row
        int want_lines;
    } rows[] = {
        {"built-in", nullptr, 2, char_count_row_sign, 1},
        {"built-in", nullptr, 3, char_count_row_sign, 1},
        {"built-in", nullptr, 4, -1, 0},
        {"built-in", nullptr, 5, char_count_row_plate, 1},
        {"built-in", nullptr, 10, char_count_row_plate, 1},
        {"built-in", nullptr, 1, -1, 0},
        {"with a two-line layout", two_line_layout, 2, char_count_row_plate, 2},
        {"with a two-line layout", two_line_layout, 6, char_count_row_plate, 1},
        {"with a three-character layout", three_char_layout, 3, char_count_row_plate, 1},
        {"with a three-character layout", three_char_layout, 2, char_count_row_sign, 1},
    };
    for (const row &r : rows) {
        config_load_settings(nullptr);
        config_set_int(cfg_speed_stick, 1);
        if (r.extra) {
            ASSERT_EQ(config_add_json_schema(r.extra), 0) << r.layouts;
        }
        config_derive_char_counts(get_config());
        plate_extractor ex;
        ex.set_schema_set(char_count_table_from(get_config().schema_set));
        const int32_t found = find_schema_row(ex, r.n);
        const std::string what = std::string(r.layouts) + ", " + std::to_string(r.n) + " items";
        if (r.want_kind < 0) {
            EXPECT_EQ(found, -1) << what;
            continue;
        }
        ASSERT_GE(found, 0) << what;
        EXPECT_EQ(ex.schema_set.rows[found].kind, r.want_kind) << what;
        EXPECT_EQ(ex.schema_set.rows[found].line_count, r.want_lines) << what;
    }
}

// n digit-like items (10 x 20 at a pitch of 14), or wide ones.
region_subset group(int n, int type, int width = 10) {
    region_subset s;
    for (int k = 0; k < n; ++k) {
        region_item it;
        it.x0 = 100 + 14 * k;
        it.x1 = it.x0 + width - 1;
        it.y0 = 40;
        it.y1 = 59;
        it.class_code = class_char_like;
        s.append(it);
    }
    s.type = type;
    return s;
}

// The recognizer reads localisation's digit groups, and the digit groups a
// short client layout took as one-line plates; nothing else.
TEST(SignCandidate, DigitGroupsWhateverTheRowThatTookThem) {
    struct row {
        const char *what;
        region_subset candidate;
        bool want;
    } rows[] = {
        {"type 4", group(2, candidate_digit_group), true},
        {"type 4 of any shape", group(4, candidate_digit_group, 30), true},
        {"one-line plate of two digits", group(2, candidate_one_line), true},
        {"one-line plate of three digits", group(3, candidate_one_line), true},
        {"one-line plate of four items", group(4, candidate_one_line), false},
        {"one-line plate of two wide items", group(2, candidate_one_line, 30), false},
        {"two-line plate", group(3, candidate_two_line), false},
        {"text line", group(2, candidate_text_line), false},
    };
    for (const row &r : rows) EXPECT_EQ(is_sign_candidate(r.candidate), r.want) << r.what;
}

}  // namespace
