/*
 * anpr_dib.h - the image library: TDIB, a device-independent bitmap held in
 * one movable memory block (see anpr_memory.h), its pixel access and its
 * image files (BMP, PNG, GIF, JPEG).
 *
 * Contents
 *   Records      TBitmapFileHeader, TBitmapInfoHeader, TRGBQuad, THSL,
 *                THSLByte, TLogPalette, TPixelFormat
 *   Errors       EDIBError (every failure of the library, with its message)
 *   Streams      TStream, TMemoryStream, TFileStream
 *   Image        TDIB: life cycle, block layout, pixel and palette access,
 *                loading and saving
 *   Routines     CalcDIBSize, IntegerPower, HSLToRGB, IsBMP, IsPNG, IsGIF,
 *                IsJPEG
 *
 * Notes
 *   1. The block a TDIB holds is the image handle of the C interface: a
 *      40-byte header, the colour table (2^bits RGBQUADs for 1, 4 and 8 bits)
 *      and the rows, each padded to 4 bytes, bottom row first.  The header
 *      records are packed and use fixed-width fields so the layout is the
 *      same on every platform.
 *   2. Rows are addressed top first (LineBits()[0] is the top row).
 *   3. Pixel accessors trust their coordinates for speed; GetPixelValue and
 *      the other object-level accessors check them and raise EDIBError.
 *   4. Every loader validates the whole header against the real length of
 *      the data before it allocates anything; a picture larger than
 *      TDIB::MaxPixels() pixels is refused.
 */
#ifndef ANPR_DIB_H
#define ANPR_DIB_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "anpr.h"
#include "anpr_memory.h"

#pragma pack(push, 1)
struct TBitmapFileHeader {
    uint16_t bfType;
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};

struct TBitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

struct TRGBQuad {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};

/* A logical palette: version word, entry count word, entries red, green,
 * blue, flags. */
struct TPaletteEntry {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags;
};
struct TLogPalette {
    uint16_t palVersion;
    uint16_t palNumEntries;
    TPaletteEntry palPalEntry[256];
};
#pragma pack(pop)

static_assert(sizeof(TBitmapFileHeader) == 14, "file header is 14 bytes");
static_assert(sizeof(TBitmapInfoHeader) == 40, "info header is 40 bytes");
static_assert(sizeof(TRGBQuad) == 4, "colour-table entry is 4 bytes");

enum TPixelFormat : uint8_t {
    pfDevice = 0,
    pf1bit = 1,
    pf4bit = 2,
    pf8bit = 3,
    pf15bit = 4,
    pf16bit = 5,
    pf24bit = 6,
    pf32bit = 7,
    pfCustom = 8
};

struct THSL {
    double Hue;
    double Saturation;
    double Luminosity;
};

struct THSLByte {
    uint8_t Hue;
    uint8_t Saturation;
    uint8_t Luminosity;
};

/* Format codes answered by TDIB::LoadFromStream and TDIB::LoadFromFile. */
enum : int32_t { dibFormatBMP = 2, dibFormatPNG = 4, dibFormatGIF = 6, dibFormatJPEG = 458755 };

/* The one exception of the image library; what() is the message. */
class ANPR_API EDIBError : public std::runtime_error {
public:
    explicit EDIBError(const std::string &message);
    ~EDIBError() override;
};

/* A byte stream with a position, the source and sink of the loaders and
 * savers.  Read and Write answer the bytes moved; they do not throw. */
class ANPR_API TStream {
public:
    virtual ~TStream();
    virtual size_t Read(void *buffer, size_t count) = 0;
    virtual size_t Write(const void *buffer, size_t count) = 0;
    virtual uint64_t GetPosition() const = 0;
    /* Moves to an absolute position; false (and no move) past the end. */
    virtual bool SetPosition(uint64_t position) = 0;
    virtual uint64_t GetSize() const = 0;
    /* Bytes between the position and the end. */
    uint64_t Remaining() const;
    /* Reads exactly count bytes or raises "Stream read error". */
    void ReadBuffer(void *buffer, size_t count);
    /* Writes exactly count bytes or raises "Stream write error". */
    void WriteBuffer(const void *buffer, size_t count);
};

/* A growable stream in memory, or a read-only view of bytes the caller
 * keeps alive (the second constructor). */
class ANPR_API TMemoryStream : public TStream {
public:
    TMemoryStream();
    TMemoryStream(const void *data, size_t size);
    ~TMemoryStream() override;
    size_t Read(void *buffer, size_t count) override;
    size_t Write(const void *buffer, size_t count) override;
    uint64_t GetPosition() const override;
    bool SetPosition(uint64_t position) override;
    uint64_t GetSize() const override;
    const uint8_t *Memory() const;
    /* The bytes written so far (a copy). */
    std::vector<uint8_t> Bytes() const;

private:
    std::vector<uint8_t> FOwned;
    const uint8_t *FView;
    size_t FViewSize;
    uint64_t FPosition;
};

