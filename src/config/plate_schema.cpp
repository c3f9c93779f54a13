// Plate schemas: reset and copy, the character-slot notation, the layout of a
// line, and the acceptance check.
//
// Operations
//   plate_schema::reset, plate_schema_line_copy, plate_schema_copy
//   parse_char_spec, parse_chars_string        the notation
//   layout_char_slot, layout_schema_line       boxes and widths
//   validate_schema, parse_schema_number       acceptance
//
// Notes
//   1. The notation reader never reads past the end of its text: every look
//      at a character goes through peek(), which gives '\0' at the end.  An
//      embedded zero byte therefore ends the text as it would a C string.
//   2. Attribute numbers accumulate in 64 bits and are refused (code 8) as
//      soon as they pass schema_number_limit, so "w99999999999" cannot wrap.
//   3. The layout checks the index of every width and slot before writing;
//      running out of room is code 8, not an overrun.
#include "config/plate_schema.h"

#include <cctype>
#include <cstring>

namespace anpr {

namespace {

char peek(std::string_view text, size_t pos) {
    return pos < text.size() ? text[pos] : '\0';
}

bool is_blank(char c) {
    return c != '\0' && std::isspace(static_cast<unsigned char>(c));
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

void skip_blanks(std::string_view text, size_t &pos) {
    while (is_blank(peek(text, pos))) ++pos;
}

// The class name's type; set_index is filled for "C<digits>".
int class_type(std::string_view name, int &set_index) {
    set_index = -1;
    if (name == "A") return slot_letter;
    if (name == "N") return slot_digit;
    if (name == "AN") return slot_any;
    if (name == "_") return slot_space;
    if (!name.empty() && name[0] == 'C') {
        long long v = 0;
        bool ok = true;
        for (size_t i = 1; i < name.size(); ++i) {
            if (!is_digit(name[i]) || v > schema_number_limit) {
                ok = false;
                break;
            }
            v = v * 10 + (name[i] - '0');
        }
        if (ok && v <= schema_number_limit) set_index = static_cast<int>(v);
        return slot_char_set;
    }
    return slot_any;
}

}  // namespace

void plate_schema::reset() {
    name[0] = '\0';
    nation[0] = '\0';
    char_sets.clear();
    num_lines = 0;
    for (auto &l : lines) l.reset();
}

void plate_schema_line_copy(const plate_schema_line &src, plate_schema_line &dst) {
    dst = src;
}

void plate_schema_copy(const plate_schema &src, plate_schema &dst) {
    if (&src == &dst) return;
    dst = src;
}

int parse_char_spec(schema_char_slot &slot, std::string_view text, size_t &pos) {
    schema_char_slot item;
    if (pos >= text.size()) {
        slot = item;
        return schema_ok;
    }
    skip_blanks(text, pos);
    if (peek(text, pos) == '(') ++pos;

    // Class name: a blank right away means a space item.
    std::string_view name = "_";
    if (!is_blank(peek(text, pos))) {
        size_t start = pos;
        for (char c = peek(text, pos); c != '\0' && !is_blank(c) && c != '#' && c != ')'; c = peek(text, pos))
            ++pos;
        if (pos - start > static_cast<size_t>(schema_class_name_max)) return schema_err_limit;
        name = text.substr(start, pos - start);
    }
    item.type = class_type(name, item.set_index);

    skip_blanks(text, pos);
    if (peek(text, pos) == '#') ++pos;
    if (peek(text, pos) == ')') {
        ++pos;
        slot = item;
        return schema_ok;
    }
    for (;;) {
        skip_blanks(text, pos);
        int *field = nullptr;
        switch (std::tolower(static_cast<unsigned char>(peek(text, pos)))) {
            case 't':
                field = &item.top;
                break;
            case 'l':
                field = &item.left;
                break;
            case 'b':
                field = &item.bottom;
                break;
            case 'r':
                field = &item.right;
                break;
            case 'w':
                field = &item.width;
                break;
            case 'h':
                field = &item.height;
                break;
            default:
                return schema_err_syntax;
        }
        ++pos;
        skip_blanks(text, pos);
        if (peek(text, pos) == ':') ++pos;
        if (!is_digit(peek(text, pos))) return schema_err_digits;
        long long v = 0;
        while (is_digit(peek(text, pos))) {
            v = v * 10 + (peek(text, pos) - '0');
            if (v > schema_number_limit) return schema_err_limit;
            ++pos;
        }
        *field = static_cast<int>(v);
        // The rest of the attribute is skipped up to its separator.
        char c = peek(text, pos);
        while (c != '\0' && c != ',' && c != ';' && c != ')') c = peek(text, ++pos);
        if (c == '\0') return schema_err_syntax;
        ++pos;
        if (c == ')') break;
    }
    slot = item;
    return schema_ok;
}

int parse_chars_string(schema_char_slot *items, std::string_view text, int &count) {
    count = 0;
    if (!items) return schema_err_invalid;
    // A zero byte ends the text, as it would for a C string.
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    size_t pos = 0;
    do {
        schema_char_slot item;
        int rc = parse_char_spec(item, text, pos);
        if (rc != schema_ok) return rc;
        if (count >= schema_max_items) return schema_err_limit;
        items[count++] = item;
        skip_blanks(text, pos);
    } while (pos < text.size());
    return schema_ok;
}

int layout_char_slot(const plate_schema_line &line, schema_char_slot &slot, int top0, int x) {
    const bool space = slot.type == slot_space;
    if (slot.left != -1 && slot.right != -1)
        slot.width = slot.right - slot.left + 1;
    else if (slot.width == -1)
        slot.width = space ? line.space_width : line.char_width;
    if (slot.width == -1) return space ? schema_err_space_width : schema_err_char_width;
    if (slot.left == -1) slot.left = x;
    if (slot.right == -1) slot.right = slot.left + slot.width - 1;

    if (slot.top != -1 && slot.bottom != -1)
        slot.height = slot.bottom - slot.top + 1;
    else if (slot.height == -1 && !space)
        slot.height = line.char_height;
    if (slot.height == -1) return space ? schema_ok : schema_err_char_height;
    if (slot.top == -1) slot.top = top0;
    if (slot.bottom == -1) slot.bottom = slot.top + slot.height - 1;
    return schema_ok;
}

int layout_schema_line(plate_schema_line &line, const schema_char_slot *items, int count) {
    if (!items || count < 0 || count > schema_max_items) return schema_err_limit;
    const int top0 = line.top != -1 ? line.top : 0;
    int x = line.left != -1 ? line.left : 0;
    line.width_count = 0;
    line.slot_count = 0;
    int rc = schema_ok;
    // Whether the previous item was a space that separates (a leading space
    // does not: a character after it still gets a gap).
    bool after_space = false;
    for (int i = 0; i < count; ++i) {
        schema_char_slot slot = items[i];
        const bool space = slot.type == slot_space;
        if (!space && i > 0 && !after_space) {
            if (line.space_width <= 0) {
                rc = schema_err_sequence;
                break;
            }
            if (line.width_count >= schema_max_widths) {
                rc = schema_err_limit;
                break;
            }
            line.widths[line.width_count++] = line.space_width;
            x += line.space_width;
        }
        if (space && i > 0 && after_space) {
            rc = schema_err_sequence;
            break;
        }
        rc = layout_char_slot(line, slot, top0, x);
        if (rc != schema_ok) break;
        if (line.width_count >= schema_max_widths || (!space && line.slot_count >= schema_max_slots)) {
            rc = schema_err_limit;
            break;
        }
        line.widths[line.width_count++] = slot.width;
        x += slot.width;
        if (!space) line.slots[line.slot_count++] = slot;
        after_space = space && i > 0;
    }
    if (rc != schema_ok) return rc;
    if (line.top == -1) line.top = top0;
    if (line.left == -1) line.left = 0;
    if (line.length <= 0) {
        int sum = 0;
        for (int k = 0; k < line.width_count; ++k) sum += line.widths[k];
        line.length = sum;
    }
    return schema_ok;
}

int validate_schema(const plate_schema &s) {
    if (s.num_lines < 1 || s.num_lines > schema_max_lines) return schema_err_invalid;
    if (s.name[0] == '\0') return schema_err_invalid;
    if (std::memchr(s.name, '\0', sizeof s.name) == nullptr ||
        std::memchr(s.nation, '\0', sizeof s.nation) == nullptr)
        return schema_err_invalid;
    int total = 0;
    for (int k = 0; k < s.num_lines; ++k) {
        const plate_schema_line &l = s.lines[k];
        if (l.slot_count < 1 || l.slot_count > schema_max_slots || l.num_chars != l.slot_count)
            return schema_err_invalid;
        // Character, gap, character, ... with at most one trailing space.
        if (l.width_count != 2 * l.slot_count - 1 && l.width_count != 2 * l.slot_count)
            return schema_err_invalid;
        // Character widths above 0, gaps not below 0.
        for (int w = 0; w < l.width_count; ++w)
            if (l.widths[w] < (w % 2 == 0 ? 1 : 0)) return schema_err_invalid;
        for (int i = 0; i < l.slot_count; ++i) {
            const schema_char_slot &c = l.slots[i];
            if (c.type < slot_any || c.type > slot_char_set) return schema_err_invalid;
            if (c.height != -1 && c.height < 1) return schema_err_invalid;
            if (c.type == slot_char_set &&
                (c.set_index < 0 || c.set_index >= static_cast<int>(s.char_sets.size())))
                return schema_err_invalid;
        }
        total += l.slot_count;
    }
    if (total > schema_max_chars) return schema_err_invalid;
    return schema_ok;
}

int parse_schema_number(std::string_view text, int &value) {
    size_t pos = 0;
    skip_blanks(text, pos);
    bool negative = false;
    if (peek(text, pos) == '+' || peek(text, pos) == '-') negative = text[pos++] == '-';
    if (!is_digit(peek(text, pos))) return schema_err_invalid;
    long long v = 0;
    while (is_digit(peek(text, pos))) {
        v = v * 10 + (text[pos++] - '0');
        if (v > schema_number_limit) return schema_err_limit;
    }
    skip_blanks(text, pos);
    if (pos != text.size()) return schema_err_invalid;
    value = static_cast<int>(negative ? -v : v);
    return schema_ok;
}

}  // namespace anpr
