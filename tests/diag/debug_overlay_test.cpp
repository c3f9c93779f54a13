// Tests of the debug overlay: canvas sizes and colours, where plate boxes,
// texts and labels land (from the characters' image boxes), sign circles and
// boxes, and the overlay written as a BMP file.
#include "diag/debug_overlay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "diag/bitmap_font.h"
#include "diag/bmp_writer.h"
#include "diag/rgb_support.h"

namespace {

using anpr::debug_canvas;
using anpr_test::rgb_buffer;

// Colours as packed ints (first byte red).
constexpr int green = 0x00FF00, yellow = 0x00FFFF, red = 0x0000FF, olive = 0x003232;
constexpr int blue = 0xFF0000, light_blue = 0xFF8000, cyan = 0xFFFF00;

std::vector<uint16_t> flat_grey(int rows, int columns, uint16_t value) {
    return std::vector<uint16_t>(size_t(rows) * columns, value);
}

// A plate whose characters lie at the given image boxes (x0, x1, y0, y1),
// held as a reading holds them: the image box is the second rectangle, and
// the first is where the classifier's render buffer had the character (at
// its origin).  The overlay must draw the image boxes; a drawing taken from
// the render boxes lands in the corner and fails every position below.
anpr::plate_result make_plate(float confidence, const char *text,
                              const std::vector<std::array<int, 4>> &boxes) {
    anpr::plate_result p;
    p.reading.confidence = confidence;
    std::strncpy(p.reading.text, text, anpr::max_plate_chars);
    p.reading.char_count = static_cast<int>(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        const std::array<int, 4> &b = boxes[i];
        anpr::char_result &c = p.reading.chars[i];
        for (int k = 0; k < 4; ++k) c.box2[k] = b[k];
        const bool set = b[1] >= b[0] && b[3] >= b[2] && b[0] >= 0;
        const std::array<int, 4> render = {0, b[1] - b[0], 0, b[3] - b[2]};
        for (int k = 0; k < 4; ++k) c.box[k] = set ? render[k] : -1;
    }
    return p;
}

// A canvas made from a black grey image of rows x columns (fitted to
// largest side), with the defaults and the given text flag.
debug_canvas black_canvas(int rows, int columns, int largest, bool text) {
    debug_canvas c;
    anpr::debug_canvas_defaults(c);
    c.text = text;
    std::vector<uint16_t> grey = flat_grey(rows, columns, 0);
    EXPECT_TRUE(anpr::debug_canvas_from_grey_fit(c, grey.data(), rows, columns, largest));
    return c;
}

// Copies a canvas's pixels into a test buffer.
rgb_buffer pixels_of(const debug_canvas &c) {
    rgb_buffer b(c.canvas_rows, c.canvas_columns);
    std::memcpy(b.data(), c.pixels(), size_t(c.canvas_rows) * c.canvas_columns * 3);
    return b;
}

TEST(DebugCanvas, DefaultsSetFlagsBandsAndColours) {
    debug_canvas c;
    c.time_label = true;  // not touched by the defaults
    anpr::debug_canvas_defaults(c);
    EXPECT_TRUE(c.drawing && c.boxes && c.text && c.time_label);
    EXPECT_FALSE(c.confidence_label);
    EXPECT_EQ(c.thickness, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c.plate_bands[i], anpr::debug_band_limits[i]);
        EXPECT_EQ(c.sign_bands[i], anpr::debug_band_limits[i]);
    }
    EXPECT_EQ(c.plate_colours[1].packed(), yellow);
    EXPECT_EQ(c.sign_colours[1].packed(), light_blue);
}

