// Number texts: supply voltages, the fixed and exponent forms, their rounding and the trims.
#include "measure/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace {

struct RealCase {
    double r;
    const char* expected;
};

struct FixedCase {
    double r;
    int d;
    const char* expected;
};

// Every voltage the controller can report, k tenths for k = 0..160.
TEST(NumberTextSupplyVolts, EveryTenthFromZeroToSixteen) {
    for (int k = 0; k <= 160; ++k) {
        const std::string whole = std::to_string(k / 10);
        const std::string tenth = std::to_string(k % 10);
        std::string expected;
        if (k == 0) expected = "0.0";
        else if (k % 10 == 0) expected = whole + ".";
        else expected = whole + "." + tenth;
        const double volts = k / 10.0;
        const std::string text = RealToText(volts);
        EXPECT_EQ(text, expected) << "k = " << k;
        EXPECT_GE(text.size(), 2u) << "k = " << k;
        EXPECT_LE(text.size(), 4u) << "k = " << k;
        EXPECT_EQ(FixedText(volts, 11), whole + "." + tenth + "0000000000") << "k = " << k;
    }
}

TEST(NumberTextReal, FixedAndShortFormsOfTheExamples) {
    struct Row {
        double r;
        const char* fixed;
        const char* real;
    };
    const Row rows[] = {
        {0.0, "0.00000000000", "0.0"},
        {0.1, "0.10000000000", "0.1"},
        {12.5, "12.50000000000", "12.5"},
        {13.0, "13.00000000000", "13."},
        {16.0, "16.00000000000", "16."},
        {1.0 / 3.0, "0.33333333333", "0.33333333333"},
        {2.0 / 3.0, "0.66666666667", "0.66666666667"},
        {-1.5, "-1.50000000000", "-1.5"},
        {-42.0, "-42.00000000000", "-42."},
        {0.000123, "0.00012300000", "0.000123"},
        {0.99999999999996, "1.00000000000", "1."},
        {12345678912.345, "12345678912.00000000000", "12345678912."},
        {1e20, "100000000000000000000.00000000000", "100000000000000000000."},
        {4.9e-12, "0.00000000000", "4.9000000000E-12"},
        {1e-13, "0.00000000000", "1.0000000000E-13"},
        {-1e-13, "-0.00000000000", "-0."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FixedText(row.r, 11), row.fixed) << "r = " << row.r;
        EXPECT_EQ(RealToText(row.r), row.real) << "r = " << row.r;
    }
}

// 5 x 10^-12 itself sits on the boundary of the last decimal; the double 5e-12 is stored just
// below it and the first double above it just above, so they fall on either side.
TEST(NumberTextReal, HalfOfTheLastDecimalGoesByTheStoredValue) {
    const double below = 5e-12;
    const double above = std::nextafter(5e-12, 1.0);
    EXPECT_EQ(FixedText(above, 11), "0.00000000001");
    EXPECT_EQ(RealToText(above), "0.00000000001");
    EXPECT_EQ(FixedText(below, 11), "0.00000000000");
    EXPECT_EQ(RealToText(below), "5.0000000000E-12");
}

// 10.0000000155 is stored as 10.00000001549999995..., closer to the half than 17 significant
// digits can tell ("10.000000015500000"): only the exact digits round it down.
TEST(NumberTextReal, AHairBelowAHalfRoundsDown) {
    EXPECT_EQ(RealToText(10.0000000155), "10.000000015");
    EXPECT_EQ(FixedText(10.0000000155, 9), "10.000000015");
    EXPECT_EQ(ScientificText(10.0000000155), " 1.0000000015E+01");
    EXPECT_EQ(RealToText(10.0000000165), "10.000000016");
}

TEST(NumberTextReal, SignsAndZeros) {
    const RealCase cases[] = {
        {-0.0, "0.0"},  // negative zero is still zero, not "-0."
        {-4.9e-12, "-0."}, {-0.1, "-0.1"}, {-12345678912.345, "-12345678912."}, {100.0, "100."}, {0.5, "0.5"},
    };
    for (const RealCase& c : cases) EXPECT_EQ(RealToText(c.r), c.expected) << "r = " << c.r;
}

TEST(NumberTextFixed, RoundsTheExactValueHalfAwayFromZero) {
    const FixedCase cases[] = {
        // Exact halves go away from zero (printf would give "0.12", "2", "-2", "0").
        {0.125, 2, "0.13"},
        {-0.125, 2, "-0.13"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.5, 0, "1"},
        {0.4, 0, "0"},
        // Stored values just below a half go down, just above go up.
        {0.15, 1, "0.1"},
        {0.35, 1, "0.3"},
        {0.45, 1, "0.5"},
        {2.675, 2, "2.67"},
        {1.005, 2, "1.00"},
        {0.005, 2, "0.01"},
        // Carries through nines, also into a new leading digit.
        {9.9951, 2, "10.00"},
        {99.5, 0, "100"},
        {0.0999999, 3, "0.100"},
        // A minus sign even when every digit shown is 0.
        {-0.004, 2, "-0.00"},
        {0.0049, 2, "0.00"},
        {1e-20, 11, "0.00000000000"},
        {0.0, 0, "0"},
        // The report's two decimals.
        {1.49, 2, "1.49"},
        {14.7, 2, "14.70"},
        {0.68, 2, "0.68"},
    };
    for (const FixedCase& c : cases) EXPECT_EQ(FixedText(c.r, c.d), c.expected) << "r = " << c.r << ", d = " << c.d;
}

