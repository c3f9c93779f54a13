// Round-sign reading: the regions of a sign area, the circle around them and
// the digits inside it.
//
// Context
//   sign_recognizer          the binarised image, the sign area, the label
//                            map and buffer, the sign's regions and the lines
//                            through their tops and bottoms
// Regions
//   label_sign_area          label the ink of the sign area
//   collect_sign_regions     keep the character-like regions near a box
//   add_leading_one          the "1" left of two digits, when the group
//                            missed it
// Circle
//   check_sign_circle        a Hough circle around the regions
// Digits
//   check_sign_digit_group   the digit-group test on the context's regions
//   sign_digit_text          "MS" and the digits of readings, their confidence
//   read_sign_digits         read the regions with the character network
//   read_digit_group         the test (touching digits cut), then the reading
//   read_sign_text           the reading, once a circle is confirmed
//   combine_sign_confidence  first confidence, or the geometric mean
//
// Notes
//   1. The regions kept are those inside the box grown (not shrunk) by 3/20
//      of its smaller side: the box is the digits' own union box, so a
//      shrunk box would exclude every digit.
//   2. The label map's minimum character area is lowered to the digits'
//      height, an area compared with a length: it only lets small digits
//      through, and the classifier's other rules still apply.
//   3. Circle and sign confidences are clamped to 0..100: the angle count of
//      the templates (8 per pixel of the smallest radius) can give a ring
//      more votes than its circumference.
//   4. The circle search is kept inside the sign area when the context has
//      one: the work image holds this sign's binarisation only there.  The
//      square of the search is clipped to the area, and so is what the
//      detector reads: a pixel on the area's border takes its neighbours
//      outside the area as it takes those outside the image (not at all).
//      Otherwise what earlier candidates or photos left round the area (or
//      nothing ever written) made edges there, and a sign's circle and
//      confidence hung on what had been read before it.
//   5. A reading that is not recognised or has no digit among its
//      alternatives stands as "*" in the text, so the digits keep their
//      positions; it adds nothing to the confidence sum but counts in the
//      mean.  At most max_sign_digits readings make the text; no reading at
//      all writes nothing and reports false.
//   6. The readings are those of the regions, one per region in order, and
//      the mean is taken over the regions; a region the character driver
//      could not read keeps an empty record and stands as "*".  Nothing at
//      all read gives no text.
//   7. The digits are read with the lines through their tops and bottoms
//      marked fitted: they were fitted, and character analysis takes rows
//      only from fitted lines.
//   8. The characters are rendered into the context's own buffer, never into
//      the binarised image.
//   9. The circle's counters grow with the cube of the digits' height (about
//      2.3 h^3: digits of 195 px fill the detector's 2^24 counters).  A
//      search is held to sign_circle_work_cells counters (digits up to
//      76 px at full size): taller digits are searched on the window
//      reduced by the smallest whole factor whose job stays within it, each
//      reduced pixel the darkest of its block, and the circle is scaled back
//      (centre and radius within the factor).  On 120 scenes with digits of
//      35 to 121 px every sign read the same with 2^24, 2^20 and 2^18
//      counters, and the run took 21.3 s with 2^24 against 16.1 s with
//      2^20 (2^18 gained nothing more); memory stays at the budget whatever
//      the sign's size.
//  10. The character driver takes a region much wider than the group's most
//      common width for merged characters and reads one piece of its split.
//      In a "110" the common width is the 1's, a third of the 0's, so the 0
//      was read as a piece ("3", "7").  The regions have passed the digit
//      test as single digits: one read as such a piece is read again on its
//      own.
//  11. The "1" of a 100, 110 or 120 is narrow, and localisation often
//      leaves it out of the group (another class, or joined to other ink
//      at its binarisation), which then holds only the "00" or "20": read
//      as such, or with the circle searched round a centre half a digit to
//      the right, the sign is missed or misread.  The sign area's own
//      labelling mostly has it as a character-like region just left of the
//      first digit, and it is taken when it is no wider than that digit,
//      lies within a quarter of its height of it, and the three pass the
//      digit-group test.  Half a height let in a piece of a broken ring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "config/results.h"
#include "detect/session.h"
#include "imgproc/grey16_buffer.h"
#include "imgproc/labelling.h"
#include "imgproc/region_subset.h"
#include "ocr/char_candidate.h"
#include "ocr/char_processor.h"
#include "reading/plate_reader.h"

