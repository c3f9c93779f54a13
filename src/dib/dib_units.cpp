// The image unit's small routines: kernels, the paper table, rectangles,
// integers, bit counts and the pseudo-random generator.
//
// Operations
//   Kernels        TKernel, AllocateMatrix, Fill3x3Matrix, Fill5x5Matrix,
//                  DeallocateMatrix
//   Paper          PaperFormats, PaperNameToSize, PaperSizeToName
//   Integers       RectWidth, RectHeight, IntMax, IntMin
//   Formats        BitCountToPixelFormat
//   Random         TPseudoRandomGenerator::GetRandom
//
// Notes
//   1. A kernel owns its columns; AllocateMatrix frees what the kernel held
//      before, and refuses sizes its preset or a Fill routine would overrun.
//   2. Paper names compare without regard to case; sizes compare exactly,
//      so a landscape size is not found.
//   3. The random step is seed := seed x 134775813 + 1, then the remainder
//      of a truncating division by 2^32 (so a negative seed stays negative).
//      It is computed in 128 bits so any seed the caller sets is safe.
//   4. RectWidth and RectHeight raise "Integer overflow" when the size does
//      not fit 32 bits.
#include <cctype>
#include <cstdlib>
#include <limits>
#include <utility>

#include "dib/dib_internal.h"

using namespace anpr::dib;

namespace {

const TPaperFormat paper_table[] = {
    {"A6", 4.13, 5.84},   {"A5", 5.84, 8.27},   {"A4", 8.27, 11.69},  {"A3", 11.69, 16.54},
    {"A2", 16.54, 23.39}, {"A1", 23.39, 33.11}, {"A0", 33.11, 46.81}, {"Statement", 5.5, 8.5},
    {"Letter", 8.5, 11},  {"Legal", 8.5, 14},   {"Ledger", 11, 17},
};

bool same_name(const std::string &a, const char *b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

constexpr long double two_to_32 = 4294967296.0L;

}  // namespace

// ---- kernels ----------------------------------------------------------------

TKernel::~TKernel() {
    DeallocateMatrix(*this);
}

TKernel::TKernel(TKernel &&Other) noexcept : Width(Other.Width), Height(Other.Height), Values(Other.Values) {
    Other.Width = Other.Height = 0;
    Other.Values = nullptr;
}

TKernel &TKernel::operator=(TKernel &&Other) noexcept {
    if (this != &Other) {
        DeallocateMatrix(*this);
        std::swap(Width, Other.Width);
        std::swap(Height, Other.Height);
        std::swap(Values, Other.Values);
    }
    return *this;
}

void DeallocateMatrix(TKernel &Matrix) {
    if (Matrix.Values) {
        for (int32_t c = 0; c < Matrix.Width; ++c) delete[] Matrix.Values[c];
        delete[] Matrix.Values;
    }
    Matrix.Values = nullptr;
    Matrix.Width = 0;
    Matrix.Height = 0;
}

void AllocateMatrix(TKernel &Matrix, int32_t Width, int32_t Height, TKernelValue Value) {
    if (Width < 0 || Height < 0) raise(msg_kernel_size);
    if (Value != kvZero && (Width < 3 || Height < 3)) raise(msg_kernel_size);
    if (Value > kvPrewittVert) raise(msg_kernel_size);
    if (checked_mul(uint64_t(Width), uint64_t(Height)) > TDIB::MaxPixels()) raise(msg_too_large);
    DeallocateMatrix(Matrix);
    double **columns = new double *[size_t(Width)]();
    try {
        for (int32_t c = 0; c < Width; ++c) columns[c] = new double[size_t(Height)]();
    } catch (...) {
        for (int32_t c = 0; c < Width; ++c) delete[] columns[c];
        delete[] columns;
        throw;
    }
    Matrix.Values = columns;
    Matrix.Width = Width;
    Matrix.Height = Height;
    switch (Value) {
        case kvSobelHorz:
            Fill3x3Matrix(Matrix, 1, 2, 1, 0, 0, 0, -1, -2, -1);
            break;
        case kvSobelVert:
            Fill3x3Matrix(Matrix, -1, 0, 1, -2, 0, 2, -1, 0, 1);
            break;
        case kvPrewittHorz:
            Fill3x3Matrix(Matrix, 1, 1, 1, 0, 0, 0, -1, -1, -1);
            break;
        case kvPrewittVert:
            Fill3x3Matrix(Matrix, -1, 0, 1, -1, 0, 1, -1, 0, 1);
            break;
        default:
            break;
    }
}

void Fill3x3Matrix(TKernel &Matrix, double V1, double V2, double V3, double V4, double V5, double V6,
                   double V7, double V8, double V9) {
    if (!Matrix.Values || Matrix.Width < 3 || Matrix.Height < 3) raise(msg_kernel_size);
    const double v[9] = {V1, V2, V3, V4, V5, V6, V7, V8, V9};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) Matrix.Values[c][r] = v[3 * c + r];
}

void Fill5x5Matrix(TKernel &Matrix, const double (&Values)[25]) {
    if (!Matrix.Values || Matrix.Width < 5 || Matrix.Height < 5) raise(msg_kernel_size);
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < 5; ++r) Matrix.Values[c][r] = Values[5 * c + r];
}

// ---- paper ------------------------------------------------------------------

const TPaperFormat *PaperFormats(size_t &Count) {
    Count = sizeof(paper_table) / sizeof(paper_table[0]);
    return paper_table;
}

bool PaperNameToSize(const std::string &PaperName, double &Width, double &Height) {
    for (const TPaperFormat &p : paper_table) {
        if (same_name(PaperName, p.Name)) {
            Width = p.Width;
            Height = p.Height;
            return true;
        }
    }
    return false;
}

bool PaperSizeToName(double Width, double Height, std::string &Name) {
    for (const TPaperFormat &p : paper_table) {
        if (p.Width == Width && p.Height == Height) {
            Name = p.Name;
            return true;
        }
    }
    return false;
}

// ---- integers and formats ---------------------------------------------------

namespace {
int32_t span_of(int32_t a, int32_t b) {
    int64_t n = std::llabs(int64_t(b) - int64_t(a)) + 1;
    if (n > std::numeric_limits<int32_t>::max()) raise(msg_overflow);
    return int32_t(n);
}
}  // namespace

int32_t RectWidth(const TRect &Rect) {
    return span_of(Rect.Left, Rect.Right);
}
int32_t RectHeight(const TRect &Rect) {
    return span_of(Rect.Top, Rect.Bottom);
}
int32_t IntMax(int32_t A, int32_t B) {
    return A > B ? A : B;
}
int32_t IntMin(int32_t A, int32_t B) {
    return A < B ? A : B;
}

TPixelFormat BitCountToPixelFormat(int32_t BitCount) {
    return BitCount < 0 ? pfCustom : format_of_bits(uint32_t(BitCount));
}

// ---- random -----------------------------------------------------------------

long double TPseudoRandomGenerator::GetRandom() {
    __int128 s = static_cast<__int128>(FRandomSeed) * 134775813 + 1;
    s %= static_cast<__int128>(1) << 32;  // truncating: keeps the sign
    FRandomSeed = static_cast<int64_t>(s);
    return static_cast<long double>(FRandomSeed);
}

int32_t TPseudoRandomGenerator::GetRandom(int32_t N) {
    long double f = GetRandom() / two_to_32;
    if (f < 0) f += 1;
    return static_cast<int32_t>(static_cast<long double>(N) * f);
}
