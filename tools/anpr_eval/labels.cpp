// Labelled photos: reading labels.csv (see labels.h for the notes).
#include "labels.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>

namespace anpr::eval {
namespace {

// read_labels requires each of these names in the header, and every data row must have a field at
// each of their column positions; "layout" is not among them, so a file without that column still
// reads and its labels get an empty layout.
constexpr const char *required_columns[] = {"file", "text", "x", "y", "w", "h"};

// The UTF-8 byte-order mark spreadsheet programs put before the first line.
constexpr const char utf8_bom[] = "\xEF\xBB\xBF";

// Strips only spaces and tabs from both ends, so "  AB 12\t" gives "AB 12"; a '\r' or other
// whitespace stays, which is why read_labels drops the line's '\r' itself.
std::string trim(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// A header name as the columns are looked up: trimmed, in lower case.
std::string column_name(const std::string &field) {
    std::string name = trim(field);
    for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::string at_line(int line, const std::string &what) {
    return "line " + std::to_string(line) + ": " + what;
}

// Parses a whole decimal number that fits an int.
bool parse_int(const std::string &s, int &value) {
    // The empty check matters: strtol on "" returns 0 with `end` at the terminator, which the test
    // below would accept. errno is reset because strtol sets it only on overflow. A trailing
    // character fails, so "12px" is rejected, and the int range check covers platforms where long
    // is wider than int.
    if (s.empty()) return false;
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

// A double quote switches quoted mode wherever it appears in a field, not only at its start, so
// a"b"c gives abc; inside quotes a comma is kept as text. For example a,"b,""c""",d gives the
// three fields a, b,"c" and d.
bool split_csv_line(const std::string &line, std::vector<std::string> &fields, std::string &error) {
    fields.clear();
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                // A closing quote only ends quoted mode; any characters after it go on into the
                // same field.
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (quoted) {
        error = "a quoted field is not closed";
        return false;
    }
    // The last field is always pushed, so n unquoted commas give n+1 fields; an empty line gives
    // one empty field and a trailing comma gives a trailing empty field.
    fields.push_back(field);
    return true;
}

// Rows are collected in a local vector and moved into `out` only at the very end, so every early
// return leaves `out` as cleared here.
bool read_labels(std::istream &in, std::vector<label> &out, std::string &error) {
    out.clear();
    std::vector<label> labels;
    // Maps each trimmed, lower-case header name to its field position; emplace keeps the first
    // position when a name repeats.
    std::map<std::string, size_t> column;
    // Zero means no header has been seen yet; a header always has at least one field, so after it
    // this is non-zero and serves as that flag.
    size_t header_size = 0;
    std::string text;
    std::vector<std::string> fields;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (line == 1 && text.compare(0, sizeof utf8_bom - 1, utf8_bom) == 0)
            text.erase(0, sizeof utf8_bom - 1);
        // Lines of only spaces and tabs are skipped but still counted, so error messages name the
        // line as a text editor shows it; a blank first line makes the first non-blank line the
        // header.
        if (trim(text).empty()) continue;
        std::string why;
        if (!split_csv_line(text, fields, why)) {
            error = at_line(line, why);
            return false;
        }
        if (header_size == 0) {
            for (size_t i = 0; i < fields.size(); ++i) column.emplace(column_name(fields[i]), i);
            for (const char *name : required_columns) {
                if (column.count(name) == 0) {
                    error = at_line(line, std::string("the header has no column \"") + name +
                                              "\" (needs file,text,x,y,w,h)");
                    return false;
                }
            }
            header_size = fields.size();
            continue;
        }
        // A trimmed field, or an empty string when the column is not in the header or the row is
        // too short for it; the optional "layout" relies on this.
        auto get = [&](const char *name) -> std::string {
            auto it = column.find(name);
            return it != column.end() && it->second < fields.size() ? trim(fields[it->second])
                                                                    : std::string();
        };
        // Shorter rows fail on a required column; extra fields beyond the header are simply never
        // looked up.
        for (const char *name : required_columns) {
            if (column.at(name) >= fields.size()) {
                error = at_line(line, "the row has " + std::to_string(fields.size()) + " fields; column \"" +
                                          name + "\" is missing");
                return false;
            }
        }
        label l;
        l.line = line;
        l.file = get("file");
        l.text = get("text");
        l.layout = get("layout");
        if (l.file.empty()) {
            error = at_line(line, "the file name is empty");
            return false;
        }
        if (l.text.empty()) {
            error = at_line(line, "the plate text of " + l.file + " is empty");
            return false;
        }
        // targets[k] and names[k] pair by index, so the four box fields are parsed in the order x,
        // y, w, h and the first bad one is reported.
        int *const targets[] = {&l.where.x, &l.where.y, &l.where.w, &l.where.h};
        const char *const names[] = {"x", "y", "w", "h"};
        for (int k = 0; k < 4; ++k) {
            std::string v = get(names[k]);
            if (!parse_int(v, *targets[k])) {
                error = at_line(line, std::string(names[k]) + " is not a whole number: \"" + v + "\"");
                return false;
            }
        }
        if (l.where.x < 0 || l.where.y < 0 || l.where.w <= 0 || l.where.h <= 0) {
            error = at_line(line, "the box needs x, y >= 0 and w, h > 0");
            return false;
        }
        labels.push_back(std::move(l));
    }
    // Reached when the input is empty or holds only blank lines.
    if (header_size == 0) {
        error = "line 1: the file is empty (needs a header file,text,x,y,w,h)";
        return false;
    }
    out = std::move(labels);
    return true;
}

// `index` maps a file name to its slot in `photos`, so files keep the order of their first label
// and each photo keeps its labels in input order: files a, b, a give [a: labels 1 and 3, b: label
// 2].
std::vector<photo_labels> group_by_photo(const std::vector<label> &labels) {
    std::vector<photo_labels> photos;
    std::map<std::string, size_t> index;
    for (const label &l : labels) {
        auto it = index.find(l.file);
        if (it == index.end()) {
            it = index.emplace(l.file, photos.size()).first;
            photos.push_back({l.file, {}});
        }
        photos[it->second].labels.push_back(l);
    }
    return photos;
}

}  // namespace anpr::eval
