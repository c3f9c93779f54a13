// The complex matrix: arithmetic, elimination and the free functions.
//
// Operations
//   In place     TMatrix::AddMatrix, SubMatrix, MulMatrixPerComplex,
//                DivMatrixPerComplex, InvertSign, InvertMatrix,
//                LowTriangulation, HighTriangulation, RotateMatrix
//   Values       GetDeterminant, GetFootStep, Norma,
//                MaxModuleNonDiagonalItem
//   Free         EqualSizeMatrix, AddMatrix, SubMatrix, MulMatrix,
//                MulMatrixPerComplex, DivMatrixPerComplex, AddMatrixEx,
//                SubMatrixEx, MulMatrixEx, DeterminateLW, SolveMatrixL,
//                SolveMatrixW, GaussInvert
//
// Notes
//   1. InvertMatrix is Gauss-Jordan elimination on the matrix widened by
//      the identity, choosing as pivot the item of largest modulus in the
//      column (so a purely imaginary matrix inverts too).  A singular
//      matrix raises EMathError and is left as it was, instead of coming
//      back as half-eliminated numbers.
//   2. GetDeterminant eliminates a copy with the same pivot rule and
//      answers 0 for a singular matrix instead of failing on its zero
//      pivot; each row exchange changes the sign.
//   3. LowTriangulation and HighTriangulation are the plain sweeps: a zero
//      pivot that the row (or column) exchange cannot mend raises the
//      complex division error, and the items changed so far stay changed.
//   4. The free AddMatrix and SubMatrix compare the sizes (EMathError), so
//      a smaller second matrix is never read past its end.
//   5. The functions that fill a given matrix compute into a work copy
//      first, so the target may be one of the operands; DeterminateLW
//      clears L before it writes the lower triangle.
//   6. Vectors handed to SolveMatrixL and SolveMatrixW must have the
//      triangle's row count (ERangeError otherwise), as must the triangle be
//      square.
#include <algorithm>
#include <cmath>
#include <vector>

#include "dibproc/matrix_internal.h"

using namespace anpr::dibproc::cmatrix;

namespace {

const Tcomplex zero_item{0, 0};
const Tcomplex one_item{1, 0};

// A dense row-major copy of a square or rectangular item table.
struct work_table {
    int32_t cols, rows;
    std::vector<Tcomplex> items;
    // Items are 1-based with x as the column and y as the row, stored row after row; for a table
    // with 3 columns, at(2, 2) reads index 1 * 3 + 1 = 4.
    Tcomplex &at(int32_t x, int32_t y) { return items[size_t(y - 1) * size_t(cols) + size_t(x - 1)]; }
};

// Takes a full copy of m's items so later arithmetic can write results without disturbing the
// source matrix, even when the source is also the target.
work_table table_of(const TMatrix &m) {
    work_table t{m.ColCount(), m.RowCount(), {}};
    t.items.resize(size_t(t.cols) * size_t(t.rows));
    for (int32_t y = 1; y <= t.rows; ++y)
        for (int32_t x = 1; x <= t.cols; ++x) t.at(x, y) = m.getvalues(x, y);
    return t;
}

// Writes every item of t into m, reshaped to t's size.
void store_table(work_table &t, TMatrix &m) {
    // m is recreated only when its shape differs, so a target of the right size keeps its object
    // and simply has every item overwritten.
    if (m.ColCount() != t.cols || m.RowCount() != t.rows) m.RecreateMatrix(t.cols, t.rows);
    for (int32_t y = 1; y <= t.rows; ++y)
        for (int32_t x = 1; x <= t.cols; ++x) m.setvalues(x, y, t.at(x, y));
}

void require_equal_size(const TMatrix &A, const TMatrix &B, const char *message) {
    if (!EqualSizeMatrix(A, B)) throw EMathError(message);
}

// B is read over A's whole size, so callers first check that the sizes match; otherwise a smaller
// B would be read past its end.
work_table sum_table(const TMatrix &A, const TMatrix &B, bool subtract) {
    work_table t = table_of(A);
    for (int32_t y = 1; y <= t.rows; ++y)
        for (int32_t x = 1; x <= t.cols; ++x)
            t.at(x, y) = subtract ? SubComplex(t.at(x, y), B.getvalues(x, y))
                                  : AddComplex(t.at(x, y), B.getvalues(x, y));
    return t;
}

work_table product_table(const TMatrix &A, const TMatrix &B) {
    // The result has B's column count and A's row count; a 2x3 A times a 3x4 B gives 3 rows by 4
    // columns... more exactly, A with 3 columns and 2 rows times B with 4 columns and 3 rows gives
    // a table of 4 columns and 2 rows.
    if (A.ColCount() != B.RowCount()) throw EMathError(msg_product_size);
    check_matrix_size(B.ColCount(), A.RowCount());
    // Both operands are copied before any result is written, so MulMatrixEx may be given A or B as
    // its target.
    work_table a = table_of(A), b = table_of(B);
    work_table t{B.ColCount(), A.RowCount(), {}};
    t.items.assign(size_t(t.cols) * size_t(t.rows), zero_item);
    for (int32_t ra = 1; ra <= A.RowCount(); ++ra)
        for (int32_t cb = 1; cb <= B.ColCount(); ++cb) {
            Tcomplex s = zero_item;
            for (int32_t i = 1; i <= A.ColCount(); ++i)
                s = AddComplex(s, MulComplex(a.at(i, ra), b.at(cb, i)));
            t.at(cb, ra) = s;
        }
    return t;
}

// Row of largest modulus in column k from row k down (the first of equals).
int32_t pivot_row(work_table &t, int32_t k, int32_t n) {
    int32_t best = k;
    double best_modulus = ModuleComplex(t.at(k, k));
    for (int32_t r = k + 1; r <= n; ++r) {
        double m = ModuleComplex(t.at(k, r));
        // The strict comparison keeps the earliest row among equal moduli; when the whole column
        // below the diagonal is zero, the row returned is k itself.
        if (m > best_modulus) {
            best_modulus = m;
            best = r;
        }
    }
    return best;
}

}  // namespace

