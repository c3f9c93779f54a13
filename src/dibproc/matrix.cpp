// The complex matrix: items, structure, fills, display and the matrix
// stream.  Arithmetic and elimination are in matrix_algebra.cpp.
//
// Operations
//   Items       TMatrix (constructor), getvalues, setvalues
//   Structure   AddZeroItem, AddRow, InsertRow, DeleteRow, AddCOl,
//               InsertCol, DeleteCol, RecreateMatrix, Exchange,
//               ExchangeCols, ExchangeRows, Transposition, FlipVertical,
//               FlipHorizontal, TakeMatrixPart, PlaceMatrixPart
//   Fills       FillMatrix, FillMatrixWithValue, FillMatrixFromArray,
//               FillMatrixFromArrayE, CopyFromMatrix, CopyRealFromMatrix,
//               CopyImagineFromMatrix
//   Display     TStringGrid, FillGridWithMatrix
//   Stream      SaveToStream, LoadFromStream, SaveToFile, LoadFromFile
//
// Notes
//   1. Items are held densely in row-major slots (item (x, y) in slot
//      (y - 1) x ColCount + x - 1); a zero item is stored as +0, so a -0
//      written in reads back as 0 and is saved as 16 zero bytes.  The slot
//      list may hold more slots than ColCount x RowCount only after
//      AddZeroItem; RecreateMatrix then reshapes what the list holds.
//   2. Every size is checked before anything grows: counts below 0 or above
//      MaxItems items raise ERangeError, so neither a caller nor a stream can
//      make the matrix allocate gigabytes.
//   3. Indexes that would move other items (InsertRow below 0, InsertCol,
//      DeleteCol, the exchanges, TakeMatrixPart corners) raise ERangeError
//      instead of shifting slots of the wrong rows.  AddCOl on a matrix
//      without rows only widens it.
//   4. With CheckPrecision on, a real part below 1e-20 in magnitude is
//      stored as 0; negative real parts are kept.
//   5. LoadFromStream reads the header, checks signature, header word and
//      version, checks the counts and that the stream still holds every item,
//      reads them all and only then replaces the matrix; a bad or short
//      stream leaves the matrix as it was.
//   6. FillMatrix modes 4 and 5 draw from a per-thread generator.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "dibproc/matrix_internal.h"

using namespace anpr::dibproc::cmatrix;

namespace {

// Real parts below this magnitude are zero under CheckPrecision.
constexpr double precision_floor = 1e-20;

// Stream layout.
constexpr uint8_t stream_signature[4] = {3, 'M', 'M', 'E'};
constexpr uint16_t stream_header_word = 0x2552;
constexpr uint16_t stream_version_word = 0x0101;
constexpr size_t stream_header_size = 16;
constexpr size_t stream_item_size = 16;
// Items written per call to the stream.
constexpr size_t stream_chunk_items = 256;

// FillMatrix modes.
enum : int32_t { fill_zero, fill_identity, fill_up, fill_down, fill_random_real, fill_random_both };

const Tcomplex zero_item{0, 0};

uint16_t get16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
int32_t get32(const uint8_t *p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}
void put16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t *p, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(u >> (8 * k));
}
// Doubles are written as their IEEE bits, least significant byte first.
void put_double(uint8_t *p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int k = 0; k < 8; ++k) p[k] = uint8_t(bits >> (8 * k));
}
double get_double(const uint8_t *p) {
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) bits |= uint64_t(p[k]) << (8 * k);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

TPseudoRandomGenerator &fill_generator() {
    thread_local TPseudoRandomGenerator generator;
    return generator;
}

}  // namespace

// ---- items ---------------------------------------------------------------------

TMatrix::TMatrix(int32_t x, int32_t y)
    : Acol(0), Arow(0), ErrorLog(0), ReverseCount(0), ReverseBit(false), FCheckPrecision(false) {
    check_matrix_size(x, y);
    AItems.assign(size_t(x) * size_t(y), zero_item);
    Acol = x;
    Arow = y;
}

