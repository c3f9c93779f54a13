// Speed of the recognition stages, each on a picture where it does its
// work, checked: a stage whose result is wrong is reported as an error of
// its benchmark instead of a time.
//
// Stages (benchmark name / what it checks)
//   BM_ImageLoad            ANPR_LoadImage + ANPR_FreeImage of a file; the
//                           load succeeds
//   BM_GreyConversion       the image block to the engine's grey image; the
//                           grey image has the picture's size
//   BM_Localisation         plate candidates of the whole grey image; one of
//                           them covers the plate (IoU >= 0.5, as the
//                           evaluation tool counts a plate located)
//   BM_Binarisation         method 5 on the plate's window, copy included;
//                           the window holds ink and background (note 3)
//   BM_ClassifyCharacter    the network on the plate's first character; it
//                           reads that character
//   BM_Recognition          ANPR_Recognize on a loaded image; it reads the
//                           plate's text (label: the texts read)
//   BM_RecognitionStriped   ANPR_Recognize on upright black and white
//                           stripes 1 or 8 columns wide: a strip
//                           4,193,408 x 2 and a square 2896 x 2896 of the
//                           same pixel count (note 5); there is no plate
//                           to read, and none may be read
//
// Sources
//   photo       photos/eu/test_002.jpg (576 x 432) from the shared data
//               folder: an Italian plate (AA999AA) that the library reads
//               right with its default settings; its text and box come
//               from the folder's labels.csv
//   sample      samples/sample_plate.jpg (1024 x 768), the repository's
//               sample, drawn by sample-gen with a plate font: EX482KM; its
//               plate box is where sample-gen draws the lettering
//
// Notes
//   1. Without the shared data folder the photo benchmarks are skipped with
//      a message; the sample is in the repository and always runs.
//   2. Each source is recognised once, untimed, when the inputs are made,
//      and must read its text there, or all its benchmarks report why not.
//      The first character's box for the classifier comes from that
//      reading (the reader's own box of the character, in picture pixels).
//   3. The binarisation window is the plate's box, and the character height,
//      which sets method 5's window, 70% of the box's height.  The window
//      must come out with an ink share between 5% and 60%: an all-background
//      or all-ink window means the stage did nothing useful.
//   4. A stage that fails (a loader or a recognition returning an error) is
//      reported as an error of that benchmark with the library's code, never
//      timed as if it had worked; so is a stage that works but gets the
//      wrong answer (the text read, the candidates, the ink).
//   5. The striped strip and square hold the same pixels, so the ratio of
//      their times shows costs that grow faster than the pixel count with
//      the image width or the region count.  They are worst cases of shape,
//      not readings: the label says so, and a plate read in them is an
//      error.  Stripes 8 wide are one region
//      each: half a million in the strip, 362 in the square.  Both run the
//      same fixed number of iterations, the first of them cold.  The strip
//      costs about 7 (stripes 1 wide) to 11 (8 wide) times the square at
//      this size, where the square's work stays in cache and its label
//      cells are kept from one call to the next; at 67 megapixels
//      (33,554,432 x 2 against 8192 x 8192) it is about 3 times.  What is
//      left is linear: per region, and row buffers as long as the image is
//      wide.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "anpr.h"
#include "anpr_memory.h"
#include "api/handles.h"
#include "api/image_intake.h"
#include "config/results.h"
#include "config/settings.h"
#include "detect/plate_extractor.h"
#include "imgproc/binarizer.h"
#include "ocr/fann_nnocr.h"
#include "plate_checks.h"

namespace {

enum class source { photo, sample };

constexpr const char *photo_file = "test_002.jpg";
constexpr const char *photo_layout = "AA999AA";
constexpr const char *sample_text = "EX482KM";
// The box sample-gen draws the sample's lettering into: 400 x 84 of its
// 520 x 112 plate, scaled by 0.56 about the picture point (512, 505), turned
// 2.5 degrees and sheared by 0.04, which covers x 398..626 and y 477..533.
// It stands for the plate: the plate's blank margins are wide, and
// localisation finds the band of characters, as on the photos, where the
// plate is little more than its lettering.
constexpr anpr::eval::box sample_plate_box{398, 477, 229, 57};
constexpr int bench_alternatives = 4;
constexpr double char_height_share = 0.7;
constexpr double min_ink_share = 0.05;
constexpr double max_ink_share = 0.6;
constexpr int bmp_info_header = 40;
constexpr int grey_palette_bytes = 256 * 4;
constexpr int striped_square_side = 2896;
constexpr int striped_strip_width = striped_square_side * striped_square_side / 2;  // same pixel count
constexpr int striped_iterations = 3;  // the same for strip and square: one cold run each

// A grey picture, rows top first.
struct grey_picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> values;
    uint8_t &at(int x, int y) { return values[size_t(y) * width + x]; }
};

