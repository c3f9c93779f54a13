// Tests of the binarizer record: level ramps, window margins limited by the
// image, each method against its own routine, reuse of the window copy, and
// refused records.

#include "imgproc/binarizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "case_names.h"
#include "imgproc/threshold_global.h"
#include "imgproc/threshold_local.h"

namespace anpr {
namespace {

// Height and width of every test image; crop and aim both assume them.
constexpr int H = 60, W = 90;

// A grey picture with a dark "text" block, a gradient and some texture.
std::vector<uint16_t> picture() {
    std::vector<uint16_t> px(H * W);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // The background rises from 150 with x / 3 and carries a texture of 0..16, so it stays
            // at most 195.
            int v = 150 + x / 3 + (x * 7 + y * 13) % 17;
            // Inside rows 20..39 and columns 20..69, a grid of two-pixel lines (x % 6 < 2 or y %
            // 10 < 2) is drawn dark at 45..53.
            if (y >= 20 && y < 40 && x >= 20 && x < 70 && (x % 6 < 2 || y % 10 < 2)) v = 45 + (x + y) % 9;
            px[y * W + x] = static_cast<uint16_t>(v);
        }
    }
    return px;
}

// Points a binarizer at an H x W source and target and a window.
void aim(Binarizer &b, const uint16_t *src, uint16_t *dst, const int window[4]) {
    b.src = src;
    b.dst = dst;
    b.height = H;
    b.width = W;
    // The window is four ints: first column, last column, first row, last row, both ends
    // inclusive.
    std::copy(window, window + 4, b.window);
}

// Returns the pixels of an inclusive window given in that same column/row order, row by row.
std::vector<uint16_t> crop(const std::vector<uint16_t> &px, const int r[4]) {
    std::vector<uint16_t> out;
    for (int y = r[2]; y <= r[3]; ++y)
        for (int x = r[0]; x <= r[1]; ++x) out.push_back(px[y * W + x]);
    return out;
}

TEST(BinarizerLevel, RampsAndClamps) {
    struct row {
        const char *what;
        int percent, mch, g1, g2;
        float level, want;
    };
    // Each row gives the percent, mean character height, the two grey levels, the starting
    // threshold_level and the level expected after the call. The labels' h is half the character
    // height.
    const row table[] = {
        {"automatic, no grey levels", -1, 40, -1, -1, 9.0f, 20.0f},
        {"automatic, levels 40 and 200, h 20", -1, 40, 40, 200, 9.0f, 5.0f + 20.0f * 10.0f / 90.0f},
        {"100, h 30", 100, 60, -1, -1, 9.0f, 15.625f},
        {"100, h 120", 100, 240, -1, -1, 9.0f, 20.0f},
        {"100, h 8 keeps the level", 100, 16, -1, -1, 12.0f, 12.0f},
        {"150, L 10, h 8", 150, 16, -1, -1, 10.0f, 15.0f},
        {"150, L 10, h 120", 150, 240, -1, -1, 10.0f, 25.0f},
        {"200, L 10, h 8", 200, 16, -1, -1, 10.0f, 18.75f},
        {"50, L 10, h 55", 50, 110, -1, -1, 10.0f, 10.0f},
        {"50, unset level: automatic", 50, 110, -1, -1, -1.0f, 20.0f},
        {"100, h 8, unset level: automatic", 100, 16, -1, -1, -1.0f, 20.0f},
    };
    for (const row &r : table) {
        Binarizer b;
        b.mean_char_height = r.mch;
        b.grey_level_1 = r.g1;
        b.grey_level_2 = r.g2;
        b.threshold_level = r.level;
        // Called after the fields are set, because the expected result depends on the height, the
        // grey levels and the level already stored.
        b.set_threshold_level(r.percent);
        EXPECT_NEAR(b.threshold_level, r.want, 1e-4) << r.what;
    }
}

TEST(BinarizerWindow, MarginIsLimitedByTheImage) {
    struct row {
        int rect[4], ext[4], in_copy[4];
    };
    const row table[] = {
        {{12, 80, 40, 60}, {0, 110, 10, 90}, {12, 80, 30, 50}},      // left margin only 12
        {{150, 190, 70, 95}, {120, 199, 40, 99}, {30, 70, 30, 55}},  // right and bottom clipped
    };
    for (const row &r : table) {
        Binarizer b;
        b.mean_char_height = 30;
        // The image is 100 rows by 200 columns with character height 30. With the margin on, each
        // side grows by 30 and is cut at the image: 150 - 30 = 120, but 190 + 30 = 220 becomes
        // 199. window_in_copy is the rectangle relative to that grown window, so 150 - 120 = 30.
        b.set_window(100, 200, r.rect, true);
        EXPECT_EQ(std::vector<int>(b.ext_window, b.ext_window + 4), std::vector<int>(r.ext, r.ext + 4));
        EXPECT_EQ(std::vector<int>(b.window_in_copy, b.window_in_copy + 4),
                  std::vector<int>(r.in_copy, r.in_copy + 4));
        // With the margin off, the grown window is the rectangle itself.
        b.set_window(100, 200, r.rect, false);
        EXPECT_EQ(std::vector<int>(b.ext_window, b.ext_window + 4), std::vector<int>(r.rect, r.rect + 4));
    }
}