TEST(DebugCanvas, FittedSizesNeverReachZero) {
    struct row {
        int rows, columns, largest, want_rows, want_columns;
    };
    const row table[] = {
        {1200, 1600, 800, 600, 800},  {300, 400, 800, 300, 400}, {1200, 1600, 0, 1200, 1600},
        {1200, 1600, -5, 1200, 1600}, {800, 800, 800, 800, 800}, {801, 400, 800, 800, 399},
        {1, 2000, 800, 1, 800},       {2000, 1, 800, 800, 1},    {3, 5000, 800, 1, 800},
    };
    for (const row &t : table) {
        debug_canvas c;
        std::vector<uint16_t> grey = flat_grey(t.rows, t.columns, 77);
        ASSERT_TRUE(anpr::debug_canvas_from_grey_fit(c, grey.data(), t.rows, t.columns, t.largest));
        EXPECT_EQ(c.canvas_rows, t.want_rows) << t.rows << "x" << t.columns;
        EXPECT_EQ(c.canvas_columns, t.want_columns) << t.rows << "x" << t.columns;
        EXPECT_EQ(c.source_rows, t.rows);
        EXPECT_FLOAT_EQ(c.x_scale, float(t.want_columns) / t.columns);
        EXPECT_FLOAT_EQ(c.y_scale, float(t.want_rows) / t.rows);
        // A flat image stays flat through either resampling.
        rgb_buffer b = pixels_of(c);
        EXPECT_EQ(b.count_of(0x4D4D4D), size_t(t.want_rows) * t.want_columns);
    }
}

TEST(DebugCanvas, EnlargingKeepsContentAndNoImageGivesDarkGrey) {
    debug_canvas c;
    std::vector<uint16_t> grey = flat_grey(10, 10, 0x1FF);  // the low byte counts
    ASSERT_TRUE(anpr::debug_canvas_from_grey(c, grey.data(), 10, 10, 25, 30));
    EXPECT_EQ(pixels_of(c).count_of(0xFFFFFF), 25u * 30);
    EXPECT_FLOAT_EQ(c.x_scale, 3.0f);

    ASSERT_TRUE(anpr::debug_canvas_from_grey(c, nullptr, 10, 10, 4, 6));
    EXPECT_EQ(pixels_of(c).count_of(0x0A0A0A), 24u);
}

TEST(DebugCanvas, EmptySourceMakesNoCanvasAndNoFile) {
    struct row {
        int rows, columns;
    };
    // The folder exists, so only the empty canvas can keep the file from
    // being made.
    const std::string dir = anpr_test::scratch_dir();
    const std::string file = dir + "/x.bmp";
    for (row t : {row{0, 10}, row{10, 0}, row{-1, 5}}) {
        debug_canvas c;
        EXPECT_FALSE(anpr::debug_canvas_from_grey_fit(c, nullptr, t.rows, t.columns, 800));
        EXPECT_EQ(c.pixels(), nullptr);
        EXPECT_EQ(c.canvas_rows, 0);
        anpr::draw_plate_overlay(c, make_plate(95, "AB", {{1, 2, 1, 2}}));  // nothing to draw on
        char msg[anpr::diag_message_size];
        EXPECT_EQ(anpr::save_rgb_bmp(file.c_str(), c.pixels(), c.canvas_rows, c.canvas_columns, 0,
                                     c.canvas_rows - 1, 0, c.canvas_columns - 1, msg),
                  0);
        EXPECT_NE(access(file.c_str(), F_OK), 0) << t.rows << "x" << t.columns << ": a file was made";
        std::remove(file.c_str());
    }
    rmdir(dir.c_str());
    debug_canvas c;
    std::vector<uint16_t> grey = flat_grey(2, 2, 0);
    EXPECT_FALSE(
        anpr::debug_canvas_from_grey(c, grey.data(), 2, 2, 1 << 20, 1 << 20));  // past the pixel limit
}

