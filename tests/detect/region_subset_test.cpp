// Region subsets, subset sets, tolerances and the zone score.
#include "imgproc/region_subset.h"

#include <gtest/gtest.h>

#include <utility>

#include "detect/detect_support.h"

using anpr::region_item;
using anpr::region_subset;
using anpr::region_subset_set;
using anpr_test::make_item;

namespace {

// Item k of a numbered row: left edge 10 k, label k (so it can be traced).
region_item numbered(int32_t k) {
    // Each item spans columns 10 k to 10 k + 7 and rows 5 to 20; the label and index both carry k.
    region_item it = make_item(10 * k, 5, 10 * k + 7, 20);
    it.label = k;
    it.index = k;
    return it;
}

void fill(region_subset &s, int32_t n) {
    // ASSERT inside a helper only returns from the helper, so a failed append ends the fill but
    // not the calling test.
    for (int32_t k = 0; k < n; ++k) ASSERT_TRUE(s.append(numbered(k)));
}

// Checks both the count and that items sit in append order, by their labels.
void expect_numbered(const region_subset &s, int32_t n) {
    ASSERT_EQ(s.count, n);
    for (int32_t k = 0; k < n; ++k) ASSERT_EQ(s.items[k].label, k) << "item " << k;
}

// Up to 100 items stay in the inline array with no heap blocks; item 101 moves storage to the
// heap.
TEST(RegionSubset, LeavesInlineStorageAtTheHundredAndFirstItem) {
    region_subset s;
    fill(s, 100);
    EXPECT_EQ(s.items, s.inline_items);
    EXPECT_EQ(s.blocks, 0);
    ASSERT_TRUE(s.append(numbered(100)));
    EXPECT_NE(s.items, s.inline_items);
    // The heap grows in steps of 100 items: 101 items need 200 slots and 250 items need 300.
    EXPECT_EQ(s.capacity(), 200);
    expect_numbered(s, 101);
    // With n = 0 nothing is appended, so numbering goes on from 101.
    fill(s, 0);
    for (int32_t k = 101; k < 250; ++k) ASSERT_TRUE(s.append(numbered(k)));
    EXPECT_EQ(s.capacity(), 300);
    expect_numbered(s, 250);
}

// On ties the earlier item keeps the extreme: item 3 ties item 0 on the left edge and item 2 ties
// it on the top, yet both extremes stay at item 0.
TEST(RegionSubset, AppendKeepsExtremesAndBox) {
    region_subset s;
    s.append(make_item(10, 10, 19, 30));
    s.append(make_item(30, 12, 39, 40));  // lowest bottom, not the rightmost
    s.append(make_item(50, 10, 59, 30));  // rightmost; ties the top of item 0
    s.append(make_item(10, 15, 15, 25));  // ties the leftmost left edge
    EXPECT_EQ(s.leftmost, 0);
    EXPECT_EQ(s.rightmost, 2);
    EXPECT_EQ(s.topmost, 0);
    EXPECT_EQ(s.bottommost, 1);
    EXPECT_EQ(s.x_min, 10);
    EXPECT_EQ(s.x_max, 59);
    EXPECT_EQ(s.y_min, 10);
    EXPECT_EQ(s.y_max, 40);
}

// An empty subset gives -1 in all of box and size and 0 for both means.
TEST(RegionSubset, MeansAndBounds) {
    region_subset s;
    int32_t box[4], size[4];
    anpr::bounds(s, box, size);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(box[k], -1);
        EXPECT_EQ(size[k], -1);
    }
    EXPECT_EQ(anpr::mean_height(s), 0);
    EXPECT_EQ(anpr::mean_width(s), 0);

    s.append(make_item(10, 5, 19, 24));
    anpr::bounds(s, box, size);
    // The box is ordered left, right, top, bottom.
    EXPECT_EQ((std::vector<int32_t>{box[0], box[1], box[2], box[3]}), (std::vector<int32_t>{10, 19, 5, 24}));
    EXPECT_EQ((std::vector<int32_t>{size[0], size[1], size[2], size[3]}),
              (std::vector<int32_t>{0, 9, 0, 19}));

