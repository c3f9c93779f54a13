// TDIB: tools on one-dimensional integer arrays (the profiles of the
// rectangle histograms or any caller's array).
//
// Operations
//   Shape       DerivateHist, SmoothHist (32 and 64 bits), SmoothHistGaussian
//               (32 and 64 bits), SmoothHistoGaussian, RasterizeHist
//   Statistics  FindHistMedValue, FindHistMaxValue, FindHistMinValue
//   Analysis    FindHistPicksAndValley, HistoFrequencies, QuantizeBiLevelHist
//   Life        FreeHist, SaveHist
//
// Notes
//   1. Smoothing reads a copy of the input taken first, so every output
//      uses the old values.  The box smoothing leaves the first and the
//      last entry out of every average (they often hold the counts of pure
//      black and pure white); they are themselves replaced by the average
//      of their neighbours.
//   2. The 64-bit overloads sum and store in 64 bits, so entries beyond
//      32 bits keep their value; a sum or product that overflows raises.
//   3. Arrays the tools make are zero-filled new[] arrays; FreeHist frees
//      them and clears the caller's pointer.
//   4. A length of 0 or less raises "Invalid histo size" wherever a result
//      needs at least one entry; QuantizeBiLevelHist of 0 entries gives no
//      runs.  HistoFrequencies refuses values above max_frequency_value,
//      whose table would not be a histogram any more but a memory hog.
//   5. Peaks and valleys: distance-1 neighbours may equal the entry,
//      distance-2 ones must be strictly lower (higher); then neighbours of
//      one kind keep the stronger, and two marks of one kind in a row get
//      the extreme between them as the missing other kind, or lose the
//      weaker.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "dibproc/analysis_support.h"

using namespace anpr::dibproc::analysis;

namespace {

// Largest value HistoFrequencies accepts (a table of 2^24 counts).
constexpr int32_t max_frequency_value = (1 << 24) - 1;
constexpr int gauss_weights[9] = {1, 3, 5, 7, 9, 7, 5, 3, 1};
constexpr int gauss_half = 4;

void require_hist(const void *hist, int32_t size) {
    if (size <= 0) raise(msg_invalid_histo_size);
    if (!hist) raise(msg_invalid_histo);
}

int64_t add64(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) raise(msg_overflow);
    return r;
}
int64_t mul64(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) raise(msg_overflow);
    return r;
}

template <class T>
void smooth_box(T *hist, int32_t size, int32_t smooth_size) {
    if (size <= 0) return;
    require_hist(hist, size);
    const int32_t half = std::max(smooth_size, 2) / 2;
    const std::vector<T> old(hist, hist + size);
    for (int64_t i = 0; i < size; ++i) {
        const int64_t lo = std::max<int64_t>(i - half, 1),
                      hi = std::min<int64_t>(i + half, int64_t(size) - 2);
        int64_t sum = 0, count = 0;
        for (int64_t k = lo; k <= hi; ++k) {
            sum = add64(sum, int64_t(old[size_t(k)]));
            ++count;
        }
        hist[i] = count ? T(sum / count) : T(0);
    }
}

template <class T>
void smooth_gauss(T *hist, int32_t size) {
    if (size <= 0) return;
    require_hist(hist, size);
    const std::vector<T> old(hist, hist + size);
    for (int64_t i = 0; i < size; ++i) {
        int64_t sum = 0, weights = 0;
        for (int d = -gauss_half; d <= gauss_half; ++d) {
            const int64_t k = i + d;
            if (k < 0 || k >= size) continue;
            sum = add64(sum, mul64(int64_t(old[size_t(k)]), gauss_weights[d + gauss_half]));
            weights += gauss_weights[d + gauss_half];
        }
        hist[i] = T(sum / weights);
    }
}

}  // namespace

void TDIB::DerivateHist(PIntArray Hist, int32_t HistSize) {
    if (HistSize <= 0) return;
    require_hist(Hist, HistSize);
    int32_t previous = 0;
    for (int32_t i = 0; i < HistSize; ++i) {
        const int32_t old = Hist[i];
        Hist[i] = checked_sub32(old, previous);
        previous = old;
    }
}

