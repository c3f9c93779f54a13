// TDIB: flips, canvas resizing and scaling.
//
// Operations
//   Flips          FlipVertical, FlipHorizontal
//   Canvas         Resize
//   Scaling        Scale, Resample, ScaleAndCenterTo
//
// Notes
//   1. FlipHorizontal serves every depth.  At 1 and 4 bits the row's bytes
//      are reversed with their bits (nibbles) and the row is shifted left by
//      the padding of its last byte; the pixels past the width then hold
//      the white value.
//   2. Resize, Scale and Resample build the new picture in an image of
//      their own with this image's colour table and resolutions and then
//      install its block in this one: the handle is kept, and a failure
//      leaves the image as it was.  Resize fills every byte of the new
//      canvas with FillByte before the old pixels are put back, so every
//      new pixel - also new columns that fall inside the old row's last
//      byte or padding - holds FillByte.  Sizes must be at least 1
//      ("Invalid argument !").
//   3. Scale without Interpolate picks pixel Round(r x c) when shrinking and
//      Trunc(r x c) when enlarging, per axis; with Interpolate it averages
//      the pixel box of the library's rule per channel (bytes at 24 and 32
//      bits, 5-bit fields at 15 and 16 bits, indices of palette images),
//      rounding sum / count to the nearest (halves to even).  Averaging
//      packed colours as numbers would bleed one channel into the next.
//   4. Resample needs resolutions above 0, both new and current.
//   5. ScaleAndCenterTo needs SourceRect inside this image ("Invalid rect
//      !") and a Target of the same depth ("This operation requires same
//      bit per pixel bitmap !"); source boxes are kept inside SourceRect.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dibproc/bit_tables.h"
#include "dibproc/filter_support.h"
#include "dibproc/tone_support.h"

using namespace anpr::dibproc;

namespace {

// Shifts the first `used` bytes of a row left by `shift` bits (0..7), the
// freed low bits of the last byte taken from `fill`.
void shift_row_left(uint8_t *row, uint32_t used, uint32_t shift, uint8_t fill) {
    if (shift == 0 || used == 0) return;
    for (uint32_t i = 0; i + 1 < used; ++i) row[i] = uint8_t((row[i] << shift) | (row[i + 1] >> (8 - shift)));
    row[used - 1] = uint8_t((row[used - 1] << shift) | (fill & ((1u << shift) - 1)));
}

uint8_t swap_nibbles(uint8_t v) {
    return uint8_t((v << 4) | (v >> 4));
}

// Channel layout of a pixel value for box averaging (note 3).
struct channels_of {
    int32_t count;
    int32_t bits;
};
channels_of channel_layout(int32_t bit_count) {
    switch (bit_count) {
        case 24:
            return {3, 8};
        case 32:
            return {4, 8};
        case 15:
        case 16:
            return {3, 5};
        default:
            return {1, 32};
    }
}

// Average of the pixel values of a box, per channel.
class box_average {
public:
    explicit box_average(int32_t bit_count) : layout_(channel_layout(bit_count)) {}
    void reset() {
        std::fill(std::begin(sum_), std::end(sum_), 0);
        n_ = 0;
    }
    void add(uint32_t v) {
        for (int32_t k = 0; k < layout_.count; ++k)
            sum_[k] += layout_.bits == 32 ? v : (v >> (k * layout_.bits)) & mask();
        ++n_;
    }
    uint32_t value() const {
        uint32_t v = 0;
        for (int32_t k = 0; k < layout_.count; ++k) {
            const uint64_t a = uint64_t(std::nearbyint((long double)sum_[k] / n_));
            v |= layout_.bits == 32 ? uint32_t(a) : uint32_t(a & mask()) << (k * layout_.bits);
        }
        return v;
    }

private:
    uint32_t mask() const { return (1u << layout_.bits) - 1; }
    channels_of layout_;
    uint64_t sum_[4] = {0, 0, 0, 0};
    uint64_t n_ = 0;
};

int32_t truncate_to_int(long double v) {
    return int32_t(std::trunc(v));
}

}  // namespace

