// TDIB: bilevel (1-bit) morphology - salt and pepper removal, neighbour
// readers, erosion and dilation, block reduction - and the ink centroid.
//
// Operations
//   Speckle        RemoveSalt, RemovePepper, RemoveSaltAndPepper
//   Neighbours     GetWest, GetEast, GetNorth, GetSouth
//   Morphology     Erode, Dilate
//   Reduction      ReduceDark
//   Centroid       CalcCentroid
//
// Notes
//   1. Pixels are compared with the image's own black and white values
//      (GetBlackValue, GetWhiteValue), never with raw bits, and every new
//      image takes the receiver's colour table, so an image whose table
//      lists white first keeps its look.
//   2. The speckle, morphology and reduction routines need 1 bit ("This
//      operation requires 1 bit per pixel bitmap !"); images too small to
//      have an interior are left as they are.
//   3. RemoveSaltAndPepper decides every pixel on the image as it was
//      before the call, reading the real neighbours of pixels next to the
//      frame (the frame itself is never changed).
//   4. The neighbour readers answer the white value for a neighbour outside
//      the image.
//   5. ReduceDark needs blocks of at least 1 x 1 that fit the image
//      ("Invalid argument !", "Image too small !"); the reduced image's
//      resolution is the receiver's divided by the block size, as for the
//      other sampled images.
#include <cmath>
#include <vector>

#include "dibproc/tone_support.h"

using namespace anpr::dibproc;

namespace {

std::unique_ptr<TDIB> same_size_mono(const TDIB &image) {
    return new_like(image, int32_t(image.GetWidth()), int32_t(image.GetHeight()));
}

// Sets pixels whose four neighbours all have the value `around` and which
// have the other value to `around`, one at a time (a change counts at once).
void fill_isolated(TDIB &image, uint32_t own, uint32_t around) {
    const int32_t W = int32_t(image.GetWidth()), H = int32_t(image.GetHeight());
    for (int32_t y = 1; y + 1 < H; ++y)
        for (int32_t x = 1; x + 1 < W; ++x)
            if (image.GetPixelValue1Bit(x, y) == own && image.GetPixelValue1Bit(x - 1, y) == around &&
                image.GetPixelValue1Bit(x + 1, y) == around && image.GetPixelValue1Bit(x, y - 1) == around &&
                image.GetPixelValue1Bit(x, y + 1) == around)
                image.SetPixelValue1Bit(x, y, around);
}

}  // namespace

void TDIB::RemoveSalt() {
    require_bits(*this, 1);
    fill_isolated(*this, uint32_t(GetWhiteValue()), uint32_t(GetBlackValue()));
}

void TDIB::RemovePepper() {
    require_bits(*this, 1);
    fill_isolated(*this, uint32_t(GetBlackValue()), uint32_t(GetWhiteValue()));
}

int32_t TDIB::RemoveSaltAndPepper(int32_t MinLowConnections) {
    require_bits(*this, 1);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    if (W < 3 || H < 3) return 0;
    std::vector<uint8_t> bits(size_t(W) * size_t(H));
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) bits[size_t(y) * W + x] = uint8_t(GetPixelValue1Bit(x, y));
    auto at = [&](int32_t x, int32_t y) { return int32_t(bits[size_t(y) * W + x]); };
    int32_t count = 0;
    for (int32_t y = 1; y + 1 < H; ++y)
        for (int32_t x = 1; x + 1 < W; ++x) {
            const int32_t v = at(x, y);
            int32_t four = at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1);
            int32_t diagonal = at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1);
            if (v == 0) {
                four = 4 - four;
                diagonal = 4 - diagonal;
            }
            if (four == 0 && diagonal <= MinLowConnections) {
                SetPixelValue1Bit(x, y, uint32_t(1 - v));
                ++count;
            }
        }
    return count;
}

