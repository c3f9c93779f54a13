// The recognition driver and the plate merge.
//
// Operations
//   anpr_process          one recognition over a session whose grey image is set
//   ensure_engine_ready   per-call flags and the debug file name
//   merge_plate_result    keep, replace or drop the plate in the scratch slot
//   build_debug_path      "<DrawPath>/<name>.bmp" with bounds
//   write_debug_image     the overlay BMP, written whole or not at all
//
// Notes
//   1. The merge keeps at most max_kept_plates plates whatever the setting
//      says: the fourth slot is the scratch slot.
//   2. Confidence 55 is the keep threshold, compared as an integer.
//   3. The debug BMP is written to a temporary name and renamed, so a reader
//      never sees half a file; a path that does not fit writes nothing and the
//      recognition still returns its plates.
//   4. Drawing: boxes whenever DrawRoi or DrawChars is not 0; texts (plate
//      and sign texts, each plate's confidence and the recognition's time)
//      only when DrawChars is not 0.  Both flags are set afresh on every
//      call.
//   5. Two recognitions (in this process or in two processes) may draw to
//      the same file at once, e.g. two images without a name; each writes
//      its own temporary file, and the last rename wins with a whole file.
//   6. The driver only reads the process-wide settings and schemas: its
//      caller holds an engine_reader (engine_gate.h), which has reloaded the
//      settings first when they were stale.
#pragma once

#include <cstddef>

#include "detect/session.h"

namespace anpr {

constexpr const char *default_debug_name = "dalvesta";

void anpr_process(anpr_session &s);
// Called inside every recognition after localisation when set; tests use it
// to stand a failing stage in.
using recognition_hook = void (*)(anpr_session &);
extern recognition_hook recognition_stage_hook;
void ensure_engine_ready(anpr_session &s);
// Fills the session's candidate list from its grey image, then frees the
// work buffer (only localisation uses it).
void locate_plates(anpr_session &s);
// Merges plates[plate_count] into the kept plates; max_plates is
// WorkSettings/maxPlateXImg.
void merge_plate_result(anpr_session &s, int max_plates);
// Writes "<dir>/<name or dalvesta>.bmp" into out; false (and out empty) when
// it does not fit.
bool build_debug_path(char *out, size_t out_size, const char *dir, const char *name);
void write_debug_image(anpr_session &s);

}  // namespace anpr