void TDIB::FlipVertical() {
    require_image(*this);
    const int32_t H = int32_t(GetHeight());
    std::vector<uint8_t> buffer(FBytesPerLine);
    for (int32_t i = 0; i < H / 2; ++i) {
        std::memcpy(buffer.data(), FLinesBits[i], FBytesPerLine);
        std::memcpy(FLinesBits[i], FLinesBits[H - 1 - i], FBytesPerLine);
        std::memcpy(FLinesBits[H - 1 - i], buffer.data(), FBytesPerLine);
    }
}

void TDIB::FlipHorizontal() {
    require_image(*this);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    const int32_t bits = GetBitCount();
    const uint32_t used = FUsedBytesPerLine;
    const uint8_t white = uint8_t(GetWhiteValue());
    for (int32_t y = 0; y < H; ++y) {
        uint8_t *row = FLinesBits[y];
        if (bits == 1 || bits == 4) {
            std::reverse(row, row + used);
            for (uint32_t i = 0; i < used; ++i)
                row[i] = bits == 1 ? BitReverse[row[i]] : swap_nibbles(row[i]);
            if (bits == 1)
                shift_row_left(row, used, 8 * used - uint32_t(W), white ? 0xFF : 0x00);
            else
                shift_row_left(row, used, 4 * (2 * used - uint32_t(W)), uint8_t(white & 15));
        } else {
            const size_t step = size_t(anpr::dib::storage_bits(uint32_t(bits)) / 8);
            uint8_t tmp[4];
            for (int32_t m = 0; m < W / 2; ++m) {
                uint8_t *a = row + size_t(m) * step, *b = row + size_t(W - 1 - m) * step;
                std::memcpy(tmp, a, step);
                std::memcpy(a, b, step);
                std::memcpy(b, tmp, step);
            }
        }
    }
}

void TDIB::Resize(int32_t NewWidth, int32_t NewHeight, uint8_t FillByte) {
    require_image(*this);
    if (NewWidth < 1 || NewHeight < 1) anpr::dib::raise(msg_invalid_argument);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    if (NewWidth == W && NewHeight == H) return;
    auto out = new_like(*this, NewWidth, NewHeight);
    out->FillAll(FillByte);
    const int32_t w = std::min(W, NewWidth), h = std::min(H, NewHeight);
    const int32_t bits = GetBitCount();
    for (int32_t y = 0; y < h; ++y) {
        if (bits >= 8) {
            std::memcpy(out->LineBits()[y], FLinesBits[y],
                        size_t(w) * anpr::dib::storage_bits(uint32_t(bits)) / 8);
        } else {
            for (int32_t x = 0; x < w; ++x)
                (out.get()->*(out->FSetPixelValue))(x, y, (this->*FGetPixelValue)(x, y));
        }
    }
    InstallBlock(out->DibInfoPointer(), out->MemorySize());
}

void TDIB::Scale(int32_t NewWidth, int32_t NewHeight, bool Interpolate) {
    require_image(*this);
    if (NewWidth < 1 || NewHeight < 1) anpr::dib::raise(msg_invalid_argument);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    if (NewWidth == W && NewHeight == H) return;
    const long double rx = (long double)W / NewWidth, ry = (long double)H / NewHeight;
    auto out = new_like(*this, NewWidth, NewHeight);
    TDIB &o = *out;
    if (!Interpolate) {
        auto source_index = [](int32_t i, int32_t old_n, int32_t new_n, long double r) -> int32_t {
            int64_t s = i;
            if (new_n < old_n)
                s = int64_t(std::nearbyint(r * i));
            else if (new_n > old_n)
                s = truncate_to_int(r * i);
            return int32_t(clamp_index(s, old_n));
        };
        std::vector<int32_t> cols(static_cast<size_t>(NewWidth)), rows(static_cast<size_t>(NewHeight));
        for (int32_t c = 0; c < NewWidth; ++c) cols[size_t(c)] = source_index(c, W, NewWidth, rx);
        for (int32_t r = 0; r < NewHeight; ++r) rows[size_t(r)] = source_index(r, H, NewHeight, ry);
        for (int32_t r = 0; r < NewHeight; ++r)
            for (int32_t c = 0; c < NewWidth; ++c)
                (o.*(o.FSetPixelValue))(c, r, (this->*FGetPixelValue)(cols[size_t(c)], rows[size_t(r)]));
    } else {
        auto box = [](int32_t i, int32_t old_n, int32_t new_n, long double r, int32_t &first, int32_t &last) {
            first = int32_t(clamp_index(truncate_to_int(r * i), old_n));
            const int32_t e =
                old_n < new_n ? truncate_to_int(r * (i + 1) + 0.5L) : truncate_to_int(r * (i + 1) - 1);
            last = int32_t(clamp_index(std::max(e, first), old_n));
        };
        box_average avg(GetBitCount());
        for (int32_t i = 0; i < NewWidth; ++i) {
            int32_t x0, x1;
            box(i, W, NewWidth, rx, x0, x1);
            for (int32_t j = 0; j < NewHeight; ++j) {
                int32_t y0, y1;
                box(j, H, NewHeight, ry, y0, y1);
                avg.reset();
                for (int32_t y = y0; y <= y1; ++y)
                    for (int32_t x = x0; x <= x1; ++x) avg.add((this->*FGetPixelValue)(x, y));
                (o.*(o.FSetPixelValue))(i, j, avg.value());
            }
        }
    }
    InstallBlock(out->DibInfoPointer(), out->MemorySize());
}

