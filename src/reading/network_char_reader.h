// The recogniser the plate reader runs by default: the character analysis
// and the trained network, over the reader's final regions.
//
// Recogniser
//   network_char_reader          the 24 character candidates, the character
//                                processor and the render buffer of one
//                                reader, and the call into the character
//                                recognition driver
//   network_char_reader::read_chars
//
// Notes
//   1. The reader's view of the plate (crop, size, angle, labels, a text
//      line's lines, the positions, the final regions) is handed to the
//      driver as a plate_image; nothing of the reader is written.
//   2. The driver numbers its readings by final region; the reading stages
//      need the position a character came from, so each reading's position
//      index is set to the owner position of its final region.
//   3. The candidates, processor and render buffer live as long as the
//      reader and are reused by every read of a recognition.
//   4. A two-line plate is read one text line at a time, each with its own
//      lines, the line of more characters first: its slant stands the other
//      line's characters upright (network_char_reader.cpp, notes 2 and 3).
#pragma once

#include <memory>

#include "imgproc/grey16_buffer.h"
#include "ocr/char_candidate.h"
#include "ocr/char_processor.h"
#include "reading/plate_reader.h"

namespace anpr {

class network_char_reader : public plate_char_reader {
public:
    network_char_reader();
    int32_t read_chars(plate_recognizer &reader, char_result *chars, int32_t capacity, int32_t &mean_width,
                       int32_t &mean_height) override;

private:
    // Runs the driver over `regions` with the given text lines.
    int32_t read_line(plate_recognizer &reader, const region_subset &regions, const plate_line &top,
                      const plate_line &bottom, char_result *results, int32_t &mean_width,
                      int32_t &mean_height);

    std::unique_ptr<char_candidate[]> candidates_;
    char_processor processor_;
    grey16_buffer render_;
};

}  // namespace anpr
