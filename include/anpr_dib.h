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

/* Page kinds answered by TDIB::GetPageType: nothing on it, black and white,
 * grey levels, colour. */
enum TPageType : uint8_t { ptEmpty = 0, ptMonochrome = 1, ptGrayscale = 2, ptColor = 3 };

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
    /* Geometric moment: the sum over all pixels of value x X^p x Y^q, X the
     * column and Y the row from the top.  Values are colour-table indexes
     * for 1, 4 and 8 bits and grey levels for the other depths; p and q
     * must not be negative (ERangeError). */
    long double CalcGeometricMoment(int32_t p, int32_t q) const;
    /* Projection profiles: one count of ink per sampled row (Horz) or
     * column (Vert): black pixels of a 1-bit image, darkness (255 - level,
     * or the level when black is 255) of an 8-bit image; other depths leave
     * the entries as they were.  Entry i is line round(i x Step), kept
     * inside the image; there are round(Height / Step) (Width / Step)
     * entries, which Capacity must hold.  Cumulative turns the counts into
     * running sums.  Step must be above 0 (ERangeError).  The buffer
     * variants answer the number of entries filled. */
    int32_t CalcHorzProjectionsIntoBuffer(double Step, bool Cumulative, int64_t *ProiezioniOrizzontali,
                                          size_t Capacity) const;
    int32_t CalcVertProjectionsIntoBuffer(double Step, bool Cumulative, int64_t *ProiezioniVerticali,
                                          size_t Capacity) const;
    /* The same in a new movable block of 8 bytes per entry, which the
     * caller frees (anpr_global_free). */
    ANPR_HGLOBAL CalcHorzProjections(double Step, bool Cumulative) const;
    ANPR_HGLOBAL CalcVertProjections(double Step, bool Cumulative) const;
    /* Both profiles; on failure neither block is left behind. */
    void CalcProjections(ANPR_HGLOBAL &HandleProiezioneHorz, ANPR_HGLOBAL &HandleProiezioneVert,
                         double HorzStep, double VertStep, bool Cumulative) const;
    /* Registration of Target against this image (both 1 bit per pixel).
     * A target smaller than this image (not larger on either side, not of
     * the same size) is slid over every place and the place where most
     * pixels agree is answered (the last of equals).  A target of the same
     * size is shifted by -(XRange div 2) .. XRange div 2 columns and
     * -(YRange div 2) .. YRange div 2 rows, white filling what comes in,
     * and the best shift is answered.  Any other size gives (0, 0). */
    TPoint FindOffsetXor(const TDIB &Target, int32_t XRange, int32_t YRange) const;
    /* The same by matching the row and column profiles (this image 1 bit per
     * pixel); the answer is in pixels whatever the steps.  XRange and
     * YRange are not used. */
    TPoint FindOffsetProjections(const TDIB &Target, int32_t XRange, int32_t YRange, double HorzStep,
                                 double VertStep) const;
    /* Registration of two 8-bit images by the least mean absolute
     * difference of the overlapping pixels (Target shifted by the answer
     * lies on this image); CorrelationCoefficient is 100 for equal
     * overlaps down to 0 for a mean difference of 255 (0 and (0, 0) when no
     * shift overlaps). */
    TPoint FindCorrelationOffset(const TDIB &Target, int32_t XRange, int32_t YRange,
                                 int32_t &CorrelationCoefficient) const;
    /* Correlation coefficient of the pixel values of two images of the same
     * size (1-bit values count 0/1, the others are scaled by 1/255;
     * colour-table indexes for 4 and 8 bits, grey levels above 8 bits); 0
     * when either image is uniform.  The masked form sums only where the
     * 1-bit mask (same size) holds its black value. */
    double Correlation(const TDIB &ATargetDIB) const;
    double CorrelationWithMask(const TDIB &ATargetDIB, const TDIB &AMask) const;
    /* Line clean-up with the image's black and white values.  Clean*Line
     * whitens one-pixel black bumps on the near side of a line (the pixel
     * next to the line black, the one beyond it not); Reconnect*Line
     * blackens a band where black continues two pixels on both sides.
     * Positions outside the image are skipped. */
    void CleanLowerLine(int32_t X1, int32_t Y, int32_t X2);
    void CleanUpperLine(int32_t X1, int32_t Y, int32_t X2);
    void CleanRightLine(int32_t X, int32_t Y1, int32_t Y2);
    void CleanLeftLine(int32_t X, int32_t Y1, int32_t Y2);
    void ReconnectHorzLine(const TRect &Rect);
    void ReconnectVertLine(const TRect &Rect);

    /* ---- Analysis: counters, rectangle histograms, smear, speckle, drawing, outline ---- */

    /* Colour summary and palette fixes.  GetDominantPrimaryColor answers
     * "NONE", "RED", "GREEN", "BLUE", "CYAN", "MAGENTA" or "YELLOW" (T, the
     * margin, is clamped to 0..255); GetDominantRGBColor answers red |
     * green << 8 | blue << 16.  FixMonoPalette needs 1 bit per pixel. */
    std::string GetDominantPrimaryColor(int32_t T) const;
    int32_t GetDominantRGBColor() const;
    bool IsPaletteGray() const;
    void FixMonoPalette();
    void GrayToPseudoColors();

    /* Content tests and pixel counters.  Segments start at (X, Y) and run W
     * pixels right (H...) or H pixels down (V...); the parts of a segment
     * outside the image count nothing.  1-bit segment counters count bits
     * equal to Color (any Color but 0 means 1); 24-bit counters compare the
     * weighted grey.  Black segments: 1 bit the black value, 8 and 24 bits
     * grey below 128, other depths raise. */
    bool IsBlank(float Soglia);
    bool IsBlack(float Soglia);
    int32_t CountHOnePixel1Bit(int32_t Y) const;
    int32_t CountVOnePixel1Bit(int32_t X) const;
    int32_t CountHOnePixel8Bit(int32_t Y, uint8_t T) const;
    int32_t CountHPixelSegment1Bit(int32_t X, int32_t Y, int32_t W, uint8_t Color) const;
    int32_t CountVPixelSegment1Bit(int32_t X, int32_t Y, int32_t H, uint8_t Color) const;
    int32_t CountHPixelSegmentInRange8Bit(int32_t X, int32_t Y, int32_t W, uint8_t ColorStart,
                                          uint8_t ColorEnd) const;
    int32_t CountVPixelSegmentInRange8Bit(int32_t X, int32_t Y, int32_t H, uint8_t ColorStart,
                                          uint8_t ColorEnd) const;
    int32_t CountHPixelSegmentUnderThreshold8Bit(int32_t X, int32_t Y, int32_t W, uint8_t Threshold) const;
    int32_t CountVPixelSegmentUnderThreshold8Bit(int32_t X, int32_t Y, int32_t H, uint8_t Threshold) const;
    int32_t CountHPixelSegmentInRange24Bit(int32_t X, int32_t Y, int32_t W, uint8_t ColorStart,
                                           uint8_t ColorEnd) const;
    int32_t CountVPixelSegmentInRange24Bit(int32_t X, int32_t Y, int32_t H, uint8_t ColorStart,
                                           uint8_t ColorEnd) const;
    int32_t CountHPixelSegmentUnderThreshold24Bit(int32_t X, int32_t Y, int32_t W, uint8_t Threshold) const;
    int32_t CountVPixelSegmentUnderThreshold24Bit(int32_t X, int32_t Y, int32_t H, uint8_t Threshold) const;
    int32_t CountHBlackPixelSegment(int32_t X, int32_t Y, int32_t W) const;
    int32_t CountVBlackPixelSegment(int32_t X, int32_t Y, int32_t H) const;
    void SetHOnePixelSegment(int32_t X, int32_t Y, int32_t W);
    void TestPatternBytes();
    /* Length of the run of black pixels from the start along the step; a
     * step of (0, 0) or a start outside the image raises. */
    int32_t CountBlackPixelsLine(int32_t XStart, int32_t YStart, int32_t XInc, int32_t YInc) const;

    /* Rectangle histograms: new arrays the caller frees with FreeHist.  Y
     * histograms have one entry per column Left..Right, X histograms one
     * per row Top..Bottom; the size histograms are indexed by run length
     * (Right - Left + 2 or Bottom - Top + 2 entries), the RL histograms too
     * (Width + 1 or Height + 1 entries).  A rectangle not inside the image
     * raises before anything is allocated. */
    PIntArray CreateYHist8BitBrightness(const TRect &TheRect) const;
    PIntArray CreateXHist8BitBrightness(const TRect &TheRect) const;
    PIntArray CreateYHist24BitBrightness(const TRect &TheRect) const;
    PIntArray CreateXHist24BitBrightness(const TRect &TheRect) const;
    PIntArray CreateYHist1Bit(bool OnePixels, const TRect &TheRect) const;
    PIntArray CreateXHist1Bit(bool OnePixels, const TRect &TheRect) const;
    PIntArray CreateYHist8bitThresholded(int32_t MinColor, int32_t MaxColor, const TRect &TheRect) const;
    PIntArray CreateXHist8bitThresholded(int32_t MinColor, int32_t MaxColor, const TRect &TheRect) const;
    PIntArray CreateYHist24bitThresholded(int32_t MinColor, int32_t MaxColor, const TRect &TheRect) const;
    PIntArray CreateXHist24bitThresholded(int32_t MinColor, int32_t MaxColor, const TRect &TheRect) const;
    PIntArray CreateYHist8bitProportional(const TRect &TheRect) const;
    PIntArray CreateXHist8bitProportional(const TRect &TheRect, bool Inverted) const;
    PIntArray CreateHorzSizesHist1Bit(bool OnePixels, const TRect &TheRect) const;
    PIntArray CreateVertSizesHist1Bit(bool OnePixels, const TRect &TheRect) const;
    PIntArray CreateYRLHist8bit(int32_t StartLine, int32_t EndLine) const;
    PIntArray CreateXRLHist8bit(int32_t StartColumn, int32_t EndColumn) const;
    /* By depth (1, 8, 24 bits); nullptr for other depths. */
    PIntArray CreateYHistBrightness(const TRect &TheRect) const;
    PIntArray CreateXHistBrightness(const TRect &TheRect) const;
    PIntArray CreateYHistBlack(const TRect &TheRect, bool Thresholded) const;
    PIntArray CreateXHistBlack(const TRect &TheRect, bool Thresholded) const;
    int32_t CountBlackPixels(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) const;
    double CountBlackPixelsPercentage(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) const;

    /* Histogram tools on caller arrays of HistSize entries.  Arrays they
     * make (PicksAndValley, FrequenciesHist, OBuf) belong to the caller.
     * FreeHist frees an array made by the library and clears the pointer. */
    static void DerivateHist(PIntArray Hist, int32_t HistSize);
    static void SmoothHist(PIntArray Hist, int32_t HistSize, int32_t SmoothSize);
    static void SmoothHist(PInt64Array Hist, int32_t HistSize, int32_t SmoothSize);
    static void SmoothHistGaussian(PIntArray Hist, int32_t HistSize);
    static void SmoothHistGaussian(PInt64Array Hist, int32_t HistSize);
    static void SmoothHistoGaussian(THistoValues &Histo);
    static void FreeHist(PIntArray &Hist);
    static void SaveHist(const int32_t *Hist, int32_t HistSize, const std::string &FileName);
    static int32_t FindHistMedValue(const int32_t *Hist, int32_t HistSize);
    static int32_t FindHistMaxValue(const int32_t *Hist, int32_t HistSize);
    static int32_t FindHistMinValue(const int32_t *Hist, int32_t HistSize);
    static void RasterizeHist(PIntArray Hist, int32_t HistSize, int32_t Threshold, int32_t LoVal,
                              int32_t HiVal);
    static void FindHistPicksAndValley(const int32_t *Hist, int32_t HistSize, PIntArray &PicksAndValley,
                                       bool GlobalOnly);
    static void HistoFrequencies(const int32_t *Hist, int32_t HistSize, PIntArray &FrequenciesHist,
                                 int32_t &FrequenciesCount);
    static void QuantizeBiLevelHist(const int32_t *Hist, int32_t HistSize, PIntArray &OBuf, int32_t &OLen);

    /* Reduced copies, distance map and smear: new images owned by the
     * caller; the source is unchanged. */
    std::unique_ptr<TDIB> GetQuarterResolutionBlackDIB() const;
    std::unique_ptr<TDIB> GetSmallBlackDIB() const;
    /* nullptr when the reduced picture cannot be made. */
    std::unique_ptr<TDIB> GetScaleToGrayDIB(double Zoom, int32_t GrayLevels) const;
    /* Colore -1 means the black value. */
    std::unique_ptr<TDIB> Voronoi(int32_t MaxDist, int32_t Colore) const;
    /* nullptr for depths other than 1, 4, 8 and 24 bits. */
    std::unique_ptr<TDIB> Smear(int32_t SmearDist) const;
    std::unique_ptr<TDIB> Smear1Bit(int32_t SmearDist) const;
    std::unique_ptr<TDIB> Smear4Bit(int32_t SmearDist) const;
    std::unique_ptr<TDIB> Smear8Bit(int32_t SmearDist) const;
    std::unique_ptr<TDIB> Smear24Bit(int32_t SmearDist) const;

    /* Speckle: the Crimmins filter (8 bit only, Iterations rounds of 32
     * passes) and a generator of black specks (images of 3 x 3 or more). */
    void DespeckleCrimmins(int32_t Iterations);
    void AddSpeckle(int32_t Points, int32_t Connections, bool NoStrong);

    /* Drawing in pixel values.  Every write is clipped to the image;
     * ExecProcForPixelInLine hands every pixel of the line (without the end
     * (X1, Y1) of a sloped line) to LineProc, inside the image or not. */
    void DrawHorzLine1Bit(int32_t X1, int32_t Y1, int32_t X2, int32_t Value);
    void DrawHorzLine8Bit(int32_t X1, int32_t Y1, int32_t X2, int32_t Value);
    void DrawLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, uint32_t Color);
    void InvertLine(uint32_t X1, uint32_t Y1, uint32_t X2, uint32_t Y2);
    void ExecProcForPixelInLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TLineProc LineProc,
                                void *CustomData) const;
    /* Step in degrees. */
    void DrawEllipse(const TPoint &Center, int32_t XRay, int32_t YRay, double Step, uint32_t Color);
    /* Step in radians. */
    void FillEllipse(const TPoint &Center, int32_t XRay, int32_t YRay, double Step, uint32_t Color);
    void DrawRect(const TRect &ARect, uint32_t Color);
    void FillRect(const TRect &ARect, uint32_t Color);
    void InvertRect(const TRect &ARect);
    /* H: one 32-bit entry per row, V: one per column (global-memory blocks). */
    void DrawHisto(ANPR_HGLOBAL H, ANPR_HGLOBAL V);

    /* Bounds, line shift and shear. */
    int32_t FindBlackLeftPixel(int32_t Y) const;
    int32_t FindBlackRightPixel(int32_t Y) const;
    int32_t FindBlackTopLine() const;
    int32_t FindBlackBottomLine() const;
    TRect FindBoundBox(const TRect &TheRect, int32_t MaxNoiseH, int32_t MaxNoiseV) const;
    /* Shifts stored row Y by Delta pixels (positive: right), filling with the
     * pixel value ColorNewBackground. */
    void ShiftLine(int32_t Y, int32_t Delta, uint32_t ColorNewBackground);
    void Shear();

    /* Edge pixels, chain codes, outline. */
    int32_t CountEdgePixels(const TRect &Area) const;
    double CountEdgePixelsPercentage(const TRect &Area) const;
    void ChainCodesCount(int32_t &Rot0, int32_t &Rot45, int32_t &Rot90, int32_t &Rot135) const;
    void Outline();

    /* Thinning and thickening of 1-bit images.  The Thin* steps work on a
     * work image and a mark image of the same size (1 bit, black value 0). */
    void Thin();
    void Thick(int32_t Radius);
    static void ThinMarkFirst(const TDIB &Work, TDIB &Mark);
    static void ThinMarkSecond(const TDIB &Work, TDIB &Mark);
    static int32_t ThinDeleteMarked(TDIB &Work, const TDIB &Mark);

    /* Box means into Dest (same size and depth, made by the caller) over a
     * (2 max(1, (HSize + 1) div 2) + 1)-wide window; Dest may be this image
     * (the means are then read from a copy).  Background removal of an 8-bit
     * grey image. */
    void BoxMean8Bit(TDIB &Dest, int32_t HSize, int32_t VSize) const;
    void BoxMean24Bit(TDIB &Dest, int32_t HSize, int32_t VSize) const;
    void RemoveBackground();

    /* Wire removal, smoothing, ascent morphology and darkening. */
    void RemoveBlackWires();
    void RemoveWhiteWires();
    int32_t Smooth(int32_t MinStrongConnections, bool OnlyBlack);
    void DilateAscent();
    void ErodeAscent();
    std::unique_ptr<TDIB> Darkize() const;

    /* ---- Processing: tone measures, thresholds, LUTs, crops, borders, arithmetic ---- */
    /* Grey-level histograms.  Levels of 1-, 4- and 8-bit images with the
     * grey ramp are counted by pixel value, other palette images through the
     * blue of their colour table, 24-bit images by weighted grey; other
     * depths give empty histograms.  Only real pixels are counted, never the
     * padding at the end of a row. */
    void CalcHisto(THistoValues &Hist) const;
    void CalcHistoOnPixels(THistoValues &Hist) const;
    void CalcHistoOnPalette(THistoValues &Hist) const;
    void CalcHSLHisto(THistoValues &H, THistoValues &S, THistoValues &L) const;
    /* Counts of |centre - neighbour| over the interior pixels; Full needs 8
     * bits, Strong 8 or 24 bits. */
    void CalcDeltaHisto(TConnectionType ConnectionType, THistoValues &Hist) const;
    void CalcDeltaHistoFull(THistoValues &Hist) const;
    void CalcDeltaHistoStrong(THistoValues &Hist) const;

    /* Tone measures.  Undefined figures (a division by zero) are NaN. */
    double CalcBrightness() const;
    double CalcFocus() const;
    double CalcVariance() const;
    /* Population variance of the pixel values of a row (column) segment; the
     * ends are clamped to the image, the row (column) must exist. */
    double CalcRowVariance(int32_t Y, int32_t XStart, int32_t XEnd) const;
    double CalcColVariance(int32_t X, int32_t YStart, int32_t YEnd) const;
    double CalcContrast(TConnectionType ConnectionType, int32_t Delta, int32_t MinPixels) const;
    void CalcContrastAndBrightnessOnChecks(double &Brightness, double &Contrast) const;
    /* Integral images of an 8-bit image (of its values, of their squares) in
     * a 24-bit image: every sum modulo 2^24. */
    std::unique_ptr<TDIB> GetRunningSum() const;
    std::unique_ptr<TDIB> GetRunningSum2() const;

    /* Uniform-error threshold of an 8-bit image from its 2 x 2 blocks; 127
     * when it has none. */
    int32_t CalcUniErrThreshold() const;

    /* Two-level images.  Threshold: bytes above Value become HiVal, others
     * LoVal (images not 8 bits are made 8-bit grey first; 1 bit is left
     * alone); Convert1Bit then makes every non-zero byte a set bit of a
     * 1-bit image (entry 0 black). */
    void Threshold(uint8_t Value, bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);
    /* 24 bits: HiVal where any channel is above Value; other depths as
     * Threshold. */
    void ThresholdRGB(uint8_t Value, bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);
    /* Rewrites the colour table only: entries lighter than Value grey HiVal,
     * the others grey LoVal. */
    void ThresholdPalette(uint8_t Value, uint8_t LoVal, uint8_t HiVal);
    int32_t AutoThreshold(TThresholdMethod Method, bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);
    void DitherBayer(bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);

    /* Tone look-up tables and their application to the pixels. */
    void CalcStretchContrastLUT(int32_t MaxPixelToDelete, TGrayLut &Lut) const;
    void CalcEqualizeContrastLUT(TGrayLut &Lut) const;
    void CalcContrastLUT1(double Percentage, TGrayLut &Lut) const;
    void CalcContrastLUT2(double Percentage, TGrayLut &Lut) const;
    void CalcBrightnessLUT(double Percentage, TGrayLut &Lut) const;
    void CalcBrightnessLUTOnLUT(const TGrayLut &LUT, double Percentage, TGrayLut &Lut) const;
    /* Gamma must be above 0. */
    void CalcGammaLUT(double Gamma, TGrayLut &Lut) const;
    void StretchContrast(int32_t MaxPixelsToDelete);
    void EqualizeContrast();
    void ChangeContrast(double Percentage, bool PreserveGrays);
    void ChangeBrigthness(double Percentage);
    void ChangeGamma(double Gamma);
    /* Entry i of the colour table becomes grey Lut[i] (only the entries the
     * image has). */
    void ApplyLUTOnPalette(const TGrayLut &Lut);

    /* Moving content.  Shifts fill the uncovered pixels with the pixel value
     * ColorNewBackground. */
    void ShiftHorizontal(int32_t Delta, int32_t ColorNewBackground);
    void ShiftVertical(int32_t Delta, int32_t ColorNewBackground);
    /* Keeps the part of the image inside Area (negative Left or Top are
     * taken as 0); a reversed area or one reaching past the right or bottom
     * edge raises "Invalid crop area!". */
    void Crop(const TRect &Area);
    /* Paints BgColor outside the quadrilateral, then crops to its bounding
     * box (checked before any painting).  Corners may lie far outside the
     * image (the box's right and bottom edges must lie inside it); only the
     * image's rows and columns are walked, so far-off corners cost nothing. */
    void CropTrapezoid(const TPoint &TL, const TPoint &TR, const TPoint &BR, const TPoint &BL,
                       int32_t BgColor);
    /* Grows the image by Size (0 or more) on every side, the new pixels
     * Color. */
    void AddBorder(int32_t Size, int32_t Color);
    /* A copy of Rect: with BlankIfOutside the whole rectangle, its part
     * outside the image blank (bytes 255); otherwise the part inside the
     * image.  A reversed rectangle, or one with no part inside and no
     * blanking, raises "Invalid rect !". */
    std::unique_ptr<TDIB> GetSubImage(const TRect &Rect, bool BlankIfOutside) const;
    /* Pastes Source's pixel values as they are (no conversion between
     * depths or colour tables) with its top-left pixel at (X, Y), clipped
     * to this image. */
    void Merge(const TDIB &Source, int32_t X, int32_t Y);
    void MergeTransparent(const TDIB &Source, int32_t X, int32_t Y, int32_t Transparent);

    /* Border detection.  Counters of the pixels of a column (row) in a grey
     * range: 8-bit bytes, or the weighted grey of 24-bit pixels. */
    int32_t CountVGrayPixelInRange(int32_t X, int32_t Min, int32_t Max) const;
    int32_t CountHGrayPixelInRange(int32_t Y, int32_t Min, int32_t Max) const;
    int32_t CountVColorPixelInRange(int32_t X, int32_t Min, int32_t Max) const;
    int32_t CountHColorPixelInRange(int32_t Y, int32_t Min, int32_t Max) const;
    int32_t FindBorderLeft1Bit(double Percent, int32_t Color, int32_t MaxHoles) const;
    int32_t FindBorderRight1Bit(double Percent, int32_t Color, int32_t MaxHoles) const;
    int32_t FindBorderTop1Bit(double Percent, int32_t Color, int32_t MaxHoles) const;
    int32_t FindBorderBottom1Bit(double Percent, int32_t Color, int32_t MaxHoles) const;
    int32_t FindBorderLeft8Bit(double MaxNotBorderPercent, int32_t MinNotBorderColor,
                               int32_t MaxNotBorderColor, int32_t MaxHoles) const;
    int32_t FindBorderRight8Bit(double MaxNotBorderPercent, int32_t MinNotBorderColor,
                                int32_t MaxNotBorderColor, int32_t MaxHoles) const;
    int32_t FindBorderTop8Bit(double MaxNotBorderPercent, int32_t MinNotBorderColor,
                              int32_t MaxNotBorderColor, int32_t MaxHoles) const;
    int32_t FindBorderBottom8Bit(double MaxNotBorderPercent, int32_t MinNotBorderColor,
                                 int32_t MaxNotBorderColor, int32_t MaxHoles) const;
    int32_t FindBorderLeft24Bit(double Percent, int32_t MinColor, int32_t MaxColor, int32_t MaxHoles) const;
    int32_t FindBorderRight24Bit(double Percent, int32_t MinColor, int32_t MaxColor, int32_t MaxHoles) const;
    int32_t FindBorderTop24Bit(double Percent, int32_t MinColor, int32_t MaxColor, int32_t MaxHoles) const;
    int32_t FindBorderBottom24Bit(double Percent, int32_t MinColor, int32_t MaxColor, int32_t MaxHoles) const;
    TRect FindBorder1Bit(double Percent, int32_t Color, int32_t MaxHoles) const;
    TRect FindBorder8Bit(double MaxNotBorderPercent, int32_t MinNotBorderColor, int32_t MaxNotBorderColor,
                         int32_t MaxHoles) const;
    TRect FindBorder24Bit(double Percent, int32_t MinColor, int32_t MaxColor, int32_t MaxHoles) const;
    TRect FindBlackBorder(double MaxWhitePercent, int32_t MaxHoles) const;
    TRect FindWhiteBorder(double MaxBlackPercent, int32_t MaxHoles) const;
    TRect FindBlackBorderSoft() const;
    int32_t FindBorderChangeLeft(double MinDeltaPercent, double MaxBorderSize, bool DarkToLight) const;
    int32_t FindBorderChangeRight(double MinDeltaPercent, double MaxBorderSize, bool DarkToLight) const;
    int32_t FindBorderChangeTop(double MinDeltaPercent, double MaxBorderSize, bool DarkToLight) const;
    int32_t FindBorderChangeBottom(double MinDeltaPercent, double MaxBorderSize, bool DarkToLight) const;
    TRect FindBorderChange(double MinAllowedDelta, double MaxBorderSize, bool DarkToLight) const;
    int32_t FindLineBorderLeft(double MaxBorderSize, int32_t MinLinePercentage) const;
    int32_t FindLineBorderRight(double MaxBorderSize, int32_t MinLinePercentage) const;
    int32_t FindLineBorderTop(double MaxBorderSize, int32_t MinLinePercentage) const;
    int32_t FindLineBorderBottom(double MaxBorderSize, int32_t MinLinePercentage) const;

    /* Page analysis and clean-up.  AutoCrop crops to the inside of a black
     * frame; AutoSize crops the page to the allowed paper size (names such
     * as "A4 Letter", any case; empty: the content plus MinBorderSize
     * inches) closest by area around the content; CleanBorders fills the
     * bands outside Area with the background colour. */
    TRect AutoCrop(float MaxWhitePercent);
    void AutoSize(float BlackPercent, float MinBorderSize, const std::string &AllowedFormats,
                  float TolerancePercent);
    void CleanBorders(const TRect &Area);
    bool BorderIsBlack() const;
    int32_t GetBackGroundColor() const;
    int32_t GetForegroundColor() const;
    bool DetectInversion() const;
    bool AutoInvert();
    int32_t CountHSimilarPixels(int32_t X, int32_t Y) const;
    /* YIncrement must not be 0. */
    int32_t CountVSimilarPixels(int32_t X, int32_t Y, int32_t YIncrement) const;
    /* Black border paths of a 1-bit image: for every column x of Area,
     * Path[x] is the row where the black border reaching in from the top
     * (bottom) edge ends, white gaps of at most MaxNoise pixels (a negative
     * MaxNoise: that percentage of the black around the gap) being skipped.
     * Area must lie inside the image and Path hold Area.Right + 1 entries. */
    void GetBlackBorderPathTop(const TRect &Area, int32_t MaxNoise, std::vector<int32_t> &Path) const;
    void GetBlackBorderPathBottom(const TRect &Area, int32_t MaxNoise, std::vector<int32_t> &Path) const;

    /* Byte-wise arithmetic with an image of the same depth and size. */
    void AddOr(const TDIB &ADIB);
    void AddXor(const TDIB &ADIB);
    void AddAnd(const TDIB &ADIB);
    void AddMax(const TDIB &ADIB);
    void AddMin(const TDIB &ADIB);
    void AddSum(const TDIB &ADIB, int32_t Normalizer);
    void AddSub(const TDIB &ADIB, int32_t Normalizer);
    void AddAvg(const TDIB &ADIB, int32_t Normalizer);
    /* Normalizer must not be 0. */
    void AddMul(const TDIB &ADIB, int32_t Normalizer);
    void AddDiv(const TDIB &ADIB, int32_t Normalizer);
    void AddDiv2(const TDIB &ADIB, const TDIB &ADIB2);
    void AddMix(const TDIB &ADIB, int32_t DestPercentage, int32_t SourcePercentage);
    void AddConst(int32_t C);
    void MulConst(double C);
    void Invert();
    void InvertPaletteAnPixels();
    /* Blends Mark in at (X, Y) (clipped to this image); Mask, when given,
     * has at least Mark's size and its white pixels keep this image. */
    void Watermark(const TDIB &Mark, const TDIB *Mask, int32_t X, int32_t Y, double Opacity);

    /* Grey-level reduction (GrayLevels 2 or more), error-diffusion
     * dithering, and a histogram drawn as bars (level k in row k).  Both
     * dithers leave an 8-bit image of LoVal and HiVal only (1 bit with
     * Convert1Bit) whose share of HiVal follows the grey tone:
     * DitherErrorDiffusion in one pass around the middle of the picture's
     * range, DitherErrorDiffusion2 around its Otsu level in up to six passes
     * of a symmetric diffusion, each kept only while it lowers the summed
     * absolute error.  A picture of one row is thresholded without
     * diffusion. */
    void ReduceGrayLevels(int32_t GrayLevels);
    void DitherErrorDiffusion(bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);
    void DitherErrorDiffusion2(bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);
    void DrawHistoNormalized(const THistoValues &H);

    /* ---- Processing: filters, edges, colour planes, morphology, flips, scaling, rotation ---- */
    /* Neighbourhood filters.  The area filters answer a new image of the
     * window minimum, maximum, mid-range or box mean (windows clipped to the
     * image; 8, 24 and 32 bits per channel, palette images by index).  The
     * median filters work in place with the edges repeated outward: 8 bits
     * by rank (Bias moves the rank, at most HSize div 2 either way), 24 bits
     * by the vector median; other depths are left alone.  MajorityFilter
     * turns dark pixels white where at most half of the window is dark. */
    std::unique_ptr<TDIB> GetMinArea(int32_t w, int32_t h) const;
    std::unique_ptr<TDIB> GetMaxArea(int32_t w, int32_t h) const;
    std::unique_ptr<TDIB> GetMinMaxArea(int32_t w, int32_t h) const;
    std::unique_ptr<TDIB> GetMedArea(int32_t w, int32_t h) const;
    void MedianFilter(int32_t HSize, int32_t VSize, int32_t Bias);
    void MedianFilterSelective(int32_t HSize, int32_t VSize, int32_t Bias);
    void MedianFilter8bit(int32_t HSize, int32_t VSize, int32_t Bias);
    void MedianFilterSelective8bit(int32_t HSize, int32_t VSize, int32_t Bias);
    void MedianFilter24bit(int32_t HSize, int32_t VSize, int32_t Bias);
    void MajorityFilter(int32_t HSize, int32_t VSize);

    /* Linear filters, in place.  Convolve correlates an 8-bit image with
     * Matrix (Values[column][row], edges repeated) and stores
     * Round(sum / Divisor + Bias) limited to 0..255; Divisor must not be 0.
     * Radius (the standard deviation of GaussianBlur) must be at least 1. */
    void Convolve(const TKernel &Matrix, double Divisor, double Bias);
    void Demean(int32_t HSize, int32_t VSize);
    void MeanFilter(int32_t HSize, int32_t VSize);
    void MeanFilter8Bit(int32_t HSize, int32_t VSize);
    void MeanFilter24Bit(int32_t HSize, int32_t VSize);
    void HighPass(int32_t HSize, int32_t VSize, int32_t Normalizer);
    void HighPass8Bit(int32_t HSize, int32_t VSize, int32_t Normalizer);
    void GaussianHighPass(int32_t Radius, int32_t Normalizer);
    void Sharpen(int32_t HSize, int32_t VSize);
    void GaussianSharpen(int32_t Radius);
    void GaussianBlur(int32_t Radius);
    /* Least-squares polynomial smoothing of an 8-bit image along rows (W
     * samples) then columns (H samples): W and H 1..15, Exponent 0..14. */
    void PolyFilter(int32_t W, int32_t H, int32_t Exponent);

    /* Edge maps and difference measures.  Sobel needs an 8-bit image and
     * 8-bit targets of its size (Angle and Pseudo may be null). */
    void Sobel(TDIB &Magnitude, TDIB *Angle, TDIB *Pseudo) const;
    bool IsEdge(int32_t x, int32_t y) const;
    std::unique_ptr<TDIB> ExpandEdge(int32_t zero_expand, int32_t even_expand, int32_t expand_depth) const;
    std::unique_ptr<TDIB> Activity() const;
    void MyFilter();
    double GraySimilarity(const TDIB &Template) const;

    /* Colour planes of a 24-bit image as new 8-bit images, and the page
     * type of an image by its colours. */
    std::unique_ptr<TDIB> GetRedChannel() const;
    std::unique_ptr<TDIB> GetGreenChannel() const;
    std::unique_ptr<TDIB> GetBlueChannel() const;
    std::unique_ptr<TDIB> GetHue() const;
    std::unique_ptr<TDIB> GetHueByte() const;
    std::unique_ptr<TDIB> GetSaturation(int32_t XStep, int32_t YStep) const;
    TPageType GetPageType(double MinColorPercent) const;

    /* Colour dropping and tinting (24 bits; the palette at 8 bits where
     * stated). */
    void DropColoredInkChannel(bool R, bool G, bool B, uint8_t T);
    TRGBQuad DropColoredInk();
    void DropColors(double HueStart, double HueEnd, double SatStart, double SatEnd, double LumStart,
                    double LumEnd, double NewHue, double NewSat, double NewLum);
    void AddColor(const TRGBQuad &C);
    void SwapRedAndBlue();

    /* Bilevel morphology of 1-bit images, block reduction and centroid.
     * The neighbour readers answer the white value outside the image. */
    void RemoveSalt();
    void RemovePepper();
    int32_t RemoveSaltAndPepper(int32_t MinLowConnections);
    int32_t GetWest(int32_t x, int32_t y) const;
    int32_t GetEast(int32_t x, int32_t y) const;
    int32_t GetNorth(int32_t x, int32_t y) const;
    int32_t GetSouth(int32_t x, int32_t y) const;
    std::unique_ptr<TDIB> Erode() const;
    std::unique_ptr<TDIB> Dilate() const;
    std::unique_ptr<TDIB> ReduceDark(int32_t BlockWidth, int32_t BlockHeight) const;
    TPoint CalcCentroid() const;

    /* Flips, canvas size and scaling.  Resize keeps the picture at the
     * top-left and fills every new pixel (and new row byte) with FillByte;
     * sizes must be at least 1.  Scale: nearest neighbour, or box average
     * with Interpolate.  ScaleAndCenterTo clears Target (same depth) to
     * white and draws SourceRect (inside this image) into it, fitted and
     * centred. */
    void FlipVertical();
    void FlipHorizontal();
    void Resize(int32_t NewWidth, int32_t NewHeight, uint8_t FillByte);
    void Scale(int32_t NewWidth, int32_t NewHeight, bool Interpolate);
    void Resample(int32_t NewXResolution, int32_t NewYResolution, bool Interpolate);
    void ScaleAndCenterTo(const TRect &SourceRect, TDIB &Target) const;

    /* Rotations in place: quarter turns clockwise (90), half turns and
     * quarter turns counter-clockwise (270), and any angle in degrees
     * (clockwise on screen, nearest neighbour, BackgroundColor a pixel
     * value), the canvas grown to hold the whole picture with CanResize. */
    void Rotate90();
    void Rotate180();
    void Rotate270();
    void Rotate(double DegAngle, bool CanResize, int32_t BackgroundColor);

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
/* Kinds of failure of the numeric units, each an EDIBError with its
 * message: arithmetic (EMathError, of which EDivByZero is a division by
 * zero), an index or length out of range (ERangeError), a text that is not
 * a number (EConvertError) and a histogram that cannot be made
 * (EHistogramError). */