    region_subset h;
    h.append(make_item(0, 0, 4, 9));     // height 10
    h.append(make_item(10, 0, 15, 10));  // height 11
    h.append(make_item(20, 0, 26, 12));  // height 13
    // Heights 10, 11 and 13 sum to 34, and 34 / 3 truncates to 11; the same value is also kept in
    // the subset's mean_height field.
    EXPECT_EQ(anpr::mean_height(h), 11);
    EXPECT_EQ(h.mean_height, 11);
    EXPECT_EQ(anpr::mean_width(h), 6);  // (5 + 6 + 7) / 3
}

// The two items with left edge 3 must keep their append order, labels 1 then 2.
TEST(RegionSubset, SortByLeftIsStable) {
    region_subset s;
    const int32_t lefts[] = {5, 3, 3, 1};
    for (int32_t k = 0; k < 4; ++k) {
        region_item it = make_item(lefts[k], 0, lefts[k] + 2, 9);
        it.label = k;
        s.append(it);
    }
    s.sort_by_left();
    const int32_t want_left[] = {1, 3, 3, 5};
    const int32_t want_label[] = {3, 1, 2, 0};
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(s.items[k].x0, want_left[k]);
        EXPECT_EQ(s.items[k].label, want_label[k]);
    }
}

TEST(RegionSubset, CopiesAndMovesKeepTheirOwnStorage) {
    region_subset big, small, dst;
    fill(big, 150);
    fill(small, 3);
    ASSERT_TRUE(big.copy_to(dst));  // dst takes a heap array
    expect_numbered(dst, 150);
    // Copying a short subset over a heap-backed one returns dst to its inline array.
    ASSERT_TRUE(small.copy_to(dst));  // back to inline: the heap array is freed (LeakSanitizer)
    EXPECT_EQ(dst.items, dst.inline_items);
    expect_numbered(dst, 3);
    ASSERT_TRUE(big.copy_to(dst));
    ASSERT_TRUE(big.copy_to(dst));  // over a heap array large enough
    expect_numbered(dst, 150);

    region_subset inline_copy(small);
    EXPECT_EQ(inline_copy.items, inline_copy.inline_items);
    region_subset moved(std::move(inline_copy));
    EXPECT_EQ(moved.items, moved.inline_items);
    expect_numbered(moved, 3);
    region_subset heap_moved(std::move(dst));
    expect_numbered(heap_moved, 150);
    // The moved-from subset is left empty and back on its inline array.
    EXPECT_EQ(dst.count, 0);
    EXPECT_EQ(dst.items, dst.inline_items);
}

TEST(RegionSubsetSet, GrowingKeepsEverySubset) {
    region_subset_set set;
    for (int32_t k = 0; k < 120; ++k) {
        region_subset s;
        // Subset 7 holds 130 items and so lives on the heap; the others hold 1 to 5 items inline.
        fill(s, k == 7 ? 130 : k % 5 + 1);
        s.type = k;
        ASSERT_TRUE(set.append_copy(s));
    }
    EXPECT_EQ(set.count, 120);
    EXPECT_GE(set.capacity(), 121);
    for (int32_t k = 0; k < set.count; ++k) {
        const region_subset &s = set.subsets[k];
        EXPECT_EQ(s.type, k);
        // Inline subsets must point at their own inline array after the set has grown.
        if (s.blocks == 0) {
            EXPECT_EQ(s.items, s.inline_items) << "subset " << k;
        }
        expect_numbered(s, k == 7 ? 130 : k % 5 + 1);
    }
    // Removing index 0 shifts the rest down by one, so the subset of type 7 ends at index 6; an
    // index past the end is ignored.
    set.remove(0);
    set.remove(500);  // outside: nothing happens
    EXPECT_EQ(set.count, 119);
    EXPECT_EQ(set.subsets[0].type, 1);
    EXPECT_EQ(set.subsets[6].type, 7);
    expect_numbered(set.subsets[6], 130);
    // Releasing empties the set and drops its array pointer.
    set.release();
    EXPECT_EQ(set.count, 0);
    EXPECT_EQ(set.subsets, nullptr);
}