TEST(DebugOverlay, ConfidenceBandsAreStrict) {
    debug_canvas c;
    anpr::debug_canvas_defaults(c);
    struct row {
        float confidence;
        int plate, sign;
    };
    const row table[] = {{100, green, blue},          {90.5f, green, blue}, {90, yellow, light_blue},
                         {75.1f, yellow, light_blue}, {75, red, cyan},      {60.5f, red, cyan},
                         {60, olive, olive},          {-1, olive, olive},   {NAN, olive, olive}};
    for (const row &t : table) {
        EXPECT_EQ(anpr::band_colour(t.confidence, c.plate_bands, c.plate_colours).packed(), t.plate)
            << t.confidence;
        EXPECT_EQ(anpr::band_colour(t.confidence, c.sign_bands, c.sign_colours).packed(), t.sign)
            << t.confidence;
    }
    int text, label;
    anpr::choose_label_heights(c, 39, &text, &label);
    EXPECT_EQ(text * 100 + label, 3015);
    anpr::choose_label_heights(c, 40, &text, &label);
    EXPECT_EQ(text * 100 + label, 4020);
}

TEST(DebugOverlay, PlateBoxIsAnOutlineOutsideTheCharactersInItsBandColour) {
    struct row {
        float confidence;
        int colour;
    };
    for (row t : {row{95, green}, row{80, yellow}, row{61, red}, row{10, olive}}) {
        debug_canvas c = black_canvas(100, 200, 800, false);
        anpr::draw_plate_overlay(c, make_plate(t.confidence, "AB", {{50, 60, 40, 55}, {62, 70, 41, 56}}));
        // Union (50..70, 40..56), lines two pixels outside.
        auto want =
            anpr_test::rect_pixels({{48, 72, 38, 38}, {72, 72, 40, 56}, {48, 72, 58, 58}, {48, 48, 40, 56}});
        rgb_buffer b = pixels_of(c);
        EXPECT_EQ(b.pixels_of(t.colour), want) << t.confidence;
        EXPECT_EQ(b.ink_box(0), (std::vector<int>{48, 72, 38, 58}));
    }
}

TEST(DebugOverlay, PlateWithoutCharacterBoxesDrawsNothing) {
    anpr::plate_result no_chars = make_plate(99, "AB", {});
    anpr::plate_result unset_boxes = make_plate(99, "AB", {{-1, -1, -1, -1}, {-1, -1, -1, -1}});
    for (const anpr::plate_result *p : {&no_chars, &unset_boxes}) {
        debug_canvas c = black_canvas(60, 80, 800, true);
        c.confidence_label = c.time_label = true;
        anpr::draw_plate_overlay(c, *p);
        EXPECT_EQ(pixels_of(c).ink_box(0), (std::vector<int>{-1, -1, -1, -1}));
    }
    // A character without a box is left out of the union, not stretched to the corner.
    debug_canvas c = black_canvas(60, 80, 800, false);
    anpr::draw_plate_overlay(c, make_plate(99, "AB", {{-1, -1, -1, -1}, {30, 40, 20, 30}}));
    EXPECT_EQ(pixels_of(c).ink_box(0), (std::vector<int>{28, 42, 18, 32}));
}

// The expected drawing of a plate: the outline plus the text and labels at
// the given places, drawn with the primitives directly.
struct expected_plate {
    int box[4];  // canvas box
    int colour, text_height, x, y;
    const char *text;
};

rgb_buffer expected_drawing(int rows, int columns, const expected_plate &e,
                            const char *confidence_label = nullptr, const char *time_label = nullptr,
                            int label_height = 0) {
    rgb_buffer b(rows, columns);
    anpr::draw_rgb_rect(b.data(), rows, columns, e.colour, e.colour, e.box[0], e.box[1], e.box[2], e.box[3],
                        0, 1, 2);
    int text_box[4];
    anpr::draw_text(b.data(), rows, columns, e.colour, e.text_height, e.x, e.y, e.text, text_box);
    const int lx = text_box[1] + 2;
    if (confidence_label)
        anpr::draw_text(b.data(), rows, columns, e.colour, label_height, lx, e.y - label_height,
                        confidence_label, nullptr);
    if (time_label)
        anpr::draw_text(b.data(), rows, columns, e.colour, label_height, lx, e.y, time_label, nullptr);
    return b;
}

