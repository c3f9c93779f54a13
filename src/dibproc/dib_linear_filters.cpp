// TDIB: linear filters - kernel convolution, box mean, high-pass and
// sharpening, Gaussian blur and polynomial smoothing.
//
// Operations
//   Kernels        Convolve, Demean
//   Box mean       MeanFilter, MeanFilter8Bit, MeanFilter24Bit
//   High pass      HighPass, HighPass8Bit, GaussianHighPass
//   Sharpening     Sharpen, GaussianSharpen
//   Smoothing      GaussianBlur, PolyFilter
//
// Notes
//   1. Convolve is a correlation (the kernel is not mirrored) over rows
//      padded by repetition; the window of an even side reaches one pixel
//      further left (up).  Divisor 0 or not finite, a kernel without
//      values and a NaN or infinite Bias raise "Invalid argument !" before
//      any pixel changes.
//   2. GaussianBlur sums in double precision and rounds to the nearest
//      (halves to even), so a uniform image stays exactly uniform; single
//      precision sums truncated to an integer would darken it by up to one
//      level per pass.  Radius below 1 raises "Invalid radius !" (the
//      Gaussian high pass and sharpening check it too, whatever the depth).
//   3. Sharpening adds half of the high-pass detail: clamp(s + (h - 127)
//      div 2) with h = clamp(s - mean + 127).  At 24 bits it is done per
//      channel with the colour box mean; other depths are left alone
//      (treating their packed bytes as grey would stretch the contrast
//      around 127 instead of sharpening).  The Gaussian forms serve 8 and
//      24 bits like the blur.
//   4. PolyFilter computes, for the window length and degree, the weights
//      that give the fitted polynomial's value at the window centre (see
//      filter_support.cpp, note 2) and applies them along rows and then
//      columns.  The weights cost a few hundred operations, so they are
//      made per call: nothing is shared between threads.  W and H must lie
//      in 1..15 and Exponent in 0..14 ("Invalid argument !"); a degree of
//      n - 1 or more returns the samples unchanged.
#include <cmath>
#include <cstring>
#include <vector>

#include "dibproc/filter_support.h"
#include "dibproc/tone_support.h"

using namespace anpr::dibproc;

namespace {

// Window lengths and degrees of the polynomial filter.
constexpr int32_t poly_max_window = 15;
constexpr int32_t poly_max_degree = 14;

uint8_t round_to_byte(double v) {
    if (!(v == v)) return 0;
    return clamp_byte(std::nearbyint(v));
}

// One separable pass of `weights` (centre at index `centre`) along every row
// (along_rows) or every column of the planes, edges repeated.
void separable_pass(byte_planes &planes, const std::vector<double> &weights, int32_t centre,
                    bool along_rows) {
    const int32_t c = planes.channels;
    const int32_t n = along_rows ? planes.width : planes.height;
    const int32_t lines = along_rows ? planes.height : planes.width;
    const int32_t taps = int32_t(weights.size());
    std::vector<uint8_t> line(size_t(n) * size_t(c)), out(size_t(n) * size_t(c));
    const size_t row_stride = size_t(planes.width) * size_t(c);
    for (int32_t l = 0; l < lines; ++l) {
        for (int32_t i = 0; i < n; ++i) {
            const size_t at =
                along_rows ? size_t(l) * row_stride + size_t(i) * c : size_t(i) * row_stride + size_t(l) * c;
            std::memcpy(&line[size_t(i) * c], &planes.bytes[at], size_t(c));
        }
        for (int32_t i = 0; i < n; ++i)
            for (int32_t k = 0; k < c; ++k) {
                double v = 0;
                for (int32_t t = 0; t < taps; ++t)
                    v += weights[size_t(t)] * line[size_t(clamp_index(int64_t(i) + t - centre, n)) * c + k];
                out[size_t(i) * c + k] = round_to_byte(v);
            }
        for (int32_t i = 0; i < n; ++i) {
            const size_t at =
                along_rows ? size_t(l) * row_stride + size_t(i) * c : size_t(i) * row_stride + size_t(l) * c;
            std::memcpy(&planes.bytes[at], &out[size_t(i) * c], size_t(c));
        }
    }
}

bool is_8_or_24(const TDIB &image) {
    return image.GetBitCount() == 8 || image.GetBitCount() == 24;
}

}  // namespace

