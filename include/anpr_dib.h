/*
 * anpr_dib.h - the image library: TDIB, a device-independent bitmap held in
 * one movable memory block (see anpr_memory.h), its pixel access and its
 * image files (BMP, PNG, GIF, JPEG).
 *
 * Contents
 *   Records      TBitmapFileHeader, TBitmapInfoHeader, TRGBQuad, THSL,
 *                THSLByte, TLogPalette, TPixelFormat, TGrayLut, TRect,
 *                TStretchMode, TKernelValue, TKernel, TPaperFormat
 *   Errors       EDIBError (every failure of the library, with its message)
 *   Streams      TStream, TMemoryStream, TFileStream
 *   Image        TDIB: life cycle, block layout, pixel and palette access,
 *                loading and saving, pixel-format conversions and tonings,
 *                copies, drawing through a device context
 *   Routines     CalcDIBSize, IntegerPower, HSLToRGB, IsBMP, IsPNG, IsGIF,
 *                IsJPEG, AllocateMatrix, Fill3x3Matrix, Fill5x5Matrix,
 *                DeallocateMatrix, PaperNameToSize, PaperSizeToName,
 *                PaperFormats, RectWidth, RectHeight, IntMax, IntMin,
 *                BitCountToPixelFormat, TPseudoRandomGenerator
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
 *   5. Conversions build the new block beside the old one and only then
 *      resize the image's block and copy it in: the handle is kept, and a
 *      conversion that fails leaves the image as it was.
 *   6. Device contexts, bitmaps and palettes are numbers handed out by the
 *      library's in-memory drawing stand-in (0 for none); nothing reaches a
 *      screen.
 */
#ifndef ANPR_DIB_H
#define ANPR_DIB_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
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

/* The new value of every old byte value (TDIB::ApplyLUT). */
typedef uint8_t TGrayLut[256];

struct TRect {
    int32_t Left;
    int32_t Top;
    int32_t Right;
    int32_t Bottom;
};

/* How TDIB::Stretch shrinks: drop lines, keep black (darkest), keep white
 * (lightest), or average (halftone). */
enum TStretchMode : uint8_t { smDeleteLines = 0, smPreserveBlack = 1, smPreserveWhite = 2, smHalfTones = 3 };

/* Handles of the drawing stand-in (note 6). */
typedef uintptr_t TDCHandle;
typedef uintptr_t TBitmapHandle;
typedef uintptr_t TPaletteHandle;

/* Presets of AllocateMatrix, written into columns and rows 0..2. */
enum TKernelValue : uint8_t { kvZero, kvSobelHorz, kvSobelVert, kvPrewittHorz, kvPrewittVert };

/* A convolution kernel: Values[column][row], Width columns of Height
 * doubles.  The kernel owns its memory (freed by DeallocateMatrix or when it
 * goes); it can be moved, not copied. */
struct ANPR_API TKernel {
    int32_t Width = 0;
    int32_t Height = 0;
    double **Values = nullptr;

    TKernel() = default;
    ~TKernel();
    TKernel(const TKernel &) = delete;
    TKernel &operator=(const TKernel &) = delete;
    TKernel(TKernel &&Other) noexcept;
    TKernel &operator=(TKernel &&Other) noexcept;
};

/* A paper size in inches. */
struct TPaperFormat {
    const char *Name;
    double Width;
    double Height;
};

/* The unit's pseudo-random numbers: seed := (seed x 134775813 + 1) mod 2^32,
 * the seed kept in 64 bits so a negative seed set by the caller keeps its
 * sign.  Not shared: one generator per user. */
class ANPR_API TPseudoRandomGenerator {
public:
    int64_t GetRandomSeed() const { return FRandomSeed; }
    void SetRandomSeed(int64_t Value) { FRandomSeed = Value; }
    /* The next seed, as a real. */
    long double GetRandom();
    /* The next seed scaled to 0..N-1 (for a non-negative seed and N > 0). */
    int32_t GetRandom(int32_t N);

private:
    int64_t FRandomSeed = 0;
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

/* Tone types shared by the histogram, threshold and tone routines of TDIB
 * (declared before the class because its members take them). */
/* Neighbours of a pixel: the four direct ones, or all eight. */
enum TConnectionType : uint8_t { ctStrong = 0, ctFull = 1 };
/* The ways TDIB::AutoThreshold chooses its level. */
enum TThresholdMethod : uint8_t { tmOtsu, tmLloyd, tmRidCal, tmUniErr, tmSigma, tmFBC, tmMinMax, tmMoments };

/* Arrays and records of the analysis routines (profiles, histogram tools,
 * drawing).  A PIntArray or PInt64Array made by the library belongs to the
 * caller, who gives it back with TDIB::FreeHist; its length is not stored
 * (the rectangle or size that made it gives it).  THistoValues is the
 * 256-level grey histogram; TLineProc is called once per pixel of a line
 * with the caller's data passed through. */
typedef int32_t *PIntArray;
typedef int64_t *PInt64Array;
typedef int64_t THistoValues[256];
struct TPoint {
    int32_t X;
    int32_t Y;
};
typedef void (*TLineProc)(int32_t X, int32_t Y, void *CustomData);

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
    /* A paper size (PaperFormats, names without regard to case) at
     * Resolution dpi; an unknown name raises "Invalid paper format !". */
    void New(const std::string &PaperName, TPixelFormat APixelFormat, int32_t Resolution);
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

