// libFuzzer target: the BMP loader of the image library.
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    return image_fuzz::initialize(bmp_codec);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return image_fuzz::test_one_input(bmp_codec, data, size);
}