class ANPR_API EMathError : public EDIBError {
public:
    explicit EMathError(const std::string &message);
    ~EMathError() override;
};
class ANPR_API EDivByZero : public EMathError {
public:
    explicit EDivByZero(const std::string &message);
    ~EDivByZero() override;
};
class ANPR_API ERangeError : public EDIBError {
public:
    explicit ERangeError(const std::string &message);
    ~ERangeError() override;
};
class ANPR_API EConvertError : public EDIBError {
public:
    explicit EConvertError(const std::string &message);
    ~EConvertError() override;
};
class ANPR_API EHistogramError : public EDIBError {
public:
    explicit EHistogramError(const std::string &message);
    ~EHistogramError() override;
};

/* A complex number r + i x i.  Every function below is pure; comparisons
 * are exact.  Text uses '.' as decimal separator whatever the locale. */
struct Tcomplex {
    double r;
    double i;
};

ANPR_API Tcomplex MakeComplex(double re, double im);
ANPR_API Tcomplex PolarComplex(double modulus, double angle);
ANPR_API Tcomplex NullComplex();
ANPR_API double TakeRealPart(const Tcomplex &z);
ANPR_API double TakeImagePart(const Tcomplex &z);
ANPR_API bool ComplexEqual(const Tcomplex &a, const Tcomplex &b);
ANPR_API bool ComplexEqualZero(const Tcomplex &z);
ANPR_API bool ComplexEqualOne(const Tcomplex &z);
ANPR_API double ModuleComplex(const Tcomplex &z);
ANPR_API double ArgumentComplex(const Tcomplex &z);
ANPR_API Tcomplex ConjugeComplex(const Tcomplex &z);
ANPR_API Tcomplex NegativeComplex(const Tcomplex &z);
ANPR_API Tcomplex MulComplexParI(const Tcomplex &z);
ANPR_API Tcomplex MulComplexParNegI(const Tcomplex &z);
ANPR_API Tcomplex AddComplex(const Tcomplex &a, const Tcomplex &b);
ANPR_API Tcomplex SubComplex(const Tcomplex &a, const Tcomplex &b);
ANPR_API Tcomplex MulComplex(const Tcomplex &a, const Tcomplex &b);
/* EDivByZero for a zero divisor. */
ANPR_API Tcomplex DivComplex(const Tcomplex &a, const Tcomplex &b);
ANPR_API Tcomplex InversComplex(const Tcomplex &z);
/* Sum, negated sum, product of Count items (0, 0, 1 for none); the quotient
 * of the first by each further item (ERangeError for none). */