TEST(RegionSubset, TiltTolerance) {
    region_subset flat;
    flat.append(make_item(0, 0, 9, 19));
    flat.append(make_item(90, 0, 99, 19));
    region_subset tilted;  // rightmost bottom 47 rows lower over 100 columns: 25 degrees
    tilted.append(make_item(0, 0, 9, 19));
    tilted.append(make_item(90, 46, 99, 65));
    region_subset empty;
    struct row {
        const region_subset *s;
        float lo, hi, size_lo, size_hi, size, want;
    } rows[] = {
        {&flat, 2, 8, 30, 30, 50, 5.0f},      // equal size limits: the middle
        {&flat, 2, 8, 30, 100, 20, 2.0f},     // below the ramp
        {&flat, 2, 8, 30, 100, 200, 8.0f},    // above it
        {&flat, 2, 8, 30, 100, 65, 5.0f},     // on it, no tilt
        {&tilted, 2, 8, 30, 100, 65, 8.0f},   // 5 + 1.5 + 1.5, at the limit
        {&tilted, 2, 16, 30, 100, 30, 4.0f},  // 2 + 1 + 1
        {&empty, 2, 8, 30, 100, 65, 2.0f},    // no items: lo
    };
    // A size between size_lo and size_hi ramps linearly from lo to hi: 65 is halfway along
    // 30..100, so 2 + 0.5 * 6 = 5. Equal size limits give the midpoint, and tilt adds to the ramp
    // value.
    for (const row &r : rows)
        EXPECT_FLOAT_EQ(anpr::subset_tilt_tolerance(*r.s, r.lo, r.hi, r.size_lo, r.size_hi, r.size), r.want)
            << "size " << r.size;
    // The character-line tolerance of the tilted subset at size 65 equals the 8 of the tilted row
    // with limits 2 to 8.
    EXPECT_FLOAT_EQ(anpr::char_line_tolerance(tilted, 65), 8.0f);

    region_subset zero_width;  // rightmost right edge just left of leftmost left edge
    zero_width.append(make_item(10, 0, 20, 9));
    zero_width.append(make_item(5, 0, 9, 9));
    zero_width.leftmost = 0;
    zero_width.rightmost = 1;
    // With no span between the extremes the result is lo, even though size 15 lies halfway along
    // 10..20, where the ramp alone would give 6.
    EXPECT_FLOAT_EQ(anpr::subset_tilt_tolerance(zero_width, 3, 9, 10, 20, 15), 3.0f);
}

// The filled bar covers its whole box and scores 0, while the stroke fills 3 of the 9 columns of
// its box and must score between 1 and 20.
TEST(RegionSubset, ZoneScore) {
    anpr_test::image16 img(40, 40, 255);
    img.fill_rect(2, 2, 6, 20, 0);   // a filled bar: fill above 80 %
    img.fill_rect(20, 2, 3, 20, 0);  // a thin upright stroke in a wider box
    region_item filled = make_item(2, 2, 7, 21);
    region_item stroke = make_item(17, 2, 25, 21);
    region_item wide = make_item(0, 30, 39, 35);
    region_item outside = make_item(50, 50, 60, 70);
    EXPECT_EQ(anpr::region_zone_score(img.pixels.data(), 40, 40, filled), 0);
    EXPECT_GT(anpr::region_zone_score(img.pixels.data(), 40, 40, stroke), 0);
    EXPECT_LE(anpr::region_zone_score(img.pixels.data(), 40, 40, stroke), 20);
    EXPECT_EQ(anpr::region_zone_score(img.pixels.data(), 40, 40, wide), 0);
    // A blank box, a box outside the image and a null image all score 0.
    EXPECT_EQ(anpr::region_zone_score(img.pixels.data(), 40, 40, outside), 0);
    EXPECT_EQ(anpr::region_zone_score(nullptr, 40, 40, stroke), 0);
}

// reset must clear every field changed here, including the attached list and the per-side and
// per-corner markers.
TEST(CharLoc, ConstructionAndResetSetTheUnsetMarkers) {
    anpr::char_loc c;
    c.attached.push_back(3);
    c.kind = anpr::char_loc_merged;
    c.sides[2].depth = 4;
    c.reset();
    EXPECT_EQ(c.x_min, -1);
    EXPECT_EQ(c.region_index, -1);
    EXPECT_EQ(c.kind, 0);
    EXPECT_TRUE(c.attached.empty());
    EXPECT_EQ(c.sides[2].depth, 0);
    EXPECT_EQ(c.sides[2].scanned, -1);
    EXPECT_EQ(c.corners[3].x, -1);
}

}  // namespace
