// The region record's reset to a new candidate.
#include "imgproc/region_item.h"

namespace anpr {

void region_item::reset() {
    *this = region_item();
}

}  // namespace anpr
