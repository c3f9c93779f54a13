// TDIB: non-linear neighbourhood filters - area minimum, maximum, mid-range
// and mean, rank (median) filters and the majority filter.
//
// Operations
//   Area filters     GetMinArea, GetMaxArea, GetMinMaxArea, GetMedArea
//   Median           MedianFilter, MedianFilter8bit, MedianFilterSelective,
//                    MedianFilterSelective8bit, MedianFilter24bit
//   Majority         MajorityFilter
//
// Notes
//   1. The area windows span x - w div 2 .. x + w div 2 (and likewise in y)
//      clipped to the image.  A minimum or maximum over a rectangle is the
//      minimum of the row minima, so the filters run separably (w + h
//      comparisons per pixel instead of w x h) with the same result.
//   2. Area filters work per byte at 24 and 32 bits: a packed colour
//      compared as one number would pick the pixel with the largest blue,
//      not the largest colour.  GetMinArea keeps its grey answer at those
//      depths (the smallest byte of all channels in all three).  1- and
//      4-bit images are filtered by palette index; 15- and 16-bit images
//      are refused ("This operation requires 8 bit per pixel bitmap !")
//      rather than read with the wrong pixel size.
//   3. The median filters read the unfiltered image through rows padded by
//      repetition (edge pixels replicated outward).  The rank is taken with
//      a selection (nth_element), which gives the same value as repeated
//      minimum extraction.  Window sides are 0..max_window_side (0 counts
//      as 1); negative sides raise "Invalid argument !".
//   4. The vector median chooses among all window colours by their summed
//      squared distances in 64 bits; no sum is too large to be chosen, so
//      large windows never fall back to white.
//   5. The majority filter turns a pixel white when at most half of the
//      window (N div 2 of N, N odd) is dark.  The same rule holds whichever
//      palette index the 1-bit work copy calls black; rows outside the
//      image count as white.  It serves 1, 4, 8 and 24 bits, the depths
//      that have a white value to write.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dibproc/filter_support.h"
#include "dibproc/tone_support.h"

using namespace anpr::dibproc;

namespace {

void require_area_window(int32_t w, int32_t h) {
    require_window_size(w, h);
}

// Separable window reduction of every byte channel (note 1).
template <class Pick>
byte_planes reduce_window(const byte_planes &in, int32_t rx, int32_t ry, Pick pick) {
    const int32_t W = in.width, H = in.height, c = in.channels;
    byte_planes across = in;
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t *src = in.row(y);
        uint8_t *dst = across.row(y);
        for (int32_t x = 0; x < W; ++x) {
            const int32_t x0 = std::max(0, x - rx), x1 = std::min(W - 1, x + rx);
            for (int32_t k = 0; k < c; ++k) {
                uint8_t v = src[size_t(x0) * c + k];
                for (int32_t i = x0 + 1; i <= x1; ++i) v = pick(v, src[size_t(i) * c + k]);
                dst[size_t(x) * c + k] = v;
            }
        }
    }
    byte_planes out = across;
    const size_t row_bytes = size_t(W) * size_t(c);
    for (int32_t y = 0; y < H; ++y) {
        const int32_t y0 = std::max(0, y - ry), y1 = std::min(H - 1, y + ry);
        uint8_t *dst = out.row(y);
        std::memcpy(dst, across.row(y0), row_bytes);
        for (int32_t j = y0 + 1; j <= y1; ++j) {
            const uint8_t *src = across.row(j);
            for (size_t i = 0; i < row_bytes; ++i) dst[i] = pick(dst[i], src[i]);
        }
    }
    return out;
}

uint8_t pick_min(uint8_t a, uint8_t b) {
    return a < b ? a : b;
}
uint8_t pick_max(uint8_t a, uint8_t b) {
    return a > b ? a : b;
}

// The fourth byte of 32-bit pixels is not a colour: it is kept.
void keep_fourth_byte(const byte_planes &source, byte_planes &result) {
    if (source.channels != 4) return;
    for (size_t i = 3; i < result.bytes.size(); i += 4) result.bytes[i] = source.bytes[i];
}

// A copy of the image holding the filtered planes `out` of its planes `in`
// (the fourth byte of 32-bit pixels taken from `in`).
std::unique_ptr<TDIB> filtered_copy(const TDIB &image, const byte_planes &in, byte_planes &out) {
    keep_fourth_byte(in, out);
    auto result = image.Duplicate();
    write_planes(*result, out);
    return result;
}

// Sorts out the window sides of the median filters (note 3).
void median_sizes(int32_t &h_size, int32_t &v_size, bool odd_height) {
    if (h_size < 0 || v_size < 0) anpr::dib::raise(msg_invalid_argument);
    if (h_size % 2 == 0) ++h_size;
    if (odd_height && v_size % 2 == 0) ++v_size;
    if (v_size == 0) v_size = 1;
    require_window_size(h_size, v_size);
}

