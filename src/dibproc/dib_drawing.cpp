// TDIB: drawing in the image's own pixel values.
//
// Operations
//   Runs        DrawHorzLine1Bit, DrawHorzLine8Bit
//   Lines       DrawLine, InvertLine, ExecProcForPixelInLine
//   Ellipses    DrawEllipse, FillEllipse
//   Rectangles  DrawRect, FillRect, InvertRect
//   Charts      DrawHisto
//
// Notes
//   1. Every pixel write is clipped to the image: positions outside it are
//      legal and draw nothing, and only the part of a line that can reach
//      the image is walked.  ExecProcForPixelInLine hands every position
//      to the caller's procedure, inside or not, since it writes nothing.
//   2. A sloped line is walked from (X2, Y2) to (X1, Y1) in n = max(|dx|,
//      |dy|) steps of single-precision size, each position rounded to the
//      nearest with halves to even; the procedure walk stops one short of
//      (X1, Y1), which the line-shape tests rely on.
//   3. Ellipses are drawn one quadrant at a time from angle 0 to pi/2 and
//      mirrored.  A step so small that the quadrant would take more than
//      max_ellipse_steps angles is raised to that bound; FillEllipse with
//      both radii 0 draws the centre.
//   4. DrawHisto checks both blocks before it blanks the image, so a wrong
//      block leaves the image as it was.  A row bar from (0, y) to (H[y], y)
//      holds H[y] + 1 pixels, a column bar V[x] pixels from the top.
#include <algorithm>
#include <cmath>

#include "dibproc/analysis_support.h"
#include "dibproc/bit_tables.h"
#include "platform/global_memory.h"

using namespace anpr::dibproc;
using namespace anpr::dibproc::analysis;
namespace gm = anpr::platform;

namespace {

constexpr const char *msg_no_line_proc = "No line procedure !";
constexpr double half_pi = 1.57079632679489661923;
// Most angles one quadrant of an ellipse is drawn with (note 3).
constexpr double max_ellipse_steps = 1 << 20;

// Calls f(x, y) for the pixels of a line (note 2); with_end false leaves
// out (x1, y1) on a sloped line.  With a clip size (w, h above 0) only the
// part of the walk that can reach 0..w-1 x 0..h-1 is walked, so a line with
// far-away ends costs what its visible part costs; f still gets the
// positions in walk order and must test them.
template <class F>
void walk_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, bool with_end, F f, int64_t w = 0,
               int64_t h = 0) {
    const bool clip = w > 0 && h > 0;
    if (y1 == y2) {
        int64_t lo = std::min(x1, x2), hi = std::max(x1, x2);
        if (clip) {
            lo = std::max<int64_t>(lo, 0);
            hi = std::min<int64_t>(hi, w - 1);
        }
        for (int64_t x = lo; x <= hi; ++x) f(x, y1);
        return;
    }
    if (x1 == x2) {
        int64_t lo = std::min(y1, y2), hi = std::max(y1, y2);
        if (clip) {
            lo = std::max<int64_t>(lo, 0);
            hi = std::min<int64_t>(hi, h - 1);
        }
        for (int64_t y = lo; y <= hi; ++y) f(x1, y);
        return;
    }
    const int64_t n = std::max(std::llabs(x1 - x2), std::llabs(y1 - y2));
    const float sx = float(double(x1 - x2) / double(n));
    const float sy = float(double(y1 - y2) / double(n));
    int64_t first = 0, last = with_end ? n : n - 1;
    if (clip) {
        // Steps g whose coordinate start + g s can round into 0..limit-1,
        // widened by one step on each side against rounding.
        auto narrow = [&](int64_t start, float step, int64_t limit) {
            if (step == 0.0f) return;
            const double a = (-0.5 - double(start)) / step, b = (double(limit) - 0.5 - double(start)) / step;
            first = std::max<int64_t>(first, int64_t(std::floor(std::min(a, b))) - 1);
            last = std::min<int64_t>(last, int64_t(std::ceil(std::max(a, b))) + 1);
        };
        narrow(x2, sx, w);
        narrow(y2, sy, h);
    }
    for (int64_t g = first; g <= last; ++g) {
        const int64_t x = x2 + int64_t(std::rint(static_cast<long double>(g) * sx));
        const int64_t y = y2 + int64_t(std::rint(static_cast<long double>(g) * sy));
        f(x, y);
    }
}

}  // namespace

