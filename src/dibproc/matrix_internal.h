// Shared pieces of the complex matrix's sources: messages and size checks.
#pragma once

#include <cstdint>

#include "anpr_dib.h"

namespace anpr::dibproc::cmatrix {

// The strings below are passed verbatim as exception messages by the matrix sources, so their
// spelling is part of the text a caller receives.
inline constexpr const char *msg_not_same_size = "Appliyng Matrix Not Same Size";
inline constexpr const char *msg_product_size =
    "Operation can't complete because first matrix column count not equal second matrix row count.";
inline constexpr const char *msg_not_square = "Matrix Not Square.";
inline constexpr const char *msg_singular = "Matrix is singular.";
inline constexpr const char *msg_free_div_zero = "Dividyig By Zero.";
inline constexpr const char *msg_div_zero = "Evaluting Can't Complete Because Deviding By Zero";
inline constexpr const char *msg_short_array = "Comes Short elements in array.";
inline constexpr const char *msg_signature = "Wrong signature of matrix";
inline constexpr const char *msg_header = "Wrong header of matrix";
inline constexpr const char *msg_version = "Version of file not supported";
inline constexpr const char *msg_stream_short = "Matrix stream ends before its items";
inline constexpr const char *msg_matrix_size = "Invalid matrix size";
inline constexpr const char *msg_matrix_index = "Matrix index out of range";
inline constexpr const char *msg_vector_size = "Matrix sizes do not match";

// Raises ERangeError unless cols x rows is a size a matrix may have.
inline void check_matrix_size(int64_t cols, int64_t rows) {
    // Negative sizes and sizes above MaxItems on either axis are rejected before the product is
    // tested, so the product multiplies two values no larger than MaxItems; a 0 x 5 size passes
    // because its product is 0.
    if (cols < 0 || rows < 0 || cols > TMatrix::MaxItems || rows > TMatrix::MaxItems ||
        cols * rows > TMatrix::MaxItems)
        throw ERangeError(msg_matrix_size);
}

}  // namespace anpr::dibproc::cmatrix