void put16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// The picture as a packed 8-bit bitmap with a grey colour table: header,
// table, rows padded to 4 bytes, bottom row first.
std::vector<uint8_t> packed_bitmap(const grey_picture &p) {
    const size_t stride = (size_t(p.width) + 3) & ~size_t(3);
    std::vector<uint8_t> b(bmp_info_header + grey_palette_bytes + stride * p.height, 0);
    put32(b, 0, bmp_info_header);
    put32(b, 4, uint32_t(p.width));
    put32(b, 8, uint32_t(p.height));
    put16(b, 12, 1);  // planes
    put16(b, 14, 8);  // bits per pixel
    put32(b, 20, uint32_t(stride * p.height));
    put32(b, 32, 256);  // colours used
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) b[bmp_info_header + i * 4 + k] = uint8_t(i);
    for (int y = 0; y < p.height; ++y)
        std::memcpy(&b[bmp_info_header + grey_palette_bytes + stride * (p.height - 1 - y)],
                    &p.values[size_t(y) * p.width], size_t(p.width));
    return b;
}

// A memory block holding the packed bitmap `dib`, as a client hands a picture
// over; null when no block could be had.
ANPR_HGLOBAL block_of(const std::vector<uint8_t> &dib) {
    ANPR_HGLOBAL block = anpr_global_alloc(ANPR_GMEM_MOVEABLE, dib.size());
    void *bytes = block ? anpr_global_lock(block) : nullptr;
    if (bytes == nullptr) {
        if (block) anpr_global_free(block);
        return nullptr;
    }
    std::memcpy(bytes, dib.data(), dib.size());
    anpr_global_unlock(block);
    return block;
}

// A picture of one plate, what it shows, and what one untimed recognition
// read in it (note 2).
struct plate_picture {
    std::string path;
    std::string missing;  // why the picture cannot be used; empty when it can
    std::string text;     // the plate's characters
    anpr::eval::box plate;
    ANPR_IMAGE image = nullptr;
    int32_t first_char_box[4] = {-1, -1, -1, -1};  // x-min, x-max, y-min, y-max
};

// The texts a recognition of `image` on `handle` read, or a failure with the
// library's code in `why`.
bool recognise(ANPR_HANDLE handle, ANPR_IMAGE image, std::vector<std::string> &texts, std::string &why) {
    const int32_t plates = ANPR_Recognize(handle, image);
    if (plates < 0) {
        why = "ANPR_Recognize returned " + std::to_string(plates);
        return false;
    }
    texts = bench::plates_read(handle, plates);
    return true;
}

// Loads the picture and reads it once; on a fault sets `missing`.
void prepare(plate_picture &p, ANPR_HANDLE handle) {
    if (int32_t code = ANPR_LoadImage(handle, p.path.c_str(), &p.image); code != ANPR_OK) {
        p.missing = p.path + " did not load, code " + std::to_string(code);
        return;
    }
    std::vector<std::string> texts;
    if (!recognise(handle, p.image, texts, p.missing)) return;
    const anpr::anpr_session *session = anpr::session_of(handle);
    for (size_t k = 0; k < texts.size(); ++k)
        if (session != nullptr && bench::has_plate({texts[k]}, p.text)) {
            const anpr::char_result &first = session->plates[k].reading.chars[0];
            std::copy(first.box2, first.box2 + 4, p.first_char_box);  // box2: picture pixels
            return;
        }
    p.missing = p.path + " reads " + bench::joined(texts) + ", not " + p.text;
}

// Everything the benchmarks share, made on first use.
struct bench_inputs {
    ANPR_HANDLE handle = nullptr;
    int init_code = 0;
    plate_picture photo, sample;

    bench_inputs() {
        init_code = ANPR_Init("bench", "", &handle);
        if (!anpr::char_classifier().has_network()) anpr::install_embedded_char_net("");

        anpr::eval::label label;
        if (bench::eu_label(photo_file, label, photo.missing)) {
            photo.path = bench::eu_photos() + "/" + photo_file;
            photo.text = label.text;
            photo.plate = label.where;
            if (label.layout != photo_layout)
                photo.missing = photo.path + " is labelled " + label.layout + ", not " + photo_layout;
        }
        sample.path = std::string(ANPR_SAMPLES) + "/sample_plate.jpg";
        sample.text = sample_text;
        sample.plate = sample_plate_box;
        for (plate_picture *p : {&photo, &sample})
            if (init_code != ANPR_OK)
                p->missing = "ANPR_Init returned " + std::to_string(init_code);
            else if (p->missing.empty())
                prepare(*p, handle);
    }
    ~bench_inputs() {
        for (plate_picture *p : {&photo, &sample})
            if (p->image) ANPR_FreeImage(handle, p->image);
        if (handle) ANPR_Done(handle);
    }
};

