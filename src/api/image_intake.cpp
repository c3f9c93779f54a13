// Image intake: the packed bitmap of a client's memory block turned into the
// session's 16-bit grey image.
//
// Operations
//   dib_to_gray16     header checks, palette or colour rows to grey, rows
//                     top first
//
// Notes
//   1. Every size the header states is checked against the block before a
//      byte is read: a lying header gives intake_bad_image, never a read
//      outside the block.
//   2. Rows are converted each on its own, so a large picture is converted
//      in row bands on a few threads (row_bands.h): the greys are the same
//      with any number of bands.
//   3. Bit-field masks are read only when each is one run of bits inside
//      the pixel (or zero) and none shares a bit with another, as the BMP
//      reader reads them (dib/bit_fields.h); other masks are a header we
//      cannot trust, so the picture gets intake_bad_image like any other.
#include "api/image_intake.h"

#include <cstring>
#include <new>

#include "dib/bit_fields.h"
#include "imgproc/row_bands.h"

namespace anpr {
namespace {

constexpr uint32_t bi_rgb = 0;
constexpr uint32_t bi_bitfields = 3;
constexpr uint32_t info_header_size = 40;

uint32_t rd32(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t rd16(const unsigned char *p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint16_t palette_grey(const unsigned char *entry) {
    unsigned b = entry[0], g = entry[1], r = entry[2];
    if (r == g && g == b) return static_cast<uint16_t>(r);
    return grey_of_rgb(r, g, b);
}

}  // namespace

int dib_to_gray16(std::vector<uint16_t> &pixels, int32_t &height, int32_t &width,
                  platform::gmem_handle block) {
    platform::gmem_lock_guard lock(block);
    const auto *base = static_cast<const unsigned char *>(lock.data());
    const size_t block_size = lock.size();
    if (!base || block_size < info_header_size) return intake_bad_image;

    const uint32_t header_size = rd32(base);
    const int32_t w = static_cast<int32_t>(rd32(base + 4));
    const int32_t h_signed = static_cast<int32_t>(rd32(base + 8));
    const uint16_t bpp = rd16(base + 14);
    const uint32_t compression = rd32(base + 16);
    const uint32_t colours_used = rd32(base + 32);
    if (header_size < info_header_size || header_size > block_size) return intake_bad_image;
    if (w <= 0 || h_signed == 0 || h_signed == INT32_MIN) return intake_bad_image;
    const bool top_down = h_signed < 0;
    const int64_t h = top_down ? -int64_t(h_signed) : int64_t(h_signed);
    if (int64_t(w) * h > intake_max_pixels) return intake_bad_image;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return intake_bad_image;
    if (!(compression == bi_rgb || (compression == bi_bitfields && (bpp == 16 || bpp == 32))))
        return intake_bad_image;

    // Colour masks: after a 40-byte header they follow it; larger headers hold them.
    uint64_t offset = header_size;
    uint32_t masks[3] = {0, 0, 0};
    if (compression == bi_bitfields) {
        uint64_t at = header_size == info_header_size ? header_size : info_header_size;
        if (at + 12 > block_size) return intake_bad_image;
        for (int i = 0; i < 3; ++i) masks[i] = rd32(base + at + 4 * i);
        if (header_size == info_header_size) offset += 12;
        if (!dib::bit_fields_sound(masks, 3, bpp)) return intake_bad_image;  // note 3
    } else if (bpp == 16) {
        masks[0] = 0x7c00;
        masks[1] = 0x03e0;
        masks[2] = 0x001f;
    } else {
        masks[0] = 0x00ff0000;
        masks[1] = 0x0000ff00;
        masks[2] = 0x000000ff;
    }

    uint64_t entries = colours_used;
    if (entries == 0 && bpp <= 8) entries = uint64_t(1) << bpp;
    if (entries > 256 && bpp <= 8) return intake_bad_image;
    if (entries > (uint64_t(1) << 24)) return intake_bad_image;
    const unsigned char *palette = base + offset;
    const uint64_t palette_entries = bpp <= 8 ? entries : 0;
    offset += entries * 4;

    const uint64_t stride = ((uint64_t(w) * bpp + 31) / 32) * 4;
    if (offset > block_size || stride * uint64_t(h) > block_size - offset) return intake_bad_image;

    // Grey value of each palette index, so the pixel loop is one lookup.
    uint16_t lut[256];
    if (bpp <= 8) {
        for (unsigned i = 0; i < 256; ++i) lut[i] = i < palette_entries ? palette_grey(palette + 4 * i) : 0;
    }

    // The caller's vector is written in place: a session converts one
    // picture after another into the same pixels, so a picture no larger
    // than the last needs no fresh memory (and no first touch of its pages).
    // Nothing fails after the resize, and a failed resize leaves the vector
    // as it was, so the outputs stay untouched on every failure.
    try {
        pixels.resize(size_t(w) * size_t(h));
    } catch (const std::bad_alloc &) {
        return intake_no_memory;
    }

    const dib::bit_field cr(masks[0]), cg(masks[1]), cb(masks[2]);
    const unsigned char *bits = base + offset;
    // Each row on its own, in row bands (note 2).
    auto convert_row = [&](int64_t r) {
        const unsigned char *row = bits + r * stride;
        const int64_t out_row = top_down ? r : h - 1 - r;
        uint16_t *dst = pixels.data() + out_row * w;
        switch (bpp) {
            case 1:
                for (int32_t c = 0; c < w; ++c) dst[c] = lut[(row[c >> 3] >> (7 - (c & 7))) & 1];
                break;
            case 4:
                for (int32_t c = 0; c < w; ++c) dst[c] = lut[(row[c >> 1] >> ((c & 1) ? 0 : 4)) & 15];
                break;
            case 8:
                for (int32_t c = 0; c < w; ++c) dst[c] = lut[row[c]];
                break;
            case 16:
                for (int32_t c = 0; c < w; ++c) {
                    uint32_t px = rd16(row + 2 * c);
                    dst[c] = grey_of_rgb(cr.widen(px), cg.widen(px), cb.widen(px));
                }
                break;
            case 24:
                grey_row_bgr(row, 3, w, dst);
                break;
            case 32:
                if (compression == bi_rgb) {
                    grey_row_bgr(row, 4, w, dst);
                } else {
                    for (int32_t c = 0; c < w; ++c) {
                        uint32_t px = rd32(row + 4 * c);
                        dst[c] = grey_of_rgb(cr.widen(px), cg.widen(px), cb.widen(px));
                    }
                }
                break;
        }
    };
    const int32_t rows = static_cast<int32_t>(h);
    const int32_t bands = row_band_count(rows, w);
    run_bands(bands, [&](int32_t b) {
        int32_t first = 0, end = 0;
        band_rows(rows, b, bands, &first, &end);
        for (int32_t r = first; r < end; ++r) convert_row(r);
    });
    height = static_cast<int32_t>(h);
    width = w;
    return intake_ok;
}

}  // namespace anpr
