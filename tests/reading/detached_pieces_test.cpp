// Detached character pieces: search, merge rules and the refit of the line
// the merges moved, on crops drawn in the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "imgproc/numeric_helpers.h"
#include "pass1_support.h"
#include "reading/detached_pieces.h"

using namespace anpr;
using pass1_fixtures::plate_fixture;

namespace {

TEST(DetachedPieces, SearchLimitsFollowTheMeanHeight) {
    struct Case {
        float H;
        int tol, s, d;
    };
    const Case cases[] = {{30, 2, 2, 3}, {14, 1, 0, 1}, {49, 3, 3, 4}, {90, 3, 6, 7}, {5, 1, 0, 1}};
    for (const Case &c : cases) {
        const piece_limits p = piece_search_limits(c.H);
        EXPECT_EQ(p.tol, c.tol) << c.H;
        EXPECT_EQ(p.s, c.s) << c.H;
        EXPECT_EQ(p.d, c.d) << c.H;
    }
}

// Six rings 20 wide on rows 30..79 between a slightly tilted top line (row
// 29 under the rings) and a level bottom line at row 79.  Ring `cut_top`
// has its top bar detached (bar on rows 29..30, body from row 32); ring
// `cut_bottom` its foot (body to row 76, foot on rows 78..79).  The mean
// height is 50: tol 3, d 4.
struct cut_plate {
    plate_fixture f{320, 110, 5, 310, 15, 95, 29, 79};
    static constexpr int pitch = 45;
    static int x_of(int i) { return 20 + pitch * i; }

