// TDIB: image files and streams, and the BMP format.
//
// Operations
//   Sniffing       IsBMP, IsPNG, IsGIF, IsJPEG
//   Loading        LoadFromFile, LoadFromStream, LoadBMPFromStream,
//                  LoadPNGFromStream, LoadGIFFromStream, LoadJPEGFromStream
//   Saving         SaveToFile, Save{BMP,PNG,GIF}ToFile, SaveJPEGToFile,
//                  Save{BMP,PNG,GIF}ToStream, SaveJPEGToStream
//
// Notes
//   1. The format is found from the first bytes of the stream, never from
//      the file name; each test puts the position back.
//   2. Every load decodes into a fresh object and takes it over only when
//      it succeeded, so a failed load leaves the image as it was.
//   3. The BMP reader brings every file it accepts into the plain block
//      layout: a 40-byte header, the full colour table (entries the file
//      does not give are zero) and the rows bottom first right behind it.
//      It accepts headers of 40 bytes and more (V4, V5), short colour tables,
//      pixel offsets with a gap, top-down rows and BITFIELDS at 16 and 32
//      bits (5-5-5 and 8-8-8 masks are kept as they are, other masks are
//      converted: 16 bits to 24, 32 bits to blue, green, red, alpha).  RLE
//      and embedded JPEG or PNG data are refused.
//   4. Nothing is allocated before the header has been checked against the
//      real length of the stream: the rows the header declares must all be
//      there (the last row may lack its padding).  bfSize is not trusted.
//   5. BMP files are written plain: a 14-byte file header, a 40-byte info
//      header, the colour table and the rows.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <memory>

#include "dib/dib_internal.h"

using namespace anpr::dib;

namespace {

constexpr uint8_t png_signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t bi_rgb = 0, bi_bitfields = 3, bi_alphabitfields = 6;
// Largest info header read; longer ones (unknown versions) are skipped.
constexpr uint32_t largest_known_header = 124;
// Headers past this are not BMP files.
constexpr uint32_t largest_header = 4096;

// Reads up to n bytes at the position and puts the position back.
size_t peek(TStream &s, uint8_t *buf, size_t n) {
    uint64_t pos = s.GetPosition();
    size_t got = s.Read(buf, n);
    s.SetPosition(pos);
    return got;
}

uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t *p) {
    return uint16_t(p[0] | p[1] << 8);
}

struct channel_mask {
    uint32_t mask = 0, shift = 0, max = 0;
    explicit channel_mask(uint32_t m = 0) : mask(m) {
        if (!m) return;
        shift = uint32_t(__builtin_ctz(m));
        uint32_t len = 32 - uint32_t(__builtin_clz(m)) - shift;
        max = len >= 32 ? 0xFFFFFFFFu : ((1u << len) - 1);
    }
    uint8_t take(uint32_t w) const {
        if (!mask) return 0;
        uint64_t v = (w & mask) >> shift;
        return uint8_t((v * 255 + max / 2) / max);
    }
};

std::string lower_extension(const std::string &name) {
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return name.substr(dot);
}

