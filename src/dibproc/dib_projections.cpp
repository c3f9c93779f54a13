// Projection profiles, their moments and their matching, and the geometric
// moment of an image.
//
// Operations
//   Moment      TDIB::CalcGeometricMoment
//   Profiles    TDIB::CalcHorzProjectionsIntoBuffer,
//               TDIB::CalcVertProjectionsIntoBuffer, TDIB::CalcHorzProjections,
//               TDIB::CalcVertProjections, TDIB::CalcProjections,
//               image_profile
//   Blocks      CalcolaMomentsProiezione, CalcolaOffsetProiezioni,
//               match_profiles
//
// Notes
//   1. A profile entry counts the ink of one line: black pixels of a 1-bit
//      image (the padding bits after the last pixel are never counted),
//      darkness of an 8-bit image (255 - level, or the level itself when
//      black is 255).  Entry i is line round(i x Step) (halves to even),
//      held to the last line so a step below one pixel, or the rounding of
//      the last entry, never reads past the image.  A step that is not above
//      0, or one so small the profile would pass max_profile_entries, raises
//      ERangeError.
//   2. Profiles are counted in 64 bits; the moments of a profile take its
//      total weight in floating point, so 8-bit and cumulative profiles do
//      not wrap, and a profile without weight has moments 0.
//   3. The geometric moment reads colour-table indexes up to 8 bits and the
//      grey level above; powers are taken in double; negative orders raise
//      ERangeError.
//   4. Profile matching resamples self's profile to nS + d entries for each
//      length change d (d is held to 1 - nS .. nS, so the resampled profile
//      is never empty nor more than twice as long) and compares it with the
//      target's for every shift; a shift longer than both profiles together
//      is the same as that length, so the shift range is held there.  A
//      shift without overlap is not scored.  The best cost starts at
//      infinity, so any cost can win; the first minimum in scan order wins.
//   5. The answer of CalcolaOffsetProiezioni is the mean of the two best
//      costs plus, in percent, the share of self's resampled column profile
//      and of the target's column profile that lies outside the overlap at
//      the best shifts (the row pass adds its outside weight to the same
//      shares).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dib/dib_internal.h"
#include "dibproc/profiles.h"
#include "platform/global_memory.h"

using namespace anpr::dibproc::profile;
namespace gm = anpr::platform;

namespace {

const char *const msg_step = "Invalid projection step";
const char *const msg_capacity = "Projection buffer too small";
const char *const msg_order = "Invalid moment order";

// Default ranges of the matcher: a tenth of the shorter profile for the
// shift, a twentieth for the length change; the length change is tried in
// steps of a 400th.
constexpr int32_t default_range_divisor = 10;
constexpr int32_t default_scale_divisor = 20;
constexpr double scale_step_divisor = 400;
constexpr int32_t darkest = 255;

int64_t entry_count(uint32_t lines, double step) {
    if (!(step > 0) || !std::isfinite(step)) throw ERangeError(msg_step);
    double n = std::nearbyint(static_cast<double>(lines) / step);
    if (n > static_cast<double>(max_profile_entries)) throw ERangeError(msg_step);
    return static_cast<int64_t>(n);
}

// Ink of every row or column of a 1- or 8-bit image (note 1).
std::vector<int64_t> line_ink(const TDIB &image, bool horizontal) {
    const uint32_t w = image.GetWidth(), h = image.GetHeight();
    const int32_t bits = image.GetBitCount();
    std::vector<int64_t> ink(horizontal ? h : w, 0);
    uint8_t **rows = image.LineBits();
    if (bits == 1) {
        const bool black_is_set = image.GetBlackValue() == 1;
        const uint32_t full = w / 8, rest = w % 8;
        const uint8_t rest_mask = static_cast<uint8_t>(0xFF00u >> rest);
        std::vector<int64_t> ones(ink.size(), 0);
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t *row = rows[y];
            if (horizontal) {
                int64_t n = 0;
                for (uint32_t b = 0; b < full; ++b) n += __builtin_popcount(row[b]);
                if (rest) n += __builtin_popcount(row[full] & rest_mask);
                ones[y] = n;
            } else {
                for (uint32_t x = 0; x < w; ++x) ones[x] += (row[x >> 3] >> (7 - (x & 7))) & 1;
            }
        }
        const int64_t length = horizontal ? w : h;
        for (size_t k = 0; k < ink.size(); ++k) ink[k] = black_is_set ? ones[k] : length - ones[k];
    } else if (bits == 8) {
        const bool black_is_255 = image.GetBlackValue() == darkest;
        std::vector<int64_t> sums(ink.size(), 0);
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t *row = rows[y];
            if (horizontal) {
                int64_t s = 0;
                for (uint32_t x = 0; x < w; ++x) s += row[x];
                sums[y] = s;
            } else {
                for (uint32_t x = 0; x < w; ++x) sums[x] += row[x];
            }
        }
        const int64_t length = horizontal ? w : h;
        for (size_t k = 0; k < ink.size(); ++k) ink[k] = black_is_255 ? sums[k] : darkest * length - sums[k];
    }
    return ink;
}