// ---- in place ------------------------------------------------------------------

void TMatrix::require_same_size(const TMatrix &m) const {
    // Both dimensions must agree exactly; a transposed shape such as 3x2 against 2x3 is rejected
    // as well.
    if (m.Acol != Acol || m.Arow != Arow) throw EMathError(msg_not_same_size);
}

void TMatrix::AddMatrix(const TMatrix &m) {
    require_same_size(m);
    // The sum is built in a work table and stored afterwards, so adding a matrix to itself doubles
    // each item correctly.
    work_table t = sum_table(*this, m, false);
    store_table(t, *this);
}

void TMatrix::SubMatrix(const TMatrix &m) {
    require_same_size(m);
    work_table t = sum_table(*this, m, true);
    store_table(t, *this);
}

void TMatrix::MulMatrixPerComplex(const Tcomplex &z) {
    for (int32_t y = 1; y <= Arow; ++y)
        for (int32_t x = 1; x <= Acol; ++x) setvalues(x, y, MulComplex(getvalues(x, y), z));
}

void TMatrix::DivMatrixPerComplex(const Tcomplex &z) {
    // The divisor is checked before the loop, so a zero divisor leaves every item unchanged.
    if (ComplexEqualZero(z)) throw EDivByZero(msg_div_zero);
    for (int32_t y = 1; y <= Arow; ++y)
        for (int32_t x = 1; x <= Acol; ++x) setvalues(x, y, DivComplex(getvalues(x, y), z));
}

void TMatrix::InvertSign() {
    for (int32_t y = 1; y <= Arow; ++y)
        for (int32_t x = 1; x <= Acol; ++x) setvalues(x, y, NegativeComplex(getvalues(x, y)));
}

