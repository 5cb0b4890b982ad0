// Number texts for every bit pattern of a double: never a crash, never more than the text limit,
// always the promised shape, and the text reads back as the value it stands for.
//
// Input: 8 bytes per double (any pattern: NaN, infinities, subnormals, -0), then one byte whose
// value mod 12 is the decimals for FixedText; repeated while bytes last.
#include <algorithm>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "measure/number_text.h"

namespace {

void Require(bool ok) {
    if (!ok) __builtin_trap();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Long double, so that a text just above the largest double still reads back.
long double Parse(const std::string& text, std::size_t from) {
    char* end = nullptr;
    const long double value = std::strtold(text.c_str() + from, &end);
    Require(end == text.c_str() + text.size());
    return value;
}

// Blank or "-", d, ".", ten digits, "E", sign, two digits (three beyond +-99).
int CheckScientificShape(const std::string& s, double r) {
    Require(s.size() == 17 || s.size() == 18);
    Require(s[0] == (r < 0 ? '-' : ' '));
    Require(IsDigit(s[1]) && s[2] == '.');
    for (int i = 3; i < 13; ++i) Require(IsDigit(s[i]));
    Require(s[13] == 'E' && (s[14] == '+' || s[14] == '-'));
    for (std::size_t i = 15; i < s.size(); ++i) Require(IsDigit(s[i]));
    int exponent = 0;
    std::from_chars(s.data() + 15, s.data() + s.size(), exponent);
    Require((s.size() == 18) == (exponent >= 100));
    Require(r == 0 || s[1] != '0');  // normalised: a leading digit of 1..9
    return s[14] == '-' ? -exponent : exponent;
}

// The shown value may differ from r by half a unit of the last place it rounds at, with slack
// for the parse and the power of ten: a long double is only good to about 1e-19 of the value,
// which matters when r lies exactly half-way and the text rounded away from it.
void CheckClose(long double shown, double r, long double unit) {
    const long double value = static_cast<long double>(r);
    Require(std::fabs(shown - value) <= 0.5L * unit * (1 + 1e-9L) + std::fabs(value) * 1e-18L);
}

// 10^n, as std::pow gives it, worked out once: a long double power costs more than all the
// formatting of a value.
long double PowerOfTen(int n) {
    constexpr int kMost = 400;  // past every exponent a double's text can have
    static const auto table = [] {
        static long double powers[2 * kMost + 1];
        for (int i = -kMost; i <= kMost; ++i) powers[i + kMost] = std::pow(10.0L, i);
        return powers;
    }();
    return n >= -kMost && n <= kMost ? table[n + kMost] : std::pow(10.0L, n);
}

// The unit a fixed text rounds at: its last decimal, or the 11th significant digit when the
// integer part is long.
long double FixedUnit(const std::string& s, int d) {
    const std::size_t digits_from = s[0] == '-' ? 1 : 0;
    const std::size_t point = std::min(s.find('.'), s.size());
    const int integer_digits = static_cast<int>(point - digits_from);
    const bool zero_integer = integer_digits == 1 && s[digits_from] == '0';
    if (!zero_integer && integer_digits + d > 11) return PowerOfTen(integer_digits - 11);
    return PowerOfTen(-d);
}

// The first 12 significant digits of the exact expansion of a = |r| > 0, and its exponent,
// from glibc's printf: an independent source of digits. printf works on the exact value and
// rounds in the current rounding mode, so rounding toward zero cuts the expansion.
int ExactLeadingDigits(double a, char digits[12]) {
    char text[32];  // d.ddddddddddde+xxx
    std::fesetround(FE_TOWARDZERO);
    std::snprintf(text, sizeof text, "%.11e", a);
    std::fesetround(FE_TONEAREST);
    digits[0] = text[0];
    std::memcpy(digits + 1, text + 2, 11);
    return std::atoi(text + 14);
}

// The exponent form worked out from the exact digits: cut at 12, rounded half up at 11.
std::string ExpectedScientific(double r) {
    char digits[12];
    int exponent = ExactLeadingDigits(std::fabs(r), digits);
    if (digits[11] >= '5') {
        int i = 10;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            digits[0] = '1';
            ++exponent;
        }
    }
    char text[32];
    const int e = std::abs(exponent);
    std::snprintf(text, sizeof text, "%c%c.%.10sE%c%02d", r < 0 ? '-' : ' ', digits[0], digits + 1,
                  exponent < 0 ? '-' : '+', e);
    return text;
}

void CheckOne(double r, int d) {
    const std::string real = RealToText(r);
    const std::string fixed = FixedText(r, d);
    const std::string sci = ScientificText(r);
    Require(!real.empty() && real.size() <= kMaxTextLength);
    Require(!fixed.empty() && fixed.size() <= kMaxTextLength);

    if (!std::isfinite(r)) {
        Require(real.size() <= 4 && fixed.size() <= 4 && sci.size() == 4);
        return;
    }

    const int exponent = CheckScientificShape(sci, r);
    // Inside +-99 by a margin that no rounding can cross, the form is exactly 17 characters.
    const double a = std::fabs(r);
    if (a == 0 || (a >= 1e-99 && a <= 9e99)) Require(sci.size() == 17);
    if (a != 0) {
        Require(sci == ExpectedScientific(r));
        CheckClose(Parse(sci, sci[0] == ' ' ? 1 : 0), r, PowerOfTen(exponent - 10));
    }

    // Fixed forms: a plain number with exactly d decimals, unless the value is that huge.
    if (fixed.find('E') == std::string::npos) {
        Require(a < 1.1e100);
        const std::size_t point = fixed.find('.');
        if (d == 0) Require(point == std::string::npos);
        else Require(point != std::string::npos && fixed.size() - point - 1 == std::size_t(d));
        Require((fixed[0] == '-') == (r < 0));
        CheckClose(Parse(fixed, 0), r, FixedUnit(fixed, d));
    } else {
        Require(a >= 9.9e99);
    }

    // The short form: zero, a trimmed fixed text, or the exponent form without the blank.
    if (r == 0) {
        Require(real == "0.0");
    } else if (real.find('E') != std::string::npos) {
        Require(real == (sci[0] == ' ' ? sci.substr(1) : sci));
        Require((r > 0 && r < 5.1e-12) || a >= 9.9e99);
    } else {
        Require(real.back() != '0' || real == "0.0");
        Require(real.find('.') != std::string::npos);
        CheckClose(Parse(real, 0), r, FixedUnit(real, 11));
        if (real == "-0.") Require(r < 0 && r > -5.1e-12);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    while (size >= 9) {
        double r;
        std::memcpy(&r, data, sizeof r);
        CheckOne(r, data[8] % 12);
        data += 9;
        size -= 9;
    }
    if (size >= 8) {
        double r;
        std::memcpy(&r, data, sizeof r);
        CheckOne(r, 11);
    }
    return 0;
}
