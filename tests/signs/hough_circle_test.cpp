// The circle Hough transform on rings drawn in the tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "sign_support.h"
#include "signs/hough_circle.h"

using namespace anpr;
using sign_test::picture16;

namespace {

constexpr uint16_t ink = 0;
constexpr uint16_t paper = 255;

void set_job(hough_circle &h, const picture16 &p, int32_t rmin, int32_t rmax, uint16_t lo, uint16_t hi,
             bool edge, int32_t cx = -1, int32_t cy = -1) {
    h.pixels = p.px.data();
    h.height = p.height;
    h.width = p.width;
    h.min_radius = rmin;
    h.max_radius = rmax;
    h.band_low = lo;
    h.band_high = hi;
    h.edge_only = edge;
    h.centre_x = cx;
    h.centre_y = cy;
}

TEST(HoughTemplates, OneAngleCountForEveryRadiusNoRepeatsNoClosure) {
    hough_circle h;
    h.min_radius = 5;
    h.max_radius = 12;
    ASSERT_EQ(h.build_templates(), 8);
    for (const circle_template &t : h.templates) {
        ASSERT_GT(t.point_count, 0);
        EXPECT_LE(t.point_count, 40) << t.radius;  // n = 8 * rmin at every radius
        for (int i = 0; i < t.point_count; ++i) {
            const int j = (i + 1) % t.point_count;
            EXPECT_FALSE(t.dx[i] == t.dx[j] && t.dy[i] == t.dy[j]) << t.radius << " point " << i;
            EXPECT_NEAR(std::hypot(t.dx[i], t.dy[i]), t.radius, 0.75) << t.radius;
        }
    }
    // The smallest ring is sampled at every pixel: 8 r angles give about 2 pi r points.
    EXPECT_GE(h.templates[0].point_count, 28);
}

struct ring_case {
    const char *name;
    double cx, cy, r;
    std::vector<std::pair<double, double>> gaps;
    bool centre_given;
    int32_t min_percent;
    bool found;
};

// Thin ink rings, the band being the ink itself.
TEST(HoughCircle, ThinRingsFoundAtTheirCentreAndRadius) {
    const ring_case cases[] = {
        {"full ring, centre given", 40, 35, 15, {}, true, 50, true},
        {"full ring, whole image", 40, 35, 15, {}, false, 50, true},
        {"ring with two 40-degree gaps", 41, 36, 14, {{10, 50}, {200, 240}}, true, 50, true},
        {"a quarter of a ring is too little", 40, 35, 15, {{90, 360}}, true, 50, false},
        {"a quarter of a ring with the share test off", 40, 35, 15, {{90, 360}}, true, 0, true},
    };
    for (const ring_case &c : cases) {
        SCOPED_TRACE(c.name);
        picture16 p(90, 80, paper);
        p.thin_ring(c.cx, c.cy, c.r, ink, c.gaps);
        hough_circle h;
        set_job(h, p, 12, 18, ink, ink, false, c.centre_given ? int32_t(c.cx) : -1,
                c.centre_given ? int32_t(c.cy) : -1);
        const int32_t n = h.detect(5, c.min_percent);
        if (!c.found) {
            EXPECT_EQ(n, 0);
            EXPECT_EQ(h.best, -1);
            continue;
        }
        ASSERT_GT(n, 0);
        ASSERT_GE(h.best, 0);
        const circle_maximum &m = h.maxima[h.best];
        EXPECT_EQ(m.x, int32_t(c.cx));
        EXPECT_EQ(m.y, int32_t(c.cy));
        EXPECT_EQ(m.radius, int32_t(c.r));
        if (c.gaps.empty()) {
            const circle_template &t = h.templates[m.radius - 12];
            EXPECT_GE(m.votes, uint32_t(t.point_count * 9 / 10));
            EXPECT_LE(m.votes, uint32_t(t.point_count));
        }
    }
}

// A thick ink ring on paper, as a binarised sign shows it; the edge band of
// the paper votes from both sides of the ink.
TEST(HoughCircle, EdgesOfAThickRingFindItsCentreWithinAPixel) {
    struct thick_case {
        double cx, cy, r_in, r_out;
        std::vector<std::pair<double, double>> gaps;
    } cases[] = {
        {60.0, 55.0, 26.0, 31.0, {}},
        {60.4, 54.6, 24.0, 28.0, {}},
        {61.0, 56.0, 26.0, 31.0, {{30, 75}, {250, 280}}},  // broken ring
    };
    for (const thick_case &c : cases) {
        picture16 p(120, 110, paper);
        p.thick_ring(c.cx, c.cy, c.r_in, c.r_out, ink, c.gaps);
        hough_circle h;
        // The expected centre is off by two pixels, as a digit box gives it.
        set_job(h, p, 20, 36, 254, 255, true, int32_t(c.cx) + 2, int32_t(c.cy) - 2);
        ASSERT_GT(h.detect(5, 50), 0) << c.cx;
        const circle_maximum &m = h.maxima[h.best];
        EXPECT_LE(std::abs(m.x - c.cx), 1.0) << c.cx;
        EXPECT_LE(std::abs(m.y - c.cy), 1.0) << c.cx;
        // One of the two edges of the ink: just inside or just outside it.
        EXPECT_TRUE(std::abs(m.radius - c.r_in) <= 2 || std::abs(m.radius - c.r_out) <= 2) << m.radius;
    }
}

TEST(HoughCircle, NothingInTheBandGivesNoMaxima) {
    picture16 p(40, 40, paper);
    p.thin_ring(20, 20, 8, ink);
    hough_circle h;
    set_job(h, p, 6, 10, 100, 200, false);
    EXPECT_EQ(h.detect(5, 0), 0);
    EXPECT_EQ(h.best, -1);
}

TEST(HoughCircle, EdgeTestCountsOnlyNeighboursInsideTheImage) {
    // All paper: pixels on the border have neighbours outside the image, but
    // those do not count, so no pixel is an edge.
    picture16 p(30, 30, paper);
    hough_circle h;
    set_job(h, p, 3, 4, 254, 255, true);
    EXPECT_EQ(h.detect(0, 0), 0);
    // Without the edge test every pixel votes.
    hough_circle all;
    set_job(all, p, 3, 4, 254, 255, false);
    EXPECT_GT(all.detect(0, 0), 0);
    // One ink pixel in the corner makes its three paper neighbours edges.
    p.at(0, 0) = ink;
    hough_circle corner;
    set_job(corner, p, 3, 3, 254, 255, true);
    ASSERT_GT(corner.detect(0, 0), 0);
    uint32_t total = 0;
    for (int64_t i = 0; i < corner.cell_count; ++i) total += corner.accumulator[i];
    int32_t inside = 0;  // template points of the three voters that land in the window
    for (auto [vx, vy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}})
        for (int i = 0; i < corner.templates[0].point_count; ++i) {
            const int x = vx + corner.templates[0].dx[i], y = vy + corner.templates[0].dy[i];
            if (x >= 0 && y >= 0 && x < 30 && y < 30) ++inside;
        }
    EXPECT_EQ(total, uint32_t(inside));
}

