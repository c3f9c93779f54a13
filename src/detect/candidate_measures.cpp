// Candidate measures: the regularity score that ranks candidates, the text
// angle, and the collection of character-like regions of a label store.
//
// Operations
//   ensure_fill_percent        fill of the box, computed once and stored
//   is_filled_square           a solid square blob (never a character)
//   score_subset_regularity    50..100 from the count, height spread and shapes
//   text_angle                 angle of the fitted lines, deriving missing ones
//   collect_char_regions       character-like regions of one value and height
//   median_item_height         the typical height of a subset's items
//   near_height                an item about as high as a text line's characters
//
// Notes
//   1. text_angle leaves a missing line unset when no item qualifies (no
//      leftmost and rightmost item exist to draw it through) and returns 0.
//   2. The regularity score of an empty subset is 0 and nothing is divided.
#include <algorithm>
#include <cmath>
#include <vector>

#include "detect/plate_extractor.h"
#include "imgproc/numeric_helpers.h"

namespace anpr {

int32_t ensure_fill_percent(region_item &item) {
    if (item.fill_percent > 0) return item.fill_percent;
    if (item.pixel_count == 0) {
        item.fill_percent = -1;
        return -1;
    }
    const double area = static_cast<double>(item.x1 - item.x0 + 1) * (item.y1 - item.y0 + 1);
    if (area <= 0) {
        item.fill_percent = -1;
        return -1;
    }
    item.fill_percent = static_cast<int16_t>(std::min(round_half_up(item.pixel_count / area * 100.0), 32767));
    return item.fill_percent;
}

bool is_filled_square(region_item &item) {
    if (item.aspect_percent <= 80) return false;
    return ensure_fill_percent(item) > 80;
}

int32_t score_subset_regularity(region_subset &subset, const char_count_table &table) {
    const int32_t n = subset.count;
    const int32_t H = mean_height(subset);
    if (n <= 0) return 0;
    const int32_t lo = table.min_chars_1;
    const int32_t hi = table.max_chars_1;
    int32_t c;
    if (lo - 3 <= n && n <= hi) {
        if (n >= lo)
            c = 100;
        else if (n == lo - 3)
            c = 65;
        else if (n == lo - 2)
            c = 70;
        else
            c = 80;
    } else if (n <= hi + 2) {
        c = 75;
    } else if (n <= hi + 4) {
        c = 60;
    } else {
        c = 50;
    }
    double sum_sq = 0.0;
    for (int32_t k = 0; k < n; ++k) {
        const double d = subset.items[k].height() - H;
        sum_sq += d * d;
    }
    const double s = std::sqrt(sum_sq) / n;
    const double e = (s != 0.0 && H != 0) ? (H - s) / H : 1.0;
    const int32_t f = round_half_up(c * std::fabs(e));
    int32_t k_ok = 0;
    for (int32_t k = 0; k < n; ++k) {
        region_item &it = subset.items[k];
        if (it.aspect_percent > 0 && !is_filled_square(it)) ++k_ok;
    }
    return static_cast<int32_t>(static_cast<double>(k_ok) / n * f);
}

float text_angle(plate_extractor &extractor, region_subset &subset) {
    if (!extractor.top_line.fitted || !extractor.bottom_line.fitted) {
        int32_t ones = 0, zeros = 0;
        for (int16_t m : extractor.region_flags) {
            if (m == 1) ++ones;
            if (m == 0) ++zeros;
        }
        const int16_t majority = ones >= zeros ? 1 : 0;
        const region_item *left = nullptr;
        const region_item *right = nullptr;
        int32_t marked = 0;
        for (int32_t k = 0; k < subset.count; ++k) {
            region_item copy = subset.items[k];
            const int32_t aspect = region_aspect_percent(&copy, 0.5f);
            if (aspect < 75) continue;
            if (aspect > 80 && ensure_fill_percent(subset.items[k]) > 80) continue;
            const region_item &it = subset.items[k];
            if (left == nullptr || it.x0 < left->x0) left = &it;
            if (right == nullptr || it.x1 > right->x1) right = &it;
            if (extractor.flag(k) == majority) ++marked;
        }
        if (left != nullptr && right != nullptr) {
            if (!extractor.top_line.fitted) {
                extractor.top_line = line_through(left->x0, left->y0, right->x0, right->y0);
                extractor.top_line.fitted = marked >= 3;
            }
            if (!extractor.bottom_line.fitted) {
                extractor.bottom_line = line_through(left->x0, left->y1, right->x0, right->y1);
                extractor.bottom_line.fitted = marked >= 3;
            }
        }
    }
    float sum = 0.0f;
    int32_t lines = 0;
    if (extractor.top_line.fitted) {
        sum += extractor.top_line.slope;
        ++lines;
    }
    if (extractor.bottom_line.fitted) {
        sum += extractor.bottom_line.slope;
        ++lines;
    }
    return lines == 0 ? 0.0f : std::atan(sum / lines);
}

void collect_char_regions(plate_extractor &extractor, label_map &store, region_subset &subset,
                          int32_t value) {
    if (store.region_count < 2 || store.regions == nullptr) return;
    for (int32_t k = 0; k < store.region_count; ++k) {
        region_item &it = store.regions[k];
        if (it.class_code != class_char_like) continue;
        if (is_filled_square(it)) continue;
        if (it.value != value) continue;
        const int32_t h = it.height();
        if (extractor.min_region_height >= 0 && h < extractor.min_region_height) continue;
        if (extractor.max_region_height >= 0 && h > extractor.max_region_height) continue;
        subset.append(it);
    }
}

int32_t median_item_height(const region_subset &subset) {
    std::vector<int32_t> h;
    for (int32_t k = 0; k < subset.count; ++k) h.push_back(subset.items[k].y1 - subset.items[k].y0 + 1);
    if (h.empty()) return 0;
    std::nth_element(h.begin(), h.begin() + h.size() / 2, h.end());
    return h[h.size() / 2];
}

bool near_height(const region_item &item, int32_t height) {
    const float h = static_cast<float>(item.y1 - item.y0 + 1);
    return std::fabs(h - static_cast<float>(height)) <= text_line_height_share * static_cast<float>(height);
}

}  // namespace anpr
