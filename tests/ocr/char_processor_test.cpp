// Tests of the character processor's plate measures and of the plate tilt
// correction: mean sizes, candidate loading, width groups, mean aspect,
// shear or rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "char_fixture_support.h"
#include "ocr/char_processor.h"

namespace anpr {
namespace {

using test::crop_image;

// A plate view over a crop and its regions.
struct plate_fixture {
    crop_image crop{60, 200};
    region_subset regions;
    plate_image plate;
    plate_fixture() {
        plate.pixels = crop.px.data();
        plate.rows = crop.rows;
        plate.cols = crop.cols;
        plate.regions = &regions;
        plate.top_line = plate_line{true, 0.0f, 0.0f};
        plate.bottom_line = plate_line{true, 0.0f, 59.0f};
    }
};

TEST(MeasureRegions, MergedBlobHeightCountsButNotItsWidth) {
    plate_fixture f;
    region_item a = test::region_box(10, 10, 19, 39);     // 10 x 30
    region_item b = test::region_box(30, 10, 41, 39);     // 12 x 30
    region_item blob = test::region_box(50, 4, 109, 39);  // class 8, 60 x 36
    blob.class_code = 8;
    region_item flat = test::region_box(120, 10, 129, 19);  // aspect 0: skipped
    flat.aspect_percent = 0;
    for (const region_item &r : {a, b, blob, flat}) f.regions.append(r);
    char_processor p;
    p.plate = &f.plate;
    p.measure_regions();
    EXPECT_EQ(p.mean_char_height, (30 + 30 + 36) / 3);
    EXPECT_EQ(p.mean_char_width, 11);  // round_half_up(11.0) of widths 10 and 12
}

TEST(MeasureRegions, NothingMeasurableKeepsThePreviousMeans) {
    plate_fixture f;
    region_item blob = test::region_box(50, 4, 109, 39);
    blob.class_code = 8;
    f.regions.append(blob);
    char_processor p;
    p.plate = &f.plate;
    p.mean_char_height = 17;
    p.mean_char_width = 9;
    p.measure_regions();
    EXPECT_EQ(p.mean_char_height, 17);
    EXPECT_EQ(p.mean_char_width, 9);
}

TEST(LoadCandidates, MergedBlobGetsMarginsWithinTheCrop) {
    struct blob_case {
        int32_t x0, x1;
        int32_t left, right, margin;
    };
    // Mean height 30: H' = 20; a blob 10 wide is not wider than H'/2, so the
    // margin is round_half_up(10) = 10.  A blob 21 wide takes height / 4.
    const blob_case cases[] = {
        {40, 49, 31, 59, 10},
        {3, 12, 0, 22, 10},        // clipped at the left edge
        {185, 194, 176, 199, 10},  // clipped at the right edge
        {40, 60, 33, 68, 8},       // 21 wide: 32 rows / 4
    };
    for (const blob_case &bc : cases) {
        plate_fixture f;
        region_item blob = test::region_box(bc.x0, 10, bc.x1, 41);
        blob.aspect_percent = 0;
        f.regions.append(blob);
        char_processor p;
        p.plate = &f.plate;
        p.mean_char_height = 30;
        auto cands = std::make_unique<char_candidate[]>(char_candidate_slots);
        ASSERT_EQ(p.load_candidates(f.regions, cands.get(), char_candidate_slots), 1);
        const char_candidate &c = cands[0];
        EXPECT_EQ(c.kind, kind_merged);
        EXPECT_FALSE(c.loaded);
        EXPECT_EQ(c.region.x0, bc.left) << bc.x0;
        EXPECT_EQ(c.region.x1, bc.right) << bc.x0;
        EXPECT_EQ(c.region.y0, -1);
        EXPECT_EQ(c.margin, bc.margin);
    }
}

TEST(LoadCandidates, AtMostTwelveAndEveryOneFreshlyReset) {
    plate_fixture f;
    for (int32_t k = 0; k < 14; ++k) {
        f.crop.fill(2 + 14 * k, 10, 8 + 14 * k, 30);
        f.regions.append(test::region_box(2 + 14 * k, 10, 8 + 14 * k, 30));
    }
    char_processor p;
    p.plate = &f.plate;
    p.set_angle(not_computed_angle);
    EXPECT_EQ(p.angle, 0.0f);
    auto cands = std::make_unique<char_candidate[]>(char_candidate_slots);
    cands[3].blocks[0].angle = 70.0f;
    cands[12].kind = kind_single;  // stale from an earlier reading
    EXPECT_EQ(p.load_candidates(f.regions, cands.get(), char_candidate_slots), max_loaded_candidates);
    for (int32_t i = 0; i < max_loaded_candidates; ++i) {
        EXPECT_TRUE(cands[i].loaded);
        EXPECT_EQ(cands[i].index, i);
        EXPECT_EQ(cands[i].kind, kind_single);
        EXPECT_EQ(cands[i].rows, 21);
        EXPECT_EQ(cands[i].image_box[0], 2 + 14 * i);
    }
    EXPECT_FALSE(cands[3].blocks[0].computed());
    EXPECT_FALSE(cands[12].loaded);
}

// Candidates with boxes of the given widths and a height of 40.
void boxes_of_widths(char_candidate *c, const int32_t *widths, int32_t n) {
    for (int32_t i = 0; i < n; ++i) test::load_picture(c[i], test::bar(40, widths[i]), i);
}

TEST(GroupWidths, NarrowGroupMeanWidthAndWideBlobs) {
    struct group_case {
        float angle;
        int32_t widths[7];
        int32_t n;
        int32_t w;
        int32_t wide_index;  // candidate expected to turn merged, -1 none
        int32_t expected_count;
    };
    const group_case cases[] = {
        {0.0f, {20, 21, 20, 22, 9, 21, 28}, 7, 21, 6, 1},   // T = 21 + 7 = 28
        {0.0f, {20, 21, 20, 22, 9, 21, 27}, 7, 21, -1, 0},  // 27 < 28
        {0.5f, {20, 21, 20, 22, 9, 21, 70}, 7, 21, 6, 3},   // T = 21 + 14 = 35
        // The size of the tilt counts, not its sign (a signed rule would
        // give T = 28 for every negative tilt).
        {-0.5f, {20, 21, 20, 22, 9, 21, 34}, 7, 21, -1, 0},  // T = 35
        {-0.5f, {20, 21, 20, 22, 9, 21, 35}, 7, 21, 6, 1},
        {-1.5f, {20, 21, 20, 22, 9, 21, 41}, 7, 21, -1, 0},  // beyond 1 radian: T = 21 + 21 = 42
        {1.5f, {20, 21, 20, 22, 9, 21, 42}, 7, 21, 6, 2},
    };
    for (const group_case &gc : cases) {
        auto cands = std::make_unique<char_candidate[]>(char_candidate_slots);
        boxes_of_widths(cands.get(), gc.widths, gc.n);
        char_processor p;
        p.angle = gc.angle;
        p.group_widths(cands.get(), gc.n);
        EXPECT_EQ(p.mean_char_height, 40);
        EXPECT_EQ(p.mean_char_width, gc.w);
        EXPECT_EQ(cands[4].blocks[0].outcome, narrow_outcome) << "the 9-pixel group is narrow";
        EXPECT_EQ(cands[0].blocks[0].outcome, 0);
        for (int32_t i = 0; i < gc.n; ++i) {
            const bool wide = i == gc.wide_index;
            EXPECT_EQ(cands[i].kind, wide ? kind_merged : kind_single) << "angle " << gc.angle << " i " << i;
            if (wide) {
                EXPECT_EQ(cands[i].expected_count, gc.expected_count);
            }
        }
    }
}

TEST(GroupWidths, NoBoxesMeansNoRelabelling) {
    auto cands = std::make_unique<char_candidate[]>(char_candidate_slots);
    for (int32_t i = 0; i < 3; ++i) cands[i].kind = kind_single;  // boxes unset (-1)
    char_processor p;
    p.group_widths(cands.get(), 3);
    EXPECT_EQ(p.mean_char_width, 0);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(cands[i].kind, kind_single);
}

TEST(MeanAspect, TakesComputedAnglesAndLeavesNarrowOnesOutOfTheWidth) {
    auto cands = std::make_unique<char_candidate[]>(char_candidate_slots);
    const int32_t widths[3] = {20, 10, 30};
    boxes_of_widths(cands.get(), widths, 3);
    char_processor p;
    EXPECT_FLOAT_EQ(p.mean_aspect(cands.get(), 3), default_mean_aspect);  // no angle computed
    cands[0].blocks[0].angle = 90.0f;
    cands[1].blocks[0].angle = 90.0f;
    cands[1].blocks[0].outcome = narrow_outcome;
    EXPECT_FLOAT_EQ(p.mean_aspect(cands.get(), 3), 20.0f / 40.0f);
    EXPECT_FLOAT_EQ(p.mean_aspect_value, 0.5f);
}

// ---- tilt ----

TEST(EstimateSlant, ShearOnlyForSmallUprightCharactersOnATiltedPlate) {
    struct slant_case {
        int32_t mean_height;
        float tilt;
        bool shear;
    };
    const slant_case cases[] = {
        {20, 0.15f, true},   // upright strokes, |tilt| > 0.1
        {20, 0.05f, false},  // tilt too small
        {25, 0.1f, false},   // 25 >= 22 and |tilt| < 0.17: no look at all
        {28, 0.2f, true},    // up to 30 while the plate is tilted
        {31, 0.2f, false},
    };
    for (const slant_case &sc : cases) {
        auto cands = std::make_unique<char_candidate[]>(char_candidate_slots);
        char_processor p;
        p.angle = sc.tilt;
        p.mean_char_height = sc.mean_height;
        for (int32_t i = 0; i < 3; ++i) {
            test::load_picture(cands[i],
                               {"##....##", "##....##", "##....##", "##....##", "##....##", "########",
                                "##....##", "##....##", "##....##", "##....##", "##....##", "##....##",
                                "##....##", "##....##", "##....##", "##....##", "##....##", "##....##"},
                               i);
            cands[i].tilt = sc.tilt;
        }
        EXPECT_EQ(p.estimate_slant(cands.get(), 3), sc.shear) << sc.mean_height << " " << sc.tilt;
        EXPECT_EQ(p.plate_left.count, 0);
    }
}

TEST(ShearVertically, ColumnsMoveByTheTiltAcrossTheWidth) {
    struct shear_case {
        float angle;
        int32_t rows;       // rows after the shear
        int32_t left_row;   // row of the left column's ink
        int32_t right_row;  // row of the right column's ink
    };
    const shear_case cases[] = {
        {0.05f, 1, 0, 0},  // tan(0.05) x 10 = 0.5 < 1: unchanged
        {0.2f, 3, 2, 0},   // left column down 2, right column 0
        {-0.2f, 3, 0, 2},  // the other way: left column up 2
    };
    for (const shear_case &sc : cases) {
        char_candidate c;
        test::load_picture(c, {"##########"});
        char_processor p;
        p.angle = sc.angle;
        p.shear_vertically(c);
        EXPECT_EQ(c.rows, sc.rows) << sc.angle;
        EXPECT_EQ(c.region.y1, sc.rows - 1);
        EXPECT_TRUE(c.is_ink(0, sc.left_row)) << sc.angle;
        EXPECT_TRUE(c.is_ink(9, sc.right_row)) << sc.angle;
    }
}

TEST(ShearVertically, SteepTiltOfAWideBlobStaysInsideItsScratch) {
    char_candidate c;
    test::load_picture(c, test::bar(60, 150));
    c.kind = kind_merged;
    char_processor p;
    p.angle = -1.3f;  // 150 x tan(1.3) = 540 rows of shift, far above (H + H/2) / 2
    p.shear_vertically(c);
    EXPECT_GT(c.rows, 500);
    EXPECT_TRUE(c.is_ink(149, c.rows - 1));
    EXPECT_TRUE(c.is_ink(0, 0));
}

TEST(Rotation, OnlyWhenTheTiltMovesTheCharacterByAPixel) {
    struct rotate_case {
        int32_t kind;
        int32_t height;
        float angle;
        float tilt;
        bool matters;
    };
    const rotate_case cases[] = {
        {kind_single, 20, 0.04f, 0.0f, false},   // |sin(0.04)| x 20 = 0.8 < 1
        {kind_single, 20, 0.06f, 0.0f, true},    // 1.2 >= 1
        {kind_single, 200, 0.02f, 0.0f, false},  // 4 < 5 (d capped at 5)
        {kind_merged, 40, 0.1f, 0.1f, false},    // a blob on a level plate
        {kind_merged, 40, 0.3f, 0.3f, true},
    };
    for (const rotate_case &rc : cases) {
        char_candidate c;
        test::load_picture(c, test::bar(rc.height, 4));
        c.kind = rc.kind;
        c.tilt = rc.tilt;
        char_processor p;
        p.angle = rc.angle;
        EXPECT_EQ(p.rotation_matters(c), rc.matters) << rc.height << " " << rc.angle;
    }
}

TEST(Rotation, RotatedBarLeansAndKeepsItsInk) {
    char_candidate c;
    test::load_picture(c, test::bar(30, 4));
    char_processor p;
    p.angle = 0.3f;
    p.rotate_candidate(c);
    EXPECT_EQ(c.region.x0, 0);
    EXPECT_EQ(c.region.y0, 0);
    EXPECT_GT(c.cols, 10);  // 30 x sin(0.3) = 8.9 columns of lean plus the width
    EXPECT_LE(c.rows, 31);
    int32_t ink = 0;
    for (int32_t y = 0; y < c.rows; ++y)
        for (int32_t x = 0; x < c.cols; ++x) ink += c.is_ink(x, y) ? 1 : 0;
    EXPECT_NEAR(ink, 120, 20);
    // The top of the bar moved to one side, the bottom to the other.
    int32_t top_x = -1, bottom_x = -1;
    for (int32_t x = 0; x < c.cols; ++x) {
        if (top_x < 0 && c.is_ink(x, 0)) top_x = x;
        if (bottom_x < 0 && c.is_ink(x, c.rows - 1)) bottom_x = x;
    }
    EXPECT_GT(std::abs(top_x - bottom_x), 5);
}

TEST(Rotation, BlobsStayUnrotatedOnALevelPlate) {
    auto cands = std::make_unique<char_candidate[]>(char_candidate_slots);
    test::load_picture(cands[0], test::bar(40, 60));
    cands[0].kind = kind_merged;
    cands[0].tilt = 0.1f;
    char_processor p;
    p.angle = 0.1f;
    p.rotate_candidates(cands.get(), 1);
    p.deskew_candidates(cands.get(), 1);  // image box 40 rows < 50: not sheared either
    EXPECT_EQ(cands[0].rows, 40);
    EXPECT_EQ(cands[0].cols, 60);
}

}  // namespace
}  // namespace anpr
