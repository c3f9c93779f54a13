// TDIB: the block, its header and the object's life cycle.
//
// Operations
//   Life cycle     TDIB (Create), ~TDIB (Destroy), Deallocate, TakeOver
//   Locking        Lock, Unlock, FullUnlock, ReallocateBlock
//   Header         UpdateInfo, DeriveFields, AllocateLinesOffset,
//                  BindAccessors
//   Blocks         New (size), New (copy), SetHandle, GetHandle,
//                  InitFromFilePointer, InitFromDIBPointer
//   Properties     GetWidth, GetHeight, GetBitCount, GetPlanes,
//                  Get/SetXResolution, Get/SetYResolution
//   Unit routines  CalcDIBSize, IntegerPower, MaxPixels, SetMaxPixels
//
// Notes
//   1. Every block the object installs is validated before its fields are
//      derived: header size at least 40 and within the block, a bit count of
//      the container, positive width and height, no compression, a picture
//      within MaxPixels and a block large enough for its colour table and
//      rows.  A block from outside (a client's handle, viewed memory) can
//      therefore never make an accessor read past its end.
//   2. Blocks the library makes are always plain: a 40-byte header, the full
//      colour table and the rows right behind it.  Only viewed BMP file
//      images may keep a gap before the pixels (the file's bfOffBits).
//   3. The object's lock count may go below zero when Unlock is called too
//      often; the block itself is only unlocked on the step from 1 to 0.
//   4. The object has no platform handle for viewed memory: GetHandle then
//      answers 0.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "dib/dib_internal.h"
#include "platform/global_memory.h"

namespace gm = anpr::platform;
using namespace anpr::dib;

namespace anpr::dib {

// Every failure in this library leaves through here as an EDIBError carrying the given message, so
// callers catch one exception type.
void raise(const char *message) {
    throw EDIBError(message);
}

// pf15bit and pf16bit both map to 16 because a 15-bit pixel is stored in a 16-bit container. Any
// other format, pfCustom included, gives 0, which New and CalcDIBSize treat as a refusal.
uint32_t bits_of_format(TPixelFormat format) {
    switch (format) {
        case pf1bit:
            return 1;
        case pf4bit:
            return 4;
        case pf8bit:
            return 8;
        case pf15bit:
        case pf16bit:
            return 16;
        case pf24bit:
            return 24;
        case pf32bit:
            return 32;
        default:
            return 0;
    }
}

// Maps a header's bit count back to a format; counts outside the listed ones become pfCustom.
TPixelFormat format_of_bits(uint32_t bit_count) {
    switch (bit_count) {
        case 1:
            return pf1bit;
        case 4:
            return pf4bit;
        case 8:
            return pf8bit;
        case 15:
            return pf15bit;
        case 16:
            return pf16bit;
        case 24:
            return pf24bit;
        case 32:
            return pf32bit;
        default:
            return pfCustom;
    }
}

// Multiplies in 64 bits and checks after every step, so the result is refused as soon as it leaves
// the int32 range. Each partial product stays within 2^31 × 2^31, so the int64 itself cannot
// overflow. For example, (2, 31) raises, while (-2, 31) = -2^31 fits. An exponent of 0 or less
// returns 1.
int32_t IntegerPower(int32_t base, int32_t exponent) {
    int64_t r = 1;
    for (int32_t i = 0; i < exponent; ++i) {
        r *= base;
        if (r > std::numeric_limits<int32_t>::max() || r < std::numeric_limits<int32_t>::min())
            raise(msg_overflow);
    }
    return static_cast<int32_t>(r);
}

namespace {
// 2^28 pixels: 16384 x 16384, a gigabyte at 32 bits.
constexpr uint64_t default_max_pixels = uint64_t(1) << 28;
// One limit shared by every TDIB and every codec. It is atomic so that a setter and readers on
// other threads do not race.
std::atomic<uint64_t> max_pixels{default_max_pixels};
}  // namespace

}  // namespace anpr::dib

EDIBError::EDIBError(const std::string &message) : std::runtime_error(message) {}
EDIBError::~EDIBError() = default;

