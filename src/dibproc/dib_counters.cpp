// TDIB: content tests and pixel counters.
//
// Operations
//   Whole image     IsBlank, IsBlack, TestPatternBytes
//   Rows, columns   CountHOnePixel1Bit, CountVOnePixel1Bit, CountHOnePixel8Bit
//   Segments        CountH/VPixelSegment1Bit, CountH/VPixelSegmentInRange8Bit,
//                   CountH/VPixelSegmentUnderThreshold8Bit, the 24-bit
//                   twins, CountH/VBlackPixelSegment, SetHOnePixelSegment
//   Rays            CountBlackPixelsLine
//
// Notes
//   1. Segments are clipped to the image: the pixels of a segment outside
//      the image (or a segment on a row or column outside it) count
//      nothing and are never read.  A counter called on another depth than
//      its name reads the rows as that depth, but only within the row bytes
//      that hold pixels.
//   2. The 1-bit counters work a byte at a time through BitCount and the
//      edge masks; the 8- and 24-bit counters read row bytes directly.
//   3. IsBlank on 8 bits splits the grey levels at the Otsu threshold of
//      the image's histogram (CalcHisto) and counts the pixel bytes above
//      it as white.
//   4. CountBlackPixelsLine refuses a step of (0, 0), which would never
//      leave a black pixel, and a start outside the image.
#include <algorithm>
#include <cmath>
#include <vector>

#include "dibproc/analysis_support.h"
#include "dibproc/bit_tables.h"

using namespace anpr::dibproc;
using namespace anpr::dibproc::analysis;

namespace {

// The part [first, last] of a segment [x, x + len) inside [0, limit);
// false when nothing of it is inside.
bool clip_segment(int64_t x, int64_t len, int64_t limit, int64_t &first, int64_t &last) {
    if (len <= 0) return false;
    first = std::max<int64_t>(x, 0);
    last = std::min<int64_t>(x + len - 1, limit - 1);
    return first <= last;
}

// Set bits among bits first..last of a row (both inside the row).
int64_t count_row_bits(const uint8_t *row, int64_t first, int64_t last) {
    const int64_t b0 = first >> 3, b1 = last >> 3;
    if (b0 == b1) return BitCount[row[b0] & LeftMask[first & 7] & RightMask[last & 7]];
    int64_t n = BitCount[row[b0] & LeftMask[first & 7]] + BitCount[row[b1] & RightMask[last & 7]];
    for (int64_t i = b0 + 1; i < b1; ++i) n += BitCount[row[i]];
    return n;
}

// Pixels of the depth that a row's used bytes hold, at most the width.
int64_t pixel_limit(const TDIB &image, int bits) {
    const int64_t used = image.UsedBytesPerLine();
    const int64_t cap = bits == 1 ? used * 8 : bits == 8 ? used : used / 3;
    return std::min<int64_t>(cap, image.GetWidth());
}

// White pixels of an 8-bit image (note 3).
int64_t white_pixels_8bit(const TDIB &image) {
    const int32_t w = width_of(image), h = height_of(image);
    THistoValues hist;
    image.CalcHisto(hist);
    const int32_t t = CalcOtsuThreshold(hist);
    int64_t n = 0;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *row = row_of(image, y);
        for (int32_t x = 0; x < w; ++x) n += row[x] > t;
    }
    return image.GetWhiteValue() == 0 ? int64_t(w) * h - n : n;
}

int64_t set_bits_1bit(TDIB &image) {
    image.BlankUnusedPixel();
    const int32_t h = height_of(image);
    int64_t n = 0;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *row = row_of(image, y);
        for (uint32_t i = 0; i < image.UsedBytesPerLine(); ++i) n += BitCount[row[i]];
    }
    return n;
}

bool reaches(int64_t count, int64_t total, float soglia) {
    return static_cast<long double>(count) >= std::rint(static_cast<long double>(total) * soglia / 100.0L);
}

}  // namespace

// ---- whole image ---------------------------------------------------------------

bool TDIB::IsBlank(float Soglia) {
    RequireImage();
    const int64_t total = int64_t(GetWidth()) * GetHeight();
    int64_t white = 0;
    switch (GetBitCount()) {
        case 1:
            white = set_bits_1bit(*this);
            if (GetWhiteValue() == 0) white = total - white;
            break;
        case 8:
            white = white_pixels_8bit(*this);
            break;
        case 24: {
            std::unique_ptr<TDIB> grey = Duplicate();
            grey->TrueColorToGray256(true, true, true, true);
            white = white_pixels_8bit(*grey);
            break;
        }
        default:
            break;
    }
    return reaches(white, total, Soglia);
}

