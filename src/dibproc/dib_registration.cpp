// Registration: where a target image lies on this image.
//
// Operations
//   TDIB::FindOffsetXor, TDIB::FindOffsetProjections,
//   TDIB::FindCorrelationOffset
//
// Notes
//   1. FindOffsetXor works on packed rows: eight pixels of self are
//      gathered into one byte at the target's bit position, exclusive-ored
//      with the target's byte and the differing bits counted; the bits after
//      the last pixel of a row are masked off.  Both images must be 1 bit
//      per pixel.
//   2. A target that fits inside self (neither side longer, not the same
//      size) is slid over every place; a target of self's size is compared
//      under shifts, with self's white coming in at the uncovered edge.
//      Shifts longer than the image are all alike (nothing of self is left),
//      so the shift range is held to the image's size.
//   3. FindOffsetProjections gives the matcher ranges counted in profile
//      entries (the pixel range divided by the step) and answers pixels
//      (the entry offset times the step), so steps other than 1 keep the
//      answer in the image's units.
//   4. FindCorrelationOffset needs two 8-bit images (other depths have no
//      byte per pixel to compare); a shift at which no pixel overlaps is not
//      scored, and when none overlaps the answer is (0, 0) with coefficient
//      0.  Only the shifts that can overlap are visited, which gives the same
//      answer as visiting all of them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "dib/dib_internal.h"
#include "dibproc/profiles.h"

using namespace anpr::dibproc::profile;

namespace {

// Score and coefficient scale of FindCorrelationOffset: the mean absolute
// difference times 10; a difference of 255 is coefficient 0.
constexpr long double score_scale = 10;
constexpr long double worst_score = 2550;
constexpr int32_t full_coefficient = 100;

// Eight pixels of a 1-bit row starting at pixel p (bit 7 = pixel p); pixels
// outside 0 .. width - 1 read as fill (0 or 1).
uint8_t gather8(const uint8_t *row, int64_t width, int64_t p, uint32_t fill) {
    if (p >= 0 && p + 8 <= width) {
        const int64_t q = p >> 3;
        const int r = static_cast<int>(p & 7);
        if (r == 0) return row[q];
        return static_cast<uint8_t>((row[q] << r) | (row[q + 1] >> (8 - r)));
    }
    uint8_t v = 0;
    for (int k = 0; k < 8; ++k) {
        int64_t x = p + k;
        uint32_t bit = (x >= 0 && x < width) ? (row[x >> 3] >> (7 - (x & 7))) & 1u : fill;
        v = static_cast<uint8_t>(v | (bit << (7 - k)));
    }
    return v;
}

// Pixels of a target row that agree with self's row (null: a row of fill)
// placed so that target pixel x meets self pixel x + shift.
int64_t agreement_row(const uint8_t *target_row, int64_t target_width, const uint8_t *self_row,
                      int64_t self_width, int64_t shift, uint32_t fill) {
    const int64_t full = target_width / 8, rest = target_width % 8;
    const uint8_t fill_byte = fill ? 0xFF : 0x00;
    int64_t differ = 0;
    for (int64_t b = 0; b < full + (rest ? 1 : 0); ++b) {
        uint8_t s = self_row ? gather8(self_row, self_width, b * 8 + shift, fill) : fill_byte;
        uint8_t x = static_cast<uint8_t>(s ^ target_row[b]);
        if (b == full) x = static_cast<uint8_t>(x & (0xFF00u >> rest));
        differ += __builtin_popcount(x);
    }
    return target_width - differ;
}

void require_mono(const TDIB &image) {
    if (image.GetBitCount() != 1) anpr::dib::raise_depth(1);
}

// Target fits inside self without being of the same size (note 2).
bool slides(uint32_t wt, uint32_t ht, uint32_t ws, uint32_t hs) {
    return wt <= ws && ht <= hs && !(wt == ws && ht == hs);
}

}  // namespace