uint64_t TDIB::MaxPixels() {
    return max_pixels.load();
}
// A count of 0 restores the default of 2^28 pixels; it does not forbid every image.
void TDIB::SetMaxPixels(uint64_t Count) {
    max_pixels.store(Count ? Count : default_max_pixels);
}

// The total is the rows, the 40-byte header and the full colour table, summed in 64 bits. A size
// beyond uint32 therefore returns false instead of wrapping. On false the three outputs are left
// untouched.
bool CalcDIBSize(int32_t AWidth, int32_t AHeight, TPixelFormat APixelFormat, uint32_t &TotalSize,
                 uint32_t &UsedBytesPerLine, uint32_t &BytesPerLine) {
    uint32_t bits = bits_of_format(APixelFormat);
    if (bits == 0 || AWidth < 1 || AHeight < 1) return false;
    uint64_t stride = row_stride(uint64_t(AWidth), bits);
    uint64_t total = uint64_t(AHeight) * stride + info_header_size + 4u * uint64_t(colors_of_bits(bits));
    if (total > std::numeric_limits<uint32_t>::max()) return false;
    TotalSize = static_cast<uint32_t>(total);
    UsedBytesPerLine = static_cast<uint32_t>(used_row_bytes(uint64_t(AWidth), bits));
    BytesPerLine = static_cast<uint32_t>(stride);
    return true;
}

// Starts empty. FFreeMemory is true, so any block the object allocates later is also freed by it.
TDIB::TDIB()
    : FLinesBits(nullptr),
      FHandle(nullptr),
      FPointer(nullptr),
      FAvailable(0),
      FFreeMemory(true),
      FMemorySize(0),
      FPixelFormat(pf8bit),
      FLockCount(0),
      FFileHeader{},
      FInfoHeader(nullptr),
      FPalette(nullptr),
      FBits(nullptr),
      FColors(0),
      FColorsUsed(0),
      FBytesPerLine(0),
      FUsedBytesPerLine(0),
      FSetPixelValue(nullptr),
      FGetPixelValue(nullptr) {}

TDIB::~TDIB() {
    Deallocate();
}

// The platform block is locked only when the count is at or below 0 and a handle exists. The count
// is then reset to 0, so a count driven negative by extra Unlocks restarts at 1. Viewed memory has
// no handle, so Lock only counts and returns the pointer already set.
uint8_t *TDIB::Lock() {
    if (FLockCount <= 0 && FHandle) {
        void *p = gm::gmem_lock(FHandle);
        if (!p) raise(msg_invalid_handle);
        FPointer = static_cast<uint8_t *>(p);
        FAvailable = gm::gmem_size(FHandle);
        FLockCount = 0;
    }
    ++FLockCount;
    return FPointer;
}

// Only the step from 1 to 0 releases the platform lock. The pointer is cleared because the block
// may move once it is unlocked.
void TDIB::Unlock() {
    if (FLockCount == 1 && FHandle) {
        gm::gmem_unlock(FHandle);
        FPointer = nullptr;
        FAvailable = 0;
    }
    --FLockCount;
}

// Viewed memory has no platform lock to drop, so nothing happens there.
void TDIB::FullUnlock() {
    if (!FHandle) return;
    while (FLockCount > 0) Unlock();
}

// The line table goes first because it points into the block. The lock is dropped before the free.
// With FFreeMemory false the handle belongs to the caller and is only forgotten. The file header
// is reset so that a stale bfOffBits cannot shift the pixels of the next block.
void TDIB::Deallocate() {
    delete[] FLinesBits;
    FLinesBits = nullptr;
    FullUnlock();
    // A block someone else still holds locked goes with their last unlock.
    if (FHandle && FFreeMemory) gm::gmem_free_when_unlocked(FHandle);
    if (FHandle) {
        FPointer = nullptr;
        FAvailable = 0;
    }
    FHandle = nullptr;
    FLockCount = 0;
    FInfoHeader = nullptr;
    FPalette = nullptr;
    FBits = nullptr;
    FColors = 0;
    FColorsUsed = 0;
    FBytesPerLine = 0;
    FUsedBytesPerLine = 0;
    FMemorySize = 0;
    FFileHeader = TBitmapFileHeader{};
}