// Fills out[0 .. n) from the image (note 1); entries of other depths are
// left as they are.
void fill_profile(const TDIB &image, bool horizontal, double step, bool cumulative, int64_t *out, int64_t n) {
    const uint32_t lines = horizontal ? image.GetHeight() : image.GetWidth();
    const int32_t bits = image.GetBitCount();
    if ((bits == 1 || bits == 8) && n > 0) {
        std::vector<int64_t> ink = line_ink(image, horizontal);
        for (int64_t i = 0; i < n; ++i) {
            double at = std::nearbyint(static_cast<double>(i) * step);
            int64_t line = std::min<int64_t>(static_cast<int64_t>(at), int64_t(lines) - 1);
            out[i] = ink[size_t(line)];
        }
    }
    if (cumulative)
        for (int64_t i = 1; i < n; ++i) out[i] += out[i - 1];
}

int32_t fill_buffer(const TDIB &image, bool horizontal, double step, bool cumulative, int64_t *buffer,
                    size_t capacity) {
    const int64_t n = entry_count(horizontal ? image.GetHeight() : image.GetWidth(), step);
    if (static_cast<uint64_t>(n) > capacity || (n > 0 && buffer == nullptr)) throw ERangeError(msg_capacity);
    fill_profile(image, horizontal, step, cumulative, buffer, n);
    return static_cast<int32_t>(n);
}

ANPR_HGLOBAL profile_block(const TDIB &image, bool horizontal, double step, bool cumulative) {
    const int64_t n = entry_count(horizontal ? image.GetHeight() : image.GetWidth(), step);
    gm::gmem_handle block =
        gm::gmem_alloc(gm::gmem_moveable | gm::gmem_zeroinit, size_t(n) * sizeof(int64_t));
    if (!block) throw EDIBError(anpr::dib::msg_out_of_memory);
    try {
        gm::gmem_lock_guard lock(block);
        fill_profile(image, horizontal, step, cumulative, static_cast<int64_t *>(lock.data()), n);
    } catch (...) {
        gm::gmem_free(block);
        throw;
    }
    return block;
}

std::vector<int64_t> read_block(ANPR_HGLOBAL handle) {
    gm::gmem_lock_guard lock(handle);
    if (!lock.data()) throw EDIBError(anpr::dib::msg_invalid_handle);
    std::vector<int64_t> v(lock.size() / sizeof(int64_t));
    if (!v.empty()) std::memcpy(v.data(), lock.data(), v.size() * sizeof(int64_t));
    return v;
}

// Self's profile resampled to len entries.
std::vector<int64_t> resample(const std::vector<int64_t> &self, int64_t len) {
    const int64_t n = static_cast<int64_t>(self.size());
    std::vector<int64_t> b(static_cast<size_t>(len));
    for (int64_t j = 0; j < len; ++j) {
        double at =
            std::nearbyint(static_cast<double>(j) * static_cast<double>(n) / static_cast<double>(len));
        b[size_t(j)] = self[size_t(std::min<int64_t>(static_cast<int64_t>(at), n - 1))];
    }
    return b;
}

struct pass_result {
    int32_t offset = 0, scale = 0;
    double cost = 0;
    bool found = false;
};