TPoint TDIB::FindOffsetXor(const TDIB &Target, int32_t XRange, int32_t YRange) const {
    require_mono(*this);
    require_mono(Target);
    TPoint result{0, 0};
    const int64_t ws = GetWidth(), hs = GetHeight(), wt = Target.GetWidth(), ht = Target.GetHeight();
    uint8_t **self_rows = LineBits();
    uint8_t **target_rows = Target.LineBits();
    int64_t best = 0;
    if (slides(uint32_t(wt), uint32_t(ht), uint32_t(ws), uint32_t(hs))) {
        for (int64_t x0 = 0; x0 <= ws - wt; ++x0)
            for (int64_t y0 = 0; y0 <= hs - ht; ++y0) {
                int64_t agree = 0;
                for (int64_t y = 0; y < ht; ++y)
                    agree += agreement_row(target_rows[y], wt, self_rows[y0 + y], ws, x0, 0);
                if (agree >= best) {
                    best = agree;
                    result = TPoint{static_cast<int32_t>(x0), static_cast<int32_t>(y0)};
                }
            }
    } else if (wt == ws && ht == hs) {
        const uint32_t white = GetWhiteValue() != 0 ? 1u : 0u;
        const int64_t reach_x = std::min<int64_t>(XRange / 2, ws),
                      reach_y = std::min<int64_t>(YRange / 2, hs);
        for (int64_t dx = -reach_x; dx <= reach_x; ++dx)
            for (int64_t dy = -reach_y; dy <= reach_y; ++dy) {
                int64_t agree = 0;
                for (int64_t y = 0; y < ht; ++y) {
                    const int64_t sy = y - dy;
                    const uint8_t *source = (sy >= 0 && sy < hs) ? self_rows[sy] : nullptr;
                    agree += agreement_row(target_rows[y], wt, source, ws, -dx, white);
                }
                if (agree >= best) {
                    best = agree;
                    result = TPoint{static_cast<int32_t>(dx), static_cast<int32_t>(dy)};
                }
            }
    }
    return result;
}

TPoint TDIB::FindOffsetProjections(const TDIB &Target, int32_t XRange, int32_t YRange, double HorzStep,
                                   double VertStep) const {
    (void)XRange;
    (void)YRange;
    require_mono(*this);
    std::vector<int64_t> target_rows = image_profile(Target, true, HorzStep, false);
    std::vector<int64_t> target_cols = image_profile(Target, false, VertStep, false);
    std::vector<int64_t> self_rows = image_profile(*this, true, HorzStep, false);
    std::vector<int64_t> self_cols = image_profile(*this, false, VertStep, false);
    int32_t range_x = -1, range_y = -1;
    if (slides(Target.GetWidth(), Target.GetHeight(), GetWidth(), GetHeight())) {
        range_x = static_cast<int32_t>(std::nearbyint((GetWidth() - Target.GetWidth()) / VertStep));
        range_y = static_cast<int32_t>(std::nearbyint((GetHeight() - Target.GetHeight()) / HorzStep));
    }
    profile_match m = match_profiles(target_rows, target_cols, self_rows, self_cols, range_x, range_y, 0, 0);
    return TPoint{static_cast<int32_t>(std::nearbyint(m.offset_x * VertStep)),
                  static_cast<int32_t>(std::nearbyint(m.offset_y * HorzStep))};
}

TPoint TDIB::FindCorrelationOffset(const TDIB &Target, int32_t XRange, int32_t YRange,
                                   int32_t &CorrelationCoefficient) const {
    if (GetBitCount() != 8 || Target.GetBitCount() != 8) anpr::dib::raise_depth(8);
    const int64_t ws = GetWidth(), hs = GetHeight(), wt = Target.GetWidth(), ht = Target.GetHeight();
    uint8_t **self_rows = LineBits();
    uint8_t **target_rows = Target.LineBits();
    TPoint result{0, 0};
    int64_t best = std::numeric_limits<int64_t>::max();
    bool found = false;
    // Shifts at which some target pixel (x, y) meets self pixel
    // (x + dx, y + dy): -(wt - 1) <= dx <= ws - 1, likewise dy.
    const int64_t dx_first = std::max<int64_t>(-(XRange / 2), -(wt - 1)),
                  dx_last = std::min<int64_t>(XRange / 2, ws - 1);
    const int64_t dy_first = std::max<int64_t>(-(YRange / 2), -(ht - 1)),
                  dy_last = std::min<int64_t>(YRange / 2, hs - 1);
    for (int64_t dx = dx_first; dx <= dx_last; ++dx)
        for (int64_t dy = dy_first; dy <= dy_last; ++dy) {
            const int64_t y_first = std::max<int64_t>(0, -dy), y_last = std::min<int64_t>(ht, hs - dy);
            const int64_t x_first = std::max<int64_t>(0, -dx), x_last = std::min<int64_t>(wt, ws - dx);
            if (y_last <= y_first || x_last <= x_first) continue;
            int64_t sum = 0;
            for (int64_t y = y_first; y < y_last; ++y) {
                const uint8_t *t = target_rows[y];
                const uint8_t *s = self_rows[y + dy];
                for (int64_t x = x_first; x < x_last; ++x)
                    sum += std::abs(int32_t(t[x]) - int32_t(s[x + dx]));
            }
            const int64_t count = (y_last - y_first) * (x_last - x_first);
            const int64_t score =
                static_cast<int64_t>(std::nearbyint(static_cast<long double>(sum) / count * score_scale));
            if (score < best) {
                best = score;
                found = true;
                result = TPoint{static_cast<int32_t>(dx), static_cast<int32_t>(dy)};
            }
        }
    CorrelationCoefficient =
        found ? full_coefficient - static_cast<int32_t>(std::nearbyint(static_cast<long double>(best) /
                                                                       worst_score * full_coefficient))
              : 0;
    return result;
}
