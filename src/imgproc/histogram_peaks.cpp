// Peaks, hills and contrast stretch (being written).
#include "imgproc/histogram_peaks.h"

namespace anpr {

int32_t find_histogram_peaks(const int32_t *, histo_peak *, int32_t, int32_t) {
    return -1;
}
int32_t split_profile_into_hills(const int32_t *, profile_hill *, int32_t, int32_t) {
    return -1;
}
void sort_peaks_by_value(histo_peak *, int32_t) {}
void sort_hills_by_position(profile_hill *, int32_t) {}
int32_t percentile_cuts(const int32_t *, int32_t, double, int64_t, int32_t *, int32_t *) {
    return -1;
}
void stretch_linear(uint16_t *, int32_t, int32_t, double, double) {}
void stretch_clamped(uint16_t *, int32_t, int32_t, double, double) {}
void auto_contrast_stretch(uint16_t *, int32_t, int32_t, double, bool, const int32_t *, int32_t) {}

}  // namespace anpr