TEST(DebugOverlay, PlateTextGoesAboveTheBoxOrBelowItAtTheTop) {
    struct row {
        const char *name;
        std::array<int, 4> chars;  // one character box in source pixels (canvas = source)
        expected_plate want;
    };
    const row table[] = {
        // 16 rows high: text height 30 at (x0 - 2, y0 - 2).
        {"room above", {60, 75, 50, 65}, {{60, 75, 50, 65}, green, 30, 58, 48, "A1"}},
        // At the top the text would leave the canvas: baseline y1 + 30.
        {"top edge", {60, 75, 0, 15}, {{60, 75, 0, 15}, green, 30, 58, 45, "A1"}},
        // 45 rows high: text height 40.
        {"tall box", {60, 75, 60, 104}, {{60, 75, 60, 104}, green, 40, 58, 58, "A1"}},
    };
    for (const row &t : table) {
        debug_canvas c = black_canvas(120, 160, 800, true);
        anpr::draw_plate_overlay(c, make_plate(95, "A1", {t.chars}));
        EXPECT_TRUE(pixels_of(c).same_pixels(expected_drawing(120, 160, t.want))) << t.name;
    }
}

TEST(DebugOverlay, ScaledCanvasSizesTextFromTheSourceHeight) {
    // Source 200 x 400, canvas 100 x 200 (scale 0.5).  A character 60 source
    // rows high is 31 canvas rows high, 62 in source terms: text height 40.
    debug_canvas c = black_canvas(200, 400, 200, true);
    ASSERT_FLOAT_EQ(c.x_scale, 0.5f);
    anpr::draw_plate_overlay(c, make_plate(95, "Z9", {{100, 180, 100, 159}}));
    expected_plate want = {{50, 90, 50, 80}, green, 40, 48, 48, "Z9"};
    EXPECT_TRUE(pixels_of(c).same_pixels(expected_drawing(100, 200, want)));
}

TEST(DebugOverlay, LabelsStackRightOfTheTextOnlyWhenAsked) {
    anpr::plate_result p = make_plate(87.6f, "AB12", {{40, 90, 60, 75}});
    p.reading.elapsed_ms = 123;
    expected_plate want = {{40, 90, 60, 75}, yellow, 30, 38, 58, "AB12"};

    debug_canvas c = black_canvas(120, 200, 800, true);
    c.confidence_label = c.time_label = true;
    anpr::draw_plate_overlay(c, p);
    EXPECT_TRUE(pixels_of(c).same_pixels(expected_drawing(120, 200, want, "88%", "123ms", 15)));

    debug_canvas off = black_canvas(120, 200, 800, true);
    anpr::draw_plate_overlay(off, p);
    EXPECT_TRUE(pixels_of(off).same_pixels(expected_drawing(120, 200, want)));
}

anpr::sign_result make_sign(int shape, int confidence, const char *text, std::array<int, 4> circle,
                            std::array<int, 4> area) {
    anpr::sign_result s;
    s.shape = shape;
    s.confidence = confidence;
    std::strncpy(s.text, text, sizeof s.text - 1);
    for (int k = 0; k < 4; ++k) {
        s.circle_box[k] = circle[k];
        s.area_box[k] = area[k];
    }
    return s;
}

