// TDIB: moving content as a whole - shifts, crops, borders, sub-images and
// pasting.
//
// Operations
//   Shifts          ShiftHorizontal, ShiftVertical
//   Crops           Crop, CropTrapezoid
//   Borders         AddBorder
//   Pieces          GetSubImage, Merge, MergeTransparent
//
// Notes
//   1. The background of a shift is a whole pixel value (a colour for 16-,
//      24- and 32-bit images, not its low byte repeated); a shift by the
//      height (width) or more fills the whole image.
//   2. Crop takes a negative Left or Top as 0: the result is the part of
//      the image inside the area, never larger than the area.
//   3. CropTrapezoid checks the bounding box of the quadrilateral before it
//      paints, so an invalid one raises with the image unchanged; painting
//      is clipped to the image, and the edge walks visit only the rows and
//      columns of the image, so far-off corners cost nothing.
//   4. Changes of size build the new picture in an image of its own and
//      install its block in this one: the handle is kept, and a failure
//      leaves the image as it was.
//   5. GetSubImage raises "Invalid rect !" for a reversed rectangle, and for
//      one wholly outside the image unless BlankIfOutside is set.
//   6. Merge copies values as they are, clipped to this image.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dibproc/tone_support.h"

using namespace anpr::dibproc;

namespace {

// The background value as the image's accessor stores it.
uint32_t background_of(const TDIB &image, int32_t color) {
    switch (image.GetBitCount()) {
        case 1:
            return uint32_t(color) & 1;
        case 4:
            return uint32_t(color) & 15;
        case 8:
            return uint32_t(color) & 255;
        default:
            return uint32_t(color);
    }
}

// Copies the w x h pixels at (sx, sy) of src to (dx, dy) of dst (both
// inside their images, same depth): whole bytes at 8 bits and more, pixel by
// pixel below.
void copy_pixels(const TDIB &src, int32_t sx, int32_t sy, TDIB &dst, int32_t dx, int32_t dy, int32_t w,
                 int32_t h) {
    const int32_t bits = src.GetBitCount();
    if (bits >= 8 && bits == dst.GetBitCount()) {
        const size_t bpp = size_t(bits + 7) / 8;
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(dst.LineBits()[dy + y] + bpp * size_t(dx), src.LineBits()[sy + y] + bpp * size_t(sx),
                        bpp * size_t(w));
        return;
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) dst.SetPixelValue(dx + x, dy + y, src.GetPixelValue(sx + x, sy + y));
}

}  // namespace

void TDIB::ShiftHorizontal(int32_t Delta, int32_t ColorNewBackground) {
    require_image(*this);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    const uint32_t bg = background_of(*this, ColorNewBackground);
    if (Delta == 0) return;
    std::vector<uint32_t> row(size_t(w), 0);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) row[x] = (this->*FGetPixelValue)(x, y);
        for (int32_t x = 0; x < w; ++x) {
            const int64_t from = int64_t(x) - Delta;
            (this->*FSetPixelValue)(x, y, from >= 0 && from < w ? row[size_t(from)] : bg);
        }
    }
}

void TDIB::ShiftVertical(int32_t Delta, int32_t ColorNewBackground) {
    require_image(*this);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    if (Delta == 0) return;
    const uint32_t bg = background_of(*this, ColorNewBackground);
    const int32_t m = int32_t(std::min<int64_t>(std::abs(int64_t(Delta)), h));
    if (Delta < 0) {
        for (int32_t i = 0; i + m < h; ++i) std::memcpy(FLinesBits[i], FLinesBits[i + m], FBytesPerLine);
        clip_fill_rect(*this, 0, h - m, w - 1, h - 1, bg);
    } else {
        for (int32_t r = h - 1; r >= m; --r) std::memcpy(FLinesBits[r], FLinesBits[r - m], FBytesPerLine);
        clip_fill_rect(*this, 0, 0, w - 1, m - 1, bg);
    }
}