void TDIB::DrawHorzLine1Bit(int32_t X1, int32_t Y1, int32_t X2, int32_t Value) {
    RequireImage();
    if (Y1 < 0 || Y1 >= int32_t(GetHeight()) || X2 < X1) return;
    const int64_t limit = std::min<int64_t>(GetWidth(), int64_t(FUsedBytesPerLine) * 8);
    const int64_t first = std::max<int64_t>(X1, 0), last = std::min<int64_t>(X2, limit - 1);
    uint8_t *row = FLinesBits[Y1];
    for (int64_t x = first; x <= last; ++x) {
        if (Value > 0)
            row[x >> 3] |= BitMask[x & 7];
        else
            row[x >> 3] &= BitMaskNot[x & 7];
    }
}

void TDIB::DrawHorzLine8Bit(int32_t X1, int32_t Y1, int32_t X2, int32_t Value) {
    RequireImage();
    if (Y1 < 0 || Y1 >= int32_t(GetHeight()) || X2 < X1) return;
    const int64_t limit = std::min<int64_t>(GetWidth(), FUsedBytesPerLine);
    const int64_t first = std::max<int64_t>(X1, 0), last = std::min<int64_t>(X2, limit - 1);
    uint8_t *row = FLinesBits[Y1];
    for (int64_t x = first; x <= last; ++x) row[x] = uint8_t(Value);
}

void TDIB::DrawLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, uint32_t Color) {
    RequireImage();
    walk_line(
        X1, Y1, X2, Y2, true,
        [&](int64_t x, int64_t y) {
            if (is_inside(*this, x, y)) SetPixelValue(int32_t(x), int32_t(y), Color);
        },
        GetWidth(), GetHeight());
}

void TDIB::InvertLine(uint32_t X1, uint32_t Y1, uint32_t X2, uint32_t Y2) {
    RequireImage();
    walk_line(
        X1, Y1, X2, Y2, true,
        [&](int64_t x, int64_t y) {
            if (is_inside(*this, x, y)) InvertPixelValue(int32_t(x), int32_t(y));
        },
        GetWidth(), GetHeight());
}

void TDIB::ExecProcForPixelInLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TLineProc LineProc,
                                  void *CustomData) const {
    if (!LineProc) raise(msg_no_line_proc);
    walk_line(X1, Y1, X2, Y2, false,
              [&](int64_t x, int64_t y) { LineProc(int32_t(x), int32_t(y), CustomData); });
}

namespace {

// Walks the angles of one quadrant; f(ox, oy) gets every offset pair that
// passes the tests (inside the image's size, not a repeat).
template <class F>
void walk_quadrant(const TDIB &image, int32_t xray, int32_t yray, double step, F f) {
    step = std::max(step, half_pi / max_ellipse_steps);
    int64_t px = 0, py = 0;
    for (double a = 0.0; a <= half_pi; a += step) {
        const int64_t ox = int64_t(std::rint(std::cos(a) * xray));
        const int64_t oy = int64_t(std::rint(std::sin(a) * yray));
        const bool skip = ox < 0 || oy < 0 || ox >= int64_t(image.GetWidth()) ||
                          oy >= int64_t(image.GetHeight()) || (ox == px && oy == py);
        if (!skip) f(ox, oy, px, py);
        px = ox;
        py = oy;
    }
}

}  // namespace

void TDIB::DrawEllipse(const TPoint &Center, int32_t XRay, int32_t YRay, double Step, uint32_t Color) {
    RequireImage();
    const double degrees = Step > 0 ? Step : 1.0;
    const int64_t cx = Center.X, cy = Center.Y;
    auto line = [&](int64_t xa, int64_t ya, int64_t xb, int64_t yb) {
        walk_line(
            xa, ya, xb, yb, true,
            [&](int64_t x, int64_t y) {
                if (is_inside(*this, x, y)) SetPixelValue(int32_t(x), int32_t(y), Color);
            },
            GetWidth(), GetHeight());
    };
    walk_quadrant(*this, XRay, YRay, degrees * M_PI / 180.0,
                  [&](int64_t ox, int64_t oy, int64_t px, int64_t py) {
                      if (px == 0 && py == 0) {
                          px = ox;
                          py = oy;
                      }
                      line(cx + ox, cy + oy, cx + px, cy + py);
                      line(cx - ox, cy + oy, cx - px, cy + py);
                      line(cx + ox, cy - oy, cx + px, cy - py);
                      line(cx - ox, cy - oy, cx - px, cy - py);
                  });
}

