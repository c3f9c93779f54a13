// TDIB: drawing through a device context, showing on one, and exchanging
// images with device bitmaps, over the in-memory drawing stand-in.
//
// Operations
//   Drawing        GetDC, ReleaseDC, TDrawingContext (Close)
//   Showing        Show, Stretch
//   Device         ExportToDDB, ImportFromDDB
//
// Notes
//   1. GetDC makes a DIB section of the image's size, depth and colour table
//      and copies the rows into it; ReleaseDC copies them back.  It copies
//      back only when the image still has the width, height and depth the
//      section was made for: after a conversion or a reload in between, the
//      drawing is dropped instead of overrunning the new rows.  An image that
//      goes with a context open closes it (without copying back), so neither
//      the context nor the section outlives it.
//   2. Show and Stretch raise "The handle is invalid" for a context the
//      stand-in does not know; drawing outside the target is clipped.
//      Stretch restores the context's stretch mode and brush origin.
//   3. ImportFromDDB gives the image the bitmap's own colour table at 1, 4
//      and 8 bits (what the device reports for the bitmap), not the system
//      palette; a palette handle, when given, is selected and realised for
//      the read as the device expects, and must be one the stand-in knows.
//      The image is built in an object of its own and taken over at the end,
//      so a failure leaves it as it was.
#include <algorithm>
#include <cstring>

#include "dib/dib_internal.h"
#include "platform/memory_dc.h"

namespace gdi = anpr::platform;
using namespace anpr::dib;

namespace {

gdi::bitmap_format format_of(const TDIB &image) {
    gdi::bitmap_format f;
    f.width = int32_t(image.GetWidth());
    f.height = int32_t(image.GetHeight());
    f.bit_count = uint16_t(storage_bits(uint32_t(image.GetBitCount())));
    for (int32_t i = 0; i < image.Colors(); ++i) {
        const TRGBQuad &q = image.Palette()[i];
        f.colors.push_back(gdi::rgb_quad{q.rgbBlue, q.rgbGreen, q.rgbRed, 0});
    }
    return f;
}

void require_rows(const TDIB &image) {
    if (!image.Header() || !image.Bits() || !image.LineBits()) raise(msg_no_image);
}

int stretch_mode_of(TStretchMode mode) {
    switch (mode) {
        case smPreserveBlack:
            return gdi::stretch_black_on_white;
        case smPreserveWhite:
            return gdi::stretch_white_on_black;
        case smHalfTones:
            return gdi::stretch_halftone;
        default:
            return gdi::stretch_color_on_color;
    }
}

}  // namespace

void TDIB::TDrawingContext::Close() {
    if (FDCHandle) {
        if (FDCOldBitmap) gdi::select_object(FDCHandle, FDCOldBitmap);
        if (FDCBitmap) gdi::delete_object(FDCBitmap);
        gdi::delete_dc(FDCHandle);
    }
    FDCHandle = 0;
    FDCBits = nullptr;
    FDCBitmap = 0;
    FDCOldBitmap = 0;
    FWidth = FHeight = FBitCount = 0;
}

TDIB::TDrawingContext::~TDrawingContext() {
    Close();
}

TDCHandle TDIB::GetDC() {
    if (FDC.FDCHandle) return FDC.FDCHandle;
    require_rows(*this);
    gdi::bitmap_format f = format_of(*this);
    gdi::gdi_handle dc = gdi::create_compatible_dc(0);
    if (!dc) raise(msg_device);
    uint8_t *bits = nullptr;
    gdi::gdi_handle section = gdi::create_dib_section(dc, f, &bits);
    gdi::gdi_handle old = section && bits ? gdi::select_object(dc, section) : 0;
    if (!old) {
        if (section) gdi::delete_object(section);
        gdi::delete_dc(dc);
        raise(msg_device);
    }
    std::memcpy(bits, FBits, size_t(f.height) * FBytesPerLine);
    FDC.FDCHandle = dc;
    FDC.FDCBits = bits;
    FDC.FDCBitmap = section;
    FDC.FDCOldBitmap = old;
    FDC.FWidth = f.width;
    FDC.FHeight = f.height;
    FDC.FBitCount = f.bit_count;
    return dc;
}

