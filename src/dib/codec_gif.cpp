// GIF files through giflib.
//
// Operations
//   decode_gif     the first frame of a GIF stream into a fresh TDIB
//   encode_gif     a TDIB into a one-frame GIF stream
//
// Notes
//   1. The image is the logical screen filled with the background index,
//      with the first frame placed at its offset and clipped to the screen
//      (a screen of zero size takes the frame's extent).  Transparency and
//      later frames are ignored.  The resolution is always 72 dpi.
//   2. The depth follows the colour table in force (the frame's own, else
//      the global one): 2 entries -> 1 bit, up to 16 -> 4 bits, else 8 bits,
//      with the table copied and the rest of the container's table zero.  A
//      file without any table gets the grey ramp at 8 bits.  A pixel index
//      the depth cannot hold is stored as 0.
//   3. Nothing is allocated before the first frame's descriptor has been
//      read; the screen must fit MaxPixels.  Corrupt or truncated LZW data
//      in the frame is refused.
//   4. Saving: 1-, 4- and 8-bit images with their own table; other depths
//      through a fixed 6 x 6 x 6 colour cube (216 entries, the rest black),
//      each channel rounded to the nearest of 0, 51, ..., 255.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "dib/dib_internal.h"

namespace anpr::dib {
namespace {

constexpr int32_t gif_dpi = 72;
constexpr int cube_levels = 6;

int read_fn(GifFileType *gif, GifByteType *buf, int len) {
    auto *s = static_cast<TStream *>(gif->UserData);
    if (len <= 0) return 0;
    return int(s->Read(buf, size_t(len)));
}

int write_fn(GifFileType *gif, const GifByteType *buf, int len) {
    auto *s = static_cast<TStream *>(gif->UserData);
    if (len <= 0) return 0;
    return int(s->Write(buf, size_t(len)));
}

struct decoder {
    GifFileType *gif = nullptr;
    ~decoder() {
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
    }
};

[[noreturn]] void fail(GifFileType *gif) {
    const char *why = gif ? GifErrorString(gif->Error) : nullptr;
    throw EDIBError(std::string(msg_invalid_gif) + (why ? std::string(" ") + why : std::string()));
}

}  // namespace

void decode_gif(TStream &in, TDIB &out) {
    decoder d;
    int err = 0;
    d.gif = DGifOpen(&in, read_fn, &err);
    if (!d.gif)
        throw EDIBError(std::string(msg_invalid_gif) + " " +
                        (GifErrorString(err) ? GifErrorString(err) : ""));
    GifFileType *gif = d.gif;

    // Skip extensions up to the first image descriptor.
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    for (;;) {
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) fail(gif);
        if (record == IMAGE_DESC_RECORD_TYPE) break;
        if (record == TERMINATE_RECORD_TYPE) raise(msg_invalid_gif);
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) fail(gif);
            while (ext != nullptr) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) fail(gif);
            }
        }
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR) fail(gif);
    const GifImageDesc &frame = gif->Image;
    if (frame.Width < 1 || frame.Height < 1 || frame.Left < 0 || frame.Top < 0) raise(msg_invalid_gif);
    int64_t screen_w = gif->SWidth, screen_h = gif->SHeight;
    if (screen_w < 1 || screen_h < 1) {
        screen_w = int64_t(frame.Left) + frame.Width;
        screen_h = int64_t(frame.Top) + frame.Height;
    }
    if (screen_w > INT32_MAX || screen_h > INT32_MAX) raise(msg_too_large);
    if (checked_mul(uint64_t(screen_w), uint64_t(screen_h)) > TDIB::MaxPixels()) raise(msg_too_large);

    const ColorMapObject *map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    TPixelFormat format = pf8bit;
    int entries = 0;
    if (map && map->Colors && map->ColorCount > 0) {
        entries = std::min(map->ColorCount, 256);
        format = entries <= 2 ? pf1bit : entries <= 16 ? pf4bit : pf8bit;
    }
    out.New(int32_t(screen_w), int32_t(screen_h), format, gif_dpi, gif_dpi);
    const int32_t colors = out.Colors();
    if (entries > 0) {
        TRGBQuad *table = out.Palette();
        std::memset(table, 0, 4 * size_t(colors));
        for (int i = 0; i < entries && i < colors; ++i) {
            const GifColorType &c = map->Colors[i];
            table[i] = TRGBQuad{c.Blue, c.Green, c.Red, 0};
        }
    }
    auto put = [&](int32_t x, int32_t y, uint32_t v) {
        if (v >= uint32_t(colors)) v = 0;
        switch (format) {
            case pf1bit:
                out.SetPixelValue1Bit(x, y, v);
                break;
            case pf4bit:
                out.SetPixelValue4Bit(x, y, v);
                break;
            default:
                out.SetPixelValue8Bit(x, y, v);
                break;
        }
    };
    const uint32_t background = uint32_t(gif->SBackGroundColor);
    if (background != 0 && background < uint32_t(colors)) {
        out.FillAll(uint8_t(format == pf1bit ? 0xFF : format == pf4bit ? background * 0x11 : background));
    }

    std::vector<GifPixelType> line(size_t(frame.Width));
    const int32_t visible_w =
        int32_t(std::max<int64_t>(0, std::min<int64_t>(frame.Width, screen_w - frame.Left)));
    auto store_row = [&](int32_t frame_row) {
        int64_t y = int64_t(frame.Top) + frame_row;
        if (y >= screen_h) return;
        for (int32_t x = 0; x < visible_w; ++x) put(frame.Left + x, int32_t(y), line[size_t(x)]);
    };
    if (frame.Interlace) {
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int32_t r = start[pass]; r < frame.Height; r += step[pass]) {
                if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) fail(gif);
                store_row(r);
            }
        }
    } else {
        // Rows below the screen are not needed, so decoding stops there.
        int32_t rows = int32_t(std::min<int64_t>(frame.Height, std::max<int64_t>(0, screen_h - frame.Top)));
        for (int32_t r = 0; r < rows; ++r) {
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) fail(gif);
            store_row(r);
        }
    }
}

