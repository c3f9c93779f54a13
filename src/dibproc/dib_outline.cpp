// TDIB: edge pixels, chain codes and the outline of binary shapes.
//
// Operations
//   Edges        CountEdgePixels, CountEdgePixelsPercentage
//   Directions   ChainCodesCount
//   Outline      Outline
//
// Notes
//   1. CountEdgePixels cuts the area out (GetSubImage, which raises for a
//      reversed area or one wholly outside the image) and brings the
//      cut-out to 1 bit; a black pixel counts when it lies on the cut-out's
//      border or one of its four side neighbours is not black.
//   2. ChainCodesCount needs a 1-bit image.  Its outline picture is what one
//      step of four-neighbour erosion removes: the pixels that are not
//      white and have a side neighbour that is not black (outside the image
//      counts as white).  Each link between two outline pixels is counted
//      once, at its right end (lower end for a vertical link).
//   3. Outline starts from an image filled with the white value (not with
//      byte 255, which is black when the palette puts white at index 0) and
//      keeps the black pixels that touch white among their eight neighbours
//      or lie on the image border.
#include <vector>

#include "dibproc/analysis_support.h"

using namespace anpr::dibproc::analysis;

int32_t TDIB::CountEdgePixels(const TRect &Area) const {
    RequireImage();
    std::unique_ptr<TDIB> cut = GetSubImage(Area, false);
    cut->SetPixelFormat(pf1bit);
    const uint32_t black = uint32_t(cut->GetBlackValue());
    const int32_t w = int32_t(cut->GetWidth()), h = int32_t(cut->GetHeight());
    auto is_black = [&](int32_t x, int32_t y) { return cut->GetPixelValue1Bit(x, y) == black; };
    int32_t n = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (!is_black(x, y)) continue;
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1 || !is_black(x - 1, y) || !is_black(x + 1, y) ||
                !is_black(x, y - 1) || !is_black(x, y + 1))
                ++n;
        }
    }
    return n;
}

double TDIB::CountEdgePixelsPercentage(const TRect &Area) const {
    const int32_t n = CountEdgePixels(Area);
    const double w = double(int64_t(Area.Right) - Area.Left + 1),
                 h = double(int64_t(Area.Bottom) - Area.Top + 1);
    return n * 100.0 / (2.0 * (2.0 * w + 2.0 * h));
}

void TDIB::ChainCodesCount(int32_t &Rot0, int32_t &Rot45, int32_t &Rot90, int32_t &Rot135) const {
    RequireImage();
    require_depth(*this, 1);
    Rot0 = Rot45 = Rot90 = Rot135 = 0;
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    const uint32_t black = uint32_t(GetBlackValue()), white = uint32_t(GetWhiteValue());
    auto value = [&](int32_t x, int32_t y) {
        return (x < 0 || y < 0 || x >= w || y >= h) ? white : GetPixelValue1Bit(x, y);
    };
    std::vector<uint8_t> edge(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            edge[size_t(y) * size_t(w) + size_t(x)] =
                value(x, y) != white && (value(x - 1, y) != black || value(x + 1, y) != black ||
                                         value(x, y - 1) != black || value(x, y + 1) != black);
    auto at = [&](int32_t x, int32_t y) { return edge[size_t(y) * size_t(w) + size_t(x)] != 0; };
    for (int32_t y = 1; y <= h - 2; ++y) {
        for (int32_t x = 1; x <= w - 1; ++x) {
            if (!at(x, y)) continue;
            Rot0 += at(x - 1, y);
            Rot45 += at(x - 1, y + 1);
            Rot90 += at(x, y - 1);
            Rot135 += at(x - 1, y - 1);
        }
    }
}

void TDIB::Outline() {
    RequireImage();
    std::unique_ptr<TDIB> d = Duplicate();
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    const uint32_t black = uint32_t(GetBlackValue()), white = uint32_t(GetWhiteValue());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) SetPixelValue(x, y, white);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (d->GetPixelValue(x, y) != black) continue;
            bool keep = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            for (int32_t dy = -1; dy <= 1 && !keep; ++dy)
                for (int32_t dx = -1; dx <= 1 && !keep; ++dx)
                    keep = (dx || dy) && d->GetPixelValue(x + dx, y + dy) == white;
            if (keep) SetPixelValue(x, y, black);
        }
    }
}
