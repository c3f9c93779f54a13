// Tests of character candidates: loading from labels and from a grey image,
// the pixel store, line clipping, reset and rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "char_fixture_support.h"
#include "ocr/char_candidate.h"

namespace anpr {
namespace {

using test::crop_image;

// The candidate is reused across cases with reset between them. 40 x 50 = 2000 pixels fits the
// inline slots; 41 x 50 and 50 x 41 are 2050 each and go to the heap. The second heap load must
// land in the same block, so reset keeps that block.
TEST(CharCandidate, StoreIsInlineUpTo2000PixelsThenReusesOneHeapBlock) {
    struct size_case {
        int32_t w, h;
        bool on_heap;
    };
    const size_case cases[] = {{40, 50, false}, {41, 50, true}, {50, 41, true}};
    crop_image crop(120, 120);
    char_candidate c;
    const uint16_t *heap_after_first = nullptr;
    for (const size_case &s : cases) {
        crop.fill(5, 5, 5 + s.w - 1, 5 + s.h - 1);
        c.reset();
        ASSERT_NE(c.load_from_grey(crop.px.data(), crop.rows, crop.cols,
                                   test::region_box(5, 5, 5 + s.w - 1, 5 + s.h - 1), nullptr, nullptr),
                  nullptr);
        // The pixels pointer aiming at inline_slots is how the inline case is told apart from the
        // heap case.
        EXPECT_EQ(c.pixels == c.store.inline_slots, !s.on_heap) << s.w << "x" << s.h;
        if (s.on_heap) {
            if (heap_after_first == nullptr) heap_after_first = c.store.heap;
            EXPECT_EQ(c.store.heap, heap_after_first) << "the heap block is reused";
        }
        EXPECT_EQ(c.rows, s.h);
        EXPECT_EQ(c.cols, s.w);
    }
}

TEST(CharCandidate, LoadFromLabelsKeepsOnlyItsLabelBetweenFittedLines) {
    crop_image crop(30, 30);
    crop.fill(5, 5, 9, 20);    // the character
    crop.fill(11, 5, 12, 20);  // a neighbour inside the box below
    label_map map;
    test::label_crop(crop, map);
    ASSERT_EQ(map.region_count, 2);
    // The test does not fix the order of the two labelled regions, so pos is chosen as the one
    // starting at column 5.
    const int32_t pos = map.regions[0].x0 == 5 ? 0 : 1;
    plate_line top{true, 0.0f, 0.0f}, bottom{true, 0.0f, 15.0f};  // rows 0..15 only

    struct line_case {
        bool with_lines;
        int32_t inked_rows;
    };
    // The character spans image rows 5..20, which is 16 inked rows. With the bottom line at 15,
    // only rows 5..15 remain, which is 11. The box stays 0..4 by 0..15 either way, so clipping
    // changes pixels but not the box.
    for (const line_case &lc : {line_case{false, 16}, line_case{true, 11}}) {
        char_candidate c;
        const region_item *r =
            c.load_from_labels(map, pos, lc.with_lines ? &top : nullptr, lc.with_lines ? &bottom : nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->x0, 0);
        EXPECT_EQ(r->y0, 0);
        EXPECT_EQ(r->x1, 4);
        EXPECT_EQ(r->y1, 15);
        // image_box holds x0, x1, y0, y1 in image coordinates.
        EXPECT_EQ(c.image_box[0], 5);
        EXPECT_EQ(c.image_box[1], 9);
        EXPECT_EQ(c.image_box[2], 5);
        EXPECT_EQ(c.image_box[3], 20);
        EXPECT_EQ(c.region_index, pos);
        int32_t rows_with_ink = 0;
        for (int32_t y = 0; y < c.rows; ++y) rows_with_ink += c.is_ink(0, y) ? 1 : 0;
        EXPECT_EQ(rows_with_ink, lc.inked_rows);
    }
    // An unfitted line does not clip.
    plate_line unfitted;
    char_candidate c;
    // Candidate row 15 is image row 20, below the fitted bottom line, yet it stays inked. So
    // pairing an unfitted top with a fitted bottom clipped nothing.
    ASSERT_NE(c.load_from_labels(map, pos, &unfitted, &bottom), nullptr);
    EXPECT_TRUE(c.is_ink(0, 15));
}

// Indexes 5 and -1 fall outside the single region. The bad boxes are default, inverted (x0 > x1)
// and far larger than the crop. Each failure must leave the candidate unloaded with no pixels.
TEST(CharCandidate, BadBoxesAndPositionsLeaveTheCandidateEmpty) {
    crop_image crop(20, 20);
    crop.fill(2, 2, 6, 12);
    label_map map;
    test::label_crop(crop, map);
    char_candidate c;
    EXPECT_EQ(c.load_from_labels(map, 5, nullptr, nullptr), nullptr);
    EXPECT_EQ(c.load_from_labels(map, -1, nullptr, nullptr), nullptr);
    const region_item bad[] = {region_item{}, test::region_box(6, 2, 2, 12),
                               test::region_box(0, 0, 3000, 3000)};
    for (const region_item &r : bad) {
        EXPECT_EQ(c.load_from_grey(crop.px.data(), crop.rows, crop.cols, r, nullptr, nullptr), nullptr);
        EXPECT_FALSE(c.loaded);
        EXPECT_EQ(c.rows * c.cols, 0);
    }
    EXPECT_EQ(c.load_from_grey(nullptr, 20, 20, test::region_box(1, 1, 4, 4), nullptr, nullptr), nullptr);
}

TEST(CharCandidate, GreyLoadReadsNothingPastTheImage) {
    crop_image crop(10, 10);
    crop.fill(0, 0, 9, 9);
    char_candidate c;
    // The box 8..13 by 8..12 overhangs the 10 x 10 crop, yet the candidate keeps the box's 6 x 5
    // size; is_ink takes column and row from the box origin.
    ASSERT_NE(c.load_from_grey(crop.px.data(), crop.rows, crop.cols, test::region_box(8, 8, 13, 12), nullptr,
                               nullptr),
              nullptr);
    EXPECT_EQ(c.rows, 5);
    EXPECT_EQ(c.cols, 6);
    // Cells beyond the crop read as background.
    EXPECT_TRUE(c.is_ink(1, 1));   // crop pixel (9, 9)
    EXPECT_FALSE(c.is_ink(2, 1));  // outside the crop
    EXPECT_FALSE(c.is_ink(1, 2));
}

// Reset must also drop derived state: the cached block angle, the kind, and the corner ink counts,
// which return to -1.
TEST(CharCandidate, ResetForgetsTheImageOfAnEarlierReading) {
    char_candidate c;
    test::load_picture(c, test::bar(10, 3));
    ASSERT_TRUE(c.loaded);
    c.blocks[0].angle = 80.0f;
    c.kind = kind_merged;
    c.reset();
    EXPECT_FALSE(c.loaded);
    EXPECT_EQ(c.pixels, nullptr);
    EXPECT_EQ(c.rows, 0);
    EXPECT_EQ(c.kind, kind_none);
    EXPECT_FALSE(c.blocks[0].computed());
    EXPECT_EQ(c.corner_ink[1][1], -1);
}

// The 4 x 4 picture is placed at column 2, row 1 of a 6 x 6 target filled with 7. Every cell is
// rewritten: the 3 ink pixels become 0 and the other 33 become 255. out spans columns 2..5, and
// rows from the first to the last inked picture row (1, 2) shifted by 1.
TEST(CharCandidate, RenderCopiesInkAndReportsTheInkedRows) {
    char_candidate c;
    test::load_picture(c, {"....", ".##.", ".#..", "...."});
    std::vector<uint16_t> target(6 * 6, 7);
    region_item out;
    ASSERT_TRUE(c.render(target.data(), 6, 6, 2, 1, out));
    EXPECT_EQ(out.x0, 2);
    EXPECT_EQ(out.x1, 5);
    EXPECT_EQ(out.y0, 2);  // first inked row 1 + place 1
    EXPECT_EQ(out.y1, 3);
    EXPECT_EQ(std::count(target.begin(), target.end(), 0), 3);
    EXPECT_EQ(std::count(target.begin(), target.end(), 255), 33);
    EXPECT_EQ(target[2 * 6 + 3], 0);
}

// In both cases the target comes out all 255, so no ink is drawn. An oversized picture reports the
// whole target. The one-column bar keeps the placement column 3 and reports y0 > y1, meaning it
// found no inked row.
TEST(CharCandidate, RenderFallsBackToAnEmptyTarget) {
    struct fallback_case {
        test::picture p;
        int32_t target_rows, target_cols;
        int32_t x0, x1, y0, y1;
    };
    const fallback_case cases[] = {
        {test::bar(30, 5), 20, 20, 0, 19, 0, 19},  // taller than the target: the whole target
        {test::bar(8, 1), 20, 20, 3, 3, 7, 0},     // one column: nothing drawn, edges kept
    };
    for (const fallback_case &fc : cases) {
        char_candidate c;
        test::load_picture(c, fc.p);
        std::vector<uint16_t> target(static_cast<size_t>(fc.target_rows) * fc.target_cols, 0);
        region_item out;
        ASSERT_TRUE(c.render(target.data(), fc.target_rows, fc.target_cols, 3, 0, out));
        EXPECT_EQ(std::count(target.begin(), target.end(), 255), static_cast<long>(target.size()));
        if (fc.x0 == 0) {
            EXPECT_EQ(out.x0, 0);
            EXPECT_EQ(out.x1, fc.target_cols - 1);
            EXPECT_EQ(out.y0, 0);
            EXPECT_EQ(out.y1, fc.target_rows - 1);
        } else {
            EXPECT_EQ(out.x0, fc.x0);
            EXPECT_EQ(out.x1, fc.x1);
            EXPECT_EQ(out.y0, fc.y0);  // nothing drawn: top is the bottom edge
            EXPECT_EQ(out.y1, fc.y1);
        }
    }
    char_candidate c;
    region_item out;
    // A null target fails instead of drawing.
    EXPECT_FALSE(c.render(nullptr, 5, 5, 0, 0, out));
}

}  // namespace
}  // namespace anpr
