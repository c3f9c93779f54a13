// TDIB: grey-level reduction, error-diffusion dithering and the histogram
// plot.
//
// Operations
//   Reduction       ReduceGrayLevels
//   Dithering       DitherErrorDiffusion, DitherErrorDiffusion2
//   Plot            DrawHistoNormalized
//
// Notes
//   1. ReduceGrayLevels needs 2 levels or more and raises "Invalid
//      argument !" otherwise, before any change.
//   2. The error of a pixel is measured against the picture's own darkest
//      and lightest levels (Lo, Hi), read from the pixel bytes after the
//      conversion to 8 bits.  A picture of one level has no error to spread:
//      it becomes HiVal when that level is above 127, else LoVal (a white
//      page stays white).
//   3. A picture of one row is decided pixel by pixel without diffusion.
//   4. DitherErrorDiffusion2 decides every pixel at the Otsu level T on its
//      grey plus the weighted mean of the errors of its eight neighbours
//      (diffusion_neighbours); a pixel's error is the distance from the
//      value it was decided on to Lo or Hi.  In the first pass only the
//      neighbours visited before it have an error, so the mean is taken over
//      those: that pass is an ordinary forward diffusion and a flat band
//      dithers from the start.  Each later pass re-decides every pixel on
//      the latest errors of all eight.  A pass is kept only while it lowers
//      the sum of the absolute errors; the first that does not is undone
//      and ends the passes (six at most).  One copy of the decided values is
//      held for the undo, freed on every way out; the image is thresholded
//      at T at the end.
//      Why this form (share of HiVal against level / 255 on a wedge of
//      bands 0, 16, ..., 255: 0.002 off on average):
//      - deciding on the unchanged pixel, or keeping passes while the
//        signed error sum falls (which rewards darkening), leaves whole
//        bands black or white (0.34 off);
//      - setting each pixel to its level and spreading its error to all
//        eight neighbours only evens the error out over a band: bands below
//        a quarter or above three quarters of the range end plain (0.10);
//      - taking all eight neighbours from the first pass on gives that pass
//        half the error: dark and light bands need far more than six passes
//        (0.22 with the stop rule, 0.03 with six passes forced).
//      Where T sits at the level of a dark band that fills the picture, a
//      kept later pass can thin the band's dots a little (at most 0.033 of
//      the share on flat patches of levels 8 to 248).
//   5. DrawHistoNormalized with no positive count only blanks the image.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "dibproc/tone_support.h"

using namespace anpr::dibproc;

namespace {

// The middle of the grey scale: the decision level of a one-level picture.
constexpr int32_t middle_level = 127;
constexpr int32_t max_diffusion_passes = 6;

// Darkest and lightest level of a histogram (0 and 0 when it is empty).
void histogram_range(const THistoValues &h, int32_t &lo, int32_t &hi) {
    lo = 0;
    hi = 0;
    find_histogram_bounds(h, 0, lo, hi);
}

inline void spread(uint8_t &p, int32_t e, int32_t weight, int32_t divisor) {
    p = clamp_byte_i(int32_t(p) + e * weight / divisor);
}

// The neighbours whose errors a pixel takes in the symmetric diffusion, and
// with what weight out of 32: right, below-left, below, below-right, then
// their mirror images left, above-left, above, above-right.  The last four
// are visited before the pixel in scan order; alone (16 of the 32) they make
// an ordinary forward diffusion.
struct diffusion_neighbour {
    int32_t dx, dy, weight;
};
constexpr diffusion_neighbour diffusion_neighbours[8] = {{1, 0, 7},  {-1, 1, 3},  {0, 1, 5},  {1, 1, 1},
                                                         {-1, 0, 7}, {-1, -1, 3}, {0, -1, 5}, {1, -1, 1}};
constexpr int32_t first_earlier_neighbour = 4;

// The iterated symmetric diffusion of DitherErrorDiffusion2 (note 4) over
// the grey rows of an 8-bit image, which it only reads.  decided_ holds, per
// pixel, the value it was last decided on.  Every error lies within
// -255..255: a value is the grey plus a mean of such errors, and the level
// it is measured against lies on the grey's side of it (Lo <= grey <= Hi).
// So the values lie within -255..510 and fit in 16 bits.
class symmetric_diffusion {
public:
    symmetric_diffusion(uint8_t **grey, int32_t width, int32_t height, int32_t lo, int32_t hi, int32_t t)
        : grey_(grey),
          w_(width),
          h_(height),
          lo_(lo),
          hi_(hi),
          t_(t),
          decided_(size_t(width) * size_t(height)) {}

    // Decides every pixel once in scan order and answers the sum of the
    // absolute errors.  `first`: only the neighbours already visited in
    // this pass have an error.
    int64_t pass(bool first) {
        int64_t sum = 0;
        for (int32_t y = 0; y < h_; ++y)
            for (int32_t x = 0; x < w_; ++x) {
                const int32_t v = int32_t(grey_[y][x]) + neighbour_error(x, y, first);
                at(x, y) = int16_t(v);
                sum += std::abs(error_of(v));
            }
        return sum;
    }