bool TDIB::IsBlack(float Soglia) {
    RequireImage();
    require_depth(*this, 1);
    const int64_t total = int64_t(GetWidth()) * GetHeight();
    int64_t black = set_bits_1bit(*this);
    if (GetBlackValue() == 0) black = total - black;
    return reaches(black, total, Soglia);
}

void TDIB::TestPatternBytes() {
    RequireImage();
    const int32_t h = int32_t(GetHeight());
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *row = FLinesBits[y];
        for (uint32_t i = 0; i < FUsedBytesPerLine; ++i) row[i] = ((uint32_t(y) + i) & 1) ? 0 : 255;
    }
}

// ---- rows and columns ------------------------------------------------------------

int32_t TDIB::CountHOnePixel1Bit(int32_t Y) const {
    RequireImage();
    require_depth(*this, 1);
    RequirePixel(0, Y);
    return int32_t(count_row_bits(FLinesBits[Y], 0, int64_t(GetWidth()) - 1));
}

int32_t TDIB::CountVOnePixel1Bit(int32_t X) const {
    RequireImage();
    require_depth(*this, 1);
    RequirePixel(X, 0);
    const int32_t h = int32_t(GetHeight());
    const uint8_t mask = BitMask[X & 7];
    int32_t n = 0;
    for (int32_t y = 0; y < h; ++y) n += (FLinesBits[y][X >> 3] & mask) != 0;
    return n;
}

int32_t TDIB::CountHOnePixel8Bit(int32_t Y, uint8_t T) const {
    RequireImage();
    require_depth(*this, 8);
    RequirePixel(0, Y);
    const uint8_t *row = FLinesBits[Y];
    int32_t n = 0;
    for (uint32_t i = 0; i < FUsedBytesPerLine; ++i) n += row[i] <= T;
    return n;
}

// ---- segments ----------------------------------------------------------------------

int32_t TDIB::CountHPixelSegment1Bit(int32_t X, int32_t Y, int32_t W, uint8_t Color) const {
    RequireImage();
    int64_t first, last;
    if (Y < 0 || Y >= int32_t(GetHeight()) || !clip_segment(X, W, pixel_limit(*this, 1), first, last))
        return 0;
    const int64_t ones = count_row_bits(FLinesBits[Y], first, last);
    return int32_t(Color ? ones : (last - first + 1) - ones);
}

int32_t TDIB::CountVPixelSegment1Bit(int32_t X, int32_t Y, int32_t H, uint8_t Color) const {
    RequireImage();
    require_depth(*this, 1);
    int64_t first, last;
    if (X < 0 || X >= int32_t(GetWidth()) || !clip_segment(Y, H, GetHeight(), first, last)) return 0;
    const uint8_t mask = BitMask[X & 7];
    int64_t ones = 0;
    for (int64_t y = first; y <= last; ++y) ones += (FLinesBits[y][X >> 3] & mask) != 0;
    return int32_t(Color ? ones : (last - first + 1) - ones);
}

namespace {

// Pixels of a horizontal segment whose level passes the test; level is
// read by `level(row, x)`.
template <class Level, class Test>
int32_t count_h(const TDIB &image, int bits, int32_t X, int32_t Y, int32_t W, Level level, Test test) {
    int64_t first, last;
    if (Y < 0 || Y >= height_of(image) || !clip_segment(X, W, pixel_limit(image, bits), first, last))
        return 0;
    const uint8_t *row = row_of(image, Y);
    int32_t n = 0;
    for (int64_t x = first; x <= last; ++x) n += test(level(row, x));
    return n;
}

template <class Level, class Test>
int32_t count_v(const TDIB &image, int bits, int32_t X, int32_t Y, int32_t H, Level level, Test test) {
    int64_t first, last;
    if (X < 0 || X >= pixel_limit(image, bits) || !clip_segment(Y, H, image.GetHeight(), first, last))
        return 0;
    int32_t n = 0;
    for (int64_t y = first; y <= last; ++y) n += test(level(row_of(image, int32_t(y)), X));
    return n;
}

const auto byte_level = [](const uint8_t *row, int64_t x) -> int32_t { return row[x]; };
const auto gray_level = [](const uint8_t *row, int64_t x) -> int32_t { return gray24_at(row, x); };

}  // namespace

