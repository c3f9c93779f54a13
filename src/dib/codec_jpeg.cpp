// JPEG files through libjpeg.
//
// Operations
//   decode_jpeg    a JPEG stream into a fresh TDIB
//   encode_jpeg    a TDIB into a JPEG stream
//
// Notes
//   1. Decoded formats: grey JPEGs -> 8 bits with the grey ramp; every other
//      colour space -> 24 bits, decoded by libjpeg straight into the rows in
//      blue, green, red order (no intermediate copy); CMYK and YCCK are
//      turned into RGB (Adobe files store the channels inverted).
//   2. Resolution: JFIF density in dots per inch as it stands, dots per
//      centimetre x 2.54; otherwise 0.
//   3. libjpeg's default error handler ends the process.  Ours jumps back to
//      a setjmp frame that holds no object with a destructor; the message is
//      raised from there.  Warnings that mean the data is corrupt or cut
//      short (premature end of the file or of a segment, lost sync) count
//      as errors: a truncated file is refused, not padded with grey.
//   4. Before decoding, the declared size must fit MaxPixels and, for
//      Huffman-coded files, the data: every 8 x 8 block costs at least one
//      bit, so a size the file cannot hold is refused before anything is
//      allocated.  libjpeg's own working memory is capped (8 bytes per
//      allowed pixel), so a progressive file cannot ask for gigabytes of
//      coefficient buffers.
//   5. Saving: baseline (or progressive when asked) at the given quality.
//      24- and 32-bit images are handed to libjpeg as they are stored; 8-bit
//      images with a grey table become grey JPEGs; other depths go through
//      their colours.
#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
// libjpeg's headers need size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dib/dib_internal.h"

namespace anpr::dib {
namespace {

constexpr uint64_t work_bytes_per_pixel = 8;
constexpr uint64_t smallest_work_memory = 64ull << 20;
constexpr long double cm_per_inch = 2.54L;
// Twice the most pixels one byte of Huffman-coded data can describe (note 4).
constexpr uint64_t huffman_pixels_per_byte = 1024;
constexpr uint64_t small_image_slack = 1 << 16;

struct error_state {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void on_error_exit(j_common_ptr cinfo) {
    auto *st = reinterpret_cast<error_state *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, st->message);
    std::longjmp(st->jump, 1);
}

void on_message(j_common_ptr cinfo, int level) {
    if (level != -1) return;  // trace messages
    int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC) on_error_exit(cinfo);
}

void on_output(j_common_ptr) {}

void install_errors(error_state &st) {
    jpeg_std_error(&st.mgr);
    st.mgr.error_exit = on_error_exit;
    st.mgr.emit_message = on_message;
    st.mgr.output_message = on_output;
    st.message[0] = 0;
}

struct decode_state {
    jpeg_decompress_struct cinfo;
    error_state err;
    bool created = false;
    ~decode_state() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

int32_t density_dpi(unsigned unit, unsigned density) {
    if (unit == 1) return clamp_dpi(density);
    if (unit == 2) return clamp_dpi(density * cm_per_inch);
    return 0;
}

bool decode_core(decode_state &st, const uint8_t *data, size_t size, TDIB &out) {
    if (setjmp(st.err.jump)) return false;
    jpeg_create_decompress(&st.cinfo);
    st.created = true;
    jpeg_decompress_struct &c = st.cinfo;
    uint64_t limit = checked_mul(TDIB::MaxPixels(), work_bytes_per_pixel);
    if (limit < smallest_work_memory) limit = smallest_work_memory;
    c.mem->max_memory_to_use = long(std::min<uint64_t>(limit, uint64_t(LONG_MAX)));
    jpeg_mem_src(&c, data, static_cast<unsigned long>(size));
    jpeg_read_header(&c, TRUE);
    if (c.image_width < 1 || c.image_height < 1 || c.image_width > INT32_MAX || c.image_height > INT32_MAX) {
        raise(msg_invalid_jpeg);
    }
    const uint64_t pixels = checked_mul(c.image_width, c.image_height);
    if (pixels > TDIB::MaxPixels()) raise(msg_too_large);
    // Huffman coding spends at least one bit on every 8 x 8 block of the
    // full-resolution component, so the file must hold w x h / 512 bytes.
    if (!c.arith_code &&
        pixels > checked_add(checked_mul(size, huffman_pixels_per_byte), small_image_slack)) {
        raise(msg_invalid_jpeg);
    }

    const bool gray = c.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
    c.out_color_space = gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&c);
    const int32_t xdpi = c.saw_JFIF_marker ? density_dpi(c.density_unit, c.X_density) : 0;
    const int32_t ydpi = c.saw_JFIF_marker ? density_dpi(c.density_unit, c.Y_density) : 0;
    out.New(int32_t(c.output_width), int32_t(c.output_height), gray ? pf8bit : pf24bit, xdpi, ydpi);

