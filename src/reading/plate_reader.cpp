// The plate reader's context and the helpers its stages share.
//
// Context
//   plate_recognizer::plate_recognizer   400 fresh positions, empty tables
//   init_plate_reader                    re-target for one attempt
//   best_schema_match                    best entry above 0
//   index_list_add, index_list_contains  region-index lists
//
// Helpers
//   angle_or_zero, line_row, line_distance, label_at, region_of_label,
//   region_at, reader_schema_set
//
// Notes
//   1. init_plate_reader zeroes only the list counts: the stages read a list
//      through its count, so stale contents beyond it are never seen.
//   2. A full list drops further indices (no reader of the lists needs more
//      than 400 region positions; the label map may hold more regions).
//   3. label_at checks the rectangle and the cell count, so stages may probe
//      one row or column past a box without reading outside the labels.
#include "reading/plate_reader.h"

#include <cmath>

#include "config/settings.h"
#include "imgproc/numeric_helpers.h"

namespace anpr {

plate_recognizer::plate_recognizer() : chars(max_char_locs) {
    for (int32_t &f : final_of) f = -1;
}

void init_plate_reader(plate_recognizer &reader, anpr_session *session, uint16_t *crop, const uint16_t *grey,
                       int32_t height, int32_t width, reusable_REG_LABLES *label_holder) {
    reader.session = session;
    reader.crop = crop;
    reader.grey = grey;
    reader.height = height;
    reader.width = width;
    reader.label_holder = label_holder;
    reader.slot = nullptr;
    if (session != nullptr && session->plate_count >= 0 && session->plate_count < plate_slots)
        reader.slot = &session->plates[session->plate_count];
    for (int32_t &c : reader.lists.count) c = 0;
}

int32_t best_schema_match(const plate_recognizer &reader) {
    int32_t best = -1;
    const int32_t n = reader.best_count < best_match_slots ? reader.best_count : best_match_slots;
    for (int32_t i = 0; i < n; ++i) {
        const float s = reader.best[i].score;
        if (!(s > 0.0f)) continue;
        if (best < 0 || s > reader.best[best].score) best = i;
    }
    return best;
}

void index_list_add(region_index_lists &lists, int32_t region, int32_t list) {
    if (list < 0 || list >= index_list_count) return;
    if (index_list_contains(lists, region, list)) return;
    int32_t &n = lists.count[list];
    if (n < 0 || n >= index_list_capacity) return;
    lists.items[list][n++] = region;
}

bool index_list_contains(const region_index_lists &lists, int32_t region, int32_t list) {
    if (list < 0 || list >= index_list_count) return false;
    int32_t n = lists.count[list];
    if (n > index_list_capacity) n = index_list_capacity;
    for (int32_t i = 0; i < n; ++i)
        if (lists.items[list][i] == region) return true;
    return false;
}

float angle_or_zero(float angle) {
    if (!std::isfinite(angle) || angle == not_computed_angle) return 0.0f;
    return angle;
}

int32_t line_row(const plate_line &line, int32_t x) {
    if (line.slope == vertical_line_slope) return vertical_line_row;
    return round_half_up(static_cast<double>(line.slope) * x + line.intercept);
}

float line_distance(const plate_line &line, float x, float y) {
    if (line.slope == vertical_line_slope) return std::fabs(x - line.intercept);
    const double s = line.slope;
    return static_cast<float>(std::fabs(y - (s * x + line.intercept)) / std::sqrt(s * s + 1.0));
}

int32_t label_at(const label_map &map, int32_t x, int32_t y) {
    if (map.labels == nullptr || map.cols <= 0 || map.rows <= 0) return 0;
    if (x < map.x0 || x > map.x1 || y < map.y0 || y > map.y1) return 0;
    const int64_t dx = static_cast<int64_t>(x) - map.x0;
    const int64_t dy = static_cast<int64_t>(y) - map.y0;
    if (dx >= map.cols || dy >= map.rows) return 0;
    const int64_t cell = dy * map.cols + dx;
    if (map.labels_capacity > 0 && cell >= map.labels_capacity) return 0;
    return map.labels[cell];
}

int32_t region_of_label(const label_map &map, int32_t label) {
    if (label <= 0) return -1;
    int32_t r;
    if (map.label_to_region != nullptr) {
        if (label >= map.label_index_size) return -1;
        r = map.label_to_region[label];
    } else {
        r = label - 1;
    }
    if (r < 0 || r >= map.region_count) return -1;
    return r;
}

int32_t region_at(const label_map &map, int32_t x, int32_t y) {
    return region_of_label(map, label_at(map, x, y));
}

const plate_schema_set &reader_schema_set(const plate_recognizer &reader) {
    if (reader.schema_set != nullptr) return *reader.schema_set;
    return get_config().schema_set;
}

}  // namespace anpr
