// Image files written directly with libpng, giflib and libjpeg, to give the
// loaders forms that the image library's own savers never produce (see
// codec_fixtures.h).

#include <gif_lib.h>
#include <png.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
// libjpeg's headers need size_t and FILE declared first.
#include <jpeglib.h>

#include "dib/codec_fixtures.h"

namespace dibtest {

namespace {
// libpng write callback that appends each chunk of encoded bytes to the vector registered with
// png_set_write_fn, so the whole file builds up in memory.
void png_write_vec(png_structp png, png_bytep data, size_t n) {
    auto *v = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    v->insert(v->end(), data, data + n);
}
// Output goes to a vector rather than a stream, so there is nothing to flush.
void png_flush_nop(png_structp) {}
}  // namespace

// Writes the fixture's rows as given, with no conversion, so the caller must pack them to match
// the depth, colour type and palette requested.
std::vector<uint8_t> write_png(const png_fixture &f) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here; the structs are released and the failure becomes
    // an exception for the test.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("fixture png failed");
    }
    png_set_write_fn(png, &out, png_write_vec, png_flush_nop);
    png_set_IHDR(png, info, f.width, f.height, f.depth, f.color_type,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette is flat r, g, b bytes; the division drops any bytes past the last whole triple,
    // so 7 bytes give 2 entries.
    if (!f.palette.empty()) {
        std::vector<png_color> c(f.palette.size() / 3);
        for (size_t i = 0; i < c.size(); ++i)
            c[i] = png_color{f.palette[3 * i], f.palette[3 * i + 1], f.palette[3 * i + 2]};
        png_set_PLTE(png, info, c.data(), int(c.size()));
    }
    // The pHYs chunk is written only when asked for, and always in pixels per metre, so loaders
    // meet files both with and without a resolution.
    if (f.phys) png_set_pHYs(png, info, f.ppm_x, f.ppm_y, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // The stride comes from the buffer size, so rows must hold exactly height equal rows; a 3x2
    // image at 8-bit grey with 6 bytes gives a stride of 3.
    size_t stride = f.rows.size() / f.height;
    std::vector<png_bytep> rows(f.height);
    for (uint32_t y = 0; y < f.height; ++y) rows[y] = const_cast<uint8_t *>(f.rows.data()) + y * stride;
    // With Adam7 set, png_write_image runs all seven passes itself from the full set of rows.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {
// giflib output callback; returning n tells giflib every byte was taken.
int gif_write_vec(GifFileType *gif, const GifByteType *data, int n) {
    auto *v = static_cast<std::vector<uint8_t> *>(gif->UserData);
    v->insert(v->end(), data, data + n);
    return n;
}
// Turns flat r, g, b triples into a giflib colour map, or gives null for an empty table, which the
// descriptors below take as no table at all.
ColorMapObject *make_map(const std::vector<uint8_t> &t) {
    if (t.empty()) return nullptr;
    int n = int(t.size() / 3);
    std::vector<GifColorType> c(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) c[size_t(i)] = GifColorType{t[3 * i], t[3 * i + 1], t[3 * i + 2]};
    return GifMakeMapObject(n, c.data());
}
}  // namespace

std::vector<uint8_t> write_gif(const gif_fixture &f) {
    std::vector<uint8_t> out;
    int err = 0;
    GifFileType *gif = EGifOpen(&out, gif_write_vec, &err);
    ColorMapObject *global = make_map(f.global_table), *local = make_map(f.local_table);
    // The colour resolution is fixed at 8 bits whatever the table size.
    EGifPutScreenDesc(gif, f.screen_w, f.screen_h, 8, f.background, global);
    // left and top may place a frame that does not fill the screen, a form the loaders must
    // handle.
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local);
    std::vector<GifPixelType> line(size_t(f.width));
    // Copies one source row into a writable buffer for EGifPutLine.
    auto put_row = [&](int r) {
        std::memcpy(line.data(), f.pixels.data() + size_t(r) * size_t(f.width), size_t(f.width));
        EGifPutLine(gif, line.data(), f.width);
    };
    // An interlaced GIF stores rows in four passes: every 8th from 0, every 8th from 4, every 4th
    // from 2, every 2nd from 1; for height 4 the order is 0, 2, 1, 3.
    if (f.interlaced) {
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int p = 0; p < 4; ++p)
            for (int r = start[p]; r < f.height; r += step[p]) put_row(r);
    } else {
        for (int r = 0; r < f.height; ++r) put_row(r);
    }
    EGifCloseFile(gif, &err);
    if (global) GifFreeMapObject(global);
    if (local) GifFreeMapObject(local);
    return out;
}

// Compresses the fixture pixels at quality 95 into a buffer that libjpeg allocates, then copies it
// into a vector.
std::vector<uint8_t> write_jpeg(const jpeg_fixture &f) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = JDIMENSION(f.width);
    c.image_height = JDIMENSION(f.height);
    c.input_components = f.components;
    // The colour space follows the component count: 1 is grey, 4 is CMYK and any other count is
    // RGB.
    c.in_color_space = f.components == 1 ? JCS_GRAYSCALE : f.components == 4 ? JCS_CMYK : JCS_RGB;
    // jpeg_set_defaults takes its settings from in_color_space and resets the density fields, so
    // it must come after the colour space and before the density is set.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    // CMYK is stored as CMYK, and the Adobe marker is optional so loaders see both forms.
    if (f.components == 4) {
        jpeg_set_colorspace(&c, JCS_CMYK);
        c.write_Adobe_marker = f.adobe ? TRUE : FALSE;
    }
    c.density_unit = UINT8(f.density_unit);
    c.X_density = UINT16(f.x_density);
    c.Y_density = UINT16(f.y_density);
    jpeg_start_compress(&c, TRUE);
    // Each row starts width x components bytes after the last; the default 16x8 RGB needs 48 bytes
    // per row.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row =
            const_cast<uint8_t *>(f.pixels.data()) + size_t(c.next_scanline) * size_t(f.width * f.components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // jpeg_mem_dest allocated buf, so it is copied out and released with free.
    std::vector<uint8_t> out(buf, buf + size);
    std::free(buf);
    return out;
}

}  // namespace dibtest