    explicit cut_plate(int cut_top, int cut_bottom = -1) {
        for (int i = 0; i < 6; ++i) {
            const int x0 = x_of(i), x1 = x0 + 19;
            const int top = i == cut_top ? 32 : 30;
            const int bottom = i == cut_bottom ? 76 : 79;
            f.rect(x0, top, x1, top + 3);
            f.rect(x0, top, x0 + 3, bottom);
            f.rect(x1 - 3, top, x1, bottom);
            f.rect(x0, bottom - 3, x1, bottom);
            if (i == cut_top) f.rect(x0 + 2, 29, x1 - 2, 30);
            if (i == cut_bottom) f.rect(x0 + 2, 78, x1 - 2, 79);
        }
        f.slot.top_lines[0] = {true, 0.004f, 29.0f};
        f.slot.bottom_lines[0] = {true, cut_bottom >= 0 ? -0.002f : 0.0f, 79.4f};
        f.stats(20.0f, 50.0f, 25.0f, 300.0f);
        f.label();
        plate_recognizer &r = *f.reader;
        r.char_count = 0;
        for (int i = 0; i < 6; ++i) {
            char_loc c = f.position_of(x_of(i), 50);
            c.confidence = 100;
            c.accepted_pixels = f.reader->labels.regions[c.region_index].pixel_count;
            r.chars[static_cast<size_t>(r.char_count++)] = c;
        }
    }
    int piece_region(int i = 2, bool below = false) const {
        return f.region_at(x_of(i) + 10, below ? 79 : 29);
    }
};

TEST(DetachedPieces, PieceAboveIsMergedAndTheTopLineRefitted) {
    free_thread_rng();
    cut_plate p(2);
    const int piece = p.piece_region();
    ASSERT_GE(piece, 0);
    EXPECT_EQ(p.f.reader->labels.regions[piece].class_code, 3);  // a bar: "other"
    EXPECT_EQ(refit_plate_lines(*p.f.reader), 1);
    const char_loc &c = p.f.reader->chars[2];
    EXPECT_EQ(c.y_min, 29);
    EXPECT_EQ(c.kind, char_loc_outreaching);
    EXPECT_EQ(c.confidence, 95);
    ASSERT_EQ(c.attached.size(), 1u);
    EXPECT_EQ(c.attached[0], piece);
    // The tops now lie on rows 29..30: the refit is level, more parallel to
    // the bottom line than the tilted line it replaces.
    const plate_line &t = p.f.slot.top_lines[0];
    EXPECT_TRUE(t.fitted);
    EXPECT_LT(std::fabs(t.slope), 0.004f);
    EXPECT_NEAR(t.intercept, 30.0f, 1.0f);
    for (int i = 0; i < 6; ++i)
        if (i != 2) {
            EXPECT_TRUE(p.f.reader->chars[i].attached.empty()) << i;
        }
}

TEST(DetachedPieces, RefusedPiecesLeaveEverythingAsItWas) {
    struct Case {
        const char *what;
        int piece_class;
        int accepted;  // the position's accepted pixels, -1 as drawn
        int kind;      // the position's kind
    };
    const Case cases[] = {
        {"wide-region class", 1, -1, char_loc_single},
        {"piece larger than the character's ink", 3, 10, char_loc_single},
        {"position already outreaching", 3, -1, char_loc_outreaching},
        {"position already assembled", 3, -1, char_loc_assembled},
    };
    for (const Case &k : cases) {
        free_thread_rng();
        cut_plate p(2);
        const int piece = p.piece_region();
        ASSERT_GE(piece, 0);
        p.f.reader->labels.regions[piece].class_code = k.piece_class;
        char_loc &c = p.f.reader->chars[2];
        if (k.accepted >= 0) c.accepted_pixels = k.accepted;
        c.kind = k.kind;
        const plate_line before = p.f.slot.top_lines[0];
        EXPECT_EQ(refit_plate_lines(*p.f.reader), 0) << k.what;
        EXPECT_EQ(c.y_min, 32) << k.what;
        EXPECT_EQ(c.kind, k.kind) << k.what;
        EXPECT_TRUE(c.attached.empty()) << k.what;
        EXPECT_EQ(p.f.slot.top_lines[0].slope, before.slope) << k.what;
    }
}

TEST(DetachedPieces, PiecesOnBothSidesRefitNoLine) {
    free_thread_rng();
    cut_plate p(2, 4);
    ASSERT_GE(p.piece_region(4, true), 0);
    const plate_line top = p.f.slot.top_lines[0], bottom = p.f.slot.bottom_lines[0];
    EXPECT_EQ(refit_plate_lines(*p.f.reader), 2);
    EXPECT_EQ(p.f.reader->chars[2].y_min, 29);
    EXPECT_EQ(p.f.reader->chars[4].y_max, 79);
    EXPECT_EQ(p.f.slot.top_lines[0].slope, top.slope);
    EXPECT_EQ(p.f.slot.bottom_lines[0].slope, bottom.slope);
}

TEST(DetachedPieces, AFailedRefitKeepsTheLine) {
    // The merge moves one top, but the other tops are scattered (their
    // positions are not searched, their points still count): no line holds
    // 90 % of them, and the slot keeps the line it had.
    free_thread_rng();
    cut_plate p(2);
    plate_recognizer &r = *p.f.reader;
    const int scatter[6] = {44, 38, 0, 50, 30, 56};
    p.f.slot.top_lines[0] = {true, 0.08f, 19.5f};  // steep: the failed fit runs "more parallel"
    for (int i : {0, 1, 3, 5}) {
        r.chars[static_cast<size_t>(i)].kind = char_loc_outreaching;
        r.labels.regions[r.chars[static_cast<size_t>(i)].region_index].topmost.y = scatter[i];
    }
    const plate_line before = p.f.slot.top_lines[0];
    EXPECT_EQ(refit_plate_lines(r), 1);
    EXPECT_EQ(r.chars[2].y_min, 29);
    EXPECT_TRUE(p.f.slot.top_lines[0].fitted);
    EXPECT_EQ(p.f.slot.top_lines[0].slope, before.slope);
    EXPECT_EQ(p.f.slot.top_lines[0].intercept, before.intercept);
}

TEST(DetachedPieces, TooManyOrNoPositionsChangeNothing) {
    for (int n : {0, 13}) {
        cut_plate p(2);
        plate_recognizer &r = *p.f.reader;
        for (int i = 6; i < 13; ++i) r.chars[static_cast<size_t>(i)] = r.chars[static_cast<size_t>(i % 6)];
        r.char_count = n;
        EXPECT_EQ(refit_plate_lines(r), 0) << n;
        EXPECT_EQ(r.chars[2].y_min, 32) << n;
        EXPECT_TRUE(r.chars[2].attached.empty()) << n;
        EXPECT_EQ(p.f.slot.top_lines[0].slope, 0.004f) << n;
    }
}

TEST(DetachedPieces, SameInputSameLinesAfterAGeneratorRestart) {
    float slopes[2], intercepts[2];
    for (int run = 0; run < 2; ++run) {
        free_thread_rng();
        cut_plate p(2);
        refit_plate_lines(*p.f.reader);
        slopes[run] = p.f.slot.top_lines[0].slope;
        intercepts[run] = p.f.slot.top_lines[0].intercept;
    }
    EXPECT_EQ(slopes[0], slopes[1]);
    EXPECT_EQ(intercepts[0], intercepts[1]);
}

}  // namespace