void TMatrix::InvertMatrix() {
    if (Acol != Arow) throw EMathError(msg_not_square);
    const int32_t n = Arow;
    // The widened table has 2n columns, and that count is computed in 64 bits so that it cannot
    // overflow int32 before check_matrix_size sees it.
    check_matrix_size(int64_t(2) * n, n);
    // The matrix widened by the identity: columns n + 1 .. 2n.
    work_table t{2 * n, n, {}};
    t.items.assign(size_t(2 * n) * size_t(n), zero_item);
    for (int32_t y = 1; y <= n; ++y) {
        for (int32_t x = 1; x <= n; ++x) t.at(x, y) = getvalues(x, y);
        // The identity occupies columns n + 1 .. 2n; after elimination the left half becomes the
        // identity and the right half holds the inverse.
        t.at(n + y, y) = one_item;
    }
    for (int32_t k = 1; k <= n; ++k) {
        int32_t p = pivot_row(t, k, n);
        // The pivot has the largest modulus left in column k, so a zero pivot means the whole
        // column is zero from row k down. Nothing has been written to the matrix yet, so the
        // exception leaves it as it was.
        if (ComplexEqualZero(t.at(k, p))) throw EMathError(msg_singular);
        if (p != k)
            for (int32_t c = k; c <= 2 * n; ++c) std::swap(t.at(c, k), t.at(c, p));
        Tcomplex pivot = t.at(k, k);
        for (int32_t c = k; c <= 2 * n; ++c) t.at(c, k) = DivComplex(t.at(c, k), pivot);
        for (int32_t r = 1; r <= n; ++r) {
            if (r == k) continue;
            // Every other row, above as well as below the pivot, is cleared in column k, because
            // this is the Gauss-Jordan form rather than a triangular sweep.
            Tcomplex f = t.at(k, r);
            if (ComplexEqualZero(f)) continue;
            for (int32_t c = k; c <= 2 * n; ++c)
                t.at(c, r) = SubComplex(t.at(c, r), MulComplex(f, t.at(c, k)));
        }
    }
    // Only the right half of the table is copied back, so the matrix keeps its n x n shape.
    for (int32_t y = 1; y <= n; ++y)
        for (int32_t x = 1; x <= n; ++x) setvalues(x, y, t.at(n + x, y));
}

void TMatrix::LowTriangulation() {
    if (Acol < Arow) {
        // A matrix with fewer columns than rows only records an error code and returns, leaving
        // its items and the exchange counters untouched.
        ErrorLog = 12;
        return;
    }
    ReverseCount = 0;
    ReverseBit = false;
    for (int32_t i = 1; i <= Arow - 1; ++i) {
        if (ComplexEqualZero(getvalues(i, i))) {
            int32_t k = i + 1;
            while (k < Arow && ComplexEqualZero(getvalues(i, k))) ++k;
            if (k == Arow && ComplexEqualZero(getvalues(i, Arow))) {
                // When no row below can supply a nonzero item, column i is exchanged with column i
                // + 1 instead. If that column is zero as well, the division below raises the
                // complex division error.
                ExchangeCols(i, i + 1);
            } else {
                ExchangeRows(i, k);
            }
            // Each row or column exchange flips the determinant's sign. ReverseBit records the
            // parity and ReverseCount the number of exchanges.
            ++ReverseCount;
            ReverseBit = !ReverseBit;
        }
        Tcomplex pivot = getvalues(i, i);
        for (int32_t k = i + 1; k <= Arow; ++k) {
            // Row k gets row i times -item(i, k) / pivot added, which zeroes its item in column i;
            // for example, with a pivot of 2 and an item of 4, f = -2.
            Tcomplex f = NegativeComplex(DivComplex(getvalues(i, k), pivot));
            for (int32_t j = i; j <= Acol; ++j)
                setvalues(j, k, AddComplex(MulComplex(getvalues(j, i), f), getvalues(j, k)));
        }
    }
}

void TMatrix::HighTriangulation() {
    for (int32_t p = Arow; p >= 2; --p)
        for (int32_t q = p - 1; q >= 1; --q) {
            // Working upward from the last row, row p scaled by -item(p, q) / item(p, p) is added
            // to each row q above it, which clears column p above the diagonal. A zero diagonal
            // item raises the division error partway through.
            Tcomplex f = NegativeComplex(DivComplex(getvalues(p, q), getvalues(p, p)));
            for (int32_t j = Acol; j >= 1; --j)
                setvalues(j, q, AddComplex(MulComplex(getvalues(j, p), f), getvalues(j, q)));
        }
}