void TDIB::Convolve(const TKernel &Matrix, double Divisor, double Bias) {
    require_bits(*this, 8);
    if (!Matrix.Values || Matrix.Width < 1 || Matrix.Height < 1) anpr::dib::raise(msg_invalid_argument);
    require_window_size(Matrix.Width, Matrix.Height);
    for (int32_t l = 0; l < Matrix.Width; ++l)
        if (!Matrix.Values[l]) anpr::dib::raise(msg_invalid_argument);
    if (Divisor == 0 || !std::isfinite(Divisor) || !std::isfinite(Bias))
        anpr::dib::raise(msg_invalid_argument);
    const int32_t kw = Matrix.Width, kh = Matrix.Height;
    const int32_t pad = kw / 2;
    const padded_rows band(read_planes(*this), pad);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    std::vector<const uint8_t *> rows(static_cast<size_t>(kh));
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t m = 0; m < kh; ++m) rows[size_t(m)] = band.row(int64_t(y) - kh / 2 + m);
        uint8_t *out = FLinesBits[y];
        for (int32_t x = 0; x < W; ++x) {
            double sum = 0;
            for (int32_t l = 0; l < kw; ++l) {
                const double *column = Matrix.Values[l];
                for (int32_t m = 0; m < kh; ++m) sum += rows[size_t(m)][x + l] * column[m];
            }
            out[x] = round_to_byte(sum / Divisor + Bias);
        }
    }
}

void TDIB::Demean(int32_t HSize, int32_t VSize) {
    (void)HSize;
    (void)VSize;
    require_bits(*this, 8);
    TKernel kernel;
    AllocateMatrix(kernel, 3, 3, kvZero);
    Fill3x3Matrix(kernel, -1, -1, -1, -1, 9, -1, -1, -1, -1);
    Convolve(kernel, 1, 0);
}

void TDIB::MeanFilter(int32_t HSize, int32_t VSize) {
    require_image(*this);
    if (FPixelFormat == pf8bit)
        MeanFilter8Bit(HSize, VSize);
    else if (FPixelFormat == pf24bit)
        MeanFilter24Bit(HSize, VSize);
}

void TDIB::MeanFilter8Bit(int32_t HSize, int32_t VSize) {
    require_bits(*this, 8);
    auto copy = Duplicate();
    copy->BoxMean8Bit(*this, HSize, VSize);
}

void TDIB::MeanFilter24Bit(int32_t HSize, int32_t VSize) {
    require_bits(*this, 24);
    auto copy = Duplicate();
    copy->BoxMean24Bit(*this, HSize, VSize);
}

void TDIB::HighPass(int32_t HSize, int32_t VSize, int32_t Normalizer) {
    require_image(*this);
    if (FPixelFormat == pf8bit) HighPass8Bit(HSize, VSize, Normalizer);
}

void TDIB::HighPass8Bit(int32_t HSize, int32_t VSize, int32_t Normalizer) {
    require_bits(*this, 8);
    auto mean = Duplicate();
    BoxMean8Bit(*mean, HSize, VSize);
    AddSub(*mean, Normalizer);
}

void TDIB::GaussianHighPass(int32_t Radius, int32_t Normalizer) {
    require_image(*this);
    if (Radius < 1) anpr::dib::raise("Invalid radius !");
    if (!is_8_or_24(*this)) return;
    auto blurred = Duplicate();
    blurred->GaussianBlur(Radius);
    AddSub(*blurred, Normalizer);
}

void TDIB::Sharpen(int32_t HSize, int32_t VSize) {
    require_image(*this);
    // Half-detail offset of the sharpening sums (note 3).
    constexpr int32_t mid_grey = 127;
    auto detail = Duplicate();
    if (FPixelFormat == pf8bit) {
        detail->HighPass(HSize, VSize, mid_grey);
    } else if (FPixelFormat == pf24bit) {
        auto mean = Duplicate();
        BoxMean24Bit(*mean, HSize, VSize);
        detail->AddSub(*mean, mid_grey);
    } else {
        return;
    }
    AddAvg(*detail, -mid_grey);
}

void TDIB::GaussianSharpen(int32_t Radius) {
    require_image(*this);
    if (Radius < 1) anpr::dib::raise("Invalid radius !");
    if (!is_8_or_24(*this)) return;
    constexpr int32_t mid_grey = 127;
    auto detail = Duplicate();
    detail->GaussianHighPass(Radius, mid_grey);
    AddAvg(*detail, -mid_grey);
}

void TDIB::GaussianBlur(int32_t Radius) {
    require_image(*this);
    const std::vector<double> weights = gaussian_weights(Radius);
    if (!is_8_or_24(*this)) return;
    const int32_t k = int32_t(weights.size() / 2);
    byte_planes planes = read_planes(*this);
    separable_pass(planes, weights, k, true);
    separable_pass(planes, weights, k, false);
    write_planes(*this, planes);
}

void TDIB::PolyFilter(int32_t W, int32_t H, int32_t Exponent) {
    require_bits(*this, 8);
    if (W < 1 || W > poly_max_window || H < 1 || H > poly_max_window || Exponent < 0 ||
        Exponent > poly_max_degree)
        anpr::dib::raise(msg_invalid_argument);
    byte_planes planes = read_planes(*this);
    separable_pass(planes, poly_weights(W, Exponent, W / 2), W / 2, true);
    separable_pass(planes, poly_weights(H, Exponent, H / 2), H / 2, false);
    write_planes(*this, planes);
}