ANPR_API Tcomplex AddComplexArray(const Tcomplex *A, size_t Count);
ANPR_API Tcomplex SubComplexArray(const Tcomplex *A, size_t Count);
ANPR_API Tcomplex MulComplexArray(const Tcomplex *A, size_t Count);
ANPR_API Tcomplex DivComplexArray(const Tcomplex *A, size_t Count);
/* "3+4i", "-4i", "3", "0"; parts in general format with 15 digits. */
ANPR_API std::string ComplexToStr(const Tcomplex &z);
/* Reads what ComplexToStr writes (exponents allowed); EConvertError for a
 * part that is not a number. */
ANPR_API Tcomplex StrToComplex(const std::string &Text);
ANPR_API Tcomplex ComplexEXP(const Tcomplex &z);
/* EMathError for 0. */
ANPR_API Tcomplex ComplexLN(const Tcomplex &z);
ANPR_API Tcomplex ComplexSQRT(const Tcomplex &z);
ANPR_API Tcomplex ComplexSIN(const Tcomplex &z);
ANPR_API Tcomplex ComplexCOS(const Tcomplex &z);
ANPR_API Tcomplex ComplexTAN(const Tcomplex &z);
ANPR_API Tcomplex ComplexCOTAN(const Tcomplex &z);
ANPR_API Tcomplex ComplexSEC(const Tcomplex &z);
ANPR_API Tcomplex ComplexCOSEC(const Tcomplex &z);
ANPR_API Tcomplex ComplexSINH(const Tcomplex &z);
ANPR_API Tcomplex ComplexCOSH(const Tcomplex &z);
ANPR_API Tcomplex ComplexTANH(const Tcomplex &z);
ANPR_API Tcomplex ComplexCOTANH(const Tcomplex &z);
ANPR_API Tcomplex ComplexSECH(const Tcomplex &z);
ANPR_API Tcomplex ComplexCOSECH(const Tcomplex &z);
/* Inverse functions: principal values. */
ANPR_API Tcomplex ComplexARGSINH(const Tcomplex &z);
ANPR_API Tcomplex ComplexARGCOSH(const Tcomplex &z);
ANPR_API Tcomplex ComplexARGTANH(const Tcomplex &z);
ANPR_API Tcomplex ComplexARCSIN(const Tcomplex &z);
ANPR_API Tcomplex ComplexARCCOS(const Tcomplex &z);
ANPR_API Tcomplex ComplexARCTAN(const Tcomplex &z);

