// The character-slot notation, the line layout and the acceptance check.
#include "config/plate_schema.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/schema_set.h"

namespace {

using namespace anpr;

// This is one slot's left and right columns and type, compared as a plain triple.
struct box {
    int left, right, type;
};

// Parses and lays out `text` on a line with the given defaults.
int lay_out(plate_schema_line &line, const std::string &text) {
    schema_char_slot items[schema_max_items];
    int count = 0;
    int rc = parse_chars_string(items, text, count);
    // A parse error code is returned as it stands, and the layout runs only on items that parsed.
    return rc ? rc : layout_schema_line(line, items, count);
}

std::vector<int> widths_of(const plate_schema_line &l) {
    return {l.widths, l.widths + l.width_count};
}

std::vector<box> boxes_of(const plate_schema_line &l) {
    std::vector<box> out;
    out.reserve(static_cast<size_t>(l.slot_count));
    for (int i = 0; i < l.slot_count; ++i)
        out.push_back({l.slots[i].left, l.slots[i].right, l.slots[i].type});
    return out;
}

// EXPECT_EQ on vectors of box needs this operator.
bool operator==(const box &a, const box &b) {
    return a.left == b.left && a.right == b.right && a.type == b.type;
}

TEST(SchemaLayout, WorkedExamples) {
    const int L = slot_letter, D = slot_digit;
    {
        // No char_width or space_width is set, so every item carries its own width: capital W and
        // lower-case w alike.
        plate_schema_line line;
        line.char_height = 14;
        line.top = 0;
        line.left = 0;
        line.length = 67;
        ASSERT_EQ(
            lay_out(line, "(A#w7)(_#W2)(A#w7)(_#w6)(N#w7)(_#W2)(N#w7)(_#W2)(N#w7)(_#W2)(A#w7)(_#w2)(A#w7)"),
            0);
        EXPECT_EQ(widths_of(line), (std::vector<int>{7, 2, 7, 6, 7, 2, 7, 2, 7, 2, 7, 2, 7}));
        // Each box is right = left + width - 1, and the next left adds the following gap. The
        // first box is 0..6, the second starts at 7 + 2 = 9, and the third starts at 16 + 6 = 22.
        EXPECT_EQ(
            boxes_of(line),
            (std::vector<box>{
                {0, 6, L}, {9, 15, L}, {22, 28, D}, {31, 37, D}, {40, 46, D}, {49, 55, L}, {58, 64, L}}));
        // The widths sum to 65 and the last box ends at 64, yet the preset length of 67 is
        // expected back unchanged.
        EXPECT_EQ(line.length, 67);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(line.slots[i].top, 0);
            EXPECT_EQ(line.slots[i].bottom, 13);
            EXPECT_EQ(line.slots[i].height, 14);
        }
    }
    {
        plate_schema_line line;
        line.char_height = 14;
        line.char_width = 7;
        line.space_width = 2;
        line.length = 78;
        // The defaults fill in the plain items. A gap of space_width 2 appears between two
        // adjacent characters, while the explicit space items of width 10 and 9 stand in for it.
        ASSERT_EQ(lay_out(line, "(A)(A)( w10)(N)(N)(N)(_#w9)(A)(A)"), 0);
        EXPECT_EQ(widths_of(line), (std::vector<int>{7, 2, 7, 10, 7, 2, 7, 2, 7, 9, 7, 2, 7}));
        // The traced positions: A at 9..15, then 16 + 10 = 26 for the first N, and after the N at
        // 44..50 comes 51 + 9 = 60 for the next A.
        EXPECT_EQ(
            boxes_of(line),
            (std::vector<box>{
                {0, 6, L}, {9, 15, L}, {26, 32, D}, {35, 41, D}, {44, 50, D}, {60, 66, L}, {69, 75, L}}));
        EXPECT_EQ(line.top, 0);
        EXPECT_EQ(line.left, 0);
        EXPECT_EQ(line.length, 78);
        EXPECT_EQ(line.slots[6].bottom, 13);
    }
}

