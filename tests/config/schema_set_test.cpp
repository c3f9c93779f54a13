// The schema set: built-in schemas, derived bounds and table, schemas added
// by a client or by the settings file.
#include "config/schema_set.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/config_load.h"
#include "config/schema_text.h"

namespace {

using namespace anpr;

// These are the expected fields of one table row. min1 and max1 are compared only for two-line
// rows.
struct row_view {
    int kind, lines, min0, max0, min1, max1;
};

void expect_row(const char_count_row &r, const row_view &v) {
    EXPECT_EQ(r.kind, v.kind);
    EXPECT_EQ(r.line_count, v.lines);
    EXPECT_EQ(r.min_chars[0], v.min0);
    EXPECT_EQ(r.max_chars[0], v.max0);
    // The second-line counts are compared only for two-line rows.
    if (v.lines == 2) {
        EXPECT_EQ(r.min_chars[1], v.min1);
        EXPECT_EQ(r.max_chars[1], v.max1);
    }
}

void expect_bounds(const plate_schema_set &s, int min1, int max1, int min2, int max2) {
    EXPECT_EQ(s.min_chars_1, min1);
    EXPECT_EQ(s.max_chars_1, max1);
    EXPECT_EQ(s.min_chars_2, min2);
    EXPECT_EQ(s.max_chars_2, max2);
}

// A valid one-line schema text of `n` letters named `name`.
std::string json_schema(const std::string &name, int n) {
    // With n = 5 the chars string is "(A)(A)(A)(A)(A)", laid out with widths of 7 and 2 and a
    // height of 14.
    std::string chars;
    for (int i = 0; i < n; ++i) chars += "(A)";
    return "{\"plate_schema\":{\"name\":\"" + name +
           "\",\"lines\":[{\"char_width\":7,\"space_width\":2,\"char_height\":14,\"chars\":\"" + chars +
           "\"}]}}";
}

// The lines hold 3 and 4 characters. The second has top 16, two pixels below the first line's
// 14-pixel characters.
const char *two_line_json =
    "{\"plate_schema\":{\"name\":\"SQ\",\"num_lines\":2,\"lines\":["
    "{\"char_width\":7,\"space_width\":2,\"char_height\":14,\"chars\":\"(A)(A)(N)\"},"
    "{\"char_width\":7,\"space_width\":2,\"char_height\":14,\"top\":16,\"chars\":\"(N)(N)(N)(N)\"}]}}";

class SchemaSet : public ::testing::Test {
protected:
    // A reload with no file restores the three built-in layouts and the default settings. Running
    // it before and after each test keeps one test's added schemas or settings out of the next.
    void SetUp() override { config_load_settings(nullptr); }
    void TearDown() override { config_load_settings(nullptr); }
    plate_schema_set &set() { return get_config().schema_set; }
};

TEST_F(SchemaSet, BuiltInsAndTheirTable) {
    ASSERT_EQ(set().count, 3);
    EXPECT_STREQ(set().schemas[0].name, "ITA EU");
    EXPECT_STREQ(set().schemas[1].name, "ITA 99");
    EXPECT_STREQ(set().schemas[2].name, "ITA PRO");
    const int chars[] = {7, 7, 8};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(set().schemas[i].num_lines, 1);
        EXPECT_EQ(set().schemas[i].lines[0].num_chars, chars[i]);
        EXPECT_EQ(validate_schema(set().schemas[i]), 0) << set().schemas[i].name;
    }
    const plate_schema &pro = set().schemas[2];
    ASSERT_EQ(pro.char_sets.size(), 1u);
    EXPECT_EQ(pro.char_sets[0].code_length, 2);
    ASSERT_EQ(pro.char_sets[0].codes.size(), 103u);
    EXPECT_STREQ(pro.char_sets[0].codes[0].code, "AG");
    EXPECT_STREQ(pro.char_sets[0].codes[29].code, "KR");
    EXPECT_STREQ(pro.char_sets[0].codes[102].code, "VI");
    // PRO is eight 70-wide characters, six 20-wide gaps and one 120-wide gap: 560 + 120 + 120 =
    // 800, the line length checked below. Entry 15 is 0 past the last width.
    const int widths[] = {70, 20, 70, 120, 70, 20, 70, 20, 70, 20, 70, 20, 70, 20, 70};
    EXPECT_EQ(std::memcmp(pro.lines[0].widths, widths, sizeof widths), 0);
    EXPECT_EQ(pro.lines[0].widths[15], 0);
    EXPECT_EQ(pro.lines[0].slots[0].type, slot_char_set);
    EXPECT_EQ(pro.lines[0].slots[1].set_index, 0);
    EXPECT_EQ(pro.lines[0].slots[2].type, slot_any);
    EXPECT_EQ(pro.lines[0].slots[7].type, slot_digit);
    EXPECT_EQ(pro.lines[0].length, 800);

