/*
 * Pins the text forms in which integers, flags and time stamps are written and read back. Tables
 * fix the exact result for chosen inputs, with an empty optional standing for refused text, and
 * round-trip tests then feed the formatters' output to the parsers. Time stamps take the decimal
 * separator as an argument, so writer and reader must be given the same one. The tests share no
 * state.
 */
#include "core/ValueText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace {

// The optional keeps a refusal apart from a parsed zero: "0" expects 0, while "" expects no value.
struct IntegerCase {
    const char* text;
    std::optional<int32_t> expected;
};

TEST(ValueText, ParsesIntegersWithSignsPrefixesAndRange)
{
    // Leading blanks are skipped but a trailing one refuses the text. Decimal input is held to the
    // signed 32-bit range, while hexadecimal input may fill all 32 bits, so $80000000 and above
    // come out negative. The twenty-digit row exceeds 64 bits too, which catches a parser that
    // checks the range only after its accumulator has wrapped.
    const IntegerCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"   17", 17},
        {"\t17", 17},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"$1F", 31},
        {"x1f", 31},
        {"X1F", 31},
        {"0x1", 1},
        {"0X10", 16},
        {"$7FFFFFFF", 2147483647},
        {"$FFFFFFFF", -1},          // a 32-bit pattern, as the platform reads it
        {"0x80000000", std::numeric_limits<int32_t>::min()},
        {"$000000001", 1},          // leading zeros do not count against the width
        {"$100000000", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"-$1", std::nullopt},      // no sign before a hexadecimal prefix
        {"$1G", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"12 ", std::nullopt},
        {"1.0", std::nullopt},
        {"1,000", std::nullopt},
        {"12a", std::nullopt},
        {"true", std::nullopt},
        {"- 1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseIniInteger(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(ValueText, IntegersRoundTrip)
{
    // The minimum is the delicate value: its magnitude, 2147483648, does not fit in int32_t, so
    // code that negates it first would overflow.
    for (int32_t v : {0, 1, -1, 220, 462, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
        EXPECT_EQ(ParseIniInteger(FormatIniInteger(v)), v) << v;
    }
    // A round trip alone would also pass if both directions shared the same odd notation, so the
    // text itself is pinned once.
    EXPECT_EQ(FormatIniInteger(-5), "-5");
}

TEST(ValueText, FlagsAreNonZeroIntegersOrTheDefault)
{
    struct Case {
        const char* text;
        bool dflt;
        bool expected;
    };
    // Text that does not parse as an integer yields the default, which is why "true" and "" appear
    // with both defaults. A parsed zero overrides a true default, and "99999999999" is out of
    // range, so it falls back as well.
    const Case cases[] = {
        {"1", false, true},   {"0", true, false},   {"2", false, true},  {"-1", false, true},
        {"0x1", false, true}, {"$0", true, false},  {"true", false, false}, {"true", true, true},
        {"yes", false, false}, {"", true, true},    {"", false, false},  {"99999999999", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadFlagText(c.text, c.dflt), c.expected) << '"' << c.text << "\" default " << c.dflt;
    }
    EXPECT_EQ(FormatFlag(true), "1");
    EXPECT_EQ(FormatFlag(false), "0");
}

TEST(ValueText, FormatsTimeStampsInGeneralFormat)
{
    struct Case {
        double value;
        char sep;
        const char* expected;
    };
    // Plain notation runs from 0.00001 up to just below 1E15; outside that the exponent form is
    // used, with no plus sign or padding. The last digit is rounded, not cut: 1234567890123456 has
    // 16 digits and becomes 1.23456789012346E15.
    const Case cases[] = {
        {0.0, '.', "0"},
        {1.0, '.', "1"},
        {-3.0, '.', "-3"},
        {0.5, '.', "0.5"},
        {0.5, ',', "0,5"},
        {45123.25, '.', "45123.25"},
        {45123.25, ',', "45123,25"},
        {45123.123456789, '.', "45123.123456789"},
        {1.0 / 3.0, '.', "0.333333333333333"},
        {2.0 / 3.0, '.', "0.666666666666667"},
        {45123.0 + 1.0 / 3.0, '.', "45123.3333333333"},  // 15 significant digits in all
        {0.1 + 0.2, '.', "0.3"},                          // rounding to 15 digits drops the noise
        {0.00001, '.', "0.00001"},
        {0.000012, '.', "0.000012"},
        {-0.00001, '.', "-0.00001"},
        {0.0000099, '.', "9.9E-6"},
        {0.0000015, ',', "1,5E-6"},
        {-2.25e-10, '.', "-2.25E-10"},
        {123456789012345.0, '.', "123456789012345"},
        {999999999999999.0, '.', "999999999999999"},
        {1e15, '.', "1E15"},
        {1e20, '.', "1E20"},
        {1.5e20, '.', "1.5E20"},
        {1234567890123456.0, '.', "1.23456789012346E15"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatTimeStamp(c.value, c.sep), c.expected) << c.value;
    }
}

TEST(ValueText, ParsesTimeStampsWithTheGivenSeparatorOnly)
{
    struct Case {
        const char* text;
        char sep;
        std::optional<double> expected;
    };
    // Digits may be missing on one side of the separator but not on both, and an exponent needs at
    // least one digit. Hexadecimal, "inf" and "nan" are refused although strtod would take them,
    // and 1E999 is refused because it exceeds the range of a double.
    const Case cases[] = {
        {"0", '.', 0.0},
        {"45123.25", '.', 45123.25},
        {"45123,25", ',', 45123.25},
        {"45123,25", '.', std::nullopt},  // written under a comma, read under a point
        {"45123.25", ',', std::nullopt},
        {"45123", ',', 45123.0},           // no fraction: reads under any separator
        {"  -1.5", '.', -1.5},
        {"+2", '.', 2.0},
        {".5", '.', 0.5},
        {"5.", '.', 5.0},
        {"1.5E-6", '.', 1.5e-6},
        {"1e20", '.', 1e20},
        {"1E+3", '.', 1000.0},
        {"1,5E-6", ',', 1.5e-6},
        {"1,000.5", '.', std::nullopt},    // no thousands separators
        {"1.000,5", ',', std::nullopt},
        {"1.2.3", '.', std::nullopt},
        {"", '.', std::nullopt},
        {"   ", '.', std::nullopt},
        {"-", '.', std::nullopt},
        {".", '.', std::nullopt},
        {"E5", '.', std::nullopt},
        {"1E", '.', std::nullopt},
        {"1E+", '.', std::nullopt},
        {"1.5x", '.', std::nullopt},
        {"1.5 ", '.', std::nullopt},
        {"0x10", '.', std::nullopt},
        {"inf", '.', std::nullopt},
        {"nan", '.', std::nullopt},
        {"1E999", '.', std::nullopt},
    };
    for (const auto& c : cases) {
        // The doubles are compared exactly, so the parser must produce the same value as the
        // compiler does for the literal.
        EXPECT_EQ(ParseTimeStamp(c.text, c.sep), c.expected) << '"' << c.text << "\" under '" << c.sep << "'";
    }
}

bool SameTo15Digits(double a, double b)
{
    if (a == b) return true;
    // Rounding to 15 significant digits moves a value by at most half a unit of the last digit,
    // which is 5e-15 relative to a mantissa of 1. The bound of 1e-14 leaves twice that.
    return std::fabs(a - b) <= std::fabs(a) * 1e-14;
}

TEST(ValueText, EveryWrittenTimeStampReadsBackWithin15Digits)
{
    // Fixed values at the format's switches, then a spread of pseudo-random ones of every scale.
    std::vector<double> values = {0.00001, 0.0000099999, 99999999999999.9, 999999999999999.0, 1e15,
                                  45123.999999999999, -45123.5, 1e-300, 1e300, 0.1, 36526.0};
    // The fixed seed makes every run test the same 2000 values, so a failure can be repeated.
    unsigned seed = 12345;
    for (int i = 0; i < 2000; ++i) {
        // Relies on unsigned arithmetic wrapping; a signed seed would overflow, which is
        // undefined.
        seed = seed * 1103515245u + 12345u;
        // The upper 24 bits of a 32-bit seed divided by 2^24 give a mantissa from 0 up to, but not
        // including, 1.
        double mantissa = (seed >> 8) / double(1 << 24);
        // Gives exponents from -20 to 20. The cast must come before the subtraction: a remainder
        // of 5 gives -15, but in unsigned arithmetic it would wrap to a huge number.
        int exponent = static_cast<int>(seed % 41) - 20;
        values.push_back((i % 2 ? -1 : 1) * mantissa * std::pow(10.0, exponent));
    }
    for (char sep : {'.', ','}) {
        for (double v : values) {
            std::string text = FormatTimeStamp(v, sep);
            std::optional<double> back = ParseTimeStamp(text, sep);
            // Stops the test here on a refusal, because the next checks dereference the result.
            ASSERT_TRUE(back.has_value()) << text;
            EXPECT_TRUE(SameTo15Digits(v, *back)) << v << " -> " << text << " -> " << *back;
            // The written form is the shortest: a second round gives the same text.
            EXPECT_EQ(FormatTimeStamp(*back, sep), text);
        }
    }
}

} // namespace
