// Speed of the recognition stages, on a real photo and on a drawn one.
//
// Stages (benchmark name / source)
//   BM_ImageLoad            ANPR_LoadImage + ANPR_FreeImage of a file
//   BM_GreyConversion       the image block to the engine's grey image
//   BM_Localisation         plate candidates of the whole grey image
//   BM_Binarisation         method 5 on the plate's window, copy included
//   BM_ClassifyCharacter    the network on one character box
//   BM_Recognition          ANPR_Recognize on a loaded image
//   BM_RecognitionStriped   ANPR_Recognize on upright black and white
//                           stripes 1 or 8 columns wide: a strip
//                           4,193,408 x 2 and a square 2896 x 2896 of the
//                           same pixel count (note 5)
//
// Sources
//   photo       photos/eu/eu1.jpg (1000 x 750) and, for a character, the
//               first crop (by name) of chars/germany/A, from the shared
//               data folder
//   synthetic   a 640 x 480 grey scene with a light plate of seven dark
//               block glyphs, drawn here
//
// Notes
//   1. Without the shared data folder the photo benchmarks are skipped with
//      a message; the synthetic ones always run.
//   2. The synthetic scene is built as an image block directly (so grey
//      conversion and recognition do not depend on the file loaders) and is
//      also written once as an 8-bit BMP in the temp folder for the load
//      stage.
//   3. The binarisation window is the plate: on the photo the labelled box
//      of eu1.jpg (labels.csv), on the scene the plate it draws.  The
//      character height, which sets method 5's window, is taken as 70% of
//      the plate box's height on the photo and the drawn glyph height on the
//      scene.
//   4. A stage that fails (a loader or a recognition returning an error) is
//      reported as an error of that benchmark with the library's code, never
//      timed as if it had worked.
//   5. The striped strip and square hold the same pixels, so the ratio of
//      their times shows costs that grow faster than the pixel count with
//      the image width or the region count.  Stripes 8 wide are one region
//      each: half a million in the strip, 362 in the square.  Both run the
//      same fixed number of iterations, the first of them cold.  The strip
//      costs about 7 (stripes 1 wide) to 11 (8 wide) times the square at
//      this size, where the square's work stays in cache and its label
//      cells are kept from one call to the next; at 67 megapixels
//      (33,554,432 x 2 against 8192 x 8192) it is about 3 times.  What is
//      left is linear: per region, and row buffers as long as the image is
//      wide.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "anpr.h"
#include "anpr_memory.h"
#include "api/image_intake.h"
#include "config/results.h"
#include "config/settings.h"
#include "detect/plate_extractor.h"
#include "imgproc/binarizer.h"
#include "ocr/fann_nnocr.h"

namespace {

enum class source { photo, synthetic };

constexpr int scene_width = 640;
constexpr int scene_height = 480;
constexpr int glyph_scale = 6;  // 5 x 7 cells -> 30 x 42 pixels, a plate character's usual size
constexpr int bmp_file_header = 14;
constexpr int bmp_info_header = 40;
constexpr int grey_palette_bytes = 256 * 4;
constexpr int bench_alternatives = 4;
constexpr int striped_square_side = 2896;
constexpr int striped_strip_width = striped_square_side * striped_square_side / 2;  // same pixel count
constexpr int striped_iterations = 3;  // the same for strip and square: one cold run each

// 5 x 7 block glyphs of the synthetic plate's text, one row per string.
struct glyph {
    char symbol;
    const char *rows[7];
};
const glyph plate_glyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'C', {".####", "#....", "#....", "#....", "#....", "#....", ".####"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
};

// A grey picture, rows top first.
struct grey_picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> values;
    uint8_t &at(int x, int y) { return values[size_t(y) * width + x]; }
};

