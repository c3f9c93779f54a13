// TDIB: small neighbourhood clean-ups of binary document pictures.
//
// Operations
//   Wires       RemoveBlackWires, RemoveWhiteWires
//   Smoothing   Smooth
//   Ascent      DilateAscent, ErodeAscent
//   Darkening   Darkize
//
// Notes
//   1. Every decision reads the picture as it was before the operation (a
//      duplicate or a copy of the bits), so the order of the scan does not
//      matter, except for the ascent passes, which see the rows above as
//      they were and the row below as it is.
//   2. The ascent passes read the real pixels of the top row and of the
//      first and last columns.  Taking them as bit 0, which is black in the
//      standard palette, would blacken the frame of a white page.
//   3. Darkize needs a 1-bit image; it ORs (black value 1) or ANDs (black
//      value 0) each row with the rows above and below that exist, so the
//      first and last rows are darkened from their one neighbour rather
//      than left black.  The new image takes the source's colour table.
#include <algorithm>
#include <vector>

#include "dibproc/analysis_support.h"

using namespace anpr::dibproc::analysis;

namespace {

// Pixels that differ from `background` with `background` on both sides
// (horizontally, then vertically, judged on the duplicate) become it.
void remove_wires(TDIB &image, uint32_t background) {
    std::unique_ptr<TDIB> d = image.Duplicate();
    const int32_t w = width_of(image), h = height_of(image);
    if (w >= 3) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 1; x <= w - 2; ++x)
                if (d->GetPixelValue(x, y) != background && d->GetPixelValue(x - 1, y) == background &&
                    d->GetPixelValue(x + 1, y) == background)
                    image.SetPixelValue(x, y, background);
    }
    if (h >= 3) {
        for (int32_t y = 1; y <= h - 2; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (d->GetPixelValue(x, y) != background && d->GetPixelValue(x, y - 1) == background &&
                    d->GetPixelValue(x, y + 1) == background)
                    image.SetPixelValue(x, y, background);
    }
}

std::vector<uint8_t> bits_of(const TDIB &image) {
    const int32_t w = width_of(image), h = height_of(image);
    std::vector<uint8_t> b(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) b[size_t(y) * w + x] = uint8_t(image.GetPixelValue1Bit(x, y));
    return b;
}

void ascent(TDIB &image, uint32_t written) {
    if (image.GetBitCount() != 1) return;
    const int32_t w = width_of(image), h = height_of(image);
    if (w < 3 || h < 3) return;
    std::vector<uint8_t> above(static_cast<size_t>(w)), current(static_cast<size_t>(w));
    for (int32_t x = 0; x < w; ++x) above[size_t(x)] = uint8_t(image.GetPixelValue1Bit(x, 0));
    for (int32_t y = 1; y <= h - 2; ++y) {
        for (int32_t x = 0; x < w; ++x) current[size_t(x)] = uint8_t(image.GetPixelValue1Bit(x, y));
        for (int32_t x = 1; x <= w - 2; ++x) {
            const int s = above[x - 1] + above[x] + above[x + 1] + current[x - 1] + current[x + 1] +
                          int(image.GetPixelValue1Bit(x - 1, y + 1)) +
                          int(image.GetPixelValue1Bit(x, y + 1)) + int(image.GetPixelValue1Bit(x + 1, y + 1));
            const int agree = current[x] ? s : 8 - s;
            if (agree < 8) image.SetPixelValue1Bit(x, y, written);
        }
        above.swap(current);
    }
}

}  // namespace

void TDIB::RemoveBlackWires() {
    RequireImage();
    remove_wires(*this, uint32_t(GetWhiteValue()));
}

void TDIB::RemoveWhiteWires() {
    RequireImage();
    remove_wires(*this, uint32_t(GetBlackValue()));
}

int32_t TDIB::Smooth(int32_t MinStrongConnections, bool OnlyBlack) {
    RequireImage();
    if (GetBitCount() != 1) return 0;
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    const uint32_t black = uint32_t(GetBlackValue());
    const int white_bit = GetWhiteValue() ? 1 : 0;
    const std::vector<uint8_t> b = bits_of(*this);
    auto bit = [&](int32_t x, int32_t y) {
        return (x < 0 || y < 0 || x >= w || y >= h) ? white_bit : int(b[size_t(y) * w + x]);
    };
    int32_t flipped = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int own = bit(x, y);
            const int s = bit(x - 1, y) + bit(x + 1, y) + bit(x, y - 1) + bit(x, y + 1);
            const int agree = own ? s : 4 - s;
            if (agree < MinStrongConnections && (!OnlyBlack || uint32_t(own) == black)) {
                SetPixelValue1Bit(x, y, uint32_t(1 - own));
                ++flipped;
            }
        }
    }
    return flipped;
}

void TDIB::DilateAscent() {
    RequireImage();
    if (GetBitCount() != 1) return;
    ascent(*this, uint32_t(GetBlackValue()));
}

void TDIB::ErodeAscent() {
    RequireImage();
    if (GetBitCount() != 1) return;
    ascent(*this, uint32_t(GetWhiteValue()));
}

std::unique_ptr<TDIB> TDIB::Darkize() const {
    RequireImage();
    require_depth(*this, 1);
    const int32_t h = int32_t(GetHeight());
    auto made = std::make_unique<TDIB>();
    made->New(int32_t(GetWidth()), h, pf1bit, GetXResolution(), GetYResolution());
    for (int32_t i = 0; i < 2; ++i) made->SetPaletteEntry(i, GetPaletteEntry(i));
    const bool black_is_one = GetBlackValue() == 1;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *out = made->FLinesBits[y];
        const int32_t y0 = std::max(y - 1, 0), y1 = std::min(y + 1, h - 1);
        for (uint32_t i = 0; i < FUsedBytesPerLine; ++i) {
            uint8_t v = FLinesBits[y0][i];
            for (int32_t r = y0 + 1; r <= y1; ++r)
                v = black_is_one ? uint8_t(v | FLinesBits[r][i]) : uint8_t(v & FLinesBits[r][i]);
            out[i] = v;
        }
    }
    return made;
}
