// Global threshold methods: see threshold_global.h for the map and the notes.
#include "imgproc/threshold_global.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "imgproc/numeric_helpers.h"

namespace anpr {

namespace {

// Bins and class masses at or below this are treated as empty, which keeps log() away from zero;
// Yen's search also starts its best score here.
constexpr double epsilon = DBL_EPSILON;  // 2^-52
// Huang's membership terms outside (huang_mu_min, huang_mu_max) are skipped.
constexpr double huang_mu_min = 1e-6;
constexpr double huang_mu_max = 0.999999;

// A half-open pixel rectangle; area() multiplies in 64 bits so a full large image cannot overflow.
struct window {
    int32_t x0, x1, y0, y1;  // x1, y1 exclusive
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    int64_t area() const { return empty() ? 0 : int64_t(x1 - x0) * (y1 - y0); }
};

// Clips an inclusive window to the image, returning it half-open.
window clip_inclusive(int32_t height, int32_t width, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    // The +1 that makes x1 and y1 exclusive is taken in 64 bits, so an inclusive bound of
    // INT32_MAX still clips to the image. For example, x0 = -5, x1 = 9 on a width of 8 gives
    // columns [0, 8); an x1 below x0 gives an empty window.
    window w;
    w.x0 = std::max(x0, 0);
    w.y0 = std::max(y0, 0);
    w.x1 = static_cast<int32_t>(std::min<int64_t>(int64_t(x1) + 1, width));
    w.y1 = static_cast<int32_t>(std::min<int64_t>(int64_t(y1) + 1, height));
    return w;
}

// Same clipping for bounds that are already exclusive; nothing is added to x1 or y1.
window clip_half_open(int32_t height, int32_t width, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    window w;
    w.x0 = std::max(x0, 0);
    w.y0 = std::max(y0, 0);
    w.x1 = std::min(x1, width);
    w.y1 = std::min(y1, height);
    return w;
}

// Values at or above grey_levels are counted in the top bin instead of indexing past the
// histogram.
inline int bin_of(uint16_t v) {
    return v < grey_levels ? v : grey_levels - 1;
}

// The histogram is zeroed even for an empty window, so callers always get a valid, all-zero count.
void count_window(const uint16_t *src, int32_t width, const window &w, uint32_t histogram[grey_levels]) {
    std::fill(histogram, histogram + grey_levels, 0u);
    if (w.empty()) return;
    for (int32_t y = w.y0; y < w.y1; ++y) {
        const uint16_t *row = src + static_cast<size_t>(y) * width;
        for (int32_t x = w.x0; x < w.x1; ++x) ++histogram[bin_of(row[x])];
    }
}

// A pixel above t becomes background and one at or below t becomes ink. With t = -1 every pixel of
// the window becomes background, because the unsigned values are never below 0. Pixels outside the
// window are left as they were.
void threshold_window(uint16_t *dst, const uint16_t *src, int32_t width, const window &w, int32_t t) {
    if (w.empty()) return;
    for (int32_t y = w.y0; y < w.y1; ++y) {
        const size_t row = static_cast<size_t>(y) * width;
        for (int32_t x = w.x0; x < w.x1; ++x)
            dst[row + x] = static_cast<int32_t>(src[row + x]) > t ? background_value : ink_value;
    }
}

// Ink exactly for lo <= v <= hi, inclusive at both ends. Any lo > hi, such as (1, 0), makes the
// whole window background.
void band_window(uint16_t *dst, const uint16_t *src, int32_t width, const window &w, int32_t lo, int32_t hi) {
    if (w.empty()) return;
    for (int32_t y = w.y0; y < w.y1; ++y) {
        const size_t row = static_cast<size_t>(y) * width;
        for (int32_t x = w.x0; x < w.x1; ++x) {
            const int32_t v = src[row + x];
            dst[row + x] = (v >= lo && v <= hi) ? ink_value : background_value;
        }
    }
}

// Summed in double so many full bins cannot wrap a 32-bit total.
double total_of(const uint32_t histogram[grey_levels]) {
    double n = 0.0;
    for (int i = 0; i < grey_levels; ++i) n += histogram[i];
    return n;
}

// Entropy of p(i) / scale over [from, to], skipping negligible bins.
double entropy_part(const double *p, int from, int to, double scale) {
    // Each bin is divided by its class mass, so the class is measured as a distribution of its
    // own.
    double h = 0.0;
    for (int i = from; i <= to; ++i) {
        if (p[i] > epsilon) {
            const double q = p[i] / scale;
            h -= q * std::log(q);
        }
    }
    return h;
}

// Binary entropy of a membership; returning 0 near 0 and 1 matches its limit there and avoids
// log(0).
double huang_term(double mu) {
    if (mu < huang_mu_min || mu > huang_mu_max) return 0.0;
    return -mu * std::log(mu) - (1.0 - mu) * std::log(1.0 - mu);
}

}  // namespace

// Scans split points 1 .. grey_levels - 2 only. w is the pixel count through j and m the value sum
// through j; bin 0 adds nothing to m. g is proportional to the between-class variance. Because of
// >=, the last of equal maxima wins. If all pixels share one value, f is 0 at every j, every g is
// 0, and t ends at grey_levels - 2.
int32_t threshold_otsu(const uint32_t histogram[grey_levels]) {
    if (histogram == nullptr) return -1;
    const double n = total_of(histogram);
    double s = 0.0;
    for (int i = 0; i < grey_levels; ++i) s += double(i) * histogram[i];
    double w = histogram[0], m = 0.0, best = 0.0;
    int32_t t = 0;
    for (int j = 1; j < grey_levels - 1; ++j) {
        m += double(j) * histogram[j];
        w += histogram[j];
        const double f = (n - w) * w;
        double g = 0.0;
        if (f != 0.0) {  // f != 0 implies n > 0
            const double d = s * w / n - m;
            g = d * d / f;
        }
        if (g >= best) {
            best = g;
            t = j;
        }
    }
    return t;
}

// For each k, adds the entropies of the classes [0, k] and [k + 1, top], each normalised by its
// own mass. The k == 0 test seeds the search; after that, strict > keeps the earliest maximum. An
// empty histogram gives -1.
int32_t threshold_kapur(const uint32_t histogram[grey_levels]) {
    if (histogram == nullptr) return -1;
    const double n = total_of(histogram);
    if (n == 0.0) return -1;
    double p[grey_levels];
    for (int i = 0; i < grey_levels; ++i) p[i] = histogram[i] / n;
    double cumulative = 0.0, best = 0.0;
    int32_t t = 0;
    for (int k = 0; k < grey_levels; ++k) {
        cumulative += p[k];
        const double q = 1.0 - cumulative;
        const double h1 = cumulative > epsilon ? entropy_part(p, 0, k, cumulative) : 0.0;
        const double h2 = q > epsilon ? entropy_part(p, k + 1, grey_levels - 1, q) : 0.0;
        const double h = h1 + h2;
        if (k == 0 || h > best) {
            best = h;
            t = k;
        }
    }
    return t;
}

// Keeps the first three moments of the histogram with two grey levels z0 < z1, which are the roots
// of z^2 + c1 z + c0. p0 is the share the lower level must take. Example: half the pixels at 0 and
// half at 10 give m1 = 5, m2 = 50, m3 = 500, then cd = 25, c0 = 0, c1 = -10, z0 = 0, z1 = 10 and
// p0 = 0.5.
int32_t threshold_moments(const uint32_t histogram[grey_levels]) {
    if (histogram == nullptr) return -1;
    const double n = total_of(histogram);
    if (n == 0.0) return -1;
    double p[grey_levels];
    double m1 = 0.0, m2 = 0.0, m3 = 0.0;
    const double m0 = 1.0;
    for (int i = 0; i < grey_levels; ++i) {
        p[i] = histogram[i] / n;
        m1 += i * p[i];
        m2 += double(i * i) * p[i];
        m3 += double(i * i * i) * p[i];
    }
    const double cd = m0 * m2 - m1 * m1;
    // cd is the variance. The negated tests also return -1 for NaN.
    if (!(cd != 0.0)) return -1;  // one grey value: no two classes to preserve
    const double c0 = (-m2 * m2 + m1 * m3) / cd;
    const double c1 = (-m3 * m0 + m2 * m1) / cd;
    const double disc = c1 * c1 - 4.0 * c0;
    if (!(disc >= 0.0)) return -1;
    const double z0 = 0.5 * (-c1 - std::sqrt(disc));
    const double z1 = 0.5 * (-c1 + std::sqrt(disc));
    if (z1 == z0) return -1;
    const double p0 = (z1 - m1) / (z1 - z0);
    double cumulative = 0.0;
    for (int i = 0; i < grey_levels; ++i) {
        cumulative += p[i];
        // The threshold is the first grey value whose cumulative share passes p0; if rounding
        // keeps the share from passing, the result is -1.
        if (cumulative > p0) return i;
    }
    return -1;
}

// p1 is the cumulative mass, p1_sq the cumulative sum of squares, and p2_sq the sum of squares
// strictly above i. Zero products add 0 instead of a log. Only a criterion above epsilon is taken,
// so if all pixels share one value, every criterion is 0 and the result stays -1.
int32_t threshold_yen(const uint32_t histogram[grey_levels]) {
    if (histogram == nullptr) return -1;
    uint32_t total = 0;
    for (int i = 0; i < grey_levels; ++i) total += histogram[i];
    if (total == 0) return -1;
    double p[grey_levels], p1[grey_levels], p1_sq[grey_levels], p2_sq[grey_levels];
    for (int i = 0; i < grey_levels; ++i) p[i] = double(histogram[i]) / total;
    double a = 0.0, b = 0.0;
    for (int i = 0; i < grey_levels; ++i) {
        a += p[i];
        b += p[i] * p[i];
        p1[i] = a;
        p1_sq[i] = b;
    }
    p2_sq[grey_levels - 1] = 0.0;
    for (int i = grey_levels - 2; i >= 0; --i) p2_sq[i] = p2_sq[i + 1] + p[i + 1] * p[i + 1];
    double best = epsilon;
    int32_t t = -1;
    for (int i = 0; i < grey_levels; ++i) {
        const double sq = p1_sq[i] * p2_sq[i];
        const double pq = p1[i] * (1.0 - p1[i]);
        const double crit = -1.0 * (sq > 0.0 ? std::log(sq) : 0.0) + 2.0 * (pq > 0.0 ? std::log(pq) : 0.0);
        if (crit > best) {
            best = crit;
            t = i;
        }
    }
    return t;
}

// Only bins first .. last, the outermost non-empty ones, fix the scale c. Memberships 1 / (1 + c *
// distance) therefore stay within [0.5, 1]. Example: first = 20, last = 220 gives c = 1/200, so a
// value 100 from its class mean gets 0.667.
int32_t threshold_huang(const uint32_t histogram[grey_levels]) {
    if (histogram == nullptr) return -1;
    int first = 0;
    while (first < grey_levels && histogram[first] == 0) ++first;
    if (first == grey_levels) return -1;  // empty: every membership would be 0/0
    int last = grey_levels - 1;
    while (last > first && histogram[last] == 0) --last;
    if (last == first) return -1;  // one grey value: C would be infinite
    const double c = 1.0 / (last - first);
    double mu0[grey_levels] = {}, mu1[grey_levels] = {};
    double sum_pix = 0.0, num_pix = 0.0;
    // mu0[k] is the mean of the bins first .. k. The loop starts at first, so num_pix is never 0
    // here.
    for (int i = first; i < grey_levels; ++i) {
        sum_pix += double(i) * histogram[i];
        num_pix += histogram[i];
        mu0[i] = sum_pix / num_pix;
    }
    sum_pix = num_pix = 0.0;
    // mu1[k] is the mean of the bins k + 1 .. last. Entries from last upward stay 0, but no pixel
    // lies above last to use them.
    for (int i = last; i > 0; --i) {
        sum_pix += double(i) * histogram[i];
        num_pix += histogram[i];
        mu1[i - 1] = sum_pix / num_pix;
    }
    double best = DBL_MAX;
    int32_t t = -1;
    // Takes the k with the least total fuzziness, with strict < keeping the earliest. The cost
    // grows with the square of grey_levels.
    for (int k = 0; k < grey_levels; ++k) {
        double e = 0.0;
        for (int i = 0; i <= k; ++i) e += histogram[i] * huang_term(1.0 / (1.0 + c * std::fabs(i - mu0[k])));
        for (int i = k + 1; i < grey_levels; ++i)
            e += histogram[i] * huang_term(1.0 / (1.0 + c * std::fabs(i - mu1[k])));
        if (e < best) {
            best = e;
            t = k;
        }
    }
    return t;
}

// Returns the first bin whose running count exceeds n * fraction. For example, n = 1000 and
// fraction 0.1 stop at the first bin whose cumulative count passes 100. If the sum never gets
// there, the result is -1.
int32_t threshold_percentile(const uint32_t histogram[grey_levels], int32_t n, float fraction) {
    if (histogram == nullptr) return -1;
    const float limit = static_cast<float>(n) * fraction;
    float sum = 0.0f;
    for (int i = 0; i < grey_levels; ++i) {
        sum += static_cast<float>(histogram[i]);
        if (limit < sum) return i;
    }
    return -1;
}

// The window bounds are inclusive and come in the order y0, y1, x0, x1. The return value and
// *out_lo are t + 1, the lowest grey value that becomes background. A method that yields -1 turns
// the whole window to background and returns 0.
int32_t binarize_global(uint16_t *dst, const uint16_t *src, int32_t height, int32_t width, int32_t y0,
                        int32_t y1, int32_t x0, int32_t x1, int32_t *out_lo, int32_t *out_hi,
                        int32_t method) {
    if (dst == nullptr || src == nullptr || height <= 0 || width <= 0) return -1;
    if (method < global_otsu || method > global_moments) return -1;
    const window w = clip_inclusive(height, width, x0, x1, y0, y1);
    uint32_t histogram[grey_levels];
    count_window(src, width, w, histogram);
    int32_t t = -1;
    switch (method) {
        case global_otsu:
            t = threshold_otsu(histogram);
            break;
        case global_kapur:
            t = threshold_kapur(histogram);
            break;
        case global_percentile:
            // The capped area equals the number of pixels count_window put into the histogram.
            t = threshold_percentile(histogram, static_cast<int32_t>(std::min<int64_t>(w.area(), INT32_MAX)),
                                     global_percentile_fraction);
            break;
        case global_yen:
            t = threshold_yen(histogram);
            break;
        case global_huang:
            t = threshold_huang(histogram);
            break;
        case global_moments:
            t = threshold_moments(histogram);
            break;
    }
    threshold_window(dst, src, width, w, t);
    if (out_lo) *out_lo = t + 1;
    if (out_hi) *out_hi = grey_levels;
    return t + 1;
}

// Clips the window as half-open. mode1 is the bin that first rose above every earlier maximum, so
// it wins ties. mode2 is the fullest bin at least min_distance from mode1, the earliest on ties.
// If no bin qualifies, mode2 keeps the value r was constructed with. The sum adds the raw values,
// before they are clamped into bins.
int32_t histogram_modes(const uint16_t *src, int32_t height, int32_t width, int32_t y0, int32_t y1,
                        int32_t x0, int32_t x1, uint32_t histogram[grey_levels], int32_t min_distance,
                        histogram_modes_result *out) {
    if (src == nullptr || histogram == nullptr || out == nullptr || height <= 0 || width <= 0)
        return imgproc_bad_argument;
    std::fill(histogram, histogram + grey_levels, 0u);
    histogram_modes_result r;
    const window w = clip_half_open(height, width, x0, x1, y0, y1);
    if (!w.empty()) {
        for (int32_t y = w.y0; y < w.y1; ++y) {
            const uint16_t *row = src + static_cast<size_t>(y) * width;
            for (int32_t x = w.x0; x < w.x1; ++x) {
                const int b = bin_of(row[x]);
                r.sum += row[x];
                if (++histogram[b] > r.max_count) {
                    r.max_count = histogram[b];
                    r.mode1 = b;
                }
            }
        }
    }
    uint32_t second = 0;
    for (int i = 0; i < grey_levels; ++i) {
        if (std::abs(i - r.mode1) >= min_distance && histogram[i] > second) {
            second = histogram[i];
            r.mode2 = i;
        }
    }
    // The mean divides by the inclusive area of the window as given.
    const int64_t area = (int64_t(y1) - y0 + 1) * (int64_t(x1) - x0 + 1);
    r.mean = area > 0 ? round_half_up(double(r.sum) / double(area)) : 0;
    *out = r;
    return imgproc_ok;
}

// The bounds come as x0, x1, x1's partners y0, y1 and are passed on in binarize_global's order.
// The modes are measured on the half-open window, but the threshold is taken over the inclusive
// one. Close modes choose Huang, distant modes choose Otsu, and the rest choose Kapur.
// binarize_global then rewrites *out_lo and *out_hi.
int32_t binarize_auto(uint16_t *dst, const uint16_t *src, int32_t height, int32_t width, int32_t x0,
                      int32_t x1, int32_t y0, int32_t y1, int32_t *out_lo, int32_t *out_hi) {
    if (dst == nullptr || src == nullptr || height <= 0 || width <= 0) return -1;
    uint32_t histogram[grey_levels];
    histogram_modes_result modes;
    histogram_modes(src, height, width, y0, y1, x0, x1, histogram, auto_mode_distance, &modes);
    if (out_lo) *out_lo = modes.mode1;
    if (out_hi) *out_hi = modes.mode2;
    const int32_t d = std::abs(modes.mode1 - modes.mode2);
    const int32_t method = d < auto_huang_below  ? global_huang
                           : d > auto_otsu_above ? global_otsu
                                                 : global_kapur;
    return binarize_global(dst, src, height, width, y0, y1, x0, x1, out_lo, out_hi, method);
}

// Marks pixels inside [lo, hi] as ink over a half-open window; the image outside is left
// untouched.
int32_t binarize_band(uint16_t *dst, const uint16_t *src, int32_t height, int32_t width, int32_t y0,
                      int32_t y1, int32_t x0, int32_t x1, int32_t lo, int32_t hi) {
    if (dst == nullptr || src == nullptr || height <= 0 || width <= 0) return imgproc_bad_argument;
    band_window(dst, src, width, clip_half_open(height, width, x0, x1, y0, y1), lo, hi);
    return imgproc_ok;
}

// Counts are clamped into int32 for find_histogram_peaks, and a negative peak count is read as
// none.
int32_t binarize_histogram_peaks(uint16_t *dst, const uint16_t *src, int32_t height, int32_t width,
                                 int32_t y0, int32_t y1, int32_t x0, int32_t x1, int32_t /*spare*/,
                                 int32_t *out_lo, int32_t *out_hi) {
    if (dst == nullptr || src == nullptr || height <= 0 || width <= 0) return imgproc_bad_argument;
    const window w = clip_half_open(height, width, x0, x1, y0, y1);
    const int64_t area = w.area();
    if (area == 0) return imgproc_ok;  // nothing to count, nothing to write
    uint32_t histogram[grey_levels];
    count_window(src, width, w, histogram);
    int32_t h[grey_levels];
    for (int i = 0; i < grey_levels; ++i)
        h[i] = static_cast<int32_t>(std::min<uint32_t>(histogram[i], INT32_MAX));

    histo_peak peaks[histogram_peak_slots];
    const int32_t found = std::max(find_histogram_peaks(h, peaks, grey_levels, histogram_peak_slots), 0);
    if (found == 0) {
        // No population stands out: the whole window is background.
        band_window(dst, src, width, w, 1, 0);
        if (out_lo) *out_lo = -1;
        if (out_hi) *out_hi = grey_levels;
        return imgproc_ok;
    }
    // After sorting, p0 is the main peak. With a single peak, p1 aliases it and d is 0.
    sort_peaks_by_value(peaks, found);
    const histo_peak &p0 = peaks[0];
    const histo_peak &p1 = found > 1 ? peaks[1] : peaks[0];
    const int64_t pos0 = p0.position;
    const int64_t d = std::abs(int64_t(p0.position) - int64_t(p1.position));
    int64_t pct = 0, big_d = 0;
    if (d < peaks_apart) {
        // One population: grow a band around the main peak until it holds
        // three quarters of the window.
        const int64_t t75 = area * peaks_band_percent / 100;
        int64_t lo = pos0, hi = pos0, s = h[pos0];
        while (s < t75) {
            if (lo == 0 && hi >= grey_levels) break;  // every bin is in the band
            if (lo != 0) --lo;
            if (hi < grey_levels) ++hi;
            s += h[lo];  // h(0) again when lo stayed at 0
            if (hi < grey_levels) s += h[hi];
        }
        // Example: with pos0 = 150 and the band grown down to lo = 130, e = 130 and big_d = 20.
        // The positions are equal, so t = 170 and 170 .. top becomes ink. With pos0 = 80 and the
        // band short of the top, e = -1 and t = 161.
        const int64_t e = (pos0 > 120 || hi > grey_levels - 1) ? lo : -1;
        big_d = std::abs(pos0 - e);
    } else {
        // pct is the main peak's share of the window as a percentage; big_d is half the distance
        // between the peaks.
        pct = int64_t(p0.area) * 100 / area;
        big_d = d / 2;
    }
    int64_t t, band_lo, band_hi;
    // Example: pos0 = 200, p1 at 100 and pct = 60 give big_d = 50, so ink is 0 .. 180. The
    // mirrored case, pos0 = 100 and p1 at 200, gives t = 120, so ink is 120 .. top.
    if (p0.position > p1.position) {
        band_lo = 0;
        band_hi = pct * big_d / 100 + pos0 - big_d;
        t = band_hi;
    } else {
        t = big_d + pos0 - pct * big_d / 100;
        band_lo = t;
        band_hi = grey_levels;
    }
    // Moves t just outside the main peak's span. This runs after band_lo and band_hi are fixed, so
    // only *out_lo changes.
    if (p0.start < t && t < p0.end) t = t > pos0 ? int64_t(p0.end) + 1 : int64_t(p0.start) - 1;
    band_window(dst, src, width, w, static_cast<int32_t>(band_lo), static_cast<int32_t>(band_hi));
    if (out_lo) *out_lo = static_cast<int32_t>(t);
    if (out_hi) *out_hi = grey_levels;
    return imgproc_ok;
}

// Gives y of (x, y) turned about (cx, cy) by the angle with cosine c and sine s. Offsets are taken
// in 64 bits. Example: c = 0, s = 1 sends (cx + 10, cy) to y = cy - 10.
int32_t rotate_point_y(int32_t x, int32_t y, float c, float s, int32_t cx, int32_t cy) {
    const long double v =
        static_cast<long double>(int64_t(y) - cy) * c - static_cast<long double>(int64_t(x) - cx) * s + cy;
    return round_half_up(static_cast<double>(v));
}

// The matching x: for the example above, the result is cx.
int32_t rotate_point_x(int32_t x, int32_t y, float c, float s, int32_t cx, int32_t cy) {
    const long double v =
        static_cast<long double>(int64_t(x) - cx) * c + static_cast<long double>(int64_t(y) - cy) * s + cx;
    return round_half_up(static_cast<double>(v));
}

}  // namespace anpr