// Moves the whole state of Source, including its lock count and accessors, but keeps this object's
// own FFreeMemory. Source's handle, pointer and count are cleared before its Deallocate runs, so
// that call neither unlocks nor frees the block that was moved.
void TDIB::TakeOver(TDIB &Source) {
    if (&Source == this) return;
    bool keep_free = FFreeMemory;
    Deallocate();
    FLinesBits = Source.FLinesBits;
    FHandle = Source.FHandle;
    FPointer = Source.FPointer;
    FAvailable = Source.FAvailable;
    FFreeMemory = keep_free;
    FMemorySize = Source.FMemorySize;
    FPixelFormat = Source.FPixelFormat;
    FLockCount = Source.FLockCount;
    FFileHeader = Source.FFileHeader;
    FInfoHeader = Source.FInfoHeader;
    FPalette = Source.FPalette;
    FBits = Source.FBits;
    FColors = Source.FColors;
    FColorsUsed = Source.FColorsUsed;
    FBytesPerLine = Source.FBytesPerLine;
    FUsedBytesPerLine = Source.FUsedBytesPerLine;
    FSetPixelValue = Source.FSetPixelValue;
    FGetPixelValue = Source.FGetPixelValue;
    // Leave Source empty without touching the block it no longer holds.
    Source.FLinesBits = nullptr;
    Source.FHandle = nullptr;
    Source.FPointer = nullptr;
    Source.FLockCount = 0;
    Source.Deallocate();
}

// Chooses the member-function pointers used by the generic pixel accessors. A count not listed
// leaves the previous pointers in place.
void TDIB::BindAccessors(int32_t BitCount) {
    switch (BitCount) {
        case 1:
            FGetPixelValue = &TDIB::GetPixelValue1Bit;
            FSetPixelValue = &TDIB::SetPixelValue1Bit;
            break;
        case 4:
            FGetPixelValue = &TDIB::GetPixelValue4Bit;
            FSetPixelValue = &TDIB::SetPixelValue4Bit;
            break;
        case 8:
            FGetPixelValue = &TDIB::GetPixelValue8Bit;
            FSetPixelValue = &TDIB::SetPixelValue8Bit;
            break;
        case 15:
            FGetPixelValue = &TDIB::GetPixelValue15Bit;
            FSetPixelValue = &TDIB::SetPixelValue15Bit;
            break;
        case 16:
            FGetPixelValue = &TDIB::GetPixelValue16Bit;
            FSetPixelValue = &TDIB::SetPixelValue16Bit;
            break;
        case 24:
            FGetPixelValue = &TDIB::GetPixelValue24Bit;
            FSetPixelValue = &TDIB::SetPixelValue24Bit;
            break;
        case 32:
            FGetPixelValue = &TDIB::GetPixelValue32Bit;
            FSetPixelValue = &TDIB::SetPixelValue32Bit;
            break;
        default:
            break;
    }
}

