// Character localisation: which ink a position keeps, how it is graded and
// what the side probes and the neighbour search report, on small crops drawn
// in code.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pass1_support.h"
#include "reading/char_localisation.h"

using namespace anpr;
using pass1_fixtures::plate_fixture;

namespace {

// A 400 x 60 crop, slot box 40..160 x 14..45, text lines at rows 20 and 39:
// glyphs of 10 x 20 pixels drawn at row 20 sit exactly between the lines.
plate_fixture standard_plate() {
    return plate_fixture(400, 60, 40, 160, 14, 45, 20, 39);
}

int ink_in(const plate_fixture &f, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += f.crop[static_cast<size_t>(y) * f.width + x] != 255;
    return n;
}

// A "0" at (60, 20) whose position's box is widened to `columns` columns.
char_loc wide_glyph_position(plate_fixture &f, int columns) {
    f.glyph('0', 60, 20);
    f.label();
    f.take(60, 20);
    char_loc c = f.position_of(60, 20);
    c.x_max = c.x_min + columns - 1;
    return c;
}

TEST(LocatePlateChars, PositionsOnDrawnCrops) {
    struct expected {
        int kind;
        int confidence;
        int box[4];  // -1: not checked
    };
    struct row {
        std::string name;
        std::function<char_loc(plate_fixture &)> setup;
        expected e;
    };
    const row rows[] = {
        {"clean glyph",
         [](plate_fixture &f) {
             f.glyph('0', 60, 20);
             f.label();
             f.take(60, 20);
             return f.position_of(60, 20, 1);
         },
         {char_loc_single, 100, {60, 69, 20, 39}}},
        {"broken glyph: the right stroke is a piece of its own",
         [](plate_fixture &f) {
             f.rect(60, 20, 66, 21);  // top bar
             f.rect(60, 38, 66, 39);  // bottom bar
             f.rect(60, 20, 61, 39);  // left stroke
             f.rect(68, 20, 69, 39);  // right stroke, one column away
             f.label();
             f.take(60, 20);
             return f.position_of(60, 20, 2);  // a narrow item's window
         },
         {char_loc_assembled, 80, {60, 69, 20, 39}}},
        {"a neighbour touching the character from outside its box",
         [](plate_fixture &f) {
             f.glyph('7', 60, 20);
             f.rect(50, 34, 62, 37);  // two columns left of the stem, reaching out of the box
             f.label();
             f.take(64, 30);
             return f.position_of(64, 30, 1);
         },
         {char_loc_assembled, 72, {-1, -1, -1, -1}}},
        {"ink sticking out over the top line",
         [](plate_fixture &f) {
             f.glyph('0', 60, 20);
             f.rect(60, 16, 61, 19);  // 8 pixels above the top line
             f.label();
             f.take(60, 20);
             return f.position_of(60, 20, 1);
         },
         {char_loc_outreaching, 95, {60, 69, 16, 39}}},
        // 61 columns: over 40 (a tenth of 400) and over half of the 121 of the box.
        {"a box wider than a tenth of the image and half the candidate is left alone",
         [](plate_fixture &f) { return wide_glyph_position(f, 61); },
         {char_loc_single, 0, {60, 120, 20, 39}}},
        // 46 columns: over 40, within 60.
        {"a box wider than a tenth of the image but within half the candidate is a character",
         [](plate_fixture &f) { return wide_glyph_position(f, 46); },
         {char_loc_single, 100, {60, 69, 20, 39}}},
        {"a box reaching far outside the image is left alone",
         [](plate_fixture &f) {
             f.glyph('0', 60, 20);
             f.label();
             f.take(60, 20);
             char_loc c = f.position_of(60, 20);
             c.x_min = -2000000000;
             c.y_max = 2000000000;
             return c;
         },
         {char_loc_single, 0, {-2000000000, 69, 20, 2000000000}}},
        {"a box over white paper accepts nothing: inverted box, no grade",
         [](plate_fixture &f) {
             f.label();
             char_loc c;
             c.x_min = 60, c.x_max = 69, c.y_min = 20, c.y_max = 39;
             c.kind = char_loc_no_region;
             return c;
         },
         {char_loc_no_region, 0, {69, 60, 39, 20}}},
        {"the pixels of a neighbouring character are not taken",
         [](plate_fixture &f) {
             f.glyph('0', 60, 20);
             f.glyph('H', 72, 20);
             f.label();
             f.take(60, 20);
             f.take(72, 20);
             return f.position_of(60, 20, 3);
         },
         {char_loc_single, 100, {60, 69, 20, 39}}},
        {"without an own region: stray ink kept, only between the lines",
         [](plate_fixture &f) {
             f.glyph('0', 60, 20);
             f.rect(62, 15, 66, 17);  // above the top line
             f.label();
             char_loc c;
             c.x_min = 59, c.x_max = 70, c.y_min = 14, c.y_max = 45;
             c.kind = char_loc_assembled;
             return c;
         },
         {char_loc_assembled, 100, {60, 69, 20, 39}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        plate_fixture f = standard_plate();
        char_loc c = r.setup(f);
        locate_plate_chars(*f.reader, c, f.subset);
        EXPECT_EQ(c.kind, r.e.kind);
        EXPECT_EQ(c.confidence, r.e.confidence);
        if (r.e.box[0] != -1) {
            EXPECT_EQ(c.x_min, r.e.box[0]);
            EXPECT_EQ(c.x_max, r.e.box[1]);
            EXPECT_EQ(c.y_min, r.e.box[2]);
            EXPECT_EQ(c.y_max, r.e.box[3]);
        }
        EXPECT_EQ(c.accepted_pixels, c.accepted_ink);
    }
}

TEST(LocatePlateChars, ListsAndCountsOfTheForeignRegions) {
    // The broken glyph: the loose stroke is attached (and nothing else).
    plate_fixture f = standard_plate();
    f.rect(60, 20, 66, 21);
    f.rect(60, 38, 66, 39);
    f.rect(60, 20, 61, 39);
    f.rect(68, 20, 69, 39);
    f.label();
    f.take(60, 20);
    char_loc c = f.position_of(60, 20, 2);
    locate_plate_chars(*f.reader, c, f.subset);
    ASSERT_EQ(c.attached.size(), 1u);
    EXPECT_EQ(c.attached[0], f.region_at(68, 20));
    EXPECT_TRUE(c.inside.empty());
    EXPECT_TRUE(c.touching.empty());
    // The window reaches the stroke's first column on every row; its second
    // column is walked only on the row where the stroke was first met.
    EXPECT_GE(c.accepted_pixels, ink_in(f, 58, 68, 20, 39));
    EXPECT_LE(c.accepted_pixels, ink_in(f, 58, 70, 20, 39));
    EXPECT_EQ(c.widest_row, 6);  // own ink per row: 60..66 on the bars, 60..61 between

    // The neighbour from outside: listed as touching, its pixels inside the
    // box counted and accepted.
    plate_fixture g = standard_plate();
    g.glyph('7', 60, 20);
    g.rect(50, 34, 62, 37);
    g.label();
    g.take(64, 30);
    char_loc d = g.position_of(64, 30, 1);
    locate_plate_chars(*g.reader, d, g.subset);
    ASSERT_EQ(d.touching.size(), 1u);
    EXPECT_EQ(d.touching[0], g.region_at(50, 34));
    EXPECT_EQ(d.x_min, 59);  // the widened window's first column
}

TEST(LocatePlateChars, RunsOfACleanGlyphAndAZeroGradeForTooFewRuns) {
    plate_fixture f = standard_plate();
    f.glyph('0', 60, 20);
    f.label();
    f.take(60, 20);
    char_loc c = f.position_of(60, 20, 1);
    locate_plate_chars(*f.reader, c, f.subset);
    // 4 rows of one 10-pixel run, 16 rows of two 2-pixel runs.
    EXPECT_EQ(c.short_run_count, 32);
    EXPECT_EQ(c.short_run_min, 2);
    EXPECT_FLOAT_EQ(c.short_run_mean, 2.0f);
    EXPECT_EQ(c.long_run_count, 4);
    EXPECT_EQ(c.long_run_max, 10);
    EXPECT_EQ(c.gap_count, 16);
    EXPECT_EQ(c.largest_gap, 6);

    // The same glyph graded against a height statistic of 100: 36 runs are
    // fewer than 55 % of round(0.8 * 100), so the grade stays 0.
    f.stats(10.0f, 100.0f, 4.0f, 80.0f);
    char_loc e = f.position_of(60, 20, 1);
    locate_plate_chars(*f.reader, e, f.subset);
    EXPECT_EQ(e.confidence, 0);
}

TEST(LocatePlateChars, BoxAtTheImageCornerStaysInside) {
    plate_fixture f(200, 30, 0, 120, 0, 29, 0, 19);
    f.glyph('0', 0, 0);
    f.glyph('H', 12, 0);
    f.label(true);
    f.take(0, 0);
    f.take(12, 0);
    for (int widen : {0, 3}) {
        char_loc c = f.position_of(0, 0, widen);
        locate_plate_chars(*f.reader, c, f.subset);
        EXPECT_EQ(c.x_min, 0);
        EXPECT_EQ(c.y_min, 0);
        EXPECT_GT(c.confidence, 0);
    }
}

TEST(ScaleCharConfidence, AttachedAndInsideRegions) {
    struct row {
        int confidence, attached, inside, expected;
    };
    const row rows[] = {
        {80, 3, 0, 80}, {100, 1, 0, 95}, {100, 0, 1, 75}, {100, 1, 1, 50},
        {81, 1, 0, 76}, {100, 2, 0, 90}, {100, 4, 0, 85}, {100, 0, 0, 100},
    };
    auto reader = std::make_unique<plate_recognizer>();
    for (const row &r : rows) {
        char_loc c;
        c.confidence = r.confidence;
        c.attached.assign(static_cast<size_t>(r.attached), 1);
        c.inside.assign(static_cast<size_t>(r.inside), 2);
        EXPECT_EQ(scale_char_confidence(*reader, c), r.expected) << r.confidence << " " << r.attached;
        EXPECT_EQ(c.confidence, r.expected);
    }
}

TEST(FindRegionNeighbours, NeighboursWithinTheMarginAndTheClip) {
    plate_fixture f = standard_plate();
    f.rect(60, 20, 65, 39);  // A
    f.rect(68, 20, 70, 39);  // B: two white columns right of A
    f.rect(50, 20, 53, 39);  // C: six white columns left of A
    f.label();
    const int a = f.region_at(60, 20), b = f.region_at(68, 20);
    std::vector<int32_t> nb, gaps;
    const int32_t all[4] = {0, 399, 0, 59};
    find_region_neighbours(*f.reader, a, 3, all, nb, gaps);
    ASSERT_EQ(nb.size(), 1u);
    EXPECT_EQ(nb[0], b);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_LE(gaps[0], 3);

    // A clip that ends before B sees no neighbour; a region index outside
    // the map gives none either.
    const int32_t clip[4] = {55, 66, 0, 59};
    find_region_neighbours(*f.reader, a, 3, clip, nb, gaps);
    EXPECT_TRUE(nb.empty());
    find_region_neighbours(*f.reader, 999, 3, all, nb, gaps);
    EXPECT_TRUE(nb.empty() && gaps.empty());
}

TEST(ProbeCharSides, ForeignInkAtAKnownDepth) {
    plate_fixture f = standard_plate();
    f.glyph('0', 60, 20);
    f.rect(60, 17, 69, 17);  // a bar three rows above the top line
    f.rect(74, 30, 74, 31);  // a speck five columns right of the glyph
    f.label();
    f.take(60, 20);
    char_loc c = f.position_of(60, 20, 0);  // depth trunc(0.2 * 20) = 4 on every side
    locate_plate_chars(*f.reader, c, f.subset);

    const char_loc_side &above = c.sides[side_above];
    EXPECT_EQ(above.scanned, 40);
    EXPECT_EQ(above.foreign_ink, 10);
    EXPECT_EQ(above.clean_depth, 2);
    EXPECT_EQ(above.deepest_step, 4);
    EXPECT_EQ(above.y_min, 17);
    EXPECT_EQ(above.x_min, 60);
    EXPECT_EQ(above.x_max, 69);

    const char_loc_side &below = c.sides[side_below];
    EXPECT_EQ(below.foreign_ink, 0);
    EXPECT_EQ(below.clean_depth, 4);
    EXPECT_EQ(below.x_min, -1);

    // Right: walks start one column right of each row's ink; the speck is at
    // step 4, beyond the depth of 4 steps (0..3).
    const char_loc_side &right = c.sides[side_right];
    EXPECT_EQ(right.foreign_ink, 0);
    EXPECT_EQ(right.clean_depth, 4);
    EXPECT_EQ(c.sides[side_left].clean_depth, 4);
}

TEST(LocatePlateChars, InkOutsideTheLabelledRectangleHasNoLabel) {
    // The slot box (and so the labelled rectangle) ends at row 35; the
    // position's box reaches row 39, where the glyph's ink carries no label.
    plate_fixture f(400, 60, 40, 160, 14, 35, 20, 35);
    f.glyph('0', 60, 20);
    f.label();
    f.take(60, 20);
    char_loc c = f.position_of(60, 20, 1);
    c.y_max = 39;
    locate_plate_chars(*f.reader, c, f.subset);
    EXPECT_EQ(c.y_max, 35);
    EXPECT_EQ(c.accepted_pixels, ink_in(f, 60, 69, 20, 35));
}

// The crop is the binarised buffer every candidate shares, and this
// candidate's binarisation wrote only the slot's box: outside it lie other
// candidates' ink or cells never written.  A position whose box reaches past
// the slot box is localised the same whether the buffer holds ink or paper
// there: box, grade, runs, gaps, side records and the regions around it
// alike.
TEST(LocatePlateChars, NothingOutsideTheSlotBoxIsInk) {
    struct row {
        std::string name;
        int slot[4];                             // x-min, x-max, y-min, y-max
        int widen[4];                            // the position's box past the glyph's: left, right, up, down
        std::vector<std::pair<int, int>> speck;  // a foreign region's pixels
    };
    const row rows[] = {
        // The glyph's rows end where the slot box does.  Labels stop there
        // and the probes above and below do not pass the box's edge, so
        // what shows the rows past it is the neighbour search: beside the
        // glyph's top and bottom rows stand two specks of two pixels that
        // touch at a corner, in the slot's first and last rows.  No pixel of
        // theirs has an ink pixel above, below or beside it, so they have no
        // border and stand inside the position unattached, unless the row
        // past the box counts as ink.
        {"two rows past the slot box above and below",
         {40, 160, 20, 39},
         {1, 3, 2, 2},
         {{72, 20}, {71, 21}, {72, 39}, {71, 38}}},
        // The glyph's right stroke ends at the box's last column: ink beyond
        // it would keep that stroke's runs from ending.
        {"three columns right of the slot box", {40, 69, 14, 45}, {1, 3, 0, 0}, {}},
        {"three columns past the slot box on every side", {60, 69, 20, 39}, {3, 3, 3, 3}, {}},
    };
    for (const row &r : rows) {
        char_loc read[2];
        for (int run = 0; run < 2; ++run) {
            plate_fixture f(400, 60, r.slot[0], r.slot[1], r.slot[2], r.slot[3], 20, 39);
            f.rect(0, 0, 399, 59, run == 0 ? 255 : 0);
            f.rect(r.slot[0], r.slot[2], r.slot[1], r.slot[3], 255);
            f.glyph('0', 60, 20);
            for (const auto &p : r.speck) f.rect(p.first, p.second, p.first, p.second);
            f.label();
            f.take(60, 20);
            char_loc c = f.position_of(60, 20);
            c.x_min -= r.widen[0];
            c.x_max += r.widen[1];
            c.y_min -= r.widen[2];
            c.y_max += r.widen[3];
            locate_plate_chars(*f.reader, c, f.subset);
            read[run] = c;
        }
        SCOPED_TRACE(r.name);
        const char_loc &paper = read[0], &ink = read[1];
        EXPECT_GT(paper.confidence, 0);
        const int32_t got[] = {
            ink.x_min,        ink.x_max,           ink.y_min,           ink.y_max,          ink.kind,
            ink.confidence,   ink.accepted_pixels, ink.short_run_count, ink.long_run_count, ink.short_run_max,
            ink.long_run_max, ink.widest_row,      ink.gap_count,       ink.largest_gap};
        const int32_t want[] = {
            paper.x_min,          paper.x_max,         paper.y_min,           paper.y_max,
            paper.kind,           paper.confidence,    paper.accepted_pixels, paper.short_run_count,
            paper.long_run_count, paper.short_run_max, paper.long_run_max,    paper.widest_row,
            paper.gap_count,      paper.largest_gap};
        for (size_t i = 0; i < sizeof got / sizeof got[0]; ++i) EXPECT_EQ(got[i], want[i]) << "field " << i;
        EXPECT_EQ(ink.attached, paper.attached);
        EXPECT_EQ(ink.inside, paper.inside);
        EXPECT_EQ(ink.touching, paper.touching);
        for (int s = 0; s < 4; ++s) {
            const char_loc_side &a = ink.sides[s], &b = paper.sides[s];
            EXPECT_EQ(a.scanned, b.scanned) << "side " << s;
            EXPECT_EQ(a.foreign_ink, b.foreign_ink) << "side " << s;
            EXPECT_EQ(a.clean_depth, b.clean_depth) << "side " << s;
            EXPECT_EQ(a.deepest_step, b.deepest_step) << "side " << s;
        }
    }
}

TEST(PassCharStats, UnmeasuredStatisticsFallBackToTheSubset) {
    plate_fixture f = standard_plate();
    f.glyph('0', 60, 20);
    f.glyph('H', 74, 20);
    f.label();
    f.take_all();
    f.stats(-1.0f, -1.0f, -1.0f, -1.0f);
    const char_stats s = pass_char_stats(*f.reader, f.subset);
    EXPECT_FLOAT_EQ(s.width, 10.0f);
    EXPECT_FLOAT_EQ(s.height, 20.0f);
    EXPECT_FLOAT_EQ(s.gap, 4.0f);
    EXPECT_GT(s.pixels, 0.0f);
}

TEST(SharedHelpers, TextLinesAndAngle) {
    region_subset one, two;
    two.type = candidate_two_line;
    EXPECT_EQ(text_line_count(one), 1);
    EXPECT_EQ(text_line_count(two), 2);
    region_item it;
    for (int v : {-1, 0, 1, 2, 7}) {
        it.value2 = v;
        EXPECT_EQ(item_text_line(it, 1), 0) << v;
        EXPECT_EQ(item_text_line(it, 2), v <= 0 ? 0 : 1) << v;
    }
    plate_fixture f = standard_plate();
    f.slot.angle = not_computed_angle;
    EXPECT_EQ(slot_angle(*f.reader), 0.0f);
    f.slot.angle = -0.2f;
    EXPECT_FLOAT_EQ(slot_angle(*f.reader), -0.2f);
    // A line that is not fitted stands for the slot box's rows.
    f.slot.top_lines[0].fitted = false;
    EXPECT_EQ(band_row_top(*f.reader, 0, 100), f.slot.y_min);
    EXPECT_EQ(band_row_bottom(*f.reader, 0, 100), 39);
    EXPECT_FALSE(is_ink(*f.reader, -1, 0));
    EXPECT_FALSE(is_ink(*f.reader, 0, 60));
}

}  // namespace
