// Drawing on an image through the in-memory device context, showing and
// stretching it onto one, and exchanging it with device bitmaps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anpr_dib.h"
#include "dib/dib_support.h"
#include "platform/memory_dc.h"

namespace gdi = anpr::platform;

namespace {

using dibtest::color_at;

// Colour references (red low) and RGBQUAD values (blue low).
uint32_t quad(uint32_t r, uint32_t g, uint32_t b) {
    // Packs red, green and blue into 0x00RRGGBB, blue in the low byte, the way the image's table
    // and RGB pixels are read; make_color puts red low instead.
    return b | g << 8 | r << 16;
}
constexpr gdi::color_ref white = gdi::make_color(255, 255, 255);

// A context holding a 24-bit section of the size, filled with `fill`.
struct canvas {
    // old keeps what the context held before the section was selected. The destructor puts it back
    // before deleting the section, because a selected bitmap refuses deletion.
    gdi::gdi_handle dc = 0, section = 0, old = 0;
    canvas(int32_t w, int32_t h, gdi::color_ref fill) {
        dc = gdi::create_compatible_dc(0);
        gdi::bitmap_format f{w, h, 24, {}};
        uint8_t *bits = nullptr;
        section = gdi::create_dib_section(dc, f, &bits);
        old = gdi::select_object(dc, section);
        gdi::fill_rect(dc, 0, 0, w, h, fill);
    }
    ~canvas() {
        gdi::select_object(dc, old);
        gdi::delete_object(section);
        gdi::delete_dc(dc);
    }
    uint32_t at(int32_t x, int32_t y) const { return gdi::get_pixel(dc, x, y); }
};

// For each depth, a red rectangle is drawn through GetDC; after ReleaseDC only the covered pixels
// may change, and they must change to the depth's red value.
TEST(Device, DrawAndReadBackEveryDepth) {
    const size_t live = gdi::gdi_live_objects();
    struct depth_case {
        int bits;
        uint32_t red_pixel;  // the image value drawn red becomes
    } cases[] = {{1, 1}, {4, 0}, {8, 0}, {16, 31u << 10}, {24, 255}, {32, 255u << 16}};
    for (const depth_case &c : cases) {
        SCOPED_TRACE(c.bits);
        TDIB image;
        dibtest::make_random(image, c.bits, 5, 3, uint32_t(c.bits));
        // The entries are set to blue 0, 1, 2 … and the red_pixel index to pure red, so that one
        // entry is nearest to red; at 4 bits, entry 0 is red and 1 to 15 are dark blues.
        if (c.bits <= 8) {  // a table where red has a nearest entry of its own
            for (int i = 0; i < image.Colors(); ++i) image.SetPaletteEntry(i, quad(0, 0, uint32_t(i)));
            image.SetPaletteEntry(int32_t(c.red_pixel), quad(255, 0, 0));
        }
        const std::vector<uint32_t> before = [&] {
            std::vector<uint32_t> v;
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 5; ++x) v.push_back(image.GetPixelValue(x, y));
            return v;
        }();
        const TDCHandle dc = image.GetDC();
        ASSERT_NE(dc, 0u);
        EXPECT_EQ(image.GetDC(), dc) << "an open context is handed out again";
        const uint32_t c00 = color_at(image, 0, 0);
        // The context answers colour references with red low, so red and blue of c00 are swapped
        // before comparing.
        EXPECT_EQ(gdi::get_pixel(dc, 0, 0), (c00 >> 16 & 255) | (c00 & 0xFF00) | (c00 & 255) << 16)
            << "the context starts with the image's pixels";

        // The right and bottom edges are exclusive: this covers x 1 and 2 on rows 0 and 1, which
        // matches drawn below.
        EXPECT_TRUE(gdi::fill_rect(dc, 1, 0, 3, 2, gdi::make_color(255, 0, 0)));
        EXPECT_EQ(image.GetPixelValue(1, 0), before[1]) << "the image changes only on release";
        image.ReleaseDC();
        EXPECT_EQ(image.DCHandle(), 0u);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                const bool drawn = x >= 1 && x < 3 && y < 2;
                EXPECT_EQ(image.GetPixelValue(x, y), drawn ? c.red_pixel : before[size_t(y * 5 + x)])
                    << x << "," << y;
            }
        image.ReleaseDC();  // nothing open: nothing to do
    }
    // Every context and section opened in the loop has been freed again.
    EXPECT_EQ(gdi::gdi_live_objects(), live);
}