// The rank of the 8-bit median filters: the middle of the window moved by
// the bias, which is kept within half a window row.  Sorts out the sides
// first.
int32_t median_rank(int32_t &h_size, int32_t &v_size, int32_t bias) {
    median_sizes(h_size, v_size, true);
    const int32_t hh = h_size / 2;
    if (bias > hh) bias = hh;
    if (bias < -hh) bias = -hh;
    return bias + h_size * v_size / 2;
}

}  // namespace

std::unique_ptr<TDIB> TDIB::GetMinArea(int32_t w, int32_t h) const {
    require_image(*this);
    require_area_window(w, h);
    const byte_planes in = read_planes(*this);
    byte_planes out = reduce_window(in, w / 2, h / 2, pick_min);
    if (in.channels >= 3) {
        for (size_t i = 0; i < out.bytes.size(); i += size_t(in.channels)) {
            const uint8_t v = std::min({out.bytes[i], out.bytes[i + 1], out.bytes[i + 2]});
            out.bytes[i] = out.bytes[i + 1] = out.bytes[i + 2] = v;
        }
    }
    return filtered_copy(*this, in, out);
}

std::unique_ptr<TDIB> TDIB::GetMaxArea(int32_t w, int32_t h) const {
    require_image(*this);
    require_area_window(w, h);
    const byte_planes in = read_planes(*this);
    byte_planes out = reduce_window(in, w / 2, h / 2, pick_max);
    return filtered_copy(*this, in, out);
}

std::unique_ptr<TDIB> TDIB::GetMinMaxArea(int32_t w, int32_t h) const {
    require_image(*this);
    require_area_window(w, h);
    const byte_planes in = read_planes(*this);
    const byte_planes lo = reduce_window(in, w / 2, h / 2, pick_min);
    byte_planes out = reduce_window(in, w / 2, h / 2, pick_max);
    for (size_t i = 0; i < out.bytes.size(); ++i) out.bytes[i] = uint8_t((lo.bytes[i] + out.bytes[i]) >> 1);
    return filtered_copy(*this, in, out);
}

std::unique_ptr<TDIB> TDIB::GetMedArea(int32_t w, int32_t h) const {
    require_image(*this);
    require_area_window(w, h);
    auto result = Duplicate();
    if (GetBitCount() == 24)
        BoxMean24Bit(*result, w, h);
    else
        BoxMean8Bit(*result, w, h);
    return result;
}

void TDIB::MedianFilter(int32_t HSize, int32_t VSize, int32_t Bias) {
    require_image(*this);
    if (FPixelFormat == pf8bit)
        MedianFilter8bit(HSize, VSize, Bias);
    else if (FPixelFormat == pf24bit)
        MedianFilter24bit(HSize, VSize, Bias);
}

void TDIB::MedianFilterSelective(int32_t HSize, int32_t VSize, int32_t Bias) {
    require_image(*this);
    if (FPixelFormat == pf8bit)
        MedianFilterSelective8bit(HSize, VSize, Bias);
    else if (FPixelFormat == pf24bit)
        MedianFilter24bit(HSize, VSize, Bias);
}

void TDIB::MedianFilter8bit(int32_t HSize, int32_t VSize, int32_t Bias) {
    require_bits(*this, 8);
    const int32_t rank = median_rank(HSize, VSize, Bias);
    const int32_t hh = HSize / 2, vh = VSize / 2;
    const int32_t n = HSize * VSize;
    const padded_rows band(read_planes(*this), hh);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    std::vector<const uint8_t *> rows(static_cast<size_t>(VSize));
    std::vector<uint8_t> window(static_cast<size_t>(n));
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t k = 0; k < VSize; ++k) rows[size_t(k)] = band.row(int64_t(y) - vh + k);
        uint8_t *out = FLinesBits[y];
        for (int32_t x = 0; x < W; ++x) {
            size_t m = 0;
            for (int32_t cx = 0; cx < HSize; ++cx)
                for (int32_t k = 0; k < VSize; ++k) window[m++] = rows[size_t(k)][x + cx];
            std::nth_element(window.begin(), window.begin() + rank, window.end());
            out[x] = window[size_t(rank)];
        }
    }
}

