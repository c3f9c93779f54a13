// Rectangle tests and the line clean-up of document images.
//
// Operations
//   Rectangles   IsSameRect, IsSameVerticalRect, IsSameHorizontalRect,
//                IsOverlappedRect, OverlappedRectPercent, IsRectInside,
//                MergeRect
//   Clean-up     TDIB::CleanLowerLine, CleanUpperLine, CleanRightLine,
//                CleanLeftLine, ReconnectHorzLine, ReconnectVertLine
//
// Notes
//   1. Rectangles include their Right column and Bottom row everywhere,
//      also in OverlappedRectPercent: two rectangles that share one column
//      share its pixels, so (0, 0, 9, 9) and (9, 0, 18, 9) overlap by 10 %
//      and rectangles touching at one corner share that pixel.  Areas are
//      counted exactly up to 2^64 pixels; an empty (reversed) rectangle overlaps nothing.
//   2. The clean-up reads and writes through the pixel accessors, so it
//      works at any depth, with the image's own black and white values.
//      Positions along the line that lie outside the image are skipped, and
//      a line whose neighbour rows (columns) are not inside the image
//      changes nothing.
#include <algorithm>

#include "anpr_dib.h"

namespace {

// Percent of the whole.
constexpr double percent = 100;

bool ranges_meet(int64_t a_lo, int64_t a_hi, int64_t b_lo, int64_t b_hi) {
    // An end of one range inside the other, or one covering the other.
    auto within = [](int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
    return within(a_lo, b_lo, b_hi) || within(a_hi, b_lo, b_hi) || within(b_lo, a_lo, a_hi) ||
           within(b_hi, a_lo, a_hi);
}

// Up to 2^64 pixels, exact in long double.
long double area(const TRect &r) {
    int64_t w = int64_t(r.Right) - r.Left + 1, h = int64_t(r.Bottom) - r.Top + 1;
    return (w > 0 && h > 0) ? static_cast<long double>(w) * h : 0;
}

bool is_black(const TDIB &image, int32_t x, int32_t y, uint32_t black) {
    return image.GetPixelValue(x, y) == black;
}

// Columns first .. last held to the image; false when nothing is left.
bool clip_span(int32_t &first, int32_t &last, int64_t size) {
    first = static_cast<int32_t>(std::max<int64_t>(first, 0));
    last = static_cast<int32_t>(std::min<int64_t>(last, size - 1));
    return first <= last;
}

}  // namespace

bool IsSameRect(const TRect &A, const TRect &B) {
    return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
}

bool IsSameVerticalRect(const TRect &A, const TRect &B) {
    return ranges_meet(A.Left, A.Right, B.Left, B.Right);
}

bool IsSameHorizontalRect(const TRect &A, const TRect &B) {
    return ranges_meet(A.Top, A.Bottom, B.Top, B.Bottom);
}

bool IsOverlappedRect(const TRect &A, const TRect &B) {
    return IsSameVerticalRect(A, B) && IsSameHorizontalRect(A, B);
}

double OverlappedRectPercent(const TRect &A, const TRect &B) {
    const long double area_a = area(A), area_b = area(B);
    if (area_a == 0 || area_b == 0) return 0;
    TRect shared{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                 std::min(A.Bottom, B.Bottom)};
    const long double area_i = area(shared);
    if (area_i == 0) return 0;
    return static_cast<double>(percent * area_i / (area_a < area_b ? area_a : area_b));
}

bool IsRectInside(const TRect &A, const TRect &B) {
    return A.Left >= B.Left && A.Right <= B.Right && A.Top >= B.Top && A.Bottom <= B.Bottom;
}

TRect MergeRect(const TRect &A, const TRect &B) {
    return TRect{std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
                 std::max(A.Bottom, B.Bottom)};
}

// ---- clean-up ------------------------------------------------------------------

namespace {

// For every position along a horizontal line at row y (vertical line at
// column x when vertical): the pixel `near` steps away becomes white when it
// is black and the pixel `far` steps away is not.
void clean_line(TDIB &image, bool vertical, int32_t across, int32_t first, int32_t last, int32_t direction) {
    const int64_t w = image.GetWidth(), h = image.GetHeight();
    const int64_t near = int64_t(across) + direction, far = int64_t(across) + 2 * direction;
    const int64_t across_size = vertical ? w : h;
    if (near < 0 || near >= across_size || far < 0 || far >= across_size) return;
    if (!clip_span(first, last, vertical ? h : w)) return;
    const uint32_t black = static_cast<uint32_t>(image.GetBlackValue());
    const uint32_t white = static_cast<uint32_t>(image.GetWhiteValue());
    for (int32_t k = first; k <= last; ++k) {
        int32_t nx = vertical ? int32_t(near) : k, ny = vertical ? k : int32_t(near);
        int32_t fx = vertical ? int32_t(far) : k, fy = vertical ? k : int32_t(far);
        if (is_black(image, nx, ny, black) && !is_black(image, fx, fy, black))
            image.SetPixelValue(nx, ny, white);
    }
}

}  // namespace

void TDIB::CleanLowerLine(int32_t X1, int32_t Y, int32_t X2) {
    clean_line(*this, false, Y, X1, X2, 1);
}
void TDIB::CleanUpperLine(int32_t X1, int32_t Y, int32_t X2) {
    clean_line(*this, false, Y, X1, X2, -1);
}
void TDIB::CleanRightLine(int32_t X, int32_t Y1, int32_t Y2) {
    clean_line(*this, true, X, Y1, Y2, 1);
}
void TDIB::CleanLeftLine(int32_t X, int32_t Y1, int32_t Y2) {
    clean_line(*this, true, X, Y1, Y2, -1);
}

void TDIB::ReconnectHorzLine(const TRect &Rect) {
    const int64_t w = GetWidth(), h = GetHeight();
    if (!(int64_t(Rect.Bottom) + 2 < h && int64_t(Rect.Top) - 2 >= 0) || Rect.Bottom < Rect.Top) return;
    int32_t first = Rect.Left, last = Rect.Right;
    if (!clip_span(first, last, w)) return;
    const uint32_t black = static_cast<uint32_t>(GetBlackValue());
    for (int32_t x = first; x <= last; ++x) {
        if (is_black(*this, x, Rect.Top - 1, black) && is_black(*this, x, Rect.Top - 2, black) &&
            is_black(*this, x, Rect.Bottom + 1, black) && is_black(*this, x, Rect.Bottom + 2, black))
            for (int32_t y = Rect.Top; y <= Rect.Bottom; ++y) SetPixelValue(x, y, black);
    }
}

void TDIB::ReconnectVertLine(const TRect &Rect) {
    const int64_t w = GetWidth(), h = GetHeight();
    if (!(int64_t(Rect.Right) + 2 < w && int64_t(Rect.Left) - 2 >= 0) || Rect.Right < Rect.Left) return;
    int32_t first = Rect.Top, last = Rect.Bottom;
    if (!clip_span(first, last, h)) return;
    const uint32_t black = static_cast<uint32_t>(GetBlackValue());
    for (int32_t y = first; y <= last; ++y) {
        if (is_black(*this, Rect.Left - 1, y, black) && is_black(*this, Rect.Right + 1, y, black) &&
            is_black(*this, Rect.Left - 2, y, black) && is_black(*this, Rect.Right + 2, y, black))
            for (int32_t x = Rect.Left; x <= Rect.Right; ++x) SetPixelValue(x, y, black);
    }
}