/* A table of texts, ColCount x RowCount cells addressed (column, row) from
 * 0; a matrix is shown in it with TMatrix::FillGridWithMatrix. */
class ANPR_API TStringGrid {
public:
    int32_t GetColCount() const { return FColCount; }
    int32_t GetRowCount() const { return FRowCount; }
    /* Resizing keeps the cells that stay inside; ERangeError below 0 or
     * past TMatrix::MaxItems cells. */
    void SetColCount(int32_t Value);
    void SetRowCount(int32_t Value);
    /* ERangeError outside the grid. */
    const std::string &GetCell(int32_t ACol, int32_t ARow) const;
    void SetCell(int32_t ACol, int32_t ARow, const std::string &Value);

private:
    void Resize(int32_t Cols, int32_t Rows);
    int32_t FColCount = 0;
    int32_t FRowCount = 0;
    std::vector<std::string> FCells;
};

/* A matrix of complex items addressed (x, y) = (column, row), both from 1.
 *
 * Sizes: counts are 0 or more and ColCount x RowCount is at most MaxItems;
 * other sizes raise ERangeError.  Items are kept in row-major order, which
 * RecreateMatrix keeps when it reshapes.  Reading outside the matrix gives
 * 0 and writing outside it does nothing; the structure edits check their
 * indexes (ERangeError) where a wrong one would move other items.
 *
 * Stream: 3, "MME", the words 0x2552 and 0x0101, ColCount and RowCount (32
 * bits each, little-endian), then the items row by row, each r then i as
 * doubles.  LoadFromStream checks the header, the counts and that the
 * stream holds every item before it changes the matrix. */