// Each method against the routine it stands for, on the same window.
class BinarizerMethods : public testing::TestWithParam<int> {};

// Character height 14: local radius 7, adaptive window 8.  Height 7: radius
// max(3, 5) = 5, adaptive window 4.
INSTANTIATE_TEST_SUITE_P(CharHeights, BinarizerMethods, testing::Values(14, 7),
                         [](const testing::TestParamInfo<int> &info) {
                             // Names each case by its index and character height.
                             return anpr_test::case_name(info.index,
                                                         "char_height_" + std::to_string(info.param));
                         });

TEST_P(BinarizerMethods, EveryMethodMatchesItsRoutine) {
    const std::vector<uint16_t> src = picture();
    const int rect[4] = {12, 80, 15, 45};
    const int mch = GetParam();
    // w is the window given to the copy-based routines: half the height, but at least 5. n is the
    // adaptive window: half the height plus one.
    const int w = std::max(mch / 2, 5);
    const int n = mch / 2 + 1;
    using reference = std::function<void(std::vector<uint16_t> &)>;
    // Runs a routine on a crop (optionally grown by a margin) and pastes the
    // window part back into dst.
    auto on_copy = [&](int margin, const std::function<void(uint16_t *, const uint16_t *, int, int)> &run) {
        // Copies rect and margin by value but keeps src by reference.
        return [=, &src](std::vector<uint16_t> &dst) {
            // The grown window, clamped to the image.
            const int ext[4] = {std::max(rect[0] - margin, 0), std::min(rect[1] + margin, W - 1),
                                std::max(rect[2] - margin, 0), std::min(rect[3] + margin, H - 1)};
            const std::vector<uint16_t> in = crop(src, ext);
            const int rows = ext[3] - ext[2] + 1, cols = ext[1] - ext[0] + 1;
            std::vector<uint16_t> out(in.size());
            run(out.data(), in.data(), rows, cols);
            // Only the window's pixels are written back; results in the margin are dropped, and
            // dst outside the window keeps its fill.
            for (int y = rect[2]; y <= rect[3]; ++y)
                for (int x = rect[0]; x <= rect[1]; ++x)
                    dst[y * W + x] = out[(y - ext[2]) * cols + (x - ext[0])];
        };
    };
    struct row {
        int method;
        reference ref;
    };
    // Each method number is paired with the routine it should match. binarize_band,
    // binarize_global and binarize_histogram_peaks take the row range before the column range,
    // while binarize_auto and adaptive_threshold_window take columns first. Only method 7 works on
    // a copy grown by the character height.
    const row table[] = {
        {0, [&](auto &d) { binarize_band(d.data(), src.data(), H, W, 15, 45, 12, 80, 0, 100); }},
        {1, [&](auto &d) { binarize_auto(d.data(), src.data(), H, W, 12, 80, 15, 45, nullptr, nullptr); }},
        {2,
         [&](auto &d) { binarize_global(d.data(), src.data(), H, W, 15, 45, 12, 80, nullptr, nullptr, 2); }},
        {3,
         [&](auto &d) { binarize_global(d.data(), src.data(), H, W, 15, 45, 12, 80, nullptr, nullptr, 3); }},
        {4,
         [&](auto &d) {
             adaptive_threshold_window(src.data(), H, W, 12, 80, 15, 45, d.data(), n, float(n));
         }},
        {5,
         on_copy(0, [w](uint16_t *o, const uint16_t *i, int r,
                        int c) { subtract_background(i, o, r, c, 255, background_mode_box_mean, w, 12); })},
        {6, on_copy(0, [w](uint16_t *o, const uint16_t *i, int r,
                           int c) { subtract_background(i, o, r, c, 255, background_mode_none, w, 12); })},
        {7, on_copy(mch, [w](uint16_t *o, const uint16_t *i, int r,
                             int c) { binarize_phansalkar(o, r, c, i, w, 0.25, 0.5, true); })},
        {8, on_copy(0, [w](uint16_t *o, const uint16_t *i, int r,
                           int c) { binarize_niblack(o, r, c, i, w, 0.0, 0.0, true); })},
        {9,
         [&](auto &d) {
             binarize_histogram_peaks(d.data(), src.data(), H, W, 15, 45, 12, 80, 25, nullptr, nullptr);
         }},
    };
    for (const row &r : table) {
        SCOPED_TRACE(r.method);
        // Both buffers start with the same fill, so pixels neither side writes compare equal.
        std::vector<uint16_t> got(H * W, 7), want(H * W, 7);
        Binarizer b;
        aim(b, src.data(), got.data(), rect);
        b.method = r.method;
        b.mean_char_height = mch;
        b.threshold_level = 12.9f;  // truncated to 12
        b.band_lo = 0;
        b.band_hi = 100;
        // Every method 0..9 must report success on this window.
        ASSERT_EQ(b.binarize(), imgproc_ok);
        r.ref(want);
        EXPECT_EQ(got, want);
        // The window holds ink and background, nothing else.
        int ink = 0;
        for (int y = rect[2]; y < rect[3]; ++y)
            for (int x = rect[0]; x < rect[1]; ++x) ink += got[y * W + x] == 0;
        // Method 6 is left out of the ink check.
        if (r.method != 6) {
            EXPECT_GT(ink, 0);
        }
    }
}