/* A file opened for reading (ForWriting false) or created and truncated. */
class ANPR_API TFileStream : public TStream {
public:
    TFileStream(const std::string &FileName, bool ForWriting);
    ~TFileStream() override;
    TFileStream(const TFileStream &) = delete;
    TFileStream &operator=(const TFileStream &) = delete;
    size_t Read(void *buffer, size_t count) override;
    size_t Write(const void *buffer, size_t count) override;
    uint64_t GetPosition() const override;
    bool SetPosition(uint64_t position) override;
    uint64_t GetSize() const override;
    /* Flushes and closes; raises "Stream write error" when that fails. */
    void Close();

private:
    std::FILE *FFile;
    uint64_t FSize;
};

class ANPR_API TDIB {
public:
    using TGetPixelValue = uint32_t (TDIB::*)(int32_t X, int32_t Y) const;
    using TSetPixelValue = void (TDIB::*)(int32_t X, int32_t Y, uint32_t Value);

    /* Create / Destroy */
    TDIB();
    virtual ~TDIB();
    TDIB(const TDIB &) = delete;
    TDIB &operator=(const TDIB &) = delete;

    /* Block life cycle */
    uint8_t *Lock();
    void Unlock();
    void FullUnlock();
    void Deallocate();
    uint32_t UpdateInfo();
    void AllocateLinesOffset();
    void New(int32_t AWidth, int32_t AHeight, TPixelFormat APixelFormat, int32_t XRes, int32_t YRes);
    /* A copy of a whole block (validated like SetHandle). */
    void New(ANPR_HGLOBAL CopyFromHandle);
    /* Adopts a block: validates its header against its size, locks it once.
     * Ownership follows FreeMemory. */
    void SetHandle(ANPR_HGLOBAL AHandle);
    ANPR_HGLOBAL GetHandle() const;
    /* Views a BMP file image (file header first) or a packed DIB held by the
     * caller; Size is the number of bytes there.  Nothing is copied, locked
     * or owned. */
    void InitFromFilePointer(const void *FilePointer, size_t Size);
    void InitFromDIBPointer(const void *DIBPointer, size_t Size);

    /* Properties */
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    int32_t GetBitCount() const;
    int32_t GetPlanes() const;
    int32_t GetXResolution() const;
    int32_t GetYResolution() const;
    void SetXResolution(int32_t Dpi);
    void SetYResolution(int32_t Dpi);
    uint32_t BytesPerLine() const { return FBytesPerLine; }
    uint32_t UsedBytesPerLine() const { return FUsedBytesPerLine; }
    uint8_t *Bits() const { return FBits; }
    TRGBQuad *Palette() const { return FPalette; }
    uint8_t **LineBits() const { return FLinesBits; }
    int32_t ColorsUsed() const { return FColorsUsed; }
    int32_t Colors() const { return FColors; }
    TBitmapInfoHeader *Header() const { return FInfoHeader; }
    uint8_t *DibInfoPointer() const { return FPointer; }
    uint32_t MemorySize() const { return FMemorySize; }
    int32_t LockCount() const { return FLockCount; }
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    bool GetFreeMemory() const { return FFreeMemory; }
    void SetFreeMemory(bool Value) { FFreeMemory = Value; }
    const TBitmapFileHeader &FileHeader() const { return FFileHeader; }

    /* Per-depth accessors: coordinates are trusted (note 3). */
    uint32_t GetPixelValue1Bit(int32_t X, int32_t Y) const;
    uint32_t GetPixelValue4Bit(int32_t X, int32_t Y) const;
    uint32_t GetPixelValue8Bit(int32_t X, int32_t Y) const;
    uint32_t GetPixelValue15Bit(int32_t X, int32_t Y) const;
    uint32_t GetPixelValue16Bit(int32_t X, int32_t Y) const;
    uint32_t GetPixelValue24Bit(int32_t X, int32_t Y) const;
    uint32_t GetPixelValue32Bit(int32_t X, int32_t Y) const;
    void SetPixelValue1Bit(int32_t X, int32_t Y, uint32_t Value);
    void SetPixelValue4Bit(int32_t X, int32_t Y, uint32_t Value);
    void SetPixelValue8Bit(int32_t X, int32_t Y, uint32_t Value);
    void SetPixelValue15Bit(int32_t X, int32_t Y, uint32_t Value);
    void SetPixelValue16Bit(int32_t X, int32_t Y, uint32_t Value);
    void SetPixelValue24Bit(int32_t X, int32_t Y, uint32_t Value);
    void SetPixelValue32Bit(int32_t X, int32_t Y, uint32_t Value);