TEST(SchemaNotation, Items) {
    // Neither a 300-character class nor 25 items may be accepted whole. For the 25 items, the test
    // expects 24 kept and code 8.
    const std::string long_class = "(" + std::string(300, 'Q') + ")";
    std::string items25;
    for (int i = 0; i < 25; ++i) items25 += "(A)";
    struct tc {
        std::string text;
        int code, count, type, set_index, width, height, top;
    };
    const tc cases[] = {
        {"(A#w7,h14)", 0, 1, slot_letter, -1, 7, 14, -1},
        {"(A#w7;h14)", 0, 1, slot_letter, -1, 7, 14, -1},
        {"(A#w7 h14)", 0, 1, slot_letter, -1, 7, -1, -1},  // the rest up to ")" is skipped
        {"(A#W7)", 0, 1, slot_letter, -1, 7, -1, -1},
        {"(a)", 0, 1, slot_any, -1, -1, -1, -1},  // class names are case-sensitive
        {"(N)", 0, 1, slot_digit, -1, -1, -1, -1},
        {"(AN)", 0, 1, slot_any, -1, -1, -1, -1},
        {"( w10)", 0, 1, slot_space, -1, 10, -1, -1},
        {"(N# t :3 , h4)", 0, 1, slot_digit, -1, -1, 4, 3},
        {"(N#t: 3)", 2, 0, 0, 0, 0, 0, 0},
        {"A#w7)", 0, 1, slot_letter, -1, 7, -1, -1},
        {"(C)", 0, 1, slot_char_set, 0, -1, -1, -1},
        {"(C3)", 0, 1, slot_char_set, 3, -1, -1, -1},
        {"(Cx)", 0, 1, slot_char_set, -1, -1, -1, -1},
        {"", 0, 1, slot_any, -1, -1, -1, -1},
        {"(A)(N)  ", 0, 2, slot_letter, -1, -1, -1, -1},
        {"(A#w)", 2, 0, 0, 0, 0, 0, 0},
        {"(A#q1)", 1, 0, 0, 0, 0, 0, 0},
        {"(A#w7", 1, 0, 0, 0, 0, 0, 0},
        {"(A)(A#w7", 1, 1, slot_letter, -1, -1, -1, -1},  // the first item stays read
        {std::string("(A#w7)\0(N)", 10), 0, 1, slot_letter, -1, 7, -1, -1},
        {"(A#w99999999999)", 8, 0, 0, 0, 0, 0, 0},
        {long_class, 8, 0, 0, 0, 0, 0, 0},
        {items25, 8, 24, slot_letter, -1, -1, -1, -1},
    };
    // Each case records the expected code and count, and the fields of the first item only.
    for (const tc &c : cases) {
        SCOPED_TRACE(c.text);
        schema_char_slot items[schema_max_items];
        // The count starts at -1, so a parse that never writes it fails the count check.
        int count = -1;
        // The case table expects "(N#t: 3)" to return 2 while "(N# t :3 , h4)" is accepted, and an
        // empty text to give one slot_any item.
        EXPECT_EQ(parse_chars_string(items, c.text, count), c.code);
        EXPECT_EQ(count, c.count);
        if (c.count == 0) continue;
        EXPECT_EQ(items[0].type, c.type);
        EXPECT_EQ(items[0].set_index, c.set_index);
        EXPECT_EQ(items[0].width, c.width);
        EXPECT_EQ(items[0].height, c.height);
        EXPECT_EQ(items[0].top, c.top);
    }
}

TEST(SchemaLayout, LinesAndErrors) {
    std::string thirteen;
    // The table pairs thirteen letters with a char_width of 5 and expects code 8.
    for (int i = 0; i < 13; ++i) thirteen += "(A)";
    struct tc {
        std::string text;
        int char_width, space_width, char_height;
        int code;
        std::vector<int> widths;
        std::vector<box> slots;
        int length;
    };
    const int L = slot_letter, D = slot_digit;
    const std::vector<tc> cases = {
        {"(A)(A)", 7, -1, 14, 4, {}, {}, 0},
        {"(A)(A)", 7, 0, 14, 4, {}, {}, 0},
        {"(A)(_)(_)(A)", 7, 2, 14, 4, {}, {}, 0},
        {"(_)(A)", 7, 2, 14, 0, {2, 2, 7}, {{4, 10, L}}, 11},
        {"(A#l5)(N#w3)", 7, 2, 14, 0, {7, 2, 3}, {{5, 11, L}, {9, 11, D}}, 12},
        {"(A#l3,r5)", -1, -1, 14, 0, {3}, {{3, 5, L}}, 3},
        {"(A)", 7, 2, -1, 7, {}, {}, 0},
        {"(A#t2,b9)", 7, 2, -1, 0, {7}, {{0, 6, L}}, 7},
        {"(A)", -1, 2, 14, 6, {}, {}, 0},
        {"(A)( )(A)", 7, -1, 14, 5, {}, {}, 0},
        {thirteen, 5, 1, 5, 8, {}, {}, 0},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.text);
        plate_schema_line line;
        line.char_width = c.char_width;
        line.space_width = c.space_width;
        line.char_height = c.char_height;
        // Widths, slots and length are compared only when the case expects success.
        ASSERT_EQ(lay_out(line, c.text), c.code);
        if (c.code) continue;
        EXPECT_EQ(widths_of(line), c.widths);
        EXPECT_EQ(boxes_of(line), c.slots);
        EXPECT_EQ(line.length, c.length);
    }
}

