// The complex matrix: items, structure edits, fills, arithmetic,
// elimination, display and the matrix stream.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "anpr_dib.h"

namespace {

using Rows = std::vector<std::vector<double>>;

// A real matrix from its rows.
std::unique_ptr<TMatrix> real_matrix(const Rows &rows) {
    // TMatrix takes the column count first, then the row count. An empty Rows gives 0 × 0, and
    // items are set with 1-based (x, y).
    auto m = std::make_unique<TMatrix>(rows.empty() ? 0 : int32_t(rows[0].size()), int32_t(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            m->setvalues(int32_t(x + 1), int32_t(y + 1), MakeComplex(rows[y][x], 0));
    return m;
}

// The size is checked with ASSERT, so a wrong shape stops this helper before the item loop reads
// mismatched items. The imaginary parts must also be near zero.
void expect_real(const TMatrix &m, const Rows &rows, double tol = 1e-12) {
    ASSERT_EQ(m.RowCount(), int32_t(rows.size()));
    ASSERT_EQ(m.ColCount(), rows.empty() ? 0 : int32_t(rows[0].size()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
            Tcomplex v = m.getvalues(int32_t(x + 1), int32_t(y + 1));
            EXPECT_NEAR(v.r, rows[y][x], tol) << "item (" << x + 1 << ", " << y + 1 << ")";
            EXPECT_NEAR(v.i, 0, tol) << "item (" << x + 1 << ", " << y + 1 << ")";
        }
}

// Items are compared exactly, with ComplexEqual, after the sizes have been checked.
void expect_same(const TMatrix &a, const TMatrix &b) {
    ASSERT_TRUE(EqualSizeMatrix(a, b));
    for (int32_t y = 1; y <= a.RowCount(); ++y)
        for (int32_t x = 1; x <= a.ColCount(); ++x)
            EXPECT_TRUE(ComplexEqual(a.getvalues(x, y), b.getvalues(x, y))) << x << "," << y;
}

// Serialises the matrix into memory, so that tests can check the byte length or content.
std::vector<uint8_t> saved(const TMatrix &m) {
    TMemoryStream s;
    m.SaveToStream(s);
    return s.Bytes();
}

TEST(Matrix, ItemsReadBackAndOutsideIsZero) {
    TMatrix m(2, 3);
    m.setvalues(2, 3, MakeComplex(0, 5));
    EXPECT_TRUE(ComplexEqual(m.getvalues(2, 3), MakeComplex(0, 5)));
    // Storing −0 reads back without its sign bit.
    m.setvalues(2, 3, MakeComplex(-0.0, 0));
    Tcomplex z = m.getvalues(2, 3);
    EXPECT_FALSE(std::signbit(z.r));
    // Writes outside 1..2 × 1..3 are ignored, and reads there return zero.
    for (auto [x, y] : {std::pair{0, 1}, {3, 1}, {1, 0}, {1, 4}, {-5, -5}}) {
        m.setvalues(x, y, MakeComplex(9, 9));  // ignored
        EXPECT_TRUE(ComplexEqualZero(m.getvalues(x, y)));
    }
    // Every item reads zero afterwards, so none of the ignored writes landed inside the matrix.
    for (int32_t y = 1; y <= 3; ++y)
        for (int32_t x = 1; x <= 2; ++x) EXPECT_TRUE(ComplexEqualZero(m.getvalues(x, y)));
}

TEST(Matrix, CheckPrecisionZeroesOnlyTinyRealParts) {
    TMatrix m(3, 1);
    m.SetCheckPrecision(true);
    m.setvalues(1, 1, MakeComplex(-2, 3));
    // Only the tiny real part is zeroed; the imaginary 3 is kept. The −2 real part above stays as
    // it was.
    m.setvalues(2, 1, MakeComplex(-1e-25, 3));
    m.setvalues(3, 1, MakeComplex(1e-25, 0));
    EXPECT_TRUE(ComplexEqual(m.getvalues(1, 1), MakeComplex(-2, 3)));
    EXPECT_TRUE(ComplexEqual(m.getvalues(2, 1), MakeComplex(0, 3)));
    EXPECT_TRUE(ComplexEqualZero(m.getvalues(3, 1)));
}

TEST(Matrix, SizesAreChecked) {
    EXPECT_THROW(TMatrix(-1, 2), ERangeError);
    // 65536 × 65536 items are rejected, just as negative sizes are.
    EXPECT_THROW(TMatrix(1 << 16, 1 << 16), ERangeError);
    TMatrix m(2, 2);
    EXPECT_THROW(m.RecreateMatrix(3, -1), ERangeError);
    EXPECT_THROW(m.RecreateMatrix(0x7FFFFFFF, 0x7FFFFFFF), ERangeError);
    // The failed recreations leave the 2 × 2 shape in place.
    EXPECT_EQ(m.ColCount(), 2);
    EXPECT_EQ(m.RowCount(), 2);
}

TEST(Matrix, RowAndColumnEdits) {
    auto m = real_matrix({{1, 2}, {3, 4}});
    // InsertRow(n) puts a zero row after row n, so 0 puts it in front.
    m->InsertRow(0);
    expect_real(*m, {{0, 0}, {1, 2}, {3, 4}});
    m->InsertRow(4);  // past the last row: nothing
    m->DeleteRow(0);  // nothing
    m->DeleteRow(4);  // nothing
    expect_real(*m, {{0, 0}, {1, 2}, {3, 4}});
    // DeleteRow(1) removes the inserted zero row, and AddRow appends a zero row at the bottom.
    m->DeleteRow(1);
    m->AddRow();
    expect_real(*m, {{1, 2}, {3, 4}, {0, 0}});
    // InsertCol(1) puts a zero column after column 1.
    m->InsertCol(1);
    expect_real(*m, {{1, 0, 2}, {3, 0, 4}, {0, 0, 0}});
    // Column 3 holds 2, 4 and 0. It is removed, and AddCOl appends a zero column.
    m->DeleteCol(3);
    m->AddCOl();
    expect_real(*m, {{1, 0, 0}, {3, 0, 0}, {0, 0, 0}});
    EXPECT_THROW(m->InsertRow(-1), ERangeError);
    EXPECT_THROW(m->InsertCol(4), ERangeError);
    EXPECT_THROW(m->DeleteCol(0), ERangeError);
    EXPECT_THROW(m->Exchange(1, 1, 4, 1), ERangeError);
    EXPECT_THROW(m->ExchangeRows(0, 1), ERangeError);
    EXPECT_THROW(m->ExchangeCols(1, 4), ERangeError);
    // None of the raising edits changed any item.
    expect_real(*m, {{1, 0, 0}, {3, 0, 0}, {0, 0, 0}});

    // Without rows a new column only widens the matrix.
    TMatrix empty(2, 0);
    empty.AddCOl();
    EXPECT_EQ(empty.ColCount(), 3);
    // 16 bytes is the header alone, so the widened matrix still stores no items.
    EXPECT_EQ(saved(empty).size(), 16u);
}

// RecreateMatrix keeps the row-major slots 1, 2, 3, 4. Shrinking to 3 keeps the last three (2, 3,
// 4), and growing to 6 appends two zeros.
TEST(Matrix, RecreateKeepsTheStorageOrder) {
    struct Case {
        int32_t cols, rows;
        Rows want;
    } cases[] = {
        {3, 1, {{2, 3, 4}}},  // shrinking drops slots from the front
        {1, 2, {{3}, {4}}},
        {2, 3, {{1, 2}, {3, 4}, {0, 0}}},  // growing appends zero slots
        {4, 1, {{1, 2, 3, 4}}},
    };
    for (const Case &c : cases) {
        auto m = real_matrix({{1, 2}, {3, 4}});
        m->RecreateMatrix(c.cols, c.rows);
        expect_real(*m, c.want);
    }
}

TEST(Matrix, TranspositionAndFlips) {
    auto row = real_matrix({{1, 2, 3, 4}});
    // Transposing a 1 × 4 row gives a 4 × 1 column.
    row->Transposition();
    expect_real(*row, {{1}, {2}, {3}, {4}});
    auto m = real_matrix({{1, 2}, {3, 4}, {5, 6}});
    m->Transposition();
    expect_real(*m, {{1, 3, 5}, {2, 4, 6}});
    // FlipHorizontal reverses the column order within each row, and FlipVertical reverses the row
    // order.
    m->FlipHorizontal();
    expect_real(*m, {{5, 3, 1}, {6, 4, 2}});
    m->FlipVertical();
    expect_real(*m, {{6, 4, 2}, {5, 3, 1}});
}

TEST(Matrix, PartsAreTakenAndPlaced) {
    auto m = real_matrix({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    std::unique_ptr<TMatrix> part;
    // part starts empty, and TakeMatrixPart allocates it for the corners (2, 2) to (3, 3).
    m->TakeMatrixPart(2, 2, 3, 3, part);
    ASSERT_TRUE(part);
    expect_real(*part, {{5, 6}, {8, 9}});
    auto other = real_matrix({{0}});
    // The existing 1 × 1 target is resized to 1 × 2.
    m->TakeMatrixPart(1, 1, 2, 1, other);
    expect_real(*other, {{1, 2}});
    // A corner past column 3 is ignored, and other keeps its items.
    m->TakeMatrixPart(1, 1, 4, 1, other);  // past the matrix: nothing
    expect_real(*other, {{1, 2}});
    // A first corner to the right of the second corner raises, and so does column 0.
    EXPECT_THROW(m->TakeMatrixPart(2, 1, 1, 1, other), ERangeError);
    EXPECT_THROW(m->TakeMatrixPart(0, 1, 1, 1, other), ERangeError);

    // Placed at column 3, row 0: part row 1 falls above the matrix, and part row 2 puts 8 at (3,
    // 1) while 9 falls outside.
    m->PlaceMatrixPart(*part, 3, 0);  // only (3, 1) lies inside
    expect_real(*m, {{1, 2, 8}, {4, 5, 6}, {7, 8, 9}});
    m->PlaceMatrixPart(*m, 2, 2);  // a matrix placed into itself
    // (3, 3) gets 5, the old (2, 2), not the 1 just written there. The source is therefore read
    // before it is overwritten.
    expect_real(*m, {{1, 2, 8}, {4, 1, 2}, {7, 4, 5}});
}

TEST(Matrix, Fills) {
    TMatrix m(2, 2);
    m.FillMatrix(2);
    // Mode 2 counts 1..n in row-major order, mode 3 counts down, mode 7 changes nothing, and mode
    // 1 gives the identity.
    expect_real(m, {{1, 2}, {3, 4}});
    m.FillMatrix(3);
    expect_real(m, {{4, 3}, {2, 1}});
    m.FillMatrix(7);
    expect_real(m, {{4, 3}, {2, 1}});
    m.FillMatrix(1);
    expect_real(m, {{1, 0}, {0, 1}});
    // Modes 4 and 5 draw integers in [0, 64) for an 8 x 8 matrix: the real
    // parts (mode 4, imaginary parts 0) or both.  Every item starts outside
    // that range, so a fill that skips an item or a part shows.
    for (const int32_t mode : {4, 5}) {
        SCOPED_TRACE(mode);
        TMatrix big(8, 8);
        big.FillMatrixWithValue(MakeComplex(-1.5, -1.5));
        big.FillMatrix(mode);
        std::set<double> reals, imaginaries;
        for (int32_t y = 1; y <= 8; ++y)
            for (int32_t x = 1; x <= 8; ++x) {
                Tcomplex v = big.getvalues(x, y);
                ASSERT_TRUE(v.r >= 0 && v.r < 64 && v.r == std::floor(v.r)) << v.r;
                ASSERT_TRUE(v.i >= 0 && v.i < 64 && v.i == std::floor(v.i)) << v.i;
                reals.insert(v.r);
                imaginaries.insert(v.i);
            }
        EXPECT_GT(reals.size(), 8u) << "drawn, not one value";
        if (mode == 4)
            EXPECT_EQ(imaginaries, std::set<double>{0.0});
        else
            EXPECT_GT(imaginaries.size(), 8u);
    }
    Tcomplex a[] = {{1, 1}, {2, 0}, {0, 3}, {4, 4}};
    m.FillMatrixFromArray(a, 4);
    // The array fills in row-major order, so element 3 lands at (1, 2).
    EXPECT_TRUE(ComplexEqual(m.getvalues(1, 2), MakeComplex(0, 3)));
    // The count must equal the number of items, which is 4 for a 2 × 2 matrix.
    EXPECT_THROW(m.FillMatrixFromArray(a, 3), ERangeError);
    double e[] = {1, 2, 3, 4, 5};
    EXPECT_THROW(m.FillMatrixFromArrayE(e, 5), ERangeError);
    m.FillMatrixFromArrayE(e, 4);
    // The real-array fill also zeroes the imaginary parts left by the complex fill, for example
    // the 1 at (1, 1).
    expect_real(m, {{1, 2}, {3, 4}});

    TMatrix c(1, 1);
    Tcomplex b[] = {{1, 10}, {2, 20}};
    TMatrix src(2, 1);
    src.FillMatrixFromArray(b, 2);
    // CopyFromMatrix resizes the 1 × 1 target to the 2 × 1 source.
    c.CopyFromMatrix(src);
    EXPECT_EQ(c.ColCount(), 2);
    EXPECT_TRUE(ComplexEqual(c.getvalues(2, 1), MakeComplex(2, 20)));
    TMatrix d(2, 1);
    d.FillMatrixWithValue(MakeComplex(7, 8));
    d.CopyRealFromMatrix(src);
    // Only the real part is replaced: 7 + 8i becomes 2 + 8i. The imaginary-only copy below gives 7
    // + 10i.
    EXPECT_TRUE(ComplexEqual(d.getvalues(2, 1), MakeComplex(2, 8)));
    d.FillMatrixWithValue(MakeComplex(7, 8));
    d.CopyImagineFromMatrix(src);
    EXPECT_TRUE(ComplexEqual(d.getvalues(1, 1), MakeComplex(7, 10)));
}

TEST(Matrix, ArithmeticChecksSizes) {
    auto a = real_matrix({{1, 2}, {3, 4}});
    auto b = real_matrix({{5, 6}, {7, 8}});
    auto small = real_matrix({{1}});
    a->AddMatrix(*b);
    expect_real(*a, {{6, 8}, {10, 12}});
    a->SubMatrix(*b);
    expect_real(*a, {{1, 2}, {3, 4}});
    EXPECT_THROW(a->AddMatrix(*small), EMathError);
    // Both the member and the free functions raise EMathError on a size mismatch.
    EXPECT_THROW(AddMatrix(*a, *small), EMathError);
    EXPECT_THROW(SubMatrix(*a, *small), EMathError);
    expect_real(*AddMatrix(*a, *b), {{6, 8}, {10, 12}});
    expect_real(*SubMatrix(*b, *a), {{4, 4}, {4, 4}});

    auto p = MulMatrix(*real_matrix({{1, 2, 3}}), *real_matrix({{1}, {2}, {3}}));
    // 1 × 1 + 2 × 2 + 3 × 3 = 14.
    expect_real(*p, {{14}});
    EXPECT_THROW(MulMatrix(*a, *real_matrix({{1, 2, 3}})), EMathError);
    // C holds old items and another size: it ends holding exactly A x B.
    TMatrix c(3, 3);
    c.FillMatrix(2);
    MulMatrixEx(*a, *b, c);
    // 1 × 5 + 2 × 7 = 19, 1 × 6 + 2 × 8 = 22, 3 × 5 + 4 × 7 = 43 and 3 × 6 + 4 × 8 = 50. The 3 × 3
    // target shrinks to 2 × 2.
    expect_real(c, {{19, 22}, {43, 50}});
    // Writing into operand a still gives the correct product, so the operands are read in full
    // before the result is stored.
    MulMatrixEx(*a, *b, *a);  // into an operand
    expect_real(*a, {{19, 22}, {43, 50}});
    AddMatrixEx(*b, *b, c);
    expect_real(c, {{10, 12}, {14, 16}});
    SubMatrixEx(*b, *b, c);
    expect_real(c, {{0, 0}, {0, 0}});
    EXPECT_THROW(AddMatrixEx(*b, *small, c), EMathError);

    auto scaled = MulMatrixPerComplex(*b, MakeComplex(0, 1));
    // Multiplying by i turns 5 into 5i.
    EXPECT_TRUE(ComplexEqual(scaled->getvalues(1, 1), MakeComplex(0, 5)));
    auto halved = DivMatrixPerComplex(*b, MakeComplex(2, 0));
    expect_real(*halved, {{2.5, 3}, {3.5, 4}});
    try {
        // The free and member division paths raise EDivByZero with different messages.
        DivMatrixPerComplex(*b, NullComplex());
        FAIL();
    } catch (const EDivByZero &e) {
        EXPECT_STREQ(e.what(), "Dividyig By Zero.");
    }
    try {
        b->DivMatrixPerComplex(NullComplex());
        FAIL();
    } catch (const EDivByZero &e) {
        EXPECT_STREQ(e.what(), "Evaluting Can't Complete Because Deviding By Zero");
    }
    b->InvertSign();
    expect_real(*b, {{-5, -6}, {-7, -8}});
}

TEST(Matrix, DeterminantAndTrace) {
    struct Case {
        Rows rows;
        double det;
    } cases[] = {
        {{{1, 2}, {3, 4}}, -2},
        {{{0, 1}, {1, 0}}, -1},
        {{{0, 0}, {1, 2}}, 0},  // singular: 0, not a division error
        {{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}, 24},
        {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 0},
        {{{0, 2, 1}, {1, 0, 3}, {2, 1, 0}}, 13},
    };
    for (const Case &c : cases) {
        Tcomplex d = real_matrix(c.rows)->GetDeterminant();
        EXPECT_NEAR(d.r, c.det, 1e-9);
        EXPECT_NEAR(d.i, 0, 1e-9);
    }
    EXPECT_THROW(real_matrix({{1, 2}})->GetDeterminant(), EMathError);
    // The trace of [[1, 2], [3, 4]] is 1 + 4.
    Tcomplex trace = real_matrix({{1, 2}, {3, 4}})->GetFootStep();
    EXPECT_DOUBLE_EQ(trace.r, 5);
    try {
        real_matrix({{1, 2}})->GetFootStep();
        FAIL();
    } catch (const EMathError &e) {
        EXPECT_STREQ(e.what(), "Matrix Not Square.");
    }
}

TEST(Matrix, InversionByBothMethods) {
    struct Case {
        Rows rows, inverse;
    } cases[] = {
        {{{2, 0}, {0, 4}}, {{0.5, 0}, {0, 0.25}}},
        {{{0, 1}, {1, 0}}, {{0, 1}, {1, 0}}},
        {{{4, 7}, {2, 6}}, {{0.6, -0.7}, {-0.2, 0.4}}},
    };
    for (const Case &c : cases) {
        auto m = real_matrix(c.rows);
        m->InvertMatrix();
        expect_real(*m, c.inverse);
        auto src = real_matrix(c.rows);
        if (src->getvalues(1, 1).r != 0) {  // the LU route does not pivot
            TMatrix b(1, 1);
            // GaussInvert resizes the 1 × 1 b to the inverse.
            GaussInvert(*src, b);
            expect_real(b, c.inverse);
        }
    }
    // A purely imaginary matrix: [[0, i], [i, 0]] inverts to [[0, -i], [-i, 0]].
    TMatrix im(2, 2);
    im.setvalues(2, 1, MakeComplex(0, 1));
    im.setvalues(1, 2, MakeComplex(0, 1));
    im.InvertMatrix();
    // Check: i × (−i) = 1, so the product is the identity.
    EXPECT_TRUE(ComplexEqual(im.getvalues(2, 1), MakeComplex(0, -1)));
    EXPECT_TRUE(ComplexEqual(im.getvalues(1, 2), MakeComplex(0, -1)));

    auto singular = real_matrix({{1, 2}, {2, 4}});
    EXPECT_THROW(singular->InvertMatrix(), EMathError);
    // A singular matrix raises and keeps its items.
    expect_real(*singular, {{1, 2}, {2, 4}});
    EXPECT_THROW(real_matrix({{1, 2}})->InvertMatrix(), EMathError);
    TMatrix b(1, 1);
    // A zero in (1, 1) makes the non-pivoting LU inversion divide by zero.
    EXPECT_THROW(GaussInvert(*real_matrix({{0, 1}, {1, 0}}), b), EDivByZero);
}

TEST(Matrix, LuDecompositionAndSubstitution) {
    auto a = real_matrix({{2, 1, 1}, {4, 3, 3}, {8, 7, 9}});
    TMatrix l(3, 3), w(3, 3);
    // L is pre-filled with 9 + 9i, so leftover items above the diagonal or imaginary parts would
    // show.
    l.FillMatrixWithValue(MakeComplex(9, 9));  // a used L must come back clean
    DeterminateLW(*a, l, w);
    // L is unit lower triangular. Row 3 of L × W is 4 × (2, 1, 1) + 3 × (0, 1, 1) + (0, 0, 2) =
    // (8, 7, 9).
    expect_real(l, {{1, 0, 0}, {2, 1, 0}, {4, 3, 1}});
    expect_real(w, {{2, 1, 1}, {0, 1, 1}, {0, 0, 2}});
    expect_real(*MulMatrix(l, w), {{2, 1, 1}, {4, 3, 3}, {8, 7, 9}});

    auto rhs = real_matrix({{4}, {10}, {24}});
    TMatrix y(1, 3), x(1, 3);
    SolveMatrixL(l, *rhs, y);
    SolveMatrixW(w, y, x);
    // Forward substitution gives y = (4, 2, 2), and back substitution gives x3 = 1, x2 = 2 − 1 = 1
    // and x1 = (4 − 1 − 1) / 2 = 1.
    expect_real(x, {{1}, {1}, {1}});
    TMatrix wrong(1, 2);
    // A 1 × 2 result cannot hold three rows, so it raises.
    EXPECT_THROW(SolveMatrixL(l, *rhs, wrong), ERangeError);
    EXPECT_THROW(SolveMatrixW(w, wrong, x), ERangeError);
}

TEST(Matrix, TriangulationSweeps) {
    auto m = real_matrix({{0, 1, 2}, {1, 1, 1}, {2, 3, 5}});
    m->LowTriangulation();
    // The zero pivot in row 1 forces one exchange with row 2, and that exchange is counted.
    EXPECT_EQ(m->GetReverseCount(), 1);
    EXPECT_TRUE(m->GetReverseBit());
    // After the swap, row 3 minus 2 × row 1 gives (0, 1, 3), and minus row 2 gives (0, 0, 1).
    expect_real(*m, {{1, 1, 1}, {0, 1, 2}, {0, 0, 1}});
    m->HighTriangulation();
    // The diagonal is already all ones, so clearing above it leaves the identity.
    expect_real(*m, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});

    auto tall = real_matrix({{1}, {2}});
    tall->LowTriangulation();
    // A single-column, two-row matrix records an error code instead of raising.
    EXPECT_EQ(tall->GetErrorLog(), 12);
    // Column 1 has no non-zero pivot to swap in, so the sweep divides by zero.
    EXPECT_THROW(real_matrix({{0, 0}, {0, 1}})->LowTriangulation(), EDivByZero);
}

TEST(Matrix, RotationNormAndLargestItem) {
    // A quarter turn of the pair (mx, my) takes the columns (a, b) to (-b, a)
    // and then the rows likewise; a matrix with no symmetry shows the sign,
    // the order of the two steps and which columns and rows take part.
    const double quarter = std::acos(-1.0) / 2;
    struct rotation {
        double angle;
        int32_t mx, my;
        Rows after;
    } rotations[] = {
        {quarter, 1, 2, {{5, -4, -6}, {-2, 1, 3}, {-8, 7, 10}}},
        {quarter, 1, 3, {{10, -8, -7}, {-6, 5, 4}, {-3, 2, 1}}},
        {-quarter, 2, 3, {{1, 3, -2}, {7, 10, -8}, {-4, -6, 5}}},
        {2 * quarter, 1, 2, {{1, 2, -3}, {4, 5, -6}, {-7, -8, 10}}},
    };
    for (const rotation &t : rotations) {
        SCOPED_TRACE(::testing::Message() << t.angle << " " << t.mx << "," << t.my);
        auto m = real_matrix({{1, 2, 3}, {4, 5, 6}, {7, 8, 10}});
        m->RotateMatrix(t.angle, t.mx, t.my);
        expect_real(*m, t.after);
    }
    auto r = real_matrix({{1, 2}, {3, 4}});
    // Index 3 lies outside a 2 × 2 matrix.
    EXPECT_THROW(r->RotateMatrix(1, 1, 3), ERangeError);

    EXPECT_DOUBLE_EQ(real_matrix({{1, -4}, {0, 4}})->Norma(), 3);
    auto big = real_matrix({{1, 5}, {-7, 9}});
    int32_t x = 0, y = 0;
    // Of the off-diagonal items 5 and −7, −7 has the larger modulus; it is returned with its sign,
    // and its position is column 1, row 2.
    Tcomplex v = big->MaxModuleNonDiagonalItem(x, y);
    EXPECT_EQ(v.r, -7);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    x = y = -1;
    // This matrix differs from big only in (1, 1), which grows from 1 to 10, yet it yields zero
    // and leaves x as set.
    v = real_matrix({{10, 5}, {-7, 9}})->MaxModuleNonDiagonalItem(x, y);
    EXPECT_TRUE(ComplexEqualZero(v));
    EXPECT_EQ(x, -1);
}

TEST(Matrix, GridShowsTheItems) {
    TMatrix m(2, 1);
    m.setvalues(1, 1, MakeComplex(3, -4));
    m.setvalues(2, 1, MakeComplex(0.5, 0));
    TStringGrid grid;
    m.FillGridWithMatrix(grid, 1, 2);
    // The offsets are added to the sizes: 2 + 1 columns and 1 + 2 rows.
    EXPECT_EQ(grid.GetColCount(), 3);
    EXPECT_EQ(grid.GetRowCount(), 3);
    // Item (1, 1) lands in grid column 1 and row 2, shifted by the offsets.
    EXPECT_EQ(grid.GetCell(1, 2), "3-4i");
    // With a zero imaginary part, no "i" term is printed.
    EXPECT_EQ(grid.GetCell(2, 2), "0.5");
    // Cells in the offset margin stay empty.
    EXPECT_EQ(grid.GetCell(0, 0), "");
    EXPECT_THROW(grid.GetCell(3, 0), ERangeError);
    EXPECT_THROW(m.FillGridWithMatrix(grid, -1, 0), ERangeError);
}

TEST(MatrixStream, HeaderLayoutAndRoundTrip) {
    // As wide as a matrix may be, but without rows: only the header.
    TMatrix wide(int32_t(TMatrix::MaxItems), 0);
    EXPECT_EQ(saved(wide).size(), 16u);

    TMatrix empty(0, 0);
    // Bytes 0..3 are a length-prefixed signature, 4..5 the header word and 6..7 the version. Bytes
    // 8..11 and 12..15 hold the column and row counts, low byte first.
    const uint8_t empty_header[] = {3, 'M', 'M', 'E', 0x52, 0x25, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(saved(empty), std::vector<uint8_t>(empty_header, empty_header + 16));

    TMatrix m(2, 3);
    m.setvalues(1, 1, MakeComplex(1.5, -2));
    m.setvalues(2, 3, MakeComplex(0, 1e-300));
    std::vector<uint8_t> bytes = saved(m);
    // The header is followed by six items of 16 bytes each: a real double, then an imaginary
    // double.
    ASSERT_EQ(bytes.size(), 16u + 6 * 16);
    const uint8_t head[] = {3, 'M', 'M', 'E', 0x52, 0x25, 1, 1, 2, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bytes.data(), head, 16));
    double first;
    // The first item's real part is stored as a raw double at offset 16.
    std::memcpy(&first, &bytes[16], 8);
    EXPECT_EQ(first, 1.5);
    // Bytes 32..47 hold item (2, 1), which was never set.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 32, bytes.begin() + 48), std::vector<uint8_t>(16, 0));

    // Loading replaces the 5 × 5 shape with the stream's 2 × 3.
    TMatrix back(5, 5);
    TMemoryStream in(bytes.data(), bytes.size());
    back.LoadFromStream(in);
    expect_same(back, m);

    // The process id keeps the file name apart from concurrent runs.
    std::string path = "/tmp/matrix_stream_test_" + std::to_string(getpid()) + ".mme";
    m.SaveToFile(path);
    TMatrix from_file(1, 1);
    from_file.LoadFromFile(path);
    expect_same(from_file, m);
    std::remove(path.c_str());
    // Loading a removed file raises.
    EXPECT_THROW(from_file.LoadFromFile(path), EDIBError);
}

TEST(MatrixStream, BadStreamsRaiseAndLeaveTheMatrix) {
    TMatrix m(2, 2);
    m.FillMatrix(2);
    const std::vector<uint8_t> good = saved(m);
    auto patched = [&](size_t at, std::vector<uint8_t> with) {
        std::vector<uint8_t> b = good;
        std::copy(with.begin(), with.end(), b.begin() + ptrdiff_t(at));
        return b;
    };
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *message;
    } cases[] = {
        {"signature", patched(1, {'M', 'M', 'X'}), "Wrong signature of matrix"},
        {"length byte", patched(0, {4}), "Wrong signature of matrix"},
        {"header word", patched(4, {0x25, 0x52}), "Wrong header of matrix"},
        {"version", patched(6, {2, 1}), "Version of file not supported"},
        {"negative count", patched(8, {0xFF, 0xFF, 0xFF, 0xFF}), "Invalid matrix size"},
        {"huge counts", patched(8, {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0}), "Invalid matrix size"},
        {"counts past the items", patched(8, {3, 0, 0, 0}), "Matrix stream ends before its items"},
        {"cut item", std::vector<uint8_t>(good.begin(), good.end() - 1),
         "Matrix stream ends before its items"},
        {"cut header", std::vector<uint8_t>(good.begin(), good.begin() + 10), "Stream read error"},
    };
    for (const Case &c : cases) {
        TMatrix target(1, 1);
        target.setvalues(1, 1, MakeComplex(42, 0));
        TMemoryStream in(c.bytes.data(), c.bytes.size());
        try {
            target.LoadFromStream(in);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const EDIBError &e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        // Every failed load keeps the 1 × 1 shape and the 42 in place.
        EXPECT_EQ(target.ColCount(), 1) << c.name;
        EXPECT_TRUE(ComplexEqual(target.getvalues(1, 1), MakeComplex(42, 0))) << c.name;
    }
}

TEST(MatrixStream, LoadingAppliesCheckPrecision) {
    TMatrix m(1, 1);
    m.setvalues(1, 1, MakeComplex(1e-30, 2));
    std::vector<uint8_t> bytes = saved(m);
    TMatrix back(1, 1);
    back.SetCheckPrecision(true);
    TMemoryStream in(bytes.data(), bytes.size());
    back.LoadFromStream(in);
    // The stream still holds 1e-30, but the loading matrix zeroes it because its check-precision
    // flag is set.
    EXPECT_TRUE(ComplexEqual(back.getvalues(1, 1), MakeComplex(0, 2)));
}

}  // namespace