// Only the readable rectangle is read: the window is clipped to it, however
// it is set (the rectangle itself by default, a given window, the square
// round a centre), and what lies round it makes no edge of a pixel on its
// border, whatever it holds.  For each window the counters are those of a
// picture with paper all round.  A window that crosses one edge keeps its
// part inside; one wholly past an edge, of the picture or of the rectangle,
// leaves nothing to read and the job is refused.  (A window above the
// picture cannot be given: a negative top row means none.)
TEST(HoughCircle, OnlyTheReadableRectangleIsRead) {
    constexpr int32_t none = -1;
    const struct {
        const char *name;
        int32_t given[4];  // x0, x1, y0, y1; y0 < 0: none given
        int32_t cx, cy;    // -1: no centre
        int32_t want[4];   // the window as clipped; x0 = none: refused
    } windows[] = {
        {"no window", {-1, -1, -1, -1}, -1, -1, {10, 49, 8, 47}},
        {"a window over the whole picture", {0, 59, 0, 55}, -1, -1, {10, 49, 8, 47}},
        // The square 10..50 x 8..48 passes the rectangle right and below.
        {"the square round a centre", {-1, -1, -1, -1}, 30, 28, {10, 49, 8, 47}},
        {"across the picture's left edge", {-10, 40, 12, 44}, -1, -1, {10, 40, 12, 44}},
        {"across the rectangle's left edge", {4, 40, 12, 44}, -1, -1, {10, 40, 12, 44}},
        {"across the picture's right edge", {20, 80, 12, 44}, -1, -1, {20, 49, 12, 44}},
        {"across the rectangle's right edge", {20, 55, 12, 44}, -1, -1, {20, 49, 12, 44}},
        {"across the rectangle's top edge", {15, 45, 0, 40}, -1, -1, {15, 45, 8, 40}},
        {"across the picture's bottom edge", {15, 45, 16, 90}, -1, -1, {15, 45, 16, 47}},
        {"across the rectangle's bottom edge", {15, 45, 16, 52}, -1, -1, {15, 45, 16, 47}},
        {"left of the picture", {-30, -5, 12, 44}, -1, -1, {none}},
        {"right of the picture", {60, 90, 12, 44}, -1, -1, {none}},
        {"below the picture", {15, 45, 56, 80}, -1, -1, {none}},
        {"left of the rectangle", {0, 9, 12, 44}, -1, -1, {none}},
        {"right of the rectangle", {50, 59, 12, 44}, -1, -1, {none}},
        {"above the rectangle", {15, 45, 0, 7}, -1, -1, {none}},
        {"below the rectangle", {15, 45, 48, 55}, -1, -1, {none}},
    };
    const struct {
        const char *name;
        uint16_t value;
    } left_over[] = {{"paper", paper}, {"ink", ink}, {"another grey", 77}};
    for (const auto &w : windows) {
        std::vector<uint32_t> first;
        for (const auto &fill : left_over) {
            SCOPED_TRACE(std::string(w.name) + ", " + fill.name + " round the rectangle");
            picture16 p(60, 56, fill.value);
            p.fill_rect(10, 8, 49, 47, paper);
            p.thick_ring(30, 28, 15, 18, ink);
            hough_circle h;
            set_job(h, p, 14, 20, 254, 255, true, w.cx, w.cy);
            h.window_x0 = w.given[0];
            h.window_x1 = w.given[1];
            h.window_y0 = w.given[2];
            h.window_y1 = w.given[3];
            h.read_x0 = 10;
            h.read_x1 = 49;
            h.read_y0 = 8;
            h.read_y1 = 47;
            if (w.want[0] == none) {
                EXPECT_EQ(h.detect(5, 0), 0);
                EXPECT_EQ(h.cell_count, 0);
                EXPECT_EQ(h.best, -1);
                continue;
            }
            ASSERT_GT(h.detect(5, 50), 0);
            EXPECT_EQ(h.window_x0, w.want[0]);
            EXPECT_EQ(h.window_x1, w.want[1]);
            EXPECT_EQ(h.window_y0, w.want[2]);
            EXPECT_EQ(h.window_y1, w.want[3]);
            EXPECT_EQ(h.cell_count, int64_t{w.want[1] - w.want[0] + 1} * (w.want[3] - w.want[2] + 1) * 7);
            EXPECT_LE(std::abs(h.maxima[h.best].x - 30), 1);
            EXPECT_LE(std::abs(h.maxima[h.best].y - 28), 1);
            std::vector<uint32_t> counts(h.accumulator.get(), h.accumulator.get() + h.cell_count);
            if (first.empty())
                first = counts;
            else
                EXPECT_TRUE(counts == first);
        }
    }
}

