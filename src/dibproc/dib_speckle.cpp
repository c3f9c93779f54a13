// TDIB: the Crimmins speckle filter and a speckle generator.
//
// Operations
//   Filter      DespeckleCrimmins
//   Generator   AddSpeckle
//
// Notes
//   1. One Crimmins iteration runs four directions (horizontal, vertical,
//      and the two diagonals) of eight passes each.  Every pass reads one
//      of two images and writes every pixel of the other, alternating, so
//      after the 32 passes the result is back in the image.  A pass moves a
//      pixel one grey level towards its neighbours along the direction;
//      passes 1-4 raise dark pixels, 5-8 lower bright ones, and the
//      conditions keep every value inside 0..255.
//   2. The passes work on the rows' bytes; a pixel whose neighbours needed
//      by the pass lie outside the image is copied unchanged.
//   3. AddSpeckle needs 3 x 3 pixels or more (a speck's centre stays off
//      the border and its neighbours inside); smaller images raise before
//      anything is drawn.  The numbers come from one generator per thread.
#include <random>

#include "dibproc/analysis_support.h"

using namespace anpr::dibproc::analysis;

namespace {

struct direction {
    int32_t ax, ay;  // offset of neighbour a; c is the opposite one
};
constexpr direction directions[4] = {{-1, 0}, {0, -1}, {1, -1}, {1, 1}};

// One pass (1..8) of a direction from src to dst (note 1).
void crimmins_pass(const TDIB &src, TDIB &dst, const direction &d, int pass) {
    const int32_t w = width_of(src), h = height_of(src);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *row = row_of(src, y);
        uint8_t *out = row_of(dst, y);
        const int32_t ya = y + d.ay, yc = y - d.ay;
        const bool ya_in = ya >= 0 && ya < h, yc_in = yc >= 0 && yc < h;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t xa = x + d.ax, xc = x - d.ax;
            const bool a_in = ya_in && xa >= 0 && xa < w, c_in = yc_in && xc >= 0 && xc < w;
            const int32_t b = row[x];
            const int32_t a = a_in ? row_of(src, ya)[xa] : 0;
            const int32_t c = c_in ? row_of(src, yc)[xc] : 0;
            int32_t v = b;
            switch (pass) {
                case 1:
                    if (a_in && a >= b + 2) v = b + 1;
                    break;
                case 2:
                    if (a_in && c_in && a > b && c >= b) v = b + 1;
                    break;
                case 3:
                    if (a_in && c_in && c > b && a >= b) v = b + 1;
                    break;
                case 4:
                    if (c_in && c >= b + 2) v = b + 1;
                    break;
                case 5:
                    if (a_in && a <= b - 2) v = b - 1;
                    break;
                case 6:
                    if (a_in && c_in && a < b && c <= b) v = b - 1;
                    break;
                case 7:
                    if (a_in && c_in && c < b && a <= b) v = b - 1;
                    break;
                default:
                    if (c_in && c <= b - 2) v = b - 1;
                    break;
            }
            out[x] = uint8_t(v);
        }
    }
}

constexpr int passes_per_direction = 8;

std::minstd_rand &speckle_rng() {
    thread_local std::minstd_rand rng;
    return rng;
}
int32_t random_below(int32_t n) {
    return std::uniform_int_distribution<int32_t>(0, n - 1)(speckle_rng());
}

// Neighbour offsets of AddSpeckle's choices 1..8 (0 adds none); the first
// four are the diagonal ones.
constexpr int32_t speckle_dx[9] = {0, -1, -1, 1, 1, -1, 0, 1, 0};
constexpr int32_t speckle_dy[9] = {0, -1, 1, -1, 1, 0, 1, 0, -1};
constexpr int32_t diagonal_choices = 5, all_choices = 9;

}  // namespace

void TDIB::DespeckleCrimmins(int32_t Iterations) {
    RequireImage();
    require_depth(*this, 8);
    if (Iterations < 1) return;
    std::unique_ptr<TDIB> copy = Duplicate();
    for (int32_t i = 0; i < Iterations; ++i) {
        for (const direction &d : directions) {
            for (int pass = 1; pass <= passes_per_direction; ++pass) {
                if (pass % 2)
                    crimmins_pass(*this, *copy, d, pass);
                else
                    crimmins_pass(*copy, *this, d, pass);
            }
        }
    }
}

void TDIB::AddSpeckle(int32_t Points, int32_t Connections, bool NoStrong) {
    RequireImage();
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    if (w < 3 || h < 3) raise(msg_too_small);
    const uint32_t black = uint32_t(GetBlackValue());
    for (int32_t p = 0; p < Points; ++p) {
        const int32_t x = random_below(w - 2) + 1, y = random_below(h - 2) + 1;
        SetPixelValue(x, y, black);
        for (int32_t c = 0; c < Connections; ++c) {
            const int32_t r = random_below(NoStrong ? diagonal_choices : all_choices);
            if (r) SetPixelValue(x + speckle_dx[r], y + speckle_dy[r], black);
        }
    }
}
