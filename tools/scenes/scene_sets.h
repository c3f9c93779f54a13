// Evaluation sets: the dev/test split of the background photos, a whole set
// of scenes written as a labelled folder, and the rescaled copies of a
// labelled folder.
//
// Operations
//   Splits
//     split_of          "dev" or "test" for a photo file name (fixed hash)
//     parse_split       dev, test or all
//   Backgrounds
//     read_backgrounds  the photos of one split, with their plate boxes
//   Sets
//     make_set          N scenes as JPEGs plus labels.csv (plate scenes, or
//                       sign scenes with `signs`)
//     rescale_set       every photo of a split scaled by a factor, labels too
//     write_label_rows  the labels.csv text (file,text,x,y,w,h,layout,note)
//
// Notes
//   1. The split is the lowest bit of the 32-bit FNV-1a hash of the file
//      name: stable across runs, machines and the order of labels.csv, and
//      blind to what the photo shows.  Thresholds are tuned on dev sets;
//      figures are reported on test sets.
//   2. A set is a function of its arguments: scene i uses its own generator
//      seeded with (seed, split, i), and the background of scene i is the
//      (i mod n)-th of the split's photos ordered by a hash of the seed and
//      the file name.  The same arguments give the same files, whatever the
//      number of worker threads.
//   3. Scene files are named "s0001.jpg" onward; labels.csv lists their
//      plates in file order.  The output folder is created when missing;
//      files of the same names are overwritten.
//   4. A rescaled label keeps the pixels its box covered: its edges are
//      scaled outward (floor of the left/top, ceiling of the right/bottom).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "labels.h"
#include "scene_maker.h"

namespace scenes {

enum class split { dev, test, all };

split split_of(const std::string &file);
bool parse_split(const std::string &text, split &out);
const char *split_name(split s);

// Reads `photos_dir`/labels.csv and keeps the photos of `which` (the first
// label of each photo gives its plate).  False with `error` set when the
// labels cannot be read or no photo is left.
bool read_backgrounds(const std::string &photos_dir, split which, std::vector<background> &out,
                      std::string &error);

struct set_request {
    scene_options options;
    std::string data_dir;  // the shared data folder (fonts, templates, photos/eu)
    std::string out_dir;
    split which = split::test;
    uint64_t seed = 1;
    int count = 150;
    int jobs = 1;
    bool signs = false;  // speed discs beside the photos' own plates (sign_scene.h)
};

// Note 2, 3.  Returns 0 on success, 1 on a fault (message on `err`).
int make_set(const set_request &req, std::ostream &err);

// Writes every photo of `which` in `photos_dir`, scaled by `factor`, as a
// JPEG of quality 95 into `out_dir`, with labels.csv scaled to match
// (note 4).  Returns 0 on success, 1 on a fault.
int rescale_set(const std::string &photos_dir, double factor, split which, const std::string &out_dir,
                std::ostream &err);

// One labels.csv row per label (and the header).  `notes` runs beside
// `labels` (missing entries write an empty note).
void write_label_rows(std::ostream &out, const std::vector<anpr::eval::label> &labels,
                      const std::vector<std::string> &notes);

}  // namespace scenes
