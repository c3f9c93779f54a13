// Reading small plates enlarged: which candidates are enlarged, the enlarged
// neighbourhood, and the way back of a plate read there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "reading/candidate_zoom.h"

using namespace anpr;

namespace {

TEST(CandidateZoom, OnlySmallMeasuredCharactersAreEnlarged) {
    const struct {
        int32_t height;
        bool wanted;
    } cases[] = {{-1, false},
                 {0, false},
                 {1, true},
                 {10, true},
                 {zoom_below_height - 1, true},
                 {zoom_below_height, false},
                 {60, false}};
    for (const auto &c : cases) EXPECT_EQ(zoom_wanted(c.height), c.wanted) << c.height;
}

void make_photo(anpr_session &s, int32_t w, int32_t h) {
    s.width = w;
    s.height = h;
    s.pixels.assign(static_cast<size_t>(w) * h, 200);
}

region_subset candidate(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    region_subset c;
    region_item it;
    it.x0 = x0 + 2;
    it.x1 = x0 + 5;
    it.y0 = y0 + 1;
    it.y1 = y1 - 1;
    it.pixel_count = 10;
    c.append(it);
    c.x_min = x0;
    c.x_max = x1;
    c.y_min = y0;
    c.y_max = y1;
    c.type = candidate_one_line;
    c.level_percent = 150;
    c.hint_threshold = 17;
    mean_height(c);
    return c;
}

TEST(CandidateZoom, EnlargesTheNeighbourhoodWithItsCandidate) {
    // Candidate 20..60 x 10..21 with items 10 px high: margin 10, so the
    // neighbourhood is 10..70 x 0..31 (clipped at the top).
    anpr_session photo;
    make_photo(photo, 100, 50);
    photo.pixels[static_cast<size_t>(15) * 100 + 30] = 0;  // one dark pixel
    const region_subset c = candidate(20, 60, 10, 21);
    anpr_session z;
    region_subset e;
    zoom_frame f;
    ASSERT_TRUE(zoom_candidate(photo, c, z, e, f));
    EXPECT_EQ(f.x0, 10);
    EXPECT_EQ(f.y0, 0);
    EXPECT_EQ(f.factor, zoom_factor);
    EXPECT_EQ(z.width, 61 * zoom_factor);
    EXPECT_EQ(z.height, 32 * zoom_factor);
    EXPECT_EQ(z.candidates.count, 0);
    EXPECT_EQ(e.x_min, 10 * zoom_factor);
    EXPECT_EQ(e.x_max, 51 * zoom_factor - 1);
    EXPECT_EQ(e.items[0].y1 - e.items[0].y0 + 1, 10 * zoom_factor);
    EXPECT_EQ(e.items[0].pixel_count, 10 * zoom_factor * zoom_factor);
    EXPECT_EQ(e.level_percent, 150);
    EXPECT_EQ(e.hint_threshold, 17);
    // The dark pixel (photo 30, 15) covers its block of the copy and fades
    // beside it.
    EXPECT_LT(z.pixels[static_cast<size_t>(30) * z.width + 40], 100);
    EXPECT_EQ(z.pixels[static_cast<size_t>(30) * z.width + 50], 200);
}

// The copy of a photo whose columns left of `edge` are `left` and the rest
// `right` (rows alike), enlarged around a candidate in its middle.
anpr_session enlarged_step(int32_t edge, uint16_t left, uint16_t right) {
    anpr_session photo;
    make_photo(photo, 40, 30);
    for (int32_t y = 0; y < photo.height; ++y)
        for (int32_t x = 0; x < photo.width; ++x)
            photo.pixels[static_cast<size_t>(y) * photo.width + x] = x < edge ? left : right;
    anpr_session z;
    region_subset e;
    zoom_frame f;
    EXPECT_TRUE(zoom_candidate(photo, candidate(0, 39, 10, 21), z, e, f));
    EXPECT_EQ(f.x0, 0);
    return z;
}

TEST(CandidateZoom, EnlargementKeepsFlatAreasAndSteepEdges) {
    // Flat areas stay their level (the weights sum to one, borders
    // included); an edge between photo columns 19 and 20 stays steep: the
    // two copy pixels beside it differ by more than half the step (a linear
    // copy makes exactly half), the copy never leaves 0..255 where the
    // interpolation overshoots, and it moves one way only across the edge.
    const struct {
        uint16_t left, right;
    } cases[] = {{200, 200}, {0, 0}, {255, 255}, {200, 40}, {255, 0}, {0, 255}, {90, 110}};
    for (const auto &c : cases) {
        const anpr_session z = enlarged_step(20, c.left, c.right);
        ASSERT_EQ(z.width, 40 * zoom_factor);
        const int32_t mid_row = z.height / 2;
        const uint16_t *row = z.pixels.data() + static_cast<size_t>(mid_row) * z.width;
        const int32_t step = c.right - c.left, edge = 20 * zoom_factor;
        EXPECT_EQ(row[0], c.left) << c.left << "->" << c.right;
        EXPECT_EQ(row[z.width - 1], c.right) << c.left << "->" << c.right;
        EXPECT_EQ(z.pixels[0], c.left) << c.left << "->" << c.right;
        EXPECT_EQ(std::count_if(z.pixels.begin(), z.pixels.end(), [](uint16_t v) { return v > 255; }), 0)
            << c.left << "->" << c.right;
        if (step == 0) {
            EXPECT_EQ(std::count(z.pixels.begin(), z.pixels.end(), c.left),
                      static_cast<long>(z.pixels.size()))
                << c.left;
            continue;
        }
        EXPECT_GT(2 * std::abs(row[edge] - row[edge - 1]), std::abs(step)) << c.left << "->" << c.right;
        for (int32_t x = edge - 1; x <= edge; ++x)
            EXPECT_GE((row[x + 1] - row[x]) * step, 0) << x << ": " << c.left << "->" << c.right;
    }
}

TEST(CandidateZoom, RefusesBoxesOutsideThePhoto) {
    anpr_session photo;
    make_photo(photo, 100, 50);
    anpr_session z;
    region_subset e;
    zoom_frame f;
    const region_subset cases[] = {candidate(120, 140, 10, 20), candidate(20, 60, 60, 70),
                                   candidate(60, 20, 10, 20)};
    for (const region_subset &c : cases)
        EXPECT_FALSE(zoom_candidate(photo, c, z, e, f)) << c.x_min << " " << c.y_min;
}

TEST(CandidateZoom, PlatesComeBackInPhotoCoordinates) {
    const zoom_frame f{30, 40, 2};
    plate_result z;
    z.x_min = 10;
    z.x_max = 81;
    z.y_min = 6;
    z.y_max = 31;
    z.char_height = 99;
    z.reading.char_count = 1;
    const int32_t box[4] = {20, 27, 8, 29};
    for (int k = 0; k < 4; ++k) z.reading.chars[0].box[k] = z.reading.chars[0].box2[k] = box[k];
    z.top_lines[0] = plate_line{true, 0.5f, 10.0f};  // copy y = 0.5 x + 10
    z.bottom_lines[0] = plate_line{true, vertical_line_slope, 50.0f};
    z.corners[0] = point_i32{20, 8};
    plate_result p;
    p.char_height = 9;
    unzoom_plate(z, f, p);
    EXPECT_EQ(p.x_min, 35);
    EXPECT_EQ(p.x_max, 70);
    EXPECT_EQ(p.y_min, 43);
    EXPECT_EQ(p.y_max, 55);
    EXPECT_EQ(p.char_height, 9);
    const int32_t back[4] = {40, 43, 44, 54};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(p.reading.chars[0].box[k], back[k]) << k;
        EXPECT_EQ(p.reading.chars[0].box2[k], back[k]) << k;
    }
    // Copy point (x, 0.5 x + 10) is photo (30 + x/2, 40 + x/4 + 5): the photo
    // line is y = 0.5 x + 30.
    EXPECT_FLOAT_EQ(p.top_lines[0].slope, 0.5f);
    EXPECT_FLOAT_EQ(p.top_lines[0].intercept, 30.0f);
    EXPECT_FLOAT_EQ(p.bottom_lines[0].intercept, 55.0f);  // x = 50 in the copy
    EXPECT_EQ(p.corners[0].x, 40);
    EXPECT_EQ(p.corners[0].y, 44);
    EXPECT_EQ(p.corners[1].x, -1);  // unset stays unset
}

}  // namespace