void TDIB::MedianFilterSelective8bit(int32_t HSize, int32_t VSize, int32_t Bias) {
    require_bits(*this, 8);
    const int32_t rank = median_rank(HSize, VSize, Bias);
    const int32_t hh = HSize / 2, vh = VSize / 2;
    const int32_t n = HSize * VSize;
    auto mask = Duplicate();
    mask->AutoThreshold(tmOtsu, true, 0, 255);
    const padded_rows band(read_planes(*this), hh);
    const padded_rows classes(read_planes(*mask), hh);
    mask.reset();
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    std::vector<const uint8_t *> rows(static_cast<size_t>(VSize)), class_rows(static_cast<size_t>(VSize));
    std::vector<uint8_t> window(static_cast<size_t>(n));
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t k = 0; k < VSize; ++k) {
            rows[size_t(k)] = band.row(int64_t(y) - vh + k);
            class_rows[size_t(k)] = classes.row(int64_t(y) - vh + k);
        }
        const uint8_t *own_class = classes.row(y) + hh;
        uint8_t *out = FLinesBits[y];
        for (int32_t x = 0; x < W; ++x) {
            const uint8_t c = own_class[x];
            int32_t k_in = 0;
            for (int32_t cx = 0; cx < HSize; ++cx)
                for (int32_t k = 0; k < VSize; ++k)
                    if (class_rows[size_t(k)][x + cx] == c) window[size_t(k_in++)] = rows[size_t(k)][x + cx];
            // Smoothed only where its own class fills more than 85 % of the
            // window: 20 k > 17 N.
            if (int64_t(20) * k_in <= int64_t(17) * n) continue;
            const int32_t r = std::min(rank, k_in / 2);
            std::nth_element(window.begin(), window.begin() + r, window.begin() + k_in);
            out[x] = window[size_t(r)];
        }
    }
}

void TDIB::MedianFilter24bit(int32_t HSize, int32_t VSize, int32_t Bias) {
    (void)Bias;  // a vector median has no rank to move
    require_bits(*this, 24);
    median_sizes(HSize, VSize, false);
    const int32_t hh = HSize / 2, vh = VSize / 2;
    const int32_t n = HSize * VSize;
    const padded_rows band(read_planes(*this), hh);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    std::vector<const uint8_t *> rows(static_cast<size_t>(VSize));
    std::vector<const uint8_t *> window(static_cast<size_t>(n));
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t k = 0; k < VSize; ++k) rows[size_t(k)] = band.row(int64_t(y) - vh + k);
        uint8_t *out = FLinesBits[y];
        for (int32_t x = 0; x < W; ++x) {
            size_t m = 0;
            for (int32_t cx = 0; cx < HSize; ++cx)
                for (int32_t k = 0; k < VSize; ++k) window[m++] = rows[size_t(k)] + size_t(x + cx) * 3;
            int64_t best = -1;
            const uint8_t *chosen = window[0];
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t *a = window[size_t(i)];
                int64_t d = 0;
                for (int32_t j = 0; j < n; ++j) {
                    const uint8_t *b = window[size_t(j)];
                    const int64_t d0 = int64_t(a[0]) - b[0], d1 = int64_t(a[1]) - b[1],
                                  d2 = int64_t(a[2]) - b[2];
                    d += d0 * d0 + d1 * d1 + d2 * d2;
                }
                if (best < 0 || d < best) {
                    best = d;
                    chosen = a;
                }
            }
            std::memcpy(out + size_t(x) * 3, chosen, 3);
        }
    }
}

void TDIB::MajorityFilter(int32_t HSize, int32_t VSize) {
    require_image(*this);
    // Other depths have no white value to write (GetWhiteValue answers 0).
    const int32_t bits = GetBitCount();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) anpr::dib::raise_depth(8);
    if (HSize <= 0) HSize = 3;
    if (VSize <= 0) VSize = 3;
    if (HSize % 2 == 0) ++HSize;
    if (VSize % 2 == 0) ++VSize;
    require_window_size(HSize, VSize);
    const int32_t half = HSize * VSize / 2;
    const int32_t hh = HSize / 2, vh = VSize / 2;
    auto mono = Duplicate();
    mono->SetPixelFormat(pf1bit);
    const uint32_t black = uint32_t(mono->GetBlackValue());
    const uint32_t white = uint32_t(GetWhiteValue());
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    // Dark pixels of the window row y around every column, from prefix sums.
    std::vector<int32_t> prefix(size_t(W) + 1);
    auto row_sums = [&](int32_t y, std::vector<int32_t> &sums) {
        if (y < 0 || y >= H) {
            std::fill(sums.begin(), sums.end(), 0);
            return;
        }
        for (int32_t x = 0; x < W; ++x)
            prefix[size_t(x) + 1] = prefix[size_t(x)] + (mono->GetPixelValue1Bit(x, y) == black);
        for (int32_t x = 0; x < W; ++x)
            sums[size_t(x)] =
                prefix[size_t(std::min(W - 1, x + hh)) + 1] - prefix[size_t(std::max(0, x - hh))];
    };
    std::vector<int32_t> column(size_t(W), 0), sums(static_cast<size_t>(W));
    for (int32_t j = -vh; j <= vh; ++j) {
        row_sums(j, sums);
        for (int32_t x = 0; x < W; ++x) column[size_t(x)] += sums[size_t(x)];
    }
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x)
            if (column[size_t(x)] <= half) (this->*FSetPixelValue)(x, y, white);
        row_sums(y - vh, sums);
        for (int32_t x = 0; x < W; ++x) column[size_t(x)] -= sums[size_t(x)];
        row_sums(y + vh + 1, sums);
        for (int32_t x = 0; x < W; ++x) column[size_t(x)] += sums[size_t(x)];
    }
}
