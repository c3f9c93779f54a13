// Speed and coverage of plate localisation on real photos.
//
// Benchmarks
//   BM_Localisation_1MP      extract_plates_hcsr on a 1-megapixel photo
//                            (photos/eu/eu7.jpg resampled to 1152 x 864),
//                            single-threaded; counter: candidates
//   BM_Localisation_EuSet    one pass over the photos of photos/eu whose
//                            layout is AA999AA; counters: coverage (share of
//                            photos whose labelled box is covered by a
//                            candidate with IoU >= 0.5), mean candidates
//
// Notes
//   1. Run with --benchmark_repetitions=N --benchmark_report_aggregates_only
//      to read the median; the set benchmark runs a single iteration.
//   2. IoU is measured on inclusive pixel boxes; a candidate's box is the
//      box the extractor exported (widened beyond its items).
//   3. ANPR_LOCALISATION_MISSES=1 in the environment prints each miss with
//      its best IoU and the candidates' boxes.
//   4. Without the shared data folder both benchmarks are skipped.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "anpr.h"
#include "api/image_intake.h"
#include "config/schema_set.h"
#include "config/settings.h"
#include "detect/plate_extractor.h"

namespace {

constexpr int target_width = 1152;
constexpr int target_height = 864;
constexpr double min_iou = 0.5;

struct grey_image {
    std::vector<uint16_t> pixels;
    int32_t height = 0;
    int32_t width = 0;
};

std::string data_dir() {
    return std::string(ANPR_SHARED_DATA) + "/photos/eu";
}

bool load_grey(const std::string &path, grey_image &out) {
    static ANPR_HANDLE handle = nullptr;
    if (handle == nullptr && ANPR_Init("bench", "", &handle) != ANPR_OK) return false;
    ANPR_IMAGE image = nullptr;
    if (ANPR_LoadImage(handle, path.c_str(), &image) != ANPR_OK || image == nullptr) return false;
    const int code = anpr::dib_to_gray16(out.pixels, out.height, out.width, image);
    ANPR_FreeImage(handle, image);
    return code == anpr::intake_ok;
}

grey_image resample(const grey_image &in, int w, int h) {
    grey_image out;
    out.width = w;
    out.height = h;
    out.pixels.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const double sy = std::min((y + 0.5) * in.height / h - 0.5, in.height - 1.0);
        const int y0 = std::max(0, int(sy));
        const int y1 = std::min(in.height - 1, y0 + 1);
        const double fy = std::max(0.0, sy - y0);
        for (int x = 0; x < w; ++x) {
            const double sx = std::min((x + 0.5) * in.width / w - 0.5, in.width - 1.0);
            const int x0 = std::max(0, int(sx));
            const int x1 = std::min(in.width - 1, x0 + 1);
            const double fx = std::max(0.0, sx - x0);
            auto at = [&](int yy, int xx) { return double(in.pixels[size_t(yy) * in.width + xx]); };
            const double v = (at(y0, x0) * (1 - fx) + at(y0, x1) * fx) * (1 - fy) +
                             (at(y1, x0) * (1 - fx) + at(y1, x1) * fx) * fy;
            out.pixels[size_t(y) * w + x] = uint16_t(std::lround(v));
        }
    }
    return out;
}

double iou(int ax0, int ax1, int ay0, int ay1, int bx0, int bx1, int by0, int by1) {
    const int ix = std::min(ax1, bx1) - std::max(ax0, bx0) + 1;
    const int iy = std::min(ay1, by1) - std::max(ay0, by0) + 1;
    if (ix <= 0 || iy <= 0) return 0.0;
    const double inter = double(ix) * iy;
    const double a = double(ax1 - ax0 + 1) * (ay1 - ay0 + 1);
    const double b = double(bx1 - bx0 + 1) * (by1 - by0 + 1);
    return inter / (a + b - inter);
}

int localise(const grey_image &g, anpr::region_subset_set &out, std::vector<uint16_t> &work) {
    work.resize(g.pixels.size());
    out.release();
    return anpr::extract_plates_hcsr(out, work.data(), g.pixels.data(), g.height, g.width, g.width, g.height,
                                     anpr::get_config().schema_set);
}

void BM_Localisation_1MP(benchmark::State &state) {
    grey_image photo;
    if (access((data_dir() + "/eu7.jpg").c_str(), R_OK) != 0 || !load_grey(data_dir() + "/eu7.jpg", photo)) {
        state.SkipWithError("photos/eu/eu7.jpg not available");
        return;
    }
    const grey_image img = resample(photo, target_width, target_height);
    anpr::region_subset_set out;
    std::vector<uint16_t> work;
    for (auto _ : state) {
        const int code = localise(img, out, work);
        if (code != anpr::localisation_ok) {
            state.SkipWithError(("extract_plates_hcsr returned " + std::to_string(code)).c_str());
            break;
        }
        benchmark::DoNotOptimize(out.count);
    }
    state.counters["candidates"] = out.count;
    state.counters["megapixels"] = double(img.width) * img.height / 1e6;
}

void BM_Localisation_EuSet(benchmark::State &state) {
    std::ifstream labels(data_dir() + "/labels.csv");
    if (!labels) {
        state.SkipWithError("photos/eu/labels.csv not available");
        return;
    }
    struct entry {
        std::string file;
        int x, y, w, h;
    };
    std::vector<entry> entries;
    std::string line;
    std::getline(labels, line);
    while (std::getline(labels, line)) {
        std::stringstream ss(line);
        std::string f[8];
        for (auto &s : f) std::getline(ss, s, ',');
        if (f[6] != "AA999AA") continue;
        entries.push_back({f[0], std::atoi(f[2].c_str()), std::atoi(f[3].c_str()), std::atoi(f[4].c_str()),
                           std::atoi(f[5].c_str())});
    }
    const bool print_misses = std::getenv("ANPR_LOCALISATION_MISSES") != nullptr;
    int covered = 0, photos = 0;
    long candidates = 0;
    for (auto _ : state) {
        covered = photos = 0;
        candidates = 0;
        anpr::region_subset_set out;
        std::vector<uint16_t> work;
        for (const entry &e : entries) {
            grey_image g;
            if (!load_grey(data_dir() + "/" + e.file, g)) continue;
            ++photos;
            localise(g, out, work);
            candidates += out.count;
            double best = 0.0;
            for (int k = 0; k < out.count; ++k) {
                const anpr::region_subset &s = out.subsets[k];
                best = std::max(
                    best, iou(s.x_min, s.x_max, s.y_min, s.y_max, e.x, e.x + e.w - 1, e.y, e.y + e.h - 1));
            }
            if (best >= min_iou) {
                ++covered;
            } else if (print_misses) {
                std::printf("miss %s label (%d,%d %dx%d) best IoU %.2f, %d candidates:", e.file.c_str(), e.x,
                            e.y, e.w, e.h, best, out.count);
                for (int k = 0; k < out.count; ++k) {
                    const anpr::region_subset &s = out.subsets[k];
                    std::printf(" [%d..%d,%d..%d n%d t%d]", s.x_min, s.x_max, s.y_min, s.y_max, s.count,
                                s.type);
                }
                std::printf("\n");
            }
        }
    }
    state.counters["photos"] = photos;
    state.counters["coverage"] = photos ? double(covered) / photos : 0.0;
    state.counters["mean_candidates"] = photos ? double(candidates) / photos : 0.0;
}

BENCHMARK(BM_Localisation_1MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Localisation_EuSet)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
