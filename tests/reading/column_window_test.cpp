// Character detection in a column window: the regions of the band, the
// walk's decisions, the take-over of a shifted region and the projection
// window.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pass1_support.h"
#include "reading/char_localisation.h"
#include "reading/column_window.h"
#include "reading/region_positions.h"

using namespace anpr;
using pass1_fixtures::plate_fixture;

namespace {

plate_fixture standard_plate() {
    // Its last two arguments put the lines at rows 20 and 39, as the taller fixture in
    // ShiftedRegionIsTakenOverWithItsRegionIndex puts them at 20 and 48.
    return plate_fixture(400, 60, 40, 160, 14, 45, 20, 39);
}

char_loc probe_scratch(const plate_fixture &f) {
    char_loc c;
    c.region_value = 0;
    c.line_index = 0;
    for (char_loc_side &s : c.sides) s.depth = static_cast<int32_t>(0.2f * f.reader->char_height);
    return c;
}

TEST(DetectPlateChars, WindowOutcomes) {
    struct row {
        std::string name;
        std::function<void(plate_fixture &, int &, int &)> setup;  // draws, labels, sets the window
        int result;
        int box[4];  // checked when result is 1
    };
    const row rows[] = {
        {"a glyph missing from the candidate",
         [](plate_fixture &f, int &xa, int &xb) {
             // Glyphs at columns 60, 74 and 88; only the outer two join the candidate, so the
             // window 71..86 covers just the untaken H.
             f.glyph('0', 60, 20);
             f.glyph('H', 74, 20);
             f.glyph('E', 88, 20);
             f.label();
             f.take(60, 20);
             f.take(88, 20);
             xa = 71, xb = 86;
         },
         1,
         {74, 83, 20, 39}},
        {"only the candidate's own regions in the band",
         [](plate_fixture &f, int &xa, int &xb) {
             f.glyph('0', 60, 20);
             f.glyph('H', 74, 20);
             f.label();
             f.take_all();
             xa = 58, xb = 86;
         },
         0,
         {}},
        {"an empty window",
         [](plate_fixture &f, int &xa, int &xb) {
             f.glyph('0', 60, 20);
             f.label();
             xa = 65, xb = 65;
         },
         0,
         {}},
        {"white paper",
         [](plate_fixture &f, int &xa, int &xb) {
             f.label();
             xa = 60, xb = 75;
         },
         0,
         {}},
        {"a big blob across both lines stops the walk and refuses the projection",
         [](plate_fixture &f, int &xa, int &xb) {
             f.rect(60, 14, 75, 45);
             f.label();
             xa = 58, xb = 78;
         },
         0,
         {}},
        {"a thin bar across both lines places a character from its band ink",
         [](plate_fixture &f, int &xa, int &xb) {
             f.rect(60, 14, 64, 45);
             f.label();
             xa = 58, xb = 70;
         },
         1,
         {60, 64, 20, 39}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        plate_fixture f = standard_plate();
        int xa = 0, xb = 0;
        r.setup(f, xa, xb);
        char_loc c = probe_scratch(f);
        const int before = f.subset.count;
        EXPECT_EQ(detect_plate_chars(*f.reader, xa, xb, f.subset, c, 0), r.result);
        // None of these windows takes a region over, so the candidate's subset keeps its size in
        // every row.
        EXPECT_EQ(f.subset.count, before);
        // The thin bar's box is cut to the band rows 20..39 although its ink runs from 14 to 45.
        if (r.result == 1) {
            EXPECT_EQ(c.x_min, r.box[0]);
            EXPECT_EQ(c.x_max, r.box[1]);
            EXPECT_EQ(c.y_min, r.box[2]);
            EXPECT_EQ(c.y_max, r.box[3]);
            EXPECT_EQ(c.kind, char_loc_assembled);
            EXPECT_GT(c.confidence, 0);
        }
    }
}

TEST(DetectPlateChars, ShiftedRegionIsTakenOverWithItsRegionIndex) {
    // Lines at rows 20 and 48 (H = 29); a glyph 30 rows high lies 4 rows
    // low: same-direction offsets beyond the tolerance, 3.4 % off in height.
    plate_fixture f(400, 70, 40, 160, 14, 60, 20, 48);
    f.stats(15.0f, 29.0f, 4.0f, 200.0f);
    f.glyph('0', 60, 24, 3);
    f.glyph('H', 90, 20, 3);
    f.label();
    f.take(90, 20);
    // The region is looked up before detection so the take-over can be checked by index.
    const int region = f.region_at(60, 24);
    char_loc c = probe_scratch(f);
    EXPECT_EQ(detect_plate_chars(*f.reader, 56, 78, f.subset, c, 0), 1);
    // The candidate held only the H's region; the shifted glyph's region is appended after it.
    ASSERT_EQ(f.subset.count, 2);
    EXPECT_EQ(f.subset.items[1].index, region);
    EXPECT_EQ(c.region_index, region);
    EXPECT_EQ(c.kind, char_loc_single);
    EXPECT_EQ(c.x_min, 60);
    EXPECT_EQ(c.x_max, 74);
    EXPECT_EQ(c.y_min, 24);
    EXPECT_EQ(c.y_max, 53);
    EXPECT_GT(c.accepted_pixels, 0);

    // A region in the list of regions outside every band is never taken
    // over: the window is localised without an own region.
    plate_fixture g(400, 70, 40, 160, 14, 60, 20, 48);
    g.stats(15.0f, 29.0f, 4.0f, 200.0f);
    g.glyph('0', 60, 24, 3);
    g.label();
    // Listing the region as outside every band is all that differs from the first fixture.
    index_list_add(g.reader->lists, g.region_at(60, 24), list_outside_bands);
    char_loc d = probe_scratch(g);
    detect_plate_chars(*g.reader, 56, 78, g.subset, d, 0);
    EXPECT_EQ(g.subset.count, 0);
    EXPECT_EQ(d.region_index, -1);
    EXPECT_EQ(d.kind, char_loc_assembled);
}

TEST(CollectBandRegions, OneEntryPerRegionAndAtMost400) {
    plate_fixture f(600, 60, 0, 599, 10, 49, 20, 39);
    int dots = 0;
    // Dots 2x2 at a pitch of 3 give 199 per row, so 450 dots fill rows 20 and 23 and 52 dots of
    // row 26.
    for (int y = 20; y + 1 <= 39; y += 3)
        for (int x = 2; x + 1 < 598 && dots < 450; x += 3, ++dots) f.rect(x, y, x + 1, y + 1);
    ASSERT_EQ(dots, 450);
    f.label();
    ASSERT_GE(f.reader->labels.region_count, 450);
    std::vector<band_region> list;
    // Over the full width more regions lie in the band than the list holds, so the count stops at
    // max_band_regions.
    EXPECT_EQ(collect_band_regions(*f.reader, 0, 599, list, 0), max_band_regions);

    // A narrow window: each dot once, with its in-band count and bounds.
    EXPECT_EQ(collect_band_regions(*f.reader, 2, 4, list, 0), 3);  // the dots fill three rows
    for (const band_region &b : list) {
        EXPECT_EQ(b.count, 4);
        EXPECT_EQ(b.x_min, 2);
        EXPECT_EQ(b.x_max, 3);
        EXPECT_EQ(b.y_max - b.y_min, 1);
    }
    // Columns outside the labelled rectangle are not read.
    EXPECT_EQ(collect_band_regions(*f.reader, -50, -1, list, 0), 0);
}

TEST(FindCharWindow, CharacterWideWindowOverInk) {
    plate_fixture f = standard_plate();
    f.glyph('0', 60, 20);
    f.glyph('H', 88, 20);
    f.label();
    f.take(88, 20);
    // The slot is set level before the window is searched.
    f.slot.angle = 0.0f;
    int xa = 52, xb = 80;
    // The window 52..80 covers the untaken 0 and part of the gap before the taken H; it must
    // shrink to at most 14 columns still covering columns 61..68 of the 0.
    ASSERT_TRUE(find_char_window(*f.reader, xa, xb, f.subset, 0));
    EXPECT_LE(xa, 61);
    EXPECT_GE(xb, 68);
    EXPECT_LE(xb - xa + 1, 14);

    // Too little ink in the window: nothing.
    int ya = 100, yb = 130;
    EXPECT_FALSE(find_char_window(*f.reader, ya, yb, f.subset, 0));
}

}  // namespace
