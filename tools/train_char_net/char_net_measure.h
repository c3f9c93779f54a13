// Measuring a character network through the library's classify_char.
//
// Measuring
//   measure_char_net     top-1 accuracy on held-out renders of the Italian
//                        plate font and on the held-out real crops, the
//                        confusion pairs, and the mean top-1 confidence of
//                        correct readings and of junk windows
//   write_measure_report the figures as text
//
// Notes
//   1. Every sample goes through classify_char with four alternatives, the
//      library's default, exactly as the reading road calls it; a box that
//      yields no alternative counts as an error.
//   2. The held-out renders use random streams the trainer never draws from.
//   3. Harvested grids are already the classifier's input: they go through
//      the network and the same ranking classify_char applies, without a
//      second sampling.  Only their held-out part is measured.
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
    measure_set crops;
    measure_set harvest;  // held-out harvested grids; empty when none were given
    int junk_total = 0;
    double junk_conf_sum = 0.0;
    double mean_junk_conf() const { return junk_total ? junk_conf_sum / junk_total : 0.0; }
};

struct measure_config {
    uint64_t seed = 7;
    int renders_per_symbol = 300;
    int junk = 3000;
    int min_height = 12;
    int max_height = 60;
    int threads = 4;
};

// Measures `classifier` with the renderer's Italian font (`italian_font`),
// the junk fonts `fonts`, the held-out crops of `crops` and the held-out
// grids of `harvest`.
measure_result measure_char_net(const anpr::fann_nnocr &classifier, const glyph_renderer &r, int italian_font,
                                const std::vector<int> &fonts, const std::vector<real_crop> &crops,
                                const measure_config &cfg, const std::vector<harvested_grid> &harvest = {});

std::string measure_report(const measure_result &m, const measure_config &cfg);

// Clean renders (no degradation) of every symbol of the given fonts at 14,
// 24 and 40 px: a line with the count read correctly and the misses.
std::string clean_render_check(const anpr::fann_nnocr &classifier, const glyph_renderer &r,
                               const std::vector<int> &fonts);

// Contact sheet of the misread grids (renders, then crops).
void write_failure_sheet(const std::string &path, const measure_result &m);

}  // namespace train
