// Projection profiles and their matching, shared by the profile routines
// and the registration routines of the image library.
#pragma once

#include <cstdint>
#include <vector>

#include "anpr_dib.h"

namespace anpr::dibproc::profile {

// The most entries a profile may have (a step far below one pixel asks for
// more than any image needs).
inline constexpr int64_t max_profile_entries = int64_t(1) << 24;

// Row (horizontal == true) or column profile of the image, as described at
// TDIB::CalcHorzProjectionsIntoBuffer; entries of depths other than 1 and 8
// bits stay 0.
std::vector<int64_t> image_profile(const TDIB &image, bool horizontal, double step, bool cumulative);

struct profile_match {
    int32_t offset_x = 0, offset_y = 0, scale_x = 0, scale_y = 0;
    double cost = 0;
};

// The search of CalcolaOffsetProiezioni on profiles held in vectors.
profile_match match_profiles(const std::vector<int64_t> &target_rows, const std::vector<int64_t> &target_cols,
                             const std::vector<int64_t> &self_rows, const std::vector<int64_t> &self_cols,
                             int32_t range_x, int32_t range_y, int32_t scale_range_x, int32_t scale_range_y);

}  // namespace anpr::dibproc::profile
