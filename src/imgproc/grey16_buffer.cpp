// The reusable grey buffer: grow-only reservation and release.
#include "imgproc/grey16_buffer.h"

#include <cstdlib>

#include "imgproc/imgproc_status.h"

namespace anpr {

grey16_buffer::~grey16_buffer() {
    release();
}

grey16_buffer::grey16_buffer(grey16_buffer &&other) noexcept
    : rows(other.rows), cols(other.cols), pixels(other.pixels) {
    other.rows = other.cols = 0;
    other.pixels = nullptr;
}

grey16_buffer &grey16_buffer::operator=(grey16_buffer &&other) noexcept {
    if (this != &other) {
        release();
        rows = other.rows;
        cols = other.cols;
        pixels = other.pixels;
        other.rows = other.cols = 0;
        other.pixels = nullptr;
    }
    return *this;
}

int32_t grey16_buffer::reserve(int32_t h, int32_t w) {
    if (h < 0 || w < 0) return imgproc_bad_argument;
    const int64_t wanted = static_cast<int64_t>(h) * w;
    // The allocation is kept when its rows * cols covers the request, and rows and cols keep the
    // old shape: a 100 x 100 buffer serves a 50 x 150 request unchanged.
    if (pixels != nullptr && capacity() >= wanted) return imgproc_ok;
    // The old buffer is freed before the limit and malloc checks, so any failure below leaves the
    // buffer empty.
    release();
    if (wanted > grey16_buffer_max_pixels) return imgproc_no_memory;
    // A zero-pixel request still allocates one element, so pixels is non-null and the next empty
    // request is kept at the capacity test.
    pixels =
        static_cast<uint16_t *>(std::malloc(static_cast<size_t>(wanted > 0 ? wanted : 1) * sizeof(uint16_t)));
    if (pixels == nullptr) return imgproc_no_memory;
    rows = h;
    cols = w;
    return imgproc_ok;
}

void grey16_buffer::release() {
    std::free(pixels);
    pixels = nullptr;
    rows = cols = 0;
}

}  // namespace anpr
