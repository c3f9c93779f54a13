// Line fitting (being written).
#include "imgproc/ransac.h"

namespace anpr {

ransac_line::ransac_line(int32_t n, const int_point *pts, bool *flags, const int32_t *point_groups)
    : points(pts),
      point_count(n),
      inlier_flags(flags),
      flags_borrowed(flags != nullptr),
      groups(point_groups) {}
ransac_line::~ransac_line() {}
void line_through_points(float *, float *, int32_t *, int32_t, int32_t, int32_t, int32_t) {}
int32_t mark_inliers(float, float, int32_t, bool *, const int_point *, int32_t, float) {
    return 0;
}
float mean_residual(const int_point *, int32_t, float, float, int32_t, const bool *) {
    return ransac_no_line_error;
}
float fit_line_least_squares(const int_point *, int32_t, float *, float *, int32_t *, const bool *) {
    return ransac_no_line_error;
}
bool ransac_fit_line(ransac_line *) {
    return false;
}

}  // namespace anpr
