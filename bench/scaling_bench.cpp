// Whole-recognition cost against image size, and throughput of two threads.
//
// Benchmarks (name / what one iteration does)
//   BM_Decode/<size>        ANPR_LoadImage + ANPR_FreeImage of every photo of
//                           the set, saved as a JPEG at that size
//   BM_Recognise/<size>     ANPR_Recognize on every loaded photo of the set
//   BM_Throughput/threads:N N threads started together, each with its own
//                           handle, each recognising every photo of the
//                           1.5 MP set; the iteration ends when all are done
//
// Every recognition is checked (note 7): a photo of the Italian layout
// (AA999AA) must read its label's text, or the benchmark reports an error
// instead of a time.  The label of BM_Recognise gives the texts read.
//
// Sizes: 0.25, 1.5 and 6 megapixels.  The set is six photos of photos/eu,
// each scaled to the size's pixel count with
// its own aspect ratio and saved as a quality-92 JPEG in the temp folder, so
// the decode measured is the library's own load of the very picture that is
// recognised.
//
// Notes
//   1. The photos are read in place from the shared data folder; without it
//      every benchmark here is skipped with a message.
//   2. Times are wall-clock (the rank filter works on several threads) and
//      per photo (items are photos).  After the run a summary
//      prints the ratios the cost targets are stated in, all taken from this
//      one run: recognition to decode at each size, 6 MP to 1.5 MP, and two
//      threads' throughput to one thread's.  Absolute times depend on the
//      machine and its load; the ratios much less.
//   3. A recognition that finds two already running gets ANPR_E_BUSY and is
//      tried again; the retries are counted (busy_retries).
//   4. The scaling is bilinear on each colour channel (area-averaged when
//      shrinking by more than two, by a box prefilter), done once before
//      timing; its quality does not matter for speed, only the pixel count.
//   5. Throughput is photos over the wall-clock time of the whole iteration,
//      which ends with the last thread.  Timing each thread on its own would
//      flatter a serialised engine: a thread that wins the engine again and
//      again finishes early, and the mean of the two threads' times is then
//      shorter than the time both took.  The ratio needs two free cores; on
//      a machine others use, run repetitions in mixed order
//      (--benchmark_filter=Throughput --benchmark_repetitions=8
//      --benchmark_enable_random_interleaving=true), so a change of load
//      falls on both counts alike; the summary takes the medians.
//   6. Each recognition benchmark first recognises its photos once, untimed:
//      the first recognitions of a handle and a thread grow their buffers
//      (grey image, label cells, enlarged copies) and fault in their pages,
//      which a process that reads photo after photo pays once.  At 6 MP a
//      default run times a single pass, which would otherwise be that first
//      one.
//   7. Three photos show plates of other layouts, which the built-in
//      layouts do not read: they are there for the search's share of the
//      cost (localisation and the attempts on their candidates), and no
//      reading is asked of them.  The other three must read their labels'
//      texts at every size; a change that loses one shows as an error, not
//      as a faster recognition.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "anpr.h"
#include "jpeg_files.h"
#include "plate_checks.h"

namespace {

// Three large photos whose plates are of other layouts and three smaller ones
// that are read, so both the search and the reading take their share (note 7).
const char *const set_photos[] = {"eu1.jpg",      "eu5.jpg",      "eu7.jpg",
                                  "test_002.jpg", "test_037.jpg", "test_089.jpg"};
constexpr const char *read_layout = "AA999AA";  // the photos of this layout must read
constexpr int jpeg_quality = 92;

struct size_class {
    const char *name;
    double megapixels;
};
const size_class sizes[] = {{"0.25MP", 0.25}, {"1.5MP", 1.5}, {"6MP", 6.0}};
constexpr int throughput_size = 1;  // index into sizes

using rgb_picture = bench::jpeg_picture;  // three bytes a pixel here

// Averages blocks of factor x factor pixels (the box prefilter of note 4).
rgb_picture shrink_by(const rgb_picture &p, int factor) {
    rgb_picture out;
    out.components = 3;
    out.width = p.width / factor;
    out.height = p.height / factor;
    out.bytes.assign(static_cast<size_t>(out.width) * out.height * 3, 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy)
                    for (int dx = 0; dx < factor; ++dx)
                        sum +=
                            p.bytes[(static_cast<size_t>(y * factor + dy) * p.width + x * factor + dx) * 3 +
                                    c];
                out.bytes[(static_cast<size_t>(y) * out.width + x) * 3 + c] =
                    static_cast<uint8_t>(sum / (factor * factor));
            }
    return out;
}

