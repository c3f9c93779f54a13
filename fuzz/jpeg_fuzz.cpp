// libFuzzer target: the JPEG loader of the image library.
#include "image_fuzz.h"

namespace {

// Two variants: each seed picture is saved twice, variant 1 passing true as the second argument,
// both at quality 80.
const image_fuzz::codec jpeg_codec = {
    [](TDIB &image, TStream &out, int variant) { image.SaveJPEGToStream(out, variant == 1, 80); },
    [](TDIB &image, TStream &in) { image.LoadJPEGFromStream(in); },
    2,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    return image_fuzz::initialize(jpeg_codec);
}

// The save-and-reload check after a good load uses variant 0 only.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return image_fuzz::test_one_input(jpeg_codec, data, size);
}
