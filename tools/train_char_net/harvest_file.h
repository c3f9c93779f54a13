// Harvested classifier inputs: grids the reading road really classified,
// with the true symbol taken from the photo's label.
//
// Records
//   harvested_grid        one grid, its true symbol, its split and its source
//
// Files
//   write_harvest, read_harvest   a small binary file of records
//   photo_held_out               the fixed split of labelled photos by name
//
// Notes
//   1. The file starts with "anpr-harvest 1\n"; each record is the symbol
//      index (one byte), the held-out flag (one byte), the source name
//      (two-byte length, then the bytes) and 242 little-endian floats.
//   2. Photos are split by a hash of their file name: one photo in three
//      (hash % 3 == 0) is held out.  Its grids are only ever measured, and
//      the photos kept for training are reported apart from it.
#pragma once

#include <string>
#include <vector>

#include "char_samples.h"

namespace train {

struct harvested_grid {
    int label = -1;  // alphabet index
    bool held_out = false;
    std::string source;  // photo file name or synthetic scene name
    float grid[grid_cells];
};

bool write_harvest(const std::string &path, const std::vector<harvested_grid> &grids);
// False when the file cannot be read or is not a harvest file.
bool read_harvest(const std::string &path, std::vector<harvested_grid> &grids);

bool photo_held_out(const std::string &file_name);

}  // namespace train