TMatrix::~TMatrix() = default;

bool TMatrix::inside(int32_t x, int32_t y) const {
    return x >= 1 && x <= Acol && y >= 1 && y <= Arow;
}

size_t TMatrix::slot(int32_t x, int32_t y) const {
    return size_t(y - 1) * size_t(Acol) + size_t(x - 1);
}

Tcomplex TMatrix::getvalues(int32_t x, int32_t y) const {
    if (!inside(x, y)) return zero_item;
    return AItems[slot(x, y)];
}

void TMatrix::setvalues(int32_t x, int32_t y, const Tcomplex &value) {
    if (!inside(x, y)) return;
    Tcomplex v = value;
    if (FCheckPrecision && std::fabs(v.r) < precision_floor) v.r = 0;
    if (ComplexEqualZero(v)) v = zero_item;
    AItems[slot(x, y)] = v;
}

// ---- structure -----------------------------------------------------------------

void TMatrix::AddZeroItem() {
    if (int64_t(AItems.size()) + 1 > MaxItems) throw ERangeError(msg_matrix_size);
    AItems.push_back(zero_item);
}

void TMatrix::AddRow() {
    InsertRow(Arow);
}

void TMatrix::InsertRow(int32_t x) {
    if (x < 0) throw ERangeError(msg_matrix_index);
    if (x > Arow) return;
    check_matrix_size(Acol, int64_t(Arow) + 1);
    AItems.insert(AItems.begin() + ptrdiff_t(size_t(x) * size_t(Acol)), size_t(Acol), zero_item);
    ++Arow;
}

void TMatrix::DeleteRow(int32_t x) {
    if (x < 1 || x > Arow) return;
    auto from = AItems.begin() + ptrdiff_t(size_t(x - 1) * size_t(Acol));
    AItems.erase(from, from + Acol);
    --Arow;
}

void TMatrix::AddCOl() {
    InsertCol(Acol);
}

void TMatrix::InsertCol(int32_t x) {
    if (x < 0 || x > Acol) throw ERangeError(msg_matrix_index);
    check_matrix_size(int64_t(Acol) + 1, Arow);
    size_t used = size_t(Acol) * size_t(Arow);
    std::vector<Tcomplex> items;
    items.reserve(AItems.size() + size_t(Arow));
    for (int32_t r = 0; r < Arow; ++r) {
        auto row = AItems.begin() + ptrdiff_t(size_t(r) * size_t(Acol));
        items.insert(items.end(), row, row + x);
        items.push_back(zero_item);
        items.insert(items.end(), row + x, row + Acol);
    }
    items.insert(items.end(), AItems.begin() + ptrdiff_t(used), AItems.end());
    AItems.swap(items);
    ++Acol;
}

void TMatrix::DeleteCol(int32_t x) {
    if (x < 1 || x > Acol) throw ERangeError(msg_matrix_index);
    size_t used = size_t(Acol) * size_t(Arow);
    std::vector<Tcomplex> items;
    items.reserve(AItems.size());
    for (int32_t r = 0; r < Arow; ++r) {
        auto row = AItems.begin() + ptrdiff_t(size_t(r) * size_t(Acol));
        items.insert(items.end(), row, row + (x - 1));
        items.insert(items.end(), row + x, row + Acol);
    }
    items.insert(items.end(), AItems.begin() + ptrdiff_t(used), AItems.end());
    AItems.swap(items);
    --Acol;
}

void TMatrix::RecreateMatrix(int32_t x, int32_t y) {
    check_matrix_size(x, y);
    size_t wanted = size_t(x) * size_t(y);
    if (wanted > AItems.size()) {
        AItems.resize(wanted, zero_item);
    } else {
        // Shrinking drops slots from the front (note 1).
        AItems.erase(AItems.begin(), AItems.begin() + ptrdiff_t(AItems.size() - wanted));
    }
    Acol = x;
    Arow = y;
}

