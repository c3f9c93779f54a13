// The JSON reader of plate schemas: jsmn tokens walked by structure.
//
// Operations
//   json_scan_plate_schema, load_schema_json
//
// Notes
//   1. The walk follows the token tree by each token's size, and every step
//      checks the index against the token count first: a tree that does not
//      add up (jsmn's non-strict mode accepts odd texts such as keys without
//      values) is refused as a syntax error, never read past.
//   2. Keys must be strings with exactly one value; values the schema uses
//      must be scalars (strings or primitives) with no children.  Settings
//      are checked here, all of them, once the whole text has been walked:
//      the reader is the one place that decides whether a text's settings
//      are refused, and adding a text differs from it only by a full set.
//   3. This is the only file that includes jsmn.h, with JSMN_STATIC, so its
//      functions stay private to it.
//   4. Three faults of a text's structure are told on the standard error
//      stream, in the engine's own words, before the text is refused: a root
//      that is not an object ("Root element must be an object."), a key that
//      is not a string ("Object keys must be strings."), and an object or
//      array where a value is stored ("Object values must be strings or
//      primitives.": a key the schema or a line takes, or a member of a
//      settings section that names a setting).  The other faults of a text are told by the
//      result code alone.  One layout that is accepted is told of too:
//      lines given past its num_lines, which are not used ("Lines past
//      num_lines are ignored.").
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "config/schema_builder.h"
#include "config/schema_text.h"
#include "config/settings.h"
#include "config/text_case.h"

#define JSMN_STATIC
#include <jsmn.h>

namespace anpr {

namespace {

constexpr const char *root_not_object = "Root element must be an object.";
constexpr const char *key_not_string = "Object keys must be strings.";
constexpr const char *value_not_scalar = "Object values must be strings or primitives.";
constexpr const char *lines_ignored = "Lines past num_lines are ignored.";

void tell(const char *message) {
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
}

bool is_scalar(const jsmntok_t &t) {
    return (t.type == JSMN_STRING || t.type == JSMN_PRIMITIVE) && t.size == 0;
}

// A value that is to be stored: a scalar, or the message and a refusal.
int stored_value(const jsmntok_t &t) {
    if (is_scalar(t)) return schema_ok;
    tell(value_not_scalar);
    return schema_err_invalid;
}

struct json_walk {
    const char *text;
    const jsmntok_t *tok;
    int count;

    std::string_view str(int i) const {
        return std::string_view(text + tok[i].start, static_cast<size_t>(tok[i].end - tok[i].start));
    }

    // Index just past the subtree of token i, or -1 when the tree does not add up.
    int skip(int i) const {
        long pending = 1;
        int j = i;
        while (pending > 0) {
            if (j < 0 || j >= count || tok[j].size < 0) return -1;
            pending += tok[j].size - 1;
            ++j;
        }
        return j;
    }

