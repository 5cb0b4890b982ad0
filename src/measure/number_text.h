// Number texts: the big readout digits, the supply voltage and the report's two decimals.
//
//   IntToText(v)        decimal digits of v, "-" in front when negative, nothing else
//                       ("0", "-5", "-2147483648")
//   FixedText(r, d)     r rounded half away from zero to d decimals (d clamped to 0..11), at
//                       most 11 significant digits, later places shown as 0; "-" whenever r < 0
//                       ("12.50000000000", "-0.00", "1000000000000.00000000000")
//   ScientificText(r)   blank or "-", 11 significant digits rounded half away from zero, "E",
//                       signed exponent of two digits: 17 characters (" 1.0000000000E-13")
//   RealToText(r)       FixedText(r, 11) without trailing zeros ("12.5", "13.", "0.1"); "0.0"
//                       for zero; positive values below 0.000000000005 in exponent form
//                       without the blank ("4.9000000000E-12"); tiny negatives give "-0."
//   TrimTrailing(s, c)  removes every c at the end of s
//   TrimLeading(s, c)   removes every c at the start of s, in one go
//
// Rounding works on the exact value of the double: its true decimal expansion, cut after 12
// significant digits. A double that only approximates a rounding boundary (5e-12 is stored as
// 4.99999999999999997e-12) therefore rounds the way its stored value says.
//
// The display only ever formats values near 0..220. For the rest, the forms are bounded:
// a magnitude of 10^100 or more, after rounding, comes out of FixedText and RealToText in the
// exponent form without the blank ("1.0000000000E+100"), never as a hundred-odd digits; an
// exponent of 100 or more, or -100 or less, takes three digits (18 characters); NaN and the
// infinities give "NaN", "Inf" and "-Inf" (" NaN", " Inf", "-Inf" from ScientificText).
// No function here returns more than kMaxTextLength characters; the longest is 113.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t kMaxTextLength = 255;

std::string IntToText(int32_t v);
std::string FixedText(double r, int d);
std::string ScientificText(double r);
std::string RealToText(double r);
void TrimTrailing(std::string& s, char c);
void TrimLeading(std::string& s, char c);
