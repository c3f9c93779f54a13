// Float images and grey-image resampling (being written).
#include "imgproc/float_image.h"

#include <cstdlib>

#include "imgproc/imgproc_status.h"

namespace anpr {

floatImage::~floatImage() {
    release();
}
floatImage::floatImage(const floatImage &other)
    : lo(other.lo), hi(other.hi), map_a(other.map_a), map_b(other.map_b) {}
floatImage::floatImage(floatImage &&other) noexcept
    : data(other.data), height(other.height), width(other.width), lo(other.lo), hi(other.hi) {
    other.data = nullptr;
    other.height = other.width = 0;
}
floatImage &floatImage::operator=(const floatImage &) {
    return *this;
}
floatImage &floatImage::operator=(floatImage &&) noexcept {
    return *this;
}
int32_t floatImage::allocate(int32_t, int32_t) {
    return imgproc_bad_argument;
}
int32_t floatImage::fill_from_grey(const uint16_t *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return imgproc_bad_argument;
}
int32_t floatImage::resample(const floatImage &, floatImage &, int32_t, int32_t, int32_t) {
    return imgproc_bad_argument;
}
void floatImage::release() {
    std::free(data);
    data = nullptr;
    height = width = 0;
}
int32_t resize_image(const uint16_t *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t *,
                     int32_t, int32_t, int32_t) {
    return imgproc_bad_argument;
}

}  // namespace anpr
