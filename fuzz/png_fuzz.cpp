// libFuzzer target: the PNG loader of the image library.
#include "image_fuzz.h"

namespace {

// A PNG writer that ignores its variant and a PNG reader, both on TDIB streams, for the shared
// image_fuzz driver.
const image_fuzz::codec png_codec = {
    [](TDIB &image, TStream &out, int variant) {
        (void)variant;
        image.SavePNGToStream(out);
    },
    [](TDIB &image, TStream &in) { image.LoadPNGFromStream(in); },
    1,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    return image_fuzz::initialize(png_codec);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Every input runs through the codec that initialization set up.
    return image_fuzz::test_one_input(png_codec, data, size);
}