void draw_glyph(grey_picture &p, const glyph &g, int left, int top, uint8_t ink) {
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c)
            if (g.rows[r][c] == '#')
                for (int dy = 0; dy < glyph_scale; ++dy)
                    for (int dx = 0; dx < glyph_scale; ++dx)
                        p.at(left + c * glyph_scale + dx, top + r * glyph_scale + dy) = ink;
}

// Where draw_scene puts its plate: x0, x1, y0, y1 inclusive.
struct scene_plate {
    static constexpr int char_w = 5 * glyph_scale, gap = glyph_scale, margin = 12;
    static constexpr int w = 7 * char_w + 6 * gap + 2 * margin, h = 7 * glyph_scale + 2 * margin;
    static constexpr int x = (scene_width - w) / 2, y = scene_height * 3 / 5;
};

// eu1.jpg's labelled plate box (labels.csv: 396, 340, 203 x 46) as x0, x1, y0, y1.
constexpr int32_t photo_plate_window[4] = {396, 396 + 203 - 1, 340, 340 + 46 - 1};
constexpr int32_t photo_char_height = 46 * 7 / 10;

// A shaded, slightly noisy background with a light plate and seven dark
// characters near the middle.
grey_picture draw_scene() {
    grey_picture p;
    p.width = scene_width;
    p.height = scene_height;
    p.values.resize(size_t(p.width) * p.height);
    uint32_t noise = 12345;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            noise = noise * 1103515245u + 12345u;
            p.at(x, y) = uint8_t(60 + (x + y) / 16 + (noise >> 28));
        }
    using sp = scene_plate;
    for (int y = sp::y; y < sp::y + sp::h; ++y)
        for (int x = sp::x; x < sp::x + sp::w; ++x) p.at(x, y) = 225;
    for (int i = 0; i < 7; ++i)
        draw_glyph(p, plate_glyphs[i], sp::x + sp::margin + i * (sp::char_w + sp::gap), sp::y + sp::margin,
                   20);
    return p;
}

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

// The first file of a folder in name order, or "" when there is none.
std::string first_file_in(const std::string &dir) {
    std::error_code ec;
    std::string first;
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file() && (first.empty() || entry.path().string() < first))
            first = entry.path().string();
    return first;
}

// Everything the benchmarks share, made on first use.
struct bench_inputs {
    ANPR_HANDLE handle = nullptr;
    int init_code = 0;
    std::string photo_path;  // empty without shared data
    std::string char_path;   // empty without shared data
    std::string synthetic_path;
    ANPR_IMAGE photo = nullptr;
    int photo_code = 0;
    ANPR_HGLOBAL synthetic = nullptr;
    grey_picture synthetic_char;

    bench_inputs() {
        init_code = ANPR_Init("bench", "", &handle);
        const std::string data = ANPR_SHARED_DATA;
        if (access((data + "/photos/eu/eu1.jpg").c_str(), R_OK) == 0)
            photo_path = data + "/photos/eu/eu1.jpg";
        char_path = first_file_in(data + "/chars/germany/A");
        if (!photo_path.empty()) photo_code = ANPR_LoadImage(handle, photo_path.c_str(), &photo);

        std::vector<uint8_t> dib = packed_bitmap(draw_scene());
        synthetic = block_of(dib);
        synthetic_path = "/tmp/anpr_bench_scene_" + std::to_string(getpid()) + ".bmp";
        std::vector<uint8_t> file(bmp_file_header + dib.size(), 0);
        file[0] = 'B';
        file[1] = 'M';
        put32(file, 2, uint32_t(bmp_file_header + dib.size()));
        put32(file, 10, bmp_file_header + bmp_info_header + grey_palette_bytes);
        std::memcpy(file.data() + bmp_file_header, dib.data(), dib.size());
        if (FILE *f = std::fopen(synthetic_path.c_str(), "wb")) {
            std::fwrite(file.data(), 1, file.size(), f);
            std::fclose(f);
        }

        synthetic_char.width = 5 * glyph_scale + 4;
        synthetic_char.height = 7 * glyph_scale + 4;
        synthetic_char.values.assign(size_t(synthetic_char.width) * synthetic_char.height, 255);
        draw_glyph(synthetic_char, plate_glyphs[0], 2, 2, 0);

        if (!anpr::char_classifier().has_network()) anpr::install_embedded_char_net("");
    }
    ~bench_inputs() {
        if (photo) ANPR_FreeImage(handle, photo);
        if (synthetic) anpr_global_free(synthetic);
        std::remove(synthetic_path.c_str());
        if (handle) ANPR_Done(handle);
    }
};

