// Shared pieces of the neighbourhood, linear, edge and geometry routines of
// the image library: pixels as byte planes, rows padded by repetition, and
// the weight tables of the Gaussian and polynomial filters.
//
// Contents
//   Planes       byte_planes, read_planes, write_planes, planes_supported
//   Padding      padded_rows
//   Weights      gaussian_weights, poly_weights
//   Checks       require_window_size, clamp_index
//
// Notes
//   1. A byte plane holds every pixel as its bytes (blue, green, red and,
//      at 32 bits, the fourth byte) or, at 1 and 4 bits, as its index in
//      one byte, so window operations run on plain arrays without per-pixel
//      accessor calls.  15- and 16-bit words are not split into planes.
//   2. padded_rows repeats the first and last pixel of each row `pad` times
//      and clamps row indexes, which is what the window filters read at the
//      image edges; the window loops then need no bounds tests.
//   3. Window sizes are capped (max_window_side, max_window_items) so a
//      caller's size cannot ask for an absurd buffer or run time.
#pragma once

#include <cstdint>
#include <vector>

#include "anpr_dib.h"

namespace anpr::dibproc {

// Largest window side and number of window entries the filters accept.
inline constexpr int32_t max_window_side = 4095;
inline constexpr int64_t max_window_items = int64_t(1) << 20;

struct byte_planes {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;        // bytes per pixel in the plane
    std::vector<uint8_t> bytes;  // rows top first, pixels interleaved

    uint8_t *row(int32_t y) { return bytes.data() + size_t(y) * size_t(width) * size_t(channels); }
    const uint8_t *row(int32_t y) const {
        return bytes.data() + size_t(y) * size_t(width) * size_t(channels);
    }
};

// True for 1, 4, 8, 24 and 32 bits per pixel.
bool planes_supported(const TDIB &image);
// The pixels of an image (note 1); raises for other depths.
byte_planes read_planes(const TDIB &image);
// Writes planes of the image's size and depth back into it.
void write_planes(TDIB &image, const byte_planes &planes);

inline int64_t clamp_index(int64_t i, int64_t n) {
    return i < 0 ? 0 : i >= n ? n - 1 : i;
}

// Rows of a plane with `pad` pixels repeated on both sides (note 2).
class padded_rows {
public:
    padded_rows(const byte_planes &planes, int32_t pad);
    // Row y (clamped to the image), pointing at image column -pad.
    const uint8_t *row(int64_t y) const { return data_.data() + size_t(clamp_index(y, height_)) * stride_; }
    int32_t height() const { return height_; }

private:
    std::vector<uint8_t> data_;
    size_t stride_ = 0;
    int32_t height_ = 0;
};

// Raises "Invalid argument !" unless both sides lie in 1..max_window_side
// and their product in 1..max_window_items.
void require_window_size(int64_t width, int64_t height);

// The normalised Gaussian weights w[-K..K] of a standard deviation of
// `radius` pixels (at least 1), cut where the dropped tails reach 1/510.
std::vector<double> gaussian_weights(int32_t radius);

// The weights that give the value at sample `centre` (0-based) of the
// least-squares polynomial of degree `degree` through n equally spaced
// samples; degree n - 1 or more gives the sample itself.
std::vector<double> poly_weights(int32_t n, int32_t degree, int32_t centre);

}  // namespace anpr::dibproc