void encode_gif(const TDIB &image, TStream &out) {
    const uint32_t w = image.GetWidth(), h = image.GetHeight();
    if (w > 65535 || h > 65535) raise(msg_too_large);
    const int bits = image.GetBitCount();
    GifColorType colors[256] = {};
    int count = 256;
    if (bits <= 8) {
        count = image.Colors();
        for (int i = 0; i < count; ++i) {
            const TRGBQuad &q = image.Palette()[i];
            colors[i] = GifColorType{q.rgbRed, q.rgbGreen, q.rgbBlue};
        }
    } else {
        for (int i = 0; i < cube_levels * cube_levels * cube_levels; ++i) {
            colors[i].Red = GifByteType(i / 36 * 51);
            colors[i].Green = GifByteType(i / 6 % 6 * 51);
            colors[i].Blue = GifByteType(i % 6 * 51);
        }
    }
    auto to_level = [](uint32_t c) { return (c * (cube_levels - 1) + 127) / 255; };

    int err = 0;
    GifFileType *gif = EGifOpen(&out, write_fn, &err);
    if (!gif) raise(msg_write_error);
    ColorMapObject *map = GifMakeMapObject(count, colors);
    bool ok = map != nullptr;
    ok = ok && EGifPutScreenDesc(gif, int(w), int(h), 8, 0, map) != GIF_ERROR;
    ok = ok && EGifPutImageDesc(gif, 0, 0, int(w), int(h), false, nullptr) != GIF_ERROR;
    std::vector<GifPixelType> line(w);
    for (uint32_t y = 0; ok && y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            int32_t xi = int32_t(x), yi = int32_t(y);
            switch (bits) {
                case 1:
                    line[x] = GifPixelType(image.GetPixelValue1Bit(xi, yi));
                    break;
                case 4:
                    line[x] = GifPixelType(image.GetPixelValue4Bit(xi, yi));
                    break;
                case 8:
                    line[x] = GifPixelType(image.GetPixelValue8Bit(xi, yi));
                    break;
                default: {
                    uint32_t c = pixel_rgbquad(image, xi, yi);
                    uint32_t r = to_level(c >> 16 & 255), g = to_level(c >> 8 & 255), b = to_level(c & 255);
                    line[x] = GifPixelType(r * 36 + g * 6 + b);
                }
            }
        }
        ok = EGifPutLine(gif, line.data(), int(w)) != GIF_ERROR;
    }
    if (map) GifFreeMapObject(map);
    if (EGifCloseFile(gif, &err) == GIF_ERROR) ok = false;
    if (!ok) raise(msg_write_error);
}

}  // namespace anpr::dib