namespace anpr {

constexpr uint16_t sign_edge_band_low = 254;  // paper next to ink votes for circles
constexpr uint16_t sign_edge_band_high = 255;
constexpr int32_t sign_min_radius_percent = 80;  // of the digits' height
constexpr int32_t sign_max_radius_percent = 120;
constexpr int32_t sign_circle_maxima = 5;
constexpr int32_t sign_circle_min_percent = 50;    // of a full circumference
constexpr int32_t sign_circle_max_reduction = 64;  // past it a circle job is refused
// The counters of one circle search (note 9).
constexpr int64_t sign_circle_work_cells = int64_t{1} << 20;
constexpr int32_t sign_box_margin_num = 3;  // grown box: 3/20 of the smaller side
constexpr int32_t sign_box_margin_den = 20;
constexpr int32_t max_sign_digits = 11;
constexpr float sign_region_aspect = 0.5f;  // a digit is half as wide as high
constexpr const char *sign_text_prefix = "MS";
constexpr char unread_digit = '*';

struct sign_recognizer {
    const uint16_t *pixels = nullptr;  // binarised image: ink 0, paper 255
    int32_t height = 0;
    int32_t width = 0;
    int32_t area[4] = {-1, -1, -1, -1};  // x-min, x-max, y-min, y-max
    anpr_session *session = nullptr;
    reusable_REG_LABLES *label_holder = nullptr;
    label_map labels;
    region_subset regions;
    plate_line top_line;
    plate_line bottom_line;

    // Character analysis for the digits, made on the first reading.
    std::unique_ptr<char_candidate[]> candidates;
    char_processor processor;
    grey16_buffer render;

    sign_recognizer() = default;
    ~sign_recognizer();
    sign_recognizer(const sign_recognizer &) = delete;
    sign_recognizer &operator=(const sign_recognizer &) = delete;
};

// Labels the ink of the sign area into the context's label map, the buffer
// coming from the label holder.  Returns the region count, or a negative
// code (imgproc_bad_argument when image, holder or area are unusable).
int32_t label_sign_area(sign_recognizer &ctx, int32_t mean_height);

// Fills the context's regions with the character-like regions of the label
// map that overlap box (x-min, x-max, y-min, y-max) and lie inside it grown
// by 3/20 of its smaller side (at least 1).  Returns the count kept.
int32_t collect_sign_regions(sign_recognizer &ctx, const int32_t box[4]);

// When the context holds two regions, puts before them the character-like
// region of the label map that stands as the "1" of a three-digit disc
// (note 11); true when one was added.
bool add_leading_one(sign_recognizer &ctx);

// Looks for a circle around the sign's region box (area_box).  True when one
// was found; the sign then holds shape 1, centre, circle box, angle 0 and the
// confidence.  False, the sign untouched, when area_box is unset or no
// circle is found.  Tall digits are searched at a reduced size (note 9).
bool check_sign_circle(sign_recognizer &ctx, sign_result &sign);

// Whether the context's regions are the two or three digits of one group;
// writes the context's top and bottom lines.
bool check_sign_digit_group(sign_recognizer &ctx);

// The text "MS" + one character per reading (at most max_sign_digits) and
// the mean digit confidence (0..100).  False, nothing written, for no
// reading.
bool sign_digit_text(const char_result *readings, int32_t n, char *text, size_t text_size,
                     int32_t *confidence);

// c when old is 0, else trunc(sqrt(old * c)) in single precision; 0..100.
int32_t combine_sign_confidence(int32_t old, int32_t c);

// Reads the two or three regions with the character network into the sign's
// text and confidence.  False for another region count or no reading.
bool read_sign_digits(sign_recognizer &ctx, sign_result &sign);
// The digit-group test, then the reading.  A "1" beside a blob of two
// touching digits is cut into three regions first (digit_group.h, note 4).
bool read_digit_group(sign_recognizer &ctx, sign_result &sign);
bool read_sign_text(sign_recognizer &ctx, sign_result &sign);

}  // namespace anpr
