// A reusable grey image buffer that only grows.
//
// Records
//   grey16_buffer      rows, cols, pixels (null when never allocated)
//
// Operations
//   grey16_buffer::reserve   keep the buffer when it holds h * w pixels,
//                            else replace it by one of h * w (rows = h, cols = w)
//   grey16_buffer::release   free it; rows, cols and pixels become zero
//
// Notes
//   1. When the buffer is kept, rows and cols keep describing the allocation,
//      not the request: the user remembers the size it asked for.
//   2. The buffer moves but does not copy: it can hold millions of pixels and
//      a silent copy is never what a stage wants.
//   3. Sizes are checked against grey16_buffer_max_pixels before allocating;
//      a failure leaves the buffer empty and returns imgproc_no_memory.
#pragma once

#include <cstdint>

namespace anpr {

// Past this many pixels a request is refused instead of asked of the system.
constexpr int64_t grey16_buffer_max_pixels = int64_t{1} << 31;

struct grey16_buffer {
    int32_t rows = 0;
    int32_t cols = 0;
    uint16_t *pixels = nullptr;

    grey16_buffer() = default;
    ~grey16_buffer();
    grey16_buffer(const grey16_buffer &) = delete;
    grey16_buffer &operator=(const grey16_buffer &) = delete;
    grey16_buffer(grey16_buffer &&other) noexcept;
    grey16_buffer &operator=(grey16_buffer &&other) noexcept;

    // imgproc_ok, imgproc_bad_argument (negative size) or imgproc_no_memory.
    int32_t reserve(int32_t h, int32_t w);
    void release();
    int64_t capacity() const { return static_cast<int64_t>(rows) * cols; }
};

}  // namespace anpr
