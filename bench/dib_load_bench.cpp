// Benchmark: loading a JPEG into an image handle against libjpeg's own
// decode of the same bytes.
//
// Operations
//   BM_LibjpegDecode        plain libjpeg: memory source, RGB rows into a
//                           buffer allocated per decode
//   BM_LoadJpegFromMemory   TDIB::LoadFromStream over the same bytes
//   BM_LoadJpegFromFile     TDIB::LoadFromFile of the same bytes in a file
//   BM_*Photo               the same three on a photo of the shared data,
//                           when it is there
//
// Notes
//   1. The 1-megapixel picture (1152 x 868) is drawn here: gradients with
//      texture, saved by the library at quality 80, so the benchmark needs
//      no file from outside.
//   2. The load path makes a whole image handle (a zero-filled movable
//      block with header and row table) and decodes into it, so the ratio
//      of the two timings is the cost of handing out a handle.
//   3. Every decode is checked: libjpeg must deliver every row of the
//      size its header states, and a load must answer the JPEG format with
//      an image of that size.  A loader's exception or a wrong answer is an
//      error of the benchmark instead of a time.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
// libjpeg's headers need size_t and FILE declared first.
#include <jpeglib.h>

#include "anpr_dib.h"

namespace {

constexpr int32_t picture_width = 1152;
constexpr int32_t picture_height = 868;

std::vector<uint8_t> make_picture() {
    TDIB d;
    d.New(picture_width, picture_height, pf24bit, 72, 72);
    uint32_t noise = 1;
    for (int32_t y = 0; y < picture_height; ++y) {
        uint8_t *row = d.LineBits()[y];
        for (int32_t x = 0; x < picture_width; ++x) {
            noise = noise * 1103515245u + 12345u;
            int n = int(noise >> 27);  // 0..31 of texture
            row[3 * x] = uint8_t((x / 5 + n) & 255);
            row[3 * x + 1] = uint8_t((y / 4 + ((x / 32 + y / 32) & 1) * 60 + n) & 255);
            row[3 * x + 2] = uint8_t(((x + y) / 8 + n) & 255);
        }
    }
    TMemoryStream out;
    d.SaveJPEGToStream(out, false, 80);
    return out.Bytes();
}

const std::vector<uint8_t> &picture() {
    static const std::vector<uint8_t> bytes = make_picture();
    return bytes;
}

const std::vector<uint8_t> &photo() {
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in(std::string(ANPR_SHARED_DATA) + "/photos/eu/eu1.jpg", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// The width and height the JPEG's header states; false when it has none.
bool jpeg_size(const std::vector<uint8_t> &bytes, uint32_t &width, uint32_t &height) {
    if (bytes.empty()) return false;
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, bytes.data(), static_cast<unsigned long>(bytes.size()));
    const bool ok = jpeg_read_header(&c, TRUE) == JPEG_HEADER_OK;
    width = c.image_width;
    height = c.image_height;
    jpeg_destroy_decompress(&c);
    return ok;
}

// The size of the picture to decode; false with the benchmark skipped when
// there is no picture.
bool size_to_decode(benchmark::State &state, const std::vector<uint8_t> &bytes, uint32_t &width,
                    uint32_t &height) {
    if (jpeg_size(bytes, width, height)) return true;
    state.SkipWithError("skipped: no picture");
    return false;
}

// Loads with `load` over and over, checking each image (note 3).
template <typename Load>
void time_load(benchmark::State &state, const std::vector<uint8_t> &bytes, Load load) {
    uint32_t width = 0, height = 0;
    if (!size_to_decode(state, bytes, width, height)) return;
    for (auto _ : state) {
        TDIB image;
        try {
            const int32_t format = load(image);
            if (format != dibFormatJPEG || image.GetWidth() != width || image.GetHeight() != height) {
                state.SkipWithError(("loaded format " + std::to_string(format) + ", " +
                                     std::to_string(image.GetWidth()) + " x " +
                                     std::to_string(image.GetHeight()) + ", where the JPEG is " +
                                     std::to_string(width) + " x " + std::to_string(height))
                                        .c_str());
                return;
            }
        } catch (const EDIBError &e) {
            state.SkipWithError((std::string("the load failed: ") + e.what()).c_str());
            return;
        }
        benchmark::DoNotOptimize(image.GetHandle());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

std::string file_of(const std::vector<uint8_t> &bytes, const char *name) {
    std::string path = "/tmp/anpr_dib_bench_" + std::to_string(getpid()) + "_" + name;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

void libjpeg_decode(benchmark::State &state, const std::vector<uint8_t> &bytes) {
    uint32_t width = 0, height = 0;
    if (!size_to_decode(state, bytes, width, height)) return;
    for (auto _ : state) {
        jpeg_decompress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_decompress(&c);
        jpeg_mem_src(&c, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&c, TRUE);
        jpeg_start_decompress(&c);
        const size_t stride = size_t(c.output_width) * size_t(c.output_components);
        std::vector<uint8_t> pixels(stride * c.output_height);
        while (c.output_scanline < c.output_height) {
            JSAMPROW row = pixels.data() + stride * c.output_scanline;
            jpeg_read_scanlines(&c, &row, 1);
        }
        const bool whole = c.output_width == width && c.output_scanline == height;
        jpeg_finish_decompress(&c);
        jpeg_destroy_decompress(&c);
        if (!whole) {
            state.SkipWithError("libjpeg did not deliver the whole picture");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void load_from_memory(benchmark::State &state, const std::vector<uint8_t> &bytes) {
    time_load(state, bytes, [&bytes](TDIB &image) {
        TMemoryStream in(bytes.data(), bytes.size());
        return image.LoadFromStream(in);
    });
}

void load_from_file(benchmark::State &state, const std::vector<uint8_t> &bytes, const char *name) {
    if (bytes.empty()) {
        state.SkipWithError("skipped: no picture");
        return;
    }
    const std::string path = file_of(bytes, name);
    time_load(state, bytes, [&path](TDIB &image) { return image.LoadFromFile(path); });
    std::remove(path.c_str());
}

void BM_LibjpegDecode(benchmark::State &state) {
    libjpeg_decode(state, picture());
}
void BM_LoadJpegFromMemory(benchmark::State &state) {
    load_from_memory(state, picture());
}
void BM_LoadJpegFromFile(benchmark::State &state) {
    load_from_file(state, picture(), "picture.jpg");
}
void BM_LibjpegDecodePhoto(benchmark::State &state) {
    libjpeg_decode(state, photo());
}
void BM_LoadJpegFromMemoryPhoto(benchmark::State &state) {
    load_from_memory(state, photo());
}
void BM_LoadJpegFromFilePhoto(benchmark::State &state) {
    load_from_file(state, photo(), "photo.jpg");
}

}  // namespace

BENCHMARK(BM_LibjpegDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpegFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpegFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegDecodePhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpegFromMemoryPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpegFromFilePhoto)->Unit(benchmark::kMillisecond);
