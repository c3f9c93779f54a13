// The debug overlay end to end: pictures go through ANPR_Recognize with
// drawing switched on, the BMP the library writes is read back, and the
// plate's box is looked for where the rectangle ANPR_GetPlateRect returns
// lies once scaled to the overlay.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "anpr.h"
#include "api/handles.h"
#include "config/config_load.h"
#include "config/settings.h"
#include "diag/debug_overlay.h"
#include "ocr/char_candidate.h"
#include "scene_support.h"

namespace {

using namespace scene_test;

constexpr int edge_slack = 3;  // overlay pixels between a box edge and the rectangle's

void set_setting(const char *section, const char *key, const char *value) {
    anpr::config_store_value(anpr::config_find_entry_nocase(anpr::get_config(), section, key), value);
}

// The colours a plate can be drawn in; a grey picture holds none of them.
bool plate_colour(uint32_t c) {
    for (const anpr::rgb_colour &k : anpr::plate_band_colours)
        if (c == static_cast<uint32_t>(k.packed())) return true;
    return c == static_cast<uint32_t>(anpr::below_bands_colour.packed());
}

// A plate rectangle (x0, x1, y0, y1) scaled to the overlay.
struct overlay_rect {
    int x0, x1, y0, y1;
};

// Longest run of plate-coloured pixels along row y (horizontal) or column x
// (vertical) between from and to.
int longest_run(const rgb_picture &p, bool horizontal, int at, int from, int to) {
    int best = 0, run = 0;
    for (int i = std::max(from, 0); i <= to; ++i) {
        const int x = horizontal ? i : at, y = horizontal ? at : i;
        if (x < 0 || y < 0 || x >= p.width || y >= p.height) break;
        run = plate_colour(p.at(x, y)) ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// Whether a plate-coloured line runs along `pos` (within the slack) over at
// least four fifths of from..to.
bool line_near(const rgb_picture &p, bool horizontal, int pos, int from, int to) {
    const int need = (to - from + 1) * 4 / 5;
    for (int at = pos - edge_slack; at <= pos + edge_slack; ++at)
        if (longest_run(p, horizontal, at, from - edge_slack, to + edge_slack) >= need) return true;
    return false;
}

// Plate-coloured pixels farther than the slack from every edge of r.
int pixels_off_the_outline(const rgb_picture &p, const overlay_rect &r) {
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (!plate_colour(p.at(x, y))) continue;
            const bool in_x = x >= r.x0 - edge_slack && x <= r.x1 + edge_slack;
            const bool in_y = y >= r.y0 - edge_slack && y <= r.y1 + edge_slack;
            const bool on_vertical =
                in_y && (std::abs(x - r.x0) <= edge_slack || std::abs(x - r.x1) <= edge_slack);
            const bool on_horizontal =
                in_x && (std::abs(y - r.y0) <= edge_slack || std::abs(y - r.y1) <= edge_slack);
            if (!on_vertical && !on_horizontal) ++n;
        }
    return n;
}

class OverlayScene : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/anpr-overlay-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        ASSERT_EQ(ANPR_Init("", "", &h), ANPR_OK);
        set_setting("WorkSettings", "DrawPath", dir.c_str());
        set_setting("WorkSettings", "DrawRoi", "1");
        set_setting("WorkSettings", "DrawChars", "1");
    }
    void TearDown() override {
        // Settings and layouts as loaded: no round-sign row or client layout
        // is left behind for the next test.
        anpr::config_reset_settings();
        anpr::load_default_schemas(anpr::get_config());
        EXPECT_EQ(ANPR_Done(h), ANPR_OK);
        std::remove(overlay_path().c_str());
        rmdir(dir.c_str());
    }
    std::string overlay_path() const { return dir + "/dalvesta.bmp"; }

    // The scene as a client's image: saved as a file, loaded through the
    // library, the file removed; null when a step failed.
    ANPR_IMAGE load_scene(const car_scene &scene) {
        const std::string file = dir + "/scene.bmp";
        ANPR_IMAGE image = nullptr;
        const bool loaded =
            save_scene(scene.picture, file) && ANPR_LoadImage(h, file.c_str(), &image) == ANPR_OK;
        std::remove(file.c_str());
        return loaded ? image : nullptr;
    }

