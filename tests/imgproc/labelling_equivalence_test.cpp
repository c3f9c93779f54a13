// The fast labeller against the plain one (labelling_support: every cell
// visited in scan order, a last-in-first-out 8-connected fill that labels on
// push) over many random and structured pictures: noise, stripes, rings,
// one huge component, frames touching the edges, ink blobs on a background,
// a serpentine corridor, whole pictures and rectangles away from the
// origin.  Every region field, every cell, the region count and the items
// the classifier is shown must agree.  The large components that reach all
// four edges of the rectangle are those the labeller finishes by span
// fills, so most pictures have one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "imgproc/imgproc_status.h"
#include "imgproc/labelling.h"
#include "imgproc/labelling_support.h"

namespace anpr {
namespace {

using picture = test_picture;

picture blank(int rows, int cols, uint16_t v) {
    return picture{rows, cols, std::vector<uint16_t>(static_cast<size_t>(rows) * cols, v)};
}

// Each generator draws a picture of the given size from the generator.
using maker = std::function<picture(int rows, int cols, std::mt19937 &gen)>;

// Values 0 and 255 (and 128 with `levels` 3), `percent` of them 0.
picture noise(int rows, int cols, std::mt19937 &gen, int percent, int levels) {
    picture p = blank(rows, cols, 255);
    for (auto &v : p.px) {
        if (static_cast<int>(gen() % 100) < percent)
            v = 0;
        else if (levels > 2 && gen() % 2 == 0)
            v = 128;
    }
    return p;
}

// Stripes of random width, horizontal, vertical or diagonal, with a few
// gaps that join neighbouring stripes of one value.
picture stripes(int rows, int cols, std::mt19937 &gen) {
    picture p = blank(rows, cols, 255);
    const int kind = static_cast<int>(gen() % 3), period = 2 + static_cast<int>(gen() % 6);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const int t = kind == 0 ? y : kind == 1 ? x : x + y;
            if (t % period < period / 2 + 1) p.at(y, x) = 0;
        }
    for (int k = 0; k < (rows * cols) / 60; ++k) p.at(gen() % rows, gen() % cols) = 255;
    return p;
}

// Concentric square or diamond rings about a random centre.
picture rings(int rows, int cols, std::mt19937 &gen) {
    picture p = blank(rows, cols, 255);
    const int cy = static_cast<int>(gen() % rows), cx = static_cast<int>(gen() % cols);
    const bool diamond = gen() % 2 == 0;
    const int width = 1 + static_cast<int>(gen() % 3), period = width + 1 + static_cast<int>(gen() % 4);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const int d =
                diamond ? std::abs(y - cy) + std::abs(x - cx) : std::max(std::abs(y - cy), std::abs(x - cx));
            if (d % period < width) p.at(y, x) = 0;
        }
    return p;
}

// One component covering nearly everything: a few specks and short strokes.
picture huge(int rows, int cols, std::mt19937 &gen) {
    picture p = blank(rows, cols, 255);
    const int specks = 1 + static_cast<int>(gen() % 12);
    for (int k = 0; k < specks; ++k) {
        const int y = static_cast<int>(gen() % rows), x = static_cast<int>(gen() % cols);
        const int length = static_cast<int>(gen() % 9);
        for (int j = 0; j <= length && x + j < cols; ++j) p.at(y, x + j) = 0;
    }
    return p;
}

// Ink blobs (filled and hollow boxes, strokes) on a background, as a
// background-subtracted photo looks: the background winds between them.
picture blobs(int rows, int cols, std::mt19937 &gen) {
    picture p = blank(rows, cols, 255);
    const int count = 3 + static_cast<int>(gen() % 40);
    for (int k = 0; k < count; ++k) {
        const int y0 = static_cast<int>(gen() % rows), x0 = static_cast<int>(gen() % cols);
        const int h = 1 + static_cast<int>(gen() % std::max(2, rows / 3));
        const int w = 1 + static_cast<int>(gen() % std::max(2, cols / 3));
        const bool hollow = gen() % 2 == 0;
        for (int y = y0; y < std::min(rows, y0 + h); ++y)
            for (int x = x0; x < std::min(cols, x0 + w); ++x)
                if (!hollow || y == y0 || x == x0 || y == y0 + h - 1 || x == x0 + w - 1) p.at(y, x) = 0;
    }
    for (int k = 0; k < (rows * cols) / 40; ++k) p.at(gen() % rows, gen() % cols) = 0;
    return p;
}