TEST(Device, ContextOutlivedByChangesOrByTheImage) {
    const size_t live = gdi::gdi_live_objects();
    {
        TDIB image;
        dibtest::make_random(image, 24, 33, 3, 5);
        const TDCHandle dc = image.GetDC();
        gdi::fill_rect(dc, 0, 0, 33, 3, white);
        // The 33 × 3 = 99-byte rows of the 24-bit section no longer match the 1-bit rows of the
        // image.
        image.SetPixelFormat(pf1bit);  // smaller rows than the section's
        const std::vector<uint8_t> rows(image.Bits(), image.Bits() + 3 * image.BytesPerLine());
        image.ReleaseDC();
        EXPECT_EQ(std::vector<uint8_t>(image.Bits(), image.Bits() + 3 * image.BytesPerLine()), rows)
            << "a drawing for another shape is dropped";
        EXPECT_EQ(gdi::gdi_live_objects(), live);

        // The live count after the block shows that the image's destruction also frees a context
        // still open.
        image.GetDC();  // left open when the image goes
    }
    EXPECT_EQ(gdi::gdi_live_objects(), live);
}

TEST(Device, ShowClipsToTheTarget) {
    TDIB image;
    image.New(2, 2, pf8bit, 0, 0);
    image.SetPixelValue(0, 0, 10);
    image.SetPixelValue(1, 0, 20);
    image.SetPixelValue(0, 1, 30);
    image.SetPixelValue(1, 1, 40);
    canvas c(6, 4, white);
    // Drawn at (3, 2) on a 6 × 4 canvas, the 2 × 2 image fits exactly in the lower-right corner;
    // values 10 and 40 come out as greys 10 and 40.
    image.Show(c.dc, 3, 2);
    EXPECT_EQ(c.at(3, 2), gdi::make_color(10, 10, 10));
    EXPECT_EQ(c.at(4, 3), gdi::make_color(40, 40, 40));
    EXPECT_EQ(c.at(2, 2), white);
    // At (−1, −1) only source pixel (1, 1) lands on the canvas; at (5, 3) only (0, 0) does; at
    // (100, 100) nothing is drawn and nothing throws.
    image.Show(c.dc, -1, -1);
    EXPECT_EQ(c.at(0, 0), gdi::make_color(40, 40, 40));
    EXPECT_EQ(c.at(1, 0), white);
    image.Show(c.dc, 5, 3);
    EXPECT_EQ(c.at(5, 3), gdi::make_color(10, 10, 10));
    EXPECT_NO_THROW(image.Show(c.dc, 100, 100));
    // Handle 0 and a bitmap handle are not contexts and are refused.
    EXPECT_THROW(image.Show(0, 0, 0), EDIBError);
    EXPECT_THROW(image.Show(c.section, 0, 0), EDIBError) << "a bitmap is not a context";
}

// Shrinking 4 × 2 to 2 × 1 makes each target pixel from a 2 × 2 block: smDeleteLines takes the
// top-left (0, 255), smPreserveBlack the darkest (0, 100), smPreserveWhite the lightest (255,
// 255), and smHalfTones the mean, (0 + 3 × 255) / 4 = 191 and (3 × 255 + 100) / 4 = 216.
TEST(Device, StretchModes) {
    // Row 0: black, white, white, white; row 1: white, white, grey 100, white.
    TDIB image;
    image.New(4, 2, pf24bit, 0, 0);
    image.FillAll(255);
    image.SetPixelRGB(0, 0, 0);
    image.SetPixelRGB(2, 1, quad(100, 100, 100));
    struct mode_case {
        TStretchMode mode;
        uint32_t left, right;  // grey of the two target pixels
    } cases[] = {{smDeleteLines, 0, 255},
                 {smPreserveBlack, 0, 100},
                 {smPreserveWhite, 255, 255},
                 {smHalfTones, 191, 216}};
    for (const mode_case &m : cases) {
        SCOPED_TRACE(int(m.mode));
        // Grey 7 marks canvas pixels that the stretch must not reach.
        canvas c(3, 2, gdi::make_color(7, 7, 7));
        // A non-default mode and brush origin are set first, so the test can check that Stretch
        // puts both back.
        gdi::set_stretch_blt_mode(c.dc, gdi::stretch_color_on_color);
        gdi::set_brush_org(c.dc, 5, 6, nullptr, nullptr);
        image.Stretch(c.dc, 0, 0, 2, 1, m.mode);
        EXPECT_EQ(c.at(0, 0), gdi::make_color(uint8_t(m.left), uint8_t(m.left), uint8_t(m.left)));
        EXPECT_EQ(c.at(1, 0), gdi::make_color(uint8_t(m.right), uint8_t(m.right), uint8_t(m.right)));
        EXPECT_EQ(c.at(2, 0), gdi::make_color(7, 7, 7));
        EXPECT_EQ(c.at(0, 1), gdi::make_color(7, 7, 7));
        EXPECT_EQ(gdi::get_stretch_blt_mode(c.dc), gdi::stretch_color_on_color) << "mode restored";
        int32_t x = 0, y = 0;
        // set_brush_org answers the previous origin through the pointers.
        gdi::set_brush_org(c.dc, 0, 0, &x, &y);
        EXPECT_EQ(x, 5);
        EXPECT_EQ(y, 6);
    }
    // Enlarging repeats the nearest pixel.
    TDIB two;
    two.New(2, 1, pf24bit, 0, 0);
    two.SetPixelRGB(1, 0, 0xFFFFFF);
    canvas c(4, 2, gdi::make_color(7, 7, 7));
    two.Stretch(c.dc, 0, 0, 4, 2, smHalfTones);
    EXPECT_EQ(c.at(1, 1), 0u);
    EXPECT_EQ(c.at(2, 0), white);
    // A negative width neither throws nor draws, so (0, 0) keeps its black.
    EXPECT_NO_THROW(two.Stretch(c.dc, 0, 0, -4, 2, smDeleteLines));  // mirroring is not drawn
    EXPECT_EQ(c.at(0, 0), 0u);
    EXPECT_THROW(two.Stretch(0, 0, 0, 1, 1, smDeleteLines), EDIBError);
}