void TDIB::SmoothHist(PIntArray Hist, int32_t HistSize, int32_t SmoothSize) {
    smooth_box(Hist, HistSize, SmoothSize);
}
void TDIB::SmoothHist(PInt64Array Hist, int32_t HistSize, int32_t SmoothSize) {
    smooth_box(Hist, HistSize, SmoothSize);
}
void TDIB::SmoothHistGaussian(PIntArray Hist, int32_t HistSize) {
    smooth_gauss(Hist, HistSize);
}
void TDIB::SmoothHistGaussian(PInt64Array Hist, int32_t HistSize) {
    smooth_gauss(Hist, HistSize);
}

void TDIB::SmoothHistoGaussian(THistoValues &Histo) {
    // The two end levels never enter a sum (note 1).
    constexpr int first_used = 1, last_used = 254;
    int64_t old[256];
    std::copy(Histo, Histo + 256, old);
    for (int i = 0; i < 256; ++i) {
        int64_t sum = 0, weights = 0;
        for (int d = -gauss_half; d <= gauss_half; ++d) {
            const int k = i + d;
            if (k < first_used || k > last_used) continue;
            sum = add64(sum, mul64(old[k], gauss_weights[d + gauss_half]));
            weights += gauss_weights[d + gauss_half];
        }
        Histo[i] = weights ? int64_t(std::rint(static_cast<long double>(sum) / weights)) : 0;
    }
}

void TDIB::FreeHist(PIntArray &Hist) {
    delete[] Hist;
    Hist = nullptr;
}

void TDIB::SaveHist(const int32_t *Hist, int32_t HistSize, const std::string &FileName) {
    if (HistSize > 0 && !Hist) raise(msg_invalid_histo);
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(FileName.c_str(), "wb"), &std::fclose);
    if (!f) raise(("Cannot create file \"" + FileName + "\"").c_str());
    for (int32_t i = 0; i < HistSize; ++i) {
        if (std::fprintf(f.get(), "%d\r\n", int(Hist[i])) < 0) raise(anpr::dib::msg_write_error);
    }
    if (std::fclose(f.release()) != 0) raise(anpr::dib::msg_write_error);
}

int32_t TDIB::FindHistMedValue(const int32_t *Hist, int32_t HistSize) {
    require_hist(Hist, HistSize);
    int64_t sum = 0;
    for (int32_t i = 0; i < HistSize; ++i) sum += Hist[i];
    return int32_t(sum / HistSize);
}

int32_t TDIB::FindHistMaxValue(const int32_t *Hist, int32_t HistSize) {
    require_hist(Hist, HistSize);
    return *std::max_element(Hist, Hist + HistSize);
}

int32_t TDIB::FindHistMinValue(const int32_t *Hist, int32_t HistSize) {
    require_hist(Hist, HistSize);
    return *std::min_element(Hist, Hist + HistSize);
}

void TDIB::RasterizeHist(PIntArray Hist, int32_t HistSize, int32_t Threshold, int32_t LoVal, int32_t HiVal) {
    if (HistSize <= 0) return;
    require_hist(Hist, HistSize);
    for (int32_t i = 0; i < HistSize; ++i) Hist[i] = Hist[i] > Threshold ? HiVal : LoVal;
}

