// Schema application: the alternative each slot type takes, character
// sets over one and two positions, and both texts of a reading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "reading/schema_application.h"

using namespace anpr;

namespace {

// One character as the reader left it: its alternatives, best first, and whether it was not
// recognised at all.
struct ch {
    // Each char is one alternative; an empty string gives a character with none, and a blank is an
    // alternative like any other, one the digit scan stops at.
    std::string alts;
    bool not_recognised = false;
};

// A one-line schema with one slot per type code (0 space .. 4 set) and
// the given character sets {span, strings}.
plate_schema make_schema(const std::vector<int> &types, const std::vector<int> &set_index = {},
                         const std::vector<std::pair<int, std::vector<std::string>>> &sets = {}) {
    plate_schema s;
    std::strcpy(s.name, "S");
    s.num_lines = 1;
    plate_schema_line &l = s.lines[0];
    // Every slot holds one character, so the line's character count and slot count are both the
    // number of type codes.
    l.num_chars = l.slot_count = static_cast<int>(types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        l.slots[i].type = types[i];
        // Slots past the end of set_index get -1, meaning no character set; the two-position cases
        // give both slots index 0 so they share one set.
        l.slots[i].set_index = i < set_index.size() ? set_index[i] : -1;
    }
    // Each pair becomes one set whose code_length is the span, 0 for the single-position set and 2
    // for the two-position ones, with its strings as the codes in order.
    for (const auto &set : sets) {
        ps_char_sets cs;
        cs.code_length = set.first;
        for (const std::string &str : set.second) {
            ps_char_set code;
            std::strcpy(code.code, str.c_str());
            cs.codes.push_back(code);
        }
        s.char_sets.push_back(cs);
    }
    return s;
}

// Builds a reading of one line whose characters carry the given alternatives, ready for
// apply_schema.
void fill_reading(plate_reading &r, const std::vector<ch> &chars) {
    // reset clears whatever the reading held before, so only the fields set below matter.
    r.reset();
    // aux_index 0 lets apply_schema use the set; with -1 it returns -1, as the last check of
    // ChoicesAndTextsBySlotType shows.
    r.aux_index = 0;
    r.char_count = static_cast<int>(chars.size());
    for (size_t i = 0; i < chars.size(); ++i) {
        char_result &c = r.chars[i];
        c.alt_count = static_cast<int>(chars[i].alts.size());
        for (int a = 0; a < c.alt_count; ++a) {
            c.alt_chars[a] = chars[i].alts[a];
            // Confidences 90, 89, 88 and so on keep the alternatives ranked in string order, so
            // index 0 is the best.
            c.alt_conf[a] = 90.0f - a;
        }
        c.not_recognised = chars[i].not_recognised;
        // value4 0 reads every character against the schema's first line;
        // TwoLineReadingsUseEachLinesSlots sets 1 for characters of the second.
        c.value4 = 0;
    }
}

// One row of the table: schema and reading in, the expected choices, both texts, apply_schema's
// return value (given) and what it writes to its out-parameter (m).
struct apply_case {
    const char *name;
    plate_schema schema;
    std::vector<ch> chars;
    std::vector<int> chosen;  // as stored (-1 where nothing was chosen)
    const char *text;
    const char *alternatives;
    // In every row given is the number of characters that got a choice.
    int given;
    // In every row m is the number of characters whose choice is their first alternative: MI5
    // chose 1, 1, 0, so m is 1.
    int m;
};

TEST(ApplySchema, ChoicesAndTextsBySlotType) {
    // A chosen character appears as itself, an unchosen one as ?, a not recognised one as *, and
    // the alternatives text adds {a,b,...} after each character with more than one; for O0Q in a
    // digit slot, O is no digit and 0 is, so choice 1 and text 0.
    const std::vector<apply_case> cases = {
        {"digit slot over O, 0, Q takes the second",
         make_schema({slot_digit}),
         {{"O0Q"}},
         {1},
         "0",
         "0{O,0,Q}",
         1,
         0},
        {"digit scan stops at a blank", make_schema({slot_digit}), {{"O 0"}}, {-1}, "?", "?{O, ,0}", 0, 0},
        {"letter slot", make_schema({slot_letter}), {{"8B"}}, {1}, "B", "B{8,B}", 1, 0},
        {"letter slot, nothing fits", make_schema({slot_letter}), {{"80"}}, {-1}, "?", "?{8,0}", 0, 0},
        {"any slot takes the best",
         make_schema({slot_any, slot_any}),
         {{"X"}, {"7Z"}},
         {0, 0},
         "X7",
         "X7{7,Z}",
         2,
         2},
        {"space slot fits nothing", make_schema({slot_space}), {{"A"}}, {-1}, "?", "?", 0, 0},
        {"not recognised", make_schema({slot_any}), {{"AB", true}}, {-1}, "*", "*{*,*}", 0, 0},
        {"single-position set ABC over X, B",
         make_schema({slot_char_set}, {0}, {{0, {"ABC"}}}),
         {{"XB"}},
         {1},
         "B",
         "B{X,B}",
         1,
         0},
        {"two-position set A? over (A, 4) and (7)",
         make_schema({slot_char_set, slot_char_set}, {0, 0}, {{2, {"MI", "A?"}}}),
         {{"A4"}, {"7"}},
         {0, 0},
         "A7",
         "A{A,4}7",
         2,
         2},
        {"two-position set, the second string through the second alternatives",
         make_schema({slot_char_set, slot_char_set, slot_digit}, {0, 0}, {{2, {"TO", "MI"}}}),
         {{"HM"}, {"1I"}, {"5"}},
         {1, 1, 0},
         "MI5",
         "M{H,M}I{1,I}5",
         3,
         1},
        {"two-position set without a match",
         make_schema({slot_char_set, slot_char_set}, {0, 0}, {{2, {"MI"}}}),
         {{"A"}, {"B"}},
         {-1, -1},
         "??",
         "??",
         0,
         0},
        {"a set index the schema does not hold fits nothing",
         make_schema({slot_char_set}, {3}),
         {{"A"}},
         {-1},
         "?",
         "?",
         0,
         0},
        {"a character without alternatives", make_schema({slot_any}), {{""}}, {0}, " ", " ", 1, 1},
    };
    // An empty set, used only with aux_index -1 at the end.
    const plate_schema_set unused;
    for (const apply_case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh set per row, so each case applies only its own schema.
        plate_schema_set set;
        add_schema(set, c.schema);
        plate_reading r;
        fill_reading(r, c.chars);
        // m starts at -5 so every row shows apply_schema writes it, the rows with nothing chosen
        // included.
        int32_t m = -5;
        EXPECT_EQ(apply_schema(set, r, m), c.given);
        EXPECT_EQ(m, c.m);
        // Only the characters the row names are checked; the index is streamed for the failure
        // message.
        for (size_t i = 0; i < c.chosen.size(); ++i) EXPECT_EQ(r.chars[i].chosen, c.chosen[i]) << i;
        EXPECT_STREQ(r.text, c.text);
        EXPECT_STREQ(r.alternatives, c.alternatives);
    }
    plate_reading r;
    fill_reading(r, {{"A"}});
    // With aux_index -1 apply_schema returns -1 and sets m to 0.
    r.aux_index = -1;
    int32_t m = 3;
    EXPECT_EQ(apply_schema(unused, r, m), -1);
    EXPECT_EQ(m, 0);
}

TEST(ApplySchema, TwoLineReadingsUseEachLinesSlots) {
    plate_schema s = make_schema({slot_letter, slot_letter});
    s.num_lines = 2;
    plate_schema_line &l1 = s.lines[1];
    l1.num_chars = l1.slot_count = 2;
    l1.slots[0].type = l1.slots[1].type = slot_digit;
    plate_schema_set set;
    add_schema(set, s);
    plate_reading r;
    fill_reading(r, {{"8B"}, {"0D"}, {"B8"}, {"D0"}});
    r.chars[2].value4 = r.chars[3].value4 = 1;
    int32_t m = 0;
    EXPECT_EQ(apply_schema(set, r, m), 4);
    EXPECT_EQ(m, 0);
    EXPECT_STREQ(r.text, "BD80");
}

TEST(ComposePlateText, TwelveCharactersOfEightAlternativesFitOrCutBetweenCharacters) {
    plate_reading r;
    // Twelve characters of eight alternatives each; each composes to 18 chars, A followed by
    // {A,B,C,D,E,F,G,H}.
    std::vector<ch> chars(12, ch{"ABCDEFGH"});
    fill_reading(r, chars);
    schema_choice work;
    work.reading = &r;
    // Every choice is the first alternative, so the plain text is twelve As.
    for (int &c : work.chosen) c = 0;
    const std::string one = "A{A,B,C,D,E,F,G,H}";
    std::string full;
    for (int i = 0; i < 12; ++i) full += one;

    char text[max_plate_chars + 1];
    // 12 x 18 characters plus the terminator: the full form fits with nothing to spare.
    char big[12 * 18 + 1];
    compose_plate_text(work, text, big, static_cast<int32_t>(sizeof big));
    EXPECT_STREQ(text, "AAAAAAAAAAAA");
    EXPECT_EQ(std::string(big), full);

    // The reading's own area: whole characters only, terminated inside it.
    compose_plate_text(work, r.text, r.alternatives, static_cast<int32_t>(sizeof r.alternatives));
    const std::string cut(r.alternatives);
    EXPECT_LT(cut.size(), sizeof r.alternatives);
    EXPECT_EQ(cut.size() % one.size(), 0u);
    EXPECT_EQ(cut, full.substr(0, cut.size()));
    // The plain text stays whole even where the alternatives are cut.
    EXPECT_STREQ(r.text, "AAAAAAAAAAAA");
}

// pos -1 searches the whole string; pos n tests only position n, where ? stands for any character;
// a pos past the end, an empty string, the NUL character and a null string never match.
TEST(CharSetMatch, PositionsWildcardAndAnywhere) {
    struct c {
        const char *s;
        char ch;
        int pos;
        bool expected;
    };
    const c cases[] = {
        {"ABC", 'B', -1, true}, {"ABC", 'D', -1, false}, {"ABC", '\0', -1, false},
        {"ABC", 'B', 1, true},  {"ABC", 'B', 0, false},  {"A?", 'Z', 1, true},
        {"A?", 'Z', 0, false},  {"AB", 'A', 2, false},   {"", 'A', -1, false},
    };
    for (const c &k : cases) EXPECT_EQ(char_set_match(k.s, k.ch, k.pos), k.expected) << k.s << k.ch << k.pos;
    EXPECT_FALSE(char_set_match(nullptr, 'A', -1));
}

}  // namespace
