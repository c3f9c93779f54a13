// Tests of the plate-wide stroke-angle agreement and the horizontal shear.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "char_fixture_support.h"
#include "ocr/char_processor.h"

namespace anpr {
namespace {

TEST(PickConsistentAngle, Table) {
    struct pick_case {
        float a, e;
        bool flag;
        float out;
    };
    const pick_case cases[] = {
        {80.0f, 90.0f, true, 90.0f},   // 10 > 7.75 but <= 12.5
        {85.0f, 90.0f, true, 85.0f},   // within 7.75 with the flag
        {85.0f, 90.0f, false, 90.0f},  // without the flag the expected angle
        {70.0f, 90.0f, true, not_computed_angle},
        {not_computed_angle, 90.0f, true, 90.0f},
        {85.0f, not_computed_angle, true, not_computed_angle},
    };
    for (const pick_case &c : cases) EXPECT_FLOAT_EQ(pick_consistent_angle(c.a, c.e, c.flag), c.out) << c.a;
}

TEST(ShearHorizontally, UprightsLeaningStrokesWithinItsMargin) {
    struct shear_case {
        const char *name;
        int32_t stroke, shift;
        float angle;
        bool sheared;
    };
    const float lean = static_cast<float>(-std::atan(29.0 / 6.0) * 180.0 / 3.14159265358979);
    const shear_case cases[] = {
        {"leaning bar", 4, 6, lean, true},
        {"90.4: no shear", 4, 6, 90.4f, false},
        {"not computed", 4, 6, not_computed_angle, false},
        {"a shear needing more room than half its width", 4, 0, -30.0f, false},
    };
    for (const shear_case &sc : cases) {
        char_candidate c;
        test::load_picture(c, test::leaning_bar(30, sc.stroke, sc.shift));
        c.blocks[0].angle = sc.angle;
        const int32_t cols = c.cols;
        char_processor p;
        p.shear_horizontally(c);
        if (!sc.sheared) {
            EXPECT_EQ(c.cols, cols) << sc.name;
            continue;
        }
        // Upright: every row starts at about the same column.
        int32_t lo = 1000, hi = -1;
        for (int32_t y = 0; y < c.rows; ++y)
            for (int32_t x = 0; x < c.cols; ++x)
                if (c.is_ink(x, y)) {
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                    break;
                }
        EXPECT_LE(hi - lo, 1) << sc.name;
        EXPECT_LE(c.cols, sc.stroke + 1) << sc.name;
        EXPECT_EQ(c.region.x1, c.cols - 1);
    }
}

TEST(VoteStrokeAngles, FarCandidatesTakeTheConsensus) {
    // Mean height 30: tolerance 2.5 + 14 x 5/24 = 5.42.  Three votes at 80,
    // one at 88 (within 10, so it votes) and candidate 4's block 2 at 81
    // (swapped into its block 1): consensus 409 / 5 = 81.8.  80 lies within
    // the tolerance and stays; 88 does not and takes the consensus.
    auto cands = std::make_unique<char_candidate[]>(char_candidate_slots);
    const float angles[5] = {80.0f, 80.0f, 88.0f, 80.0f, 80.0f};
    for (int32_t i = 0; i < 5; ++i) {
        test::load_picture(cands[i], test::bar(30, 4), i);
        cands[i].blocks[0].angle = angles[i];
    }
    cands[4].blocks[0].angle = not_computed_angle;  // no angle: takes the consensus
    cands[4].blocks[1].angle = 81.0f;
    char_processor p;
    p.mean_char_height = 30;
    ASSERT_TRUE(p.vote_stroke_angles(cands.get(), 5));
    EXPECT_NEAR(p.consensus_angle, 81.8f, 0.01f);
    EXPECT_FLOAT_EQ(cands[4].blocks[0].angle, 81.0f);
    EXPECT_FLOAT_EQ(cands[0].blocks[0].angle, 80.0f);
    EXPECT_NEAR(cands[2].blocks[0].angle, p.consensus_angle, 1e-4);
}

TEST(VoteStrokeAngles, UncomputedAnglesNeverVote) {
    auto cands = std::make_unique<char_candidate[]>(char_candidate_slots);
    for (int32_t i = 0; i < 3; ++i) test::load_picture(cands[i], test::bar(30, 4), i);
    char_processor p;
    p.mean_char_height = 30;
    EXPECT_FALSE(p.vote_stroke_angles(cands.get(), 3));
    for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(cands[i].blocks[0].computed());
}

TEST(FitStrokeAngles, InlierBlockIsSwappedIntoBlockOne) {
    // Angles grow with the position: 80, 82, 84, 86; candidate 2's block 1
    // is far off (60) while its block 2 lies on the line.
    auto cands = std::make_unique<char_candidate[]>(char_candidate_slots);
    const float first[4] = {80.0f, 82.0f, 60.0f, 86.0f};
    for (int32_t i = 0; i < 4; ++i) {
        test::load_picture(cands[i], test::bar(30, 4), i, 100 * i, 0);
        cands[i].blocks[0].angle = first[i];
    }
    cands[2].blocks[1].angle = 84.0f;
    char_processor p;
    p.mean_char_height = 30;
    p.fit_stroke_angles(cands.get(), 4);
    EXPECT_FLOAT_EQ(cands[2].blocks[0].angle, 84.0f);
    EXPECT_FLOAT_EQ(cands[2].blocks[1].angle, 60.0f);
    EXPECT_FLOAT_EQ(cands[0].blocks[0].angle, 80.0f);
    // 20 tenths of a degree per 100 columns.
    EXPECT_NEAR(std::tan(p.consensus_angle * 3.14159265f / 180.0f), 0.2f, 0.01f);
}

TEST(CorrectSlant, SmallCharactersFollowThePlateSideAngle) {
    auto cands = std::make_unique<char_candidate[]>(char_candidate_slots);
    char_processor p;
    p.mean_char_height = 14;
    for (int32_t i = 0; i < 3; ++i) {
        test::load_picture(cands[i], test::bar(14, 5), i, 10 * i, 0);
        p.fit_side_lines(cands[i]);  // upright sides feed the plate stacks
    }
    cands[0].blocks[0].angle = 88.0f;   // within 5 of the side angle: kept
    cands[1].blocks[0].angle = 70.0f;   // too far: the side angle
    cands[2].blocks[3].angle = -89.0f;  // the moments angle is close: chosen
    p.correct_slant(cands.get(), 3);
    EXPECT_FLOAT_EQ(cands[0].blocks[0].angle, 88.0f);
    EXPECT_NEAR(cands[1].blocks[0].angle, 90.0f, 0.01f);
    EXPECT_FLOAT_EQ(cands[2].blocks[0].angle, -89.0f);
}

TEST(CorrectSlant, NoPlateSideAngleLeavesSmallCharactersUnsheared) {
    // No side line fed the plate stacks, so there is no side angle: every
    // small character's block-1 angle becomes not computed and none is
    // sheared, whatever it measured.
    struct measured {
        const char *name;
        float block1, block4;
    };
    const measured cases[] = {
        {"leaning block 1", 70.0f, not_computed_angle},
        {"moments angle only", not_computed_angle, -80.0f},
        {"both", 75.0f, 78.0f},
        {"none", not_computed_angle, not_computed_angle},
    };
    const int32_t n = static_cast<int32_t>(sizeof cases / sizeof cases[0]);
    auto cands = std::make_unique<char_candidate[]>(char_candidate_slots);
    for (int32_t i = 0; i < n; ++i) {
        test::load_picture(cands[i], test::bar(14, 5), i);
        cands[i].blocks[0].angle = cases[i].block1;
        cands[i].blocks[3].angle = cases[i].block4;
    }
    char_processor p;
    p.mean_char_height = 14;
    p.correct_slant(cands.get(), n);
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_FALSE(cands[i].blocks[0].computed()) << cases[i].name;
        EXPECT_EQ(cands[i].cols, 5) << cases[i].name;
        EXPECT_TRUE(cands[i].is_ink(0, 0) && cands[i].is_ink(0, 13))
            << cases[i].name << ": the bar stays upright";
    }
}

}  // namespace
}  // namespace anpr