std::string lowered(std::string s) {
    for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

bool IsBMP(TStream &Stream) {
    uint8_t b[14];
    size_t n = peek(Stream, b, sizeof b);
    return n >= 2 && b[0] == 'B' && b[1] == 'M';
}

bool IsPNG(TStream &Stream) {
    uint8_t b[8];
    return peek(Stream, b, sizeof b) == sizeof b && std::memcmp(b, png_signature, sizeof b) == 0;
}

bool IsGIF(TStream &Stream) {
    uint8_t b[3];
    return peek(Stream, b, sizeof b) == sizeof b && b[0] == 'G' && b[1] == 'I' && b[2] == 'F';
}

bool IsJPEG(TStream &Stream) {
    uint8_t b[2];
    return peek(Stream, b, sizeof b) == sizeof b && b[0] == 0xFF && b[1] == 0xD8;
}

int32_t TDIB::LoadFromFile(const std::string &FileName) {
    TFileStream in(FileName, false);
    return LoadFromStream(in);
}

int32_t TDIB::LoadFromStream(TStream &InputStream) {
    if (IsBMP(InputStream)) {
        LoadBMPFromStream(InputStream);
        return dibFormatBMP;
    }
    if (IsPNG(InputStream)) {
        LoadPNGFromStream(InputStream);
        return dibFormatPNG;
    }
    if (IsGIF(InputStream)) {
        LoadGIFFromStream(InputStream);
        return dibFormatGIF;
    }
    if (IsJPEG(InputStream)) {
        LoadJPEGFromStream(InputStream);
        return dibFormatJPEG;
    }
    raise(msg_invalid_format);
}

void TDIB::LoadBMPFromStream(TStream &InputStream) {
    const uint64_t start = InputStream.GetPosition();
    const uint64_t length = InputStream.Remaining();
    uint8_t fh[file_header_size];
    if (InputStream.Read(fh, sizeof fh) != sizeof fh || le16(fh) != bmp_signature) raise(msg_invalid_bitmap);
    const uint32_t off_bits = le32(fh + 10);

    uint8_t ih[largest_known_header] = {};
    if (InputStream.Read(ih, 4) != 4) raise(msg_invalid_bitmap);
    const uint32_t header_size = le32(ih);
    if (header_size < info_header_size) raise(msg_header_size);
    if (header_size > largest_header || file_header_size + uint64_t(header_size) > length)
        raise(msg_invalid_bitmap);
    const uint32_t to_read = std::min(header_size, largest_known_header) - 4;
    if (InputStream.Read(ih + 4, to_read) != to_read) raise(msg_invalid_bitmap);

    const int32_t width = int32_t(le32(ih + 4));
    const int32_t raw_height = int32_t(le32(ih + 8));
    uint32_t bits = le16(ih + 14);
    const uint32_t compression = le32(ih + 16);
    const int32_t xppm = int32_t(le32(ih + 24)), yppm = int32_t(le32(ih + 28));
    const uint32_t clr_used = le32(ih + 32);

    if (bits == 15) bits = 16;  // 15-bit files hold 16-bit words
    if (!is_container_depth(bits)) raise(msg_bit_depth);
    const bool bitfields = compression == bi_bitfields || compression == bi_alphabitfields;
    if (compression != bi_rgb && !(bitfields && (bits == 16 || bits == 32))) raise(msg_invalid_bitmap);
    if (width < 1 || raw_height == 0 || raw_height == std::numeric_limits<int32_t>::min())
        raise(msg_invalid_bitmap);
    const bool top_down = raw_height < 0;
    const int32_t height = top_down ? -raw_height : raw_height;
    if (checked_mul(uint64_t(width), uint64_t(height)) > MaxPixels()) raise(msg_too_large);

    // Colour masks: inside V2+ headers, or behind a 40-byte header.
    uint64_t header_end = file_header_size + uint64_t(header_size);
    uint32_t masks[4] = {0, 0, 0, 0};
    if (bitfields) {
        if (header_size >= 52) {
            for (int i = 0; i < 3; ++i) masks[i] = le32(ih + 40 + 4 * i);
            if (header_size >= 56) masks[3] = le32(ih + 52);
        } else {
            uint8_t m[16];
            size_t n = compression == bi_alphabitfields ? 16 : 12;
            if (!InputStream.SetPosition(start + header_end) || InputStream.Read(m, n) != n)
                raise(msg_invalid_bitmap);
            for (size_t i = 0; i < n / 4; ++i) masks[i] = le32(m + 4 * i);
            header_end += n;
        }
    }

    // Colour table and where the pixels start (note 3).
    const int32_t colors = colors_of_bits(bits);
    uint64_t declared = bits <= 8 ? (clr_used ? clr_used : uint64_t(colors)) : clr_used;
    uint64_t pixels_at;
    if (off_bits == 0) {
        pixels_at = header_end + 4 * declared;
    } else {
        if (off_bits < header_end) raise(msg_invalid_bitmap);
        pixels_at = off_bits;
        declared = std::min<uint64_t>(declared, (off_bits - header_end) / 4);
    }
    const uint64_t entries = std::min<uint64_t>(declared, uint64_t(colors));

    const uint64_t file_stride = row_stride(uint64_t(width), bits);
    const uint64_t file_used = used_row_bytes(uint64_t(width), bits);
    const uint64_t needed = checked_add(checked_mul(uint64_t(height - 1), file_stride), file_used);
    if (checked_add(pixels_at, needed) > length) raise(msg_invalid_bitmap);

    // The container format and whether the rows need converting.
    TPixelFormat format = format_of_bits(bits);
    bool convert = false;
    if (bitfields) {
        if (bits == 16) {
            convert = !(masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F);
            if (convert) format = pf24bit;
        } else {
            convert = !(masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF);
        }
    }

    TDIB image;
    image.New(width, height, format, 0, 0);
    image.FInfoHeader->biXPelsPerMeter = xppm;
    image.FInfoHeader->biYPelsPerMeter = yppm;
    if (colors > 0) {
        std::memset(image.FPalette, 0, 4 * size_t(colors));
        if (entries > 0) {
            if (!InputStream.SetPosition(start + header_end)) raise(msg_invalid_bitmap);
            InputStream.ReadBuffer(image.FPalette, size_t(entries) * 4);
        }
    }

    if (!InputStream.SetPosition(start + pixels_at)) raise(msg_invalid_bitmap);
    std::vector<uint8_t> row;
    if (convert) row.resize(size_t(file_stride));
    const channel_mask red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    for (int32_t r = 0; r < height; ++r) {
        // File row r is the bottom row for bottom-up files, the top row otherwise.
        uint8_t *dst = image.FLinesBits[top_down ? r : height - 1 - r];
        size_t n = size_t(r == height - 1 ? file_used : file_stride);
        if (!convert) {
            InputStream.ReadBuffer(dst, n);
            continue;
        }
        InputStream.ReadBuffer(row.data(), n);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t w = bits == 16 ? le16(&row[2 * size_t(x)]) : le32(&row[4 * size_t(x)]);
            if (bits == 16) {
                uint8_t *p = dst + 3 * size_t(x);
                p[0] = blue.take(w);
                p[1] = green.take(w);
                p[2] = red.take(w);
            } else {
                uint8_t *p = dst + 4 * size_t(x);
                p[0] = blue.take(w);
                p[1] = green.take(w);
                p[2] = red.take(w);
                p[3] = alpha.take(w);
            }
        }
    }
    TakeOver(image);
}

