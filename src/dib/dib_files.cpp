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
//      It accepts OS/2 core headers (12 bytes, 3-byte table entries, 1, 4,
//      8 or 24 bits), headers of 40 bytes and more (V4, V5), short colour
//      tables, pixel offsets with a gap, top-down rows, RLE8 and RLE4 (note
//      6) and BITFIELDS at 16 and 32 bits (5-5-5 and 8-8-8 masks are kept as
//      they are, other masks are converted: 16 bits to 24, 32 bits to blue,
//      green, red, alpha).  Masks that are not each one run of bits inside
//      the pixel, or that share bits, are refused (bit_fields.h).  OS/2 2.x
//      headers shorter than 40 bytes, that format's Huffman and RLE24
//      compressions, and embedded JPEG or PNG data are refused.
//   4. Nothing is allocated before the header has been checked against the
//      real length of the stream: the rows the header declares must all be
//      there (the last row may lack its padding).  bfSize is not trusted.
//   5. BMP files are written plain: a 14-byte file header, a 40-byte info
//      header, the colour table and the rows.
//   6. RLE data are decoded from the bottom row up; the pixels they pass
//      over (a delta, an early end of line or end of bitmap) stay index 0.
//      Decoding ends at the end-of-bitmap mark or once the rows are done.
//      Data that end before either, a run past the end of its row, a delta
//      past the right edge or the top, and top-down RLE are refused: a
//      file cut short or garbled is refused, as a plain one is.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "dib/bit_fields.h"
#include "dib/dib_internal.h"

using namespace anpr::dib;

namespace {

constexpr uint8_t png_signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t bi_rgb = 0, bi_rle8 = 1, bi_rle4 = 2, bi_bitfields = 3, bi_alphabitfields = 6;
// The OS/2 core header: 16-bit sizes and 3-byte colour-table entries.
constexpr uint32_t core_header_size = 12;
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

// What the headers of a BMP file say, every field checked against the
// format and the stream's length (note 4).
struct bmp_header {
    int32_t width = 0, height = 0;
    bool top_down = false;
    uint32_t bits = 0;  // 15 read as 16
    uint32_t compression = bi_rgb;
    int32_t xppm = 0, yppm = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    uint64_t table_at = 0;             // from the start of the file
    uint32_t entry_size = 4;           // bytes of a colour-table entry (3 in OS/2 files)
    uint64_t entries = 0;              // colour-table entries the file gives
    uint64_t pixels_at = 0;            // from the start of the file

    bool rle() const { return compression == bi_rle8 || compression == bi_rle4; }
    bool bitfields() const { return compression == bi_bitfields || compression == bi_alphabitfields; }
    // 5-5-5 and 8-8-8 masks are the container's own layout; others are converted.
    bool converts_rows() const {
        if (!bitfields()) return false;
        if (bits == 16) return !(masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F);
        return !(masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF);
    }
};

// The fields of the info header (40 bytes and longer) or of the OS/2 core
// header (12 bytes: 16-bit sizes, no compression, no resolution).
void read_header_fields(const uint8_t *ih, uint32_t header_size, bmp_header &h, int32_t &raw_height,
                        uint32_t &clr_used) {
    if (header_size == core_header_size) {
        h.width = le16(ih + 4);
        raw_height = le16(ih + 6);
        h.bits = le16(ih + 10);
        h.entry_size = 3;
        if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 24) raise(msg_bit_depth);
        return;
    }
    h.width = int32_t(le32(ih + 4));
    raw_height = int32_t(le32(ih + 8));
    h.bits = le16(ih + 14);
    h.compression = le32(ih + 16);
    h.xppm = int32_t(le32(ih + 24));
    h.yppm = int32_t(le32(ih + 28));
    clr_used = le32(ih + 32);
    if (h.bits == 15) h.bits = 16;  // 15-bit files hold 16-bit words
    if (!is_container_depth(h.bits)) raise(msg_bit_depth);
}

// Whether the compression goes with the depth: bit fields at 16 and 32
// bits, RLE8 at 8 and RLE4 at 4.
bool compression_fits(const bmp_header &h) {
    if (h.compression == bi_rgb) return true;
    if (h.bitfields()) return h.bits == 16 || h.bits == 32;
    return (h.compression == bi_rle8 && h.bits == 8) || (h.compression == bi_rle4 && h.bits == 4);
}

// Colour masks: inside V2+ headers, or behind a 40-byte header; answers
// where the header and its masks end.
uint64_t read_masks(TStream &in, uint64_t start, const uint8_t *ih, uint32_t header_size, bmp_header &h) {
    uint64_t header_end = file_header_size + uint64_t(header_size);
    if (!h.bitfields()) return header_end;
    if (header_size >= 52) {
        for (int i = 0; i < 3; ++i) h.masks[i] = le32(ih + 40 + 4 * i);
        if (header_size >= 56) h.masks[3] = le32(ih + 52);
    } else {
        uint8_t m[16];
        size_t n = h.compression == bi_alphabitfields ? 16 : 12;
        if (!in.SetPosition(start + header_end) || in.Read(m, n) != n) raise(msg_invalid_bitmap);
        for (size_t i = 0; i < n / 4; ++i) h.masks[i] = le32(m + 4 * i);
        header_end += n;
    }
    if (!bit_fields_sound(h.masks, 4, h.bits)) raise(msg_invalid_bitmap);
    return header_end;
}