// Validates the block at FPointer against Available bytes before any field is set. A failure
// therefore raises without leaving half-derived fields. The header size is copied out with memcpy
// because the block may sit at any address.
void TDIB::DeriveFields(size_t Available) {
    if (!FPointer) raise(msg_no_image);
    uint32_t header_size = 0;
    if (Available < sizeof(header_size)) raise(msg_header_size);
    std::memcpy(&header_size, FPointer, sizeof(header_size));
    if (header_size < info_header_size) raise(msg_header_size);
    if (header_size > Available) raise(msg_invalid_block);
    const auto *h = reinterpret_cast<const TBitmapInfoHeader *>(FPointer);
    uint32_t bits = h->biBitCount;
    if (!is_container_depth(bits)) raise(msg_bit_depth);
    if (h->biWidth < 1 || h->biHeight < 1 || h->biCompression != 0) raise(msg_invalid_block);
    uint64_t width = uint64_t(h->biWidth), height = uint64_t(h->biHeight);
    if (checked_mul(width, height) > MaxPixels()) raise(msg_too_large);
    int32_t colors = colors_of_bits(bits);
    uint64_t stride = row_stride(width, bits);
    uint64_t pixels_at = uint64_t(header_size) + 4u * uint64_t(colors);
    // A file offset is only honoured when it lies beyond the plain layout (54 + 4 × colours). For
    // an 8-bit image that is 1078, so an offset of 1100 puts the pixels at 1100 minus the file
    // header size into the block. Smaller offsets are ignored.
    if (FFileHeader.bfOffBits != 0 && FFileHeader.bfOffBits > 54u + 4u * uint32_t(colors)) {
        pixels_at = uint64_t(FFileHeader.bfOffBits) - file_header_size;
    }
    uint64_t rows = checked_mul(height, stride);
    // The header, the table, any gap and all the rows must lie inside the block.
    if (checked_add(pixels_at, rows) > Available) raise(msg_invalid_block);
    // FMemorySize is the size of the plain layout, not of the block, so a gap does not count.
    uint64_t memory = info_header_size + 4u * uint64_t(colors) + rows;
    if (memory > std::numeric_limits<uint32_t>::max()) raise(msg_too_large);

    FInfoHeader = reinterpret_cast<TBitmapInfoHeader *>(FPointer);
    FColors = colors;
    const uint32_t clr_used = h->biClrUsed;  // a copy: the header may sit at an odd address
    // Clamped so that a huge biClrUsed cannot turn negative as an int32.
    FColorsUsed = static_cast<int32_t>(std::min<uint32_t>(clr_used, std::numeric_limits<int32_t>::max()));
    FBytesPerLine = static_cast<uint32_t>(stride);
    FUsedBytesPerLine = static_cast<uint32_t>(used_row_bytes(width, bits));
    FPalette = reinterpret_cast<TRGBQuad *>(FPointer + header_size);
    FBits = FPointer + pixels_at;
    BindAccessors(int32_t(bits));
    FPixelFormat = format_of_bits(bits);
    FMemorySize = static_cast<uint32_t>(memory);
}

// Re-derives every field from the current pointer and returns the plain-layout size.
uint32_t TDIB::UpdateInfo() {
    DeriveFields(FAvailable);
    return FMemorySize;
}

// DIB rows are stored bottom-up, so entry y points at stored row height-1-y. With a height of 3,
// entry 0 is FBits + 2 × stride, and LineBits()[0] is the top row.
void TDIB::AllocateLinesOffset() {
    delete[] FLinesBits;
    FLinesBits = nullptr;
    if (!FInfoHeader || !FBits) return;
    int32_t height = FInfoHeader->biHeight;
    if (height < 1) return;
    FLinesBits = new uint8_t *[size_t(height)];
    for (int32_t y = 0; y < height; ++y) {
        FLinesBits[y] = FBits + uint64_t(height - 1 - y) * FBytesPerLine;
    }
}