// Frames along the picture's edges (ink touching every edge) with a
// background inside and specks on it.
picture frames(int rows, int cols, std::mt19937 &gen) {
    picture p = noise(rows, cols, gen, 8, 2);
    const int width = 1 + static_cast<int>(gen() % 3);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            if (y < width || x < width || y >= rows - width || x >= cols - width) p.at(y, x) = 0;
    // Openings in the frame let the inside reach the edges.
    for (int k = 0; k < 3; ++k) {
        const int x = static_cast<int>(gen() % cols);
        for (int y = 0; y < width && y < rows; ++y) p.at(y, x) = 255;
        const int y = static_cast<int>(gen() % rows);
        for (int j = 0; j < width && j < cols; ++j) p.at(y, cols - 1 - j) = 255;
    }
    return p;
}

// A corridor winding from the top to the bottom between walls of ink that
// leave a gap at alternate ends: the background is reached late at the
// bottom edge, so the ordered fill stops with a long frontier.
picture serpentine(int rows, int cols, std::mt19937 &gen) {
    picture p = blank(rows, cols, 255);
    const int period = 3 + static_cast<int>(gen() % 4);
    for (int y = period - 1, k = 0; y < rows; y += period, ++k)
        for (int x = 0; x < cols; ++x)
            if (k % 2 == 0 ? x < cols - 2 : x > 1) p.at(y, x) = 0;
    return p;
}

// Records every item the labeller shows the classifier; rejects items of
// fewer than `min_pixels` pixels and gives the others a class by value.
struct recording_class : region_class {
    int32_t min_pixels;
    std::vector<region_item> shown;
    explicit recording_class(int32_t min) : min_pixels(min) {}
    int32_t class_count() const override { return 3; }
    int32_t classify(region_item &item) override {
        shown.push_back(item);
        if (item.pixel_count < min_pixels) return -1;
        return item.value == 0 ? 1 : 2;
    }
};

std::vector<int32_t> fields(const region_item &r) {
    std::vector<int32_t> f = {r.value,        r.label,        r.class_code,  r.index,       r.x0,
                              r.y0,           r.x1,           r.y1,          r.pixel_count, r.aspect_percent,
                              r.fill_percent, r.value1,       r.value2,      r.topmost.x,   r.topmost.y,
                              r.bottommost.x, r.bottommost.y, r.rightmost.x, r.rightmost.y, r.leftmost.x,
                              r.leftmost.y};
    f.insert(f.end(), r.reserved1, r.reserved1 + region_reserved_size);
    f.insert(f.end(), r.reserved2, r.reserved2 + region_reserved_size);
    return f;
}

struct picture_kind {
    const char *name;
    maker make;
};