    uint8_t **lines = out.LineBits();
    if (!cmyk) {
        while (c.output_scanline < c.output_height) {
            jpeg_read_scanlines(&c, lines + c.output_scanline, c.output_height - c.output_scanline);
        }
    } else {
        // One CMYK row at a time, in a buffer libjpeg owns and frees.
        JSAMPARRAY row =
            (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, c.output_width * 4, 1);
        const bool inverted = c.saw_Adobe_marker;
        while (c.output_scanline < c.output_height) {
            uint8_t *dst = lines[c.output_scanline];
            jpeg_read_scanlines(&c, row, 1);
            const uint8_t *p = row[0];
            for (JDIMENSION x = 0; x < c.output_width; ++x, p += 4) {
                unsigned cc = p[0], m = p[1], yy = p[2], k = p[3];
                if (!inverted) {
                    cc = 255 - cc;
                    m = 255 - m;
                    yy = 255 - yy;
                    k = 255 - k;
                }
                dst[3 * x] = uint8_t(yy * k / 255);
                dst[3 * x + 1] = uint8_t(m * k / 255);
                dst[3 * x + 2] = uint8_t(cc * k / 255);
            }
        }
    }
    jpeg_finish_decompress(&c);
    return true;
}

struct encode_state {
    jpeg_compress_struct cinfo;
    error_state err;
    bool created = false;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    ~encode_state() {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
};

bool encode_core(encode_state &st, const TDIB &image, bool progressive, uint8_t quality) {
    if (setjmp(st.err.jump)) return false;
    jpeg_create_compress(&st.cinfo);
    st.created = true;
    jpeg_compress_struct &c = st.cinfo;
    jpeg_mem_dest(&c, &st.buffer, &st.size);
    const int bits = image.GetBitCount();
    const bool gray = bits == 8 && has_gray_table(image);
    c.image_width = image.GetWidth();
    c.image_height = image.GetHeight();
    c.input_components = gray ? 1 : bits == 32 ? 4 : 3;
    c.in_color_space = gray ? JCS_GRAYSCALE : bits == 32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    int32_t xdpi = image.GetXResolution(), ydpi = image.GetYResolution();
    if (xdpi > 0 && ydpi > 0 && xdpi <= 65535 && ydpi <= 65535) {
        c.density_unit = 1;
        c.X_density = UINT16(xdpi);
        c.Y_density = UINT16(ydpi);
    }
    jpeg_start_compress(&c, TRUE);
    uint8_t **lines = image.LineBits();
    if (bits == 24 || bits == 32) {
        while (c.next_scanline < c.image_height) {
            jpeg_write_scanlines(&c, lines + c.next_scanline, c.image_height - c.next_scanline);
        }
    } else {
        JSAMPARRAY row =
            (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, c.image_width * 3, 1);
        while (c.next_scanline < c.image_height) {
            int32_t y = int32_t(c.next_scanline);
            uint8_t *p = row[0];
            for (int32_t x = 0; x < int32_t(c.image_width); ++x) {
                if (gray) {
                    p[x] = image.Palette()[image.GetPixelValue8Bit(x, y)].rgbRed;
                } else {
                    uint32_t v = pixel_rgbquad(image, x, y);
                    p[3 * x] = uint8_t(v);
                    p[3 * x + 1] = uint8_t(v >> 8);
                    p[3 * x + 2] = uint8_t(v >> 16);
                }
            }
            jpeg_write_scanlines(&c, row, 1);
        }
    }
    jpeg_finish_compress(&c);
    return true;
}

}  // namespace

void decode_jpeg(TStream &in, TDIB &out) {
    // A memory stream is decoded where it lies; anything else is read once.
    std::vector<uint8_t> copy;
    const uint8_t *data = nullptr;
    size_t size = 0;
    if (auto *mem = dynamic_cast<TMemoryStream *>(&in)) {
        data = mem->Memory() + mem->GetPosition();
        size = size_t(mem->Remaining());
    } else {
        copy = read_rest(in, uint64_t(1) << 31);
        data = copy.data();
        size = copy.size();
    }
    auto st = std::make_unique<decode_state>();
    install_errors(st->err);
    st->cinfo.err = &st->err.mgr;
    if (!decode_core(*st, data, size, out)) {
        throw EDIBError(std::string(msg_invalid_jpeg) + " " + st->err.message);
    }
}

void encode_jpeg(const TDIB &image, TStream &out, bool progressive, uint8_t quality) {
    auto st = std::make_unique<encode_state>();
    install_errors(st->err);
    st->cinfo.err = &st->err.mgr;
    if (!encode_core(*st, image, progressive, quality)) {
        throw EDIBError(std::string(msg_write_error) + " " + st->err.message);
    }
    out.WriteBuffer(st->buffer, st->size);
}

}  // namespace anpr::dib