    /* Pixel formats (note 5).  SetPixelFormat reaches 1, 4, 8 or 24 bits
     * through the single steps below; a target it cannot reach from the
     * image's format raises "Function not available :-(" before anything
     * changes.  Pixels of images with a colour table are read through the
     * table. */
    void SetPixelFormat(TPixelFormat Value);
    void TrueColorToGray256(bool Pesato, bool RedChannel, bool GreenChannel, bool BlueChannel);
    void TwoByteToGray256();
    void TrueColor32ToTrueColor();
    void Gray256ToTrueColor();
    void Gray16ToTrueColor();
    void Gray256ToMono();
    void Gray16ToMono();
    void Gray256ToGray16();
    void MonoToGray256();
    void MonoToGray16();
    void Gray16ToGray256();

    /* Tonings and colour tables */
    void ConvertToGrayScale();
    void ConvertToSepia(uint8_t Depth);
    bool IsPaletteNormalized() const;
    void FixGrayPalette();
    void ApplyLUT(const TGrayLut &Lut);
    /* This image becomes a 24-bit image of the smallest common size of the
     * channels (which may include this image itself). */
    void NewColorImageFromChannels(const TDIB &Red, const TDIB &Green, const TDIB &Blue);
    void NewColorImageFromPR2Channels(const TDIB &Red, const TDIB &Green, const TDIB &RedGreen);

    /* Copies.  Copy takes Source's header, colour table and rows into this
     * image's block (same block size required) and derives the fields
     * anew. */
    void Copy(const TDIB &Source);
    std::unique_ptr<TDIB> Duplicate() const;
    std::unique_ptr<TDIB> DuplicateEmpty(int32_t FillColor) const;

    /* Drawing (note 6).  GetDC opens a context over a copy of the rows;
     * ReleaseDC writes what was drawn back into the image (when the image
     * still has the size and depth it had) and closes the context. */
    TDCHandle GetDC();
    void ReleaseDC();
    void Show(TDCHandle ADC, int32_t X, int32_t Y) const;
    void Stretch(TDCHandle ADC, int32_t X, int32_t Y, int32_t W, int32_t H, TStretchMode Mode) const;
    void ExportToDDB(TBitmapHandle &HandleBitmap, TPaletteHandle &HandlePalette) const;
    void ImportFromDDB(TBitmapHandle HandleBitmap, TPaletteHandle HandlePalette);
    TDCHandle DCHandle() const { return FDC.FDCHandle; }

    /* The largest picture, in pixels, that any operation makes or adopts.
     * Process-wide; 2^28 at start. */
    static uint64_t MaxPixels();
    static void SetMaxPixels(uint64_t Count);


    /* ---- Analysis: projections, offsets, moments, histograms, line clean-up ---- */

    /* ---- Analysis: counters, rectangle histograms, smear, speckle, drawing, outline ---- */

    /* ---- Processing: tone measures, thresholds, LUTs, crops, borders, arithmetic ---- */

    /* ---- Processing: filters, edges, colour planes, morphology, flips, scaling, rotation ---- */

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
    /* Replaces the block's contents by a plain block (40-byte header, full
     * colour table, rows) of Size bytes, keeping the handle: resizes the
     * block, copies Data in, clears the file header and derives the fields.
     * On failure the image is left as it was. */
    void InstallBlock(const uint8_t *Data, size_t Size);

    /* The context GetDC opened; all 0 when none.  Closed without writing
     * back when the image goes. */
    struct ANPR_API TDrawingContext {
        TDCHandle FDCHandle = 0;
        uint8_t *FDCBits = nullptr;
        TBitmapHandle FDCBitmap = 0;
        TBitmapHandle FDCOldBitmap = 0;
        /* What the section was made for. */
        int32_t FWidth = 0;
        int32_t FHeight = 0;
        int32_t FBitCount = 0;
        TDrawingContext() = default;
        ~TDrawingContext();
        TDrawingContext(const TDrawingContext &) = delete;
        TDrawingContext &operator=(const TDrawingContext &) = delete;
        void Close();
    };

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
    TDrawingContext FDC;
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

/* Kernels.  AllocateMatrix frees what Matrix held, makes Width x Height
 * zeros and writes the preset (presets other than kvZero need at least
 * 3 x 3); the Fill routines need a kernel of their size.  Bad sizes raise
 * EDIBError. */
ANPR_API void AllocateMatrix(TKernel &Matrix, int32_t Width, int32_t Height, TKernelValue Value);
ANPR_API void Fill3x3Matrix(TKernel &Matrix, double V1, double V2, double V3, double V4, double V5, double V6,
                            double V7, double V8, double V9);
/* Values: 25 numbers, column by column (column c, row r := Values[5c + r]). */
ANPR_API void Fill5x5Matrix(TKernel &Matrix, const double (&Values)[25]);
ANPR_API void DeallocateMatrix(TKernel &Matrix);

/* The paper table (11 rows, A6 first) and its look-ups. */
ANPR_API const TPaperFormat *PaperFormats(size_t &Count);
ANPR_API bool PaperNameToSize(const std::string &PaperName, double &Width, double &Height);
ANPR_API bool PaperSizeToName(double Width, double Height, std::string &Name);

ANPR_API int32_t RectWidth(const TRect &Rect);
ANPR_API int32_t RectHeight(const TRect &Rect);
ANPR_API int32_t IntMax(int32_t A, int32_t B);
ANPR_API int32_t IntMin(int32_t A, int32_t B);
ANPR_API TPixelFormat BitCountToPixelFormat(int32_t BitCount);

/* ---- Complex numbers, matrices, histogram and regression classes ---- */

/* ---- Routines of the analysis units ---- */

/* ---- Routines of the processing units ---- */

#endif /* ANPR_DIB_H */