bench_inputs &inputs() {
    static bench_inputs in;
    return in;
}

// The picture of a source, or null with the benchmark marked skipped.
const plate_picture *picture_of(benchmark::State &state, source s) {
    const plate_picture &p = s == source::photo ? inputs().photo : inputs().sample;
    if (!p.missing.empty()) {
        state.SkipWithError(p.missing.c_str());
        return nullptr;
    }
    return &p;
}

void BM_ImageLoad(benchmark::State &state, source s) {
    const plate_picture *p = picture_of(state, s);
    if (!p) return;
    for (auto _ : state) {
        ANPR_IMAGE image = nullptr;
        int32_t code = ANPR_LoadImage(inputs().handle, p->path.c_str(), &image);
        if (code != ANPR_OK) {
            state.SkipWithError(("ANPR_LoadImage returned " + std::to_string(code)).c_str());
            break;
        }
        ANPR_FreeImage(inputs().handle, image);
    }
}

// The grey image of a picture; false with the benchmark marked as failed.
bool grey_of(benchmark::State &state, const plate_picture &p, std::vector<uint16_t> &pixels, int32_t &height,
             int32_t &width) {
    const int code = anpr::dib_to_gray16(pixels, height, width, p.image);
    if (code != anpr::intake_ok) {
        state.SkipWithError(("grey conversion returned " + std::to_string(code)).c_str());
        return false;
    }
    if (height <= 0 || width <= 0 || pixels.size() < size_t(height) * size_t(width)) {
        state.SkipWithError(("grey conversion gave " + std::to_string(width) + " x " +
                             std::to_string(height) + " in " + std::to_string(pixels.size()) + " pixels")
                                .c_str());
        return false;
    }
    return true;
}

