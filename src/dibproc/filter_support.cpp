// Byte planes, padded rows and filter weights shared by the processing
// routines (see filter_support.h).
//
// Contents
//   Planes       planes_supported, read_planes, write_planes
//   Padding      padded_rows
//   Weights      gaussian_weights, poly_weights
//   Checks       require_window_size
//
// Notes
//   1. The Gaussian table is built as the image library always built it
//      (single-precision weights, normalised, cut at 1/510), so the half
//      widths stay K = 2, 5, 8, 14 for radii 1, 2, 3, 5; only the sums over
//      the image are taken in double precision by the caller.
//   2. The polynomial weights come from an orthonormal basis of the powers
//      of centred, scaled positions (modified Gram-Schmidt, twice, in long
//      double).  Solving the normal equations of raw powers 1..n loses all
//      precision from degree 8 or so, and powers taken in 32 bits wrap.
#include "dibproc/filter_support.h"

#include <cmath>
#include <cstring>

#include "dibproc/tone_support.h"

namespace anpr::dibproc {

bool planes_supported(const TDIB &image) {
    switch (image.GetBitCount()) {
        case 1:
        case 4:
        case 8:
        case 24:
        case 32:
            return true;
        default:
            return false;
    }
}

byte_planes read_planes(const TDIB &image) {
    require_image(image);
    if (!planes_supported(image)) anpr::dib::raise_depth(8);
    byte_planes p;
    p.width = int32_t(image.GetWidth());
    p.height = int32_t(image.GetHeight());
    const int32_t bits = image.GetBitCount();
    p.channels = bits <= 8 ? 1 : bits / 8;
    p.bytes.resize(size_t(anpr::dib::checked_mul(
        anpr::dib::checked_mul(uint64_t(p.width), uint64_t(p.height)), uint64_t(p.channels))));
    for (int32_t y = 0; y < p.height; ++y) {
        uint8_t *out = p.row(y);
        if (bits >= 8) {
            std::memcpy(out, image.LineBits()[y], size_t(p.width) * size_t(p.channels));
        } else if (bits == 4) {
            for (int32_t x = 0; x < p.width; ++x) out[x] = uint8_t(image.GetPixelValue4Bit(x, y));
        } else {
            for (int32_t x = 0; x < p.width; ++x) out[x] = uint8_t(image.GetPixelValue1Bit(x, y));
        }
    }
    return p;
}

void write_planes(TDIB &image, const byte_planes &p) {
    const int32_t bits = image.GetBitCount();
    for (int32_t y = 0; y < p.height; ++y) {
        const uint8_t *in = p.row(y);
        if (bits >= 8) {
            std::memcpy(image.LineBits()[y], in, size_t(p.width) * size_t(p.channels));
        } else if (bits == 4) {
            for (int32_t x = 0; x < p.width; ++x) image.SetPixelValue4Bit(x, y, in[x]);
        } else {
            for (int32_t x = 0; x < p.width; ++x) image.SetPixelValue1Bit(x, y, in[x]);
        }
    }
}

padded_rows::padded_rows(const byte_planes &planes, int32_t pad) : height_(planes.height) {
    const size_t c = size_t(planes.channels);
    const uint64_t padded_width = anpr::dib::checked_add(uint64_t(planes.width), 2 * uint64_t(pad));
    stride_ = size_t(anpr::dib::checked_mul(padded_width, c));
    data_.resize(size_t(anpr::dib::checked_mul(stride_, uint64_t(planes.height))));
    for (int32_t y = 0; y < planes.height; ++y) {
        const uint8_t *in = planes.row(y);
        uint8_t *out = data_.data() + size_t(y) * stride_;
        for (int32_t i = 0; i < pad; ++i) std::memcpy(out + size_t(i) * c, in, c);
        std::memcpy(out + size_t(pad) * c, in, size_t(planes.width) * c);
        const uint8_t *last = in + size_t(planes.width - 1) * c;
        for (int32_t i = 0; i < pad; ++i)
            std::memcpy(out + (size_t(pad) + size_t(planes.width) + size_t(i)) * c, last, c);
    }
}

void require_window_size(int64_t width, int64_t height) {
    if (width < 1 || height < 1 || width > max_window_side || height > max_window_side ||
        width * height > max_window_items)
        anpr::dib::raise(msg_invalid_argument);
}

std::vector<double> gaussian_weights(int32_t radius) {
    if (radius < 1) anpr::dib::raise("Invalid radius !");
    constexpr int32_t reach = 100;
    // Grey step 1 over twice the largest level: the tail weight that can no
    // longer move a result by a level.
    constexpr double negligible_tail = 1.0 / 510.0;
    float w[2 * reach + 1];
    double sum = 0;
    for (int32_t j = -reach; j <= reach; ++j) {
        const double q = double(j) / radius;
        w[j + reach] = float(std::exp(-q * q / 2));
        sum += w[j + reach];
    }
    for (float &v : w) v = float(v / sum);
    int32_t k = reach;
    double t = 0;
    while (t < negligible_tail && k > 1) {
        t += 2.0 * w[k + reach];
        --k;
    }
    double kept = 0;
    for (int32_t j = -k; j <= k; ++j) kept += w[j + reach];
    std::vector<double> out(size_t(2 * k + 1));
    for (int32_t j = -k; j <= k; ++j) out[size_t(j + k)] = double(float(w[j + reach] / kept));
    return out;
}

std::vector<double> poly_weights(int32_t n, int32_t degree, int32_t centre) {
    if (n < 1 || degree < 0 || centre < 0 || centre >= n) anpr::dib::raise(msg_invalid_argument);
    std::vector<double> weights(size_t(n), 0.0);
    const int32_t d = degree < n - 1 ? degree : n - 1;
    if (d == n - 1) {
        // As many coefficients as samples: the polynomial passes through
        // every sample.
        weights[size_t(centre)] = 1.0;
        return weights;
    }
    std::vector<std::vector<long double>> q;
    for (int32_t k = 0; k <= d; ++k) {
        std::vector<long double> v(static_cast<size_t>(n));
        for (int32_t p = 0; p < n; ++p)
            v[size_t(p)] = std::pow((long double)(p - centre) / n, (long double)k);
        for (int pass = 0; pass < 2; ++pass)
            for (const auto &b : q) {
                long double dot = 0;
                for (int32_t p = 0; p < n; ++p) dot += b[size_t(p)] * v[size_t(p)];
                for (int32_t p = 0; p < n; ++p) v[size_t(p)] -= dot * b[size_t(p)];
            }
        long double norm = 0;
        for (long double x : v) norm += x * x;
        norm = std::sqrt(norm);
        for (long double &x : v) x /= norm;
        q.push_back(std::move(v));
    }
    for (int32_t p = 0; p < n; ++p) {
        long double s = 0;
        for (const auto &b : q) s += b[size_t(centre)] * b[size_t(p)];
        weights[size_t(p)] = double(s);
    }
    return weights;
}

}  // namespace anpr::dibproc