void TDIB::Resample(int32_t NewXResolution, int32_t NewYResolution, bool Interpolate) {
    require_image(*this);
    const int32_t xres = GetXResolution(), yres = GetYResolution();
    if (NewXResolution < 1 || NewYResolution < 1 || xres < 1 || yres < 1)
        anpr::dib::raise(msg_invalid_argument);
    const long double nh = std::nearbyint((long double)(int64_t(GetHeight()) * NewYResolution) / yres);
    const long double nw = std::nearbyint((long double)(int64_t(GetWidth()) * NewXResolution) / xres);
    if (nw < 1 || nh < 1) anpr::dib::raise("Image too small !");
    if (nw > 2147483647.0L || nh > 2147483647.0L) anpr::dib::raise(anpr::dib::msg_too_large);
    Scale(int32_t(nw), int32_t(nh), Interpolate);
    SetXResolution(NewXResolution);
    SetYResolution(NewYResolution);
}

void TDIB::ScaleAndCenterTo(const TRect &SourceRect, TDIB &Target) const {
    require_image(*this);
    require_image(Target);
    const int32_t W = int32_t(GetWidth()), H = int32_t(GetHeight());
    const TRect &s = SourceRect;
    if (s.Left < 0 || s.Top < 0 || s.Right < s.Left || s.Bottom < s.Top || s.Right >= W || s.Bottom >= H)
        anpr::dib::raise(msg_invalid_rect);
    if (Target.GetBitCount() != GetBitCount())
        anpr::dib::raise("This operation requires same bit per pixel bitmap !");
    const int32_t sw = s.Right - s.Left + 1, sh = s.Bottom - s.Top + 1;
    const int32_t tw = int32_t(Target.GetWidth()), th = int32_t(Target.GetHeight());
    Target.BlankAll();
    const double e = std::max(double(sw) / tw, double(sh) / th);
    const int32_t n = std::min(tw, int32_t(std::nearbyint(sw / e)));
    const int32_t f = std::min(th, int32_t(std::nearbyint(sh / e)));
    const int32_t ox = (tw - n) / 2, oy = (th - f) / 2;
    box_average avg(GetBitCount());
    for (int32_t i = 0; i < n; ++i) {
        const int32_t x0 = std::min(s.Right, s.Left + truncate_to_int((long double)e * i));
        const int32_t x1 = std::min(s.Right, s.Left + truncate_to_int((long double)e * (i + 1)) - 1);
        for (int32_t j = 0; j < f; ++j) {
            const int32_t y0 = std::min(s.Bottom, s.Top + truncate_to_int((long double)e * j));
            const int32_t y1 = std::min(s.Bottom, s.Top + truncate_to_int((long double)e * (j + 1)) - 1);
            uint32_t v;
            if (x1 < x0 || y1 < y0) {
                v = (this->*FGetPixelValue)(x0, y0);
            } else {
                avg.reset();
                for (int32_t y = y0; y <= y1; ++y)
                    for (int32_t x = x0; x <= x1; ++x) avg.add((this->*FGetPixelValue)(x, y));
                v = avg.value();
            }
            Target.SetPixelValue(ox + i, oy + j, v);
        }
    }
}