    // Calls member(key_index, value_index) for every member of object o;
    // returns the index past the object, or -1 on a broken tree.
    template <class F>
    int members(int o, F &&member) const {
        int j = o + 1;
        for (int m = 0; m < tok[o].size; ++m) {
            if (j < count && tok[j].type != JSMN_STRING) tell(key_not_string);
            if (j >= count || tok[j].type != JSMN_STRING || tok[j].size != 1 || j + 1 >= count) return -1;
            int next = skip(j + 1);
            if (next < 0) return -1;
            int rc = member(j, j + 1);
            if (rc) return -rc - 1;
            j = next;
        }
        return j;
    }
};

// Maps the result of json_walk::members to a schema code (0 when fine).
int members_code(int r) {
    if (r == -1) return schema_err_syntax;
    if (r < -1) return -r - 1;
    return schema_ok;
}

int walk_line(const json_walk &w, int o, tokens_plate_schema_builder &b) {
    b.on_object(schema_lines_key, w.tok[o].size);
    return members_code(w.members(o, [&](int k, int v) {
        if (!tokens_plate_schema_builder::takes_key(w.str(k), true)) return 0;  // unknown members are skipped
        if (int rc = stored_value(w.tok[v])) return rc;
        return b.set_value(w.str(k), w.str(v));
    }));
}

int walk_schema(const json_walk &w, int o, tokens_plate_schema_builder &b) {
    return members_code(w.members(o, [&](int k, int v) {
        std::string_view key = w.str(k);
        b.on_key(key);
        if (equal_ascii_nocase(key, schema_lines_key)) {
            if (w.tok[v].type != JSMN_ARRAY) return static_cast<int>(schema_err_invalid);
            const int n = w.tok[v].size;
            if (n > schema_max_lines) return static_cast<int>(schema_err_limit);
            b.on_array(key, n);
            int e = v + 1;
            for (int i = 0; i < n; ++i) {
                if (e >= w.count || w.tok[e].type != JSMN_OBJECT) return static_cast<int>(schema_err_invalid);
                if (i > 0) b.on_array_element();
                int rc = walk_line(w, e, b);
                if (rc) return rc;
                e = w.skip(e);
                if (e < 0) return static_cast<int>(schema_err_syntax);
            }
            b.on_end();
            return b.error();
        }
        if (!tokens_plate_schema_builder::takes_key(key, false)) return 0;  // unknown members are skipped
        if (int rc = stored_value(w.tok[v])) return rc;
        b.set_value(key, w.str(v));
        return b.error();
    }));
}

// Keeps the pairs that name a setting; a pair that names none is ignored
// whatever its value, as the settings file ignores it.
int walk_settings(const json_walk &w, int o, std::string_view section, std::vector<pending_setting> &out) {
    return members_code(w.members(o, [&](int k, int v) {
        config_entry *entry = config_find_entry(get_config(), section, w.str(k));
        if (!entry) return 0;
        if (int rc = stored_value(w.tok[v])) return rc;
        out.push_back({entry, std::string(w.str(v))});
        return 0;
    }));
}

// schema_err_setting when a kept setting is outside its bounds.
int settings_code(const std::vector<pending_setting> &settings) {
    for (const pending_setting &s : settings)
        if (!config_text_allowed(get_config(), *s.entry, s.value)) return schema_err_setting;
    return schema_ok;
}

}  // namespace

int json_scan_plate_schema(const char *text, schema_text_result &out) {
    if (!text) return schema_err_invalid;
    size_t len = std::strlen(text);
    while (len > 0 && std::isspace(static_cast<unsigned char>(text[len - 1]))) --len;
    if (len > static_cast<size_t>(schema_text_max_bytes)) return schema_err_limit;

    jsmn_parser parser;
    jsmn_init(&parser);
    jsmntok_t tokens[schema_text_max_tokens];
    int n = jsmn_parse(&parser, text, len, tokens, schema_text_max_tokens);
    if (n == JSMN_ERROR_NOMEM) return schema_err_limit;
    if (n <= 0) return schema_err_syntax;
    json_walk w{text, tokens, n};
    // One object and nothing after it.
    if (tokens[0].type != JSMN_OBJECT) {
        tell(root_not_object);
        return schema_err_syntax;
    }
    if (w.skip(0) != n) return schema_err_syntax;

    tokens_plate_schema_builder b;
    std::vector<pending_setting> settings;
    int rc = members_code(w.members(0, [&](int k, int v) {
        std::string_view key = w.str(k);
        if (b.begin(key)) {
            if (b.error()) return b.error();
            if (w.tok[v].type != JSMN_OBJECT) return static_cast<int>(schema_err_invalid);
            b.on_object(key, w.tok[v].size);
            return walk_schema(w, v, b);
        }
        if (w.tok[v].type == JSMN_OBJECT) return walk_settings(w, v, key, settings);
        return 0;
    }));
    if (rc) return rc;
    if (b.started()) {
        rc = b.finish();
        if (rc) return rc;
    }
    rc = settings_code(settings);
    if (rc) return rc;
    if (b.started() && b.lines_given() > b.schema().num_lines) tell(lines_ignored);
    if (!b.started() && settings.empty()) return schema_err_no_schema;
    out.has_schema = b.started();
    if (out.has_schema) plate_schema_copy(b.schema(), out.schema);
    out.settings = std::move(settings);
    return schema_ok;
}

int load_schema_json(plate_schema &schema, const char *text) {
    schema_text_result r;
    int rc = json_scan_plate_schema(text, r);
    if (rc == schema_ok && !r.has_schema) rc = schema_err_no_schema;
    if (rc == schema_ok) plate_schema_copy(r.schema, schema);
    return rc;
}

}  // namespace anpr
