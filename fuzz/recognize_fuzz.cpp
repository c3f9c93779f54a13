// Fuzzes recognition as a client drives it.  The input is a packed bitmap
// (header, colour table, pixels) that the client puts in a memory block of
// its own, as anpr_memory.h allows, so the header may lie about anything.
// Recognition runs with round signs on and a two-line layout added, the
// richest road, and every result the API serves is read back.
//
// Checks
//   1. No crash, overrun, hang or undefined behaviour (ASan, UBSan).
//   2. ANPR_Recognize returns 0 to 3 plates, ANPR_E_IMAGE or ANPR_E_NOMEM,
//      and ANPR_GetNumPlates then reports that count (0 after a failure).
//   3. Every kept plate has a text of its reported length over the plate
//      alphabet (or '*' and '?'), a confidence of 55 to 100, a rectangle
//      inside the picture, and alternatives the getters serve.
//
// Seeds: a light plate with a text in the built-in font on a darker
// ground, in every depth the intake accepts, bottom-up and top-down, plus
// a header that lies about its size, and a 32-bit picture whose bit-field
// masks are not one run of bits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "anpr.h"
#include "anpr_dib.h"
#include "anpr_memory.h"
#include "diag/bitmap_font.h"
#include "seed_files.h"

namespace {

ANPR_HANDLE handle = nullptr;

// Round signs on, and a two-line layout beside the built-in ones.
const char *const signs_on = "{ \"WorkSettings\": { \"SpeedStick\": \"1\" } }";
const char *const two_line_layout =
    "{\"plate_schema\":{\"name\":\"FUZZ TWO\",\"nation\":\"XX\",\"num_lines\":2,\"lines\":["
    "{\"top\":6,\"left\":20,\"char_height\":24,\"char_width\":14,\"space_width\":3,\"chars\":\"(A)(A)\"},"
    "{\"top\":36,\"left\":6,\"char_height\":24,\"char_width\":14,\"space_width\":2,\"chars\":\"(N)(N)(N)(N)"
    "\"}]}}";

constexpr size_t file_header_size = 14;  // what a BMP file has before the packed bitmap

// The seed scene, grey levels of w x h pixels, rows top first: a light
// plate carrying a plate text in the built-in font, on a darker ground.
std::vector<uint8_t> scene_grey(int32_t w, int32_t h) {
    std::vector<uint8_t> grey(static_cast<size_t>(w) * h, 110);
    const int32_t px0 = w / 8, px1 = w - w / 8, py0 = h / 4, py1 = h - h / 4;
    for (int32_t y = py0; y < py1; ++y)
        for (int32_t x = px0; x < px1; ++x) grey[static_cast<size_t>(y) * w + x] = 235;
    // The font draws into an RGB buffer: its ink becomes dark grey.
    std::vector<uint8_t> rgb(grey.size() * 3, 0);
    int box[4];
    anpr::draw_text(rgb.data(), h, w, 0xFFFFFF, (py1 - py0) * 2 / 3, px0 + (py1 - py0) / 4,
                    py1 - (py1 - py0) / 6, "AB123CD", box);
    for (size_t i = 0; i < grey.size(); ++i)
        if (rgb[3 * i] != 0) grey[i] = 20;
    return grey;
}

// The stored value of grey level g in a picture of the given depth.
uint32_t pixel_of(int g, TPixelFormat f) {
    switch (f) {
        case pf1bit:
            return g > 127 ? 1u : 0u;
        case pf4bit:
            return static_cast<uint32_t>(g) >> 4;
        case pf8bit:
            return static_cast<uint32_t>(g);
        case pf16bit: {
            const uint32_t c = static_cast<uint32_t>(g) >> 3;
            return (c << 10) | (c << 5) | c;
        }
        default:
            return static_cast<uint32_t>(g) * 0x010101u;
    }
}

// The packed bitmap of the seed scene, as the image library's BMP writer
// lays it out after its file header.
std::vector<uint8_t> packed_scene(int32_t w, int32_t h, TPixelFormat f) {
    const std::vector<uint8_t> grey = scene_grey(w, h);
    TDIB d;
    d.New(w, h, f, 72, 72);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            d.SetPixelValue(x, y, pixel_of(grey[static_cast<size_t>(y) * w + x], f));
    TMemoryStream out;
    d.SaveBMPToStream(out);
    const std::vector<uint8_t> file = out.Bytes();
    return std::vector<uint8_t>(file.begin() + file_header_size, file.end());
}

int32_t read_i32(const uint8_t *p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void write_i32(uint8_t *p, int32_t v) {
    std::memcpy(p, &v, sizeof v);
}

// The 32-bit scene as BI_BITFIELDS with a red mask that is no one run of
// bits and an alpha byte set in every pixel: masks a client's block may
// hold, which the intake must refuse rather than read past the first run.
std::vector<uint8_t> scene_with_broken_masks() {
    std::vector<uint8_t> bytes = packed_scene(64, 24, pf32bit);
    const size_t header = 40;
    for (size_t at = header + 3; at < bytes.size(); at += 4) bytes[at] = 0xFF;
    write_i32(bytes.data() + 16, 3);  // BI_BITFIELDS
    const int32_t masks[3] = {0x6e6e0000, 0x0000ff00, 0x000000ff};
    std::vector<uint8_t> after(12);
    for (int i = 0; i < 3; ++i) write_i32(after.data() + 4 * i, masks[i]);
    bytes.insert(bytes.begin() + header, after.begin(), after.end());
    return bytes;
}

void write_seeds(const char *dir) {
    const TPixelFormat formats[] = {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit};
    int n = 0;
    for (TPixelFormat f : formats) {
        std::vector<uint8_t> bytes = packed_scene(f == pf8bit ? 240 : 64, f == pf8bit ? 100 : 24, f);
        fuzz_seeds::write(dir, "scene" + std::to_string(n++), bytes.data(), bytes.size());
        if (f == pf8bit) {
            write_i32(bytes.data() + 8, -read_i32(bytes.data() + 8));  // top-down rows
            fuzz_seeds::write(dir, "scene" + std::to_string(n++), bytes.data(), bytes.size());
            write_i32(bytes.data() + 4, 4096);  // wider than the pixels it brings
            fuzz_seeds::write(dir, "scene" + std::to_string(n++), bytes.data(), bytes.size());
        }
    }
    const std::vector<uint8_t> broken = scene_with_broken_masks();
    fuzz_seeds::write(dir, "bitfields_not_one_run", broken.data(), broken.size());
}

bool plate_char(char c) {
    return c == '*' || c == '?' || std::strchr("ABCDEFGHJKLMNPRSTVWXYZ0123456789", c) != nullptr;
}

// Reads plate i back through every getter (check 3); the picture is
// w x h pixels.
void check_plate(int32_t i, int32_t w, int32_t h) {
    char text[ANPR_PLATE_TEXT_BUFFER];
    const int32_t n = ANPR_GetPlateValue(handle, i, text);
    if (n < 0 || n > 12 || std::strlen(text) != static_cast<size_t>(n)) __builtin_trap();
    for (int32_t k = 0; k < n; ++k)
        if (!plate_char(text[k])) __builtin_trap();
    int32_t confidence = -1;
    if (ANPR_GetPlateConfidence(handle, i, &confidence) != ANPR_OK || confidence < 55 || confidence > 100)
        __builtin_trap();
    int32_t top = -1, left = -1, right = -1, bottom = -1;
    if (ANPR_GetPlateRect(handle, i, &top, &left, &right, &bottom) != ANPR_OK) __builtin_trap();
    if (left < 0 || top < 0 || left > right || top > bottom || right >= w || bottom >= h) __builtin_trap();
    for (int32_t k = 0; k < n; ++k)
        for (int32_t alt = 0; alt < 4; ++alt) {
            char value = 0;
            int32_t c = 0;
            if (ANPR_GetAltCharacterValue(handle, i, k, alt, &value) != ANPR_OK) __builtin_trap();
            if (ANPR_GetAltCharacterConfidence(handle, i, k, alt, &c) != ANPR_OK) __builtin_trap();
            if (c != -1000 && (c < 0 || c > 100)) __builtin_trap();
        }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (const char *dir = fuzz_seeds::folder()) write_seeds(dir);
    if (ANPR_Init("", "", &handle) != ANPR_OK) __builtin_trap();
    if (ANPR_SetParameter(handle, ANPR_PARAM_PLATE_SCHEMA, const_cast<char *>(signs_on)) != ANPR_OK ||
        ANPR_SetParameter(handle, ANPR_PARAM_PLATE_SCHEMA, const_cast<char *>(two_line_layout)) != ANPR_OK)
        __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ANPR_HGLOBAL block = anpr_global_alloc(ANPR_GMEM_MOVEABLE, size);
    if (block == nullptr) return 0;
    if (size > 0) {
        void *p = anpr_global_lock(block);
        std::memcpy(p, data, size);
        anpr_global_unlock(block);
    }
    const int32_t rc = ANPR_Recognize(handle, block);
    if (rc != ANPR_E_IMAGE && rc != ANPR_E_NOMEM && (rc < 0 || rc > 3)) __builtin_trap();
    int32_t count = -1;
    if (ANPR_GetNumPlates(handle, &count) != ANPR_OK || count != (rc >= 0 ? rc : 0)) __builtin_trap();
    if (rc > 0) {
        // A picture that was recognised has a sound header: its size is there.
        const int32_t w = read_i32(data + 4), h = read_i32(data + 8);
        for (int32_t i = 0; i < rc; ++i) check_plate(i, w, h < 0 ? -h : h);
    }
    ANPR_FreeImage(handle, block);
    return 0;
}
