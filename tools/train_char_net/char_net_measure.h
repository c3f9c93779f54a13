// Measuring a character network through the library's classify_char.
//
// Measuring
//   measure_char_net     top-1 accuracy on held-out renders of the Italian
//                        plate font, on held-out photographed characters
//                        and on the held-out real crops, the confusion
//                        pairs, and the mean top-1 confidence of correct
//                        readings and of junk windows
//   measure_grids        the same for grids harvested through the reading
//                        road (harvest_crops), every grid of the file
//   measure_report       the figures as text
//
// Notes
//   1. Every sample goes through classify_char with four alternatives, the
//      library's default, exactly as the reading road calls it; a box that
//      yields no alternative counts as an error.
//   2. The held-out renders and photographed lines use random streams the
//      trainer never draws from; the real crops are the split the trainer
//      leaves out (char_samples.h).
//   3. Harvested grids are already the classifier's input: they go through
//      the network and the same ranking classify_char applies, without a
//      second sampling.  They come from evaluation photographs or scenes
//      and are never trained on.
#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "char_samples.h"
#include "harvest_file.h"
#include "ocr/fann_nnocr.h"

namespace train {

struct measure_set {
    std::string name;
    int total = 0;
    int correct = 0;
    double conf_correct_sum = 0.0;                        // top-1 confidence of correct readings
    std::map<std::pair<char, char>, int> confusions;      // (true, read) -> count
    std::vector<std::array<float, grid_cells>> failures;  // grids of the first misreadings
    // By box height: under 20, 20 to 34, 35 and more rows.
    int band_total[3] = {0, 0, 0};
    int band_correct[3] = {0, 0, 0};
    bool has_heights = true;
    double accuracy() const { return total ? 100.0 * correct / total : 0.0; }
    double mean_conf_correct() const { return correct ? conf_correct_sum / correct : 0.0; }
};

struct measure_result {
    measure_set renders;
    measure_set photos;
    measure_set crops;
    measure_set harvest;  // harvested grids; empty when none were given
    int junk_total = 0;
    double junk_conf_sum = 0.0;
    double mean_junk_conf() const { return junk_total ? junk_conf_sum / junk_total : 0.0; }
};

struct measure_config {
    uint64_t seed = 7;
    int renders_per_symbol = 300;
    int photo_lines = 1500;
    int junk = 3000;
    int min_height = 12;
    int max_height = 60;
    int threads = 4;
};

// Measures `classifier` with the renderer's fonts `fonts` (load_plate_fonts:
// the Italian plate font first) and the held-out crops of `crops`.
measure_result measure_char_net(const anpr::fann_nnocr &classifier, const glyph_renderer &r,
                                const std::vector<int> &fonts, const std::vector<real_crop> &crops,
                                const measure_config &cfg);
// Measures `classifier` on every grid of `grids` into m.harvest.
void measure_grids(const anpr::fann_nnocr &classifier, const std::vector<harvested_grid> &grids,
                   const measure_config &cfg, measure_result &m);

std::string measure_report(const measure_result &m, const measure_config &cfg);

// Clean renders (no degradation) of every symbol of the given fonts at 14,
// 24 and 40 px: a line with the count read correctly and the misses.
std::string clean_render_check(const anpr::fann_nnocr &classifier, const glyph_renderer &r,
                               const std::vector<int> &fonts);

// Contact sheet of the misread grids (renders, then crops).
void write_failure_sheet(const std::string &path, const measure_result &m);

}  // namespace train
