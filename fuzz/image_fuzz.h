// What the four image-loader fuzz targets share.
//
// Operations
//   image_fuzz::initialize      caps pictures at 4 megapixels; writes seed
//                               files when ANPR_FUZZ_SEED_DIR names a folder
//   image_fuzz::test_one_input  loads the input; on success reads the corner
//                               pixels, writes the image back (when the
//                               format can hold it) and reloads it
//
// Notes
//   1. Only EDIBError may leave the loader; anything else (a crash, a
//      sanitizer report, another exception) is a finding.
//   2. The seeds are images drawn here and saved by the library's own
//      writer of the format, so the corpus needs no files from outside.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "anpr_dib.h"
#include "seed_files.h"

namespace image_fuzz {

// How one file format is written and read back.
struct codec {
    void (*save)(TDIB &image, TStream &out, int variant);
    void (*load)(TDIB &image, TStream &in);
    int variants;  // encodings of each seed image (e.g. baseline and progressive)
};

// 4 megapixels keep every allocation small enough for the sanitizers.
constexpr uint64_t fuzz_max_pixels = uint64_t(1) << 22;

inline void write_seeds(const codec &c, const char *dir) {
    const TPixelFormat formats[] = {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit};
    int n = 0;
    for (TPixelFormat f : formats) {
        for (int w : {1, 3, 7, 17}) {
            TDIB d;
            d.New(w, 1 + w % 5, f, 72, 96);
            uint32_t v = 12345u * uint32_t(w) + uint32_t(f);
            for (int32_t y = 0; y < int32_t(d.GetHeight()); ++y)
                for (int32_t x = 0; x < w; ++x) {
                    v = v * 1103515245u + 12345u;
                    d.SetPixelValue(x, y, v >> 8);
                }
            for (int variant = 0; variant < c.variants; ++variant) {
                TMemoryStream out;
                c.save(d, out, variant);
                fuzz_seeds::write(dir, "seed" + std::to_string(n++), out.Memory(), size_t(out.GetSize()));
            }
        }
    }
}

inline int initialize(const codec &c) {
    TDIB::SetMaxPixels(fuzz_max_pixels);
    if (const char *dir = fuzz_seeds::folder()) write_seeds(c, dir);
    return 0;
}

inline int test_one_input(const codec &c, const uint8_t *data, size_t size) {
    TMemoryStream in(data, size);
    TDIB image;
    try {
        c.load(image, in);
    } catch (const EDIBError &) {
        return 0;
    }
    const int32_t w = int32_t(image.GetWidth()), h = int32_t(image.GetHeight());
    volatile uint32_t sink = image.GetPixelValue(0, 0) ^ image.GetPixelValue(w - 1, h - 1) ^
                             image.GetPixelRGB(w - 1, 0) ^ image.GetPixelRGB(0, h - 1);
    (void)sink;
    // A picture the loader accepts may still be one the format cannot
    // store (a GIF frame placed past 65535 columns): the writer refuses it
    // with the library's exception, which is a proper answer.
    TMemoryStream out;
    try {
        c.save(image, out, 0);
    } catch (const EDIBError &) {
        return 0;
    }
    TMemoryStream back_in(out.Memory(), size_t(out.GetSize()));
    TDIB back;
    c.load(back, back_in);
    if (back.MemorySize() != image.MemorySize()) std::abort();
    return 0;
}

}  // namespace image_fuzz