void TDIB::FillEllipse(const TPoint &Center, int32_t XRay, int32_t YRay, double Step, uint32_t Color) {
    RequireImage();
    const int64_t cx = Center.X, cy = Center.Y;
    auto put = [&](int64_t x, int64_t y) {
        if (is_inside(*this, x, y)) SetPixelValue(int32_t(x), int32_t(y), Color);
    };
    const int32_t ray = std::max(XRay, YRay);
    if (ray <= 0) {
        put(cx, cy);
        return;
    }
    const double step = Step > 0 ? Step : half_pi / (2.0 * ray);
    walk_quadrant(*this, XRay, YRay, step, [&](int64_t ox, int64_t oy, int64_t, int64_t) {
        const int64_t lo = std::max<int64_t>(cx - ox, 0),
                      hi = std::min<int64_t>(cx + ox, int64_t(GetWidth()) - 1);
        for (int64_t x = lo; x <= hi; ++x) {
            put(x, cy + oy);
            put(x, cy - oy);
        }
    });
}

void TDIB::DrawRect(const TRect &ARect, uint32_t Color) {
    RequireImage();
    DrawLine(ARect.Left, ARect.Top, ARect.Right, ARect.Top, Color);
    DrawLine(ARect.Left, ARect.Bottom, ARect.Right, ARect.Bottom, Color);
    DrawLine(ARect.Left, ARect.Top, ARect.Left, ARect.Bottom, Color);
    DrawLine(ARect.Right, ARect.Top, ARect.Right, ARect.Bottom, Color);
}

namespace {
// Rows of a rectangle that lie inside the image.
void rect_rows(const TDIB &image, const TRect &r, int32_t &y0, int32_t &y1) {
    y0 = std::max(std::min(r.Top, r.Bottom), 0);
    y1 = std::min(std::max(r.Top, r.Bottom), int32_t(image.GetHeight()) - 1);
}
int32_t clamp_column(const TDIB &image, int32_t x) {
    return std::clamp(x, -1, int32_t(image.GetWidth()));
}
}  // namespace

void TDIB::FillRect(const TRect &ARect, uint32_t Color) {
    RequireImage();
    int32_t y0, y1;
    rect_rows(*this, ARect, y0, y1);
    for (int32_t y = y0; y <= y1; ++y)
        DrawLine(clamp_column(*this, ARect.Left), y, clamp_column(*this, ARect.Right), y, Color);
}

void TDIB::InvertRect(const TRect &ARect) {
    RequireImage();
    int32_t y0, y1;
    rect_rows(*this, ARect, y0, y1);
    const int32_t l = clamp_column(*this, ARect.Left), r = clamp_column(*this, ARect.Right);
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = std::max(std::min(l, r), 0); x <= std::min(std::max(l, r), int32_t(GetWidth()) - 1);
             ++x)
            InvertPixelValue(x, y);
    }
}

void TDIB::DrawHisto(ANPR_HGLOBAL H, ANPR_HGLOBAL V) {
    RequireImage();
    gm::gmem_lock_guard hl(H);
    gm::gmem_lock_guard vl(V);
    if (!hl.data() || !vl.data()) raise(anpr::dib::msg_invalid_handle);
    const int32_t w = int32_t(GetWidth()), h = int32_t(GetHeight());
    if (hl.size() / 4 != size_t(h)) raise(msg_hist_height);
    if (vl.size() / 4 != size_t(w)) raise(msg_hist_width);
    const auto *hv = static_cast<const int32_t *>(hl.data());
    const auto *vv = static_cast<const int32_t *>(vl.data());
    BlankAll();
    const uint32_t black = uint32_t(GetBlackValue());
    for (int32_t y = 0; y < h; ++y)
        if (hv[y] > 0) DrawLine(0, y, std::min(hv[y], w), y, black);
    for (int32_t x = 0; x < w; ++x)
        if (vv[x] > 0) DrawLine(x, 0, x, std::min(vv[x], h + 1) - 1, black);
}
