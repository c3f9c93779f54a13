// Labelling against a plain reference: a scan that visits every cell of the
// rectangle in column (or row) order and a plain last-in-first-out fill.
// The fast labeller must give the same regions in the same order (labels,
// counts, boxes, extreme points, class codes) and the same cells, whatever
// the picture, the rectangle, the wanted values and the rejection rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "imgproc/imgproc_status.h"
#include "imgproc/labelling.h"
#include "imgproc/labelling_support.h"

namespace anpr {
namespace {

using picture = test_picture;

picture random_picture(int rows, int cols, int values, int percent_first, unsigned seed) {
    std::mt19937 gen(seed);
    picture p{rows, cols, std::vector<uint16_t>(static_cast<size_t>(rows) * cols)};
    for (auto &v : p.px) {
        if (static_cast<int>(gen() % 100) < percent_first)
            v = 0;
        else
            v = static_cast<uint16_t>(values <= 2 ? 255 : 85 * (1 + gen() % (values - 1)));
    }
    return p;
}

// Rings, a spiral, combs opening to the left and diagonal strokes: shapes
// whose leftmost cell is reached through paths that wind back, and cells
// that look like starts from their neighbours alone but are not.
picture structured_picture() {
    picture p{90, 120, std::vector<uint16_t>(90 * 120, 255)};
    for (int y = 0; y < p.rows; ++y)
        for (int x = 0; x < p.cols; ++x) {
            const int d = std::max(std::abs(y - 30), std::abs(x - 30));
            if (d < 28 && d % 4 == 0) p.at(y, x) = 0;  // rings
        }
    for (int y = 5; y < 55; y += 6)  // a comb: teeth to the left, spine at the right
        for (int x = 65; x < 110; ++x) p.at(y, x) = 0;
    for (int y = 5; y < 54; ++y) p.at(y, 110) = 0;
    for (int k = 0; k < 30; ++k) {  // diagonal strokes, 8-connected only
        p.at(60 + k, 5 + k) = 0;
        p.at(89 - k, 40 + k) = 0;
        p.at(60 + k, 80 + (k % 2)) = 128;
    }
    // A spiral in the lower right corner.
    int y = 75, x = 100, step = 1, dir = 0;
    const int dy[] = {0, 1, 0, -1}, dx[] = {1, 0, -1, 0};
    for (int leg = 0; leg < 14; ++leg, ++dir, step += (leg % 2 == 0)) {
        for (int s = 0; s < step * 2; ++s) {
            y += dy[dir % 4], x += dx[dir % 4];
            if (y >= 61 && y < 89 && x >= 86 && x < 119) p.at(y, x) = 0;
        }
    }
    return p;
}

struct rule_class : region_class {
    std::function<int32_t(const region_item &)> rule;
    explicit rule_class(std::function<int32_t(const region_item &)> r) : rule(std::move(r)) {}
    int32_t class_count() const override { return 2; }
    int32_t classify(region_item &item) override { return rule(item); }
};

struct labelling_case {
    const char *name;
    std::function<picture()> make;
    int32_t wanted;
    bool column_order;
    bool reset_rejected;
    bool reject_small;  // reject regions of fewer than 3 pixels
    bool inner_window;  // a rectangle inside the picture instead of all of it
};

TEST(LabellingOrder, SameRegionsAndCellsAsThePlainScan) {
    const auto binary = [] { return random_picture(61, 97, 2, 50, 11); };
    const auto sparse = [] { return random_picture(80, 70, 2, 25, 12); };
    const auto dense = [] { return random_picture(70, 80, 2, 70, 13); };
    const auto four_values = [] { return random_picture(64, 64, 4, 30, 14); };
    const auto single_column = [] { return random_picture(50, 1, 2, 50, 15); };
    const auto single_row = [] { return random_picture(1, 50, 3, 50, 16); };
    const auto wide = [] { return random_picture(9, 2100, 2, 50, 17); };  // starts are gathered in strips
    const labelling_case cases[] = {
        {"binary", binary, label_wanted_any, true, false, false, false},
        {"sparse", sparse, label_wanted_any, true, false, false, false},
        {"dense", dense, label_wanted_any, true, false, false, false},
        {"four values", four_values, label_wanted_any, true, false, false, false},
        {"structured", structured_picture, label_wanted_any, true, false, false, false},
        {"structured, window", structured_picture, label_wanted_any, true, false, false, true},
        {"binary, window", binary, label_wanted_any, true, false, false, true},
        {"dark only", four_values, 0, true, false, false, false},
        {"ink or paper", four_values, label_wanted_ink_or_paper, true, false, false, true},
        {"rejected reset", binary, label_wanted_any, true, true, true, false},
        {"rejected kept", structured_picture, label_wanted_any, true, false, true, true},
        {"dark, rejected reset", dense, 0, true, true, true, true},
        {"row order", four_values, label_wanted_any, false, true, true, false},
        {"row order, window", structured_picture, 0, false, false, false, true},
        {"one column", single_column, label_wanted_any, true, false, false, false},
        {"one row", single_row, label_wanted_any, true, false, true, false},
        {"wide", wide, label_wanted_any, true, false, false, false},
        {"wide, window", wide, label_wanted_any, true, true, true, true},
    };
    for (const labelling_case &c : cases) {
        SCOPED_TRACE(c.name);
        const picture p = c.make();
        int rect[4] = {0, 0, p.cols - 1, p.rows - 1};
        if (c.inner_window)
            rect[0] = p.cols / 5, rect[1] = p.rows / 4, rect[2] = p.cols - 4, rect[3] = p.rows - 3;
        rule_class cls([&](const region_item &it) { return c.reject_small && it.pixel_count < 3 ? -1 : 1; });

        label_map map;
        map.wanted = c.wanted;
        map.column_order = c.column_order;
        map.reset_rejected = c.reset_rejected;
        ASSERT_EQ(map.set_rectangle(rect[0], rect[1], rect[2], rect[3]), imgproc_ok);
        const int32_t n = label_components(p.px.data(), p.rows, p.cols, &map, false, &cls);
        const reference_labelling want =
            reference_label(p.px, p.cols, rect, c.wanted, c.column_order, c.reset_rejected, cls);

        ASSERT_EQ(n, static_cast<int32_t>(want.regions.size()));
        for (int32_t i = 0; i < n; ++i) {
            const region_item &a = map.regions[i], &b = want.regions[i];
            SCOPED_TRACE("region " + std::to_string(i));
            EXPECT_EQ(a.label, b.label);
            EXPECT_EQ(a.value, b.value);
            EXPECT_EQ(a.class_code, b.class_code);
            EXPECT_EQ(a.index, b.index);
            EXPECT_EQ(a.pixel_count, b.pixel_count);
            EXPECT_EQ((std::vector<int32_t>{a.x0, a.y0, a.x1, a.y1}),
                      (std::vector<int32_t>{b.x0, b.y0, b.x1, b.y1}));
            EXPECT_EQ(a.topmost, b.topmost);
            EXPECT_EQ(a.bottommost, b.bottommost);
            EXPECT_EQ(a.leftmost, b.leftmost);
            EXPECT_EQ(a.rightmost, b.rightmost);
        }
        // Cells: labels and rejected marks must agree; cells that never got a
        // label (values not wanted) hold whatever the labeller starts them at.
        int mismatches = 0;
        for (size_t k = 0; k < want.cells.size(); ++k) {
            const int32_t got = map.labels[k], expected = want.cells[k];
            if (expected != 0 ? got != expected : got > 0 || got == label_rejected_cell) ++mismatches;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

}  // namespace
}  // namespace anpr
