// Number texts: see number_text.h.
#include "measure/number_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kCutDigits = 12;    // digits kept of the exact expansion
constexpr int kShownDigits = 11;  // significant digits ever shown
constexpr int kMaxDecimals = 11;
constexpr int kMaxFixedExponent = 99;  // beyond, a fixed text would run to 100+ digits

// The longest fixed text: "-", 100 integer digits, ".", 11 decimals.
constexpr int kFixedBuffer = 1 + (kMaxFixedExponent + 1) + 1 + kMaxDecimals;
constexpr int kScientificBuffer = 18;

// |r| = 0.d1d2d3... x 10^(exponent + 1); a digit at or beyond count is 0.
struct DecimalDigits {
    char digit[kCutDigits];
    int count;
    int exponent;
    bool negative;
};

char DigitAt(const DecimalDigits& v, int i) { return i >= 0 && i < v.count ? v.digit[i] : '0'; }

// The exact expansion of a finite r, cut (not rounded) after 12 significant digits.
//
// to_chars with a precision is correctly rounded, which is exact once the precision covers
// every digit the double has. A double m x 2^k (m odd) with k < 0 ends at decimal place -k,
// so it has E + 1 - k significant digits; an integer has at most E + 1. E is bounded from
// above by the binary exponent, with a margin, so the request never falls short; any extra
// digits are zeros. The worst case, near the smallest normal doubles, is about 770 digits.
DecimalDigits CutDigits(double r) {
    DecimalDigits v{};
    v.negative = r < 0;
    const double a = std::fabs(r);
    if (a == 0) {
        std::fill(v.digit, v.digit + kCutDigits, '0');
        v.count = kCutDigits;
        return v;
    }
    int e2 = 0;
    const double fraction = std::frexp(a, &e2);  // a = fraction x 2^e2, 0.5 <= fraction < 1
    uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    int k = e2 - 53;
    const int zeros = std::countr_zero(mantissa);
    mantissa >>= zeros;
    k += zeros;
    const int e10_bound = static_cast<int>(std::ceil(e2 * 0.30103)) + 1;
    const int needed = e10_bound + 1 + (k < 0 ? -k : 0) + 1;

    char text[800];  // d.ddd...e-xxx
    const int precision = std::clamp(needed, kCutDigits, 780) - 1;
    const auto [end, ec] = std::to_chars(text, text + sizeof text, a, std::chars_format::scientific, precision);
    if (ec != std::errc{}) {  // cannot happen with this buffer; keep a plain zero rather than junk
        std::fill(v.digit, v.digit + kCutDigits, '0');
        v.count = kCutDigits;
        return v;
    }
    const char* p = text;
    while (p < end && *p != 'e' && v.count < kCutDigits) {
        if (*p != '.') v.digit[v.count++] = *p;
        ++p;
    }
    // The exponent ends the text: look for it from the end rather than past hundreds of digits.
    p = end;
    while (p > text && p[-1] != 'e') --p;
    if (p > text) {
        const bool minus = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        int exponent = 0;
        std::from_chars(p, end, exponent);
        v.exponent = minus ? -exponent : exponent;
    }
    return v;
}

// Rounds to n digits, 0 <= n <= 11, half away from zero. A carry out of the first digit leaves
// "1" and raises the exponent.
void RoundDigits(DecimalDigits& v, int n) {
    const bool up = DigitAt(v, n) >= '5';
    v.count = std::min(v.count, n);
    for (int i = v.count; i < n; ++i) v.digit[i] = '0';
    v.count = n;
    if (!up) return;
    int i = n - 1;
    while (i >= 0 && v.digit[i] == '9') v.digit[i--] = '0';
    if (i >= 0) {
        ++v.digit[i];
        return;
    }
    v.digit[0] = '1';
    v.count = 1;
    ++v.exponent;
}