void TDIB::Crop(const TRect &Area) {
    require_image(*this);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    if (Area.Right < Area.Left || Area.Top > Area.Bottom || Area.Right >= w || Area.Bottom >= h)
        anpr::dib::raise(msg_invalid_crop);
    const int32_t left = std::max(Area.Left, 0), top = std::max(Area.Top, 0);
    if (Area.Right < 0 || Area.Bottom < 0) anpr::dib::raise(msg_invalid_crop);
    if (left == 0 && top == 0 && Area.Right == w - 1 && Area.Bottom == h - 1) return;
    auto out = new_like(*this, Area.Right - left + 1, Area.Bottom - top + 1);
    copy_pixels(*this, left, top, *out, 0, 0, int32_t(out->GetWidth()), int32_t(out->GetHeight()));
    InstallBlock(out->DibInfoPointer(), out->MemorySize());
}

void TDIB::CropTrapezoid(const TPoint &TL, const TPoint &TR, const TPoint &BR, const TPoint &BL,
                         int32_t BgColor) {
    require_image(*this);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    const TRect r{std::min(TL.X, BL.X), std::min(TL.Y, TR.Y), std::max(TR.X, BR.X), std::max(BL.Y, BR.Y)};
    if (r.Right < r.Left || r.Top > r.Bottom || r.Right >= w || r.Bottom >= h || r.Right < 0 || r.Bottom < 0)
        anpr::dib::raise(msg_invalid_crop);
    const uint32_t bg = background_of(*this, BgColor);
    auto run = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        clip_fill_rect(*this, std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), bg);
    };
    // An edge from a to b walks only the part of a..b inside 0..size - 1:
    // what lies outside the image would paint nothing.
    auto first = [](int32_t a) { return std::max<int64_t>(a, 0); };
    auto last = [](int32_t b, int32_t size) { return std::min<int64_t>(b, int64_t(size) - 1); };
    if (TL.X != BL.X) {
        const long double s = static_cast<long double>(BL.X - TL.X) / (int64_t(BL.Y) - TL.Y + 1);
        for (int64_t y = first(TL.Y); y <= last(BL.Y, h); ++y) {
            const int64_t x = TL.X + int64_t(round_half_even((y - TL.Y) * s)) - 1;
            if (x >= r.Left) run(r.Left, int32_t(y), int32_t(std::min<int64_t>(x, r.Right)), int32_t(y));
        }
    }
    if (TR.X != BR.X) {
        const long double s = static_cast<long double>(BR.X - TR.X) / (int64_t(BR.Y) - TR.Y + 1);
        for (int64_t y = first(TR.Y); y <= last(BR.Y, h); ++y) {
            const int64_t x = TR.X + int64_t(round_half_even((y - TR.Y) * s)) + 1;
            if (x <= r.Right) run(int32_t(std::max<int64_t>(x, r.Left)), int32_t(y), r.Right, int32_t(y));
        }
    }
    if (TL.Y != TR.Y) {
        const long double s = static_cast<long double>(TR.Y - TL.Y) / (int64_t(TR.X) - TL.X + 1);
        for (int64_t x = first(TL.X); x <= last(TR.X, w); ++x) {
            const int64_t y = TL.Y + int64_t(round_half_even((x - TL.X) * s)) - 1;
            if (y >= r.Top) run(int32_t(x), r.Top, int32_t(x), int32_t(std::min<int64_t>(y, r.Bottom)));
        }
    }
    if (BL.Y != BR.Y) {
        const long double s = static_cast<long double>(BR.Y - BL.Y) / (int64_t(BR.X) - BL.X + 1);
        for (int64_t x = first(BL.X); x <= last(BR.X, w); ++x) {
            const int64_t y = BL.Y + int64_t(round_half_even((x - BL.X) * s)) + 1;
            if (y <= r.Bottom) run(int32_t(x), int32_t(std::max<int64_t>(y, r.Top)), int32_t(x), r.Bottom);
        }
    }
    if (TL.X > r.Left && r.Top < TL.Y) clip_fill_rect(*this, r.Left, r.Top, TL.X - 1, TL.Y - 1, bg);
    if (TR.X < r.Right && r.Top < TR.Y) clip_fill_rect(*this, TR.X + 1, r.Top, r.Right, TR.Y - 1, bg);
    if (BR.X < r.Right && r.Bottom > BR.Y) clip_fill_rect(*this, BR.X + 1, BR.Y + 1, r.Right, r.Bottom, bg);
    if (BL.X > r.Left && r.Bottom > BL.Y) clip_fill_rect(*this, r.Left, BL.Y + 1, BL.X - 1, r.Bottom, bg);
    Crop(r);
}

