// Status codes of the grey-image primitives.
//
// Codes
//   imgproc_ok               the operation ran
//   imgproc_bad_argument     a null pointer, an empty or inverted window, a
//                            rectangle outside its image, a size out of range
//   imgproc_no_memory        an allocation failed or its size would overflow
//
// Notes
//   1. Routines that hand back a count return it when they succeed and one of
//      these negative codes when they refuse their input, so a caller that only
//      tests "> 0" stays safe.
#pragma once

#include <cstdint>

namespace anpr {

constexpr int32_t imgproc_ok = 0;
constexpr int32_t imgproc_bad_argument = -1;
constexpr int32_t imgproc_no_memory = -2;

}  // namespace anpr
