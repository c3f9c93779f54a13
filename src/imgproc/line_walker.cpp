// Bresenham walks (being written).
#include "imgproc/line_walker.h"

namespace anpr {

void breseman_walker::init(int32_t, int32_t, int32_t, int32_t) {}
bool breseman_walker::visit(int32_t, int32_t) {
    return false;
}
void breseman_walker::walk() {}
void breseman_walker::walk_thin() {}
void breseman_walker::walk_thick() {}
bool breseman_walker::step(int32_t *, int32_t *) {
    return false;
}
bool breseman_walker::outside_clip(int32_t, int32_t) const {
    return false;
}
void breseman_walker::advance() {}

}  // namespace anpr
