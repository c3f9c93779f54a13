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
#include "reading/network_char_reader.h"

#include <algorithm>

#include "ocr/char_recognition.h"

namespace anpr {

network_char_reader::network_char_reader() : candidates_(new char_candidate[char_candidate_slots]) {}

int32_t network_char_reader::read_chars(plate_recognizer &reader, char_result *chars, int32_t capacity,
                                        int32_t &mean_width, int32_t &mean_height) {
    mean_width = mean_height = -1;
    if (chars == nullptr || capacity <= 0) return 0;
    plate_image plate;
    plate.pixels = reader.crop;
    plate.rows = reader.height;
    plate.cols = reader.width;
    plate.angle = reader.angle;
    plate.labels = &reader.labels;
    plate.top_line = reader.top_line;
    plate.bottom_line = reader.bottom_line;
    plate.char_loc_count =
        std::max(0, std::min(reader.char_count, static_cast<int32_t>(reader.chars.size())));
    plate.char_locs = reader.chars.data();
    plate.regions = &reader.final_regions;

    auto o = std::make_unique<ocr>();
    o->candidates = candidates_.get();
    o->processor = &processor_;
    o->render = &render_;
    o->plate = &plate;
    const int32_t read = recognize_plate_chars(*o);
    if (read < 0) return 0;

    const int32_t n =
        std::min({capacity, static_cast<int32_t>(ocr_result_slots), reader.final_regions.count});
    for (int32_t k = 0; k < n; ++k) {
        chars[k] = o->results[k];
        chars[k].value3 = reader.final_regions.items[k].value2;
    }
    mean_width = o->mean_char_width;
    mean_height = o->mean_char_height;
    return std::min(read, n);
}

}  // namespace anpr
