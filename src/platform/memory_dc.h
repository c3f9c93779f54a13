// Device contexts in memory: our stand-in for the platform's drawing
// interface, so that an image can be drawn on, shown, stretched and exchanged
// with device bitmaps without a screen.
//
// Operations
//   Screen         get_screen_dc, release_screen_dc, screen_device_caps,
//                  set_screen_device_caps
//   Contexts       create_compatible_dc, delete_dc, select_object,
//                  set_stretch_blt_mode, get_stretch_blt_mode, set_brush_org,
//                  select_palette, realize_palette
//   Bitmaps        create_dib_section, create_device_bitmap, create_bitmap,
//                  get_bitmap_info, get_dib_bits, delete_object
//   Palettes       create_palette, get_palette_entries
//   Blits          set_dib_bits_to_device, stretch_dib_bits
//   Drawing        get_pixel, set_pixel, fill_rect
//   For tests      gdi_live_objects
//
// Notes
//   1. Every context, bitmap and palette is an opaque number looked up in one
//      registry, like the memory blocks: a null, deleted or foreign handle
//      makes a call fail (0, false or invalid_color) and touches nothing.
//   2. A bitmap holds packed rows like a device-independent bitmap: bottom
//      row first, each row padded to 4 bytes, a colour table of 2^bits
//      entries at 1, 4 and 8 bits, 16-bit pixels as 5-5-5.  A device bitmap
//      is the same thing in the screen's depth (32 bits unless a test says
//      otherwise); a DIB section also hands out the address of its rows,
//      which stays valid until the section is deleted.
//   3. Colours cross the interface as colour references: red + green x 256
//      + blue x 65536.  Writing a colour into a bitmap with a colour table
//      picks the nearest entry (squared distance, first of equals).
//   4. Blits clip to the selected bitmap; a context without a bitmap of its
//      own (the screen) draws nothing.  Stretching shrinks by the stretch
//      mode: colour-on-colour keeps one source pixel per target pixel,
//      black-on-white the darkest of the covered pixels per channel,
//      white-on-black the lightest, halftone their rounded mean.  Enlarging
//      repeats the nearest source pixel in every mode.  Negative sizes
//      (mirroring) are refused.
//   5. A bitmap selected into a context cannot be deleted; a context is
//      deleted with whatever it holds selected, which stays alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace anpr::platform {

using gdi_handle = uintptr_t;
using color_ref = uint32_t;

constexpr color_ref invalid_color = 0xFFFFFFFFu;

inline constexpr color_ref make_color(uint8_t red, uint8_t green, uint8_t blue) {
    return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
}

// Stretch modes (the platform's numbers).
constexpr int stretch_black_on_white = 1;
constexpr int stretch_white_on_black = 2;
constexpr int stretch_color_on_color = 3;
constexpr int stretch_halftone = 4;

// The largest bitmap the stand-in makes, in pixels (as the image library).
constexpr uint64_t max_bitmap_pixels = uint64_t(1) << 28;

struct rgb_quad {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
};

// What a bitmap-info record tells: size, depth and colour table.
struct bitmap_format {
    int32_t width = 0;
    int32_t height = 0;  // rows bottom first; must be positive
    uint16_t bit_count = 0;
    std::vector<rgb_quad> colors;  // 2^bit_count entries at 1, 4, 8 bits
};

// Row stride of a bitmap (0 for a non-positive width).
size_t bitmap_stride(int32_t width, uint16_t bit_count);
// True for a width, height and depth the stand-in can hold with a table of
// the right size (1, 4, 8 bits: 2^bits entries; otherwise none).
bool valid_format(const bitmap_format &format);

// What the screen reports about itself.
struct device_caps {
    uint16_t bits_per_pixel = 32;
    bool palette_device = false;
    int32_t size_palette = 0;  // entries of the system palette
    int32_t logical_dpi = 96;
};
device_caps screen_device_caps();
void set_screen_device_caps(const device_caps &caps);

// The screen's context: one for the process, never deleted.
gdi_handle get_screen_dc();
int release_screen_dc(gdi_handle dc);

gdi_handle create_compatible_dc(gdi_handle dc);
bool delete_dc(gdi_handle dc);
// Selects a bitmap (or a palette is refused here: see select_palette) and
// answers the one it displaces; 0 on failure.  A new context holds the
// stock 1 x 1 monochrome bitmap.
gdi_handle select_object(gdi_handle dc, gdi_handle bitmap);
// Answers the previous mode, 0 on failure (unknown context or mode).
int set_stretch_blt_mode(gdi_handle dc, int mode);
int get_stretch_blt_mode(gdi_handle dc);
bool set_brush_org(gdi_handle dc, int32_t x, int32_t y, int32_t *old_x, int32_t *old_y);
// Answers the previous palette (0 when none was selected, or on failure).
gdi_handle select_palette(gdi_handle dc, gdi_handle palette, bool background);
// Number of entries realised (0 without a palette).
int realize_palette(gdi_handle dc);

// A bitmap whose rows the caller addresses through *bits.
gdi_handle create_dib_section(gdi_handle dc, const bitmap_format &format, uint8_t **bits);
// A bitmap in the screen's depth, initialised from packed rows of `format`
// (no rows: all zero).
gdi_handle create_device_bitmap(gdi_handle dc, const bitmap_format &format, const void *rows);
// A device bitmap of the given depth and colour table, all zero.
gdi_handle create_bitmap(const bitmap_format &format);
bool get_bitmap_info(gdi_handle bitmap, bitmap_format &format);
// Copies `lines` rows from row `start` (counted from the bottom) of the
// bitmap into `rows`, converted to format.bit_count, and fills
// format.width, height and colors (the bitmap's own table when the depths
// agree, else the standard table of the depth).  rows may be null to ask
// for the format only.  Answers the number of rows copied.
int get_dib_bits(gdi_handle dc, gdi_handle bitmap, int32_t start, int32_t lines, void *rows,
                 bitmap_format &format);
// Deletes a bitmap or palette; false when unknown, stock or selected.
bool delete_object(gdi_handle object);

gdi_handle create_palette(const std::vector<rgb_quad> &entries);
std::vector<rgb_quad> get_palette_entries(gdi_handle palette);

// Draws source rows (packed as `format`) at (x, y): `width` x `height`
// pixels from (src_x, src_y) of the source, counted from its top-left.
// Answers the number of rows drawn.
int set_dib_bits_to_device(gdi_handle dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t src_x,
                           int32_t src_y, const void *rows, const bitmap_format &format);
// Stretches the source rectangle onto the target rectangle by the context's
// stretch mode.  Answers the number of target rows drawn.
int stretch_dib_bits(gdi_handle dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t src_x,
                     int32_t src_y, int32_t src_width, int32_t src_height, const void *rows,
                     const bitmap_format &format);

color_ref get_pixel(gdi_handle dc, int32_t x, int32_t y);
// Answers the colour really written (nearest table colour), or
// invalid_color outside the bitmap.
color_ref set_pixel(gdi_handle dc, int32_t x, int32_t y, color_ref color);
// Fills left <= x < right, top <= y < bottom, clipped.
bool fill_rect(gdi_handle dc, int32_t left, int32_t top, int32_t right, int32_t bottom, color_ref color);

// Contexts, bitmaps and palettes alive (the screen and stock bitmap
// excluded).
size_t gdi_live_objects();

}  // namespace anpr::platform