    // Recognises the image and returns the first plate's rectangle scaled to
    // the overlay, which it reads into `overlay`.
    overlay_rect recognise(ANPR_IMAGE image, int image_width, int image_height, std::string *text) {
        std::remove(overlay_path().c_str());
        const int n = ANPR_Recognize(h, image);
        EXPECT_GE(n, 1);
        overlay = read_bmp24(overlay_path());
        EXPECT_GT(overlay.width, 0) << "no overlay at " << overlay_path();
        if (n < 1 || overlay.width == 0) return {-1, -1, -1, -1};
        char value[ANPR_PLATE_TEXT_BUFFER] = {};
        ANPR_GetPlateValue(h, 0, value);
        *text = value;
        int32_t top, left, right, bottom;
        EXPECT_EQ(ANPR_GetPlateRect(h, 0, &top, &left, &right, &bottom), ANPR_OK);
        const double sx = static_cast<double>(overlay.width) / image_width;
        const double sy = static_cast<double>(overlay.height) / image_height;
        return {static_cast<int>(std::lround(left * sx)), static_cast<int>(std::lround(right * sx)),
                static_cast<int>(std::lround(top * sy)), static_cast<int>(std::lround(bottom * sy))};
    }

    // The four edges of the plate's box lie on the rectangle.
    void expect_box_on(const overlay_rect &r) {
        EXPECT_TRUE(line_near(overlay, true, r.y0, r.x0, r.x1)) << "top edge near row " << r.y0;
        EXPECT_TRUE(line_near(overlay, true, r.y1, r.x0, r.x1)) << "bottom edge near row " << r.y1;
        EXPECT_TRUE(line_near(overlay, false, r.x0, r.y0, r.y1)) << "left edge near column " << r.x0;
        EXPECT_TRUE(line_near(overlay, false, r.x1, r.y0, r.y1)) << "right edge near column " << r.x1;
    }

    std::string dir;
    ANPR_HANDLE h = nullptr;
    rgb_picture overlay;
};

TEST_F(OverlayScene, PlateBoxLiesOnTheReturnedRectangleAndTextsFollowDrawChars) {
    const car_scene scene = draw_car_scene("AB123CD", "50");
    ANPR_IMAGE image = load_scene(scene);
    ASSERT_NE(image, nullptr);
    std::string text;
    const overlay_rect r = recognise(image, scene.picture.width, scene.picture.height, &text);
    EXPECT_EQ(text, "AB123CD");
    ASSERT_EQ(overlay.width, 800) << "the longer side fitted to 800";
    ASSERT_EQ(overlay.height, 560);
    expect_box_on(r);
    // The text, confidence and time are drawn beside the box.
    EXPECT_GT(pixels_off_the_outline(overlay, r), 100);

    set_setting("WorkSettings", "DrawChars", "0");
    const overlay_rect boxes_only = recognise(image, scene.picture.width, scene.picture.height, &text);
    expect_box_on(boxes_only);
    EXPECT_EQ(pixels_off_the_outline(overlay, boxes_only), 0) << "DrawChars 0 draws no text";
    EXPECT_EQ(ANPR_FreeImage(h, image), ANPR_OK);
}

// A colour the overlay draws signs in.
bool sign_colour(uint32_t c) {
    for (const anpr::rgb_colour &k : anpr::sign_band_colours)
        if (c == static_cast<uint32_t>(k.packed())) return true;
    return false;
}

// Sign-coloured pixels of the overlay: within `slack` of the circle of
// radius r round (cx, cy), within three radii of its centre (circle, box
// and the text above them), and in all.
struct ring_count {
    int on_ring = 0, near = 0, all = 0;
};
ring_count count_ring(const rgb_picture &p, double cx, double cy, double r, double slack) {
    ring_count n;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (!sign_colour(p.at(x, y))) continue;
            ++n.all;
            const double d = std::hypot(x - cx, y - cy);
            if (std::fabs(d - r) <= slack) ++n.on_ring;
            if (d <= 3 * r) ++n.near;
        }
    return n;
}