rgb_picture scale_bilinear(const rgb_picture &p, int width, int height) {
    rgb_picture out;
    out.components = 3;
    out.width = width;
    out.height = height;
    out.bytes.assign(static_cast<size_t>(width) * height * 3, 0);
    const double sx = static_cast<double>(p.width) / width, sy = static_cast<double>(p.height) / height;
    for (int y = 0; y < height; ++y) {
        const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, p.height - 1.0);
        const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, p.height - 1);
        const double wy = fy - y0;
        for (int x = 0; x < width; ++x) {
            const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, p.width - 1.0);
            const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, p.width - 1);
            const double wx = fx - x0;
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int yy, int xx) {
                    return p.bytes[(static_cast<size_t>(yy) * p.width + xx) * 3 + c];
                };
                const double top = at(y0, x0) * (1 - wx) + at(y0, x1) * wx;
                const double bottom = at(y1, x0) * (1 - wx) + at(y1, x1) * wx;
                out.bytes[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    static_cast<uint8_t>(std::lround(top * (1 - wy) + bottom * wy));
            }
        }
    }
    return out;
}

rgb_picture scale_to_megapixels(const rgb_picture &p, double megapixels) {
    const double aspect = static_cast<double>(p.width) / p.height;
    const int height = static_cast<int>(std::lround(std::sqrt(megapixels * 1e6 / aspect)));
    const int width = static_cast<int>(std::lround(height * aspect));
    const int factor = std::min(p.width / width, p.height / height);
    if (factor > 2) return scale_bilinear(shrink_by(p, factor), width, height);
    return scale_bilinear(p, width, height);
}

// The photo sets, written once on first use and removed at exit.
struct photo_sets {
    std::string missing;                // why the sets could not be made, or empty
    std::vector<std::string> files[3];  // per size, the scaled JPEGs
    double pixels[3] = {0, 0, 0};       // per size, mean pixels a photo
    std::vector<std::string> expected;  // per photo, the text it must read, or "" (note 7)

    photo_sets() {
        const std::string folder = bench::eu_photos() + "/";
        const std::string prefix = "/tmp/anpr_scaling_" + std::to_string(getpid()) + "_";
        for (const char *name : set_photos) {
            anpr::eval::label label;
            if (!bench::eu_label(name, label, missing)) return;
            expected.push_back(label.layout == read_layout ? label.text : "");
            rgb_picture photo;
            if (access((folder + name).c_str(), R_OK) != 0 || !bench::read_jpeg(folder + name, 3, photo)) {
                missing = "skipped: no shared photo " + folder + name;
                return;
            }
            for (int s = 0; s < 3; ++s) {
                const rgb_picture scaled = scale_to_megapixels(photo, sizes[s].megapixels);
                const std::string path = prefix + sizes[s].name + "_" + name;
                if (!bench::write_jpeg(path, scaled, jpeg_quality)) {
                    missing = "could not write " + path;
                    return;
                }
                files[s].push_back(path);
                pixels[s] += static_cast<double>(scaled.width) * scaled.height / std::size(set_photos);
            }
        }
    }
    ~photo_sets() {
        for (const auto &set : files)
            for (const std::string &path : set) std::remove(path.c_str());
    }
};

photo_sets &sets() {
    static photo_sets s;
    return s;
}

