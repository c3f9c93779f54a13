// TDIB: copies between images and images of a paper size.
//
// Operations
//   Copies         Copy, Duplicate, DuplicateEmpty
//   Paper          New (paper name)
//
// Notes
//   1. Copy and Duplicate write a plain block (40-byte header, the full
//      colour table, the rows right behind it) assembled from the source's
//      header, table and rows, so a source whose pixels sit behind a gap is
//      copied correctly.  The target then derives every field from the copied
//      header: after a copy between images of equal block size but different
//      shape or depth, its accessors and row table describe what it now
//      holds.
//   2. Duplicate keeps a 15-bit designation that the header (16 bits, as New
//      writes it) cannot carry.
//   3. The size of a paper image is rounded to nearest, halves to even, from
//      the product of the resolution and the paper size.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "dib/dib_internal.h"

using namespace anpr::dib;

namespace {

// The plain block of an image: header (biSize 40), table, rows.
std::vector<uint8_t> plain_copy(const TDIB &src) {
    const uint32_t table = 4u * uint32_t(src.Colors());
    const size_t rows = size_t(src.GetHeight()) * src.BytesPerLine();
    std::vector<uint8_t> b(info_header_size + table + rows);
    if (b.size() < info_header_size) raise(msg_overflow);
    std::memcpy(b.data(), src.Header(), info_header_size);
    reinterpret_cast<TBitmapInfoHeader *>(b.data())->biSize = info_header_size;
    if (table) std::memcpy(b.data() + info_header_size, src.Palette(), table);
    std::memcpy(b.data() + info_header_size + table, src.Bits(), rows);
    return b;
}

bool holds_image(const TDIB &image) {
    return image.Header() && image.Bits() && image.DibInfoPointer();
}

}  // namespace

void TDIB::Copy(const TDIB &Source) {
    if (&Source == this) return;
    if (!holds_image(Source) || !holds_image(*this)) raise(msg_no_image);
    if (Source.FMemorySize != FMemorySize) raise(msg_copy_size);
    std::vector<uint8_t> b = plain_copy(Source);
    if (b.size() != FMemorySize || FAvailable < b.size()) raise(msg_copy_size);
    std::memcpy(FPointer, b.data(), b.size());
    FFileHeader.bfOffBits = 0;  // the pixels now follow the table
    UpdateInfo();
    AllocateLinesOffset();
    if (Source.FPixelFormat == pf15bit && FPixelFormat == pf16bit) {
        FPixelFormat = pf15bit;
        BindAccessors(15);
    }
}

std::unique_ptr<TDIB> TDIB::Duplicate() const {
    if (!holds_image(*this)) raise(msg_no_image);
    auto made = std::make_unique<TDIB>();
    made->New(int32_t(GetWidth()), int32_t(GetHeight()), FPixelFormat, GetXResolution(), GetYResolution());
    if (made->FMemorySize != FMemorySize) raise(msg_duplicate);
    made->Copy(*this);
    return made;
}

std::unique_ptr<TDIB> TDIB::DuplicateEmpty(int32_t FillColor) const {
    if (!holds_image(*this)) raise(msg_no_image);
    auto made = std::make_unique<TDIB>();
    made->New(int32_t(GetWidth()), int32_t(GetHeight()), FPixelFormat, GetXResolution(), GetYResolution());
    if (made->FMemorySize != FMemorySize) raise(msg_duplicate);
    made->FillAll(uint8_t(FillColor));
    return made;
}

void TDIB::New(const std::string &PaperName, TPixelFormat APixelFormat, int32_t Resolution) {
    double width = 0, height = 0;
    if (!PaperNameToSize(PaperName, width, height)) raise(msg_invalid_paper);
    long double w = std::rint(static_cast<long double>(Resolution) * width);
    long double h = std::rint(static_cast<long double>(Resolution) * height);
    const long double most = std::numeric_limits<int32_t>::max();
    if (w > most || h > most) raise(msg_too_large);
    New(int32_t(w), int32_t(h), APixelFormat, Resolution, Resolution);
}