TEST(HoughCircle, UnlimitedListKeepsMoreThanOneBlock) {
    // Scattered single pixels make many isolated vote peaks.
    picture16 p(200, 200, paper);
    for (int y = 10; y < 200; y += 23)
        for (int x = 10; x < 200; x += 23) p.at(x, y) = ink;
    hough_circle unlimited, large;
    set_job(unlimited, p, 3, 3, ink, ink, false);
    set_job(large, p, 3, 3, ink, ink, false);
    const int32_t n = unlimited.detect(0, 0);
    EXPECT_GT(n, hough_maxima_block);
    EXPECT_EQ(large.detect(100000, 0), n);
    EXPECT_EQ(unlimited.maximum_count, n);
    // A bounded list keeps that many.
    hough_circle three;
    set_job(three, p, 3, 3, ink, ink, false);
    EXPECT_EQ(three.detect(3, 0), 3);
}

TEST(HoughCircle, EqualVotesMakeTheLaterStoredMaximumBest) {
    struct tie_case {
        double ax, ay, bx, by;
    } cases[] = {{20, 25, 60, 25}, {30, 20, 30, 60}};
    for (const tie_case &c : cases) {
        picture16 p(85, 85, paper);
        p.thin_ring(c.ax, c.ay, 9, ink);
        p.thin_ring(c.bx, c.by, 9, ink);
        hough_circle h;
        set_job(h, p, 9, 9, ink, ink, false);
        ASSERT_GT(h.detect(0, 50), 1);
        EXPECT_EQ(h.maxima[h.best].x, int32_t(c.bx));
        EXPECT_EQ(h.maxima[h.best].y, int32_t(c.by));
        EXPECT_EQ(h.best, h.maximum_count - 1);
    }
}