class ANPR_API TMatrix {
public:
    static constexpr int64_t MaxItems = int64_t(1) << 24;

    TMatrix(int32_t x, int32_t y);
    virtual ~TMatrix();
    TMatrix(const TMatrix &) = delete;
    TMatrix &operator=(const TMatrix &) = delete;

    int32_t ColCount() const { return Acol; }
    int32_t RowCount() const { return Arow; }
    /* 12 after LowTriangulation met fewer columns than rows; never cleared. */
    int32_t GetErrorLog() const { return ErrorLog; }
    /* Row or column exchanges of the last LowTriangulation, and their
     * parity. */
    int32_t GetReverseCount() const { return ReverseCount; }
    bool GetReverseBit() const { return ReverseBit; }
    /* With CheckPrecision on, setvalues stores real parts below 1e-20 in
     * magnitude as 0. */
    bool GetCheckPrecision() const { return FCheckPrecision; }
    void SetCheckPrecision(bool Value) { FCheckPrecision = Value; }

    Tcomplex getvalues(int32_t x, int32_t y) const;
    void setvalues(int32_t x, int32_t y, const Tcomplex &value);

    /* Structure */
    void AddZeroItem();
    void AddRow();
    void InsertRow(int32_t x);
    void DeleteRow(int32_t x);
    void AddCOl();
    void InsertCol(int32_t x);
    void DeleteCol(int32_t x);
    void RecreateMatrix(int32_t x, int32_t y);
    void Exchange(int32_t x, int32_t y, int32_t x2, int32_t y2);
    void ExchangeCols(int32_t x1, int32_t x2);
    void ExchangeRows(int32_t y1, int32_t y2);
    void Transposition();
    void FlipVertical();
    void FlipHorizontal();
    /* Columns x .. x1, rows y .. y1 into A (made when null, reshaped when of
     * another size); nothing when a corner lies past the matrix. */
    void TakeMatrixPart(int32_t x, int32_t y, int32_t x1, int32_t y1, std::unique_ptr<TMatrix> &A) const;
    void PlaceMatrixPart(const TMatrix &A, int32_t x, int32_t y);