// Where the colour table and the pixels are (note 3), and whether the
// pixels the header declares are there.
void place_table_and_pixels(bmp_header &h, uint64_t header_end, uint32_t off_bits, uint32_t clr_used,
                            uint64_t length) {
    const int32_t colors = colors_of_bits(h.bits);
    uint64_t declared = h.bits <= 8 ? (clr_used ? clr_used : uint64_t(colors)) : clr_used;
    if (off_bits == 0) {
        h.pixels_at = header_end + h.entry_size * declared;
    } else {
        if (off_bits < header_end) raise(msg_invalid_bitmap);
        h.pixels_at = off_bits;
        declared = std::min<uint64_t>(declared, (off_bits - header_end) / h.entry_size);
    }
    h.table_at = header_end;
    h.entries = std::min<uint64_t>(declared, uint64_t(colors));
    // RLE data has no size known before it is decoded (note 6).
    if (h.rle()) {
        if (h.pixels_at > length) raise(msg_invalid_bitmap);
        return;
    }
    const uint64_t needed =
        checked_add(checked_mul(uint64_t(h.height - 1), row_stride(uint64_t(h.width), h.bits)),
                    used_row_bytes(uint64_t(h.width), h.bits));
    if (checked_add(h.pixels_at, needed) > length) raise(msg_invalid_bitmap);
}

bmp_header read_bmp_header(TStream &in, uint64_t start, uint64_t length) {
    uint8_t fh[file_header_size];
    if (in.Read(fh, sizeof fh) != sizeof fh || le16(fh) != bmp_signature) raise(msg_invalid_bitmap);
    const uint32_t off_bits = le32(fh + 10);

    uint8_t ih[largest_known_header] = {};
    if (in.Read(ih, 4) != 4) raise(msg_invalid_bitmap);
    const uint32_t header_size = le32(ih);
    if (header_size < info_header_size && header_size != core_header_size) raise(msg_header_size);
    if (header_size > largest_header || file_header_size + uint64_t(header_size) > length)
        raise(msg_invalid_bitmap);
    const uint32_t to_read = std::min(header_size, largest_known_header) - 4;
    if (in.Read(ih + 4, to_read) != to_read) raise(msg_invalid_bitmap);

    bmp_header h;
    int32_t raw_height = 0;
    uint32_t clr_used = 0;
    read_header_fields(ih, header_size, h, raw_height, clr_used);
    if (!compression_fits(h)) raise(msg_invalid_bitmap);
    if (h.width < 1 || raw_height == 0 || raw_height == std::numeric_limits<int32_t>::min())
        raise(msg_invalid_bitmap);
    h.top_down = raw_height < 0;
    h.height = h.top_down ? -raw_height : raw_height;
    if (h.top_down && h.rle()) raise(msg_invalid_bitmap);  // RLE rows run bottom up only
    if (checked_mul(uint64_t(h.width), uint64_t(h.height)) > TDIB::MaxPixels()) raise(msg_too_large);

    const uint64_t header_end = read_masks(in, start, ih, header_size, h);
    place_table_and_pixels(h, header_end, off_bits, clr_used, length);
    return h;
}

// The file's colour table into the image's; entries the file does not give
// stay zero.
void read_colour_table(TStream &in, uint64_t start, const bmp_header &h, TDIB &image) {
    const int32_t colors = colors_of_bits(h.bits);
    if (colors == 0) return;
    TRGBQuad *table = image.Palette();
    std::memset(table, 0, 4 * size_t(colors));
    if (h.entries == 0) return;
    std::vector<uint8_t> bytes(size_t(h.entries) * h.entry_size);
    if (!in.SetPosition(start + h.table_at)) raise(msg_invalid_bitmap);
    in.ReadBuffer(bytes.data(), bytes.size());
    for (size_t i = 0; i < size_t(h.entries); ++i) {
        const uint8_t *e = &bytes[i * h.entry_size];
        table[i] = TRGBQuad{e[0], e[1], e[2], h.entry_size == 4 ? e[3] : uint8_t(0)};
    }
}