void TMatrix::Exchange(int32_t x, int32_t y, int32_t x2, int32_t y2) {
    if (!inside(x, y) || !inside(x2, y2)) throw ERangeError(msg_matrix_index);
    std::swap(AItems[slot(x, y)], AItems[slot(x2, y2)]);
}

void TMatrix::ExchangeCols(int32_t x1, int32_t x2) {
    if (x1 < 1 || x1 > Acol || x2 < 1 || x2 > Acol) throw ERangeError(msg_matrix_index);
    for (int32_t r = 1; r <= Arow; ++r) std::swap(AItems[slot(x1, r)], AItems[slot(x2, r)]);
}

void TMatrix::ExchangeRows(int32_t y1, int32_t y2) {
    if (y1 < 1 || y1 > Arow || y2 < 1 || y2 > Arow) throw ERangeError(msg_matrix_index);
    for (int32_t c = 1; c <= Acol; ++c) std::swap(AItems[slot(c, y1)], AItems[slot(c, y2)]);
}

void TMatrix::Transposition() {
    size_t used = size_t(Acol) * size_t(Arow);
    std::vector<Tcomplex> items(AItems.size());
    for (int32_t y = 1; y <= Arow; ++y)
        for (int32_t x = 1; x <= Acol; ++x)
            items[size_t(x - 1) * size_t(Arow) + size_t(y - 1)] = AItems[slot(x, y)];
    std::copy(AItems.begin() + ptrdiff_t(used), AItems.end(), items.begin() + ptrdiff_t(used));
    AItems.swap(items);
    std::swap(Acol, Arow);
}

void TMatrix::FlipVertical() {
    for (int32_t r = 1; r <= Arow / 2; ++r) ExchangeRows(r, Arow - r + 1);
}

void TMatrix::FlipHorizontal() {
    for (int32_t c = 1; c <= Acol / 2; ++c) ExchangeCols(c, Acol - c + 1);
}

void TMatrix::TakeMatrixPart(int32_t x, int32_t y, int32_t x1, int32_t y1,
                             std::unique_ptr<TMatrix> &A) const {
    if (x > Acol || x1 > Acol || y > Arow || y1 > Arow) return;
    if (x < 1 || y < 1 || x1 < x || y1 < y) throw ERangeError(msg_matrix_index);
    int32_t w = x1 - x + 1, h = y1 - y + 1;
    if (!A) {
        A.reset(new TMatrix(w, h));
    } else if (A->Acol != w || A->Arow != h) {
        A->RecreateMatrix(w, h);
    }
    for (int32_t r = y; r <= y1; ++r)
        for (int32_t c = x; c <= x1; ++c) A->setvalues(c - x + 1, r - y + 1, getvalues(c, r));
}

void TMatrix::PlaceMatrixPart(const TMatrix &A, int32_t x, int32_t y) {
    std::vector<Tcomplex> source(A.AItems.begin(),
                                 A.AItems.begin() + ptrdiff_t(size_t(A.Acol) * size_t(A.Arow)));
    int32_t cols = A.Acol;
    for (int32_t r = 1; r <= A.Arow; ++r) {
        int64_t ty = int64_t(y) + r - 1;
        if (ty < 1 || ty > Arow) continue;
        for (int32_t c = 1; c <= cols; ++c) {
            int64_t tx = int64_t(x) + c - 1;
            if (tx < 1 || tx > Acol) continue;
            setvalues(int32_t(tx), int32_t(ty), source[size_t(r - 1) * size_t(cols) + size_t(c - 1)]);
        }
    }
}

// ---- fills ---------------------------------------------------------------------

