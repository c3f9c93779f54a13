// Harvested classifier inputs: grids the reading road really classified,
// with the true symbol taken from the photo's label.  They measure the
// network on what the road cuts from evaluation photographs and scenes;
// the trainer never reads them.
//
// Records
//   harvested_grid        one grid, its true symbol and its source
//
// Files
//   write_harvest, read_harvest   a small binary file of records
//
// Notes
//   1. The file starts with "anpr-harvest 2\n"; each record is the symbol
//      index (one byte), the source name (two-byte length, then the bytes)
//      and 242 little-endian floats.
#pragma once

#include <string>
#include <vector>

#include "char_samples.h"

namespace train {

struct harvested_grid {
    int label = -1;      // alphabet index
    std::string source;  // photo file name or synthetic scene name
    float grid[grid_cells];
};

bool write_harvest(const std::string &path, const std::vector<harvested_grid> &grids);
// False when the file cannot be read or is not a harvest file.
bool read_harvest(const std::string &path, std::vector<harvested_grid> &grids);

}  // namespace train
