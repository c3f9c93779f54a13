// libFuzzer target: the GIF loader of the image library.
//
// Operations
//   LLVMFuzzerInitialize    caps pictures at 4 megapixels; writes seed files
//                           when ANPR_FUZZ_SEED_DIR names a folder
//   LLVMFuzzerTestOneInput  loads the input as GIF; on success reads the
//                           corner pixels and writes the image back as BMP
//
// Notes
//   1. Only EDIBError may leave the loader; anything else (a crash, a
//      sanitizer report, another exception) is a finding.
//   2. The seeds are images drawn here and saved by the library's own
//      GIF writer, so the corpus needs no files from outside.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "anpr_dib.h"

namespace {

// 4 megapixels keep every allocation small enough for the sanitizers.
constexpr uint64_t fuzz_max_pixels = uint64_t(1) << 22;

void write_seeds(const std::string &dir) {
    mkdir(dir.c_str(), 0755);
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
            for (int variant = 0; variant < 1; ++variant) {
                TMemoryStream out;
                d.SaveGIFToStream(out);
                std::string name = dir + "/seed" + std::to_string(n++);
                std::FILE *file = std::fopen(name.c_str(), "wb");
                if (!file) continue;
                std::fwrite(out.Memory(), 1, size_t(out.GetSize()), file);
                std::fclose(file);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    TDIB::SetMaxPixels(fuzz_max_pixels);
    if (const char *dir = std::getenv("ANPR_FUZZ_SEED_DIR")) write_seeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    TMemoryStream in(data, size);
    TDIB image;
    try {
        image.LoadGIFFromStream(in);
    } catch (const EDIBError &) {
        return 0;
    }
    const int32_t w = int32_t(image.GetWidth()), h = int32_t(image.GetHeight());
    volatile uint32_t sink = image.GetPixelValue(0, 0) ^ image.GetPixelValue(w - 1, h - 1) ^
                             image.GetPixelRGB(w - 1, 0) ^ image.GetPixelRGB(0, h - 1);
    (void)sink;
    TMemoryStream out;
    image.SaveBMPToStream(out);
    TMemoryStream back_in(out.Memory(), size_t(out.GetSize()));
    TDIB back;
    back.LoadBMPFromStream(back_in);
    if (back.MemorySize() != image.MemorySize()) std::abort();
    return 0;
}
