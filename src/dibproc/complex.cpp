// Complex numbers of the image library.
//
// Operations
//   Construction   MakeComplex, PolarComplex, NullComplex, TakeRealPart,
//                  TakeImagePart
//   Comparison     ComplexEqual, ComplexEqualZero, ComplexEqualOne
//   Simple         ModuleComplex, ArgumentComplex, ConjugeComplex,
//                  NegativeComplex, MulComplexParI, MulComplexParNegI
//   Arithmetic     AddComplex, SubComplex, MulComplex, DivComplex,
//                  InversComplex, Add/Sub/Mul/DivComplexArray
//   Text           ComplexToStr, StrToComplex
//   Functions      ComplexEXP, ComplexLN, ComplexSQRT, the circular and
//                  hyperbolic functions and their inverses
//
// Notes
//   1. Comparisons are exact, so (0, -0.0) equals zero and a part of 1e-300
//      is not zero.
//   2. Numbers are written in general format with 15 significant digits:
//      plain decimals while the decimal exponent lies in -4 .. 14, else
//      d.dddE-x (no '+' and no leading zeros in the exponent).  The decimal
//      separator is always '.', whatever the locale, so a text written on
//      one machine reads back on any other.
//   3. The real functions run in long double and the results are rounded
//      to double when stored.
//   4. The inverse functions give principal values: ComplexARGCOSH is
//      ln(z + sqrt(z + 1) sqrt(z - 1)) and ComplexARCCOS is
//      -i ln(z + i sqrt(1 - z^2)), so ComplexARCCOS(0.5) is pi/3 (the
//      composition through -ln(z + i sqrt(1 - z^2)) would answer -pi/3).
//   5. DivComplexArray of no item raises ERangeError: there is no first
//      item to divide.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "anpr_dib.h"

namespace {

const char *const msg_discriminant = "Evaluting Can't Complete Because Descriminant of %s Equal Zero";
const char *const msg_cosine = "Evaluting Can't Complete Because Complex Cosinus of %s Equal Zero";
const char *const msg_dividing = "Evaluting Can't Complete Because Dividing By Zero";
const char *const msg_no_items = "No items to divide";
const char *const msg_not_float = "'%s' is not a valid floating point value";

// Significant digits of the general number format.
constexpr int text_digits = 15;
// Plain decimals are written while the decimal exponent lies in this range.
constexpr int plain_min_exponent = -4;
constexpr int plain_max_exponent = text_digits - 1;

std::string with_value(const char *pattern, const std::string &value) {
    std::string s(pattern);
    size_t at = s.find("%s");
    if (at != std::string::npos) s.replace(at, 2, value);
    return s;
}

Tcomplex make(long double r, long double i) {
    return Tcomplex{static_cast<double>(r), static_cast<double>(i)};
}

std::string float_text(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    if (v == 0) return "0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, text_digits - 1);
    std::string sci(buf, res.ptr);
    bool negative = sci[0] == '-';
    size_t at = negative ? 1 : 0;
    size_t e_at = sci.find('e');
    std::string digits;
    for (size_t k = at; k < e_at; ++k)
        if (sci[k] != '.') digits += sci[k];
    int exponent = std::atoi(sci.c_str() + e_at + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = negative ? "-" : "";
    if (exponent < plain_min_exponent || exponent > plain_max_exponent) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "E" + std::to_string(exponent);
    } else if (exponent >= 0) {
        size_t whole = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits + std::string(whole - digits.size(), '0');
        } else {
            out += digits.substr(0, whole) + "." + digits.substr(whole);
        }
    } else {
        out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
    return out;
}

// A decimal number: blanks, sign, digits with one '.', exponent, blanks.
double text_float(const std::string &text) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    size_t k = b;
    bool negative = false;
    if (k < e && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';
    size_t number_at = k;
    int digits = 0;
    while (k < e && text[k] >= '0' && text[k] <= '9') ++k, ++digits;
    if (k < e && text[k] == '.') {
        ++k;
        while (k < e && text[k] >= '0' && text[k] <= '9') ++k, ++digits;
    }
    bool ok = digits > 0;
    if (ok && k < e && (text[k] == 'e' || text[k] == 'E')) {
        ++k;
        if (k < e && (text[k] == '+' || text[k] == '-')) ++k;
        int exp_digits = 0;
        while (k < e && text[k] >= '0' && text[k] <= '9') ++k, ++exp_digits;
        ok = exp_digits > 0;
    }
    ok = ok && k == e;
    double value = 0;
    if (ok) {
        auto res =
            std::from_chars(text.data() + number_at, text.data() + e, value, std::chars_format::general);
        ok = res.ec == std::errc() && res.ptr == text.data() + e;
    }
    if (!ok) throw EConvertError(with_value(msg_not_float, text));
    return negative ? -value : value;
}

}  // namespace

Tcomplex MakeComplex(double re, double im) {
    return Tcomplex{re, im};
}

