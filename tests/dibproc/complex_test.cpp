// Complex numbers: text in both directions, arithmetic failures, the
// elementary functions against the standard library's principal values.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <complex>

#include "anpr_dib.h"

namespace {

// The double nearest pi serves as the reference for arguments and principal values below.
const double pi = std::acos(-1.0);

// Real and imaginary parts are checked separately, each within the absolute tolerance tol; the
// default 1e-12 suits results of order one, and callers widen it for functions whose values grow.
void expect_near(const Tcomplex &got, std::complex<double> want, double tol = 1e-12) {
    EXPECT_NEAR(got.r, want.real(), tol);
    EXPECT_NEAR(got.i, want.imag(), tol);
}

// Zero parts are left out, and a value of zero writes "0". Exponent form uses an upper-case E with
// no plus sign or leading zeros, and it starts at 1e-5 while 0.0001 stays fixed. Up to 15
// significant digits are kept, so 1/3 writes as 0.333333333333333.
TEST(Complex, ToStrWritesGeneralFormat) {
    struct Case {
        Tcomplex z;
        const char *text;
    } cases[] = {
        {{3, 4}, "3+4i"},
        {{3, -4}, "3-4i"},
        {{0, 4}, "4i"},
        {{0, -4}, "-4i"},
        {{3, 0}, "3"},
        {{0, 0}, "0"},
        {{1.5, 0.25}, "1.5+0.25i"},
        {{-2, 0}, "-2"},
        {{0, -1}, "-1i"},
        {{0.1, 0}, "0.1"},
        {{1e20, 0}, "1E20"},
        {{0.0001, 0}, "0.0001"},
        {{0.00001, 0}, "1E-5"},
        {{1.0 / 3, 0}, "0.333333333333333"},
        {{123456789012345, 0}, "123456789012345"},
        {{1e15, -2.5e-7}, "1E15-2.5E-7i"},
    };
    // Streaming the expected text names the failing case in the report.
    for (const Case &c : cases) EXPECT_EQ(ComplexToStr(c.z), c.text) << c.text;
}

TEST(Complex, StrToComplexParsesBothParts) {
    struct Case {
        const char *text;
        double r, i;
    } cases[] = {
        {"1+2i", 1, 2},        {"-2i", 0, -2}, {"2i", 0, 2}, {"1.5e-3-2.5e+2i", 0.0015, -250},
        {"3e+2+4i", 300, 4},   {"5", 5, 0},    {"5I", 0, 5}, {"1e+5i", 0, 1e5},
        {"2-1e-5i", 2, -1e-5}, {" 7 ", 7, 0},
    };
    for (const Case &c : cases) {
        Tcomplex z = StrToComplex(c.text);
        EXPECT_DOUBLE_EQ(z.r, c.r) << c.text;
        EXPECT_DOUBLE_EQ(z.i, c.i) << c.text;
    }
}

// "i" and "1+i" show that a coefficient is required before i, "1,5" shows that a decimal comma is
// refused, and "1e999" shows that overflow is an error.
TEST(Complex, StrToComplexRejectsWhatIsNotANumber) {
    for (const char *text : {"i", "1,5+2i", "", "abc", "1+i", "nan", "inf", "1e", "1e999", "--1", "+"})
        EXPECT_THROW(StrToComplex(text), EConvertError) << text;
}

TEST(Complex, TextIgnoresTheLocaleAndRoundTrips) {
    // A locale with a decimal comma must not change what is written or read.
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    // The string returned by setlocale may be overwritten by the next setlocale call, so it is
    // copied before switching.
    std::string saved = old ? old : "C";
    // If the decimal-comma locale is missing, the loop still runs under the current locale and a
    // note is logged.
    bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    for (Tcomplex z : {Tcomplex{1.5, -0.25}, Tcomplex{-1e-300, 7e300}, Tcomplex{pi, -pi / 7}}) {
        std::string text = ComplexToStr(z);
        EXPECT_EQ(text.find(','), std::string::npos) << text;
        Tcomplex back = StrToComplex(text);
        // The tolerance is relative (1e-14 of the magnitude) because the values range from 1e-300
        // to 7e300.
        EXPECT_NEAR(back.r, z.r, std::fabs(z.r) * 1e-14) << text;
        EXPECT_NEAR(back.i, z.i, std::fabs(z.i) * 1e-14) << text;
    }
    // The locale is process-wide, so it is restored to keep later tests unaffected.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!switched) GTEST_LOG_(INFO) << "no decimal-comma locale installed; checked under the current one";
}

TEST(Complex, ComparisonsAreExact) {
    // Under ==, -0.0 equals 0, so a negative-zero imaginary part still counts as zero.
    EXPECT_TRUE(ComplexEqualZero(MakeComplex(0, -0.0)));
    EXPECT_FALSE(ComplexEqual(MakeComplex(1, 0), MakeComplex(1, 1e-300)));
    EXPECT_TRUE(ComplexEqualOne(MakeComplex(1, 0)));
    EXPECT_FALSE(ComplexEqualOne(MakeComplex(1, -1e-300)));
}

TEST(Complex, DivisionByZeroNamesTheValue) {
    try {
        // The exception text is compared byte for byte as the library writes it.
        DivComplex(MakeComplex(1, 0), NullComplex());
        FAIL();
    } catch (const EDivByZero &e) {
        EXPECT_STREQ(e.what(), "Evaluting Can't Complete Because Descriminant of 0 Equal Zero");
    }
    EXPECT_THROW(InversComplex(NullComplex()), EDivByZero);
    try {
        // The logarithm of zero is caught as EMathError but carries the same text as the division.
        ComplexLN(NullComplex());
        FAIL();
    } catch (const EMathError &e) {
        EXPECT_STREQ(e.what(), "Evaluting Can't Complete Because Descriminant of 0 Equal Zero");
    }
    try {
        // At z = 1 the denominator of the quotient is zero, so the division fails before any
        // logarithm is taken.
        ComplexARGTANH(MakeComplex(1, 0));
        FAIL();
    } catch (const EDivByZero &e) {
        EXPECT_STREQ(e.what(), "Evaluting Can't Complete Because Dividing By Zero");
    }
    // The quotient is 0 for -1, so the logarithm fails.
    EXPECT_THROW(ComplexARGTANH(MakeComplex(-1, 0)), EMathError);
    // A cosine only close to 0 is a large tangent, not an error.
    Tcomplex t = ComplexTAN(MakeComplex(pi / 2, 0));
    // cos(pi/2) in double is about 6e-17, so the tangent is about 1.6e16.
    EXPECT_GT(std::fabs(t.r), 1e15);
}

// The fold starts at the first item: 8 / 2 / 2 = 2 and 1 - 2 = -3. With no items, addition yields
// 0 and multiplication yields 1, while division raises ERangeError.
TEST(Complex, ArraysFoldFromTheFirstItem) {
    Tcomplex a[] = {{8, 0}, {2, 0}, {2, 0}};
    expect_near(DivComplexArray(a, 3), {2, 0});
    expect_near(DivComplexArray(a, 1), {8, 0});
    EXPECT_THROW(DivComplexArray(a, 0), ERangeError);
    Tcomplex b[] = {{1, 0}, {2, 0}};
    expect_near(SubComplexArray(b, 2), {-3, 0});
    expect_near(AddComplexArray(b, 0), {0, 0});
    expect_near(MulComplexArray(b, 0), {1, 0});
    Tcomplex c[] = {{1, 2}, {3, -1}, {0, 1}};
    expect_near(MulComplexArray(c, 3),
                std::complex<double>(1, 2) * std::complex<double>(3, -1) * std::complex<double>(0, 1));
}

TEST(Complex, SquareRootBranches) {
    expect_near(ComplexSQRT(MakeComplex(-4, 0)), {0, 2});
    expect_near(ComplexSQRT(NullComplex()), {0, 0});
    // The imaginary part -1e-300 lies just below the cut on the negative real axis, so the root
    // takes the sign of the imaginary part: -2i rather than 2i.
    Tcomplex below_cut = ComplexSQRT(MakeComplex(-4, -1e-300));
    EXPECT_LT(below_cut.i, 0);
    EXPECT_NEAR(below_cut.i, -2, 1e-12);
}

// The tolerances are wider for trigonometric functions, reciprocals and inverses, whose values or
// rounding errors are larger than those of exp, ln and sqrt.
TEST(Complex, ElementaryFunctionsMatchPrincipalValues) {
    using C = std::complex<double>;
    const C points[] = {{0.5, 0}, {-0.5, 0}, {0.3, 0.7}, {-1.2, 0.4}, {2, -1.5}, {-0.1, -3}, {3, 0.2}};
    for (C p : points) {
        Tcomplex z = MakeComplex(p.real(), p.imag());
        // Each failure is labelled with the point's text.
        SCOPED_TRACE(ComplexToStr(z));
        expect_near(ComplexEXP(z), std::exp(p));
        expect_near(ComplexLN(z), std::log(p));
        expect_near(ComplexSQRT(z), std::sqrt(p));
        expect_near(ComplexSIN(z), std::sin(p), 1e-11);
        expect_near(ComplexCOS(z), std::cos(p), 1e-11);
        expect_near(ComplexTAN(z), std::tan(p), 1e-10);
        expect_near(ComplexSINH(z), std::sinh(p), 1e-11);
        expect_near(ComplexCOSH(z), std::cosh(p), 1e-11);
        expect_near(ComplexTANH(z), std::tanh(p), 1e-11);
        expect_near(ComplexCOTAN(z), 1.0 / std::tan(p), 1e-10);
        expect_near(ComplexSEC(z), 1.0 / std::cos(p), 1e-10);
        expect_near(ComplexCOSEC(z), 1.0 / std::sin(p), 1e-10);
        expect_near(ComplexCOTANH(z), 1.0 / std::tanh(p), 1e-10);
        expect_near(ComplexSECH(z), 1.0 / std::cosh(p), 1e-10);
        expect_near(ComplexCOSECH(z), 1.0 / std::sinh(p), 1e-10);
        expect_near(ComplexARGSINH(z), std::asinh(p), 1e-11);
        expect_near(ComplexARGCOSH(z), std::acosh(p), 1e-11);
        expect_near(ComplexARGTANH(z), std::atanh(p), 1e-11);
        expect_near(ComplexARCSIN(z), std::asin(p), 1e-11);
        expect_near(ComplexARCCOS(z), std::acos(p), 1e-11);
        expect_near(ComplexARCTAN(z), std::atan(p), 1e-11);
    }
    // The principal arc cosine lies in [0, pi].
    expect_near(ComplexARCCOS(MakeComplex(0.5, 0)), {pi / 3, 0});
    // The principal arc cosine of -0.5 is 2pi/3, in [0, pi].
    expect_near(ComplexARCCOS(MakeComplex(-0.5, 0)), {2 * pi / 3, 0});
    // ln(i) = i·pi/2, and ln(e) = 1.
    expect_near(ComplexLN(MakeComplex(0, 1)), {0, pi / 2});
    expect_near(ComplexLN(MakeComplex(std::exp(1.0), 0)), {1, 0});
}

TEST(Complex, SimpleOperations) {
    Tcomplex z = MakeComplex(3, -4);
    EXPECT_DOUBLE_EQ(ModuleComplex(z), 5);
    EXPECT_DOUBLE_EQ(ArgumentComplex(MakeComplex(-1, 0)), pi);
    // (3 - 4i) · i = 4 + 3i, and (3 - 4i) · (-i) = -4 - 3i.
    expect_near(MulComplexParI(z), {4, 3});
    expect_near(MulComplexParNegI(z), {-4, -3});
    expect_near(ConjugeComplex(z), {3, 4});
    // Modulus 2 at angle pi/2 gives 2i.
    expect_near(PolarComplex(2, pi / 2), {0, 2});
    expect_near(DivComplex(MakeComplex(1, 2), MakeComplex(3, -1)),
                std::complex<double>(1, 2) / std::complex<double>(3, -1));
}

}  // namespace