// One pass of the matcher over a pair of profiles (note 4).
pass_result match_pass(const std::vector<int64_t> &target, const std::vector<int64_t> &self, int32_t range,
                       int32_t scale_range) {
    pass_result result;
    const int64_t nt = static_cast<int64_t>(target.size()), ns = static_cast<int64_t>(self.size());
    if (nt == 0 || ns == 0) return result;
    const int64_t step =
        std::max<int64_t>(1, static_cast<int64_t>(std::nearbyint(std::min(nt, ns) / scale_step_divisor)));
    const int64_t d_first = std::max<int64_t>(-int64_t(scale_range), 1 - ns);
    const int64_t d_last = std::min<int64_t>(scale_range, ns);
    long double best = std::numeric_limits<long double>::infinity();
    for (int64_t d = d_first; d <= d_last;) {
        const int64_t len = ns + d;
        std::vector<int64_t> b = resample(self, len);
        const int64_t reach = std::min<int64_t>(range, nt + len);
        const long double m = static_cast<long double>(std::min(nt, len));
        for (int64_t s = -reach; s <= reach; ++s) {
            const int64_t lo = std::max<int64_t>(0, -s), hi = std::min<int64_t>(nt, len - s);
            if (hi <= lo) continue;  // no overlap
            long double cost = 0;
            for (int64_t j = 0; j < nt; ++j) {
                long double t = static_cast<long double>(target[size_t(j)]);
                long double diff = (j >= lo && j < hi) ? t - static_cast<long double>(b[size_t(j + s)]) : t;
                cost += diff * diff;
            }
            cost /= m * m;
            if (cost < best) {
                best = cost;
                result.offset = static_cast<int32_t>(s);
                result.scale = static_cast<int32_t>(d);
                result.found = true;
            }
        }
        d = (d < 0 && d + step > 0) ? 0 : d + step;
    }
    if (result.found) result.cost = static_cast<double>(best);
    return result;
}

// Weight outside the overlap at a pass's best shift and length.
void outside_weight(const std::vector<int64_t> &target, const std::vector<int64_t> &self,
                    const pass_result &pass, long double &target_out, long double &self_out,
                    long double *self_total) {
    const int64_t nt = static_cast<int64_t>(target.size());
    std::vector<int64_t> b = resample(self, static_cast<int64_t>(self.size()) + pass.scale);
    const int64_t len = static_cast<int64_t>(b.size()), s = pass.offset;
    long double total = 0;
    for (int64_t j = 0; j < nt; ++j)
        if (j + s < 0 || j + s >= len) target_out += target[size_t(j)];
    for (int64_t k = 0; k < len; ++k) {
        total += b[size_t(k)];
        if (k - s < 0 || k - s >= nt) self_out += b[size_t(k)];
    }
    if (self_total) *self_total = total;
}

int32_t default_range(int32_t range, size_t a, size_t b, int32_t divisor) {
    if (range >= 0) return range;
    return static_cast<int32_t>(std::min(a, b) / size_t(divisor));
}

}  // namespace

namespace anpr::dibproc::profile {

std::vector<int64_t> image_profile(const TDIB &image, bool horizontal, double step, bool cumulative) {
    const int64_t n = entry_count(horizontal ? image.GetHeight() : image.GetWidth(), step);
    std::vector<int64_t> v(size_t(n), 0);
    fill_profile(image, horizontal, step, cumulative, v.data(), n);
    return v;
}

profile_match match_profiles(const std::vector<int64_t> &target_rows, const std::vector<int64_t> &target_cols,
                             const std::vector<int64_t> &self_rows, const std::vector<int64_t> &self_cols,
                             int32_t range_x, int32_t range_y, int32_t scale_range_x, int32_t scale_range_y) {
    range_x = default_range(range_x, target_cols.size(), self_cols.size(), default_range_divisor);
    range_y = default_range(range_y, target_rows.size(), self_rows.size(), default_range_divisor);
    scale_range_x = default_range(scale_range_x, target_cols.size(), self_cols.size(), default_scale_divisor);
    scale_range_y = default_range(scale_range_y, target_rows.size(), self_rows.size(), default_scale_divisor);

    pass_result cols = match_pass(target_cols, self_cols, range_x, scale_range_x);
    pass_result rows = match_pass(target_rows, self_rows, range_y, scale_range_y);
    profile_match m;
    m.offset_x = cols.offset;
    m.scale_x = cols.scale;
    m.offset_y = rows.offset;
    m.scale_y = rows.scale;

    long double target_out = 0, self_out = 0, self_total = 0, target_total = 0;
    if (cols.found) outside_weight(target_cols, self_cols, cols, target_out, self_out, &self_total);
    if (rows.found) outside_weight(target_rows, self_rows, rows, target_out, self_out, nullptr);
    for (int64_t v : target_cols) target_total += v;
    long double cost = (static_cast<long double>(cols.cost) + rows.cost) / 2;
    if (self_total > 0) cost += 100 * self_out / self_total;
    if (target_total > 0) cost += 100 * target_out / target_total;
    m.cost = static_cast<double>(cost);
    return m;
}

}  // namespace anpr::dibproc::profile

