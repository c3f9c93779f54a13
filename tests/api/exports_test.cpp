// Tests of the twelve exported functions as a client calls them: return codes
// for null, stale and out-of-range arguments, SetParameter's bounds, plates
// placed in the session read back through the getters, guarded confidences,
// init/done cycles, the overlay file, a throwing stage and the work buffer
// freed once localisation ends.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include "anpr.h"
#include "anpr_memory.h"
#include "api/driver.h"
#include "api/handles.h"
#include "config/settings.h"

namespace {

using namespace anpr;

// Places plates in a session the way the recognizer leaves them.
void place_plates(ANPR_HANDLE h) {
    // Writes straight into the session's fields, so the getters can be tested without running a
    // recognition. Plate 1 is left with no characters, which is why ReturnCodes gets -5 for any
    // character index on it.
    anpr_session *s = session_of(h);
    ASSERT_NE(s, nullptr);
    s->plate_count = 2;
    plate_reading &r = s->plates[0].reading;
    std::strcpy(r.text, "AB123CD");
    r.char_count = 7;
    // Comes back as 87 from ANPR_GetPlateConfidence, because the getter truncates toward zero.
    r.confidence = 87.9f;
    // ANPR_GetPlateRect hands these back as top=y_min, left=x_min, right=x_max and bottom=y_max,
    // in that argument order.
    s->plates[0].x_min = 10;
    s->plates[0].x_max = 110;
    s->plates[0].y_min = 20;
    s->plates[0].y_max = 45;
    // Only two of the four alternative slots allowed by SetUp are filled. ReadsPlacedPlates
    // expects alternatives 2 and 3 to read ' ' with confidence -1000.
    r.chars[0].alt_count = 2;
    r.chars[0].alt_chars[0] = 'A';
    r.chars[0].alt_chars[1] = '4';
    r.chars[0].alt_conf[0] = 91.7f;
    r.chars[0].alt_conf[1] = 3.2f;
    // A character marked not recognised reads '*' with confidence -1000 for every valid
    // alternative. This holds even though alt_chars[0] holds 'B' here.
    r.chars[1].not_recognised = true;
    r.chars[1].alt_count = 1;
    r.chars[1].alt_chars[0] = 'B';
    std::strcpy(s->plates[1].reading.text, "");
    s->plates[1].reading.char_count = 0;
}

// Each test gets a fresh handle with the alternative limit set to 4 and the two plates placed.
// TearDown requires ANPR_Done to succeed, so a test must not release h itself.
class Exports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ANPR_Init("client", "licence", &h), ANPR_OK);
        ASSERT_NE(h, nullptr);
        int four = 4;
        // The limit of 4 is what makes alternative index 4 out of range (-6) in ReturnCodes. Other
        // tests that change it put 4 back.
        ASSERT_EQ(ANPR_SetParameter(h, ANPR_PARAM_MAX_ALTERNATIVES, &four), ANPR_OK);
        place_plates(h);
    }
    void TearDown() override { EXPECT_EQ(ANPR_Done(h), ANPR_OK); }
    ANPR_HANDLE h = nullptr;
};

