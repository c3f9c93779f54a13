// The schema set: adding schemas, deriving the character-count table, and the
// three built-in layouts.
//
// Operations
//   plate_schema_set::clear, add_schema, compute_char_count_ranges
//   copy_schema_range, split_layout_groups
//   build_schema_ita_pro, schema_text_ita_eu, schema_text_ita_99
//
// Notes
//   1. The province list of "ITA PRO" keeps LI and VC twice, as plates and
//      files have always had it; a duplicate code matches the same text and
//      changes no reading.
//   2. "ITA PRO" gets its widths by hand and no layout: its slots carry only
//      their classes.
#include "config/schema_set.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace anpr {

// The JSON built-in, read through the same reader and builder as any client text.
const char *const schema_text_ita_eu =
    "{ \"plate_schema\": { \"name\": \"ITA EU\", \"nation\": \"IT\", \"num_lines\": 1, \"lines\": "
    "[{ \"top\": 0, \"left\": 0, \"num_chars\": 7, \"char_height\":14, \"length\": 67, \"chars\": "
    "\"(A#w7)(_#W2)(A#w7)(_#w6)(N#w7)(_#W2)(N#w7)(_#W2)(N#w7)(_#W2)(A#w7)(_#w2)(A#w7)\"}]}}";

// The INI built-in. At schema level the builder stores only name, nation and num_lines, so top,
// left and char_height in the root section are passed over. The line section names the schema,
// which it must for its values to apply; the repeated num_lines simply stores 1 again.
const char *const schema_text_ita_99 =
    "[plate_schema]\n"
    "name=ITA 99\n"
    "num_lines=1\n"
    "nation=IT\n"
    "num_lines=1\n"
    "top=0\n"
    "left=0\n"
    "char_height=14\n"
    "[plate_schema ITA 99 0]\n"
    "num_chars=7\n"
    "char_height=14\n"
    "length=78\n"
    "char_width=7\n"
    "space_width=2\n"
    "chars=(A)(A)( w10)(N)(N)(N)(_#w9)(A)(A)\n";

namespace {

// These become the codes of character set 0 of "ITA PRO". The first two slots refer to that set by
// index.
const char *const ita_provinces[] = {
    "AG", "AL", "AN", "AO", "AP", "AQ", "AR", "AT", "AV", "BA", "BG", "BL", "BN", "BI", "BO",
    "BR", "BS", "BZ", "CA", "CB", "CE", "CH", "CL", "CN", "CO", "CR", "CS", "CT", "CZ", "KR",
    "EN", "FE", "FG", "FI", "FO", "FR", "GE", "GO", "GR", "IM", "IS", "LT", "LE", "LC", "LI",
    "LO", "LI", "LU", "MC", "ME", "MI", "MN", "MO", "MS", "MT", "NA", "NO", "NU", "OR", "PA",
    "PC", "PD", "PE", "PG", "PI", "PN", "PR", "PS", "PT", "PV", "PZ", "PO", "RA", "RC", "RE",
    "RG", "RI", "RN", "RO", "SA", "SI", "SO", "SP", "SR", "SS", "SV", "TA", "TE", "TN", "TO",
    "TP", "TR", "TS", "TV", "UD", "VA", "VC", "VE", "VR", "VV", "VC", "VT", "VI"};

// Fifteen widths: 70 at the eight even places, and 20 or 120 between them. They sum to 8*70 + 6*20
// + 120 = 800, which equals the line length set below.
const int ita_pro_widths[] = {70, 20, 70, 120, 70, 20, 70, 20, 70, 20, 70, 20, 70, 20, 70};

void widen(int &lo, int &hi, int n) {
    // -1 marks a bound as unset, so the first count sets both ends. The one-line bounds start at 4
    // and 8, so they only ever grow: adding 7 leaves them, and adding 10 raises the maximum to 10.
    if (lo == -1) {
        lo = hi = n;
    } else {
        lo = std::min(lo, n);
        hi = std::max(hi, n);
    }
}

}  // namespace

void plate_schema_set::clear() {
    min_chars_1 = one_line_min_default;
    max_chars_1 = one_line_max_default;
    min_chars_2 = -1;
    max_chars_2 = -1;
    // Only slots that hold a schema are reset, and the loop is bounded by the slot count even if
    // count is out of range.
    for (int i = 0; i < count && i < schema_set_slots; ++i) schemas[i].reset();
    count = 0;
    for (auto &r : char_count_rows) r = char_count_row{};
    row_count = 0;
    builtin_count = 0;
}

int add_schema(plate_schema_set &set, const plate_schema &schema) {
    // A full set (29 schemas) or a negative count is refused before anything is copied, so the set
    // stays as it was.
    if (set.count < 0 || set.count >= schema_set_max) return -1;
    plate_schema_copy(schema, set.schemas[set.count]);
    ++set.count;
    // Schemas with any other line count are stored but leave the bounds alone.
    if (schema.num_lines == 1) {
        widen(set.min_chars_1, set.max_chars_1, schema.lines[0].num_chars);
    } else if (schema.num_lines == 2) {
        widen(set.min_chars_2, set.max_chars_2, schema.lines[0].num_chars);
        widen(set.min_chars_2, set.max_chars_2, schema.lines[1].num_chars);
    }
    return set.count;
}