void BM_GreyConversion(benchmark::State &state, source s) {
    const plate_picture *p = picture_of(state, s);
    if (!p) return;
    std::vector<uint16_t> pixels;
    int32_t height = 0, width = 0;
    for (auto _ : state) {
        if (!grey_of(state, *p, pixels, height, width)) break;
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["pixels"] = double(height) * width;
}

void BM_Localisation(benchmark::State &state, source s) {
    const plate_picture *p = picture_of(state, s);
    if (!p) return;
    std::vector<uint16_t> grey, work;
    int32_t height = 0, width = 0;
    if (!grey_of(state, *p, grey, height, width)) return;
    work.resize(grey.size());
    anpr::region_subset_set candidates;
    for (auto _ : state) {
        candidates.release();
        int32_t code = anpr::extract_plates_hcsr(candidates, work.data(), grey.data(), height, width, width,
                                                 height, anpr::get_config().schema_set);
        if (code != anpr::localisation_ok) {
            state.SkipWithError(("localisation returned " + std::to_string(code)).c_str());
            break;
        }
    }
    const double iou = bench::best_iou(candidates, p->plate);
    if (iou < anpr::eval::located_iou)
        state.SkipWithError(("no candidate covers the plate: " + std::to_string(candidates.count) +
                             " candidates, best IoU " + std::to_string(iou))
                                .c_str());
    state.counters["candidates"] = candidates.count;
    state.counters["best_iou"] = iou;
}

// The share of ink (0) in the window of a binarised image.
double ink_share(const std::vector<uint16_t> &out, int32_t width, const int32_t window[4]) {
    int64_t ink = 0, all = 0;
    for (int32_t y = window[2]; y <= window[3]; ++y)
        for (int32_t x = window[0]; x <= window[1]; ++x, ++all) ink += out[size_t(y) * width + x] == 0;
    return all > 0 ? double(ink) / double(all) : 0.0;
}

void BM_Binarisation(benchmark::State &state, source s) {
    const plate_picture *p = picture_of(state, s);
    if (!p) return;
    std::vector<uint16_t> grey;
    int32_t height = 0, width = 0;
    if (!grey_of(state, *p, grey, height, width)) return;
    std::vector<uint16_t> out(grey);
    const int32_t window[4] = {std::max(0, p->plate.x), std::min(width - 1, p->plate.x + p->plate.w - 1),
                               std::max(0, p->plate.y), std::min(height - 1, p->plate.y + p->plate.h - 1)};
    anpr::Binarizer b;
    b.src = grey.data();
    b.dst = out.data();
    b.height = height;
    b.width = width;
    std::copy(window, window + 4, b.window);
    b.method = anpr::binarize_background_method;
    b.mean_char_height = int32_t(p->plate.h * char_height_share);
    b.set_threshold_level(anpr::level_percent_automatic);
    for (auto _ : state) {
        b.forget_window_copy();  // each attempt on a new candidate copies its window
        int32_t code = b.binarize();
        if (code != anpr::imgproc_ok) {
            state.SkipWithError(("binarisation returned " + std::to_string(code)).c_str());
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    const double ink = ink_share(out, width, window);
    if (ink < min_ink_share || ink > max_ink_share)
        state.SkipWithError(
            ("the plate's window came out with an ink share of " + std::to_string(ink)).c_str());
    state.counters["window_pixels"] = double(window[1] - window[0] + 1) * (window[3] - window[2] + 1);
    state.counters["ink_share"] = ink;
}

void BM_ClassifyCharacter(benchmark::State &state, source s) {
    const plate_picture *p = picture_of(state, s);
    if (!p) return;
    std::vector<uint16_t> grey;
    int32_t height = 0, width = 0;
    if (!grey_of(state, *p, grey, height, width)) return;
    if (!anpr::char_classifier().has_network()) {
        state.SkipWithError("the character network is not installed");
        return;
    }
    anpr::char_result record;
    for (auto _ : state) {
        record.reset();
        std::copy(p->first_char_box, p->first_char_box + 4, record.box);
        anpr::classify_char(record, grey.data(), height, width, 0, bench_alternatives);
        benchmark::DoNotOptimize(record.alt_chars);
    }
    const char read = record.alt_count > 0 ? record.alt_chars[0] : '-';
    if (read != p->text[0])
        state.SkipWithError(
            (std::string("the first character read as ") + read + ", not " + p->text[0]).c_str());
    state.SetLabel(std::string("read ") + read);
}

// Times ANPR_Recognize on an image block, checking each reading: with an
// expected text, that it is read; without, that nothing is.  Counter:
// plates; label: the texts read.
void time_recognition(benchmark::State &state, ANPR_IMAGE image, const std::string &expected) {
    bench_inputs &in = inputs();
    if (in.init_code != ANPR_OK) {
        state.SkipWithError(("ANPR_Init returned " + std::to_string(in.init_code)).c_str());
        return;
    }
    std::vector<std::string> texts;
    std::string why;
    for (auto _ : state) {
        if (!recognise(in.handle, image, texts, why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        const bool right = expected.empty() ? texts.empty() : bench::has_plate(texts, expected);
        if (!right) {
            why = "read " + bench::joined(texts) + ", expected " + (expected.empty() ? "no plate" : expected);
            state.SkipWithError(why.c_str());
            return;
        }
    }
    state.counters["plates"] = double(texts.size());
    state.SetLabel(expected.empty() ? "no plate, as expected (a worst case of shape, not a reading)"
                                    : "read " + bench::joined(texts));
}

void BM_Recognition(benchmark::State &state, source s) {
    const plate_picture *p = picture_of(state, s);
    if (!p) return;
    time_recognition(state, p->image, p->text);
}

// Upright stripes `stripe` columns wide, alternately black and white (note 5).
grey_picture striped_picture(int width, int height, int stripe) {
    grey_picture p;
    p.width = width;
    p.height = height;
    p.values.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.at(x, y) = (x / stripe) % 2 == 0 ? 0 : 255;
    return p;
}

void BM_RecognitionStriped(benchmark::State &state) {
    const std::vector<uint8_t> dib =
        packed_bitmap(striped_picture(int(state.range(0)), int(state.range(1)), int(state.range(2))));
    ANPR_HGLOBAL block = block_of(dib);
    if (!block) {
        state.SkipWithError("no memory for the striped picture");
        return;
    }
    time_recognition(state, block, "");
    anpr_global_free(block);
}

BENCHMARK_CAPTURE(BM_ImageLoad, photo, source::photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageLoad, sample, source::sample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GreyConversion, photo, source::photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GreyConversion, sample, source::sample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Localisation, photo, source::photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Localisation, sample, source::sample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Binarisation, photo, source::photo)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Binarisation, sample, source::sample)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ClassifyCharacter, photo, source::photo)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ClassifyCharacter, sample, source::sample)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Recognition, photo, source::photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Recognition, sample, source::sample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecognitionStriped)
    ->ArgNames({"width", "height", "stripe"})
    ->ArgsProduct({{striped_strip_width}, {2}, {1, 8}})
    ->ArgsProduct({{striped_square_side}, {striped_square_side}, {1, 8}})
    ->Iterations(striped_iterations)
    ->Unit(benchmark::kMillisecond);

}  // namespace
