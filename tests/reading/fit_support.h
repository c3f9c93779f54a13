// Fixtures of the fitting, final-region and read tests: schemas, character
// positions laid out from a schema, label-map regions and a stand-in
// character recogniser.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/plate_schema.h"
#include "config/schema_set.h"
#include "reading/plate_reader.h"

namespace fit_fixtures {

// "ITA EU", "ITA 99" and "ITA PRO", in this order.
anpr::plate_schema_set builtin_set();

// A schema from its JSON text; fails the test when the text is refused.
anpr::plate_schema schema_from_json(const std::string &text);
// A one-line schema of n characters w wide with gaps g, all of one class
// ("AN", "A", "N"), character height h.
anpr::plate_schema uniform_schema(const char *name, int n, int w, int g, const char *cls = "AN", int h = 14);

// "TWO": three letters over four digits, the second line 11 units right of
// the first (|0 - 11 + 1| / character height 20 = 0.5).
anpr::plate_schema two_line_schema();

anpr::plate_schema_set set_of(const std::vector<anpr::plate_schema> &schemas);

// Appends one position per character of schema line `line`, laid out from
// the layout widths at `scale` pixels per unit, starting at column x and
// rows y .. y + height - 1, with the given confidence and text line.
void lay_out(anpr::plate_recognizer &r, const anpr::plate_schema &s, int line, float scale, int x, int y,
             int height, int confidence = 100, int text_line = 0);
// Makes the best-match table one used placement of schema `schema` with
// score `score`, its lines starting at positions start0 and start1 (-1 for
// a one-line schema).
void keep_one_placement(anpr::plate_recognizer &r, int schema, int start0, float score = 90.0f,
                        int start1 = -1);
// Appends one position with box (x0, x1, y0, y1).
void add_position(anpr::plate_recognizer &r, int x0, int x1, int y0, int y1, int confidence = 100,
                  int text_line = 0);

// Gives the reader's label map n regions of its own (freed by the map).
void give_regions(anpr::label_map &map, const std::vector<anpr::region_item> &regions);

// One classified character: alternatives best first, their confidences (the
// first is repeated when fewer are given), type and not-recognised flag.
struct fake_char {
    std::string alts;
    std::vector<float> conf = {90.0f};
    int type = anpr::char_loc_single;
    bool not_recognised = false;
};

// The stand-in recogniser: final region k is read as the character given
// for the position that produced it (its owner position); positions without
// an entry stay unread.
class fake_reader : public anpr::plate_char_reader {
public:
    std::map<int, fake_char> by_position;
    int runs = 0;
    int32_t read_chars(anpr::plate_recognizer &reader, anpr::char_result *chars, int32_t capacity,
                       int32_t &mean_width, int32_t &mean_height) override;
};

// Fills `chars` of a fake reader from a text: position i reads text[i].
void read_as(fake_reader &f, const std::string &text, float conf = 90.0f);

}  // namespace fit_fixtures
