// Speed and coverage of plate localisation on real photos.
//
// Benchmarks
//   BM_Localisation_1MP      extract_plates_hcsr on a 1-megapixel photo
//                            (photos/eu/eu7.jpg resampled to 1152 x 864),
//                            single-threaded; counters: candidates, best IoU
//                            with the labelled box (scaled with the photo);
//                            an error when no candidate covers the plate
//   BM_Localisation_EuSet    one pass over the photos of photos/eu whose
//                            layout is AA999AA; counters: coverage (share of
//                            photos whose labelled box is covered by a
//                            candidate with IoU >= 0.5), mean candidates;
//                            an error when a photo does not load, when
//                            localisation fails on one, or when no candidate
//                            is found in the whole set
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
#include <string>
#include <vector>

#include "anpr.h"
#include "api/image_intake.h"
#include "config/schema_set.h"
#include "config/settings.h"
#include "detect/plate_extractor.h"
#include "plate_checks.h"

namespace {

constexpr int target_width = 1152;
constexpr int target_height = 864;
constexpr const char *photo_1mp = "eu7.jpg";

struct grey_image {
    std::vector<uint16_t> pixels;
    int32_t height = 0;
    int32_t width = 0;
};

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

// The box scaled from a picture of `from` pixels to one of `to` (width, height).
anpr::eval::box scaled(const anpr::eval::box &b, int from_w, int from_h, int to_w, int to_h) {
    const double sx = double(to_w) / from_w, sy = double(to_h) / from_h;
    return {int(std::lround(b.x * sx)), int(std::lround(b.y * sy)), int(std::lround(b.w * sx)),
            int(std::lround(b.h * sy))};
}

int localise(const grey_image &g, anpr::region_subset_set &out, std::vector<uint16_t> &work) {
    work.resize(g.pixels.size());
    out.release();
    return anpr::extract_plates_hcsr(out, work.data(), g.pixels.data(), g.height, g.width, g.width, g.height,
                                     anpr::get_config().schema_set);
}

void BM_Localisation_1MP(benchmark::State &state) {
    anpr::eval::label label;
    std::string why;
    if (!bench::eu_label(photo_1mp, label, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    grey_image photo;
    const std::string path = bench::eu_photos() + "/" + photo_1mp;
    if (!load_grey(path, photo)) {
        state.SkipWithError((path + " did not load").c_str());
        return;
    }
    const grey_image img = resample(photo, target_width, target_height);
    const anpr::eval::box plate = scaled(label.where, photo.width, photo.height, img.width, img.height);
    anpr::region_subset_set out;
    std::vector<uint16_t> work;
    for (auto _ : state) {
        const int code = localise(img, out, work);
        if (code != anpr::localisation_ok) {
            state.SkipWithError(("extract_plates_hcsr returned " + std::to_string(code)).c_str());
            return;
        }
        benchmark::DoNotOptimize(out.count);
    }
    const double iou = bench::best_iou(out, plate);
    if (iou < anpr::eval::located_iou)
        state.SkipWithError(("no candidate covers the plate: " + std::to_string(out.count) +
                             " candidates, best IoU " + std::to_string(iou))
                                .c_str());
    state.counters["candidates"] = out.count;
    state.counters["best_iou"] = iou;
    state.counters["megapixels"] = double(img.width) * img.height / 1e6;
}

void BM_Localisation_EuSet(benchmark::State &state) {
    std::vector<anpr::eval::label> labels;
    std::string why;
    if (!bench::eu_labels(labels, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<anpr::eval::label> entries;
    for (const anpr::eval::label &l : labels)
        if (l.layout == "AA999AA") entries.push_back(l);
    if (entries.empty()) {
        state.SkipWithError("labels.csv names no AA999AA photo");
        return;
    }
    const bool print_misses = std::getenv("ANPR_LOCALISATION_MISSES") != nullptr;
    int covered = 0, photos = 0;
    long candidates = 0;
    for (auto _ : state) {
        covered = photos = 0;
        candidates = 0;
        anpr::region_subset_set out;
        std::vector<uint16_t> work;
        for (const anpr::eval::label &e : entries) {
            grey_image g;
            if (!load_grey(bench::eu_photos() + "/" + e.file, g)) {
                state.SkipWithError((e.file + " did not load").c_str());
                return;
            }
            ++photos;
            if (const int code = localise(g, out, work); code != anpr::localisation_ok) {
                state.SkipWithError(
                    (e.file + ": extract_plates_hcsr returned " + std::to_string(code)).c_str());
                return;
            }
            candidates += out.count;
            const double best = bench::best_iou(out, e.where);
            if (best >= anpr::eval::located_iou) {
                ++covered;
            } else if (print_misses) {
                std::printf("miss %s label (%d,%d %dx%d) best IoU %.2f, %d candidates:", e.file.c_str(),
                            e.where.x, e.where.y, e.where.w, e.where.h, best, out.count);
                for (int k = 0; k < out.count; ++k) {
                    const anpr::region_subset &s = out.subsets[k];
                    std::printf(" [%d..%d,%d..%d n%d t%d]", s.x_min, s.x_max, s.y_min, s.y_max, s.count,
                                s.type);
                }
                std::printf("\n");
            }
        }
    }
    if (candidates == 0) state.SkipWithError("no candidate in the whole set");
    state.counters["photos"] = photos;
    state.counters["coverage"] = photos ? double(covered) / photos : 0.0;
    state.counters["mean_candidates"] = photos ? double(candidates) / photos : 0.0;
}

BENCHMARK(BM_Localisation_1MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Localisation_EuSet)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