// With SpeedStick on, a speed disc beside a plate that reads is read
// through the client's road: the session holds "MS" and its digits, and the
// overlay's circle lies on the disc.  The setting comes in the way a
// client sets it (a JSON settings text), which derives the count table
// with its round-sign row.
//
// A client's layout of two or three characters comes before the round-sign
// row and takes the disc's digits as a plate candidate: the sign is read
// all the same (and the plate too).
TEST_F(OverlayScene, SpeedDiscBesideThePlateIsReadAndDrawnOnTheDisc) {
    const char *speed_stick_on = "{ \"WorkSettings\": { \"SpeedStick\": \"1\" } }";
    ASSERT_EQ(ANPR_SetParameter(h, ANPR_PARAM_PLATE_SCHEMA, const_cast<char *>(speed_stick_on)), ANPR_OK);
    const char *two_digit_layout =
        "{ \"plate_schema\": { \"name\": \"TWO\", \"num_lines\": 1, \"lines\": [ { \"char_height\": 14, "
        "\"char_width\": 7, \"space_width\": 2, \"chars\": \"(N)(N)\" } ] } }";
    struct row {
        const char *digits;
        bool short_layout;  // the client's two-digit layout added before this row
    } rows[] = {{"50", false}, {"130", false}, {"50", true}};
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.digits) + (r.short_layout ? " with a two-digit layout" : ""));
        if (r.short_layout) {
            ASSERT_EQ(ANPR_SetParameter(h, ANPR_PARAM_PLATE_SCHEMA, const_cast<char *>(two_digit_layout)),
                      ANPR_OK);
        }
        const car_scene scene = draw_car_scene("AB123CD", r.digits);
        ANPR_IMAGE image = load_scene(scene);
        ASSERT_NE(image, nullptr);
        std::string text;
        recognise(image, scene.picture.width, scene.picture.height, &text);
        EXPECT_EQ(ANPR_FreeImage(h, image), ANPR_OK);

        const anpr::anpr_session *s = anpr::session_of(h);
        ASSERT_NE(s, nullptr);
        bool plate_read = false;
        for (int i = 0; i < s->plate_count; ++i)
            plate_read |= std::string(s->plates[i].reading.text) == "AB123CD";
        EXPECT_TRUE(plate_read);
        ASSERT_EQ(s->sign_count, 1);
        const anpr::sign_result &sign = s->signs[0];
        EXPECT_EQ(std::string(sign.text), std::string("MS") + r.digits);
        EXPECT_GE(sign.confidence, 50);
        EXPECT_EQ(sign.shape, 1);
        // The circle found is the face's edge, round the drawn centre.
        EXPECT_LE(std::hypot(sign.centre.x - scene.disc_centre[0], sign.centre.y - scene.disc_centre[1]),
                  3.0);
        const double r_found = (sign.circle_box[1] - sign.circle_box[0]) / 2.0;
        EXPECT_NEAR(r_found, scene.disc_face_radius, 3.0);

        // The overlay draws that circle on the disc: most sign-coloured
        // pixels lie on the ring of the drawn face, scaled to the overlay.
        const double k = static_cast<double>(overlay.width) / scene.picture.width;
        const ring_count n = count_ring(overlay, scene.disc_centre[0] * k, scene.disc_centre[1] * k,
                                        scene.disc_face_radius * k, 3);
        EXPECT_GT(n.on_ring, 150) << "a drawn circle of about " << 2 * 3.14 * scene.disc_face_radius * k
                                  << " pixels round";
        EXPECT_EQ(n.near, n.all) << "everything drawn for the sign is at the disc";
    }
}

// The bundled photo's last character touches the plate's frame and is read
// by splitting the wide blob: its piece must sit on the plate too.
TEST_F(OverlayScene, ReadingWithASplitCharacterGivesTheSamePlateBox) {
    const std::string photo = std::string(ANPR_SOURCE_DIR) + "/samples/sample_plate.jpg";
    ANPR_IMAGE image = nullptr;
    ASSERT_EQ(ANPR_LoadImage(h, photo.c_str(), &image), ANPR_OK) << photo;
    std::string text;
    const overlay_rect r = recognise(image, 1024, 768, &text);
    ASSERT_FALSE(text.empty());

    const anpr::anpr_session *s = anpr::session_of(h);
    ASSERT_NE(s, nullptr);
    const anpr::plate_reading &reading = s->plates[0].reading;
    int split = -1;
    for (int i = 0; i < reading.char_count; ++i)
        if (reading.chars[i].value1 == anpr::kind_merged && reading.chars[i].box[0] == -1) split = i;
    ASSERT_GE(split, 0) << "the reading holds a split piece";
    expect_box_on(r);
    EXPECT_EQ(ANPR_FreeImage(h, image), ANPR_OK);
}

}  // namespace