    /* Object-level pixel access (checked) */
    uint32_t GetPixelValue(int32_t X, int32_t Y) const;
    void SetPixelValue(int32_t X, int32_t Y, uint32_t Value);
    int32_t GetPixelThresholded(int32_t X, int32_t Y, uint8_t Threshold, uint8_t LoVal, uint8_t HiVal) const;
    void InvertPixelValue(int32_t X, int32_t Y);
    uint32_t GetPixelRGB(int32_t X, int32_t Y) const;
    void SetPixelRGB(int32_t X, int32_t Y, uint32_t Value);
    uint8_t GetPixelGray(int32_t X, int32_t Y) const;
    void SetPixelGray(int32_t X, int32_t Y, uint8_t Value);
    THSL GetPixelHSL(int32_t X, int32_t Y) const;
    THSLByte GetPixelHSLByte(int32_t X, int32_t Y) const;
    void SetPixelHSL(int32_t X, int32_t Y, const THSL &Value);

    /* Colour table and fills */
    uint32_t GetPaletteEntry(int32_t AIndex) const;
    void SetPaletteEntry(int32_t AIndex, uint32_t AColor);
    void SetPalette(const TLogPalette &APalette);
    int32_t GetWhiteValue() const;
    int32_t GetBlackValue() const;
    void FillAll(uint8_t Pattern);
    void BlankAll();
    void BlackAll();
    int32_t BlankUnusedPixel();

    /* Files and streams */
    int32_t LoadFromFile(const std::string &FileName);
    int32_t LoadFromStream(TStream &InputStream);
    void LoadBMPFromStream(TStream &InputStream);
    void LoadPNGFromStream(TStream &InputStream);
    void LoadGIFFromStream(TStream &InputStream);
    void LoadJPEGFromStream(TStream &InputStream);
    void SaveToFile(const std::string &FileName);
    void SaveBMPToFile(const std::string &FileName);
    void SavePNGToFile(const std::string &FileName);
    void SaveGIFToFile(const std::string &FileName);
    void SaveJPEGToFile(const std::string &FileName, bool Progressive, uint8_t Quality);
    void SaveBMPToStream(TStream &OutputStream);
    void SavePNGToStream(TStream &OutputStream);
    void SaveGIFToStream(TStream &OutputStream);
    void SaveJPEGToStream(TStream &OutputStream, bool Progressive, uint8_t Quality);

    /* The largest picture, in pixels, that any operation makes or adopts.
     * Process-wide; 2^28 at start. */
    static uint64_t MaxPixels();
    static void SetMaxPixels(uint64_t Count);

protected:
    /* Resizes the held block keeping its handle: unlocks it completely,
     * reallocates (growth zero-filled) and locks it once.  The row table is
     * dropped and the other fields are stale until the caller has written
     * the new header and called UpdateInfo and AllocateLinesOffset.  On
     * failure the block keeps its old size and is locked once. */
    void ReallocateBlock(size_t NewSize);
    /* Raises unless the image holds a header. */
    void RequireImage() const;
    void RequirePixel(int32_t X, int32_t Y) const;
    void RequireColorTable(int32_t AIndex) const;
    /* Derives the fields from the header at FPointer, which has Available
     * bytes; validates the header against them first. */
    void DeriveFields(size_t Available);
    void BindAccessors(int32_t BitCount);
    /* Takes over Source's block and fields (this image's FreeMemory stays);
     * Source is left empty.  Loaders decode into a fresh object and call
     * this only on success, so a failed load leaves the image as it was. */
    void TakeOver(TDIB &Source);

    uint8_t **FLinesBits;
    ANPR_HGLOBAL FHandle;
    uint8_t *FPointer;
    size_t FAvailable; /* bytes readable at FPointer */
    bool FFreeMemory;
    uint32_t FMemorySize;
    TPixelFormat FPixelFormat;
    int32_t FLockCount;
    TBitmapFileHeader FFileHeader;
    TBitmapInfoHeader *FInfoHeader;
    TRGBQuad *FPalette;
    uint8_t *FBits;
    int32_t FColors;
    int32_t FColorsUsed;
    uint32_t FBytesPerLine;
    uint32_t FUsedBytesPerLine;
    TSetPixelValue FSetPixelValue;
    TGetPixelValue FGetPixelValue;
};

/* Sizes of a block of the format: total, used bytes per line and bytes per
 * line.  false (outputs untouched) for pfDevice, pfCustom, a width or
 * height below 1 or a size that does not fit 32 bits. */
ANPR_API bool CalcDIBSize(int32_t AWidth, int32_t AHeight, TPixelFormat APixelFormat, uint32_t &TotalSize,
                          uint32_t &UsedBytesPerLine, uint32_t &BytesPerLine);
/* HSL (each 0..1) to an RGBQUAD-order colour value. */
ANPR_API uint32_t HSLToRGB(const THSL &Value);
ANPR_API bool IsBMP(TStream &Stream);
ANPR_API bool IsPNG(TStream &Stream);
ANPR_API bool IsGIF(TStream &Stream);
ANPR_API bool IsJPEG(TStream &Stream);

#endif /* ANPR_DIB_H */