// Deallocate runs first, so any raise below leaves an empty object.
void TDIB::New(int32_t AWidth, int32_t AHeight, TPixelFormat APixelFormat, int32_t XRes, int32_t YRes) {
    Deallocate();
    uint32_t bits = bits_of_format(APixelFormat);
    if (bits == 0) raise(msg_bit_depth);
    if (AWidth < 1 || AHeight < 1) raise(msg_invalid_block);
    if (checked_mul(uint64_t(AWidth), uint64_t(AHeight)) > MaxPixels()) raise(msg_too_large);
    uint32_t total = 0, used = 0, stride = 0;
    if (!CalcDIBSize(AWidth, AHeight, APixelFormat, total, used, stride)) raise(msg_too_large);
    int32_t colors = colors_of_bits(bits);

    // Zero-filled memory gives black pixels and a zero table, so for 2 colours only entry 1 needs
    // setting to white.
    ANPR_HGLOBAL block = gm::gmem_alloc(gm::gmem_moveable | gm::gmem_zeroinit, total);
    if (!block) raise(msg_out_of_memory);
    FHandle = block;
    // The count is left at 1: the block stays locked while the object holds it.
    Lock();
    FMemorySize = total;
    FFileHeader.bfType = bmp_signature;
    FFileHeader.bfSize = total;
    // The plain layout's offset, so DeriveFields never sees a gap in a block made here.
    FFileHeader.bfOffBits = 4u * uint32_t(colors) + 54u;

    auto *h = reinterpret_cast<TBitmapInfoHeader *>(FPointer);
    h->biSize = info_header_size;
    h->biWidth = AWidth;
    h->biHeight = AHeight;
    h->biPlanes = 1;
    h->biBitCount = static_cast<uint16_t>(bits);
    h->biCompression = 0;
    h->biSizeImage = uint32_t(AHeight) * stride;
    h->biXPelsPerMeter = dpi_to_ppm(XRes);
    h->biYPelsPerMeter = dpi_to_ppm(YRes);
    h->biClrUsed = uint32_t(colors);
    h->biClrImportant = uint32_t(colors);

    auto *palette = reinterpret_cast<TRGBQuad *>(FPointer + info_header_size);
    if (colors == 2) {
        palette[1] = TRGBQuad{255, 255, 255, 0};
    } else if (colors > 2) {
        // A grey ramp in steps of 256 / colours. At 16 colours the entries are 0, 16, ..., 240; at
        // 256 colours entry i is i. The largest value is 256 - 256/colours, so the cast to uint8_t
        // never wraps.
        for (int32_t i = 0; i < colors; ++i) {
            auto v = static_cast<uint8_t>(std::rint(256.0L / colors * i));
            palette[i] = TRGBQuad{v, v, v, 0};
        }
    }
    // Validates the header just written and binds the accessors from its bit count.
    UpdateInfo();
    // pf15bit writes a 16-bit header but keeps its own format and accessors.
    if (APixelFormat == pf15bit) {
        FPixelFormat = pf15bit;
        BindAccessors(15);
    }
    AllocateLinesOffset();
}

// Copies the whole source block, so the object owns an independent image. The source is unlocked
// on both the success and the failure path.
void TDIB::New(ANPR_HGLOBAL CopyFromHandle) {
    size_t size = gm::gmem_size(CopyFromHandle);
    void *src = gm::gmem_lock(CopyFromHandle);
    if (!src) raise(msg_invalid_handle);
    ANPR_HGLOBAL block = gm::gmem_alloc(gm::gmem_moveable | gm::gmem_zeroinit, size);
    if (!block) {
        gm::gmem_unlock(CopyFromHandle);
        raise(msg_out_of_memory);
    }
    void *dst = gm::gmem_lock(block);
    std::memcpy(dst, src, size);
    gm::gmem_unlock(block);
    gm::gmem_unlock(CopyFromHandle);
    bool keep_free = FFreeMemory;
    try {
        // On failure, Deallocate frees the copy and the caller's earlier FFreeMemory is restored.
        // On success the object owns the copy, so it must free it.
        FFreeMemory = true;  // a copy that fails validation must not leak
        SetHandle(block);
    } catch (...) {
        Deallocate();
        FFreeMemory = keep_free;
        throw;
    }
    FFreeMemory = true;
}

// The handle is adopted as it is. Whether it is freed later follows FFreeMemory at that time, and
// a null handle leaves the object empty.
void TDIB::SetHandle(ANPR_HGLOBAL AHandle) {
    Deallocate();
    FHandle = AHandle;
    if (!AHandle) return;
    Lock();
    // A provisional block size; UpdateInfo replaces it with the plain-layout size.
    FMemorySize = static_cast<uint32_t>(std::min<size_t>(FAvailable, std::numeric_limits<uint32_t>::max()));
    UpdateInfo();
    AllocateLinesOffset();
}

ANPR_HGLOBAL TDIB::GetHandle() const {
    return FHandle;
}

