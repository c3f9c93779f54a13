// TDIB: thinning (skeletons) and thickening of the black shapes of 1-bit
// images.
//
// Operations
//   Thinning     Thin, ThinMarkFirst, ThinMarkSecond, ThinDeleteMarked
//   Thickening   Thick
//
// Notes
//   1. Thin runs the two-step parallel thinning of Zhang and Suen on a work
//      image with a one-pixel white frame, then a clean-up pass that removes
//      the black pixels the 3 x 3 clean-up table calls redundant.
//   2. Pixels are moved between the image and the work images by meaning,
//      not by raw bit: black value of the image <-> black (0) of the work
//      image, anything else <-> white.  Images whose palette puts black at
//      index 1 are thus thinned and thickened like any other.
//   3. Thick grows every black pixel into a (2 Radius + 1)-square, cut at
//      the image border, as two one-dimensional passes (rows, then
//      columns) over running counts, so a pixel costs the same whatever the
//      radius.  A negative radius raises.
//   4. The Thin* steps need two 1-bit images of one size; they look at the
//      pixels of rows and columns 1 .. size - 2.
#include <algorithm>
#include <vector>

#include "dibproc/analysis_support.h"

using namespace anpr::dibproc::analysis;

namespace {

// Black and white of the work and mark images (TDIB::New's 1-bit palette).
constexpr uint32_t work_black = 0, work_white = 1, mark_delete = 1;

// Clean-up table: row a = 8 NW + 4 W + 2 SW + S, column b = 8 SE + 4 E +
// 2 NE + N (1 = that neighbour is black); 'x' turns the pixel white.
constexpr const char *cleanup_table[16] = {
    "...x.xxx....xxxx", "....x.xxx...xxxx", "................", "x...xxxxx...xxxx",
    ".x.x...x.....x.x", "x..x..x.xx.xx.x.", "xx.x.x.x.....x.x", "xx.xx.x.xx.xx.x.",
    ".x.x.x.x.....x.x", ".....x.x.....x.x", "................", ".....x.x.....x.x",
    "xx.x.x.x.....x.x", "xx.xx.x.xx.xx.x.", "xx.x.x.x.....x.x", "xx.xx.x.xx.xx.x.",
};

void require_pair(const TDIB &work, const TDIB &mark) {
    require_depth(work, 1);
    require_depth(mark, 1);
    if (work.GetWidth() != mark.GetWidth() || work.GetHeight() != mark.GetHeight()) raise(msg_same_size);
}

// P2..P9 of (x, y): 1 where the neighbour is black.
void neighbourhood(const TDIB &work, int32_t x, int32_t y, int (&p)[8]) {
    auto b = [&](int32_t i, int32_t j) { return work.GetPixelValue1Bit(i, j) == work_black ? 1 : 0; };
    p[0] = b(x, y - 1);      // P2
    p[1] = b(x + 1, y - 1);  // P3
    p[2] = b(x + 1, y);      // P4
    p[3] = b(x + 1, y + 1);  // P5
    p[4] = b(x, y + 1);      // P6
    p[5] = b(x - 1, y + 1);  // P7
    p[6] = b(x - 1, y);      // P8
    p[7] = b(x - 1, y - 1);  // P9
}

template <class Extra>
void mark_step(const TDIB &work, TDIB &mark, Extra extra) {
    require_pair(work, mark);
    const int32_t w = width_of(work), h = height_of(work);
    for (int32_t y = 1; y <= h - 2; ++y) {
        for (int32_t x = 1; x <= w - 2; ++x) {
            int p[8];
            neighbourhood(work, x, y, p);
            int black = 0, changes = 0;
            for (int i = 0; i < 8; ++i) {
                black += p[i];
                changes += (p[i] == 0 && p[(i + 1) % 8] == 1);
            }
            const bool del = black >= 2 && black <= 6 && changes == 1 && extra(p);
            mark.SetPixelValue1Bit(x, y, del ? mark_delete : 0);
        }
    }
}

}  // namespace

void TDIB::ThinMarkFirst(const TDIB &Work, TDIB &Mark) {
    // P2 P4 P6 = 0 and P4 P6 P8 = 0.
    mark_step(Work, Mark,
              [](const int(&p)[8]) { return !(p[0] && p[2] && p[4]) && !(p[2] && p[4] && p[6]); });
}