void TMatrix::FillMatrix(int32_t mode) {
    int32_t count = Acol * Arow;
    int32_t k = 0;
    for (int32_t y = 1; y <= Arow; ++y)
        for (int32_t x = 1; x <= Acol; ++x, ++k) {
            switch (mode) {
                case fill_zero:
                    setvalues(x, y, zero_item);
                    break;
                case fill_identity:
                    setvalues(x, y, MakeComplex(x == y ? 1 : 0, 0));
                    break;
                case fill_up:
                    setvalues(x, y, MakeComplex(k + 1, 0));
                    break;
                case fill_down:
                    setvalues(x, y, MakeComplex(count - k, 0));
                    break;
                case fill_random_real:
                    setvalues(x, y, MakeComplex(fill_generator().GetRandom(count), 0));
                    break;
                case fill_random_both: {
                    double re = fill_generator().GetRandom(count);
                    double im = fill_generator().GetRandom(count);
                    setvalues(x, y, MakeComplex(re, im));
                    break;
                }
                default:
                    return;
            }
        }
}

void TMatrix::FillMatrixWithValue(const Tcomplex &z) {
    for (int32_t y = 1; y <= Arow; ++y)
        for (int32_t x = 1; x <= Acol; ++x) setvalues(x, y, z);
}

void TMatrix::FillMatrixFromArray(const Tcomplex *A, size_t Count) {
    if (Count != size_t(Acol) * size_t(Arow) || (Count > 0 && A == nullptr))
        throw ERangeError(msg_short_array);
    for (int32_t y = 1; y <= Arow; ++y)
        for (int32_t x = 1; x <= Acol; ++x) setvalues(x, y, A[slot(x, y)]);
}

void TMatrix::FillMatrixFromArrayE(const double *A, size_t Count) {
    if (Count != size_t(Acol) * size_t(Arow) || (Count > 0 && A == nullptr))
        throw ERangeError(msg_short_array);
    for (int32_t y = 1; y <= Arow; ++y)
        for (int32_t x = 1; x <= Acol; ++x) setvalues(x, y, MakeComplex(A[slot(x, y)], 0));
}

void TMatrix::reshape_like(const TMatrix &z) {
    if (int64_t(z.Acol) * z.Arow != int64_t(Acol) * Arow) {
        RecreateMatrix(z.Acol, z.Arow);
    } else {
        Acol = z.Acol;
        Arow = z.Arow;
    }
}

void TMatrix::CopyFromMatrix(const TMatrix &z) {
    if (&z == this) return;
    reshape_like(z);
    for (int32_t y = 1; y <= Arow; ++y)
        for (int32_t x = 1; x <= Acol; ++x) setvalues(x, y, z.getvalues(x, y));
}

void TMatrix::CopyRealFromMatrix(const TMatrix &z) {
    if (&z == this) return;
    reshape_like(z);
    for (int32_t y = 1; y <= Arow; ++y)
        for (int32_t x = 1; x <= Acol; ++x)
            setvalues(x, y, MakeComplex(z.getvalues(x, y).r, getvalues(x, y).i));
}

void TMatrix::CopyImagineFromMatrix(const TMatrix &z) {
    if (&z == this) return;
    reshape_like(z);
    for (int32_t y = 1; y <= Arow; ++y)
        for (int32_t x = 1; x <= Acol; ++x)
            setvalues(x, y, MakeComplex(getvalues(x, y).r, z.getvalues(x, y).i));
}

// ---- display -------------------------------------------------------------------

void TStringGrid::Resize(int32_t Cols, int32_t Rows) {
    check_matrix_size(Cols, Rows);
    std::vector<std::string> cells(size_t(Cols) * size_t(Rows));
    for (int32_t r = 0; r < std::min(Rows, FRowCount); ++r)
        for (int32_t c = 0; c < std::min(Cols, FColCount); ++c)
            cells[size_t(r) * size_t(Cols) + size_t(c)] =
                std::move(FCells[size_t(r) * size_t(FColCount) + size_t(c)]);
    FCells.swap(cells);
    FColCount = Cols;
    FRowCount = Rows;
}

void TStringGrid::SetColCount(int32_t Value) {
    Resize(Value, FRowCount);
}
void TStringGrid::SetRowCount(int32_t Value) {
    Resize(FColCount, Value);
}