Tcomplex PolarComplex(double modulus, double angle) {
    long double m = modulus, a = angle;
    return make(m * std::cos(a), m * std::sin(a));
}

Tcomplex NullComplex() {
    return Tcomplex{0, 0};
}
double TakeRealPart(const Tcomplex &z) {
    return z.r;
}
double TakeImagePart(const Tcomplex &z) {
    return z.i;
}
bool ComplexEqual(const Tcomplex &a, const Tcomplex &b) {
    return a.r == b.r && a.i == b.i;
}
bool ComplexEqualZero(const Tcomplex &z) {
    return z.r == 0 && z.i == 0;
}
bool ComplexEqualOne(const Tcomplex &z) {
    return z.r == 1 && z.i == 0;
}

double ModuleComplex(const Tcomplex &z) {
    long double r = z.r, i = z.i;
    return static_cast<double>(std::sqrt(r * r + i * i));
}

double ArgumentComplex(const Tcomplex &z) {
    return std::atan2(z.i, z.r);
}
Tcomplex ConjugeComplex(const Tcomplex &z) {
    return Tcomplex{z.r, -z.i};
}
Tcomplex NegativeComplex(const Tcomplex &z) {
    return Tcomplex{-z.r, -z.i};
}
Tcomplex MulComplexParI(const Tcomplex &z) {
    return Tcomplex{-z.i, z.r};
}
Tcomplex MulComplexParNegI(const Tcomplex &z) {
    return Tcomplex{z.i, -z.r};
}
Tcomplex AddComplex(const Tcomplex &a, const Tcomplex &b) {
    return Tcomplex{a.r + b.r, a.i + b.i};
}
Tcomplex SubComplex(const Tcomplex &a, const Tcomplex &b) {
    return Tcomplex{a.r - b.r, a.i - b.i};
}

Tcomplex MulComplex(const Tcomplex &a, const Tcomplex &b) {
    return Tcomplex{a.r * b.r - a.i * b.i, a.r * b.i + a.i * b.r};
}

Tcomplex DivComplex(const Tcomplex &a, const Tcomplex &b) {
    long double d = static_cast<long double>(b.r) * b.r + static_cast<long double>(b.i) * b.i;
    if (d == 0) throw EDivByZero(with_value(msg_discriminant, ComplexToStr(b)));
    long double ar = a.r, ai = a.i, br = b.r, bi = b.i;
    return make((ar * br + ai * bi) / d, (ai * br - ar * bi) / d);
}

Tcomplex InversComplex(const Tcomplex &z) {
    long double d = static_cast<long double>(z.r) * z.r + static_cast<long double>(z.i) * z.i;
    if (d == 0) throw EDivByZero(with_value(msg_discriminant, ComplexToStr(z)));
    return make(z.r / d, -z.i / d);
}

Tcomplex AddComplexArray(const Tcomplex *A, size_t Count) {
    Tcomplex s = NullComplex();
    for (size_t k = 0; k < Count; ++k) s = AddComplex(s, A[k]);
    return s;
}

Tcomplex SubComplexArray(const Tcomplex *A, size_t Count) {
    Tcomplex s = NullComplex();
    for (size_t k = 0; k < Count; ++k) s = SubComplex(s, A[k]);
    return s;
}

Tcomplex MulComplexArray(const Tcomplex *A, size_t Count) {
    Tcomplex s = MakeComplex(1, 0);
    for (size_t k = 0; k < Count; ++k) s = MulComplex(s, A[k]);
    return s;
}

Tcomplex DivComplexArray(const Tcomplex *A, size_t Count) {
    if (Count == 0 || A == nullptr) throw ERangeError(msg_no_items);
    Tcomplex s = A[0];
    for (size_t k = 1; k < Count; ++k) s = DivComplex(s, A[k]);
    return s;
}

std::string ComplexToStr(const Tcomplex &z) {
    std::string s;
    if (z.r != 0) s = float_text(z.r);
    if (z.i > 0 && z.r != 0) s += "+";
    if (z.i != 0) s += float_text(z.i) + "i";
    if (z.i == 0 && s.empty()) s = "0";
    return s;
}

Tcomplex StrToComplex(const std::string &Text) {
    size_t n = Text.size();
    if (n == 0 || (Text[n - 1] != 'i' && Text[n - 1] != 'I')) return Tcomplex{text_float(Text), 0};
    // Positions from 0 here: p walks left from the character before the
    // final 'i' to the sign that starts the imaginary part.
    auto is_sign = [&](size_t k) { return Text[k] == '+' || Text[k] == '-'; };
    size_t last = n - 1;
    size_t p = last == 0 ? 0 : last - 1;
    while (p > 0 && !is_sign(p)) --p;
    if (p > 0 && (Text[p - 1] == 'e' || Text[p - 1] == 'E')) {
        // That sign belongs to the exponent of the imaginary part.
        --p;
        while (p > 0 && !is_sign(p)) --p;
    }
    std::string real_text = Text.substr(0, p);
    std::string imag_text = Text.substr(p, last - p);
    double re = real_text.empty() ? 0.0 : text_float(real_text);
    double im = text_float(imag_text);
    return Tcomplex{re, im};
}

