// The blob classifier (see region_class_anpr.h for the map and notes).
#include "detect/region_class_anpr.h"

#include <algorithm>

#include "imgproc/numeric_helpers.h"

namespace anpr {

// Each limit comes from settings when set (not negative), else from the image area; setup must run
// before classify so these limits and the enable flags hold.
void region_class_anpr::setup(int32_t width, int32_t height) {
    int64_t area64 = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
    // The area is clamped to the int32 range, so a huge image gives large limits, not negative
    // ones.
    const int32_t area = static_cast<int32_t>(std::min<int64_t>(area64, INT32_MAX));

    if (settings.min_char_area >= 0) {
        min_char_area = settings.min_char_area;
    } else {
        // For example, 640 x 480 = 307,200 pixels is at most 1,000,000, so the floor is 12.
        min_char_area = area64 > large_image_area ? large_image_min_char_area : small_image_min_char_area;
        if (expected_char_height != 0) {
            // With an expected height of 20 the cap is 25, lowering a floor of 50 to 25.
            const int32_t cap = round_half_up(1.25 * expected_char_height);
            if (cap < min_char_area) min_char_area = cap;
        }
    }
    max_char_area = settings.max_char_area >= 0 ? settings.max_char_area : area / 20;
    min_plate_area = settings.min_plate_area >= 0 ? settings.min_plate_area : default_plate_area_floor;
    max_plate_area = settings.max_plate_area >= 0 ? settings.max_plate_area : area;

    for (bool &e : enabled) e = false;
    // Only classes 0, 1, 3 and 4 are enabled, so class_line and class_tiny come back from classify
    // as -1.
    enabled[0] = enabled[1] = enabled[3] = enabled[4] = true;
}

int32_t region_class_anpr::rule_class(const region_item &item) const {
    const uint32_t count = static_cast<uint32_t>(item.pixel_count);
    const uint32_t w = static_cast<uint32_t>(item.x1 - item.x0 + 1);
    const uint32_t h = static_cast<uint32_t>(item.y1 - item.y0 + 1);
    const uint32_t min_char = static_cast<uint32_t>(min_char_area);
    const uint32_t max_char = static_cast<uint32_t>(max_char_area);
    const uint32_t min_plate = static_cast<uint32_t>(min_plate_area);
    const uint32_t max_plate = static_cast<uint32_t>(max_plate_area);

    // Integer division: a floor of 12 gives 2, so blobs of 0 or 1 pixels are tiny.
    if (count < min_char / 5) return class_tiny;
    // True when the box is one pixel wide or one pixel high.
    if ((w - 1) * (h - 1) == 0) return class_line;
    if (min_char < count && count < max_char && w <= h && h < 10 * w) return class_char_like;
    // Unsigned subtraction: an h below min_char wraps to a huge value, so only h in [min_char,
    // min_char + 8] passes.
    if (min_char <= 15 && h - min_char <= 8 && static_cast<uint64_t>(min_char) * min_char < count &&
        w <= 2 * h)
        return class_char_like;
    if (min_plate < count && count < max_plate && h < w) return class_large;
    return class_other;
}

int32_t region_class_anpr::classify(region_item &item) {
    const int32_t c = rule_class(item);
    return (c >= 0 && c < region_class_count && enabled[c]) ? c : -1;
}

}  // namespace anpr