void TDIB::FindHistPicksAndValley(const int32_t *Hist, int32_t HistSize, PIntArray &PicksAndValley,
                                  bool GlobalOnly) {
    require_hist(Hist, HistSize);
    constexpr int32_t peak = 1, valley = -1;
    const int32_t n = HistSize;
    const int32_t *h = Hist;
    std::unique_ptr<int32_t[]> owned(new_int_array(n));
    int32_t *p = owned.get();
    if (n >= 4) {
        // Ends: the entry and its two inner neighbours.
        auto mark_end = [&](int32_t e, int32_t a, int32_t b) {
            if (h[e] <= h[a] && h[e] < h[b])
                p[e] = valley;
            else if (h[e] >= h[a] && h[e] > h[b])
                p[e] = peak;
        };
        auto mark_second = [&](int32_t e, int32_t o, int32_t a, int32_t b) {
            if (h[e] <= h[o] && h[e] <= h[a] && h[e] < h[b])
                p[e] = valley;
            else if (h[e] >= h[o] && h[e] >= h[a] && h[e] > h[b])
                p[e] = peak;
        };
        mark_end(0, 1, 2);
        mark_second(1, 0, 2, 3);
        for (int32_t i = 2; i <= n - 3; ++i) {
            if (h[i] >= h[i - 1] && h[i] > h[i - 2] && h[i] >= h[i + 1] && h[i] > h[i + 2])
                p[i] = peak;
            else if (h[i] <= h[i - 1] && h[i] < h[i - 2] && h[i] <= h[i + 1] && h[i] < h[i + 2])
                p[i] = valley;
        }
        mark_second(n - 2, n - 1, n - 3, n - 4);
        mark_end(n - 1, n - 2, n - 3);

        if (GlobalOnly) {
            const int32_t m = FindHistMedValue(Hist, HistSize);
            for (int32_t i = 0; i < n; ++i)
                if ((p[i] == valley && h[i] > m) || (p[i] == peak && h[i] < m)) p[i] = 0;
        }
        for (int32_t k = 0; k + 1 < n; ++k) {
            if (p[k] == valley && p[k + 1] == valley) {
                if (h[k] < h[k + 1])
                    p[k + 1] = 0;
                else
                    p[k] = 0;
            }
            if (p[k] == peak && p[k + 1] == peak) {
                if (h[k] > h[k + 1])
                    p[k + 1] = 0;
                else
                    p[k] = 0;
            }
        }
        int32_t ref = 0, ref_kind = 0;
        for (int32_t k = 0; k < n; ++k) {
            if (p[k] == 0) continue;
            if (p[k] != ref_kind) {
                ref = k;
                ref_kind = p[k];
                continue;
            }
            const bool peaks = p[k] == peak;
            int32_t ext = -1;
            for (int32_t i = ref + 1; i < k; ++i)
                if (ext < 0 || (peaks ? h[i] < h[ext] : h[i] > h[ext])) ext = i;
            if (ext >= 0 &&
                (peaks ? (h[ext] < h[k] && h[ext] < h[ref]) : (h[ext] > h[k] && h[ext] > h[ref]))) {
                p[ext] = peaks ? valley : peak;
            } else if (peaks) {
                if (h[ref] < h[k])
                    p[ref] = 0;
                else
                    p[k] = 0;
            } else {
                if (h[ref] > h[k])
                    p[ref] = 0;
                else
                    p[k] = 0;
            }
        }
    }
    PicksAndValley = owned.release();
}

void TDIB::HistoFrequencies(const int32_t *Hist, int32_t HistSize, PIntArray &FrequenciesHist,
                            int32_t &FrequenciesCount) {
    require_hist(Hist, HistSize);
    if (FindHistMinValue(Hist, HistSize) < 0) raise(msg_negative_histo);
    const int32_t top = FindHistMaxValue(Hist, HistSize);
    if (top > max_frequency_value) raise(msg_histo_too_large);
    PIntArray f = new_int_array(int64_t(top) + 1);
    for (int32_t i = 0; i < HistSize; ++i) ++f[Hist[i]];
    FrequenciesHist = f;
    FrequenciesCount = top + 1;
}

void TDIB::QuantizeBiLevelHist(const int32_t *Hist, int32_t HistSize, PIntArray &OBuf, int32_t &OLen) {
    if (HistSize == 0) {
        OBuf = nullptr;
        OLen = 0;
        return;
    }
    require_hist(Hist, HistSize);
    std::vector<int32_t> runs;
    int32_t start = 0;
    for (int32_t i = 1; i <= HistSize; ++i) {
        if (i == HistSize || Hist[i] != Hist[start]) {
            const int32_t len = i - start;
            runs.push_back(Hist[start] == 0 ? -len : len);
            start = i;
        }
    }
    PIntArray out = new_int_array(int64_t(runs.size()));
    std::copy(runs.begin(), runs.end(), out);
    OBuf = out;
    OLen = int32_t(runs.size());
}
