// JPEG files for the benchmarks: read a photo as grey or colour, write a
// colour picture back.  The benchmarks make their inputs with these (scaled
// or thresholded photos); the library's own loader is what they time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// After <cstdio> and <cstddef>: the header uses FILE and size_t.
#include <jpeglib.h>

namespace bench {

// A decoded picture, rows top first, `components` bytes a pixel (1 grey,
// 3 red-green-blue).
struct jpeg_picture {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<uint8_t> bytes;
};

// Decodes the file as grey (components 1) or colour (3); false when it
// cannot be opened.
inline bool read_jpeg(const std::string &path, int components, jpeg_picture &out) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.components = components;
    out.bytes.assign(static_cast<size_t>(out.width) * out.height * components, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.bytes.data() + static_cast<size_t>(info.output_scanline) * out.width * components;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return true;
}

// Writes a colour picture at the given quality; false when the file cannot
// be written.
inline bool write_jpeg(const std::string &path, const jpeg_picture &p, int quality) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = static_cast<JDIMENSION>(p.width);
    info.image_height = static_cast<JDIMENSION>(p.height);
    info.input_components = p.components;
    info.in_color_space = p.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t *>(p.bytes.data()) +
                       static_cast<size_t>(info.next_scanline) * p.width * p.components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(f) == 0;
}

}  // namespace bench
