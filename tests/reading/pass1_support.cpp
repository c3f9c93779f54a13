// Fixtures of the first reading pass's tests: plates drawn from small glyphs
// in code, labelled, with their statistics set by hand (see pass1_support.h).

#include "pass1_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "detect/region_class_anpr.h"
#include "imgproc/labelling.h"

using namespace anpr;

namespace pass1_fixtures {

namespace {

const std::map<char, std::vector<std::string>> &glyphs() {
    static const std::map<char, std::vector<std::string>> g = {
        {'0', {"#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#####"}},
        {'H', {"#...#", "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", "#...#", "#...#"}},
        {'E', {"#####", "#....", "#....", "#....", "####.", "#....", "#....", "#....", "#....", "#####"}},
        {'7', {"#####", "....#", "....#", "...#.", "...#.", "..#..", "..#..", "..#..", "..#..", "..#.."}},
        {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    };
    return g;
}

}  // namespace

// Builds a white (255) crop with the slot box and level top and bottom lines at rows top and
// bottom, then points the reader at this fixture's crop buffer and slot. Those pointers hold only
// while the fixture stays at its address.
plate_fixture::plate_fixture(int w, int h, int bx0, int bx1, int by0, int by1, int top, int bottom)
    : width(w),
      height(h),
      crop(static_cast<size_t>(w) * h, 255),
      reader(std::make_unique<plate_recognizer>()) {
    slot.reset();
    slot.x_min = bx0;
    slot.x_max = bx1;
    slot.y_min = by0;
    slot.y_max = by1;
    slot.angle = not_computed_angle;
    slot.top_lines[0] = {true, 0.0f, static_cast<float>(top)};
    slot.bottom_lines[0] = {true, 0.0f, static_cast<float>(bottom)};
    slot.plate_type = 1;
    reader->crop = crop.data();
    reader->width = w;
    reader->height = h;
    reader->slot = &slot;
    reader->char_tolerance = 2.0f;
    // Default statistics, in the order width, height, gap and pixel count; tests that need others
    // call stats() again.
    stats(10.0f, 20.0f, 4.0f, 80.0f);
    subset.reset();
}

// Each '#' cell becomes a scale by scale square. With a scale of 2, a glyph at x covers columns
// x..x+9 and rows y..y+19, which matches the boxes the tests expect for glyphs drawn without a
// scale.
void plate_fixture::glyph(char ch, int x, int y, int scale) {
    const auto f = glyphs().find(ch);
    // A character missing from the table fails here and returns from this function with nothing
    // drawn.
    ASSERT_NE(f, glyphs().end()) << ch;
    for (int r = 0; r < glyph_rows; ++r)
        for (int c = 0; c < glyph_cols; ++c)
            if (f->second[r][c] == '#')
                rect(x + c * scale, y + r * scale, x + c * scale + scale - 1, y + r * scale + scale - 1);
}

// The loops are clamped to the image, so a rectangle reaching past an edge draws only its inside
// part. The tests pass 255 to erase ink.
void plate_fixture::rect(int x0, int y0, int x1, int y1, uint16_t value) {
    for (int y = std::max(y0, 0); y <= std::min(y1, height - 1); ++y)
        for (int x = std::max(x0, 0); x <= std::min(x1, width - 1); ++x)
            crop[static_cast<size_t>(y) * width + x] = value;
}

void plate_fixture::stats(float w, float h, float g, float p) {
    reader->char_width = w;
    reader->char_height = h;
    reader->char_gap = g;
    reader->char_pixels = p;
}

// Any earlier labelling is released first. whole_image labels the full crop, for glyphs drawn
// outside the slot box; otherwise only the slot box is labelled.
void plate_fixture::label(bool whole_image) {
    label_map &map = reader->labels;
    map.release();
    map.wanted = 0;
    const int x0 = whole_image ? 0 : slot.x_min, x1 = whole_image ? width - 1 : slot.x_max;
    const int y0 = whole_image ? 0 : slot.y_min, y1 = whole_image ? height - 1 : slot.y_max;
    ASSERT_EQ(map.set_rectangle(x0, y0, x1, y1), 0);
    region_class_anpr cls;
    cls.setup(width, height);
    ASSERT_GE(label_components(crop.data(), height, width, &map, false, &cls), 0);
}

int plate_fixture::region_at(int x, int y) const {
    return anpr::region_at(reader->labels, x, y);
}

void plate_fixture::take(int x, int y) {
    const int r = region_at(x, y);
    ASSERT_GE(r, 0) << x << "," << y;
    subset.append(reader->labels.regions[r]);
}

// Keeps only regions of class code 0 and drops any region whose column span holds a skip column;
// for example, 96 drops a glyph spanning 92..101. The stable sort orders regions by left edge and
// keeps labelling order on ties. The subset is appended to, not cleared.
void plate_fixture::take_all(const std::vector<int> &skip_columns) {
    std::vector<region_item> items;
    for (int i = 0; i < reader->labels.region_count; ++i) {
        const region_item &r = reader->labels.regions[i];
        if (r.class_code != 0) continue;
        bool skip = false;
        for (int x : skip_columns) skip = skip || (x >= r.x0 && x <= r.x1);
        if (!skip) items.push_back(r);
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const region_item &a, const region_item &b) { return a.x0 < b.x0; });
    for (const region_item &r : items) subset.append(r);
}

// With no region under (x, y), a default position comes back after a failed expectation. Each
// side's depth is 0.2 of the character height, truncated, so a height of 20 gives 4.
char_loc plate_fixture::position_of(int x, int y, int widen) const {
    char_loc c;
    const int r = region_at(x, y);
    EXPECT_GE(r, 0);
    if (r < 0) return c;
    const region_item &it = reader->labels.regions[r];
    c.x_min = it.x0 - widen;
    c.x_max = it.x1 + widen;
    c.y_min = it.y0;
    c.y_max = it.y1;
    c.region_index = r;
    c.kind = char_loc_single;
    c.line_index = 0;
    for (char_loc_side &s : c.sides) s.depth = static_cast<int32_t>(0.2f * reader->char_height);
    return c;
}

}  // namespace pass1_fixtures
