// Byte streams of the image library: the abstract stream, a memory stream
// (growable, or a read-only view) and a file stream.
//
// Operations
//   TStream        Remaining, ReadBuffer, WriteBuffer
//   TMemoryStream  Read, Write, GetPosition, SetPosition, GetSize, Memory,
//                  Bytes
//   TFileStream    Read, Write, GetPosition, SetPosition, GetSize, Close
//   Helpers        read_rest
//
// Notes
//   1. Read and Write never throw; they answer how many bytes moved, so the
//      codecs can turn a short read into their own error.
//   2. File names are passed to the system unchanged (bytes, no code page).
//   3. A file stream learns its size once when it opens for reading; the
//      loaders check every declared size against it before they allocate.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "dib/dib_internal.h"

using namespace anpr::dib;

TStream::~TStream() = default;

uint64_t TStream::Remaining() const {
    uint64_t size = GetSize(), pos = GetPosition();
    return pos < size ? size - pos : 0;
}

void TStream::ReadBuffer(void *buffer, size_t count) {
    if (Read(buffer, count) != count) raise(msg_read_error);
}

void TStream::WriteBuffer(const void *buffer, size_t count) {
    if (Write(buffer, count) != count) raise(msg_write_error);
}

TMemoryStream::TMemoryStream() : FView(nullptr), FViewSize(0), FPosition(0) {}

TMemoryStream::TMemoryStream(const void *data, size_t size)
    : FView(static_cast<const uint8_t *>(data)), FViewSize(data ? size : 0), FPosition(0) {
    if (!FView) FView = reinterpret_cast<const uint8_t *>("");
}

TMemoryStream::~TMemoryStream() = default;

size_t TMemoryStream::Read(void *buffer, size_t count) {
    const uint8_t *base = FView ? FView : FOwned.data();
    uint64_t size = GetSize();
    if (FPosition >= size || count == 0) return 0;
    size_t n = static_cast<size_t>(std::min<uint64_t>(count, size - FPosition));
    std::memcpy(buffer, base + FPosition, n);
    FPosition += n;
    return n;
}

size_t TMemoryStream::Write(const void *buffer, size_t count) {
    if (FView) return 0;  // a view is read-only
    if (count == 0) return 0;
    uint64_t end = FPosition + count;
    if (end > FOwned.size()) FOwned.resize(static_cast<size_t>(end));
    std::memcpy(FOwned.data() + FPosition, buffer, count);
    FPosition = end;
    return count;
}

uint64_t TMemoryStream::GetPosition() const {
    return FPosition;
}

bool TMemoryStream::SetPosition(uint64_t position) {
    if (position > GetSize()) return false;
    FPosition = position;
    return true;
}

uint64_t TMemoryStream::GetSize() const {
    return FView ? FViewSize : FOwned.size();
}

const uint8_t *TMemoryStream::Memory() const {
    return FView ? FView : FOwned.data();
}

std::vector<uint8_t> TMemoryStream::Bytes() const {
    const uint8_t *m = Memory();
    return std::vector<uint8_t>(m, m + GetSize());
}

TFileStream::TFileStream(const std::string &FileName, bool ForWriting) : FFile(nullptr), FSize(0) {
    FFile = std::fopen(FileName.c_str(), ForWriting ? "wb" : "rb");
    if (!FFile) {
        std::string why = std::strerror(errno);
        throw EDIBError((ForWriting ? "Cannot create file \"" : "Cannot open file \"") + FileName + "\". " +
                        why);
    }
    if (!ForWriting) {
        if (std::fseek(FFile, 0, SEEK_END) == 0) {
            long end = std::ftell(FFile);
            FSize = end > 0 ? uint64_t(end) : 0;
        }
        std::fseek(FFile, 0, SEEK_SET);
    }
}

TFileStream::~TFileStream() {
    if (FFile) std::fclose(FFile);
}

size_t TFileStream::Read(void *buffer, size_t count) {
    if (!FFile || count == 0) return 0;
    return std::fread(buffer, 1, count, FFile);
}

size_t TFileStream::Write(const void *buffer, size_t count) {
    if (!FFile || count == 0) return 0;
    size_t n = std::fwrite(buffer, 1, count, FFile);
    long pos = std::ftell(FFile);
    if (pos > 0 && uint64_t(pos) > FSize) FSize = uint64_t(pos);
    return n;
}

uint64_t TFileStream::GetPosition() const {
    if (!FFile) return 0;
    long pos = std::ftell(FFile);
    return pos > 0 ? uint64_t(pos) : 0;
}

bool TFileStream::SetPosition(uint64_t position) {
    if (!FFile || position > FSize || position > uint64_t(std::numeric_limits<long>::max())) return false;
    return std::fseek(FFile, long(position), SEEK_SET) == 0;
}

uint64_t TFileStream::GetSize() const {
    return FSize;
}

void TFileStream::Close() {
    if (!FFile) return;
    int rc = std::fclose(FFile);
    FFile = nullptr;
    if (rc != 0) raise(msg_write_error);
}

namespace anpr::dib {

std::vector<uint8_t> read_rest(TStream &stream, uint64_t limit) {
    uint64_t n = stream.Remaining();
    if (n > limit || n > std::numeric_limits<size_t>::max()) raise(msg_too_large);
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    size_t got = n ? stream.Read(bytes.data(), bytes.size()) : 0;
    bytes.resize(got);
    return bytes;
}

}  // namespace anpr::dib
