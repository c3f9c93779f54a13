// libFuzzer target: the GIF loader of the image library.
#include "image_fuzz.h"

namespace {

// One encoding per seed image, so each drawn picture is saved once as a seed and the reload check
// reuses this writer.
const image_fuzz::codec gif_codec = {
    [](TDIB &image, TStream &out, int variant) {
        (void)variant;
        image.SaveGIFToStream(out);
    },
    [](TDIB &image, TStream &in) { image.LoadGIFFromStream(in); },
    1,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    return image_fuzz::initialize(gif_codec);
}

// Inputs the loader rejects with EDIBError simply return 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return image_fuzz::test_one_input(gif_codec, data, size);
}
