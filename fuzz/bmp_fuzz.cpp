// libFuzzer target: the BMP loader of the image library.
//
// Seeds: the pictures of image_fuzz.h saved by the library's writer (plain
// files), and an RLE8, an RLE4 and an OS/2 file built byte by byte here,
// since the writer makes none of those.
#include <vector>

#include "image_fuzz.h"

namespace {

const image_fuzz::codec bmp_codec = {
    [](TDIB &image, TStream &out, int variant) {
        (void)variant;
        image.SaveBMPToStream(out);
    },
    [](TDIB &image, TStream &in) { image.LoadBMPFromStream(in); },
    1,
};

void put(std::vector<uint8_t> &b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A BMP file of an 8 x 4 picture: 14-byte file header, a 40-byte info
// header (or a 12-byte OS/2 one), a grey colour table of `entries` entries
// (4 or, in OS/2 files, 3 bytes each) and the pixel data as given.
std::vector<uint8_t> bmp_file(uint32_t header_size, uint16_t bits, uint32_t compression, int entries,
                              const std::vector<uint8_t> &data) {
    const size_t entry_size = header_size == 12 ? 3 : 4;
    std::vector<uint8_t> b(14 + header_size, 0);
    b[0] = 'B';
    b[1] = 'M';
    put(b, 10, uint32_t(b.size() + entry_size * size_t(entries)), 4);
    put(b, 14, header_size, 4);
    if (header_size == 12) {
        put(b, 18, 8, 2);
        put(b, 20, 4, 2);
        put(b, 22, 1, 2);
        put(b, 24, bits, 2);
    } else {
        put(b, 18, 8, 4);
        put(b, 22, 4, 4);
        put(b, 26, 1, 2);
        put(b, 28, bits, 2);
        put(b, 30, compression, 4);
    }
    for (int i = 0; i < entries; ++i) {
        const uint8_t v = uint8_t(i * 255 / (entries - 1));
        b.insert(b.end(), {v, v, v});
        if (entry_size == 4) b.push_back(0);
    }
    b.insert(b.end(), data.begin(), data.end());
    put(b, 2, uint32_t(b.size()), 4);
    return b;
}

void write_compressed_seeds(const char *dir) {
    // Runs, an absolute run with its padding, a delta up a row, ends of
    // line and of bitmap.
    const std::vector<uint8_t> rle8_data = {
        0x08, 200,  0x00, 0x00,                                     // row 0: a run of 8
        0x00, 0x03, 10,   20,   30,   0x00, 0x05, 90, 0x00, 0x00,   // row 1: absolute 3 (+ pad), run 5
        0x00, 0x02, 0x02, 0x01, 0x04, 250,  0x02, 60, 0x00, 0x01};  // delta to row 3, runs, end
    const std::vector<uint8_t> rle4_data = {
        0x08, 0xF0, 0x00, 0x00,                                      // row 0: 8 alternating
        0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x03, 0x77, 0x00, 0x00,  // row 1: absolute 5 (+ pad), run 3
        0x00, 0x02, 0x01, 0x01, 0x07, 0xAB, 0x00, 0x01};             // delta to row 3, run 7, end
    const std::vector<uint8_t> rle8 = bmp_file(40, 8, 1, 256, rle8_data);
    const std::vector<uint8_t> rle4 = bmp_file(40, 4, 2, 16, rle4_data);
    std::vector<uint8_t> rows(4 * 8);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 37);
    const std::vector<uint8_t> os2 = bmp_file(12, 8, 0, 256, rows);
    fuzz_seeds::write(dir, "rle8", rle8.data(), rle8.size());
    fuzz_seeds::write(dir, "rle4", rle4.data(), rle4.size());
    fuzz_seeds::write(dir, "os2", os2.data(), os2.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (const char *dir = fuzz_seeds::folder()) write_compressed_seeds(dir);
    return image_fuzz::initialize(bmp_codec);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return image_fuzz::test_one_input(bmp_codec, data, size);
}