TEST(HoughCircle, OneRadiusOnePlane) {
    picture16 p(50, 50, paper);
    p.thin_ring(25, 24, 10, ink);
    hough_circle h;
    set_job(h, p, 10, 10, ink, ink, false);
    ASSERT_GT(h.detect(5, 50), 0);
    EXPECT_EQ(h.plane_count, 1);
    EXPECT_EQ(h.template_count, 1);
    EXPECT_EQ(h.cell_count, 50 * 50);
    EXPECT_EQ(h.maxima[h.best].x, 25);
    EXPECT_EQ(h.maxima[h.best].y, 24);
    EXPECT_EQ(h.maxima[h.best].radius, 10);
    // With a centre the voters must lie at a distance of exactly 10: the
    // window is the square of side 21 around it.
    hough_circle centred;
    set_job(centred, p, 10, 10, ink, ink, false, 25, 24);
    centred.detect(5, 0);
    EXPECT_EQ(centred.acc_width, 21);
    EXPECT_EQ(centred.acc_height, 21);
}

TEST(HoughCircle, RadiusStepKeepsPlaneTemplateAndRadiusTogether) {
    picture16 p(60, 60, paper);
    p.thin_ring(30, 30, 12, ink);
    hough_circle h;
    set_job(h, p, 8, 15, ink, ink, false, 30, 30);
    h.radius_step = 2;  // radii 8, 10, 12, 14
    ASSERT_GT(h.detect(5, 50), 0);
    EXPECT_EQ(h.plane_count, 4);
    EXPECT_EQ(h.template_count, 4);
    EXPECT_EQ(h.templates[2].radius, 12);
    EXPECT_EQ(h.maxima[h.best].radius, 12);
    EXPECT_EQ(h.maxima[h.best].x, 30);
}