void TMatrix::RotateMatrix(double Angle, int32_t mx, int32_t my) {
    int32_t limit = std::min(Acol, Arow);
    // Both indices must lie inside the smaller dimension, because they name a column in the first
    // loop and a row in the second.
    if (mx < 1 || my < 1 || mx > limit || my > limit) throw ERangeError(msg_matrix_index);
    const Tcomplex c = MakeComplex(std::cos(Angle), 0), s = MakeComplex(std::sin(Angle), 0);
    for (int32_t r = 1; r <= Arow; ++r) {
        // Columns mx and my of each row are rotated together: new p = cos*p - sin*q and new q =
        // sin*p + cos*q.
        Tcomplex p = getvalues(mx, r), q = getvalues(my, r);
        setvalues(mx, r, SubComplex(MulComplex(c, p), MulComplex(s, q)));
        setvalues(my, r, AddComplex(MulComplex(s, p), MulComplex(c, q)));
    }
    // The same rotation is then applied to rows mx and my, reading the items the first loop has
    // already rotated.
    for (int32_t k = 1; k <= Acol; ++k) {
        Tcomplex p = getvalues(k, mx), q = getvalues(k, my);
        setvalues(k, mx, SubComplex(MulComplex(c, p), MulComplex(s, q)));
        setvalues(k, my, AddComplex(MulComplex(s, p), MulComplex(c, q)));
    }
}

// ---- values --------------------------------------------------------------------

Tcomplex TMatrix::GetDeterminant() const {
    if (Acol != Arow) throw EMathError(msg_not_square);
    const int32_t n = Arow;
    // Elimination runs on a copy, so the method stays const and the matrix is untouched.
    work_table t = table_of(*this);
    bool negate = false;
    Tcomplex product = one_item;
    for (int32_t k = 1; k <= n; ++k) {
        int32_t p = pivot_row(t, k, n);
        // An all-zero column below the diagonal means the matrix is singular, so 0 is returned at
        // once rather than dividing by the zero pivot.
        if (ComplexEqualZero(t.at(k, p))) return zero_item;
        if (p != k) {
            for (int32_t c = k; c <= n; ++c) std::swap(t.at(c, k), t.at(c, p));
            // Example: for [[0, 1], [1, 0]], k = 1 picks row 2 and swaps, so negate becomes true.
            // Both pivots are 1, the product is 1, and the result is -1.
            negate = !negate;
        }
        Tcomplex pivot = t.at(k, k);
        for (int32_t r = k + 1; r <= n; ++r) {
            Tcomplex f = DivComplex(t.at(k, r), pivot);
            for (int32_t c = k; c <= n; ++c) t.at(c, r) = SubComplex(t.at(c, r), MulComplex(f, t.at(c, k)));
        }
        product = MulComplex(product, pivot);
    }
    return negate ? NegativeComplex(product) : product;
}

Tcomplex TMatrix::GetFootStep() const {
    if (Acol != Arow) throw EMathError(msg_not_square);
    Tcomplex s = zero_item;
    // Only the diagonal items are summed, so a 1x1 matrix returns its single item.
    for (int32_t k = 1; k <= Acol; ++k) s = AddComplex(s, getvalues(k, k));
    return s;
}

double TMatrix::Norma() const {
    long double s = 0;
    for (int32_t y = 1; y <= Arow; ++y)
        for (int32_t x = 1; x <= Acol; ++x) s += ModuleComplex(getvalues(x, y));
    return static_cast<double>(std::sqrt(s));
}

Tcomplex TMatrix::MaxModuleNonDiagonalItem(int32_t &x, int32_t &y) const {
    // The threshold starts at the modulus of item (1, 1), so only an off-diagonal item larger than
    // it is reported. If there is none, zero is returned and x and y keep whatever the caller
    // passed.
    double best = ModuleComplex(getvalues(1, 1));
    Tcomplex found = zero_item;
    for (int32_t r = 1; r <= Arow; ++r)
        for (int32_t c = 1; c <= Acol; ++c) {
            if (c == r) continue;
            Tcomplex v = getvalues(c, r);
            double m = ModuleComplex(v);
            if (m > best) {
                best = m;
                found = v;
                x = c;
                y = r;
            }
        }
    return found;
}

