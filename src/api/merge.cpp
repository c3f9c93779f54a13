// The plate merge: decides whether a freshly read plate is kept, replaces a
// kept plate of the same text or a weaker one, or is dropped.  This is what
// decides the plates a client reads back.
#include <cstring>

#include "api/driver.h"
#include "reading/plate_reader.h"

namespace anpr {

void merge_plate_result(anpr_session &s, int max_plates) {
    if (max_plates > max_kept_plates) max_plates = max_kept_plates;
    if (max_plates < 0) max_plates = 0;
    if (s.plate_count < 0 || s.plate_count > max_kept_plates) return;
    plate_result &fresh = s.plates[s.plate_count];
    const float c = fresh.reading.confidence;
    // Written so that a NaN confidence, which compares false both ways, is
    // dropped rather than kept.
    if (!(c >= confidence_keep)) return;

    for (int i = 0; i < s.plate_count; ++i) {
        plate_result &kept = s.plates[i];
        if (std::strncmp(kept.reading.text, fresh.reading.text, sizeof kept.reading.text) == 0) {
            if (c > kept.reading.confidence) fresh.copy_to(kept);
            return;
        }
    }
    if (s.plate_count < max_plates) {
        ++s.plate_count;
        return;
    }
    if (max_plates == 0) return;
    int weakest = 0;
    for (int i = 1; i < max_plates && i < s.plate_count; ++i)
        if (s.plates[i].reading.confidence < s.plates[weakest].reading.confidence) weakest = i;
    if (c > s.plates[weakest].reading.confidence) fresh.copy_to(s.plates[weakest]);
}

}  // namespace anpr