    // The bounds are expected to be 5..10, wider than the table row's 7..8 taken from the 7-, 7-
    // and 8-character layouts. None of the built-ins has two lines, so the second-line bounds are
    // -1.
    expect_bounds(set(), 5, 10, -1, -1);
    ASSERT_EQ(set().row_count, 1);
    expect_row(set().char_count_rows[0], {char_count_row_plate, 1, 7, 8, 0, 0});
}

TEST_F(SchemaSet, ClientSchemasJoinUntilTheSetIsFull) {
    // The loop fills exactly the free slots after the three built-ins, so the last client schema
    // sits at index schema_set_max - 1.
    for (int i = 0; i < schema_set_max - 3; ++i)
        ASSERT_EQ(config_add_json_schema(json_schema("C" + std::to_string(i), 5).c_str()), 0) << i;
    EXPECT_EQ(set().count, schema_set_max);
    EXPECT_EQ(config_add_json_schema(json_schema("ONE MORE", 5).c_str()), schema_err_set_full);
    EXPECT_EQ(set().count, schema_set_max);
    EXPECT_STREQ(set().schemas[schema_set_max - 1].name, "C25");

    // The low-level add refuses the 30th slot too.
    plate_schema s;
    build_schema_ita_pro(s);
    // add_schema reports a full set as -1, while the JSON path reports schema_err_set_full.
    EXPECT_EQ(add_schema(set(), s), -1);
    EXPECT_EQ(set().count, schema_set_max);
}

TEST_F(SchemaSet, AddingIsAllOrNothing) {
    const std::string with_settings =
        "{\"WorkSettings\":{\"DrawRoi\":\"1\",\"minChrHeight\":20},"
        "\"plate_schema\":{\"name\":\"X\",\"lines\":[{\"chars\":\"(A#w5,h5)(A#w5,h5)\"}]}}";
    // The text is refused as a whole, so DrawRoi keeps its default of 0 and the schema count stays
    // at 3.
    EXPECT_EQ(config_add_json_schema(with_settings.c_str()), schema_err_sequence);
    EXPECT_EQ(set().count, 3);
    EXPECT_EQ(config_int(cfg_draw_roi), 0) << "settings of a refused text are not stored";

    const std::string good =
        "{\"WorkSettings\":{\"DrawRoi\":\"1\",\"minChrHeight\":20,\"nokey\":3},"
        "\"plate_schema\":{\"name\":\"X\",\"lines\":[{\"chars\":\"(A#w5,h5)(_#w1)(A#w5,h5)\"}]}}";
    // The unknown key "nokey" does not stop the text; the two known settings and the schema are
    // all stored.
    EXPECT_EQ(config_add_json_schema(good.c_str()), 0);
    EXPECT_EQ(set().count, 4);
    EXPECT_EQ(config_int(cfg_draw_roi), 1);
    EXPECT_EQ(config_int(cfg_min_chr_height), 20);
    // A null text is refused with schema_err_invalid and adds nothing.
    EXPECT_EQ(config_add_json_schema(nullptr), schema_err_invalid);
    EXPECT_EQ(set().count, 4);
}