// ---- free functions ------------------------------------------------------------

bool EqualSizeMatrix(const TMatrix &A, const TMatrix &B) {
    return A.ColCount() == B.ColCount() && A.RowCount() == B.RowCount();
}

std::unique_ptr<TMatrix> AddMatrix(const TMatrix &A, const TMatrix &B) {
    require_equal_size(A, B, msg_not_same_size);
    work_table t = sum_table(A, B, false);
    auto m = std::make_unique<TMatrix>(t.cols, t.rows);
    store_table(t, *m);
    return m;
}

std::unique_ptr<TMatrix> SubMatrix(const TMatrix &A, const TMatrix &B) {
    require_equal_size(A, B, msg_not_same_size);
    work_table t = sum_table(A, B, true);
    auto m = std::make_unique<TMatrix>(t.cols, t.rows);
    store_table(t, *m);
    return m;
}

std::unique_ptr<TMatrix> MulMatrix(const TMatrix &A, const TMatrix &B) {
    work_table t = product_table(A, B);
    auto m = std::make_unique<TMatrix>(t.cols, t.rows);
    store_table(t, *m);
    return m;
}

std::unique_ptr<TMatrix> MulMatrixPerComplex(const TMatrix &A, const Tcomplex &z) {
    auto m = std::make_unique<TMatrix>(A.ColCount(), A.RowCount());
    // The result is built as a copy of A and then scaled in place, so A itself is never changed.
    m->CopyFromMatrix(A);
    m->MulMatrixPerComplex(z);
    return m;
}

std::unique_ptr<TMatrix> DivMatrixPerComplex(const TMatrix &A, const Tcomplex &z) {
    // The divisor is tested here as well, so a zero divisor raises this function's own message
    // before any matrix is allocated.
    if (ComplexEqualZero(z)) throw EDivByZero(msg_free_div_zero);
    auto m = std::make_unique<TMatrix>(A.ColCount(), A.RowCount());
    m->CopyFromMatrix(A);
    m->DivMatrixPerComplex(z);
    return m;
}

void AddMatrixEx(const TMatrix &A, const TMatrix &B, TMatrix &C) {
    require_equal_size(A, B, msg_product_size);
    work_table t = sum_table(A, B, false);
    // C is reshaped to A's size if needed, and because the sum is computed first, C may be A or B.
    store_table(t, C);
}

void SubMatrixEx(const TMatrix &A, const TMatrix &B, TMatrix &C) {
    require_equal_size(A, B, msg_product_size);
    work_table t = sum_table(A, B, true);
    store_table(t, C);
}

void MulMatrixEx(const TMatrix &A, const TMatrix &B, TMatrix &C) {
    work_table t = product_table(A, B);
    store_table(t, C);
}

void DeterminateLW(const TMatrix &A, TMatrix &L, TMatrix &W) {
    work_table w = table_of(A);
    const int32_t cols = w.cols, rows = w.rows;
    // L starts all zero, so everything above its unit diagonal stays zero whatever L held before.
    work_table l{cols, rows, std::vector<Tcomplex>(size_t(cols) * size_t(rows), zero_item)};
    auto get = [](work_table &t, int32_t x, int32_t y) {
        // Out-of-range positions read as zero, so a request beyond the table's edge gives zero
        // instead of indexing outside it.
        return (x >= 1 && x <= t.cols && y >= 1 && y <= t.rows) ? t.at(x, y) : zero_item;
    };
    for (int32_t k = 1; k <= rows; ++k) {
        if (k <= cols) l.at(k, k) = one_item;
        for (int32_t r = k + 1; r <= rows; ++r) {
            // No rows are exchanged, so a zero item on W's diagonal reaches DivComplex. Each
            // multiplier f is stored in L below the diagonal, and row k times f is subtracted from
            // row r.
            Tcomplex f = DivComplex(get(w, k, r), get(w, k, k));
            if (k <= cols) l.at(k, r) = f;
            for (int32_t c = k; c <= cols; ++c)
                w.at(c, r) = SubComplex(w.at(c, r), MulComplex(f, w.at(c, k)));
        }
    }
    store_table(l, L);
    store_table(w, W);
}