    /* Fills: 0 zeros, 1 identity, 2 counts up, 3 counts down, 4 random real
     * parts, 5 random parts; others nothing. */
    void FillMatrix(int32_t mode);
    void FillMatrixWithValue(const Tcomplex &z);
    /* Count must equal ColCount x RowCount (ERangeError). */
    void FillMatrixFromArray(const Tcomplex *A, size_t Count);
    void FillMatrixFromArrayE(const double *A, size_t Count);
    void CopyFromMatrix(const TMatrix &z);
    void CopyRealFromMatrix(const TMatrix &z);
    void CopyImagineFromMatrix(const TMatrix &z);

    /* Arithmetic in place */
    void AddMatrix(const TMatrix &m);
    void SubMatrix(const TMatrix &m);
    void MulMatrixPerComplex(const Tcomplex &z);
    void DivMatrixPerComplex(const Tcomplex &z);
    void InvertSign();
    /* The inverse; EMathError for a matrix that is not square or is
     * singular (the matrix is then unchanged). */
    void InvertMatrix();
    void LowTriangulation();
    void HighTriangulation();
    void RotateMatrix(double Angle, int32_t mx, int32_t my);

    /* Values */
    Tcomplex GetDeterminant() const;
    Tcomplex GetFootStep() const;
    double Norma() const;
    /* The off-diagonal item of largest modulus among those larger than item
     * (1, 1), with its place; (0, 0) and x, y untouched when none is. */
    Tcomplex MaxModuleNonDiagonalItem(int32_t &x, int32_t &y) const;

