// The kit's own check of its geometry, run by `anpr-scenes --self-check`
// and by ctest when the kit is built.
//
// Operations
//   self_check   runs the checks, one line each on `out`
//
// Notes
//   1. What is checked: the plate map and its inverse agree; a positive
//      tilt turns the plate counter-clockwise; every pixel the plate covers
//      whole is painted and every pixel a pasted plate changes lies in the
//      labelled box, which is tight (each side within two pixels of a
//      changed pixel), at tilts up to 15 degrees with shear and keystone; layout boxes lie inside their plate
//      and do not overlap; texts follow their layout; the split of a few
//      file names is pinned (a change would move photos between dev and
//      test); the same generator gives the same scene.
//   2. Checks that need fonts or photos are skipped, with a line saying so,
//      when the shared data folder is absent.
#pragma once

#include <ostream>
#include <string>

namespace scenes {

// Returns 0 when every check that ran passed, 1 otherwise.
int self_check(const std::string &data_dir, std::ostream &out);

}  // namespace scenes