TEST_F(Exports, ReturnCodes) {
    // Initialised and then released, so it serves as a stale handle in the rows below.
    ANPR_HANDLE dead = nullptr;
    ASSERT_EQ(ANPR_Init("x", "y", &dead), ANPR_OK);
    ASSERT_EQ(ANPR_Done(dead), ANPR_OK);
    int on_stack = 0;
    char c = 0;
    int32_t v = 0, a = 0, b = 0, d = 0;
    char text[ANPR_PLATE_TEXT_BUFFER];

    struct row {
        const char *name;
        int rc;
        int expected;
    };
    // A braced list evaluates its elements left to right, so every call runs in the listed order
    // before any result is checked. The pairs of rows fix which argument is checked first: handle
    // before index, plate before character, character before alternative, alternative before the
    // output pointer.
    const row rows[] = {
        {"count: null handle", ANPR_GetNumPlates(nullptr, &v), -2},
        {"count: released handle", ANPR_GetNumPlates(dead, &v), -2},
        {"count: foreign pointer", ANPR_GetNumPlates(&on_stack, &v), -2},
        {"count: null output", ANPR_GetNumPlates(h, nullptr), -8},
        {"value: null handle before index", ANPR_GetPlateValue(nullptr, 99, text), -2},
        {"value: index below", ANPR_GetPlateValue(h, -1, text), -4},
        {"value: index at count", ANPR_GetPlateValue(h, 2, text), -4},
        {"value: index before buffer", ANPR_GetPlateValue(h, 5, nullptr), -4},
        {"value: null buffer", ANPR_GetPlateValue(h, 0, nullptr), -8},
        {"confidence: null output", ANPR_GetPlateConfidence(h, 0, nullptr), -8},
        {"confidence: index", ANPR_GetPlateConfidence(h, 3, &v), -4},
        {"rect: any null output", ANPR_GetPlateRect(h, 0, &a, &b, nullptr, &d), -8},
        {"rect: index", ANPR_GetPlateRect(h, 7, &a, &b, &v, &d), -4},
        {"alt: plate before char", ANPR_GetAltCharacterValue(h, 9, 99, 99, nullptr), -4},
        {"alt: char before alt", ANPR_GetAltCharacterValue(h, 0, 7, 99, nullptr), -5},
        {"alt: negative char", ANPR_GetAltCharacterValue(h, 0, -1, 0, &c), -5},
        {"alt: alt before output", ANPR_GetAltCharacterValue(h, 0, 0, 4, nullptr), -6},
        {"alt: negative alt", ANPR_GetAltCharacterValue(h, 0, 0, -1, &c), -6},
        {"alt: null output", ANPR_GetAltCharacterValue(h, 0, 0, 0, nullptr), -8},
        {"alt conf: char of an empty plate", ANPR_GetAltCharacterConfidence(h, 1, 0, 0, &v), -5},
        {"alt conf: null output", ANPR_GetAltCharacterConfidence(h, 0, 0, 0, nullptr), -8},
        {"alt conf: released handle", ANPR_GetAltCharacterConfidence(dead, 0, 0, 0, &v), -2},
        {"set: negative id before handle", ANPR_SetParameter(nullptr, -1, nullptr), -7},
        {"set: null handle", ANPR_SetParameter(nullptr, 0, &on_stack), -2},
        {"set: released handle", ANPR_SetParameter(dead, 0, &on_stack), -2},
        {"set: unknown id changes nothing", ANPR_SetParameter(h, 5, &on_stack), 0},
        {"recognize: null handle", ANPR_Recognize(nullptr, nullptr), -2},
        {"recognize: released handle", ANPR_Recognize(dead, nullptr), -2},
        {"done: null handle", ANPR_Done(nullptr), 0},
        {"done: released handle", ANPR_Done(dead), -2},
        {"init: null output", ANPR_Init("a", "b", nullptr), -8},
        {"load: null name", ANPR_LoadImage(h, nullptr, &dead), -1},
        {"free: unknown image", ANPR_FreeImage(h, &on_stack), -1},
        {"free: null image", ANPR_FreeImage(h, nullptr), -1},
    };
    // Streams the row name so that a failing return code points at its case.
    for (const row &r : rows) EXPECT_EQ(r.rc, r.expected) << r.name;
}

TEST_F(Exports, SetParameterBounds) {
    struct row {
        int id;
        int32_t value;
        int expected;
        config_index entry;
        int stored;  // the value the entry holds afterwards
    };
    // Rows run in order, and the stored column shows what the entry holds after each call. A
    // refused value leaves the previous one: id 1 with 9 gives -8 and the entry keeps SetUp's 4.
    // Then 8 and 0 are both accepted.
    const row rows[] = {
        {0, 2, 0, cfg_max_plate_x_img, 2},        {0, -1, -8, cfg_max_plate_x_img, 2},
        {1, 9, -8, cfg_max_char_alternatives, 4}, {1, -1, -8, cfg_max_char_alternatives, 4},
        {1, 8, 0, cfg_max_char_alternatives, 8},  {1, 0, 0, cfg_max_char_alternatives, 0},
        {2, 20, 0, cfg_min_chr_height, 20},       {2, -3, -8, cfg_min_chr_height, 20},
    };
    for (const row &r : rows) {
        int32_t v = r.value;
        EXPECT_EQ(ANPR_SetParameter(h, r.id, &v), r.expected) << "id " << r.id << " value " << r.value;
        EXPECT_EQ(config_int(r.entry), r.stored) << "id " << r.id << " value " << r.value;
    }
    // A null value pointer is refused. Id 3 takes a text value, and malformed JSON is refused with
    // -8.
    EXPECT_EQ(ANPR_SetParameter(h, 0, nullptr), -8);
    EXPECT_EQ(ANPR_SetParameter(h, 3, const_cast<char *>("{not json")), -8);
    // config_int reads shared settings that take no handle, so later tests would see these values.
    // They are put back to 3, 4 and 12, and the return codes are ignored.
    int32_t restore[] = {3, 4, 12};
    for (int id = 0; id < 3; ++id) ANPR_SetParameter(h, id, &restore[id]);
}