    void FillGridWithMatrix(TStringGrid &Grid, int32_t x, int32_t y) const;
    void SaveToStream(TStream &AStream) const;
    void LoadFromStream(TStream &AStream);
    void SaveToFile(const std::string &Name) const;
    void LoadFromFile(const std::string &Name);

private:
    size_t slot(int32_t x, int32_t y) const;
    bool inside(int32_t x, int32_t y) const;
    void require_same_size(const TMatrix &m) const;
    void reshape_like(const TMatrix &z);

    int32_t Acol;
    int32_t Arow;
    std::vector<Tcomplex> AItems;
    int32_t ErrorLog;
    int32_t ReverseCount;
    bool ReverseBit;
    bool FCheckPrecision;
};

ANPR_API bool EqualSizeMatrix(const TMatrix &A, const TMatrix &B);
/* New matrices of the sum, difference (same sizes), product (A's column
 * count = B's row count) and item-wise scaling; the caller owns them. */
ANPR_API std::unique_ptr<TMatrix> AddMatrix(const TMatrix &A, const TMatrix &B);
ANPR_API std::unique_ptr<TMatrix> SubMatrix(const TMatrix &A, const TMatrix &B);
ANPR_API std::unique_ptr<TMatrix> MulMatrix(const TMatrix &A, const TMatrix &B);
ANPR_API std::unique_ptr<TMatrix> MulMatrixPerComplex(const TMatrix &A, const Tcomplex &z);
ANPR_API std::unique_ptr<TMatrix> DivMatrixPerComplex(const TMatrix &A, const Tcomplex &z);
/* The same into C, which is reshaped when its size differs (C may be A or
 * B). */
