// The points of the pass-2 fit, worked by hand for one shifted character.
//
// Four positions 16 pixels wide with gaps of 8 under a schema of four
// characters 80 units wide with gaps of 40 (440 units): the window is 88
// pixels, so k = 0.2 pixel per unit and the tolerance t = 88 x 0.2 / 4 / 3,
// under 2, is raised to 2.  Unshifted, each position's right edge U lies on
// its expected right edge K and scores 100.  The third position is moved
// right by d; the others stay.  Positions have no region (x 0.8) and a
// confidence of 100, so the score is 0.2 x the sum of the points.
#include <gtest/gtest.h>

#include <memory>

#include "fit_support.h"
#include "reading/plate_reader.h"
#include "reading/schema_fitting.h"

using namespace anpr;
using namespace fit_fixtures;

namespace {

TEST(Pass2FitPoints, OneShiftedCharacter) {
    struct Case {
        int d;
        float score;
        const char *why;
    };
    const Case cases[] = {
        {0, 80.0f, "all on their places: 4 x 100"},
        {4, 80.0f, "|U - K| = 4 = 2t: still full points, and the next position follows from U"},
        // |U - K| = 5: the centre lies strictly between the expected edges
        // (33), the left edge is 6 off (33 - 6) and the right 5 (33 - 5):
        // 88.  The next expectation starts from this U, so the fourth is 5
        // off on its right and 4 on its left: 33 + 29 + 28 = 90.
        {5, 75.6f, "just past 2t: 100 + 100 + 88 + 90"},
        // d = 7: 33 + 25 + 26 = 84, then 33 + 27 + 26 = 86.
        {7, 74.0f, "centre still before K: 100 + 100 + 84 + 86"},
        // d = 8: the centre I = 63 equals K, which is not strictly inside:
        // 0 + 24 + 25 = 49, and the next expectation starts from K, so the
        // fourth position is on its place again.
        {8, 69.8f, "centre on K: 100 + 100 + 49 + 100"},
        {20, 65.0f, "centre past K: 0 + 12 + 13 = 25"},
        {60, 49.0f, "far off: 0 + (33 - 61) + (33 - 60) = -55, not clamped"},
    };
    const plate_schema s = uniform_schema("W4", 4, 80, 40);
    const plate_schema_set set = set_of({s});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        auto r = std::make_unique<plate_recognizer>();
        r->schema_set = &set;
        for (int i = 0; i < 4; ++i) {
            const int x0 = 24 * i + (i == 2 ? c.d : 0);
            add_position(*r, x0, x0 + 15, 0, 29);
        }
        fit_plate_schemas_rotated(*r, 0.0f);
        const int32_t b = best_schema_match(*r);
        ASSERT_GE(b, 0);
        EXPECT_EQ(r->best[b].start[0], 0);
        EXPECT_NEAR(r->best[b].score, c.score, 1e-3f) << "d = " << c.d;
    }
}

}  // namespace
