// The order of the kept plates (see plate_ranking.h for the rules and why).
//
// Operations
//   plate_recognised_chars, plate_fully_inside, plate_ranked_before,
//   rank_plates
#include "reading/plate_ranking.h"

#include <algorithm>

namespace anpr {

int32_t plate_recognised_chars(const plate_result &plate) {
    const plate_reading &r = plate.reading;
    const int32_t n = std::max(0, std::min(r.char_count, max_plate_chars));
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        const char_result &c = r.chars[i];
        if (!c.not_recognised && c.chosen >= 0 && c.chosen < max_char_alternatives) ++k;
    }
    return k;
}

bool plate_fully_inside(const plate_result &plate, int32_t width, int32_t height) {
    return plate.x_min > 0 && plate.y_min > 0 && plate.x_max < width - 1 && plate.y_max < height - 1 &&
           plate.x_min <= plate.x_max && plate.y_min <= plate.y_max;
}

bool plate_ranked_before(const plate_result &a, const plate_result &b, int32_t width, int32_t height) {
    const int32_t ka = plate_recognised_chars(a), kb = plate_recognised_chars(b);
    if (ka != kb) return ka > kb;
    const bool ia = plate_fully_inside(a, width, height), ib = plate_fully_inside(b, width, height);
    if (ia != ib) return ia;
    return a.reading.confidence > b.reading.confidence;
}

void rank_plates(plate_result *plates, int32_t count, int32_t width, int32_t height) {
    if (plates == nullptr || count < 2 || count > max_kept_plates) return;
    // Insertion by copies: plate_result has no move of its own and the list
    // holds at most three plates.
    for (int32_t i = 1; i < count; ++i) {
        int32_t j = i;
        while (j > 0 && plate_ranked_before(plates[i], plates[j - 1], width, height)) --j;
        if (j == i) continue;
        const plate_result held = plates[i];
        for (int32_t k = i; k > j; --k) plates[k] = plates[k - 1];
        plates[j] = held;
    }
}

}  // namespace anpr
