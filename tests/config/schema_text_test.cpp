// Plate schemas written as JSON and as INI sections.
#include "config/schema_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_load.h"
#include "config/schema_set.h"

namespace {

using namespace anpr;

// Compares every field of two lines, including all schema_max_widths widths and all
// schema_max_slots slots, so unused array entries must match too. The ASSERTs on width_count and
// slot_count stop this helper before the per-slot loop when the counts differ. Each mismatch is
// tagged with its index.
void expect_same_line(const plate_schema_line &a, const plate_schema_line &b) {
    EXPECT_EQ(a.num_chars, b.num_chars);
    EXPECT_EQ(a.char_height, b.char_height);
    EXPECT_EQ(a.char_width, b.char_width);
    EXPECT_EQ(a.space_width, b.space_width);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.length, b.length);
    ASSERT_EQ(a.width_count, b.width_count);
    ASSERT_EQ(a.slot_count, b.slot_count);
    for (int i = 0; i < schema_max_widths; ++i) EXPECT_EQ(a.widths[i], b.widths[i]) << i;
    for (int i = 0; i < schema_max_slots; ++i) {
        const schema_char_slot &x = a.slots[i], &y = b.slots[i];
        EXPECT_TRUE(x.top == y.top && x.left == y.left && x.bottom == y.bottom && x.right == y.right &&
                    x.width == y.width && x.height == y.height && x.type == y.type &&
                    x.set_index == y.set_index)
            << "slot " << i;
    }
}

// Two schemas are equal here when name, nation, num_lines, the number of char_sets and all
// schema_max_lines lines agree. SCOPED_TRACE tags line failures with the line number.
void expect_same_schema(const plate_schema &a, const plate_schema &b) {
    EXPECT_STREQ(a.name, b.name);
    EXPECT_STREQ(a.nation, b.nation);
    EXPECT_EQ(a.num_lines, b.num_lines);
    EXPECT_EQ(a.char_sets.size(), b.char_sets.size());
    for (int k = 0; k < schema_max_lines; ++k) {
        SCOPED_TRACE(k);
        expect_same_line(a.lines[k], b.lines[k]);
    }
}

// A one-line schema "T" with the given notation.
std::string one_line_json(const std::string &chars, const std::string &line_extra = "",
                          const std::string &schema_extra = "") {
    // Builds schema "T" (nation XX, num_lines 1) with one line of char_width 7, space_width 2 and
    // char_height 14. schema_extra goes right after num_lines, so a "name" or "num_lines" passed
    // there appears twice in the object. line_extra goes just before "chars".
    return R"({"plate_schema":{"name":"T","nation":"XX","num_lines":1)" + schema_extra +
           R"(,"lines":[{"char_width":7,"space_width":2,"char_height":14)" + line_extra + R"(,"chars":")" +
           chars + R"("}]}})";
}

// The built-in EU text is read as JSON and the 99 text as INI. In the EU line, slot 6 spans
// columns 58 to 64, which is seven columns with both ends counted. Its bottom is 13.
TEST(SchemaText, BuiltInTexts) {
    plate_schema eu;
    ASSERT_EQ(load_schema_json(eu, schema_text_ita_eu), 0);
    EXPECT_STREQ(eu.name, "ITA EU");
    EXPECT_STREQ(eu.nation, "IT");
    EXPECT_EQ(eu.num_lines, 1);
    const plate_schema_line &l = eu.lines[0];
    EXPECT_EQ(l.num_chars, 7);
    EXPECT_EQ(l.length, 67);
    EXPECT_EQ(l.slot_count, 7);
    EXPECT_EQ(l.width_count, 13);
    EXPECT_EQ(l.slots[6].left, 58);
    EXPECT_EQ(l.slots[6].right, 64);
    EXPECT_EQ(l.slots[6].bottom, 13);

    plate_schema i99;
    ASSERT_EQ(load_schema_ini(i99, schema_text_ita_99), 0);
    EXPECT_STREQ(i99.name, "ITA 99");
    EXPECT_STREQ(i99.nation, "IT");
    EXPECT_EQ(i99.num_lines, 1);
    EXPECT_EQ(i99.lines[0].num_chars, 7);
    EXPECT_EQ(i99.lines[0].length, 78);
    EXPECT_EQ(i99.lines[0].slots[2].left, 26);
    EXPECT_EQ(i99.lines[0].slots[2].type, slot_digit);
    EXPECT_EQ(i99.lines[0].slots[6].right, 75);
}