TEST(Device, DeviceBitmapRoundTrip) {
    const size_t live = gdi::gdi_live_objects();
    TDIB colour;
    dibtest::make_random(colour, 24, 3, 2, 9);
    TBitmapHandle bitmap = 0;
    // A non-zero start value shows that ExportToDDB sets the palette handle to 0 itself.
    TPaletteHandle palette = 123;
    colour.ExportToDDB(bitmap, palette);
    ASSERT_NE(bitmap, 0u);
    EXPECT_EQ(palette, 0u) << "no palette above 8 bits";
    TDIB back;
    back.ImportFromDDB(bitmap, 0);
    // The import takes the depth and resolution from the screen: 32 bits and 96 dpi here.
    EXPECT_EQ(back.GetBitCount(), 32) << "the screen's depth";
    EXPECT_EQ(back.GetXResolution(), 96);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(color_at(back, x, y), color_at(colour, x, y));
    EXPECT_TRUE(gdi::delete_object(bitmap));

    TDIB indexed;
    dibtest::make_random(indexed, 8, 3, 2, 10);
    indexed.ExportToDDB(bitmap, palette);
    ASSERT_NE(palette, 0u);
    // An 8-bit export comes with a 256-entry palette, whose entry 17 matches the table without its
    // top byte.
    std::vector<gdi::rgb_quad> entries = gdi::get_palette_entries(palette);
    ASSERT_EQ(entries.size(), 256u);
    EXPECT_EQ(quad(entries[17].red, entries[17].green, entries[17].blue),
              indexed.GetPaletteEntry(17) & 0xFFFFFF);
    back.ImportFromDDB(bitmap, palette);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(color_at(back, x, y), color_at(indexed, x, y));
    EXPECT_TRUE(gdi::delete_object(bitmap));
    EXPECT_TRUE(gdi::delete_object(palette));
    EXPECT_EQ(gdi::gdi_live_objects(), live);
}