void compute_char_count_ranges(plate_schema_set &set, bool sign_row) {
    set.row_count = 0;
    for (int lines = 1; lines <= schema_max_lines; ++lines) {
        char_count_row row;
        row.kind = char_count_row_plate;
        row.line_count = lines;
        for (int k = 0; k < lines; ++k) {
            // Each range starts inverted, at the largest possible count for the minimum and 0 for
            // the maximum, so the first schema folded in sets it.
            row.min_chars[k] = schema_max_chars;
            row.max_chars[k] = 0;
        }
        bool any = false;
        for (int i = 0; i < set.count && i < schema_set_slots; ++i) {
            const plate_schema &s = set.schemas[i];
            if (s.num_lines != lines) continue;
            any = true;
            for (int k = 0; k < lines; ++k) {
                row.min_chars[k] = std::min(row.min_chars[k], s.lines[k].num_chars);
                row.max_chars[k] = std::max(row.max_chars[k], s.lines[k].num_chars);
            }
        }
        // A line count with no schema gets no row, and its bounds keep their earlier values.
        if (!any) continue;
        set.char_count_rows[set.row_count++] = row;
        if (lines == 1) {
            // The clamps only widen. For one-line schemas of 7 and 8 characters, min_chars_1 =
            // min(7,5) = 5 and max_chars_1 = max(8,10) = 10.
            set.min_chars_1 = std::min(row.min_chars[0], one_line_min_clamp);
            set.max_chars_1 = std::max(row.max_chars[0], one_line_max_clamp);
        } else {
            // The two-line bounds cover both lines at once. For lines of 3 and 4 characters the
            // result is 2..6.
            set.min_chars_2 = std::min({row.min_chars[0], row.min_chars[1], two_line_min_clamp});
            set.max_chars_2 = std::max({row.max_chars[0], row.max_chars[1], two_line_max_clamp});
        }
    }
    if (sign_row) {
        char_count_row row;
        row.kind = char_count_row_sign;
        row.line_count = 1;
        row.min_chars[0] = sign_row_min_chars;
        row.max_chars[0] = sign_row_max_chars;
        set.char_count_rows[set.row_count++] = row;
    }
}

void copy_schema_range(const plate_schema_set &set, int first, int end, plate_schema_set &out,
                       bool sign_row) {
    out.clear();
    // A count out of range is clamped to 0..30. If first is not below end after clamping, the loop
    // adds nothing.
    const int held = std::max(0, std::min(set.count, schema_set_slots));
    first = std::max(0, first);
    end = std::min(end, held);
    for (int i = first; i < end; ++i) add_schema(out, set.schemas[i]);
    // This counts the built-in layouts inside the range. With 3 built-ins out of 5 held, the range
    // 0..3 gives 3, and 3..5 gives min(3,5)-3 = 0.
    out.builtin_count = std::max(0, std::min(set.builtin_count, end) - first);
    compute_char_count_ranges(out, sign_row);
}

namespace {

bool has_sign_row(const plate_schema_set &set) {
    // Reads the table as last derived, so both groups get the round-sign row exactly when the
    // whole set had one.
    const int rows = std::max(0, std::min(set.row_count, char_count_row_capacity));
    for (int r = 0; r < rows; ++r)
        if (set.char_count_rows[r].kind == char_count_row_sign) return true;
    return false;
}

}  // namespace

void split_layout_groups(const plate_schema_set &set, layout_groups &groups) {
    const int held = std::max(0, std::min(set.count, schema_set_slots));
    groups.added_from = set.builtin_count;
    // added_from is set even when there is no split. A split needs at least one layout on each
    // side: 3 built-ins of 3 held gives none.
    groups.split = set.builtin_count > 0 && set.builtin_count < held;
    if (!groups.split) return;
    const bool sign_row = has_sign_row(set);
    copy_schema_range(set, 0, set.builtin_count, groups.built_in, sign_row);
    copy_schema_range(set, set.builtin_count, held, groups.added, sign_row);
}

void build_schema_ita_pro(plate_schema &schema) {
    schema.reset();
    std::strcpy(schema.name, "ITA PRO");
    std::strcpy(schema.nation, "IT");
    schema.num_lines = 1;

    ps_char_sets provinces;
    provinces.code_length = 2;
    for (const char *code : ita_provinces) {
        ps_char_set c;
        std::snprintf(c.code, sizeof c.code, "%s", code);
        provinces.codes.push_back(c);
    }
    schema.char_sets.push_back(std::move(provinces));

    plate_schema_line &line = schema.lines[0];
    line.num_chars = 8;
    line.char_height = 140;
    line.top = 0;
    line.left = 0;
    line.length = 800;
    line.width_count = static_cast<int>(std::size(ita_pro_widths));
    std::copy(std::begin(ita_pro_widths), std::end(ita_pro_widths), line.widths);
    line.slot_count = 8;
    for (int i = 0; i < 8; ++i) {
        schema_char_slot &slot = line.slots[i];
        slot.reset();
        // Slots 0 and 1 take a province code from set 0, slot 2 takes any character and slots 3 to
        // 7 take digits. num_chars and slot_count both stay 8.
        slot.type = i < 2 ? slot_char_set : (i == 2 ? slot_any : slot_digit);
        slot.set_index = i < 2 ? 0 : -1;
    }
}

}  // namespace anpr
