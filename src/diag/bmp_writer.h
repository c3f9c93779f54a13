// RGB matrix container and the 24-bit BMP writer of the debug image.
//
// Container
//   MATRIX_container            owner of one grey (16-bit) or RGB pixel block
//   MATRIX_container::allocate  give it a block of a size and kind
//   MATRIX_container::copy_rgb  replace its block by a copy of an RGB buffer
//
// Files
//   save_bmp                    write a container as a 24-bit BMP
//   save_rgb_rect_bmp           write a rectangle of an RGB buffer
//   save_rgb_bmp                the same, under the name the driver calls
//
// Notes
//   1. The file is an uncompressed 24-bit BMP with a 40-byte info header,
//      rows bottom first, each padded with zeros to a multiple of 4 bytes, 100
//      pixels per metre both ways.  The RGB buffer's bytes (red, green, blue)
//      go to the file reversed (blue, green, red); a grey container writes the
//      low byte of each value three times.
//   2. Every write and the close are checked: a short write (disk full, file
//      size limit) returns 0 with a message, and a partly written regular file
//      is removed, so a failure never leaves a torn image that looks valid.
//   3. The rectangle is checked against the buffer; an empty or outside
//      rectangle, or one whose file would pass the format's 32-bit sizes, is
//      refused with a message before anything is opened.
//   4. The rectangle is written straight from the caller's buffer a row at a
//      time; only one padded row is held, so a large image costs no copy.
//   5. Messages go into the caller's buffer of diag_message_size bytes (which
//      may be null); they replace its content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace anpr {

constexpr size_t diag_message_size = 256;

constexpr int matrix_kind_unset = -1;
constexpr int matrix_kind_grey = 0;
constexpr int matrix_kind_rgb = 1;

// Larger containers are refused as "no memory" rather than asked of the allocator.
constexpr uint64_t max_matrix_pixels = uint64_t(1) << 30;
constexpr uint32_t bmp_headers_size = 54;  // 14-byte file header + 40-byte info header
constexpr int32_t bmp_pixels_per_metre = 100;

class MATRIX_container {
public:
    std::unique_ptr<uint16_t[]> grey;  // kind 0: rows * columns values, top row first
    std::unique_ptr<uint8_t[]> rgb;    // kind 1: rows * columns * 3 bytes, top row first
    int kind = matrix_kind_unset;
    int rows = 0;  // 0: no block yet
    int columns = 0;

    // A container without rows takes the size and kind and gets a block; one
    // that has rows keeps its block and fails when the size differs.  Returns
    // 1, or 0 with a message.
    int allocate(int rows, int columns, int kind, char *message);
    // Frees the block and copies the RGB buffer into a new one.  Returns 1,
    // or 0 with a message (the container is then empty).
    int copy_rgb(const uint8_t *buffer, int rows, int columns, char *message);
    // Frees the block; the container is empty again.
    void release();
};

// Writes the container as a BMP file.  Returns 1, or 0 with a message when
// the container is empty, the file cannot be created or a write fails.
int save_bmp(const char *path, const MATRIX_container &container, char *message);

// Writes rows row_from..row_to and columns column_from..column_to
// (inclusive) of an RGB buffer of rows x columns as a BMP file.  Returns 1,
// or 0 with a message.
int save_rgb_rect_bmp(const char *path, const uint8_t *buffer, int rows, int columns, int row_from,
                      int row_to, int column_from, int column_to, char *message);
int save_rgb_bmp(const char *path, const uint8_t *buffer, int rows, int columns, int row_from, int row_to,
                 int column_from, int column_to, char *message);

}  // namespace anpr