TEST(SchemaText, JsonAndIniGiveTheSameSchema) {
    const char *ini =
        "[plate_schema]\nname=Two Line\nnation=XX\nnum_lines=2\n"
        "[plate_schema Two Line 0]\nnum_chars=3\nchar_height=10\nchar_width=6\nspace_width=2\n"
        "chars=(A)(A)(N)\n"
        "[plate_schema TWO LINE 1]\nchars=(N)( w4)(N#w5)(N)\ntop=12\nleft=3\nchar_height=10\n"
        "char_width=6\nspace_width=1\n";
    const char *json =
        R"({"plate_schema":{"name":"Two Line","nation":"XX","num_lines":2,"lines":[)"
        R"j({"num_chars":3,"char_height":10,"char_width":6,"space_width":2,"chars":"(A)(A)(N)"},)j"
        R"j({"chars":"(N)( w4)(N#w5)(N)","top":12,"left":3,"char_height":10,"char_width":6,"space_width":1}]}})j";
    // Members in another order, numbers quoted, "lines" first, keys in other
    // cases and members the reader does not know.
    const char *reordered =
        R"({"comment":"x","plate_schema":{"lines":[)"
        R"j({"Chars":"(A)(A)(N)","SPACE_WIDTH":"2","char_width":6,"char_height":10,"num_chars":"3","note":[1,{"a":2}]},)j"
        R"j({"left":3,"top":"12","chars":"(N)( w4)(N#w5)(N)","char_height":10,"char_width":6,"space_width":1}],)j"
        R"("extra":{"x":{"y":1}},"Nation":"XX","num_lines":2,"NAME":"Two Line"}})";

    plate_schema from_ini, from_json, from_reordered;
    ASSERT_EQ(load_schema_ini(from_ini, ini), 0);
    ASSERT_EQ(load_schema_json(from_json, json), 0);
    ASSERT_EQ(load_schema_json(from_reordered, reordered), 0);
    expect_same_schema(from_ini, from_json);
    expect_same_schema(from_reordered, from_json);

    EXPECT_EQ(from_json.num_lines, 2);
    EXPECT_EQ(from_json.lines[0].num_chars, 3);
    // "(N)( w4)(N#w5)(N)" has four items, but the space item "( w4)" is not a character, so three
    // remain.
    EXPECT_EQ(from_json.lines[1].num_chars, 3) << "taken from the slots when not given";
    // Slot 1 starts after the line's left (3), slot 0's char_width (6) and the space item's width
    // (4): 3+6+4 = 13.
    EXPECT_EQ(from_json.lines[1].slots[1].left, 3 + 6 + 4);
    // With "#w5" the slot is five columns wide, counted inclusively: 13+5-1 = 17.
    EXPECT_EQ(from_json.lines[1].slots[1].right, 3 + 6 + 4 + 4);
    EXPECT_EQ(from_json.lines[1].slots[0].top, 12);
}

// Every refusal must return its own error code and leave the target schema exactly as it was
// before the call.
TEST(SchemaText, HostileJsonIsRefusedAndChangesNothing) {
    std::string thirteen, items25;
    // Thirteen character items, one more than a line may hold, so the text is refused with
    // schema_err_limit.
    for (int i = 0; i < 13; ++i) thirteen += "(A)";
    for (int i = 0; i < 25; ++i) items25 += "(A)";
    const std::string valid = one_line_json("(A)(A)(N)(N)");
    // A minimal line with no space_width, for cases where the line's content does not matter.
    const std::string line = R"j({"chars":"(A)","char_width":7,"char_height":9})j";
    struct tc {
        const char *what;
        std::string text;
        int code;
    };
    // Size and count limits give schema_err_limit. This holds even when the bulk is an unknown
    // "pad" member, and for three lines although num_lines is 2. A num_lines beyond the maximum
    // gives schema_err_invalid instead. So does a duplicated "plate_schema" root key, or one
    // written in another case. Layout and notation faults keep their own codes: space_width 0
    // gives schema_err_sequence, and a "#w" with no digits gives schema_err_digits.
    const std::vector<tc> cases = {
        {"empty", "", schema_err_syntax},
        {"truncated", std::string(schema_text_ita_eu).substr(0, 120), schema_err_syntax},
        {"unbalanced", R"({"plate_schema":{"name":"X"})", schema_err_syntax},
        {"mismatched", R"({"plate_schema":{"name":"X"]})", schema_err_syntax},
        {"root is an array", "[1,2]", schema_err_syntax},
        {"text after the root", valid + " xyz", schema_err_syntax},
        {"key without a value", R"({"plate_schema" "x"})", schema_err_syntax},
        {"800 bytes", one_line_json("(A)(A)(N)(N)", ",\"pad\":\"" + std::string(700, 'p') + "\""),
         schema_err_limit},
        {"three lines",
         R"({"plate_schema":{"name":"X","num_lines":2,"lines":[)" + line + "," + line + "," + line + "]}}",
         schema_err_limit},
        {"num_lines 3", one_line_json("(A)(A)", "", ",\"num_lines\":3"), schema_err_invalid},
        {"13 characters", one_line_json(thirteen), schema_err_limit},
        {"25 items", one_line_json(items25), schema_err_limit},
        {"300-character class name", one_line_json("(" + std::string(300, 'Q') + ")"), schema_err_limit},
        {"huge number", one_line_json("(A)(A)", ",\"top\":99999999999"), schema_err_limit},
        {"huge attribute", one_line_json("(A#w99999999999)(A)"), schema_err_limit},
        {"number that is not one", one_line_json("(A)(A)", ",\"top\":\"seven\""), schema_err_invalid},
        {"300-character name", one_line_json("(A)", "", ",\"name\":\"" + std::string(300, 'n') + "\""),
         schema_err_limit},
        {"long nation", one_line_json("(A)", "", ",\"nation\":\"ITALIA-REPUBBLICA\""), schema_err_limit},
        {"empty object", "{}", schema_err_no_schema},
        {"settings only", R"({"WorkSettings":{"DrawRoi":"1"}})", schema_err_no_schema},
        {"root key in another case", R"({"Plate_Schema":{"name":"X","lines":[)" + line + "]}}",
         schema_err_no_schema},
        {"schema that is not an object", R"({"plate_schema":5})", schema_err_invalid},
        {"lines that is not an array", R"({"plate_schema":{"name":"X","lines":)" + line + "}}",
         schema_err_invalid},
        {"two schemas", R"({"plate_schema":{"name":"X","lines":[)" + line + R"(]},"plate_schema":{}})",
         schema_err_invalid},
        {"no lines", R"({"plate_schema":{"name":"X","num_lines":1}})", schema_err_invalid},
        {"character-set item", one_line_json("(C)(A)"), schema_err_invalid},
        {"num_chars that differs", one_line_json("(A)(A)", ",\"num_chars\":3"), schema_err_invalid},
        {"leading space item", one_line_json("(_)(A)(A)"), schema_err_invalid},
        {"layout error", one_line_json("(A)(A)", ",\"space_width\":0"), schema_err_sequence},
        {"notation error", one_line_json("(A#w)"), schema_err_digits},
    };
    plate_schema kept;
    ASSERT_EQ(load_schema_json(kept, valid.c_str()), 0);
    for (const tc &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case works on a copy of kept, so a refused load that wrote any field would show up
        // in the comparison below.
        plate_schema s = kept;
        EXPECT_EQ(load_schema_json(s, c.text.c_str()), c.code);
        expect_same_schema(s, kept);
    }
    plate_schema s;
    // A null text is refused; only a nonzero result is required here.
    EXPECT_NE(load_schema_json(s, nullptr), 0);
}

// The three structural faults the reader tells on the standard error stream,
// each where it is met; other refusals are silent.
TEST(SchemaText, StructuralFaultsAreToldOnStandardError) {
    // The line has two characters and all three widths, so a case fails only on its structural
    // fault.
    const std::string line = R"j({"chars":"(A)(A)","char_width":7,"space_width":2,"char_height":9})j";
    struct tc {
        const char *what;
        std::string text;
        const char *message;  // null: nothing is told
    };
    // Known members must hold strings or primitives. Settings sections must too, as the
    // WorkSettings case shows. An unknown member may hold an object without a word being printed.
    // Unbalanced text is refused in silence.
    const tc cases[] = {
        {"root is an array", "[1,2]", "Root element must be an object.\n"},
        {"root is a number", "7", "Root element must be an object.\n"},
        {"key that is not a string", R"({"plate_schema":{name:"X","lines":[)" + line + "]}}",
         "Object keys must be strings.\n"},
        {"schema value that is an array", R"({"plate_schema":{"name":["X"],"lines":[)" + line + "]}}",
         "Object values must be strings or primitives.\n"},
        {"line value that is an object",
         R"({"plate_schema":{"name":"X","lines":[{"chars":{"a":1},"char_width":7,"char_height":9}]}})",
         "Object values must be strings or primitives.\n"},
        {"setting that is an array", R"({"WorkSettings":{"DrawRoi":[1]}})",
         "Object values must be strings or primitives.\n"},
        {"unbalanced text", R"({"plate_schema":{)", nullptr},
        {"unknown member that is an object",
         R"({"plate_schema":{"name":"X","x":{"y":1},"lines":[)" + line + "]}}", nullptr},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.what);
        schema_text_result r;
        ::testing::internal::CaptureStderr();
        // Standard error is captured only around the scan, so told holds nothing but the reader's
        // own output.
        const int rc = json_scan_plate_schema(c.text.c_str(), r);
        const std::string told = ::testing::internal::GetCapturedStderr();
        if (c.message) {
            EXPECT_NE(rc, schema_ok);
            EXPECT_EQ(told, c.message);
        } else {
            EXPECT_EQ(told, "");
        }
    }
}

// Lines given past num_lines are not used, and the reader says so; a layout
// whose lines all count is read in silence.
TEST(SchemaText, LinesPastNumLinesAreDroppedWithAWarning) {
    // Two complete line objects, so any cut comes only from num_lines.
    const std::string two_lines =
        R"j("lines":[{"chars":"(A)(A)","char_width":7,"space_width":2,"char_height":9},)j"
        R"j({"chars":"(N)(N)(N)","char_width":7,"space_width":2,"char_height":9}])j";
    struct tc {
        const char *what;
        std::string text;
        int lines;            // the layout's lines
        const char *message;  // what is told
    };
    // With num_lines 1, the second line is dropped and a warning is printed, yet the result is
    // still schema_ok. When num_lines is left out, the layout takes both lines given.
    const tc cases[] = {
        {"num_lines 1, two lines given", R"({"plate_schema":{"name":"X","num_lines":1,)" + two_lines + "}}",
         1, "Lines past num_lines are ignored.\n"},
        {"num_lines 2, two lines given", R"({"plate_schema":{"name":"X","num_lines":2,)" + two_lines + "}}",
         2, ""},
        {"num_lines left out", R"({"plate_schema":{"name":"X",)" + two_lines + "}}", 2, ""},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.what);
        schema_text_result r;
        ::testing::internal::CaptureStderr();
        const int rc = json_scan_plate_schema(c.text.c_str(), r);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        ASSERT_EQ(rc, schema_ok);
        EXPECT_EQ(r.schema.num_lines, c.lines);
    }
}