// One handle and the loaded photos of one set; released on destruction.
struct loaded_set {
    ANPR_HANDLE handle = nullptr;
    std::vector<ANPR_IMAGE> images;
    std::string error;

    explicit loaded_set(int size) {
        if (int32_t code = ANPR_Init("bench", "", &handle); code != ANPR_OK) {
            error = "ANPR_Init returned " + std::to_string(code);
            return;
        }
        for (const std::string &path : sets().files[size]) {
            ANPR_IMAGE image = nullptr;
            if (int32_t code = ANPR_LoadImage(handle, path.c_str(), &image); code != ANPR_OK) {
                error = "ANPR_LoadImage returned " + std::to_string(code);
                return;
            }
            images.push_back(image);
        }
    }
    ~loaded_set() {
        for (ANPR_IMAGE image : images) ANPR_FreeImage(handle, image);
        if (handle != nullptr) ANPR_Done(handle);
    }
    loaded_set(const loaded_set &) = delete;
    loaded_set &operator=(const loaded_set &) = delete;
};

bool sets_ready(benchmark::State &state) {
    if (sets().missing.empty()) return true;
    state.SkipWithError(sets().missing.c_str());
    return false;
}

// Recognises one image, trying again while two others are running (note 3).
// Returns the plate count or the error code.
int32_t recognise(ANPR_HANDLE handle, ANPR_IMAGE image, int64_t &busy_retries) {
    for (;;) {
        const int32_t plates = ANPR_Recognize(handle, image);
        if (plates != ANPR_E_BUSY) return plates;
        ++busy_retries;
        std::this_thread::yield();
    }
}

// Recognises photo k of a loaded set and checks the reading (note 7).
// Returns "" when it is right, else what went wrong; `texts` gets the
// texts read.
std::string recognise_checked(const loaded_set &set, size_t k, int64_t &busy_retries,
                              std::vector<std::string> &texts) {
    const int32_t plates = recognise(set.handle, set.images[k], busy_retries);
    if (plates < 0) return "ANPR_Recognize returned " + std::to_string(plates);
    texts = bench::plates_read(set.handle, plates);
    const std::string &expected = sets().expected[k];
    if (expected.empty() || bench::has_plate(texts, expected)) return "";
    return std::string(set_photos[k]) + " read " + bench::joined(texts) + ", expected " + expected;
}

void BM_Decode(benchmark::State &state, int size) {
    if (!sets_ready(state)) return;
    ANPR_HANDLE handle = nullptr;
    if (ANPR_Init("bench", "", &handle) != ANPR_OK) {
        state.SkipWithError("ANPR_Init failed");
        return;
    }
    for (auto _ : state) {
        for (const std::string &path : sets().files[size]) {
            ANPR_IMAGE image = nullptr;
            if (int32_t code = ANPR_LoadImage(handle, path.c_str(), &image); code != ANPR_OK) {
                state.SkipWithError(("ANPR_LoadImage returned " + std::to_string(code)).c_str());
                break;
            }
            ANPR_FreeImage(handle, image);
        }
    }
    ANPR_Done(handle);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sets().files[size].size()));
    state.counters["pixels"] = sets().pixels[size];
}

