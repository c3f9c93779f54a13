// Fixtures of the pass-1 tests: a binarised crop drawn in code (block glyphs
// of 5 x 10 cells), its labelling, a plate slot with level text lines, the
// candidate's regions and a reader pointed at all of it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "config/results.h"
#include "imgproc/region_subset.h"
#include "reading/plate_reader.h"

namespace pass1_fixtures {

// Glyph cells are scale x scale pixels; a glyph is 5 x 10 cells.
constexpr int glyph_cols = 5;
constexpr int glyph_rows = 10;

struct plate_fixture {
    int width;
    int height;
    std::vector<uint16_t> crop;
    anpr::plate_result slot;
    std::unique_ptr<anpr::plate_recognizer> reader;
    anpr::region_subset subset;

    // A white crop with the slot box (bx0, bx1, by0, by1), level top and
    // bottom lines at rows top and bottom, and statistics W, H, G, P.
    plate_fixture(int w, int h, int bx0, int bx1, int by0, int by1, int top, int bottom);

    // Draws glyph ch ('0', 'H', 'E', '7', '1', 'L') with its top-left at (x, y).
    void glyph(char ch, int x, int y, int scale = 2);
    void rect(int x0, int y0, int x1, int y1, uint16_t value = 0);
    void stats(float w, float h, float g, float p);
    // Labels the slot box (or the whole image) into the reader's label map.
    void label(bool whole_image = false);
    // Region position under pixel (x, y), -1 when none.
    int region_at(int x, int y) const;
    // Appends the region under (x, y) to the candidate's subset.
    void take(int x, int y);
    // Appends every class-0 region, left to right, except those whose box
    // holds one of the skipped columns.
    void take_all(const std::vector<int> &skip_columns = {});
    // A fresh position over the region under (x, y), prepared as the region
    // analysis prepares one (kind 1, own region, side depths).
    anpr::char_loc position_of(int x, int y, int widen = 0) const;
};

// The x of glyph i of a row starting at x0 with the given pitch.
inline int glyph_x(int x0, int pitch, int i) {
    return x0 + pitch * i;
}

}  // namespace pass1_fixtures