bench_inputs &inputs() {
    static bench_inputs in;
    return in;
}

// The loaded image of a source, or null with the benchmark marked skipped.
ANPR_IMAGE image_of(benchmark::State &state, source s) {
    bench_inputs &in = inputs();
    if (s == source::synthetic) return in.synthetic;
    if (in.photo_path.empty()) {
        state.SkipWithError("skipped: no shared data folder");
        return nullptr;
    }
    if (in.photo_code != ANPR_OK || !in.photo) {
        state.SkipWithError(("the photo did not load, code " + std::to_string(in.photo_code)).c_str());
        return nullptr;
    }
    return in.photo;
}

void BM_ImageLoad(benchmark::State &state, source s) {
    bench_inputs &in = inputs();
    const std::string &path = s == source::photo ? in.photo_path : in.synthetic_path;
    if (path.empty()) {
        state.SkipWithError("skipped: no shared data folder");
        return;
    }
    for (auto _ : state) {
        ANPR_IMAGE image = nullptr;
        int32_t code = ANPR_LoadImage(in.handle, path.c_str(), &image);
        if (code != ANPR_OK) {
            state.SkipWithError(("ANPR_LoadImage returned " + std::to_string(code)).c_str());
            break;
        }
        ANPR_FreeImage(in.handle, image);
    }
}