Tcomplex ComplexEXP(const Tcomplex &z) {
    long double m = std::exp(static_cast<long double>(z.r));
    return make(m * std::cos(static_cast<long double>(z.i)), m * std::sin(static_cast<long double>(z.i)));
}

Tcomplex ComplexLN(const Tcomplex &z) {
    if (ComplexEqualZero(z)) throw EMathError(with_value(msg_discriminant, ComplexToStr(z)));
    long double r = z.r, i = z.i;
    return make(0.5L * std::log(r * r + i * i), std::atan2(i, r));
}

Tcomplex ComplexSQRT(const Tcomplex &z) {
    if (ComplexEqualZero(z)) return NullComplex();
    long double r = z.r, i = z.i;
    long double t = std::sqrt((std::sqrt(r * r + i * i) + std::fabs(r)) * 0.5L);
    long double u = i / (2 * t);
    if (r >= 0) return make(t, u);
    if (i >= 0) return make(u, t);
    return make(-u, -t);
}

Tcomplex ComplexSIN(const Tcomplex &z) {
    long double r = z.r, i = z.i;
    return make(std::sin(r) * std::cosh(i), std::cos(r) * std::sinh(i));
}

Tcomplex ComplexCOS(const Tcomplex &z) {
    long double r = z.r, i = z.i;
    return make(std::cos(r) * std::cosh(i), -std::sin(r) * std::sinh(i));
}

Tcomplex ComplexTAN(const Tcomplex &z) {
    Tcomplex c = ComplexCOS(z);
    if (ComplexEqualZero(c)) throw EMathError(with_value(msg_cosine, ComplexToStr(z)));
    return DivComplex(ComplexSIN(z), c);
}

Tcomplex ComplexCOTAN(const Tcomplex &z) {
    return InversComplex(ComplexTAN(z));
}
Tcomplex ComplexSEC(const Tcomplex &z) {
    return InversComplex(ComplexCOS(z));
}
Tcomplex ComplexCOSEC(const Tcomplex &z) {
    return InversComplex(ComplexSIN(z));
}

Tcomplex ComplexSINH(const Tcomplex &z) {
    long double r = z.r, i = z.i;
    return make(std::sinh(r) * std::cos(i), std::cosh(r) * std::sin(i));
}

Tcomplex ComplexCOSH(const Tcomplex &z) {
    long double r = z.r, i = z.i;
    return make(std::cosh(r) * std::cos(i), std::sinh(r) * std::sin(i));
}

Tcomplex ComplexTANH(const Tcomplex &z) {
    return DivComplex(ComplexSINH(z), ComplexCOSH(z));
}
Tcomplex ComplexCOTANH(const Tcomplex &z) {
    return InversComplex(ComplexTANH(z));
}
Tcomplex ComplexSECH(const Tcomplex &z) {
    return InversComplex(ComplexCOSH(z));
}
Tcomplex ComplexCOSECH(const Tcomplex &z) {
    return InversComplex(ComplexSINH(z));
}

Tcomplex ComplexARGSINH(const Tcomplex &z) {
    const Tcomplex one = MakeComplex(1, 0);
    return ComplexLN(AddComplex(z, ComplexSQRT(AddComplex(MulComplex(z, z), one))));
}

Tcomplex ComplexARGCOSH(const Tcomplex &z) {
    // Note 4: the product of the two roots keeps the principal branch.
    const Tcomplex one = MakeComplex(1, 0);
    Tcomplex root = MulComplex(ComplexSQRT(AddComplex(z, one)), ComplexSQRT(SubComplex(z, one)));
    return ComplexLN(AddComplex(z, root));
}

Tcomplex ComplexARGTANH(const Tcomplex &z) {
    const Tcomplex one = MakeComplex(1, 0);
    Tcomplex below = SubComplex(one, z);
    if (ComplexEqualZero(below)) throw EDivByZero(msg_dividing);
    return DivComplex(ComplexLN(DivComplex(AddComplex(z, one), below)), MakeComplex(2, 0));
}

Tcomplex ComplexARCSIN(const Tcomplex &z) {
    return MulComplexParNegI(ComplexARGSINH(MulComplexParI(z)));
}

Tcomplex ComplexARCCOS(const Tcomplex &z) {
    const Tcomplex one = MakeComplex(1, 0);
    Tcomplex root = ComplexSQRT(SubComplex(one, MulComplex(z, z)));
    return MulComplexParNegI(ComplexLN(AddComplex(z, MulComplexParI(root))));
}

Tcomplex ComplexARCTAN(const Tcomplex &z) {
    return MulComplexParNegI(ComplexARGTANH(MulComplexParI(z)));
}
