// TDIB: rotations by quarter turns and by any angle.
//
// Operations
//   Quarter turns  Rotate90, Rotate180, Rotate270
//   Any angle      Rotate
//
// Notes
//   1. Y grows downward, so Rotate90 and a positive angle turn the picture
//      clockwise on screen; Rotate270 turns it counter-clockwise.
//   2. The rotated picture is built in an image of its own with this
//      image's colour table and installed in this one (the handle is kept;
//      a failure leaves the image as it was).  Pixel values move unchanged,
//      so palette indices stay valid; quarter turns exchange the x and y
//      resolutions.
//   3. Rotate maps every new pixel back into the source (nearest
//      neighbour, rounding halves to even) about the centres (W div 2,
//      H div 2) and (new W div 2, new H div 2); the column terms are
//      computed once per column.  With CanResize the canvas is the box of
//      the four rotated corners.  A NaN or infinite angle raises "Invalid
//      argument !".
#include <algorithm>
#include <cmath>
#include <vector>

#include "dibproc/tone_support.h"

using namespace anpr::dibproc;

namespace {

enum class quarter { cw90, half, ccw90 };

}  // namespace

static void rotate_quarter(TDIB &image, std::unique_ptr<TDIB> &out, quarter q) {
    const int32_t W = int32_t(image.GetWidth()), H = int32_t(image.GetHeight());
    const bool swap = q != quarter::half;
    out = new_like(image, swap ? H : W, swap ? W : H);
    if (swap) {
        out->SetXResolution(image.GetYResolution());
        out->SetYResolution(image.GetXResolution());
    }
    TDIB &o = *out;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const uint32_t v = image.GetPixelValue(x, y);
            switch (q) {
                case quarter::cw90:
                    o.SetPixelValue(H - 1 - y, x, v);
                    break;
                case quarter::half:
                    o.SetPixelValue(W - 1 - x, H - 1 - y, v);
                    break;
                case quarter::ccw90:
                    o.SetPixelValue(y, W - 1 - x, v);
                    break;
            }
        }
}

void TDIB::Rotate90() {
    require_image(*this);
    std::unique_ptr<TDIB> out;
    rotate_quarter(*this, out, quarter::cw90);
    InstallBlock(out->DibInfoPointer(), out->MemorySize());
}

void TDIB::Rotate180() {
    require_image(*this);
    std::unique_ptr<TDIB> out;
    rotate_quarter(*this, out, quarter::half);
    InstallBlock(out->DibInfoPointer(), out->MemorySize());
}

void TDIB::Rotate270() {
    require_image(*this);
    std::unique_ptr<TDIB> out;
    rotate_quarter(*this, out, quarter::ccw90);
    InstallBlock(out->DibInfoPointer(), out->MemorySize());
}

void TDIB::Rotate(double DegAngle, bool CanResize, int32_t BackgroundColor) {
    require_image(*this);
    if (!std::isfinite(DegAngle)) anpr::dib::raise(msg_invalid_argument);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    const long double theta = (long double)DegAngle * 3.14159265358979323846264338327950288L / 180;
    const double sin_t = double(std::sin(theta)), cos_t = double(std::cos(theta));
    const int32_t cx = W / 2, cy = H / 2;
    int64_t nw = W, nh = H;
    if (CanResize) {
        const int32_t xs[4] = {0, 0, W - 1, W - 1}, ys[4] = {0, H - 1, H - 1, 0};
        long double lo_x = 0, hi_x = 0, lo_y = 0, hi_y = 0;
        for (int k = 0; k < 4; ++k) {
            const long double X =
                std::nearbyint((long double)(xs[k] - cx) * cos_t - (long double)(ys[k] - cy) * sin_t + cx);
            const long double Y =
                std::nearbyint((long double)(xs[k] - cx) * sin_t + (long double)(ys[k] - cy) * cos_t + cy);
            if (k == 0 || X < lo_x) lo_x = X;
            if (k == 0 || X > hi_x) hi_x = X;
            if (k == 0 || Y < lo_y) lo_y = Y;
            if (k == 0 || Y > hi_y) hi_y = Y;
        }
        nw = int64_t(hi_x - lo_x) + 1;
        nh = int64_t(hi_y - lo_y) + 1;
        if (nw > 2147483647 || nh > 2147483647) anpr::dib::raise(anpr::dib::msg_too_large);
    }
    auto out = new_like(*this, int32_t(nw), int32_t(nh));
    const int32_t nx = int32_t(nw / 2), ny = int32_t(nh / 2);
    // The inverse mapping turns by -theta.
    const double s = -sin_t, c = cos_t;
    std::vector<double> col_c(static_cast<size_t>(nw)), col_s(static_cast<size_t>(nw));
    for (int32_t j = 0; j < nw; ++j) {
        col_c[size_t(j)] = double(j - nx) * c;
        col_s[size_t(j)] = double(j - nx) * s;
    }
    TDIB &o = *out;
    for (int32_t i = 0; i < nh; ++i) {
        const double row_s = double(i - ny) * s, row_c = double(i - ny) * c;
        for (int32_t j = 0; j < nw; ++j) {
            const double sx = std::nearbyint(col_c[size_t(j)] - row_s + cx);
            const double sy = std::nearbyint(col_s[size_t(j)] + row_c + cy);
            const uint32_t v = sx >= 0 && sx < W && sy >= 0 && sy < H
                                   ? (this->*FGetPixelValue)(int32_t(sx), int32_t(sy))
                                   : uint32_t(BackgroundColor);
            (o.*(o.FSetPixelValue))(j, i, v);
        }
    }
    InstallBlock(out->DibInfoPointer(), out->MemorySize());
}