plate_schema valid_one_line() {
    plate_schema s;
    std::snprintf(s.name, sizeof s.name, "T");
    s.num_lines = 1;
    s.lines[0].char_width = 7;
    s.lines[0].space_width = 2;
    s.lines[0].char_height = 14;
    // This is laid out with the defaults of 7, 2 and 14. num_chars is then set by hand to match
    // the four slots, since validate_schema compares the two.
    EXPECT_EQ(lay_out(s.lines[0], "(A)(A)(N)(N)"), 0);
    s.lines[0].num_chars = 4;
    return s;
}

TEST(SchemaValidate, RefusesWhatReadingCannotUse) {
    plate_schema pro;
    build_schema_ita_pro(pro);
    EXPECT_EQ(validate_schema(pro), 0);
    EXPECT_EQ(validate_schema(valid_one_line()), 0);

    struct tc {
        const char *what;
        // Each case spoils a fresh valid copy, so only one fault is tested at a time.
        void (*spoil)(plate_schema &);
    };
    const tc cases[] = {
        {"no lines", [](plate_schema &s) { s.num_lines = 0; }},
        {"three lines", [](plate_schema &s) { s.num_lines = 3; }},
        {"second line not laid out", [](plate_schema &s) { s.num_lines = 2; }},
        {"num_chars differs", [](plate_schema &s) { s.lines[0].num_chars = 5; }},
        {"no name", [](plate_schema &s) { s.name[0] = '\0'; }},
        {"set index without sets",
         [](plate_schema &s) {
             // valid_one_line holds no char_sets, so set index 0 points at nothing.
             s.lines[0].slots[1].type = slot_char_set;
             s.lines[0].slots[1].set_index = 0;
         }},
        {"leading space", [](plate_schema &s) { EXPECT_EQ(lay_out(s.lines[0], "(_)(A)(N)(N)(N)"), 0); }},
        {"zero width", [](plate_schema &s) { EXPECT_EQ(lay_out(s.lines[0], "(A#w0)(A)(N)(N)"), 0); }},
        {"14 characters on two lines",
         [](plate_schema &s) {
             s.num_lines = 2;
             for (auto &l : s.lines) {
                 l = s.lines[0];
                 EXPECT_EQ(lay_out(l, "(A)(A)(A)(N)(N)(N)(N)"), 0);
                 l.num_chars = 7;
             }
         }},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.what);
        plate_schema s = valid_one_line();
        c.spoil(s);
        EXPECT_EQ(validate_schema(s), schema_err_invalid);
    }
}

TEST(SchemaCopy, IsDeepAndResetClearsSets) {
    plate_schema pro;
    build_schema_ita_pro(pro);
    plate_schema copy;
    // Each change below is made to the copy, so the unchanged original shows that the copy's char
    // sets have their own storage.
    plate_schema_copy(pro, copy);
    ASSERT_EQ(copy.char_sets.size(), 1u);
    copy.char_sets[0].codes[0].code[0] = 'Z';
    copy.char_sets[0].codes.pop_back();
    EXPECT_STREQ(pro.char_sets[0].codes[0].code, "AG");
    EXPECT_EQ(pro.char_sets[0].codes.size(), 103u);
    // reset empties the char sets, sets num_lines to 0, and puts each line back to num_chars -1
    // and each slot to slot_any.
    copy.reset();
    EXPECT_TRUE(copy.char_sets.empty());
    EXPECT_EQ(copy.num_lines, 0);
    EXPECT_EQ(copy.lines[0].num_chars, -1);
    EXPECT_EQ(copy.lines[0].slots[0].type, slot_any);
}

}  // namespace