TEST(NumberTextFixed, ShowsAtMostElevenSignificantDigits) {
    const FixedCase cases[] = {
        {12345678912.345, 11, "12345678912.00000000000"},
        {999999999999.0, 11, "1000000000000.00000000000"},
        {123456.789012345, 11, "123456.78901000000"},
        {1e20, 2, "100000000000000000000.00"},
        {12345678912.345, 0, "12345678912"},
        {98765432109876.0, 1, "98765432110000.0"},
    };
    for (const FixedCase& c : cases) EXPECT_EQ(FixedText(c.r, c.d), c.expected) << "r = " << c.r << ", d = " << c.d;
}

TEST(NumberTextFixed, DecimalsOutsideZeroToElevenAreClamped) {
    EXPECT_EQ(FixedText(1.25, -3), "1");
    EXPECT_EQ(FixedText(1.25, 40), "1.25000000000");
}

TEST(NumberTextScientific, ElevenDigitsAndATwoDigitExponent) {
    const RealCase cases[] = {
        {1e-13, " 1.0000000000E-13"},
        {4.9e-12, " 4.9000000000E-12"},
        {0.0, " 0.0000000000E+00"},
        {-0.0, " 0.0000000000E+00"},
        {1e-5, " 1.0000000000E-05"},
        {-123.456, "-1.2345600000E+02"},
        {0.5, " 5.0000000000E-01"},
        {9.999999999996, " 1.0000000000E+01"},  // the carry raises the exponent
        {1.0 / 3.0, " 3.3333333333E-01"},
        {2.0 / 3.0, " 6.6666666667E-01"},
        {6.02214076e23, " 6.0221407600E+23"},
        {-1e99, "-1.0000000000E+99"},
        {1e-99, " 1.0000000000E-99"},
        {-0.000762939453125, "-7.6293945313E-04"},  // exactly half-way (a power of two): away from zero
    };
    for (const RealCase& c : cases) {
        EXPECT_EQ(ScientificText(c.r), c.expected) << "r = " << c.r;
        EXPECT_EQ(ScientificText(c.r).size(), 17u) << "r = " << c.r;
    }
}

// None of these reach the display; they must still come out short and readable.
TEST(NumberTextOutOfRange, ExtremeValuesGiveBoundedTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        double r;
        const char* real;
        const char* fixed;
        const char* scientific;
    };
    const Row rows[] = {
        // Trimming zeros must not eat the exponent.
        {1e100, "1.0000000000E+100", "1.0000000000E+100", " 1.0000000000E+100"},
        {-1e300, "-1.0000000000E+300", "-1.0000000000E+300", "-1.0000000000E+300"},
        {DBL_MAX, "1.7976931349E+308", "1.7976931349E+308", " 1.7976931349E+308"},
        {1e-100, "1.0000000000E-100", "0.00000000000", " 1.0000000000E-100"},
        {DBL_TRUE_MIN, "4.9406564584E-324", "0.00000000000", " 4.9406564584E-324"},
        {-DBL_TRUE_MIN, "-0.", "-0.00000000000", "-4.9406564584E-324"},
        {DBL_MIN, "2.2250738585E-308", "0.00000000000", " 2.2250738585E-308"},
        {9.9999999999996e99, "1.0000000000E+100", "1.0000000000E+100", " 1.0000000000E+100"},
        {inf, "Inf", "Inf", " Inf"},
        {-inf, "-Inf", "-Inf", "-Inf"},
        {nan, "NaN", "NaN", " NaN"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RealToText(row.r), row.real) << "r = " << row.r;
        EXPECT_EQ(FixedText(row.r, 11), row.fixed) << "r = " << row.r;
        EXPECT_EQ(ScientificText(row.r), row.scientific) << "r = " << row.r;
    }
}

TEST(NumberTextOutOfRange, TheLongestFixedTextStaysWithinTheLimit) {
    // Just under 10^100: the fixed form with all its 100 integer digits.
    const std::string text = FixedText(-9.99e99, 11);
    EXPECT_EQ(text, "-999" + std::string(97, '0') + "." + std::string(11, '0'));
    EXPECT_LE(text.size(), kMaxTextLength);
}

TEST(NumberTextInt, DigitsWithMinusAndNothingElse) {
    struct Row {
        int32_t v;
        const char* expected;
    };
    const Row rows[] = {
        {0, "0"},
        {7, "7"},
        {9, "9"},
        {-5, "-5"},
        {10, "10"},
        {-10, "-10"},
        {1000000, "1000000"},
        {2147483647, "2147483647"},
        {-2147483647 - 1, "-2147483648"},
    };
    for (const Row& row : rows) EXPECT_EQ(IntToText(row.v), row.expected) << "v = " << row.v;
}

TEST(NumberTextTrim, Trailing) {
    struct Row {
        const char* s;
        char c;
        const char* expected;
    };
    const Row rows[] = {
        {"0.50000000000", '0', "0.5"}, {"12.", '0', "12."},   {"000", '0', ""}, {"", '0', ""},
        {"a00b00", '0', "a00b"},       {"1.0 ", '0', "1.0 "},
    };
    for (const Row& row : rows) {
        std::string s = row.s;
        TrimTrailing(s, row.c);
        EXPECT_EQ(s, row.expected) << "s = \"" << row.s << "\"";
    }
}

TEST(NumberTextTrim, Leading) {
    struct Row {
        std::string s;
        char c;
        std::string expected;
    };
    const Row rows[] = {
        {"   1.2E-13", ' ', "1.2E-13"},
        {" a b ", ' ', "a b "},
        {"   ", ' ', ""},
        {std::string(255, ' '), ' ', ""},
        {std::string(255, ' ') + "x", ' ', "x"},
        {"x", ' ', "x"},
        {"", ' ', ""},
        {"001.00", '0', "1.00"},
    };
    for (const Row& row : rows) {
        std::string s = row.s;
        TrimLeading(s, row.c);
        EXPECT_EQ(s, row.expected) << "s = \"" << row.s << "\"";
    }
}

}  // namespace