const std::string &TStringGrid::GetCell(int32_t ACol, int32_t ARow) const {
    if (ACol < 0 || ACol >= FColCount || ARow < 0 || ARow >= FRowCount) throw ERangeError(msg_matrix_index);
    return FCells[size_t(ARow) * size_t(FColCount) + size_t(ACol)];
}

void TStringGrid::SetCell(int32_t ACol, int32_t ARow, const std::string &Value) {
    if (ACol < 0 || ACol >= FColCount || ARow < 0 || ARow >= FRowCount) throw ERangeError(msg_matrix_index);
    FCells[size_t(ARow) * size_t(FColCount) + size_t(ACol)] = Value;
}

void TMatrix::FillGridWithMatrix(TStringGrid &Grid, int32_t x, int32_t y) const {
    if (x < 0 || y < 0) throw ERangeError(msg_matrix_index);
    int64_t cols = int64_t(Acol) + x, rows = int64_t(Arow) + y;
    check_matrix_size(cols, rows);
    Grid.SetColCount(int32_t(cols));
    Grid.SetRowCount(int32_t(rows));
    for (int32_t r = 1; r <= Arow; ++r)
        for (int32_t c = 1; c <= Acol; ++c) Grid.SetCell(x + c - 1, y + r - 1, ComplexToStr(getvalues(c, r)));
}

// ---- stream --------------------------------------------------------------------

void TMatrix::SaveToStream(TStream &AStream) const {
    uint8_t header[stream_header_size];
    std::memcpy(header, stream_signature, 4);
    put16(header + 4, stream_header_word);
    put16(header + 6, stream_version_word);
    put32(header + 8, Acol);
    put32(header + 12, Arow);
    AStream.WriteBuffer(header, sizeof header);
    // Items go out in chunks, so a wide matrix (or one without rows) needs
    // no buffer of its own size.
    uint8_t chunk[stream_chunk_items * stream_item_size];
    size_t held = 0;
    for (int32_t y = 1; y <= Arow; ++y)
        for (int32_t x = 1; x <= Acol; ++x) {
            Tcomplex v = getvalues(x, y);
            put_double(chunk + held * stream_item_size, v.r);
            put_double(chunk + held * stream_item_size + 8, v.i);
            if (++held == stream_chunk_items) {
                AStream.WriteBuffer(chunk, sizeof chunk);
                held = 0;
            }
        }
    if (held) AStream.WriteBuffer(chunk, held * stream_item_size);
}

void TMatrix::LoadFromStream(TStream &AStream) {
    uint8_t header[stream_header_size];
    AStream.ReadBuffer(header, sizeof header);
    if (std::memcmp(header, stream_signature, 4) != 0) throw EDIBError(msg_signature);
    if (get16(header + 4) != stream_header_word) throw EDIBError(msg_header);
    if (get16(header + 6) != stream_version_word) throw EDIBError(msg_version);
    int32_t cols = get32(header + 8), rows = get32(header + 12);
    check_matrix_size(cols, rows);
    uint64_t count = uint64_t(cols) * uint64_t(rows);
    if (AStream.Remaining() / stream_item_size < count) throw EDIBError(msg_stream_short);

    std::vector<uint8_t> bytes(size_t(count) * stream_item_size);
    if (!bytes.empty()) AStream.ReadBuffer(bytes.data(), bytes.size());
    std::vector<Tcomplex> items(static_cast<size_t>(count));
    for (size_t k = 0; k < items.size(); ++k) {
        Tcomplex v{get_double(&bytes[k * stream_item_size]), get_double(&bytes[k * stream_item_size + 8])};
        if (FCheckPrecision && std::fabs(v.r) < precision_floor) v.r = 0;
        items[k] = ComplexEqualZero(v) ? zero_item : v;
    }
    AItems.swap(items);
    Acol = cols;
    Arow = rows;
}

void TMatrix::SaveToFile(const std::string &Name) const {
    TFileStream file(Name, true);
    SaveToStream(file);
    file.Close();
}

void TMatrix::LoadFromFile(const std::string &Name) {
    TFileStream file(Name, false);
    LoadFromStream(file);
}