void TDIB::ThinMarkSecond(const TDIB &Work, TDIB &Mark) {
    // P2 P4 P8 = 0 and P2 P6 P8 = 0.
    mark_step(Work, Mark,
              [](const int(&p)[8]) { return !(p[0] && p[2] && p[6]) && !(p[0] && p[4] && p[6]); });
}

int32_t TDIB::ThinDeleteMarked(TDIB &Work, const TDIB &Mark) {
    require_pair(Work, Mark);
    const int32_t w = width_of(Work), h = height_of(Work);
    int32_t n = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (Mark.GetPixelValue1Bit(x, y) == mark_delete && Work.GetPixelValue1Bit(x, y) != work_white) {
                Work.SetPixelValue1Bit(x, y, work_white);
                ++n;
            }
        }
    }
    return n;
}

void TDIB::Thin() {
    RequireImage();
    require_depth(*this, 1);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    const uint32_t k = uint32_t(GetBlackValue()), white = uint32_t(GetWhiteValue());
    const int32_t ww = checked_add32(w, 2), wh = checked_add32(h, 2);
    TDIB work, mark;
    work.New(ww, wh, pf1bit, GetXResolution(), GetYResolution());
    mark.New(ww, wh, pf1bit, GetXResolution(), GetYResolution());
    work.BlankAll();
    mark.BlankAll();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            work.SetPixelValue1Bit(x + 1, y + 1, GetPixelValue1Bit(x, y) == k ? work_black : work_white);
    for (;;) {
        ThinMarkFirst(work, mark);
        const int32_t b = ThinDeleteMarked(work, mark);
        ThinMarkSecond(work, mark);
        const int32_t a = ThinDeleteMarked(work, mark);
        if (a + b == 0) break;
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            SetPixelValue1Bit(x, y, work.GetPixelValue1Bit(x + 1, y + 1) == work_black ? k : white);

    auto bk = [&](int32_t x, int32_t y) { return GetPixelValue1Bit(x, y) == k ? 1 : 0; };
    for (int32_t y = 1; y <= h - 2; ++y) {
        for (int32_t x = 1; x <= w - 2; ++x) {
            if (GetPixelValue1Bit(x, y) != k) continue;
            const int a = 8 * bk(x - 1, y - 1) + 4 * bk(x - 1, y) + 2 * bk(x - 1, y + 1) + bk(x, y + 1);
            const int b = 8 * bk(x + 1, y + 1) + 4 * bk(x + 1, y) + 2 * bk(x + 1, y - 1) + bk(x, y - 1);
            if (cleanup_table[a][b] == 'x') SetPixelValue1Bit(x, y, white);
        }
    }
}

void TDIB::Thick(int32_t Radius) {
    RequireImage();
    require_depth(*this, 1);
    if (Radius < 0) raise(msg_invalid_radius);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    checked_add32(w, checked_mul32(2, Radius));
    checked_add32(h, checked_mul32(2, Radius));
    if (Radius == 0) return;
    const uint32_t k = uint32_t(GetBlackValue()), white = uint32_t(GetWhiteValue());
    const int64_t r = std::min<int64_t>(Radius, std::max(w, h));
    std::vector<uint8_t> black(size_t(w) * size_t(h)), grown(black.size());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) black[size_t(y) * w + x] = GetPixelValue1Bit(x, y) == k;
    // Any black within r along one line: counts over a sliding window.
    auto spread = [r](const uint8_t *in, uint8_t *out, int64_t n, int64_t stride) {
        int64_t count = 0;
        for (int64_t i = 0; i <= std::min(r, n - 1); ++i) count += in[i * stride];
        for (int64_t i = 0; i < n; ++i) {
            out[i * stride] = count > 0;
            if (i + r + 1 < n) count += in[(i + r + 1) * stride];
            if (i - r >= 0) count -= in[(i - r) * stride];
        }
    };
    for (int32_t y = 0; y < h; ++y) spread(black.data() + size_t(y) * w, grown.data() + size_t(y) * w, w, 1);
    for (int32_t x = 0; x < w; ++x) spread(grown.data() + x, black.data() + x, h, w);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) SetPixelValue1Bit(x, y, black[size_t(y) * w + x] ? k : white);
}