void TDIB::LoadPNGFromStream(TStream &InputStream) {
    TDIB image;
    decode_png(InputStream, image);
    TakeOver(image);
}

void TDIB::LoadGIFFromStream(TStream &InputStream) {
    TDIB image;
    decode_gif(InputStream, image);
    TakeOver(image);
}

void TDIB::LoadJPEGFromStream(TStream &InputStream) {
    TDIB image;
    decode_jpeg(InputStream, image);
    TakeOver(image);
}

void TDIB::SaveToFile(const std::string &FileName) {
    std::string ext = lower_extension(FileName);
    std::string key = lowered(ext);
    if (key == ".bmp") {
        SaveBMPToFile(FileName);
    } else if (key == ".png") {
        SavePNGToFile(FileName);
    } else if (key == ".gif") {
        SaveGIFToFile(FileName);
    } else if (key == ".jpg") {
        SaveJPEGToFile(FileName, false, default_jpeg_quality);
    } else {
        throw EDIBError(ext + msg_unknown_extension);
    }
}

namespace {
// Encodes into memory first, so a failed encoder leaves no half file.
template <class Encode>
void save_file(const std::string &name, Encode encode) {
    TMemoryStream buffer;
    encode(buffer);
    TFileStream out(name, true);
    out.WriteBuffer(buffer.Memory(), size_t(buffer.GetSize()));
    out.Close();
}
}  // namespace

void TDIB::SaveBMPToFile(const std::string &FileName) {
    save_file(FileName, [this](TStream &s) { SaveBMPToStream(s); });
}
void TDIB::SavePNGToFile(const std::string &FileName) {
    save_file(FileName, [this](TStream &s) { SavePNGToStream(s); });
}
void TDIB::SaveGIFToFile(const std::string &FileName) {
    save_file(FileName, [this](TStream &s) { SaveGIFToStream(s); });
}
void TDIB::SaveJPEGToFile(const std::string &FileName, bool Progressive, uint8_t Quality) {
    save_file(FileName, [&](TStream &s) { SaveJPEGToStream(s, Progressive, Quality); });
}

void TDIB::SaveBMPToStream(TStream &OutputStream) {
    RequireImage();
    const uint64_t table = 4u * uint64_t(FColors);
    const uint64_t rows = uint64_t(FInfoHeader->biHeight) * FBytesPerLine;
    FFileHeader = TBitmapFileHeader{};
    FFileHeader.bfType = bmp_signature;
    FFileHeader.bfSize = uint32_t(file_header_size + info_header_size + table + rows);
    FFileHeader.bfOffBits = uint32_t(file_header_size + info_header_size + table);
    TBitmapInfoHeader header = *FInfoHeader;
    header.biSize = info_header_size;  // an adopted longer header is written plain
    OutputStream.WriteBuffer(&FFileHeader, file_header_size);
    OutputStream.WriteBuffer(&header, info_header_size);
    if (table) OutputStream.WriteBuffer(FPalette, size_t(table));
    OutputStream.WriteBuffer(FBits, size_t(rows));
}

void TDIB::SavePNGToStream(TStream &OutputStream) {
    RequireImage();
    encode_png(*this, OutputStream);
}

void TDIB::SaveGIFToStream(TStream &OutputStream) {
    RequireImage();
    encode_gif(*this, OutputStream);
}

void TDIB::SaveJPEGToStream(TStream &OutputStream, bool Progressive, uint8_t Quality) {
    RequireImage();
    encode_jpeg(*this, OutputStream, Progressive, Quality);
}
