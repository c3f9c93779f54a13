// Inspection of a session for the tools: the candidate boxes of the last
// recognition, which no export returns.
#include "api/inspect.h"

#include "api/handles.h"

namespace anpr {

int candidate_boxes(ANPR_HANDLE handle, std::vector<candidate_box> &out) {
    out.clear();
    anpr_session *s = session_of(handle);
    if (!s) return ANPR_E_HANDLE;
    const region_subset_set &set = s->candidates;
    for (int32_t i = 0; i < set.count && i < set.capacity(); ++i) {
        const region_subset &c = set.subsets[i];
        out.push_back({c.x_min, c.x_max, c.y_min, c.y_max, c.type});
    }
    return ANPR_OK;
}

}  // namespace anpr