TEST(HoughCircle, WindowsAreClippedToTheImage) {
    picture16 p(40, 30, paper);
    p.thin_ring(8, 7, 6, ink);
    // A given window reaching far outside, and a centre near the corner.
    hough_circle given;
    set_job(given, p, 5, 7, ink, ink, false);
    given.window_x0 = -50;
    given.window_x1 = 500;
    given.window_y0 = 0;
    given.window_y1 = 400;
    ASSERT_GT(given.detect(5, 50), 0);
    EXPECT_EQ(given.acc_width, 40);
    EXPECT_EQ(given.acc_height, 30);
    EXPECT_EQ(given.maxima[given.best].x, 8);
    hough_circle corner;
    set_job(corner, p, 5, 7, ink, ink, false, 8, 7);
    ASSERT_GT(corner.detect(5, 50), 0);
    EXPECT_EQ(corner.window_x0, 1);
    EXPECT_EQ(corner.window_y0, 0);
    EXPECT_EQ(corner.maxima[corner.best].y, 7);
    // A window wholly outside the image finds nothing.
    hough_circle outside;
    set_job(outside, p, 5, 7, ink, ink, false);
    outside.window_x0 = 100;
    outside.window_x1 = 120;
    outside.window_y0 = 100;
    outside.window_y1 = 120;
    EXPECT_EQ(outside.detect(5, 0), 0);
}

TEST(HoughCircle, BadOrOversizedJobsFindNothingWithoutAllocating) {
    picture16 p(64, 64, paper);
    p.thin_ring(32, 32, 10, ink);
    struct bad_case {
        const char *name;
        int32_t rmin, rmax, cx, cy;
    } cases[] = {
        {"minimum radius 0", 0, 10, 32, 32},
        {"maximum below minimum", 10, 9, 32, 32},
        {"huge radius range", 1, 2000000000, 32, 32},
        {"huge minimum radius", 1500000000, 1500000001, -1, -1},
    };
    for (const bad_case &c : cases) {
        hough_circle h;
        set_job(h, p, c.rmin, c.rmax, ink, ink, false, c.cx, c.cy);
        EXPECT_EQ(h.detect(5, 0), 0) << c.name;
        EXPECT_EQ(h.best, -1) << c.name;
        EXPECT_EQ(h.accumulator, nullptr) << c.name;
    }
    hough_circle no_pixels;
    EXPECT_EQ(no_pixels.detect(5, 0), 0);
}

// The counters a job needs decide how far a sign's circle search is
// reduced, so they must be the window as clipped times the planes.
TEST(HoughCircle, JobCellsAreTheClippedWindowTimesThePlanes) {
    picture16 p(100, 80, paper);
    struct row {
        const char *name;
        int32_t rmin, rmax, cx, cy;
        int64_t want;
    } rows[] = {
        {"centre inside: square of 2 rmax + 1", 10, 20, 50, 40, int64_t{41} * 41 * 11},
        {"square clipped at the corner", 10, 20, 5, 5, int64_t{26} * 26 * 11},
        {"no centre: the whole image", 3, 3, -1, -1, int64_t{100} * 80},
        {"no radii", 0, 5, 50, 40, 0},
        {"past the cap", 1, 2000000000, 50, 40, INT64_MAX},
    };
    for (const row &r : rows) {
        hough_circle h;
        set_job(h, p, r.rmin, r.rmax, ink, ink, false, r.cx, r.cy);
        EXPECT_EQ(h.job_cells(), r.want) << r.name;
    }
}

TEST(HoughCircle, CostlyVoteIsRefused) {
    // 600 x 600 paper pixels voting on 16 radii of 512 points each is far
    // beyond the vote budget although the counters would fit.
    picture16 p(700, 700, paper);
    hough_circle h;
    set_job(h, p, 64, 79, 254, 255, false);
    h.window_x0 = 0;
    h.window_x1 = 599;
    h.window_y0 = 0;
    h.window_y1 = 599;
    EXPECT_EQ(h.detect(5, 0), 0);
    EXPECT_EQ(h.accumulator, nullptr);
}

TEST(HoughCircle, ReleaseFreesEverything) {
    picture16 p(40, 40, paper);
    p.thin_ring(20, 20, 8, ink);
    hough_circle h;
    set_job(h, p, 7, 9, ink, ink, false, 20, 20);
    ASSERT_GT(h.detect(5, 50), 0);
    h.release();
    EXPECT_EQ(h.accumulator, nullptr);
    EXPECT_TRUE(h.templates.empty());
    EXPECT_EQ(h.template_count, 0);
    EXPECT_EQ(h.maximum_count, 0);
}

}  // namespace