ANPR_API void AddMatrixEx(const TMatrix &A, const TMatrix &B, TMatrix &C);
ANPR_API void SubMatrixEx(const TMatrix &A, const TMatrix &B, TMatrix &C);
ANPR_API void MulMatrixEx(const TMatrix &A, const TMatrix &B, TMatrix &C);
/* A = L x W, L unit lower triangular, W upper triangular, no pivoting
 * (EDivByZero on a zero pivot). */
ANPR_API void DeterminateLW(const TMatrix &A, TMatrix &L, TMatrix &W);
/* Forward and backward substitution for one column vector: X must have
 * L's (W's) row count rows. */
ANPR_API void SolveMatrixL(const TMatrix &L, const TMatrix &B, TMatrix &X);
ANPR_API void SolveMatrixW(const TMatrix &W, const TMatrix &B, TMatrix &X);
/* B = the inverse of the square matrix A through DeterminateLW. */
ANPR_API void GaussInvert(const TMatrix &A, TMatrix &B);

/* Drawing surface of THistogram::Draw.  Colours are red + green x 256 +
 * blue x 65536. */
class ANPR_API TCanvas {
public:
    virtual ~TCanvas();
    virtual TRect GetClipRect() const = 0;
    virtual void SetPenColor(uint32_t Color) = 0;
    virtual void MoveTo(int32_t X, int32_t Y) = 0;
    virtual void LineTo(int32_t X, int32_t Y) = 0;
    virtual void SetBrushClear() = 0;
    virtual void SetFontColor(uint32_t Color) = 0;
    virtual void TextOut(int32_t X, int32_t Y, const std::string &Text) = 0;
    virtual int32_t TextWidth(const std::string &Text) = 0;
    virtual int32_t TextHeight(const std::string &Text) = 0;
};

typedef int32_t THistoArray[256];

/* Pixel counts of the 256 levels of an 8-bit image. */
class ANPR_API THistogram {
public:
    THistogram();
    virtual ~THistogram();
    void Clear();
    /* Integer overflow (EDIBError) past 2^31 - 1. */
    void Increment(uint8_t index);
    int32_t GetCount() const;
    THistoArray &Frequency() { return FHistogram; }
    const THistoArray &Frequency() const { return FHistogram; }
    /* EHistogramError unless 8 bits per pixel; the stored bytes are
     * counted, not their colours. */
    void Calculate(const TDIB &ADIB);
    /* The lowest level whose cumulative share reaches percentile %, 255 at
     * most (and for an empty histogram). */
    uint8_t GetPercentileLevel(double percentile) const;
    /* Minimum 255 and Maximum 0 when empty; Mean NaN for no pixel,
     * StandardDeviation (sample) NaN below 2; Skewness and Kurtosis (not
     * reduced by 3) 0 below 2 pixels, Skewness NaN for one level; Median the
     * lowest level reached by (N + 1) div 2 pixels. */
    void GetStatistics(int32_t &N, uint8_t &Minimum, uint8_t &Maximum, uint8_t &Mode, uint8_t &Median,
                       double &Mean, double &StandardDeviation, double &Skewness, double &Kurtosis) const;
    void Draw(TCanvas &Canvas) const;

private:
    THistoArray FHistogram;
};

/* Running least-squares line y = A x + B. */
class ANPR_API TLinearRegression {
public:
    TLinearRegression();
    virtual ~TLinearRegression();
    void ResetValues();
    void NextValue(double x, double y);
    int32_t Count() const { return FCount; }
    /* NaN for no sample; a vertical cloud (all x equal) gives infinite or
     * NaN values. */
    void GetLineCoefficients(double &A, double &B) const;
    /* NaN below 2 samples; 1 when the cloud is a point. */
    double CorrelationCoefficient() const;

private:
    int32_t FCount;
    double FSumX;
    double FSumXSquared;
    double FSumY;
    double FSumYSquared;
    double FSumXY;
};

/* Variance, third and fourth central moment of a profile block (8 bytes per
 * entry), the entries taken as weights of their positions; all 0 for a
 * profile without weight.  An unknown block raises EDIBError. */
ANPR_API void CalcolaMomentsProiezione(ANPR_HGLOBAL Handle, long double &Variance, long double &M3,
                                       long double &M4);
/* Best shift and length change of self's column profile (and row profile)
 * against the target's: OffsetX, ScaleX (OffsetY, ScaleY) minimise the
 * mean squared difference over shifts -Range .. Range and length changes
 * -ScaleRange .. ScaleRange (negative ranges: a tenth and a twentieth of
 * the shorter profile).  Answers the mean of the two best costs plus the
 * share, in percent, of each profile's weight left outside the overlap. */
ANPR_API double CalcolaOffsetProiezioni(ANPR_HGLOBAL TargetRows, ANPR_HGLOBAL TargetCols,
                                        ANPR_HGLOBAL SelfRows, ANPR_HGLOBAL SelfCols, int32_t &OffsetX,
                                        int32_t &OffsetY, int32_t &ScaleX, int32_t &ScaleY, int32_t RangeX,
                                        int32_t RangeY, int32_t ScaleRangeX, int32_t ScaleRangeY);

/* Rectangles, ends included. */
ANPR_API bool IsSameRect(const TRect &A, const TRect &B);
/* The column ranges (IsSameVerticalRect) or row ranges
 * (IsSameHorizontalRect) share a position; both for IsOverlappedRect. */
ANPR_API bool IsSameVerticalRect(const TRect &A, const TRect &B);
ANPR_API bool IsSameHorizontalRect(const TRect &A, const TRect &B);
ANPR_API bool IsOverlappedRect(const TRect &A, const TRect &B);
/* Shared pixels as a percentage of the smaller rectangle; 0 when they share
 * none or either is empty. */
ANPR_API double OverlappedRectPercent(const TRect &A, const TRect &B);
ANPR_API bool IsRectInside(const TRect &A, const TRect &B);
ANPR_API TRect MergeRect(const TRect &A, const TRect &B);

/* ---- Routines of the analysis units ---- */

/* ---- Routines of the processing units ---- */
/* Threshold levels chosen from a grey-level histogram (the histogram is not
 * changed).  An empty histogram gives 127 (Otsu 128). */
ANPR_API int32_t CalcOtsuThreshold(const THistoValues &Hist);
ANPR_API int32_t CalcLloydThreshold(const THistoValues &Hist);
ANPR_API int32_t CalcRidCalThreshold(const THistoValues &Hist);
ANPR_API int32_t CalcMinMaxThreshold(const THistoValues &Hist);
/* The class means are written through the pointers that are not null. */
ANPR_API int32_t CalcFBCThreshold(const THistoValues &Hist, uint8_t *LowMean, uint8_t *HighMean);
/* Mean plus K standard deviations, truncated; not limited to 0..255. */
ANPR_API int32_t CalcSigmaThreshold(const THistoValues &Hist, double K);

/* Black pixels per 100 pixels of a line through a small 1-bit glyph: the
 * middle row, the rising diagonal, the falling diagonal. */
ANPR_API double IsMinus(const TDIB &Image);
ANPR_API double IsSlash(const TDIB &Image);
ANPR_API double IsBackSlash(const TDIB &Image);

#endif /* ANPR_DIB_H */
