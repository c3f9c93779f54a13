// PNG files through libpng.
//
// Operations
//   decode_png     a PNG stream into a fresh TDIB
//   encode_png     a TDIB into a PNG stream
//
// Notes
//   1. Decoded formats: grey 1 bit -> 1 bit (black, white); grey 2 and 4 bits
//      -> 8 bits, values spread over 0..255; grey 8 and 16 bits -> 8 bits
//      (16-bit samples keep their high byte) with the grey ramp; palette 1, 4
//      and 8 bits -> the same depth with the file's palette; palette 2 bits
//      -> 8 bits; RGB -> 24 bits; alpha is dropped (grey + alpha -> 8 bits,
//      RGBA -> 24 bits); no gamma correction.
//   2. Resolution: a pHYs chunk in pels per metre gives round(ppm / 39.37)
//      dpi; without one (or in unknown units) the resolution is 0.  The
//      saver always writes pHYs from the image's dpi.
//   3. libpng reports errors by longjmp.  The setjmp frames below hold no
//      object with a destructor, and no C++ exception passes through a
//      libpng frame: errors come back as a message and are raised here.
//   4. Before allocating, the declared size is checked against MaxPixels and
//      against what the file could hold: deflate expands at most 1032 to 1,
//      so rows larger than 1100 x the file's length (plus slack) are a lie.
//   5. The stream must end the image cleanly (IEND read): a truncated file,
//      a bad CRC in a critical chunk or corrupt data is refused.
//   6. Saving: 1-, 4- and 8-bit images as palette PNGs of the same depth,
//      15/16-bit (5-5-5), 24- and 32-bit images as 8-bit RGB (the fourth byte
//      of 32-bit pixels is not written).
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "dib/dib_internal.h"

namespace anpr::dib {
namespace {

constexpr uint64_t deflate_ratio_bound = 1100;
constexpr uint64_t deflate_slack = 1 << 16;

struct png_io {
    TStream *stream;
    char message[256];
};

void on_error(png_structp png, png_const_charp msg) {
    auto *io = static_cast<png_io *>(png_get_error_ptr(png));
    std::snprintf(io->message, sizeof io->message, "%s", msg ? msg : "");
    png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

void read_data(png_structp png, png_bytep data, size_t length) {
    auto *io = static_cast<png_io *>(png_get_io_ptr(png));
    if (io->stream->Read(data, length) != length) png_error(png, "Read error: truncated file");
}

void write_data(png_structp png, png_bytep data, size_t length) {
    auto *io = static_cast<png_io *>(png_get_io_ptr(png));
    if (io->stream->Write(data, length) != length) png_error(png, "Write error");
}
void flush_data(png_structp) {}

struct png_plan {
    uint32_t width = 0, height = 0;
    TPixelFormat format = pf8bit;
    int32_t xdpi = 0, ydpi = 0;
    bool palette = false;
};

// Reads the header, sets the transformations and fills the plan.  Returns
// false after a libpng error (message in io).
bool read_header(png_structp png, png_infop info, png_plan &plan) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, color = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
    plan.width = w;
    plan.height = h;
    if (depth == 16) png_set_strip_16(png);
    switch (color) {
        case PNG_COLOR_TYPE_GRAY:
            if (depth == 1) {
                plan.format = pf1bit;
            } else {
                if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
                plan.format = pf8bit;
            }
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            png_set_strip_alpha(png);
            plan.format = pf8bit;
            break;
        case PNG_COLOR_TYPE_PALETTE:
            plan.palette = true;
            if (depth == 2) png_set_packing(png);
            plan.format = depth == 1 ? pf1bit : depth == 4 ? pf4bit : pf8bit;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            png_set_strip_alpha(png);
            png_set_bgr(png);
            plan.format = pf24bit;
            break;
        default:
            png_set_bgr(png);
            plan.format = pf24bit;
            break;
    }
    if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_uint_32 rx = 0, ry = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER) {
        plan.xdpi = clamp_dpi(static_cast<long double>(rx) / pels_per_metre_per_dpi);
        plan.ydpi = clamp_dpi(static_cast<long double>(ry) / pels_per_metre_per_dpi);
    }
    return true;
}

bool read_rows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

struct read_guard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~read_guard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct write_guard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~write_guard() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

}  // namespace