TEST(Device, ImportKeepsTheBitmapsDepthAndTable) {
    const size_t live = gdi::gdi_live_objects();
    // rgb_quad lists blue first, as the expected entries show; set_pixel picks the nearest entry,
    // so colour (3, 2, 1) becomes index 5 and (50, 100, 200) becomes index 9.
    gdi::bitmap_format f{3, 2, 4, std::vector<gdi::rgb_quad>(16)};
    f.colors[5] = gdi::rgb_quad{1, 2, 3, 0};
    f.colors[9] = gdi::rgb_quad{200, 100, 50, 0};
    gdi::gdi_handle bitmap = gdi::create_bitmap(f);
    ASSERT_NE(bitmap, 0u);
    gdi::gdi_handle dc = gdi::create_compatible_dc(0);
    gdi::gdi_handle old = gdi::select_object(dc, bitmap);
    gdi::set_pixel(dc, 0, 0, gdi::make_color(3, 2, 1));
    gdi::set_pixel(dc, 2, 1, gdi::make_color(50, 100, 200));
    gdi::select_object(dc, old);
    gdi::delete_dc(dc);

    // A palette device: the palette handle is selected for the read.
    const gdi::device_caps saved = gdi::screen_device_caps();
    // The screen is made an 8-bit palette device at 72 dpi only for the import, and the saved
    // capabilities are put back right after it.
    gdi::set_screen_device_caps(gdi::device_caps{8, true, 256, 72});
    gdi::gdi_handle palette = gdi::create_palette(f.colors);
    TDIB image;
    image.ImportFromDDB(bitmap, palette);
    gdi::set_screen_device_caps(saved);
    ASSERT_EQ(image.GetBitCount(), 4);
    EXPECT_EQ(image.GetXResolution(), 72);
    EXPECT_EQ(image.GetPixelValue(0, 0), 5u);
    EXPECT_EQ(image.GetPixelValue(2, 1), 9u);
    EXPECT_EQ(image.GetPaletteEntry(9), quad(50, 100, 200));
    EXPECT_EQ(gdi::realize_palette(gdi::get_screen_dc()), 0) << "the screen's palette is restored";

    // Nothing for no bitmap; unknown handles are refused and leave the image.
    EXPECT_NO_THROW(image.ImportFromDDB(0, 0));
    EXPECT_THROW(image.ImportFromDDB(bitmap, TPaletteHandle(1)), EDIBError);
    EXPECT_TRUE(gdi::delete_object(bitmap));
    EXPECT_THROW(image.ImportFromDDB(bitmap, 0), EDIBError);
    EXPECT_EQ(image.GetPixelValue(2, 1), 9u);
    EXPECT_TRUE(gdi::delete_object(palette));
    EXPECT_EQ(gdi::gdi_live_objects(), live);
}

TEST(Device, StandInRefusesBadObjects) {
    gdi::bitmap_format odd{2, 2, 2, std::vector<gdi::rgb_quad>(4)};
    // Creation fails with handle 0 for 2 bits, for an 8-bit table of only 16 entries, for a 2^20 ×
    // 2^20 section of 3 × 2^40 bytes, and for a negative (top-down) height.
    EXPECT_EQ(gdi::create_bitmap(odd), 0u) << "2 bits is no depth of the stand-in";
    gdi::bitmap_format short_table{2, 2, 8, std::vector<gdi::rgb_quad>(16)};
    EXPECT_EQ(gdi::create_bitmap(short_table), 0u);
    gdi::bitmap_format huge{1 << 20, 1 << 20, 24, {}};
    EXPECT_EQ(gdi::create_dib_section(0, huge, nullptr), 0u);
    gdi::bitmap_format top_down{2, -2, 24, {}};
    EXPECT_EQ(gdi::create_bitmap(top_down), 0u);

    gdi::bitmap_format ok{2, 2, 24, {}};
    gdi::gdi_handle b = gdi::create_bitmap(ok);
    gdi::gdi_handle dc = gdi::create_compatible_dc(0);
    gdi::gdi_handle stock = gdi::select_object(dc, b);
    // Neither a selected bitmap nor the stock object handed back by select_object can be deleted.
    EXPECT_FALSE(gdi::delete_object(b)) << "selected";
    EXPECT_FALSE(gdi::delete_object(stock)) << "stock";
    // The bitmap is 2 pixels wide, so x = 2 and x = −1 both answer invalid_color.
    EXPECT_EQ(gdi::set_pixel(dc, 2, 0, white), gdi::invalid_color);
    EXPECT_EQ(gdi::get_pixel(dc, -1, 0), gdi::invalid_color);
    // Reading rows in another depth: nearest entry of that depth's table.
    gdi::set_pixel(dc, 0, 1, white);
    gdi::set_pixel(dc, 1, 1, gdi::make_color(20, 20, 20));
    gdi::bitmap_format mono;
    mono.bit_count = 1;
    uint8_t rows[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(gdi::get_dib_bits(dc, b, 0, 1, rows, mono), 1) << "the bottom row only";
    EXPECT_EQ(rows[0], 0x80) << "white, then dark grey to black; padding clear";
    EXPECT_EQ(rows[4], 0xAA) << "nothing past the rows asked for";
    EXPECT_EQ(mono.colors.size(), 2u);
    EXPECT_EQ(gdi::get_dib_bits(dc, b, 2, 1, rows, mono), 0) << "no row 2";

    EXPECT_TRUE(gdi::delete_dc(dc));
    // A deleted context cannot be deleted again, the screen context never can be, and once its
    // context is gone the bitmap can be deleted; selecting into a dead context answers 0.
    EXPECT_FALSE(gdi::delete_dc(dc));
    EXPECT_FALSE(gdi::delete_dc(gdi::get_screen_dc()));
    EXPECT_TRUE(gdi::delete_object(b)) << "free once its context is gone";
    EXPECT_EQ(gdi::select_object(dc, b), 0u);
}

}  // namespace