// A client's JSON text may carry settings with or without a schema; the
// settings ANPR_SetParameter bounds are held to the same bounds, and a text
// with a value outside them changes nothing.
TEST_F(SchemaSet, SettingsTravelInJsonThroughTheBounds) {
    const std::string schema =
        R"j("plate_schema":{"name":"X","lines":[{"chars":"(A#w5,h5)(_#w1)(A#w5,h5)"}]})j";
    struct tc {
        const char *what;
        std::string text;
        int code;
        int schemas;  // after the call
        config_index entry;
        int value;  // of the entry after the call
    };
    // The expected values after a refused text are the defaults: 4 alternatives, a minimum
    // character height of 12 and DrawRoi 0.
    const tc cases[] = {
        {"settings only", R"({"WorkSettings":{"DrawRoi":"1"}})", schema_ok, 3, cfg_draw_roi, 1},
        {"number unquoted", R"({"WorkSettings":{"maxCharAlternatives":8}})", schema_ok, 3,
         cfg_max_char_alternatives, 8},
        {"lowest bound", R"({"WorkSettings":{"maxPlateXImg":"0"}})", schema_ok, 3, cfg_max_plate_x_img, 0},
        {"alternatives over 8", R"({"WorkSettings":{"maxCharAlternatives":"9"}})", schema_err_setting, 3,
         cfg_max_char_alternatives, 4},
        {"negative plates", R"({"WorkSettings":{"maxPlateXImg":-1,"DrawRoi":1}})", schema_err_setting, 3,
         cfg_draw_roi, 0},
        {"negative height", R"({"WorkSettings":{"minChrHeight":"-5"}})", schema_err_setting, 3,
         cfg_min_chr_height, 12},
        {"out of range with a schema", "{" + schema + R"(,"WorkSettings":{"maxCharAlternatives":"-1"}})",
         schema_err_setting, 3, cfg_max_char_alternatives, 4},
        {"in range with a schema", "{" + schema + R"(,"WorkSettings":{"maxCharAlternatives":"2"}})",
         schema_ok, 4, cfg_max_char_alternatives, 2},
        {"names no setting", R"({"WorkSettings":{"NoSuchKey":"1"}})", schema_err_no_schema, 3, cfg_draw_roi,
         0},
        {"section in another case", R"({"worksettings":{"DrawRoi":"1"}})", schema_err_no_schema, 3,
         cfg_draw_roi, 0},
        {"a value that is an object", R"({"WorkSettings":{"DrawRoi":{"on":1}}})", schema_err_invalid, 3,
         cfg_draw_roi, 0},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a reload, so the previous case's settings and schema are gone.
        config_load_settings(nullptr);
        ::testing::internal::CaptureStderr();
        // Stderr is captured around the call, and the captured text is discarded without being
        // checked.
        EXPECT_EQ(config_add_json_schema(c.text.c_str()), c.code);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(set().count, c.schemas);
        EXPECT_EQ(config_int(c.entry), c.value);
    }

    // A setting that changes the table (the round-sign row) takes effect at once.
    config_load_settings(nullptr);
    ASSERT_EQ(set().row_count, 1);
    // The sign row, 2 to 3 characters on one line, appears in the table as soon as the call
    // returns, with no reload.
    ASSERT_EQ(config_add_json_schema(R"({"WorkSettings":{"SpeedStick":"1"}})"), schema_ok);
    ASSERT_EQ(set().row_count, 2);
    expect_row(set().char_count_rows[1], {char_count_row_sign, 1, 2, 3, 0, 0});
}

// The reader and the adding path refuse the same texts with the same code;
// adding refuses one text more, a schema while the set is full.  The reader
// keeps only the settings the table holds, so a text whose settings name
// nothing holds nothing, and it holds them to the bounds.
TEST_F(SchemaSet, AddingRefusesWhatTheReaderRefusesAndAFullSet) {
    const std::string schema =
        R"j("plate_schema":{"name":"X","lines":[{"chars":"(A#w5,h5)(_#w1)(A#w5,h5)"}]})j";
    struct tc {
        const char *what;
        std::string text;
        // This is one code for both paths, except that a schema text on a full set gets
        // schema_err_set_full when added.
        int code;         // of the reader, and of adding while the set has room
        bool has_schema;  // when the reader accepts the text
        size_t kept;      // settings the reader keeps
    };
    const tc cases[] = {
        {"a setting", R"({"WorkSettings":{"DrawRoi":"1"}})", schema_ok, false, 1},
        {"a setting and a name of none", R"({"WorkSettings":{"DrawRoi":"1","NoSuchKey":"1"}})", schema_ok,
         false, 1},
        {"a schema and a name of no setting", "{" + schema + R"(,"WorkSettings":{"NoSuchKey":"1"}})",
         schema_ok, true, 0},
        {"a schema and an object naming no setting", "{" + schema + R"(,"WorkSettings":{"NoSuchKey":[1]}})",
         schema_ok, true, 0},
        {"a schema and a setting", "{" + schema + R"(,"WorkSettings":{"maxPlateXImg":0}})", schema_ok, true,
         1},
        {"only a name of no setting", R"({"WorkSettings":{"NoSuchKey":"1"}})", schema_err_no_schema, false,
         0},
        {"only a key in another case", R"({"WorkSettings":{"drawroi":"1"}})", schema_err_no_schema, false, 0},
        {"only a section in another case", R"({"worksettings":{"DrawRoi":"1"}})", schema_err_no_schema, false,
         0},
        {"empty names, read as {\"\":{\"\":8}}", R"({""}:{""}:8)", schema_err_no_schema, false, 0},
        {"a setting over its bound", R"({"WorkSettings":{"maxCharAlternatives":"9"}})", schema_err_setting,
         false, 0},
        {"a schema and a setting under its bound", "{" + schema + R"(,"WorkSettings":{"minChrHeight":"-1"}})",
         schema_err_setting, false, 0},
        {"a broken schema", R"j({"plate_schema":{"name":"X","lines":[{"chars":"(A#w)"}]}})j",
         schema_err_digits, false, 0},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.what);
        schema_text_result r;
        // The reader is called alone first, and its result is checked only when it accepts the
        // text.
        EXPECT_EQ(json_scan_plate_schema(c.text.c_str(), r), c.code);
        if (c.code == schema_ok) {
            EXPECT_EQ(r.has_schema, c.has_schema);
            EXPECT_EQ(r.settings.size(), c.kept);
        }

        // The set goes back to the three built-ins, so a schema adds exactly one.
        config_load_settings(nullptr);
        EXPECT_EQ(config_add_json_schema(c.text.c_str()), c.code);
        EXPECT_EQ(set().count, 3 + (c.code == schema_ok && c.has_schema ? 1 : 0));

        while (set().count < schema_set_max) add_schema(set(), set().schemas[0]);
        // The settings are reset and their entries copied into `defaults`. That byte copy is what
        // a refused text must leave unchanged.
        config_reset_settings();
        static config_entry defaults[config_entry_count];
        std::memcpy(defaults, get_config().entries, sizeof defaults);
        // A text that carries a schema now meets the full set; a text without one returns the
        // reader's code as before.
        const int full_code = c.code == schema_ok && c.has_schema ? schema_err_set_full : c.code;
        EXPECT_EQ(config_add_json_schema(c.text.c_str()), full_code);
        EXPECT_EQ(set().count, schema_set_max);
        // Entries are compared only after a refusal; an accepted settings-only text is meant to
        // change them.
        if (full_code != schema_ok) {
            EXPECT_EQ(std::memcmp(defaults, get_config().entries, sizeof defaults), 0)
                << "a refused text stores nothing";
        }
    }
}

TEST_F(SchemaSet, TableFollowsClientSchemasAndReloadsForgetThem) {
    // Twelve letters raise the one-line maximum from 10 to 12, and the plate row becomes 7..12.
    ASSERT_EQ(config_add_json_schema(json_schema("TWELVE", 12).c_str()), 0);
    expect_bounds(set(), 5, 12, -1, -1);
    ASSERT_EQ(set().row_count, 1);
    expect_row(set().char_count_rows[0], {char_count_row_plate, 1, 7, 12, 0, 0});

    // The two-line schema sets the second-line bounds to 2..6 and adds a row of 3 and 4
    // characters.
    ASSERT_EQ(config_add_json_schema(two_line_json), 0);
    expect_bounds(set(), 5, 12, 2, 6);
    ASSERT_EQ(set().row_count, 2);
    expect_row(set().char_count_rows[1], {char_count_row_plate, 2, 3, 3, 4, 4});

    // A reload forgets both client schemas, along with their bounds and rows.
    config_load_settings(nullptr);
    EXPECT_EQ(set().count, 3);
    expect_bounds(set(), 5, 10, -1, -1);
    EXPECT_EQ(set().row_count, 1);

    // add_schema alone widens the bounds without the clamps of the table.
    plate_schema two;
    ASSERT_EQ(load_schema_json(two, two_line_json), 0);
    add_schema(set(), two);
    // Through add_schema alone, the second-line bounds are the lines' own counts, 3 and 4, rather
    // than the 2..6 the JSON path gave above.
    expect_bounds(set(), 5, 10, 3, 4);
}

TEST_F(SchemaSet, SettingsFileSchemasAndSignRow) {
    const std::string text =
        "[WorkSettings]\nSpeedStick=1\n"
        "[plate_schema]\nname=FILE ONE\nnation=XX\n"
        "[plate_schema FILE ONE "
        "0]\nchar_width=6\nspace_width=2\nchar_height=12\nchars=(A)(A)(N)(N)(N)(N)(N)(N)(N)\n"
        "[plate_schema]\nname=BROKEN\n[plate_schema BROKEN 0]\nchars=(A)(A)\n"
        "[plate_schema]\nname=SQ\nnum_lines=2\n"
        "[plate_schema SQ 0]\nchar_width=6\nspace_width=2\nchar_height=12\nchars=(A)(A)\n"
        "[plate_schema SQ 1]\nchar_width=6\nspace_width=2\nchar_height=12\ntop=14\nchars=(N)(N)(N)\n";
    char name[] = "/tmp/anpr_cfg_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // The text is written to a unique temporary file, which is closed before loading and removed
    // right after.
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    ini_read_report r = config_load_settings(name);
    std::remove(name);

    EXPECT_TRUE(r.opened);
    // FILE ONE and SQ are added. BROKEN sets no char_width, space_width or char_height and is
    // refused.
    EXPECT_EQ(r.schemas_added, 2);
    EXPECT_EQ(r.schemas_refused, 1);
    ASSERT_EQ(set().count, 5);
    EXPECT_STREQ(set().schemas[3].name, "FILE ONE");
    EXPECT_STREQ(set().schemas[4].name, "SQ");
    expect_bounds(set(), 5, 10, 2, 6);
    ASSERT_EQ(set().row_count, 3);
    // FILE ONE's nine characters widen the one-line plate row to 7..9 while the one-line bounds
    // stay at 5..10. The SpeedStick sign row comes after the plate rows.
    expect_row(set().char_count_rows[0], {char_count_row_plate, 1, 7, 9, 0, 0});
    expect_row(set().char_count_rows[1], {char_count_row_plate, 2, 2, 2, 3, 3});
    expect_row(set().char_count_rows[2], {char_count_row_sign, 1, 2, 3, 0, 0});
}

// Each group of a split is the set the library would hold with those layouts
// alone: the same layouts in order, their own bounds and table (the sign row
// kept), and a reload forgets the split.
TEST_F(SchemaSet, GroupsAreTheBuiltInAndTheAddedLayoutsEachAsAWholeSet) {
    layout_groups groups;
    EXPECT_EQ(set().builtin_count, 3);
    split_layout_groups(set(), groups);
    EXPECT_FALSE(groups.split) << "nothing added";

    // SpeedStick is set directly, before the adds, so the sign row is part of the table as the
    // split finds it.
    get_config().entries[cfg_speed_stick].int_value = 1;
    ASSERT_EQ(config_add_json_schema(json_schema("FOUR", 4).c_str()), 0);
    ASSERT_EQ(config_add_json_schema(two_line_json), 0);
    split_layout_groups(set(), groups);
    ASSERT_TRUE(groups.split);
    // added_from is the index of the first client layout, right after the three built-ins.
    EXPECT_EQ(groups.added_from, 3);

    plate_schema_set alone;
    // A reload with SpeedStick set again and the counts derived gives the built-in layouts alone.
    // The expected built-in bounds are read from that live set.
    config_load_settings(nullptr);
    get_config().entries[cfg_speed_stick].int_value = 1;
    config_derive_char_counts(get_config());
    const plate_schema_set &built_in_alone = set();
    struct group_case {
        const char *what;
        const plate_schema_set &group;
        std::vector<std::string> names;
        int builtin_count;
        int min1, max1, min2, max2;
        std::vector<row_view> rows;
    };
    // The test expects the added group's one-line bounds to be 4..10, though its only one-line
    // layout has 4 characters.
    const group_case cases[] = {
        {"built-in",
         groups.built_in,
         {"ITA EU", "ITA 99", "ITA PRO"},
         3,
         built_in_alone.min_chars_1,
         built_in_alone.max_chars_1,
         built_in_alone.min_chars_2,
         built_in_alone.max_chars_2,
         {{char_count_row_plate, 1, 7, 8, 0, 0}, {char_count_row_sign, 1, 2, 3, 0, 0}}},
        {"added",
         groups.added,
         {"FOUR", "SQ"},
         0,
         4,
         10,
         2,
         6,
         {{char_count_row_plate, 1, 4, 4, 0, 0},
          {char_count_row_plate, 2, 3, 3, 4, 4},
          {char_count_row_sign, 1, 2, 3, 0, 0}}},
    };
    for (const group_case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.group.count, static_cast<int>(c.names.size()));
        for (size_t i = 0; i < c.names.size(); ++i) EXPECT_STREQ(c.group.schemas[i].name, c.names[i].c_str());
        EXPECT_EQ(c.group.builtin_count, c.builtin_count);
        expect_bounds(c.group, c.min1, c.max1, c.min2, c.max2);
        ASSERT_EQ(c.group.row_count, static_cast<int>(c.rows.size()));
        for (size_t r = 0; r < c.rows.size(); ++r) expect_row(c.group.char_count_rows[r], c.rows[r]);
    }
    // The reload brings builtin_count back to 3.
    EXPECT_EQ(set().builtin_count, 3) << "a reload counts the built-in layouts again";
}

}  // namespace