int32_t TDIB::CountHPixelSegmentInRange8Bit(int32_t X, int32_t Y, int32_t W, uint8_t ColorStart,
                                            uint8_t ColorEnd) const {
    RequireImage();
    return count_h(*this, 8, X, Y, W, byte_level,
                   [=](int32_t v) { return v >= ColorStart && v <= ColorEnd; });
}
int32_t TDIB::CountVPixelSegmentInRange8Bit(int32_t X, int32_t Y, int32_t H, uint8_t ColorStart,
                                            uint8_t ColorEnd) const {
    RequireImage();
    return count_v(*this, 8, X, Y, H, byte_level,
                   [=](int32_t v) { return v >= ColorStart && v <= ColorEnd; });
}
int32_t TDIB::CountHPixelSegmentUnderThreshold8Bit(int32_t X, int32_t Y, int32_t W, uint8_t Threshold) const {
    RequireImage();
    return count_h(*this, 8, X, Y, W, byte_level, [=](int32_t v) { return v < Threshold; });
}
int32_t TDIB::CountVPixelSegmentUnderThreshold8Bit(int32_t X, int32_t Y, int32_t H, uint8_t Threshold) const {
    RequireImage();
    return count_v(*this, 8, X, Y, H, byte_level, [=](int32_t v) { return v < Threshold; });
}
int32_t TDIB::CountHPixelSegmentInRange24Bit(int32_t X, int32_t Y, int32_t W, uint8_t ColorStart,
                                             uint8_t ColorEnd) const {
    RequireImage();
    return count_h(*this, 24, X, Y, W, gray_level,
                   [=](int32_t v) { return v >= ColorStart && v <= ColorEnd; });
}
int32_t TDIB::CountVPixelSegmentInRange24Bit(int32_t X, int32_t Y, int32_t H, uint8_t ColorStart,
                                             uint8_t ColorEnd) const {
    RequireImage();
    return count_v(*this, 24, X, Y, H, gray_level,
                   [=](int32_t v) { return v >= ColorStart && v <= ColorEnd; });
}
int32_t TDIB::CountHPixelSegmentUnderThreshold24Bit(int32_t X, int32_t Y, int32_t W,
                                                    uint8_t Threshold) const {
    RequireImage();
    return count_h(*this, 24, X, Y, W, gray_level, [=](int32_t v) { return v < Threshold; });
}
int32_t TDIB::CountVPixelSegmentUnderThreshold24Bit(int32_t X, int32_t Y, int32_t H,
                                                    uint8_t Threshold) const {
    RequireImage();
    return count_v(*this, 24, X, Y, H, gray_level, [=](int32_t v) { return v < Threshold; });
}

namespace {
// Grey below this is black for the 8- and 24-bit black counters.
constexpr uint8_t black_below = 128;
}  // namespace

int32_t TDIB::CountHBlackPixelSegment(int32_t X, int32_t Y, int32_t W) const {
    RequireImage();
    switch (GetBitCount()) {
        case 1:
            return CountHPixelSegment1Bit(X, Y, W, uint8_t(GetBlackValue()));
        case 8:
            return CountHPixelSegmentUnderThreshold8Bit(X, Y, W, black_below);
        case 24:
            return CountHPixelSegmentUnderThreshold24Bit(X, Y, W, black_below);
        default:
            raise(msg_unsupported_depth);
    }
}

int32_t TDIB::CountVBlackPixelSegment(int32_t X, int32_t Y, int32_t H) const {
    RequireImage();
    switch (GetBitCount()) {
        case 1:
            return CountVPixelSegment1Bit(X, Y, H, uint8_t(GetBlackValue()));
        case 8:
            return CountVPixelSegmentUnderThreshold8Bit(X, Y, H, black_below);
        case 24:
            return CountVPixelSegmentUnderThreshold24Bit(X, Y, H, black_below);
        default:
            raise(msg_unsupported_depth);
    }
}

void TDIB::SetHOnePixelSegment(int32_t X, int32_t Y, int32_t W) {
    RequireImage();
    int64_t first, last;
    if (Y < 0 || Y >= int32_t(GetHeight()) || !clip_segment(X, W, pixel_limit(*this, 1), first, last)) return;
    uint8_t *row = FLinesBits[Y];
    const int64_t b0 = first >> 3, b1 = last >> 3;
    if (b0 == b1) {
        row[b0] |= LeftMask[first & 7] & RightMask[last & 7];
        return;
    }
    row[b0] |= LeftMask[first & 7];
    row[b1] |= RightMask[last & 7];
    for (int64_t i = b0 + 1; i < b1; ++i) row[i] = 255;
}

// ---- rays ---------------------------------------------------------------------------

int32_t TDIB::CountBlackPixelsLine(int32_t XStart, int32_t YStart, int32_t XInc, int32_t YInc) const {
    RequireImage();
    if (XInc == 0 && YInc == 0) raise(msg_zero_step);
    RequirePixel(XStart, YStart);
    const uint32_t black = uint32_t(GetBlackValue());
    int64_t x = XStart, y = YStart;
    int32_t n = 0;
    while (is_inside(*this, x, y) && GetPixelValue(int32_t(x), int32_t(y)) == black) {
        ++n;
        x += XInc;
        y += YInc;
    }
    return n;
}
