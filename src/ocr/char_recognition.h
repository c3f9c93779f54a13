// The character recognition driver: reads every character of one plate
// candidate into result records.
//
// Records
//   ocr                       what one reading needs: the session's
//                             candidates, processor and render buffer, the
//                             plate, and 24 result records
//   histo                     integer column profile with cumulative sums
//
// Reading
//   recognize_plate_chars     load, straighten, trim, split and classify
//   recognize_char_box        classify one box of an image into a record
//   split_merged_chars        read a merged candidate as up to 5 pieces
//   choose_split_piece        which piece of a split stands for the position
//
// Notes
//   1. Characters are rendered into the ocr's render buffer, never into the
//      plate's binarised crop: the reader goes on reading the crop after the
//      call, and recognize_plate_chars leaves it byte for byte as it was.
//      The buffer is sized to the box being read (at most 2,000 x 2,000), so
//      no character costs a 4-megapixel fill.  With no render buffer given
//      the driver uses one of its own for the call.
//   2. At most 12 characters are read (the candidates loaded for a reading);
//      regions past the twelfth keep empty, uncounted records.
//   3. A merged blob loaded without pixels is loaded again from the
//      binarised crop (ink 0) between the plate's lines, after its box has
//      been clipped to the crop.  A blob reads nothing when a plate line is
//      unfitted or vertical (its row would be the 999999 marker) or when its
//      box is empty once clipped (lines outside the crop).
//   4. A box is classified only when the candidate holds a private image
//      loaded for this reading and its box spans at least 2 x 2 pixels
//      inside that image.
//   5. A split stores at most 5 readings; a segment that no window was
//      assigned to gives no reading.  The value2 of a split reading is the
//      candidate's block-1 outcome code, like every other reading.
//   6. Merged blobs get no window scan and vote of their own: the vote
//      never chooses a window (its choice stays "none"), so such a scan
//      could not produce a reading and is left out.
//   7. box2 is in the crop's coordinates for every reading, a split piece's
//      too: the piece's window columns are carried from the private image
//      back into the candidate's crop box (same offset from the box centre,
//      clipped to it) and take the candidate's crop rows.  The overlay and
//      the sign recognizer's plate match draw and measure plates from it.
#pragma once

#include <cstdint>

#include "config/results.h"
#include "imgproc/grey16_buffer.h"
#include "ocr/char_candidate.h"
#include "ocr/char_processor.h"
#include "ocr/plate_image.h"

namespace anpr {

constexpr int32_t ocr_result_slots = 24;
constexpr int32_t max_split_readings = 5;
constexpr int32_t render_side = 2000;  // largest box a render holds per side
constexpr int32_t histo_inline_bins = 1000;

struct ocr {
    // Pieces of the session (not owned).
    char_candidate *candidates = nullptr;  // char_candidate_slots records (the last 12 are re-read twins)
    char_processor *processor = nullptr;
    grey16_buffer *render = nullptr;  // the session's render buffer; null: one per call
    // The plate being read (not owned).
    const plate_image *plate = nullptr;

    int32_t read_count = 0;
    char_result results[ocr_result_slots];
    int32_t mean_char_width = -1;
    int32_t mean_char_height = -1;
};

// Reads the characters of ocr.plate's regions: results[i] belongs to region
// i (i < min(count, 12)).  Returns read_count, or -1 (nothing done) when the
// record lacks candidates, processor or plate.
int32_t recognize_plate_chars(ocr &o);

// Resets the record, sets its box from the two corners, and classifies it
// when the OCR type is "backpropagation".
void recognize_char_box(char_result &record, const uint16_t *pixels, int32_t height, int32_t width,
                        int32_t y1, int32_t y2, int32_t x1, int32_t x2, int32_t ink);

// Splits candidate `position` (of `count`) into pieces read into
// readings[0..4], each with its box2 in crop coordinates (note 7); returns
// the number stored (0: not split).
int32_t split_merged_chars(ocr &o, char_candidate &c, int32_t position, int32_t count,
                           char_result readings[max_split_readings]);

// Index of the piece that stands for position i of n, given the kinds of
// its neighbours (kind_none when absent) and the pieces' readings.
int32_t choose_split_piece(const char_result *pieces, int32_t e, int32_t i, int32_t n, int32_t left_kind,
                           int32_t right_kind);

class histo {
public:
    int32_t count = 0;
    int32_t *bins = nullptr;
    int32_t *cumulative = nullptr;

    // n bins (at least 0); inline below 1,000, else on the heap.  A failed
    // allocation leaves count 0.
    explicit histo(int32_t n);
    ~histo();
    histo(const histo &) = delete;
    histo &operator=(const histo &) = delete;

    void clear();
    // cumulative[i] = bins[0] + ... + bins[i]; false when there are none.
    bool cumulate();

private:
    int32_t inline_bins_[histo_inline_bins] = {};
    int32_t inline_cumulative_[histo_inline_bins] = {};
};

}  // namespace anpr