TEST(LabellingEquivalence, RandomAndStructuredPicturesMatchThePlainFill) {
    const picture_kind kinds[] = {
        {"sparse noise", [](int r, int c, std::mt19937 &g) { return noise(r, c, g, 15, 2); }},
        {"half noise", [](int r, int c, std::mt19937 &g) { return noise(r, c, g, 50, 2); }},
        {"three-level noise", [](int r, int c, std::mt19937 &g) { return noise(r, c, g, 30, 3); }},
        {"stripes", stripes},
        {"rings", rings},
        {"one huge component", huge},
        {"blobs on a background", blobs},
        {"frames on the edges", frames},
        {"serpentine", serpentine},
    };
    struct size_case {
        int rows, cols;
        int trials;  // whole pictures and windows, scan orders and rejections alternate
    };
    // The last size makes the fill's stack and the span fills' seeds run
    // over more than one block of the stack.
    const size_case sizes[] = {{1, 1, 6},   {1, 37, 6},  {29, 1, 6},  {2, 2, 6},    {3, 45, 6},   {40, 3, 6},
                               {23, 31, 6}, {64, 80, 6}, {97, 61, 6}, {7, 1100, 6}, {480, 640, 2}};
    std::mt19937 gen(2024);
    int compared = 0;
    for (const picture_kind &kind : kinds) {
        for (const size_case &size : sizes) {
            for (int trial = 0; trial < size.trials; ++trial) {
                const picture p = kind.make(size.rows, size.cols, gen);
                // Whole picture, or a rectangle not at the origin (possibly
                // touching the picture's far edges).
                int rect[4] = {0, 0, p.cols - 1, p.rows - 1};
                if (trial % 2 == 1) {
                    rect[0] = static_cast<int>(gen() % p.cols);
                    rect[1] = static_cast<int>(gen() % p.rows);
                    rect[2] = rect[0] + static_cast<int>(gen() % (p.cols - rect[0]));
                    rect[3] = rect[1] + static_cast<int>(gen() % (p.rows - rect[1]));
                }
                const bool column_order = trial % 3 != 2;
                const bool reset_rejected = trial % 4 == 3;
                const int32_t min_pixels = trial < 3 ? 0 : 3;
                SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(size.rows) + "x" +
                             std::to_string(size.cols) + " trial " + std::to_string(trial));

                recording_class fast_class(min_pixels), plain_class(min_pixels);
                label_map map;
                map.column_order = column_order;
                map.reset_rejected = reset_rejected;
                ASSERT_EQ(map.set_rectangle(rect[0], rect[1], rect[2], rect[3]), imgproc_ok);
                const int32_t n = label_components(p.px.data(), p.rows, p.cols, &map, false, &fast_class);
                const reference_labelling want = reference_label(p.px, p.cols, rect, label_wanted_any,
                                                                 column_order, reset_rejected, plain_class);

                ASSERT_EQ(n, static_cast<int32_t>(want.regions.size()));
                for (int32_t i = 0; i < n; ++i)
                    ASSERT_EQ(fields(map.regions[i]), fields(want.regions[i])) << "region " << i;
                ASSERT_EQ(fast_class.shown.size(), plain_class.shown.size());
                for (size_t i = 0; i < fast_class.shown.size(); ++i)
                    ASSERT_EQ(fields(fast_class.shown[i]), fields(plain_class.shown[i]))
                        << "classified " << i;
                const std::vector<int32_t> cells(map.labels, map.labels + want.cells.size());
                ASSERT_EQ(cells, want.cells);
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 9 * (10 * 6 + 2));
}

// What a scan of the seeker reports, walked cell by cell: every cell from
// start + step on, up to the clamped end, in each row; the region of a
// positive cell by the index (or label - 1 without one) when it is stored.
struct plain_seeker {
    std::vector<bool> seen;
    std::vector<bool> visited;
    bool exclude_visited = false;
    std::vector<std::pair<int32_t, int32_t>> found;  // (region, column)
    std::vector<int32_t> hits;
    int32_t box[4] = {-1, -1, -1, -1};  // x0, x1, y0, y1

    void scan(const label_map &map, int32_t a, int32_t b, int32_t start, int32_t step, int32_t count) {
        found.clear();
        hits.assign(static_cast<size_t>(b - a), -1);
        const int64_t end = std::clamp<int64_t>(int64_t(start) + int64_t(step) * count, 0, map.cols - 1);
        for (int32_t y = a; y < b; ++y)
            for (int64_t x = int64_t(start) + step; step > 0 ? x <= end : x >= end; x += step) {
                if (x < 0 || x >= map.cols) continue;
                const int32_t c = map.labels[int64_t(y) * map.cols + x];
                if (c <= 0) continue;
                const int32_t r = map.label_to_region != nullptr
                                      ? (c < map.label_index_size ? map.label_to_region[c] : -1)
                                      : c - 1;
                if (r < 0 || r >= map.region_count) continue;
                if (hits[y - a] == -1) hits[y - a] = r;
                if (seen[r] || (exclude_visited && visited[r])) continue;
                seen[r] = true;
                found.emplace_back(r, static_cast<int32_t>(x));
                const region_item &g = map.regions[r];
                if (box[0] == -1) {
                    box[0] = g.x0, box[1] = g.x1, box[2] = g.y0, box[3] = g.y1;
                } else {
                    box[0] = std::min(box[0], g.x0), box[1] = std::max(box[1], g.x1);
                    box[2] = std::min(box[2], g.y0), box[3] = std::max(box[3], g.y1);
                }
            }
    }
};

TEST(LabellingEquivalence, SeekerScansEveryCellAsThePlainWalk) {
    std::mt19937 gen(77);
    int scans = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const int rows = 5 + static_cast<int>(gen() % 60), cols = 1 + static_cast<int>(gen() % 90);
        const picture p = trial % 2 == 0 ? blobs(rows, cols, gen) : noise(rows, cols, gen, 40, 3);
        recording_class cls(trial % 3 == 0 ? 0 : 3);
        label_map map;
        map.reset_rejected = trial % 4 == 1;
        ASSERT_EQ(map.set_rectangle(0, 0, cols - 1, rows - 1), imgproc_ok);
        ASSERT_GE(label_components(p.px.data(), rows, cols, &map, false, &cls), 0);
        if (trial % 5 != 4) {
            ASSERT_GE(build_label_index(&map), 0);  // otherwise regions by label - 1
        }

        region_seeker seeker;
        ASSERT_EQ(seeker.attach(&map), imgproc_ok);
        seeker.all_hits = true;
        plain_seeker plain;
        plain.seen.assign(static_cast<size_t>(map.region_count), false);
        plain.visited.assign(static_cast<size_t>(map.region_count), false);
        for (int32_t r = 0; r < map.region_count; r += 3) {
            seeker.mark_visited(r);
            plain.visited[static_cast<size_t>(r)] = true;
        }
        seeker.exclude_visited = plain.exclude_visited = trial % 3 == 1;
        for (int k = 0; k < 12; ++k) {  // the seen regions carry over between scans
            const int32_t a = static_cast<int32_t>(gen() % rows);
            const int32_t b = a + static_cast<int32_t>(gen() % (rows - a + 1));
            const int32_t start = static_cast<int32_t>(gen() % (cols + 4)) - 2;
            const int32_t step = k % 4 == 3 ? -1 : 1;
            const int32_t count = static_cast<int32_t>(gen() % (cols + 5));
            SCOPED_TRACE("trial " + std::to_string(trial) + " scan " + std::to_string(k));
            const int32_t n = seeker.scan_line(a, b, start, step, count);
            plain.scan(map, a, b, start, step, count);
            ASSERT_EQ(n, static_cast<int32_t>(plain.found.size()));
            for (int32_t i = 0; i < n; ++i) {
                EXPECT_EQ(seeker.found.first[i], plain.found[static_cast<size_t>(i)].first);
                EXPECT_EQ(seeker.found.second[i], plain.found[static_cast<size_t>(i)].second);
            }
            EXPECT_EQ(std::vector<int32_t>(seeker.hits, seeker.hits + (b - a)), plain.hits);
            EXPECT_EQ((std::vector<int32_t>{seeker.box_x0, seeker.box_x1, seeker.box_y0, seeker.box_y1}),
                      (std::vector<int32_t>(plain.box, plain.box + 4)));
            ++scans;
        }
    }
    EXPECT_EQ(scans, 40 * 12);
}

}  // namespace
}  // namespace anpr
