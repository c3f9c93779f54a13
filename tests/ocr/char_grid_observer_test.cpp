// The classifier's grid observer: what a harvesting tool receives.
#include <floatfann.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "char_fixture_support.h"
#include "ocr/char_grid.h"
#include "ocr/fann_nnocr.h"

namespace anpr {
namespace {

// A network answering 0.9 for 'K' (index 9) and -0.9 elsewhere, whatever the input.
struct fann *constant_network() {
    float outputs[32];
    for (int k = 0; k < 32; ++k) outputs[k] = k == 9 ? 0.9f : -0.9f;
    return test::network_with_outputs(outputs);
}

struct seen_call {
    int32_t box[4];
    char first;
    std::vector<float> grid;
    float first_output;
};

void record_call(void *context, const char_result &record, const float *grid, const float *outputs) {
    auto *calls = static_cast<std::vector<seen_call> *>(context);
    seen_call c;
    std::copy(record.box, record.box + 4, c.box);
    c.first = record.alt_count > 0 ? record.alt_chars[0] : '?';
    c.grid.assign(grid, grid + char_grid_size);
    c.first_output = outputs[9];
    calls->push_back(c);
}

// Removes any observer when the test ends, even after a failed assertion,
// so no later test classifies into a dead one.
struct observer_reset {
    ~observer_reset() { set_char_grid_observer(nullptr); }
};

TEST(CharGridObserver, SeesEachGridTheNetworkRanOnUntilRemoved) {
    fann_nnocr classifier;
    ASSERT_EQ(classifier.install(constant_network(), "", ""), 0);
    // A 30 x 20 grey image: a bar of ink in rows 4..25, columns 6..12, and
    // three lone ink pixels in column 17.
    const int32_t rows = 30, cols = 20;
    std::vector<uint16_t> px(static_cast<size_t>(rows) * cols, 255);
    for (int y = 4; y < 26; ++y)
        for (int x = 6; x < 13; ++x) px[static_cast<size_t>(y) * cols + x] = 0;
    for (int y = 5; y < 8; ++y) px[static_cast<size_t>(y) * cols + 17] = 0;
    auto classify_box = [&](int32_t l, int32_t r, int32_t t, int32_t b) {
        char_result rec;
        rec.reset();
        rec.box[0] = l, rec.box[1] = r, rec.box[2] = t, rec.box[3] = b;
        classify_char(classifier, rec, px.data(), rows, cols, 0, 4);
    };

    std::vector<seen_call> calls;
    const char_grid_observer observer{record_call, &calls};
    observer_reset reset;
    EXPECT_EQ(set_char_grid_observer(&observer), nullptr);
    classify_box(4, 14, 4, 25);   // the bar: classified and seen
    classify_box(15, 19, 9, 29);  // blank: too few inked cells, the network never runs
    classify_box(17, 17, 5, 7);   // three pixels stretched over the grid: classified and seen
    classify_box(14, 4, 4, 25);   // inverted: never runs
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].box[0], 4);
    EXPECT_EQ(calls[0].box[3], 25);
    EXPECT_EQ(calls[0].first, 'K');  // the record's alternatives are stored before the call
    EXPECT_NEAR(calls[0].first_output, 0.9f, 1e-4f);
    float expected[char_grid_size];
    ASSERT_EQ(
        sample_char_grid(px.data(), rows, cols, 4, 14, 4, 25, expected, 0, char_grid_rows, char_grid_cols),
        grid_ok);
    EXPECT_TRUE(std::equal(expected, expected + char_grid_size, calls[0].grid.begin()));

    // Removing gives the observer back and stops the calls; an observer
    // without a function counts as none.
    EXPECT_EQ(set_char_grid_observer(nullptr), &observer);
    classify_box(4, 14, 4, 25);
    const char_grid_observer empty{nullptr, &calls};
    EXPECT_EQ(set_char_grid_observer(&empty), nullptr);
    classify_box(4, 14, 4, 25);
    EXPECT_EQ(set_char_grid_observer(nullptr), nullptr);
    EXPECT_EQ(calls.size(), 2u);
}

}  // namespace
}  // namespace anpr
