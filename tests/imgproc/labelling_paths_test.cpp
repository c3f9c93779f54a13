// A labelling of every value and labellings of one value at a time start
// their cells differently; each component must come out the same from both:
// box, pixel count, extreme points and cells, in the same order.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "imgproc/labelling.h"

namespace anpr {
namespace {

struct keep_all : region_class {
    int32_t class_count() const override { return 1; }
    int32_t classify(region_item &) override { return 0; }
};

void expect_same_region(const region_item &a, const region_item &b) {
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.x0, b.x0);
    EXPECT_EQ(a.x1, b.x1);
    EXPECT_EQ(a.y0, b.y0);
    EXPECT_EQ(a.y1, b.y1);
    EXPECT_EQ(a.pixel_count, b.pixel_count);
    EXPECT_EQ(a.topmost, b.topmost);
    EXPECT_EQ(a.bottommost, b.bottommost);
    EXPECT_EQ(a.leftmost, b.leftmost);
    EXPECT_EQ(a.rightmost, b.rightmost);
}

TEST(LabellingPaths, EveryValueMatchesOneValueAtATime) {
    struct row {
        int rows, cols;
        bool column_order;
        int x0, y0, x1, y1;  // rectangle, -1 for the whole image
    };
    const row table[] = {
        {1, 1, true, -1, 0, 0, 0},     {1, 40, true, -1, 0, 0, 0},   {40, 1, false, -1, 0, 0, 0},
        {37, 53, true, -1, 0, 0, 0},   {37, 53, false, -1, 0, 0, 0}, {37, 53, true, 5, 3, 40, 30},
        {160, 190, true, -1, 0, 0, 0},  // large components: the fill's stack grows
    };
    const uint16_t values[] = {0, 255, 128};
    std::mt19937 rng(11);
    for (const row &r : table) {
        SCOPED_TRACE(testing::Message()
                     << r.rows << "x" << r.cols << (r.column_order ? " columns" : " rows"));
        std::vector<uint16_t> img(size_t(r.rows) * r.cols);
        // Mostly one value with scattered others, so components are large and ragged.
        std::discrete_distribution<int> pick({70, 25, 5});
        for (uint16_t &v : img) v = values[pick(rng)];
        const int x0 = r.x0 < 0 ? 0 : r.x0, y0 = r.x0 < 0 ? 0 : r.y0;
        const int x1 = r.x0 < 0 ? r.cols - 1 : r.x1, y1 = r.x0 < 0 ? r.rows - 1 : r.y1;

        keep_all keep;
        label_map all;
        all.column_order = r.column_order;
        ASSERT_EQ(all.set_rectangle(x0, y0, x1, y1), 0);
        ASSERT_GE(label_components(img.data(), r.rows, r.cols, &all, false, &keep), 1);
        for (int64_t i = 0; i < int64_t(all.rows) * all.cols; ++i) ASSERT_GT(all.labels[i], 0) << i;

        for (uint16_t v : values) {
            label_map one;
            one.column_order = r.column_order;
            one.wanted = v;
            ASSERT_EQ(one.set_rectangle(x0, y0, x1, y1), 0);
            ASSERT_GE(label_components(img.data(), r.rows, r.cols, &one, false, &keep), 0);
            std::vector<int32_t> of_value;  // regions of all with this value, in order
            for (int32_t k = 0; k < all.region_count; ++k)
                if (all.regions[k].value == v) of_value.push_back(k);
            ASSERT_EQ(static_cast<int32_t>(of_value.size()), one.region_count) << "value " << v;
            std::vector<int32_t> label_of(size_t(all.label_count) + 1, -1);
            for (size_t k = 0; k < of_value.size(); ++k) {
                expect_same_region(all.regions[of_value[k]], one.regions[k]);
                label_of[all.regions[of_value[k]].label] = one.regions[k].label;
            }
            for (int64_t i = 0; i < int64_t(all.rows) * all.cols; ++i) {
                const int32_t a = all.labels[i];
                if (all.regions[a - 1].value == v)
                    ASSERT_EQ(one.labels[i], label_of[a]) << i;
                else
                    ASSERT_EQ(one.labels[i], 0) << i;
            }
        }
    }
}

}  // namespace
}  // namespace anpr
