// The default recogniser of the plate reader: the character recognition
// driver over the reader's final regions.
//
// Recogniser
//   network_char_reader::network_char_reader   candidates for one reader
//   network_char_reader::read_chars            plate view, driver, positions
//
// Notes
//   1. The driver's readings keep their final-region order; only their
//      position index is rewritten (to the final region's owner position).
//      The driver's view of the crop has the reader's binarised window
//      (plate_reader.h note 8): it loads nothing from outside the slot's box.
//   2. A two-line plate is read line by line: the driver loads a character
//      that has no region of its own (one assembled from pieces or found by
//      a probe) between the plate's lines, and the lines it is given are
//      those of the characters' own text line; with the first line's lines
//      for all, the lower line's assembled characters came out empty.
//   3. The characters of both lines share the plate's slant, but two
//      characters (the short line of a motorcycle plate) agree on a stroke
//      angle by chance: a Y and an L agreed on the slope of the Y's arm and
//      were sheared into misreads.  So the line of more characters is read
//      first, and the slant it agreed on stands the other line's characters
//      upright.
#include "reading/network_char_reader.h"

#include <algorithm>
#include <vector>

#include "ocr/char_recognition.h"

namespace anpr {

network_char_reader::network_char_reader() : candidates_(new char_candidate[char_candidate_slots]) {}

int32_t network_char_reader::read_line(plate_recognizer &reader, const region_subset &regions,
                                       const plate_line &top, const plate_line &bottom, char_result *results,
                                       int32_t &mean_width, int32_t &mean_height) {
    plate_image plate;
    plate.pixels = reader.crop;
    plate.rows = reader.height;
    plate.cols = reader.width;
    binarised_window(reader, plate.window);
    plate.angle = reader.angle;
    plate.labels = &reader.labels;
    plate.top_line = top;
    plate.bottom_line = bottom;
    plate.char_loc_count =
        std::max(0, std::min(reader.char_count, static_cast<int32_t>(reader.chars.size())));
    plate.char_locs = reader.chars.data();
    plate.regions = &regions;

    auto o = std::make_unique<ocr>();
    o->candidates = candidates_.get();
    o->processor = &processor_;
    o->render = &render_;
    o->plate = &plate;
    const int32_t read = recognize_plate_chars(*o);
    const int32_t n = std::min(static_cast<int32_t>(ocr_result_slots), regions.count);
    for (int32_t k = 0; k < n; ++k) results[k] = o->results[k];
    mean_width = o->mean_char_width;
    mean_height = o->mean_char_height;
    return read < 0 ? 0 : std::min(read, n);
}

int32_t network_char_reader::read_chars(plate_recognizer &reader, char_result *chars, int32_t capacity,
                                        int32_t &mean_width, int32_t &mean_height) {
    mean_width = mean_height = -1;
    if (chars == nullptr || capacity <= 0) return 0;
    const int32_t n =
        std::min({capacity, static_cast<int32_t>(ocr_result_slots), reader.final_regions.count});
    const plate_result *slot = reader.slot;
    const int32_t lines = slot != nullptr && slot->plate_type == 2 ? 2 : 1;
    std::vector<char_result> results(static_cast<size_t>(ocr_result_slots));
    if (lines == 1) {
        const int32_t read = read_line(reader, reader.final_regions, reader.top_line, reader.bottom_line,
                                       results.data(), mean_width, mean_height);
        for (int32_t k = 0; k < n; ++k) {
            chars[k] = results[k];
            chars[k].value3 = reader.final_regions.items[k].value2;
        }
        return read;
    }
    // The final regions of each line, and where each came from (note 2).
    region_subset regions[2];
    std::vector<int32_t> from[2];
    for (int32_t k = 0; k < n; ++k) {
        const int32_t p = reader.final_regions.items[k].value2;
        for (int32_t line = 0; line < lines; ++line) {
            if (p >= 0 && p < reader.char_count && reader.chars[p].line_index == line) {
                regions[line].append(reader.final_regions.items[k]);
                from[line].push_back(k);
            }
        }
    }
    // The line of more characters first: its slant is the plate's (note 3).
    const int32_t order[2] = {regions[1].count > regions[0].count ? 1 : 0,
                              regions[1].count > regions[0].count ? 0 : 1};
    int32_t read = 0;
    processor_.given_slant = not_computed_angle;
    for (int32_t line : order) {
        if (regions[line].count == 0) continue;
        int32_t w = -1, h = -1;
        read += read_line(reader, regions[line], slot->top_lines[line], slot->bottom_lines[line],
                          results.data(), w, h);
        if (processor_.given_slant == not_computed_angle && processor_.slant_agreed)
            processor_.given_slant = processor_.consensus_angle;
        for (size_t i = 0; i < from[line].size(); ++i) {
            chars[from[line][i]] = results[i];
            chars[from[line][i]].value3 = reader.final_regions.items[from[line][i]].value2;
        }
        if (line == 0 || mean_width < 0) {
            mean_width = w;
            mean_height = h;
        }
    }
    processor_.given_slant = not_computed_angle;
    return read;
}

}  // namespace anpr
