// Connected-component labelling (being written).
#include "imgproc/labelling.h"

#include <cstdlib>

#include "imgproc/imgproc_status.h"

namespace anpr {

label_map::~label_map() {
    release();
}
label_map::label_map(label_map &&) noexcept {}
label_map &label_map::operator=(label_map &&) noexcept {
    return *this;
}
int32_t label_map::set_rectangle(int32_t, int32_t, int32_t, int32_t) {
    return imgproc_bad_argument;
}
void label_map::release() {}
int32_t label_components(const uint16_t *, int32_t, int32_t, label_map *, bool, region_class *) {
    return imgproc_bad_argument;
}
bool flood_fill_step(label_map *, flood_stack *, const uint16_t *, int32_t, int32_t, int32_t, uint16_t,
                     int32_t, region_item *) {
    return true;
}
int32_t build_label_index(label_map *) {
    return imgproc_bad_argument;
}
region_seeker::region_seeker() {}
region_seeker::~region_seeker() {
    clear();
}
int32_t region_seeker::attach(label_map *) {
    return imgproc_bad_argument;
}
int32_t region_seeker::scan_line(int32_t, int32_t, int32_t, int32_t, int32_t) {
    return imgproc_bad_argument;
}
int32_t region_seeker::get_runs(t_interval_set *) const {
    return -1;
}
void region_seeker::clear() {}
bool region_seeker::is_visited(int32_t) const {
    return false;
}
void region_seeker::mark_visited(int32_t) {}
bool region_seeker::is_seen(int32_t) const {
    return false;
}
int32_t rotate_region(uint16_t *, int32_t, int32_t, const uint16_t *, int32_t, int32_t, const region_item *,
                      region_item *, float) {
    return imgproc_bad_argument;
}

}  // namespace anpr