// Uncompressed rows, bit fields converted to the container's layout.
void read_rows(TStream &in, const bmp_header &h, TDIB &image) {
    const uint64_t file_stride = row_stride(uint64_t(h.width), h.bits);
    const uint64_t file_used = used_row_bytes(uint64_t(h.width), h.bits);
    const bool convert = h.converts_rows();
    std::vector<uint8_t> row;
    if (convert) row.resize(size_t(file_stride));
    const bit_field red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
    for (int32_t r = 0; r < h.height; ++r) {
        // File row r is the bottom row for bottom-up files, the top row otherwise.
        uint8_t *dst = image.LineBits()[h.top_down ? r : h.height - 1 - r];
        size_t n = size_t(r == h.height - 1 ? file_used : file_stride);
        if (!convert) {
            in.ReadBuffer(dst, n);
            continue;
        }
        in.ReadBuffer(row.data(), n);
        for (int32_t x = 0; x < h.width; ++x) {
            const uint32_t w = h.bits == 16 ? le16(&row[2 * size_t(x)]) : le32(&row[4 * size_t(x)]);
            uint8_t *p = dst + (h.bits == 16 ? 3 : 4) * size_t(x);
            p[0] = blue.widen(w);
            p[1] = green.widen(w);
            p[2] = red.widen(w);
            if (h.bits == 32) p[3] = alpha.widen(w);
        }
    }
}

// RLE8 and RLE4 data into the rows of a fresh (all index 0) image (note 6).
class rle_decoder {
public:
    rle_decoder(const bmp_header &h, TDIB &image, std::vector<uint8_t> data)
        : h_(h), image_(image), data_(std::move(data)) {}

    void run() {
        while (y_ < h_.height) {
            const uint8_t count = take(), value = take();
            if (count > 0) {
                encoded_run(count, value);
            } else if (value == 0) {  // end of line
                x_ = 0;
                ++y_;
            } else if (value == 1) {  // end of bitmap
                return;
            } else if (value == 2) {
                delta();
            } else {
                absolute_run(value);
            }
        }
    }

private:
    uint8_t take() {
        if (at_ >= data_.size()) raise(msg_invalid_bitmap);  // the data end before the picture
        return data_[at_++];
    }
    void need_room(uint32_t pixels) const {
        if (pixels > uint32_t(h_.width - x_)) raise(msg_invalid_bitmap);
    }
    void put(uint32_t index) {
        uint8_t *row = image_.LineBits()[h_.height - 1 - y_];
        if (h_.compression == bi_rle8) {
            row[x_] = uint8_t(index);
        } else if (x_ & 1) {
            row[x_ >> 1] = uint8_t(row[x_ >> 1] | (index & 15u));
        } else {
            row[x_ >> 1] = uint8_t(row[x_ >> 1] | (index & 15u) << 4);
        }
        ++x_;
    }
    // count pixels of one index (RLE8) or of two alternating ones (RLE4).
    void encoded_run(uint32_t count, uint8_t value) {
        need_room(count);
        for (uint32_t k = 0; k < count; ++k)
            put(h_.compression == bi_rle8 ? value : (k & 1) ? value & 15u : uint32_t(value >> 4));
    }
    // count pixels as stored, padded to a whole number of 16-bit words.
    void absolute_run(uint32_t count) {
        need_room(count);
        const uint32_t bytes = h_.compression == bi_rle8 ? count : (count + 1) / 2;
        uint8_t byte = 0;
        for (uint32_t k = 0; k < count; ++k) {
            if (h_.compression == bi_rle8) {
                put(take());
            } else {
                if (!(k & 1)) byte = take();
                put((k & 1) ? byte & 15u : uint32_t(byte >> 4));
            }
        }
        if (bytes & 1) take();
    }
    // Moves right and up; the pixels passed over stay index 0.
    void delta() {
        const uint32_t right = take(), up = take();
        need_room(right);
        if (up > uint32_t(h_.height - y_)) raise(msg_invalid_bitmap);
        x_ += int32_t(right);
        y_ += int32_t(up);
    }

    const bmp_header &h_;
    TDIB &image_;
    const std::vector<uint8_t> data_;
    size_t at_ = 0;
    int32_t x_ = 0, y_ = 0;  // y_ counts rows from the bottom
};

void decode_rle(TStream &in, const bmp_header &h, TDIB &image) {
    // Every code but a delta that moves nowhere covers a pixel or a row, at
    // four bytes at most (a delta of one), so a stream longer than this
    // holds nothing a picture needs; what lies past it is not read.
    const uint64_t limit = checked_mul(uint64_t(h.width) + 1, uint64_t(h.height)) * 4 + 2;
    std::vector<uint8_t> data(size_t(std::min(in.Remaining(), limit)));
    if (!data.empty()) in.ReadBuffer(data.data(), data.size());
    rle_decoder(h, image, std::move(data)).run();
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
    const bmp_header h = read_bmp_header(InputStream, start, InputStream.Remaining());

    TDIB image;
    image.New(h.width, h.height, h.converts_rows() && h.bits == 16 ? pf24bit : format_of_bits(h.bits), 0, 0);
    image.FInfoHeader->biXPelsPerMeter = h.xppm;
    image.FInfoHeader->biYPelsPerMeter = h.yppm;
    read_colour_table(InputStream, start, h, image);

    if (!InputStream.SetPosition(start + h.pixels_at)) raise(msg_invalid_bitmap);
    if (h.rle()) {
        decode_rle(InputStream, h, image);
    } else {
        read_rows(InputStream, h, image);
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
