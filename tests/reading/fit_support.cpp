// Fixtures of the schema-fitting tests: the built-in schema set, schemas
// from JSON or made uniform, a two-line schema, and positions added to a
// recognizer by hand (see fit_support.h).

#include "fit_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "config/schema_text.h"

using namespace anpr;

namespace fit_fixtures {

// The three schemas come from JSON text, INI text and code, in that order, so their indices are 0,
// 1 and 2. A refused text marks the test failed but still adds the schema.
plate_schema_set builtin_set() {
    plate_schema_set set;
    plate_schema s;
    EXPECT_EQ(load_schema_json(s, schema_text_ita_eu), 0);
    add_schema(set, s);
    EXPECT_EQ(load_schema_ini(s, schema_text_ita_99), 0);
    add_schema(set, s);
    build_schema_ita_pro(s);
    add_schema(set, s);
    return set;
}

// EXPECT rather than ASSERT, so the schema is returned even when the text is refused.
plate_schema schema_from_json(const std::string &text) {
    plate_schema s;
    EXPECT_EQ(load_schema_json(s, text.c_str()), 0) << text;
    return s;
}

// Builds the chars string as class tokens of width w joined by "_" gap tokens of width g. For n 3,
// w 8, g 4 and cls "AN" that gives (AN#w8)(_#w4)(AN#w8)(_#w4)(AN#w8).
plate_schema uniform_schema(const char *name, int n, int w, int g, const char *cls, int h) {
    std::string chars;
    for (int i = 0; i < n; ++i) {
        if (i > 0) chars += "(_#w" + std::to_string(g) + ")";
        chars += std::string("(") + cls + "#w" + std::to_string(w) + ")";
    }
    return schema_from_json(std::string(R"({"plate_schema":{"name":")") + name +
                            R"(","nation":"XX","num_lines":1,"lines":[{"top":0,"left":0,"num_chars":)" +
                            std::to_string(n) + R"(,"char_height":)" + std::to_string(h) + R"(,"chars":")" +
                            chars + R"("}]}})");
}

plate_schema two_line_schema() {
    return schema_from_json(
        R"js({"plate_schema":{"name":"TWO","nation":"XX","num_lines":2,"lines":[)js"
        R"js({"top":0,"left":0,"num_chars":3,"char_height":20,"chars":"(A#w8)(_#w4)(A#w8)(_#w4)(A#w8)"},)js"
        R"js({"top":24,"left":11,"num_chars":4,"char_height":20,)js"
        R"js("chars":"(N#w8)(_#w4)(N#w8)(_#w4)(N#w8)(_#w4)(N#w8)"}]}})js");
}

plate_schema_set set_of(const std::vector<plate_schema> &schemas) {
    plate_schema_set set;
    for (const plate_schema &s : schemas) add_schema(set, s);
    return set;
}

// reset() first, so nothing of an earlier placement in slot 0 carries into the new one.
void keep_one_placement(plate_recognizer &r, int schema, int start0, float score, int start1) {
    r.best_count = 1;
    schema_match &m = r.best[0];
    m.reset();
    m.schema = schema;
    m.start[0] = start0;
    m.start[1] = start1;
    m.score = score;
    m.used = 1;
}

// The new position records its own index, char_count - 1, and is always of kind single.
void add_position(plate_recognizer &r, int x0, int x1, int y0, int y1, int confidence, int text_line) {
    char_loc &c = r.chars[r.char_count++];
    c.reset();
    c.x_min = x0;
    c.x_max = x1;
    c.y_min = y0;
    c.y_max = y1;
    c.confidence = confidence;
    c.line_index = text_line;
    c.kind = char_loc_single;
    c.own_index = r.char_count - 1;
}

// widths holds each character's width at even indices and the gap after it at odd indices, so left
// advances in layout units. At scale 2 with w 8 and g 4, characters span columns x..x+15,
// x+24..x+39, and so on. Truncation by static_cast can shift edges at fractional scales.
void lay_out(plate_recognizer &r, const plate_schema &s, int line, float scale, int x, int y, int height,
             int confidence, int text_line) {
    const plate_schema_line &l = s.lines[line];
    int left = 0;
    for (int k = 0; k < l.num_chars; ++k) {
        const int w = l.widths[2 * k];
        const int x0 = x + static_cast<int>(scale * left);
        const int x1 = x + static_cast<int>(scale * (left + w)) - 1;
        add_position(r, x0, x1, y, y + height - 1, confidence, text_line);
        left += w + l.widths[2 * k + 1];
    }
}

// The old array is released with free and the new one comes from malloc, so the map must hold
// malloc'd memory. At least one element is allocated even for an empty list, and items are
// copy-constructed in place.
void give_regions(label_map &map, const std::vector<region_item> &regions) {
    std::free(static_cast<void *>(map.regions));  // the labels stay
    map.regions = nullptr;
    const size_t n = regions.size();
    void *p = std::malloc((n > 0 ? n : 1) * sizeof(region_item));
    ASSERT_NE(p, nullptr);
    map.regions = static_cast<region_item *>(p);
    for (size_t i = 0; i < n; ++i) new (&map.regions[i]) region_item(regions[i]);
    map.region_count = static_cast<int32_t>(n);
    map.regions_capacity = static_cast<int32_t>(n > 0 ? n : 1);
}

// Copies each final region's box and owner position (value2) into the result. Results whose owner
// has no entry stay reset apart from those two. Alternatives are capped at max_char_alternatives.
// runs counts the calls, and the means are reported as -1.
int32_t fake_reader::read_chars(plate_recognizer &reader, char_result *chars, int32_t capacity,
                                int32_t &mean_width, int32_t &mean_height) {
    ++runs;
    const int32_t n = std::min(reader.final_regions.count, capacity);
    for (int32_t k = 0; k < n; ++k) {
        const region_item &it = reader.final_regions.items[k];
        char_result &c = chars[k];
        c.reset();
        c.value3 = it.value2;
        c.box[0] = it.x0;
        c.box[1] = it.x1;
        c.box[2] = it.y0;
        c.box[3] = it.y1;
        auto f = by_position.find(it.value2);
        if (f == by_position.end()) continue;
        const fake_char &fc = f->second;
        c.alt_count = static_cast<int32_t>(std::min<size_t>(fc.alts.size(), max_char_alternatives));
        for (int32_t a = 0; a < c.alt_count; ++a) {
            c.alt_chars[a] = fc.alts[a];
            c.alt_conf[a] = a < static_cast<int32_t>(fc.conf.size()) ? fc.conf[a] : fc.conf[0];
        }
        c.value1 = fc.type;
        c.not_recognised = fc.not_recognised;
    }
    mean_width = mean_height = -1;
    return n;
}

// Character i of text becomes the single-letter reading of position i, with one confidence that is
// repeated for any further alternatives.
void read_as(fake_reader &f, const std::string &text, float conf) {
    for (size_t i = 0; i < text.size(); ++i)
        f.by_position[static_cast<int>(i)] = fake_char{text.substr(i, 1), {conf}};
}

}  // namespace fit_fixtures