int32_t TDIB::GetWest(int32_t x, int32_t y) const {
    require_image(*this);
    if (x <= 0 || x > int32_t(GetWidth()) || y < 0 || y >= int32_t(GetHeight())) return GetWhiteValue();
    return int32_t(GetPixelValue(x - 1, y));
}
int32_t TDIB::GetEast(int32_t x, int32_t y) const {
    require_image(*this);
    if (x < -1 || x >= int32_t(GetWidth()) - 1 || y < 0 || y >= int32_t(GetHeight())) return GetWhiteValue();
    return int32_t(GetPixelValue(x + 1, y));
}
int32_t TDIB::GetNorth(int32_t x, int32_t y) const {
    require_image(*this);
    if (y <= 0 || y > int32_t(GetHeight()) || x < 0 || x >= int32_t(GetWidth())) return GetWhiteValue();
    return int32_t(GetPixelValue(x, y - 1));
}
int32_t TDIB::GetSouth(int32_t x, int32_t y) const {
    require_image(*this);
    if (y < -1 || y >= int32_t(GetHeight()) - 1 || x < 0 || x >= int32_t(GetWidth())) return GetWhiteValue();
    return int32_t(GetPixelValue(x, y + 1));
}

std::unique_ptr<TDIB> TDIB::Erode() const {
    require_bits(*this, 1);
    const int32_t black = GetBlackValue(), white = GetWhiteValue();
    auto out = same_size_mono(*this);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            int32_t v = int32_t(GetPixelValue1Bit(x, y));
            if (v != white && (GetWest(x, y) != black || GetEast(x, y) != black || GetNorth(x, y) != black ||
                               GetSouth(x, y) != black))
                v = white;
            out->SetPixelValue1Bit(x, y, uint32_t(v));
        }
    return out;
}

std::unique_ptr<TDIB> TDIB::Dilate() const {
    require_bits(*this, 1);
    const int32_t black = GetBlackValue();
    auto out = same_size_mono(*this);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            int32_t v = int32_t(GetPixelValue1Bit(x, y));
            if (v != black && (GetWest(x, y) == black || GetEast(x, y) == black || GetNorth(x, y) == black ||
                               GetSouth(x, y) == black))
                v = black;
            out->SetPixelValue1Bit(x, y, uint32_t(v));
        }
    return out;
}

std::unique_ptr<TDIB> TDIB::ReduceDark(int32_t BlockWidth, int32_t BlockHeight) const {
    require_bits(*this, 1);
    if (BlockWidth < 1 || BlockHeight < 1) anpr::dib::raise(msg_invalid_argument);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    const int32_t nw = W / BlockWidth, nh = H / BlockHeight;
    if (nw < 1 || nh < 1) anpr::dib::raise("Image too small !");
    auto out = new_like(*this, nw, nh);
    out->SetXResolution(int32_t(std::nearbyint(double(GetXResolution()) / BlockWidth)));
    out->SetYResolution(int32_t(std::nearbyint(double(GetYResolution()) / BlockHeight)));
    const uint32_t out_white = uint32_t(GetWhiteValue()), out_black = uint32_t(GetBlackValue());
    const bool black_is_one = GetBlackValue() == 1;
    for (int32_t a = 0; a < nh; ++a)
        for (int32_t b = 0; b < nw; ++b) {
            bool dark = false;
            for (int32_t r = 0; r < BlockHeight && !dark; ++r) {
                const int32_t ones =
                    CountHPixelSegment1Bit(b * BlockWidth, a * BlockHeight + r, BlockWidth, 1);
                dark = black_is_one ? ones > 0 : ones < BlockWidth;
            }
            out->SetPixelValue1Bit(b, a, dark ? out_black : out_white);
        }
    return out;
}

TPoint TDIB::CalcCentroid() const {
    require_image(*this);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    const int32_t bits = GetBitCount();
    const uint32_t black = uint32_t(GetBlackValue());
    int64_t sw = 0, sx = 0, sy = 0;
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t *row = FLinesBits[y];
        for (int32_t x = 0; x < W; ++x) {
            int64_t w = 0;
            if (bits == 1)
                w = GetPixelValue1Bit(x, y) == black ? 1 : 0;
            else if (bits == 8)
                w = 256 - row[x];
            else if (bits == 24)
                w = 256 - (row[3 * x] + row[3 * x + 1] + row[3 * x + 2]) / 3;
            sw += w;
            sx += x * w;
            sy += y * w;
        }
    }
    if (sw == 0) return TPoint{W >> 1, H >> 1};
    return TPoint{int32_t(sx / sw), int32_t(sy / sw)};
}