// A line section must name the schema, ignoring case. A different name of the same length is
// refused, so the match is on the text, not the length. Line number 2 is past the limit. A line
// inih cannot parse fails the whole schema with schema_err_syntax. The settings reader, by
// contrast, skips such a line.
TEST(SchemaText, IniLineSectionsMustNameTheSchema) {
    struct tc {
        const char *what;
        const char *text;
        int code;
    };
    const tc cases[] = {
        {"name in another case", "[plate_schema]\nname=Abc\n[PLATE_SCHEMA aBC 0]\nchars=(A#w5,h5)\n", 0},
        {"another name of the same length",
         "[plate_schema]\nname=Abc\n[plate_schema Xyz 0]\nchars=(A#w5,h5)\n", schema_err_invalid},
        {"line number 2", "[plate_schema]\nname=Abc\n[plate_schema Abc 2]\nchars=(A#w5,h5)\n",
         schema_err_limit},
        {"no lines", "[plate_schema]\nname=Abc\nnum_lines=1\n", schema_err_invalid},
        {"no schema", "[WorkSettings]\nDrawRoi=1\n", schema_err_no_schema},
        {"two schemas",
         "[plate_schema]\nname=A\n[plate_schema A 0]\nchars=(A#w5,h5)\n"
         "[plate_schema]\nname=B\n[plate_schema B 0]\nchars=(A#w5,h5)\n",
         schema_err_invalid},
        {"a line inih cannot read", "[plate_schema]\nname=Abc\n[plate_schema Abc 0]\nchars\n",
         schema_err_syntax},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.what);
        plate_schema s;
        EXPECT_EQ(load_schema_ini(s, c.text), c.code);
        if (c.code == 0) {
            // "(A#w5,h5)" is one item, so one slot.
            EXPECT_EQ(s.lines[0].slot_count, 1);
        }
    }
}

}  // namespace