    // Runs passes while each lowers the absolute error sum, undoing the
    // first that does not.
    void run() {
        int64_t best = pass(true);
        std::vector<int16_t> before;
        for (int32_t p = 1; p < max_diffusion_passes; ++p) {
            before = decided_;
            const int64_t sum = pass(false);
            if (sum >= best) {
                decided_.swap(before);
                break;
            }
            best = sum;
        }
    }

    // Writes the decided values into `rows`, limited to 0..255; the Otsu
    // level is at most 254, so each value stays on its side of it.
    void store(uint8_t **rows) const {
        for (int32_t y = 0; y < h_; ++y)
            for (int32_t x = 0; x < w_; ++x)
                rows[y][x] = clamp_byte_i(decided_[size_t(y) * size_t(w_) + size_t(x)]);
    }

private:
    int16_t &at(int32_t x, int32_t y) { return decided_[size_t(y) * size_t(w_) + size_t(x)]; }
    int32_t error_of(int32_t v) const { return v > t_ ? v - hi_ : v - lo_; }

    // The weighted mean of the errors of the neighbours inside the image;
    // `first`: of those visited before (x, y) only.
    int32_t neighbour_error(int32_t x, int32_t y, bool first) {
        int32_t sum = 0, weights = 0;
        for (int32_t k = first ? first_earlier_neighbour : 0; k < 8; ++k) {
            const diffusion_neighbour &n = diffusion_neighbours[k];
            const int32_t nx = x + n.dx, ny = y + n.dy;
            if (nx < 0 || ny < 0 || nx >= w_ || ny >= h_) continue;
            sum += error_of(at(nx, ny)) * n.weight;
            weights += n.weight;
        }
        return weights ? sum / weights : 0;
    }

    uint8_t **grey_;
    int32_t w_, h_, lo_, hi_, t_;
    std::vector<int16_t> decided_;
};

}  // namespace

void TDIB::ReduceGrayLevels(int32_t GrayLevels) {
    require_image(*this);
    if (GrayLevels < 2) anpr::dib::raise(msg_invalid_argument);
    const int32_t n = round_i32(256.0L / GrayLevels);
    const long double step = 255.0L / (GrayLevels - 1);
    TGrayLut lut;
    long double value = 0;
    int32_t c = 0;
    for (int32_t v = 0; v < 256; ++v) {
        lut[v] = clamp_byte(round_half_even(value));
        if (++c >= n) {
            c = 0;
            value += step;
        }
    }
    ApplyLUT(lut);
}

void TDIB::DitherErrorDiffusion(bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
    require_image(*this);
    SetPixelFormat(pf8bit);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    THistoValues hist;
    CalcHistoOnPixels(hist);
    int32_t lo, hi;
    histogram_range(hist, lo, hi);
    const int32_t m = lo == hi ? middle_level : (lo + hi) >> 1;
    auto decide = [&](uint8_t &p) { p = p > m ? HiVal : LoVal; };
    for (int32_t y = 0; y + 1 < h; ++y) {
        uint8_t *row = FLinesBits[y], *below = FLinesBits[y + 1];
        for (int32_t x = 1; x + 1 < w; ++x) {
            const int32_t v = row[x];
            int32_t e;
            if (v > m) {
                row[x] = HiVal;
                e = v - hi;
            } else {
                row[x] = LoVal;
                e = v - lo;
            }
            spread(row[x + 1], e, 7, 16);
            spread(below[x - 1], e, 3, 16);
            spread(below[x], e, 5, 16);
            spread(below[x + 1], e, 1, 16);
        }
        decide(row[0]);
        if (w > 1) decide(row[w - 1]);
    }
    uint8_t *last = FLinesBits[h - 1];
    for (int32_t x = 0; x < w; ++x) decide(last[x]);
    if (Convert1Bit) bytes_to_mono(*this);
}

void TDIB::DitherErrorDiffusion2(bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
    require_image(*this);
    SetPixelFormat(pf8bit);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    THistoValues hist;
    CalcHistoOnPixels(hist);
    int32_t lo, hi;
    histogram_range(hist, lo, hi);
    const int32_t t = CalcOtsuThreshold(hist);
    if (h > 1) {
        symmetric_diffusion diffusion(FLinesBits, w, h, lo, hi, t);
        diffusion.run();
        diffusion.store(FLinesBits);
    }
    Threshold(uint8_t(t & 0xFF), Convert1Bit, LoVal, HiVal);
}

void TDIB::DrawHistoNormalized(const THistoValues &H) {
    require_image(*this);
    int64_t largest = 0;
    for (int32_t k = 0; k < 256; ++k) largest = std::max(largest, H[k]);
    BlankAll();
    if (largest <= 0) return;
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    const long double scale = static_cast<long double>(w) / largest;
    const uint32_t black = uint32_t(GetBlackValue());
    for (int32_t k = 0; k <= std::min(255, h - 1); ++k) {
        if (H[k] <= 0) continue;
        const int64_t end = std::min<int64_t>(w - 1, int64_t(std::trunc(H[k] * scale)));
        clip_fill_rect(*this, 0, k, int32_t(end), k, black);
    }
}