void decode_png(TStream &in, TDIB &out) {
    const uint64_t length = in.Remaining();
    png_io io{&in, {0}};
    read_guard g;
    g.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, on_error, on_warning);
    if (!g.png) raise(msg_out_of_memory);
    g.info = png_create_info_struct(g.png);
    if (!g.info) raise(msg_out_of_memory);
    png_set_read_fn(g.png, &io, read_data);
    // Ancillary chunks may not ask for more than this.
    png_set_chunk_malloc_max(g.png, 8u << 20);

    png_plan plan;
    if (!read_header(g.png, g.info, plan)) throw EDIBError(std::string(msg_invalid_png) + " " + io.message);
    if (plan.width < 1 || plan.height < 1 || plan.width > INT32_MAX || plan.height > INT32_MAX)
        raise(msg_invalid_png);
    if (checked_mul(plan.width, plan.height) > TDIB::MaxPixels()) raise(msg_too_large);
    const uint64_t rowbytes = png_get_rowbytes(g.png, g.info);
    const uint64_t raw = checked_mul(plan.height, checked_add(png_get_rowbytes(g.png, g.info), 1));
    if (raw > checked_add(checked_mul(length, deflate_ratio_bound), deflate_slack)) raise(msg_invalid_png);

    out.New(int32_t(plan.width), int32_t(plan.height), plan.format, plan.xdpi, plan.ydpi);
    if (rowbytes != out.UsedBytesPerLine()) raise(msg_invalid_png);  // a format this table does not expect
    TRGBQuad *table = out.Palette();
    if (plan.palette) {
        std::memset(table, 0, 4 * size_t(out.Colors()));
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(g.png, g.info, &entries, &count) && entries) {
            for (int i = 0; i < count && i < out.Colors(); ++i) {
                table[i] = TRGBQuad{entries[i].blue, entries[i].green, entries[i].red, 0};
            }
        }
    }
    // Grey images keep the tables New wrote: black, white at 1 bit, the ramp at 8.

    if (!read_rows(g.png, g.info, out.LineBits()))
        throw EDIBError(std::string(msg_invalid_png) + " " + io.message);
}

namespace {

bool write_all(png_structp png, png_infop info, const TDIB &image, int color_type, int depth, bool filler,
               png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, image.GetWidth(), image.GetHeight(), depth, color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (color_type == PNG_COLOR_TYPE_PALETTE) {
        png_color entries[256];
        int n = image.Colors();
        for (int i = 0; i < n; ++i) {
            const TRGBQuad &q = image.Palette()[i];
            entries[i] = png_color{q.rgbRed, q.rgbGreen, q.rgbBlue};
        }
        png_set_PLTE(png, info, entries, n);
    }
    // pHYs goes right behind IHDR, ahead of PLTE, so it is written by hand.
    auto ppm_x = uint32_t(std::max(0, dpi_to_ppm(image.GetXResolution())));
    auto ppm_y = uint32_t(std::max(0, dpi_to_ppm(image.GetYResolution())));
    png_byte phys[9];
    png_save_uint_32(phys, ppm_x);
    png_save_uint_32(phys + 4, ppm_y);
    phys[8] = PNG_RESOLUTION_METER;
    png_write_info_before_PLTE(png, info);
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("pHYs"), phys, sizeof phys);
    png_write_info(png, info);
    if (color_type == PNG_COLOR_TYPE_RGB) png_set_bgr(png);
    if (filler) png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

}  // namespace

void encode_png(const TDIB &image, TStream &out) {
    const int bits = image.GetBitCount();
    int color_type = PNG_COLOR_TYPE_RGB, depth = 8;
    bool filler = false;
    const uint32_t w = image.GetWidth(), h = image.GetHeight();
    std::vector<png_bytep> rows(h);
    std::vector<uint8_t> converted;
    if (bits <= 8) {
        color_type = PNG_COLOR_TYPE_PALETTE;
        depth = bits;
        for (uint32_t y = 0; y < h; ++y) rows[y] = image.LineBits()[y];
    } else if (bits == 24 || bits == 32) {
        filler = bits == 32;
        for (uint32_t y = 0; y < h; ++y) rows[y] = image.LineBits()[y];
    } else {
        converted.resize(size_t(checked_mul(checked_mul(w, h), 3)));
        for (uint32_t y = 0; y < h; ++y) {
            uint8_t *row = converted.data() + size_t(y) * w * 3;
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t c = pixel_rgbquad(image, int32_t(x), int32_t(y));
                row[3 * x] = uint8_t(c);
                row[3 * x + 1] = uint8_t(c >> 8);
                row[3 * x + 2] = uint8_t(c >> 16);
            }
            rows[y] = row;
        }
    }
    png_io io{&out, {0}};
    write_guard g;
    g.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, on_error, on_warning);
    if (!g.png) raise(msg_out_of_memory);
    g.info = png_create_info_struct(g.png);
    if (!g.info) raise(msg_out_of_memory);
    png_set_write_fn(g.png, &io, write_data, flush_data);
    if (!write_all(g.png, g.info, image, color_type, depth, filler, rows.data())) {
        throw EDIBError(std::string(msg_write_error) + " " + io.message);
    }
}

}  // namespace anpr::dib