// ---- moment --------------------------------------------------------------------

long double TDIB::CalcGeometricMoment(int32_t p, int32_t q) const {
    if (p < 0 || q < 0) throw ERangeError(msg_order);
    const int32_t w = static_cast<int32_t>(GetWidth()), h = static_cast<int32_t>(GetHeight());
    const bool indexed = GetBitCount() <= 8;
    std::vector<double> row_power(size_t(std::max(h, 0)));
    for (int32_t y = 0; y < h; ++y) row_power[size_t(y)] = std::pow(static_cast<double>(y), q);
    long double sum = 0;
    for (int32_t x = 0; x < w; ++x) {
        const double column_power = std::pow(static_cast<double>(x), p);
        for (int32_t y = 0; y < h; ++y) {
            double v = indexed ? GetPixelValue(x, y) : GetPixelGray(x, y);
            sum += static_cast<long double>(v) * column_power * row_power[size_t(y)];
        }
    }
    return sum;
}

// ---- profiles ------------------------------------------------------------------

int32_t TDIB::CalcHorzProjectionsIntoBuffer(double Step, bool Cumulative, int64_t *ProiezioniOrizzontali,
                                            size_t Capacity) const {
    return fill_buffer(*this, true, Step, Cumulative, ProiezioniOrizzontali, Capacity);
}

int32_t TDIB::CalcVertProjectionsIntoBuffer(double Step, bool Cumulative, int64_t *ProiezioniVerticali,
                                            size_t Capacity) const {
    return fill_buffer(*this, false, Step, Cumulative, ProiezioniVerticali, Capacity);
}

ANPR_HGLOBAL TDIB::CalcHorzProjections(double Step, bool Cumulative) const {
    return profile_block(*this, true, Step, Cumulative);
}

ANPR_HGLOBAL TDIB::CalcVertProjections(double Step, bool Cumulative) const {
    return profile_block(*this, false, Step, Cumulative);
}

void TDIB::CalcProjections(ANPR_HGLOBAL &HandleProiezioneHorz, ANPR_HGLOBAL &HandleProiezioneVert,
                           double HorzStep, double VertStep, bool Cumulative) const {
    ANPR_HGLOBAL horz = profile_block(*this, true, HorzStep, Cumulative);
    ANPR_HGLOBAL vert = nullptr;
    try {
        vert = profile_block(*this, false, VertStep, Cumulative);
    } catch (...) {
        gm::gmem_free(horz);
        throw;
    }
    HandleProiezioneHorz = horz;
    HandleProiezioneVert = vert;
}

// ---- blocks --------------------------------------------------------------------

void CalcolaMomentsProiezione(ANPR_HGLOBAL Handle, long double &Variance, long double &M3, long double &M4) {
    std::vector<int64_t> p = read_block(Handle);
    long double n = 0, s1 = 0, s2 = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        long double v = static_cast<long double>(p[i]);
        n += v;
        s1 += v * i;
        s2 += v * i * i;
    }
    if (n == 0) {
        Variance = M3 = M4 = 0;
        return;
    }
    long double mean = s1 / n;
    long double sd = n > 1 ? std::sqrt((s2 - n * mean * mean) / (n - 1)) : 0;
    long double m3 = 0, m4 = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        long double d = static_cast<long double>(i) - mean;
        m3 += d * d * d * p[i];
        m4 += d * d * d * d * p[i];
    }
    Variance = sd * sd * (n - 1) / n;
    M3 = m3 / n;
    M4 = m4 / n;
}

double CalcolaOffsetProiezioni(ANPR_HGLOBAL TargetRows, ANPR_HGLOBAL TargetCols, ANPR_HGLOBAL SelfRows,
                               ANPR_HGLOBAL SelfCols, int32_t &OffsetX, int32_t &OffsetY, int32_t &ScaleX,
                               int32_t &ScaleY, int32_t RangeX, int32_t RangeY, int32_t ScaleRangeX,
                               int32_t ScaleRangeY) {
    std::vector<int64_t> tr = read_block(TargetRows), tc = read_block(TargetCols);
    std::vector<int64_t> sr = read_block(SelfRows), sc = read_block(SelfCols);
    profile_match m = match_profiles(tr, tc, sr, sc, RangeX, RangeY, ScaleRangeX, ScaleRangeY);
    OffsetX = m.offset_x;
    OffsetY = m.offset_y;
    ScaleX = m.scale_x;
    ScaleY = m.scale_y;
    return m.cost;
}