void BM_Recognise(benchmark::State &state, int size) {
    if (!sets_ready(state)) return;
    loaded_set set(size);
    if (!set.error.empty()) {
        state.SkipWithError(set.error.c_str());
        return;
    }
    int64_t busy = 0, plates = 0;
    std::vector<std::string> texts, read;
    // One untimed pass first (note 6).
    for (size_t k = 0; k < set.images.size(); ++k) recognise_checked(set, k, busy, texts);
    for (auto _ : state) {
        plates = 0;
        read.clear();
        for (size_t k = 0; k < set.images.size(); ++k) {
            if (const std::string fault = recognise_checked(set, k, busy, texts); !fault.empty()) {
                state.SkipWithError(fault.c_str());
                return;
            }
            plates += static_cast<int64_t>(texts.size());
            read.insert(read.end(), texts.begin(), texts.end());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(set.images.size()));
    state.counters["pixels"] = sets().pixels[size];
    state.counters["plates"] = static_cast<double>(plates);
    state.SetLabel("read " + bench::joined(read));
}

void BM_Throughput(benchmark::State &state) {
    if (!sets_ready(state)) return;
    const int threads = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<loaded_set>> loaded;  // each thread its own handle and images
    for (int t = 0; t < threads; ++t) {
        loaded.push_back(std::make_unique<loaded_set>(throughput_size));
        if (!loaded.back()->error.empty()) {
            state.SkipWithError(loaded.back()->error.c_str());
            return;
        }
    }
    std::vector<int64_t> busy(threads, 0), warm_busy(threads, 0);
    std::mutex failure_lock;
    std::string failure;  // the last fault of any thread, under failure_lock
    // The threads started together, each recognising every photo of its
    // handle; the pass ends with the last.
    auto pass = [&](std::vector<int64_t> &retries) {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                std::vector<std::string> texts;
                for (size_t k = 0; k < loaded[t]->images.size(); ++k)
                    if (std::string fault = recognise_checked(*loaded[t], k, retries[t], texts);
                        !fault.empty()) {
                        const std::lock_guard<std::mutex> lock(failure_lock);
                        failure = std::move(fault);
                    }
            });
        for (std::thread &w : workers) w.join();
    };
    pass(warm_busy);  // untimed (note 6); its retries are not counted
    for (auto _ : state) {
        pass(busy);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * threads *
                            static_cast<int64_t>(sets().files[throughput_size].size()));
    int64_t retries = 0;
    for (int64_t b : busy) retries += b;
    state.counters["busy_retries"] = static_cast<double>(retries);
}

BENCHMARK_CAPTURE(BM_Decode, 0.25MP, 0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Recognise, 0.25MP, 0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, 1.5MP, 1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Recognise, 1.5MP, 1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, 6MP, 2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Recognise, 6MP, 2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Throughput)->ArgName("threads")->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// Console output as usual, and the time per photo of each run kept for the
// summary (the median when repetitions are asked for).
class summary_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> per_item;  // benchmark name -> seconds per photo

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred) continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median") continue;
            const auto items = run.counters.find("items_per_second");
            if (items == run.counters.end() || items->second.value <= 0) continue;
            const std::string name = run.run_name.str();
            if (aggregate || !per_item.count(name) || !median_seen.count(name))
                per_item[name] = 1.0 / items->second.value;
            if (aggregate) median_seen[name] = true;
        }
    }

    void print_summary() const {
        std::printf("\nRatios of this run (per photo):\n");
        for (const size_class &s : sizes) {
            const double decode = find("BM_Decode/" + std::string(s.name) + "/real_time");
            const double recognise = find("BM_Recognise/" + std::string(s.name) + "/real_time");
            if (decode > 0 && recognise > 0)
                std::printf("  %-7s recognition %8.2f ms, decode %7.2f ms, recognition / decode %6.2f\n",
                            s.name, recognise * 1e3, decode * 1e3, recognise / decode);
        }
        const double mid = find("BM_Recognise/1.5MP/real_time"), large = find("BM_Recognise/6MP/real_time");
        if (mid > 0 && large > 0) std::printf("  recognition 6 MP / 1.5 MP %6.2f\n", large / mid);
        const double one = find("BM_Throughput/threads:1/real_time"),
                     two = find("BM_Throughput/threads:2/real_time");
        if (one > 0 && two > 0) std::printf("  throughput two threads / one thread %5.2f\n", one / two);
    }

private:
    std::map<std::string, bool> median_seen;

    double find(const std::string &name) const {
        const auto it = per_item.find(name);
        return it == per_item.end() ? 0.0 : it->second;
    }
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    summary_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_summary();
    benchmark::Shutdown();
    return 0;
}