void SolveMatrixL(const TMatrix &L, const TMatrix &B, TMatrix &X) {
    const int32_t n = L.RowCount();
    // Only column 1 of B is read and only column 1 of X is written, but both must have exactly n
    // rows and at least one column.
    if (L.ColCount() != n || B.RowCount() != n || B.ColCount() < 1 || X.RowCount() != n || X.ColCount() < 1)
        throw ERangeError(msg_vector_size);
    std::vector<Tcomplex> b(static_cast<size_t>(n)), x(static_cast<size_t>(n), zero_item);
    for (int32_t a = 1; a <= n; ++a) b[size_t(a - 1)] = B.getvalues(1, a);
    for (int32_t a = 1; a <= n; ++a) {
        Tcomplex diagonal = L.getvalues(a, a);
        Tcomplex v = zero_item;
        for (int32_t c = 1; c <= a - 1; ++c)
            v = SubComplex(v, DivComplex(MulComplex(L.getvalues(c, a), x[size_t(c - 1)]), diagonal));
        // Forward substitution: x(a) = (b(a) - sum of L(c, a) * x(c) for c < a) / L(a, a). For
        // example, with L = [[2, 0], [1, 1]] and b = (4, 3), x(1) = 2 and x(2) = 3 - 2 = 1.
        x[size_t(a - 1)] = AddComplex(DivComplex(b[size_t(a - 1)], diagonal), v);
    }
    // X is zeroed first, so any columns past the first end up zero.
    X.FillMatrix(0);
    for (int32_t a = 1; a <= n; ++a) X.setvalues(1, a, x[size_t(a - 1)]);
}

void SolveMatrixW(const TMatrix &W, const TMatrix &B, TMatrix &X) {
    const int32_t n = W.RowCount();
    if (W.ColCount() != n || B.RowCount() != n || B.ColCount() < 1 || X.RowCount() != n || X.ColCount() < 1)
        throw ERangeError(msg_vector_size);
    std::vector<Tcomplex> b(static_cast<size_t>(n)), x(static_cast<size_t>(n), zero_item);
    for (int32_t a = 1; a <= n; ++a) b[size_t(a - 1)] = B.getvalues(1, a);
    for (int32_t i = n; i >= 1; --i) {
        Tcomplex diagonal = W.getvalues(i, i);
        Tcomplex v = zero_item;
        for (int32_t j = n; j >= i + 1; --j)
            v = SubComplex(v, DivComplex(MulComplex(W.getvalues(j, i), x[size_t(j - 1)]), diagonal));
        // Back substitution from the last row upward, with x(i) = (b(i) - sum of W(j, i) * x(j)
        // for j > i) / W(i, i).
        x[size_t(i - 1)] = AddComplex(DivComplex(b[size_t(i - 1)], diagonal), v);
    }
    X.FillMatrix(0);
    for (int32_t a = 1; a <= n; ++a) X.setvalues(1, a, x[size_t(a - 1)]);
}

void GaussInvert(const TMatrix &A, TMatrix &B) {
    if (A.ColCount() != A.RowCount()) throw EMathError(msg_not_square);
    const int32_t n = A.ColCount();
    // e, y and x are single-column vectors with n rows, matching what SolveMatrixL and
    // SolveMatrixW require.
    TMatrix L(n, n), W(n, n), e(1, n), y(1, n), x(1, n), result(n, n);
    DeterminateLW(A, L, W);
    for (int32_t i = 1; i <= n; ++i) {
        e.FillMatrix(0);
        e.setvalues(1, i, one_item);
        // Solving L y = e and then W x = y gives the column of the inverse for unit vector i. It
        // is placed at column i, row 1 of result.
        SolveMatrixL(L, e, y);
        SolveMatrixW(W, y, x);
        result.PlaceMatrixPart(x, i, 1);
    }
    // The inverse is collected in a separate matrix and copied into B only at the end, so B may be
    // A itself.
    if (B.ColCount() != n || B.RowCount() != n) B.RecreateMatrix(n, n);
    B.CopyFromMatrix(result);
}