// Views the caller's memory without copying, so the buffer must outlive the object. The file
// header is kept so that its bfOffBits can move the pixel start.
void TDIB::InitFromFilePointer(const void *FilePointer, size_t Size) {
    Deallocate();
    if (!FilePointer || Size < file_header_size) raise(msg_invalid_bitmap);
    std::memcpy(&FFileHeader, FilePointer, file_header_size);
    FPointer = const_cast<uint8_t *>(static_cast<const uint8_t *>(FilePointer)) + file_header_size;
    FAvailable = Size - file_header_size;
    try {
        UpdateInfo();
    } catch (...) {
        // Deallocate clears the pointer only for handles, so viewed memory is cleared by hand
        // here.
        Deallocate();
        FPointer = nullptr;
        FAvailable = 0;
        throw;
    }
    AllocateLinesOffset();
}

// There is no file header here: Deallocate zeroed it, so the pixels follow the colour table
// directly.
void TDIB::InitFromDIBPointer(const void *DIBPointer, size_t Size) {
    Deallocate();
    if (!DIBPointer) raise(msg_invalid_block);
    FPointer = const_cast<uint8_t *>(static_cast<const uint8_t *>(DIBPointer));
    FAvailable = Size;
    try {
        UpdateInfo();
    } catch (...) {
        Deallocate();
        FPointer = nullptr;
        FAvailable = 0;
        throw;
    }
    AllocateLinesOffset();
}

// Resizes the locked block in place. Only FInfoHeader is rebound. The line table stays null, so
// RequireImage raises until the caller re-derives the fields and rebuilds the lines.
void TDIB::ReallocateBlock(size_t NewSize) {
    if (!FHandle) raise(msg_no_image);
    delete[] FLinesBits;
    FLinesBits = nullptr;
    FullUnlock();
    FLockCount = 0;
    bool ok = gm::gmem_realloc(FHandle, NewSize, gm::gmem_moveable | gm::gmem_zeroinit) != nullptr;
    // Relocked even when the reallocation fails, so the object keeps a valid pointer to its old
    // block.
    Lock();
    if (!ok) raise(msg_out_of_memory);
    FInfoHeader = reinterpret_cast<TBitmapInfoHeader *>(FPointer);
}

// The generic pixel accessors need the header, a bound getter and the line table.
void TDIB::RequireImage() const {
    if (!FInfoHeader || !FGetPixelValue || !FLinesBits) raise(msg_no_image);
}

void TDIB::RequirePixel(int32_t X, int32_t Y) const {
    RequireImage();
    if (X < 0 || Y < 0 || X >= FInfoHeader->biWidth || Y >= FInfoHeader->biHeight) raise(msg_out_of_range);
}

// Checks against the full table size of the depth, not against biClrUsed.
void TDIB::RequireColorTable(int32_t AIndex) const {
    RequireImage();
    if (AIndex < 0 || AIndex >= FColors) raise(msg_out_of_range);
}

// The property getters answer 0 on an empty object instead of raising.
uint32_t TDIB::GetWidth() const {
    return FInfoHeader ? uint32_t(FInfoHeader->biWidth) : 0;
}
uint32_t TDIB::GetHeight() const {
    return FInfoHeader ? uint32_t(FInfoHeader->biHeight) : 0;
}
int32_t TDIB::GetBitCount() const {
    return FInfoHeader ? FInfoHeader->biBitCount : 0;
}
int32_t TDIB::GetPlanes() const {
    return FInfoHeader ? FInfoHeader->biPlanes : 0;
}

int32_t TDIB::GetXResolution() const {
    return FInfoHeader ? ppm_to_dpi(FInfoHeader->biXPelsPerMeter) : 0;
}
int32_t TDIB::GetYResolution() const {
    return FInfoHeader ? ppm_to_dpi(FInfoHeader->biYPelsPerMeter) : 0;
}
// Unlike the getters, the setters raise on an empty object.
void TDIB::SetXResolution(int32_t Dpi) {
    RequireImage();
    FInfoHeader->biXPelsPerMeter = dpi_to_ppm(Dpi);
}
void TDIB::SetYResolution(int32_t Dpi) {
    RequireImage();
    FInfoHeader->biYPelsPerMeter = dpi_to_ppm(Dpi);
}