void BM_GreyConversion(benchmark::State &state, source s) {
    ANPR_IMAGE image = image_of(state, s);
    if (!image) return;
    std::vector<uint16_t> pixels;
    int32_t height = 0, width = 0;
    for (auto _ : state) {
        int code = anpr::dib_to_gray16(pixels, height, width, image);
        if (code != anpr::intake_ok) {
            state.SkipWithError(("grey conversion returned " + std::to_string(code)).c_str());
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["pixels"] = double(height) * width;
}

// The grey image of a source, or false with the benchmark marked skipped.
bool grey_of(benchmark::State &state, source s, std::vector<uint16_t> &pixels, int32_t &height,
             int32_t &width) {
    ANPR_IMAGE image = image_of(state, s);
    if (!image) return false;
    int code = anpr::dib_to_gray16(pixels, height, width, image);
    if (code != anpr::intake_ok) {
        state.SkipWithError(("grey conversion returned " + std::to_string(code)).c_str());
        return false;
    }
    return true;
}

void BM_Localisation(benchmark::State &state, source s) {
    std::vector<uint16_t> grey, work;
    int32_t height = 0, width = 0;
    if (!grey_of(state, s, grey, height, width)) return;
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
    state.counters["candidates"] = candidates.count;
}

void BM_Binarisation(benchmark::State &state, source s) {
    std::vector<uint16_t> grey;
    int32_t height = 0, width = 0;
    if (!grey_of(state, s, grey, height, width)) return;
    std::vector<uint16_t> out(grey);
    const int32_t scene_window[4] = {scene_plate::x, scene_plate::x + scene_plate::w - 1, scene_plate::y,
                                     scene_plate::y + scene_plate::h - 1};
    const int32_t *window = s == source::photo ? photo_plate_window : scene_window;
    anpr::Binarizer b;
    b.src = grey.data();
    b.dst = out.data();
    b.height = height;
    b.width = width;
    std::copy(window, window + 4, b.window);
    b.method = anpr::binarize_background_method;
    b.mean_char_height = s == source::photo ? photo_char_height : 7 * glyph_scale;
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
    state.counters["window_pixels"] = double(window[1] - window[0] + 1) * (window[3] - window[2] + 1);
}

void BM_ClassifyCharacter(benchmark::State &state, source s) {
    bench_inputs &in = inputs();
    std::vector<uint16_t> pixels;
    int32_t height = 0, width = 0;
    if (s == source::synthetic) {
        height = in.synthetic_char.height;
        width = in.synthetic_char.width;
        pixels.assign(in.synthetic_char.values.begin(), in.synthetic_char.values.end());
    } else {
        if (in.char_path.empty()) {
            state.SkipWithError("skipped: no shared data folder");
            return;
        }
        ANPR_IMAGE crop = nullptr;
        int32_t code = ANPR_LoadImage(in.handle, in.char_path.c_str(), &crop);
        if (code != ANPR_OK) {
            state.SkipWithError(("the character crop did not load, code " + std::to_string(code)).c_str());
            return;
        }
        code = anpr::dib_to_gray16(pixels, height, width, crop);
        ANPR_FreeImage(in.handle, crop);
        if (code != anpr::intake_ok) {
            state.SkipWithError(("grey conversion returned " + std::to_string(code)).c_str());
            return;
        }
    }
    if (!anpr::char_classifier().has_network()) {
        state.SkipWithError("the character network is not installed");
        return;
    }
    anpr::char_result record;
    for (auto _ : state) {
        record.reset();
        record.box[0] = 0;
        record.box[1] = width - 1;
        record.box[2] = 0;
        record.box[3] = height - 1;
        anpr::classify_char(record, pixels.data(), height, width, 0, bench_alternatives);
        benchmark::DoNotOptimize(record.alt_chars);
    }
    state.SetLabel(std::string("read ") + (record.alt_count > 0 ? record.alt_chars[0] : '-'));
}

// Times ANPR_Recognize on an image block; counter: plates, label: the
// first plate's text.
void time_recognition(benchmark::State &state, ANPR_IMAGE image) {
    bench_inputs &in = inputs();
    if (in.init_code != ANPR_OK) {
        state.SkipWithError(("ANPR_Init returned " + std::to_string(in.init_code)).c_str());
        return;
    }
    int32_t plates = 0;
    for (auto _ : state) {
        plates = ANPR_Recognize(in.handle, image);
        if (plates < 0) {
            state.SkipWithError(("ANPR_Recognize returned " + std::to_string(plates)).c_str());
            break;
        }
    }
    state.counters["plates"] = plates;
    char text[ANPR_PLATE_TEXT_BUFFER + 1] = {};
    if (plates > 0 && ANPR_GetPlateValue(in.handle, 0, text) >= 0) state.SetLabel(text);
}

void BM_Recognition(benchmark::State &state, source s) {
    ANPR_IMAGE image = image_of(state, s);
    if (!image) return;
    time_recognition(state, image);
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
    time_recognition(state, block);
    anpr_global_free(block);
}

BENCHMARK_CAPTURE(BM_ImageLoad, photo, source::photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageLoad, synthetic, source::synthetic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GreyConversion, photo, source::photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GreyConversion, synthetic, source::synthetic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Localisation, photo, source::photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Localisation, synthetic, source::synthetic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Binarisation, photo, source::photo)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Binarisation, synthetic, source::synthetic)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ClassifyCharacter, photo, source::photo)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ClassifyCharacter, synthetic, source::synthetic)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Recognition, photo, source::photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Recognition, synthetic, source::synthetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecognitionStriped)
    ->ArgNames({"width", "height", "stripe"})
    ->ArgsProduct({{striped_strip_width}, {2}, {1, 8}})
    ->ArgsProduct({{striped_square_side}, {striped_square_side}, {1, 8}})
    ->Iterations(striped_iterations)
    ->Unit(benchmark::kMillisecond);

}  // namespace