void TDIB::AddBorder(int32_t Size, int32_t Color) {
    require_image(*this);
    if (Size < 0) anpr::dib::raise(msg_invalid_argument);
    if (Size == 0) return;
    const int64_t nw = int64_t(GetWidth()) + 2 * int64_t(Size), nh = int64_t(GetHeight()) + 2 * int64_t(Size);
    if (nw > std::numeric_limits<int32_t>::max() || nh > std::numeric_limits<int32_t>::max())
        anpr::dib::raise(anpr::dib::msg_overflow);
    auto out = new_like(*this, int32_t(nw), int32_t(nh));
    clip_fill_rect(*out, 0, 0, int32_t(nw) - 1, int32_t(nh) - 1, background_of(*this, Color));
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    copy_pixels(*this, 0, 0, *out, Size, Size, w, h);
    InstallBlock(out->DibInfoPointer(), out->MemorySize());
}

std::unique_ptr<TDIB> TDIB::GetSubImage(const TRect &Rect, bool BlankIfOutside) const {
    require_image(*this);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    if (Rect.Right < Rect.Left || Rect.Bottom < Rect.Top) anpr::dib::raise(msg_invalid_rect);
    const bool outside = Rect.Left < 0 || Rect.Right >= w || Rect.Top < 0 || Rect.Bottom >= h;
    if (BlankIfOutside && outside) {
        const int64_t nw = int64_t(Rect.Right) - Rect.Left + 1, nh = int64_t(Rect.Bottom) - Rect.Top + 1;
        if (nw > std::numeric_limits<int32_t>::max() || nh > std::numeric_limits<int32_t>::max())
            anpr::dib::raise(anpr::dib::msg_overflow);
        auto out = new_like(*this, int32_t(nw), int32_t(nh));
        out->BlankAll();
        const int32_t x0 = std::max(Rect.Left, 0), x1 = std::min(Rect.Right, w - 1);
        const int32_t y0 = std::max(Rect.Top, 0), y1 = std::min(Rect.Bottom, h - 1);
        if (x0 <= x1 && y0 <= y1)
            copy_pixels(*this, x0, y0, *out, int32_t(int64_t(x0) - Rect.Left),
                        int32_t(int64_t(y0) - Rect.Top), x1 - x0 + 1, y1 - y0 + 1);
        return out;
    }
    const int32_t left = std::max(Rect.Left, 0), top = std::max(Rect.Top, 0);
    const int32_t right = std::min(Rect.Right, w - 1), bottom = std::min(Rect.Bottom, h - 1);
    if (right < left || bottom < top) anpr::dib::raise(msg_invalid_rect);
    auto out = new_like(*this, right - left + 1, bottom - top + 1);
    copy_pixels(*this, left, top, *out, 0, 0, right - left + 1, bottom - top + 1);
    return out;
}

namespace {

void merge(TDIB &target, const TDIB &source, int32_t X, int32_t Y, bool transparent, uint32_t key) {
    require_image(target);
    require_image(source);
    const int64_t w = target.GetWidth(), h = target.GetHeight();
    const int32_t sw = int32_t(source.GetWidth()), sh = int32_t(source.GetHeight());
    for (int32_t i = 0; i < sh; ++i) {
        const int64_t y = int64_t(Y) + i;
        if (y < 0 || y >= h) continue;
        for (int32_t j = 0; j < sw; ++j) {
            const int64_t x = int64_t(X) + j;
            if (x < 0 || x >= w) continue;
            const uint32_t v = source.GetPixelValue(j, i);
            if (transparent && v == key) continue;
            target.SetPixelValue(int32_t(x), int32_t(y), v);
        }
    }
}

}  // namespace

void TDIB::Merge(const TDIB &Source, int32_t X, int32_t Y) {
    merge(*this, Source, X, Y, false, 0);
}

void TDIB::MergeTransparent(const TDIB &Source, int32_t X, int32_t Y, int32_t Transparent) {
    merge(*this, Source, X, Y, true, uint32_t(Transparent));
}
