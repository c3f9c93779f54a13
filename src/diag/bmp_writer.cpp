// RGB matrix container and the 24-bit BMP writer (see bmp_writer.h).
//
// Container
//   MATRIX_container::allocate, copy_rgb, release
//
// Files
//   save_bmp, save_rgb_rect_bmp, save_rgb_bmp
//   (internal) bmp_layout, write_bmp: headers, rows, checked writes
//
// Notes
//   1. Sizes are computed in 64 bits and checked against the format's fields
//      (width and height are signed 32-bit, the sizes unsigned 32-bit) before
//      anything is allocated or opened.
//   2. On a failed write the file is removed only when it is a regular file:
//      a device such as /dev/full must never be unlinked.
#include "diag/bmp_writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace anpr {

namespace {

// Writes nothing when the caller passed no buffer; each format takes at most one %s, and snprintf
// cuts the text to diag_message_size bytes.
void set_message(char *message, const char *format, const char *detail = "") {
    if (message) std::snprintf(message, diag_message_size, format, detail);
}

// Byte counts of one file; plan_bmp fills them only when each fits the header's unsigned 32-bit
// fields.
struct bmp_layout {
    uint32_t row_bytes = 0;   // columns * 3 + pad
    uint32_t image_size = 0;  // rows * row_bytes
    uint32_t file_size = 0;
};

// Fills the layout of a rows x columns file; false when the sizes do not fit
// the format.
bool plan_bmp(int rows, int columns, bmp_layout &out) {
    if (rows <= 0 || columns <= 0) return false;
    uint64_t row = static_cast<uint64_t>(columns) * 3u;
    // Example: 5 columns give 15 bytes, pad (4 - 15 % 4) % 4 = 1, so a row is 16 bytes; the outer
    // % 4 turns a pad of 4 into 0 when the row is already a multiple of 4.
    row += (4u - row % 4u) % 4u;
    uint64_t image = row * static_cast<uint64_t>(rows);
    // The check runs on the 64-bit product before any cast, so adding the 54 header bytes cannot
    // wrap the file size field.
    if (image > UINT32_MAX - bmp_headers_size) return false;
    out.row_bytes = static_cast<uint32_t>(row);
    out.image_size = static_cast<uint32_t>(image);
    out.file_size = static_cast<uint32_t>(image + bmp_headers_size);
    return true;
}

// Little-endian, low byte first, as every BMP header field is stored.
void put_u16(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put_u32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void fill_headers(uint8_t h[bmp_headers_size], int rows, int columns, const bmp_layout &l) {
    // The zero fill leaves the colour-count fields at 0; the offsets set below are file size (2),
    // pixel data offset (10), info header size (14), width (18), height (22), planes (26), bits
    // per pixel (28), compression none (30), image size (34) and resolution (38, 42).
    std::memset(h, 0, bmp_headers_size);
    h[0] = 'B';
    h[1] = 'M';
    put_u32(h + 2, l.file_size);
    put_u32(h + 10, bmp_headers_size);
    put_u32(h + 14, 40);
    put_u32(h + 18, static_cast<uint32_t>(columns));
    put_u32(h + 22, static_cast<uint32_t>(rows));  // positive: bottom row first
    put_u16(h + 26, 1);
    put_u16(h + 28, 24);
    put_u32(h + 30, 0);
    put_u32(h + 34, l.image_size);
    put_u32(h + 38, bmp_pixels_per_metre);
    put_u32(h + 42, bmp_pixels_per_metre);
}

// Writes a rows x columns BMP; `fill_row(r, out)` writes the columns * 3
// file bytes (blue, green, red) of image row r (0 = top).
template <typename RowFill>
int write_bmp(const char *path, int rows, int columns, RowFill fill_row, char *message) {
    // Every check and the row allocation come before fopen, so a refused call never creates or
    // truncates a file.
    if (!path || !*path) {
        set_message(message, "NO PATH FOR BMP!\n");
        return 0;
    }
    bmp_layout layout;
    if (!plan_bmp(rows, columns, layout)) {
        set_message(message, "WRONG size for BMP!\n");
        return 0;
    }
    // One padded row is reused for every image row; assign zeroes it once, and fill_row only
    // writes the first columns * 3 bytes.
    std::vector<uint8_t> row;
    try {
        row.assign(layout.row_bytes, 0);
    } catch (const std::bad_alloc &) {
        set_message(message, "NO MEM FOR RGB MATRIX!\n");
        return 0;
    }
    FILE *f = std::fopen(path, "wb");
    if (!f) {
        set_message(message, "cannot open %s\n", path);
        return 0;
    }
    uint8_t headers[bmp_headers_size];
    fill_headers(headers, rows, columns, layout);
    bool ok = std::fwrite(headers, 1, bmp_headers_size, f) == bmp_headers_size;
    // File rows go bottom first, so image row rows - 1 is written first; the loop stops at the
    // first short write.
    for (int r = rows - 1; ok && r >= 0; --r) {
        fill_row(r, row.data());  // the pad bytes past columns * 3 stay 0
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    // Flushing before the close makes buffered bytes that cannot be written count as a failure;
    // the trailing && ok keeps an earlier failure.
    ok = std::fflush(f) == 0 && ok;
    struct stat st;
    // The file type is read through the still-open descriptor, before fclose, to decide on removal
    // below.
    bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        if (regular) std::remove(path);
        set_message(message, "cannot write %s\n", path);
        return 0;
    }
    return 1;
}

}  // namespace

// Example: a container already holding 480 x 640 returns 1 for allocate(480, 640) of the same kind
// without touching its block, and 0 with a message for any other size.
int MATRIX_container::allocate(int rows_, int columns_, int kind_, char *message) {
    if (rows != 0) {
        if (rows_ != rows || columns_ != columns) {
            set_message(message, "WRONG rows and cols for MATRIX!\n");
            return 0;
        }
    } else {
        // Sizes past max_matrix_pixels skip the allocation and end in the "no memory" message;
        // nothrow turns a failed allocation into a null pointer, and () zeroes the block.
        bool sane = rows_ > 0 && columns_ > 0 &&
                    static_cast<uint64_t>(rows_) * static_cast<uint64_t>(columns_) <= max_matrix_pixels;
        size_t n = sane ? static_cast<size_t>(rows_) * static_cast<size_t>(columns_) : 0;
        if (sane) {
            if (kind_ == matrix_kind_grey) {
                grey.reset(new (std::nothrow) uint16_t[n]());
            } else {
                rgb.reset(new (std::nothrow) uint8_t[n * 3]());
            }
        }
        // Size and kind are recorded only once the block exists, so a failed allocation leaves
        // rows at 0.
        if ((kind_ == matrix_kind_grey && grey) || (kind_ != matrix_kind_grey && rgb)) {
            rows = rows_;
            columns = columns_;
            kind = kind_;
        }
    }
    // Success needs the recorded kind, its block and the requested kind to agree; a requested kind
    // that is neither grey nor rgb reaches the message.
    if (kind == matrix_kind_grey && grey && kind_ == matrix_kind_grey) return 1;
    if (kind == matrix_kind_rgb && rgb && kind_ == matrix_kind_rgb) return 1;
    set_message(message, kind_ == matrix_kind_rgb ? "NO MEM FOR RGB MATRIX!\n" : "NO MEM FOR  MATRIX!\n");
    return 0;
}

void MATRIX_container::release() {
    grey.reset();
    rgb.reset();
    rows = columns = 0;
}

int MATRIX_container::copy_rgb(const uint8_t *buffer, int rows_, int columns_, char *message) {
    // release sets rows to 0 and kind is reset here, so allocate takes the new size instead of
    // comparing it with the old one.
    release();
    kind = matrix_kind_unset;
    if (!buffer) {
        set_message(message, "NO MEM FOR RGB MATRIX!\n");
        return 0;
    }
    if (!allocate(rows_, columns_, matrix_kind_rgb, message)) return 0;
    // allocate has just stored rows_ and columns_, so exactly rows_ * columns_ * 3 bytes are read
    // from the caller's buffer.
    std::memcpy(rgb.get(), buffer, static_cast<size_t>(rows) * static_cast<size_t>(columns) * 3);
    return 1;
}

int save_bmp(const char *path, const MATRIX_container &c, char *message) {
    bool has_block = c.rows > 0 && c.columns > 0 &&
                     ((c.kind == matrix_kind_grey && c.grey) || (c.kind != matrix_kind_grey && c.rgb));
    if (!has_block) {
        set_message(message, "EMPTY MATRIX!\n");
        return 0;
    }
    const size_t cols = static_cast<size_t>(c.columns);
    if (c.kind == matrix_kind_grey) {
        return write_bmp(
            path, c.rows, c.columns,
            [&](int r, uint8_t *out) {
                // Each grey row is cols values; only the low byte goes to all three channels, so a
                // value of 256 is written as 0.
                const uint16_t *src = c.grey.get() + static_cast<size_t>(r) * cols;
                for (size_t x = 0; x < cols; ++x)
                    out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = src[x] & 0xFF;
            },
            message);
    }
    return write_bmp(
        path, c.rows, c.columns,
        [&](int r, uint8_t *out) {
            const uint8_t *src = c.rgb.get() + static_cast<size_t>(r) * cols * 3;
            for (size_t x = 0; x < cols; ++x) {
                // Red and blue swap places: the buffer holds red, green, blue and the file holds
                // blue, green, red.
                out[3 * x] = src[3 * x + 2];
                out[3 * x + 1] = src[3 * x + 1];
                out[3 * x + 2] = src[3 * x];
            }
        },
        message);
}

int save_rgb_rect_bmp(const char *path, const uint8_t *buffer, int rows, int columns, int row_from,
                      int row_to, int column_from, int column_to, char *message) {
    if (!buffer || rows <= 0 || columns <= 0) {
        set_message(message, "NO PIXELS FOR BMP!\n");
        return 0;
    }
    // Bounds are inclusive, so row_to must be below rows; rows 0..9 of a 10-row buffer make a
    // 10-row file.
    if (row_from < 0 || row_to >= rows || row_from > row_to || column_from < 0 || column_to >= columns ||
        column_from > column_to) {
        set_message(message, "WRONG rectangle for BMP!\n");
        return 0;
    }
    const size_t stride = static_cast<size_t>(columns) * 3;
    const int32_t used_columns = column_to - column_from + 1;  // >= 1: checked above
    const size_t width = static_cast<size_t>(used_columns);
    // origin is the rectangle's top-left byte; image row r is a whole buffer stride further on,
    // since the rectangle's rows are not contiguous in the buffer.
    const uint8_t *origin =
        buffer + static_cast<size_t>(row_from) * stride + static_cast<size_t>(column_from) * 3;
    return write_bmp(
        path, row_to - row_from + 1, column_to - column_from + 1,
        [&](int r, uint8_t *out) {
            const uint8_t *src = origin + static_cast<size_t>(r) * stride;
            for (size_t x = 0; x < width; ++x) {
                out[3 * x] = src[3 * x + 2];
                out[3 * x + 1] = src[3 * x + 1];
                out[3 * x + 2] = src[3 * x];
            }
        },
        message);
}

int save_rgb_bmp(const char *path, const uint8_t *buffer, int rows, int columns, int row_from, int row_to,
                 int column_from, int column_to, char *message) {
    // Same arguments, result and messages as save_rgb_rect_bmp.
    return save_rgb_rect_bmp(path, buffer, rows, columns, row_from, row_to, column_from, column_to, message);
}

}  // namespace anpr