TEST_F(Exports, ReadsPlacedPlates) {
    char text[ANPR_PLATE_TEXT_BUFFER];
    // Pre-filled with 'x' so the loop below can show that the getter zeroes every byte after the
    // text, not just one terminator. The getter returns the length, 7.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(ANPR_GetPlateValue(h, 0, text), 7);
    EXPECT_STREQ(text, "AB123CD");
    for (size_t i = 7; i < sizeof text; ++i) EXPECT_EQ(text[i], 0) << i;

    int32_t conf = 0, top = 0, left = 0, right = 0, bottom = 0, n = 0;
    EXPECT_EQ(ANPR_GetNumPlates(h, &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(ANPR_GetPlateConfidence(h, 0, &conf), 0);
    EXPECT_EQ(conf, 87);
    EXPECT_EQ(ANPR_GetPlateRect(h, 0, &top, &left, &right, &bottom), 0);
    EXPECT_EQ(top, 20);
    EXPECT_EQ(left, 10);
    EXPECT_EQ(right, 110);
    EXPECT_EQ(bottom, 45);

    struct alt_row {
        int ch, alt;
        char value;
        int32_t confidence;
    };
    // Character 2 has no alternatives placed, so even alternative 0 reads ' ' with -1000.
    const alt_row alts[] = {
        {0, 0, 'A', 91},    {0, 1, '4', 3},     {0, 2, ' ', -1000}, {0, 3, ' ', -1000},
        {1, 0, '*', -1000}, {1, 3, '*', -1000},  // not recognised reads '*' for every valid alt
        {2, 0, ' ', -1000},
    };
    for (const alt_row &r : alts) {
        char c = 0;
        int32_t cf = 0;
        EXPECT_EQ(ANPR_GetAltCharacterValue(h, 0, r.ch, r.alt, &c), 0);
        EXPECT_EQ(c, r.value) << "char " << r.ch << " alt " << r.alt;
        EXPECT_EQ(ANPR_GetAltCharacterConfidence(h, 0, r.ch, r.alt, &cf), 0);
        EXPECT_EQ(cf, r.confidence) << "char " << r.ch << " alt " << r.alt;
    }
    int32_t cf = 0;
    // The confidence getter answers -1000 with return code 0 for alternative indexes 8 and -3.
    // ANPR_GetAltCharacterValue instead refuses 4 and -1 with -6.
    EXPECT_EQ(ANPR_GetAltCharacterConfidence(h, 0, 0, 8, &cf), 0);
    EXPECT_EQ(cf, -1000);
    EXPECT_EQ(ANPR_GetAltCharacterConfidence(h, 0, 0, -3, &cf), 0);
    EXPECT_EQ(cf, -1000);
}

// Confidences are truncated toward zero on the way out; a NaN, which has no
// integer, answers -1, and values past the integer range are clamped to it.
TEST_F(Exports, ConfidencesThatAreNoIntegerAreGuarded) {
    // Worked cases: 87.9 truncates to 87, and -0.5 truncates to 0. A NaN of either sign gives -1.
    // 1e10 and infinity clamp to INT32_MAX, and -1e10 clamps to INT32_MIN.
    struct row {
        float stored;
        int32_t answered;
    };
    const row rows[] = {
        {87.9f, 87},
        {-0.5f, 0},
        {std::nanf(""), -1},
        {-std::nanf(""), -1},
        {1e10f, std::numeric_limits<int32_t>::max()},
        {INFINITY, std::numeric_limits<int32_t>::max()},
        {-1e10f, std::numeric_limits<int32_t>::min()},
    };
    plate_reading &r = session_of(h)->plates[0].reading;
    for (const row &c : rows) {
        SCOPED_TRACE(c.stored);
        // The same value goes into the plate confidence and into character 0's alternative 1, so
        // both getters are checked against each value.
        r.confidence = c.stored;
        r.chars[0].alt_conf[1] = c.stored;
        int32_t plate = 0, alt = 0;
        EXPECT_EQ(ANPR_GetPlateConfidence(h, 0, &plate), ANPR_OK);
        EXPECT_EQ(plate, c.answered);
        EXPECT_EQ(ANPR_GetAltCharacterConfidence(h, 0, 0, 1, &alt), ANPR_OK);
        EXPECT_EQ(alt, c.answered);
    }
}

// 1000-character inputs are cut to 254 characters for the first text and 255 for the second; the
// two fields differ by one. Null texts are still accepted.
TEST(ExportsInit, LongTextsAreCut) {
    std::string long1(1000, 'a'), long2(1000, 'b');
    ANPR_HANDLE h = nullptr;
    ASSERT_EQ(ANPR_Init(long1.c_str(), long2.c_str(), &h), ANPR_OK);
    // Casts the opaque handle to its record to read the stored texts directly.
    auto *rec = static_cast<anpr_handle *>(h);
    EXPECT_EQ(std::strlen(rec->first_text), 254u);
    EXPECT_EQ(std::strlen(rec->second_text), 255u);
    EXPECT_EQ(ANPR_Done(h), ANPR_OK);
    ASSERT_EQ(ANPR_Init(nullptr, nullptr, &h), ANPR_OK);
    EXPECT_EQ(ANPR_Done(h), ANPR_OK);
}

TEST(ExportsInit, ManyCyclesLeaveNothing) {
    // A thousand init/done cycles must bring the live-handle count back to where it started, so
    // each ANPR_Done releases its record.
    size_t before = live_handle_count();
    for (int i = 0; i < 1000; ++i) {
        ANPR_HANDLE h = nullptr;
        ASSERT_EQ(ANPR_Init("a", "b", &h), ANPR_OK);
        ASSERT_EQ(ANPR_Done(h), ANPR_OK);
    }
    EXPECT_EQ(live_handle_count(), before);
}

// A failed recognition leaves no results behind and releases the guard.
TEST_F(Exports, FailedRecognitionClearsResultsAndGuard) {
    int on_stack = 0;
    // A stack address is no image block the engine knows, so the call returns -3. The fixture's
    // two placed plates must be gone afterwards, which is why index 0 then gives -4.
    EXPECT_EQ(ANPR_Recognize(h, &on_stack), -3);
    int32_t n = -1;
    char text[ANPR_PLATE_TEXT_BUFFER];
    EXPECT_EQ(ANPR_GetNumPlates(h, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ANPR_GetPlateValue(h, 0, text), -4);
    EXPECT_EQ(recognitions_in_progress(), 0);
}

}  // namespace

namespace {

using namespace anpr;

// An 8-bit grey packed bitmap, h x w, every pixel `value`.
ANPR_HGLOBAL grey_block(int h, int w, uint8_t value) {
    // Rows are padded to a multiple of 4 bytes: width 4 stays 4, width 50 becomes 52. A 2x4 block
    // is 40 + 1024 + 8 = 1072 bytes, which FreeImageRefusesALockedBlock checks.
    const int stride = (w + 3) & ~3;
    const size_t size = 40 + 256 * 4 + size_t(stride) * h;
    // Zero-initialised, so the header fields not written below (compression, colours used) read 0.
    ANPR_HGLOBAL block = anpr_global_alloc(ANPR_GMEM_MOVEABLE | ANPR_GMEM_ZEROINIT, size);
    auto *p = static_cast<uint8_t *>(anpr_global_lock(block));
    // Header size, width and height go at offsets 0, 4 and 8. A positive height means bottom-up
    // rows. Bytes 12 and 14 are the plane count and bits per pixel.
    const int32_t header[] = {40, w, h};
    std::memcpy(p, header, sizeof header);
    p[12] = 1;
    p[14] = 8;
    // Each palette entry i has B = G = R = i, and its fourth byte is left zero.
    for (int i = 0; i < 256; ++i) p[40 + 4 * i] = p[41 + 4 * i] = p[42 + 4 * i] = uint8_t(i);
    std::memset(p + 40 + 1024, value, size_t(stride) * h);
    // Unlocked before returning, because the tests below expect a block no one holds to be
    // freeable.
    anpr_global_unlock(block);
    return block;
}

// A block the caller still holds locked is refused and stays valid (its
// bytes readable through the caller's pointer); unlocked, it is freed.
TEST(ExportsMemory, FreeImageRefusesALockedBlock) {
    // The caller's lock is still held, so FreeImage refuses with -1 and the block keeps its 1072
    // bytes and its pixel value. Once it is unlocked the same call frees it, and its size reads 0.
    ANPR_HGLOBAL block = grey_block(2, 4, 77);
    const auto *p = static_cast<const uint8_t *>(anpr_global_lock(block));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ANPR_FreeImage(nullptr, block), -1);
    EXPECT_EQ(anpr_global_size(block), 40u + 1024u + 8u);
    EXPECT_EQ(p[40 + 1024], 77);
    EXPECT_EQ(anpr_global_unlock(block), 0);
    EXPECT_EQ(ANPR_FreeImage(nullptr, block), 0);
    EXPECT_EQ(anpr_global_size(block), 0u);
}

// Finds the entry by case-insensitive section and key and stores the text. The change is global
// and outlives the handle, so each test resets what it sets.
void set_setting(const char *section, const char *key, const char *value) {
    config_store_value(config_find_entry_nocase(get_config(), section, key), value);
}

// With a draw path and DrawRoi set, every recognition writes the overlay
// under the fixed name; a path too long for its field writes nothing but the
// recognition still succeeds.
TEST(ExportsDrawing, OverlayIsWrittenUnderTheDrawPath) {
    // A fresh, unique directory, so an overlay found there can only come from this test.
    char dir_template[] = "/tmp/anpr-draw-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    ANPR_HANDLE h = nullptr;
    ASSERT_EQ(ANPR_Init("", "", &h), 0);
    ANPR_HGLOBAL image = grey_block(60, 90, 128);

    set_setting("WorkSettings", "DrawPath", dir.c_str());
    set_setting("WorkSettings", "DrawRoi", "1");
    EXPECT_GE(ANPR_Recognize(h, image), 0);
    const std::string bmp = dir + "/dalvesta.bmp";
    FILE *f = std::fopen(bmp.c_str(), "rb");
    ASSERT_NE(f, nullptr) << bmp;
    // 54 bytes cover the 14-byte file header and the 40-byte info header. Byte 28 is the info
    // header's bits-per-pixel field.
    unsigned char head[54] = {};
    EXPECT_EQ(std::fread(head, 1, sizeof head, f), sizeof head);
    std::fclose(f);
    EXPECT_EQ(head[0], 'B');
    EXPECT_EQ(head[1], 'M');
    EXPECT_EQ(head[28], 24) << "24 bits per pixel";
    std::remove(bmp.c_str());

    // A 250-character path is too long for its field, so no overlay can be written, yet the
    // recognition must still give a non-negative result.
    set_setting("WorkSettings", "DrawPath", std::string(250, 'd').c_str());
    EXPECT_GE(ANPR_Recognize(h, image), 0);

    set_setting("WorkSettings", "DrawRoi", "0");
    set_setting("WorkSettings", "DrawPath", dir.c_str());
    EXPECT_GE(ANPR_Recognize(h, image), 0);
    f = std::fopen(bmp.c_str(), "rb");
    EXPECT_EQ(f, nullptr) << "DrawRoi 0 and DrawChars 0 draw nothing";
    if (f) std::fclose(f);
    // Resets the draw path. rmdir only succeeds because the overlay was removed and the DrawRoi 0
    // run wrote none.
    set_setting("WorkSettings", "DrawPath", "c:/temp/anpr");
    rmdir(dir.c_str());
    anpr_global_free(image);
    ANPR_Done(h);
}

TEST(ExportsDrawing, DebugPathIsBounded) {
    char out[20];
    // "/tmp/dalvesta.bmp" is 17 characters plus the terminator, which fits in 20 bytes. A path
    // that does not fit returns false and leaves an empty string rather than a cut path.
    EXPECT_TRUE(build_debug_path(out, sizeof out, "/tmp", ""));
    EXPECT_STREQ(out, "/tmp/dalvesta.bmp");
    EXPECT_FALSE(build_debug_path(out, sizeof out, "/tmp/longer", "name"));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(build_debug_path(out, sizeof out, "", "x"));
}

}  // namespace

namespace {

// The sign road runs only while SpeedStick is set; with it off, no sign is
// ever left in the session, whatever an earlier recognition stored.
TEST(ExportsSigns, SpeedStickZeroRunsNothing) {
    ANPR_HANDLE h = nullptr;
    ASSERT_EQ(ANPR_Init("", "", &h), 0);
    anpr::anpr_session *s = anpr::session_of(h);
    ANPR_HGLOBAL image = grey_block(40, 60, 200);
    // Before each run, five signs are planted in the session. After the run, signs_on follows the
    // setting and the count is 0 in both cases. The loop ends with SpeedStick left at "0".
    for (const char *stick : {"1", "0"}) {
        set_setting("WorkSettings", "SpeedStick", stick);
        s->sign_count = 5;  // as if an earlier picture had signs
        EXPECT_GE(ANPR_Recognize(h, image), 0);
        EXPECT_EQ(s->signs_on, stick[0] == '1');
        EXPECT_EQ(s->sign_count, 0) << "SpeedStick " << stick;
    }
    anpr_global_free(image);
    ANPR_Done(h);
}

}  // namespace

namespace {

void throwing_stage(anpr::anpr_session &) {
    throw std::runtime_error("stage failed");
}

// A stage that throws makes the call return -1, releases the guard, frees
// the work buffer and leaves no plate readable; the next call works again.
TEST(ExportsFailures, ThrowingStageGivesMinusOne) {
    ANPR_HANDLE h = nullptr;
    ASSERT_EQ(ANPR_Init("", "", &h), 0);
    anpr::anpr_session *s = anpr::session_of(h);
    ANPR_HGLOBAL image = grey_block(30, 50, 90);
    // Two plates are planted so the test can show that the failure clears them.
    s->plate_count = 2;
    // The hook is global, so it is cleared right after the call; otherwise it would make every
    // later recognition in the run throw.
    anpr::recognition_stage_hook = throwing_stage;
    EXPECT_EQ(ANPR_Recognize(h, image), -1);
    anpr::recognition_stage_hook = nullptr;
    EXPECT_EQ(anpr::recognitions_in_progress(), 0);
    EXPECT_TRUE(s->work.empty());
    int32_t n = -1;
    EXPECT_EQ(ANPR_GetNumPlates(h, &n), 0);
    EXPECT_EQ(n, 0);
    char text[ANPR_PLATE_TEXT_BUFFER];
    EXPECT_EQ(ANPR_GetPlateValue(h, 0, text), -4);

    // With the hook cleared, the same image recognises with code 0, and the work buffer is again
    // empty once the call returns.
    EXPECT_EQ(ANPR_Recognize(h, image), 0);
    EXPECT_TRUE(s->work.empty()) << "the work buffer lives only inside a recognition";
    EXPECT_GE(s->elapsed_ms, 0);
    anpr_global_free(image);
    ANPR_Done(h);
}

// The stages after localisation run without the work buffer: only
// localisation uses it, and holding it while candidates are read would add
// two bytes a pixel to the recognition's peak.
bool work_empty_after_localisation = false;
// The hook receives only the session, so its finding is carried out through the global flag and
// checked after the call.
void note_work_buffer(anpr::anpr_session &s) {
    work_empty_after_localisation = s.work.empty();
}

TEST(ExportsMemory, WorkBufferIsFreedWhenLocalisationEnds) {
    ANPR_HANDLE h = nullptr;
    ASSERT_EQ(ANPR_Init("", "", &h), 0);
    ANPR_HGLOBAL image = grey_block(30, 50, 90);
    // The hook runs after localisation, so the flag records whether the work buffer was already
    // released at that point.
    anpr::recognition_stage_hook = note_work_buffer;
    EXPECT_EQ(ANPR_Recognize(h, image), 0);
    anpr::recognition_stage_hook = nullptr;
    EXPECT_TRUE(work_empty_after_localisation);
    anpr_global_free(image);
    ANPR_Done(h);
}

}  // namespace