void TDIB::ReleaseDC() {
    if (!FDC.FDCHandle) return;
    gdi::select_object(FDC.FDCHandle, FDC.FDCOldBitmap);
    FDC.FDCOldBitmap = 0;
    const bool same_shape = FInfoHeader && FBits && int32_t(GetWidth()) == FDC.FWidth &&
                            int32_t(GetHeight()) == FDC.FHeight &&
                            int32_t(storage_bits(uint32_t(GetBitCount()))) == FDC.FBitCount;
    if (same_shape && FDC.FDCBits) std::memcpy(FBits, FDC.FDCBits, size_t(FDC.FHeight) * FBytesPerLine);
    FDC.Close();
}

void TDIB::Show(TDCHandle ADC, int32_t X, int32_t Y) const {
    require_rows(*this);
    if (!gdi::get_stretch_blt_mode(ADC)) raise(msg_invalid_handle);
    gdi::bitmap_format f = format_of(*this);
    gdi::set_dib_bits_to_device(ADC, X, Y, f.width, f.height, 0, 0, FBits, f);
}

void TDIB::Stretch(TDCHandle ADC, int32_t X, int32_t Y, int32_t W, int32_t H, TStretchMode Mode) const {
    require_rows(*this);
    const int old_mode = gdi::set_stretch_blt_mode(ADC, stretch_mode_of(Mode));
    if (!old_mode) raise(msg_invalid_handle);
    int32_t old_x = 0, old_y = 0;
    if (Mode == smHalfTones) gdi::set_brush_org(ADC, 0, 0, &old_x, &old_y);
    gdi::bitmap_format f = format_of(*this);
    gdi::stretch_dib_bits(ADC, X, Y, W, H, 0, 0, f.width, f.height, FBits, f);
    if (Mode == smHalfTones) gdi::set_brush_org(ADC, old_x, old_y, nullptr, nullptr);
    gdi::set_stretch_blt_mode(ADC, old_mode);
}

void TDIB::ExportToDDB(TBitmapHandle &HandleBitmap, TPaletteHandle &HandlePalette) const {
    require_rows(*this);
    gdi::bitmap_format f = format_of(*this);
    gdi::gdi_handle screen = gdi::get_screen_dc();
    gdi::gdi_handle bitmap = gdi::create_device_bitmap(screen, f, FBits);
    gdi::gdi_handle palette = 0;
    if (bitmap && GetBitCount() <= 8) {
        palette = gdi::create_palette(f.colors);
        if (!palette) {
            gdi::delete_object(bitmap);
            bitmap = 0;
        }
    }
    gdi::release_screen_dc(screen);
    if (!bitmap) raise(msg_device);
    HandleBitmap = bitmap;
    HandlePalette = palette;
}

void TDIB::ImportFromDDB(TBitmapHandle HandleBitmap, TPaletteHandle HandlePalette) {
    if (!HandleBitmap) return;
    gdi::bitmap_format info;
    if (!gdi::get_bitmap_info(HandleBitmap, info)) raise(msg_invalid_handle);
    if (HandlePalette && gdi::get_palette_entries(HandlePalette).empty()) raise(msg_invalid_handle);
    const gdi::device_caps caps = gdi::screen_device_caps();
    int32_t n = caps.palette_device ? caps.size_palette : 0;
    if (info.bit_count <= 8) n = std::max(n, int32_t(1) << info.bit_count);
    const TPixelFormat format = BitCountToPixelFormat(info.bit_count);
    if (bits_of_format(format) == 0) raise(msg_bit_depth);

    gdi::gdi_handle screen = gdi::get_screen_dc();
    gdi::gdi_handle old_palette = 0;
    const bool with_palette = n > 0 && HandlePalette;
    if (with_palette) {
        old_palette = gdi::select_palette(screen, HandlePalette, true);
        gdi::realize_palette(screen);
    }
    bool restored = false;
    auto restore = [&] {
        if (restored) return;
        restored = true;
        if (with_palette) {
            gdi::select_palette(screen, old_palette, true);
            gdi::realize_palette(screen);
        }
        gdi::release_screen_dc(screen);
    };
    try {
        gdi::bitmap_format f;
        f.bit_count = info.bit_count;
        TDIB made;
        made.New(info.width, info.height, format, caps.logical_dpi, caps.logical_dpi);
        if (gdi::get_dib_bits(screen, HandleBitmap, 0, info.height, made.FBits, f) != info.height)
            raise(msg_device);
        for (int32_t i = 0; i < made.FColors && size_t(i) < f.colors.size(); ++i)
            made.FPalette[i] = TRGBQuad{f.colors[i].blue, f.colors[i].green, f.colors[i].red, 0};
        restore();
        TakeOver(made);
    } catch (...) {
        restore();
        throw;
    }
}