// The fixed text of v with d decimals into out; 0 when it would need more than 100 integer
// digits, which the caller shows in exponent form instead.
int FormatFixed(DecimalDigits v, int d, char* out) {
    const int n = std::min(d + v.exponent + 1, kShownDigits);
    if (n < 0) v.count = 0;  // too small to reach even the last decimal
    else RoundDigits(v, n);
    if (v.exponent > kMaxFixedExponent) return 0;
    char* p = out;
    if (v.negative) *p++ = '-';
    if (v.exponent < 0) *p++ = '0';
    else
        for (int i = 0; i <= v.exponent; ++i) *p++ = DigitAt(v, i);
    if (d > 0) {
        *p++ = '.';
        // Decimal place j holds the digit of index exponent + j; before the first digit it is 0.
        for (int j = 1; j <= d; ++j) *p++ = DigitAt(v, v.exponent + j);
    }
    return static_cast<int>(p - out);
}

int FormatScientific(DecimalDigits v, char* out) {
    RoundDigits(v, kShownDigits);
    char* p = out;
    *p++ = v.negative ? '-' : ' ';
    *p++ = DigitAt(v, 0);
    *p++ = '.';
    for (int i = 1; i < kShownDigits; ++i) *p++ = DigitAt(v, i);
    *p++ = 'E';
    *p++ = v.exponent < 0 ? '-' : '+';
    const int e = std::abs(v.exponent);
    if (e >= 100) *p++ = static_cast<char>('0' + e / 100);
    *p++ = static_cast<char>('0' + e / 10 % 10);
    *p++ = static_cast<char>('0' + e % 10);
    return static_cast<int>(p - out);
}

std::string NonFiniteText(double r, bool blank) {
    if (std::isnan(r)) return blank ? " NaN" : "NaN";
    if (r < 0) return "-Inf";
    return blank ? " Inf" : "Inf";
}

// The exponent form as FixedText and RealToText give it for huge values: no leading blank.
std::string UnblankedScientific(const DecimalDigits& v) {
    char text[kScientificBuffer];
    const int len = FormatScientific(v, text);
    return text[0] == ' ' ? std::string(text + 1, len - 1) : std::string(text, len);
}

}  // namespace

std::string IntToText(int32_t v) {
    char text[11];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    (void)ec;  // 11 characters hold every 32-bit value
    return std::string(text, end);
}

std::string FixedText(double r, int d) {
    if (!std::isfinite(r)) return NonFiniteText(r, false);
    d = std::clamp(d, 0, kMaxDecimals);
    const DecimalDigits v = CutDigits(r);
    char text[kFixedBuffer];
    const int len = FormatFixed(v, d, text);
    if (len == 0) return UnblankedScientific(v);
    return std::string(text, len);
}

std::string ScientificText(double r) {
    if (!std::isfinite(r)) return NonFiniteText(r, true);
    char text[kScientificBuffer];
    const int len = FormatScientific(CutDigits(r), text);
    return std::string(text, len);
}

std::string RealToText(double r) {
    if (!std::isfinite(r)) return NonFiniteText(r, false);
    const DecimalDigits v = CutDigits(r);
    char text[kFixedBuffer];
    const int len = FormatFixed(v, kMaxDecimals, text);
    // Trimming zeros off an exponent form would eat its exponent ("E+100" to "E+1").
    if (len == 0) return UnblankedScientific(v);
    std::string s(text, len);
    TrimTrailing(s, '0');
    if (s == "0.") {
        if (r == 0) s = "0.0";
        else {
            char sci[kScientificBuffer];
            s.assign(sci, FormatScientific(v, sci));
        }
    }
    TrimLeading(s, ' ');
    return s;
}

void TrimTrailing(std::string& s, char c) {
    const std::size_t last = s.find_last_not_of(c);
    s.resize(last == std::string::npos ? 0 : last + 1);
}

void TrimLeading(std::string& s, char c) { s.erase(0, s.find_first_not_of(c)); }