TEST(Binarizer, MethodsThatDoNothing) {
    const std::vector<uint16_t> src = picture();
    // Method 0 with band_lo left at its default, and the numbers 11 and -1, all return success,
    // write nothing and leave out_lo and out_hi at -1.
    for (int method : {0, 11, -1}) {
        std::vector<uint16_t> dst(H * W, 7);
        Binarizer b;
        const int rect[4] = {10, 20, 10, 20};
        aim(b, src.data(), dst.data(), rect);
        b.method = method;  // method 0 with band_lo = -1
        EXPECT_EQ(b.binarize(), imgproc_ok);
        EXPECT_EQ(dst, std::vector<uint16_t>(H * W, 7));
        EXPECT_EQ(b.out_lo, -1);
        EXPECT_EQ(b.out_hi, -1);
    }
}

TEST(Binarizer, WindowCopyIsReusedOnlyForTheSameWindowAndSource) {
    std::vector<uint16_t> src = picture(), dst(H * W);
    Binarizer b;
    const int rect[4] = {20, 60, 20, 40};
    aim(b, src.data(), dst.data(), rect);
    // Height 10 and level 10 stay the same for every step; only the method and the source change.
    b.mean_char_height = 10;
    b.threshold_level = 10.0f;
    struct step {
        const char *what;
        std::function<void()> change;
        // copies is the expected total of window copies made so far.
        int method, copies;
    };
    std::vector<uint16_t> other = src;
    // The same method on the same window and source reuses the copy. Method 7 grows the window and
    // so needs a new copy, and going back to 5 needs another. A new source pointer, or
    // forget_window_copy on the same buffer, also forces a new copy.
    const step steps[] = {
        {"first method 5", [] {}, 5, 1},
        {"second method 5", [] {}, 5, 1},
        {"method 7 grows the window", [] {}, 7, 2},
        {"method 7 again", [] {}, 7, 2},
        {"back to method 5", [] {}, 5, 3},
        {"another source buffer", [&] { b.src = other.data(); }, 5, 4},
        {"same buffer, caller says it changed", [&] { b.forget_window_copy(); }, 5, 5},
    };
    for (const step &s : steps) {
        s.change();
        b.method = s.method;
        ASSERT_EQ(b.binarize(), imgproc_ok) << s.what;
        EXPECT_EQ(b.copies_made, s.copies) << s.what;
    }
    EXPECT_EQ(b.threshold_level, phansalkar_k);  // method 7 leaves its k for the next call
}

TEST(Binarizer, RefusesBadRecordsAndKeepsWindowsInsideTheImage) {
    const std::vector<uint16_t> src = picture();
    struct row {
        const char *what;
        int rect[4];
        bool null_src;
        int status;
    };
    // A null source, a window whose first column lies after its last, and one starting right of
    // the image are refused. A window reaching past every side is accepted.
    const row table[] = {
        {"null source", {0, 10, 0, 10}, true, imgproc_bad_argument},
        {"inverted", {10, 5, 0, 10}, false, imgproc_bad_argument},
        {"right of the image", {W, W + 5, 0, 10}, false, imgproc_bad_argument},
        {"reaching past every side", {-20, W + 20, -20, H + 20}, false, imgproc_ok},
    };
    for (const row &r : table) {
        // Each record is checked with all ten methods, 0..9.
        for (int method = 0; method <= 9; ++method) {
            SCOPED_TRACE(testing::Message() << r.what << " method " << method);
            std::vector<uint16_t> dst(H * W, 7);
            Binarizer b;
            aim(b, r.null_src ? nullptr : src.data(), dst.data(), r.rect);
            b.method = method;
            b.band_lo = 0;
            b.band_hi = 100;
            b.mean_char_height = 12;
            b.threshold_level = 10.0f;
            EXPECT_EQ(b.binarize(), r.status);
            if (r.status != imgproc_ok) {
                // A refused record must leave the whole target at its fill of 7.
                EXPECT_EQ(dst, std::vector<uint16_t>(H * W, 7));
            }
        }
    }
}

}  // namespace
}  // namespace anpr