TEST(DebugOverlay, SignCircleBoxAndTextInTheSignColours) {
    // A confirmed circle: an ellipse over the circle box, the region box one
    // pixel outside, the text above the circle.
    anpr::sign_result s = make_sign(1, 95, "MS50", {40, 80, 50, 90}, {50, 70, 60, 80});
    debug_canvas c = black_canvas(140, 160, 800, true);
    anpr::draw_sign_overlay(c, s);
    rgb_buffer want(140, 160);
    anpr::draw_rgb_ellipse(want.data(), 140, 160, blue, 60, 70, 20.5f, 20.5f, 0.0f, 0, 2);
    anpr::draw_rgb_rect(want.data(), 140, 160, blue, blue, 50, 70, 60, 80, 0, 1, 1);
    anpr::draw_text(want.data(), 140, 160, blue, 30, 38, 48, "MS50", nullptr);
    EXPECT_TRUE(pixels_of(c).same_pixels(want));

    // No confirmed circle: the region box only, the text placed by it.
    anpr::sign_result no_circle = make_sign(0, 80, "MS30", {-1, -1, -1, -1}, {50, 70, 60, 80});
    debug_canvas d = black_canvas(140, 160, 800, true);
    anpr::draw_sign_overlay(d, no_circle);
    rgb_buffer want2(140, 160);
    anpr::draw_rgb_rect(want2.data(), 140, 160, light_blue, light_blue, 50, 70, 60, 80, 0, 1, 1);
    anpr::draw_text(want2.data(), 140, 160, light_blue, 30, 48, 58, "MS30", nullptr);
    EXPECT_TRUE(pixels_of(d).same_pixels(want2));

    // Neither box set: nothing, not even the text in a corner.
    anpr::sign_result nothing = make_sign(0, 95, "MS30", {-1, -1, -1, -1}, {-1, -1, -1, -1});
    debug_canvas e = black_canvas(60, 60, 800, true);
    anpr::draw_sign_overlay(e, nothing);
    EXPECT_EQ(pixels_of(e).ink_box(0), (std::vector<int>{-1, -1, -1, -1}));
}

TEST(DebugOverlay, DebugImageWrittenAsABmpWithTheBoxInItsBandColour) {
    // The driver's debug-image step on a synthetic scene: a 1000 x 1600 grey
    // image (fitted to 500 x 800), a plate at 95 and one at 80, written whole.
    const int rows = 1000, columns = 1600;
    std::vector<uint16_t> grey(size_t(rows) * columns);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) grey[size_t(y) * columns + x] = uint16_t((x + y) % 200);
    debug_canvas c;
    anpr::debug_canvas_defaults(c);
    c.text = true;
    ASSERT_TRUE(anpr::debug_canvas_from_grey_fit(c, grey.data(), rows, columns, anpr::debug_largest_side));
    ASSERT_EQ(c.canvas_rows, 500);
    ASSERT_EQ(c.canvas_columns, 800);
    anpr::draw_plate_overlay(c, make_plate(95, "AB123", {{400, 440, 600, 660}, {450, 490, 600, 660}}));
    anpr::draw_plate_overlay(c, make_plate(80, "XY9", {{1000, 1040, 200, 260}}));

    std::string dir = anpr_test::scratch_dir();
    std::string file = dir + "/debug.bmp";
    char msg[anpr::diag_message_size];
    ASSERT_EQ(anpr::save_rgb_bmp(file.c_str(), c.pixels(), c.canvas_rows, c.canvas_columns, 0,
                                 c.canvas_rows - 1, 0, c.canvas_columns - 1, msg),
              1);
    c.release();
    std::vector<uint8_t> b = anpr_test::read_file(file);
    std::remove(file.c_str());
    rmdir(dir.c_str());

    const uint32_t row_bytes = 800 * 3;
    ASSERT_EQ(b.size(), 54u + 500 * row_bytes);
    EXPECT_EQ(anpr_test::le32(b, 18), 800u);
    EXPECT_EQ(anpr_test::le32(b, 22), 500u);
    EXPECT_EQ(anpr_test::le16(b, 28), 24u);
    // File bytes (blue, green, red) of canvas pixel (x, y).
    auto file_pixel = [&](int x, int y) {
        size_t at = 54 + size_t(499 - y) * row_bytes + size_t(x) * 3;
        return std::array<int, 3>{b[at], b[at + 1], b[at + 2]};
    };
    // First plate: characters 400..490 x 600..660 -> canvas 200..245 x
    // 300..330; its top line two rows above, green.
    EXPECT_EQ(file_pixel(220, 298), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(file_pixel(243, 332), (std::array<int, 3>{0, 255, 0}));
    // Second plate: yellow (red + green) left line at column 498.
    EXPECT_EQ(file_pixel(498, 115), (std::array<int, 3>{0, 255, 255}));
    // Inside a box the picture is grey.
    auto inside = file_pixel(220, 315);
    EXPECT_TRUE(inside[0] == inside[1] && inside[1] == inside[2]);
}

}  // namespace
