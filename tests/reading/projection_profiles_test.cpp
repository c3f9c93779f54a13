// Projection profiles: the label rule of the segment count, the column
// profile between the plate lines and its cut into character columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pass1_support.h"
#include "reading/projection_profiles.h"

using namespace anpr;
using pass1_fixtures::plate_fixture;

namespace {

plate_fixture standard_plate() {
    return plate_fixture(400, 60, 40, 160, 14, 45, 20, 39);
}

TEST(CountSegmentPixels, LabelRule) {
    plate_fixture f = standard_plate();
    f.glyph('0', 60, 20);      // a plate character: 10 pixels on row 20
    f.glyph('H', 80, 20);      // another region: 4 pixels on row 20
    f.rect(170, 20, 172, 20);  // right of the labelled rectangle: 3 pixels
    f.label();
    f.take(60, 20);
    struct row {
        std::string name;
        bool with_labels;
        bool every_label;
        int expected;
        int window_x1 = INT32_MAX;  // the window's last column
    };
    const row rows[] = {
        {"no label map: all ink", false, false, 17},
        {"every label: not outside the map", true, true, 14},
        {"plate characters left out", true, false, 4},
        // The pixels right of the window are background whatever the buffer
        // holds there.
        {"no label map, a window ending at column 165", false, false, 14, 165},
    };
    for (const row &r : rows) {
        segment_counter k;
        k.pixels = f.crop.data();
        k.height = f.height;
        k.width = f.width;
        k.wanted = 0;
        k.labels = r.with_labels ? &f.reader->labels : nullptr;
        k.subset = &f.subset;
        k.every_label = r.every_label;
        k.window[1] = r.window_x1;
        EXPECT_EQ(count_segment_pixels(k, 50, 20, 180, 20), r.expected) << r.name;
        EXPECT_EQ(k.count, r.expected) << r.name;
    }
}

TEST(CountSegmentPixels, WalkVisitsEachPixelOnce) {
    plate_fixture f(20, 20, 0, 19, 0, 19, 0, 19);
    for (int i = 0; i < 6; ++i) f.rect(i, i, i, i);  // a diagonal of 6 pixels
    f.rect(10, 2, 10, 2);
    segment_counter k;
    k.pixels = f.crop.data();
    k.height = f.height;
    k.width = f.width;
    struct row {
        int xa, ya, xb, yb, expected;
    };
    const row rows[] = {
        {10, 2, 10, 2, 1},  // one pixel
        {11, 2, 11, 2, 0},  // one white pixel
        {0, 0, 5, 5, 6},    // the diagonal
        {5, 5, 0, 0, 6},    // backwards
        {0, 0, 19, 0, 1},   // a row
        {-5, 2, 30, 2, 2},  // reaching outside the image: (2,2) and (10,2)
    };
    for (const row &r : rows)
        EXPECT_EQ(count_segment_pixels(k, r.xa, r.ya, r.xb, r.yb), r.expected)
            << r.xa << "," << r.ya << " " << r.xb << "," << r.yb;
}

TEST(ProjectBetweenLines, ColumnProfileOfAGlyph) {
    plate_fixture f = standard_plate();
    f.glyph('0', 60, 20);
    f.rect(90, 10, 91, 12);  // above the slot box: never counted
    f.label();
    projections p;
    const int sum = project_between_lines(*f.reader, f.subset, p, 55, 95, false, true, 0, 0);
    EXPECT_EQ(sum, 2 * 10 * 2 + 2 * 16 * 2);
    ASSERT_EQ(p.count, 41);
    EXPECT_EQ(p.x_min, 55);
    EXPECT_EQ(p.x_max, 95);
    EXPECT_EQ(p.values[5], 20);  // column 60: the left stroke
    EXPECT_EQ(p.values[7], 4);   // column 62: the two bars
    EXPECT_EQ(p.values[0], 0);
    EXPECT_EQ(p.cumulative[40], sum);

    // The same glyph as a plate character is left out when not every label counts.
    f.take(60, 20);
    EXPECT_EQ(project_between_lines(*f.reader, f.subset, p, 55, 95, false, false, 0, 0), 0);

    // A smaller refill keeps the arrays; an empty range gives nothing.
    const int32_t *before = p.values.data();
    project_between_lines(*f.reader, f.subset, p, 60, 70, false, true, 0, 0);
    EXPECT_EQ(p.values.data(), before);
    EXPECT_EQ(p.count, 11);
    EXPECT_EQ(project_between_lines(*f.reader, f.subset, p, 70, 60, false, true, 0, 0), 0);
    EXPECT_EQ(p.count, 0);
}

TEST(ProjectBetweenLines, FollowingALevelLineJustAboveTheBox) {
    // The top line lies one row above the slot box: following it must keep
    // the columns (not move them to column 999999 and lose the profile).
    plate_fixture f(400, 60, 40, 160, 21, 45, 20, 39);
    f.glyph('0', 60, 20);
    f.label();
    projections p;
    const int sum = project_between_lines(*f.reader, f.subset, p, 58, 72, true, true, 0, 0);
    EXPECT_GT(p.count, 0);
    EXPECT_LE(p.x_min, 58);
    EXPECT_EQ(sum, 10 + 16 * 4 + 20);  // rows 21..39: the top bar's first row is outside
}

TEST(ProjectBetweenLines, RangeIsKeptInsideTheSlot) {
    plate_fixture f = standard_plate();
    f.glyph('0', 60, 20);
    f.label();
    projections p;
    project_between_lines(*f.reader, f.subset, p, -1000, 100000, false, true, 0, 0);
    EXPECT_EQ(p.x_min, 40);
    EXPECT_EQ(p.count, 121);
}

TEST(FindCharColumns, MinimumWidthByAngle) {
    struct row {
        float angle, percent;
    };
    const row rows[] = {{-0.1f, 60.0f}, {0.0f, 60.0f}, {0.17f, 50.0f},
                        {0.34f, 40.0f}, {0.5f, 40.0f}, {not_computed_angle, 40.0f}};
    for (const row &r : rows) EXPECT_NEAR(column_min_width_percent(r.angle), r.percent, 0.001f) << r.angle;
}

TEST(FindCharColumns, ThreeGlyphsGiveThreeColumns) {
    plate_fixture f = standard_plate();
    for (int i = 0; i < 3; ++i) f.glyph('0', 60 + 14 * i, 20);
    f.label();
    f.slot.angle = 0.0f;
    projections p;
    project_between_lines(*f.reader, f.subset, p, 50, 110, false, true, 0, 0);
    std::vector<std::pair<int32_t, int32_t>> cols;
    const int n = find_char_columns(*f.reader, p, cols, columns_one_segmentation);
    ASSERT_EQ(n, 3);
    for (int i = 0; i < 3; ++i) {
        const int g0 = 60 + 14 * i;
        EXPECT_LE(cols[i].first, g0 + 1) << i;
        EXPECT_GE(cols[i].second, g0 + 8) << i;
        EXPECT_LE(cols[i].second - cols[i].first + 1, 16) << i;
    }
    // Without a width statistic nothing is cut.
    f.stats(-1.0f, 20.0f, 4.0f, 80.0f);
    EXPECT_EQ(find_char_columns(*f.reader, p, cols, columns_one_segmentation), 0);
    EXPECT_TRUE(cols.empty());
}

}  // namespace
