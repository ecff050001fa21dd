// The shared number formatting, checked against the C library's printf.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "number_format.h"

namespace {

// The formatter returns the length it wrote, and the string is built from that count, so no
// terminating zero is relied on.
std::string Fixed(double value, int digits)
{
    char text[kFixedTextMax];
    return std::string(text, static_cast<size_t>(ConsoleFormatFixed(value, digits, text)));
}

// The # flag keeps the decimal point even with no digits after it, so 110.0 at 0 digits must come
// out as "110.". The largest finite double has 309 digits before the point, hence the large
// buffer.
std::string Printf(double value, int digits)
{
    char text[400];
    std::snprintf(text, sizeof text, "%#.*f", digits, value);
    return text;
}

TEST(NumberFormat, DecimalAndHexCoverTheirRanges)
{
    const struct {
        int32_t value;
        const char* decimal;
        const char* hex;
    } cases[] = {
        {0, "0", "0"},
        {160, "160", "A0"},
        {-5, "-5", "FFFFFFFB"},
        {2147483647, "2147483647", "7FFFFFFF"},
        {-2147483647 - 1, "-2147483648", "80000000"},
        {65535 * 1024, "67107840", "3FFFC00"},
    };
    for (const auto& c : cases) {
        // The longest text, "-2147483648", takes 11 characters.
        char text[12];
        EXPECT_EQ(std::string(text, static_cast<size_t>(ConsoleFormatDecimal(c.value, text))), c.decimal);
        EXPECT_EQ(std::string(text, static_cast<size_t>(ConsoleFormatHex(static_cast<uint32_t>(c.value),
                                                                 text))), c.hex);
    }
}

// Integer is deduced from both arguments, so the value must have exactly the formatter's parameter
// type.
template <class Integer>
std::string Text(int (*format)(Integer, char*), Integer value)
{
    // Zero-filled so that the byte just past the returned length is still zero unless the
    // formatter wrote there.
    char text[24] = {};
    const int length = format(value, text);
    EXPECT_EQ(text[length], '\0') << "wrote past its length";
    return std::string(text, static_cast<size_t>(length));
}

std::string PrintfText(const char* format, unsigned long long value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The 64-bit digits come from 16-bit limbs: a limb dropped or carried wrong
// shows at the limb edges (2^16, 2^32, 2^48) and at the ends of the range.
TEST(NumberFormat, SixtyFourBitsAndUnsignedMatchPrintf)
{
    std::vector<uint64_t> values = {0, 1, 9, 10, 99999, 4294967295u, 4294967296u,
                                    10000000000000000000u, 18446744073709551615u};
    // Shifting in two steps keeps the last round defined: for bits = 63 a single shift by 64 would
    // not be, while this gives 0, and delta -1 then wraps to the largest value. For bits = 15 the
    // values are 65535, 65536 and 65537.
    for (int bits = 15; bits < 64; bits += 16)
        for (int delta = -1; delta <= 1; ++delta)
            values.push_back((uint64_t{1} << bits << 1) + static_cast<uint64_t>(delta));
    std::mt19937_64 random(27);
    // The random shift of 0 to 63 spreads the values over all lengths; unshifted, nearly all would
    // have 19 or 20 digits.
    for (int i = 0; i < 2000; ++i)
        values.push_back(random() >> (random() % 64));
    for (const uint64_t v : values) {
        const int64_t s = static_cast<int64_t>(v);
        EXPECT_EQ(Text(ConsoleFormatUnsigned64, v), PrintfText("%llu", v)) << v;
        EXPECT_EQ(Text(ConsoleFormatDecimal64, s), PrintfText("%lld", v)) << v;
        EXPECT_EQ(Text(ConsoleFormatHex64, v), PrintfText("%llX", v)) << v;
        const uint32_t low = static_cast<uint32_t>(v);
        EXPECT_EQ(Text(ConsoleFormatUnsigned, low), PrintfText("%llu", low)) << low;
    }
    EXPECT_EQ(Text(ConsoleFormatDecimal64, INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(Text(ConsoleFormatDecimal64, INT64_MAX), "9223372036854775807");
}

TEST(NumberFormat, FixedMatchesPrintfOnChosenValues)
{
    // 0.125 and 0.375 are exact ties at two digits and go to the even digit, 0.12 and 0.38. 2.675
    // is stored slightly below its decimal form, so it gives 2.67. -0.001 keeps its sign as -0.00.
    const double values[] = {0.0, -0.0, 0.004, 0.005, 0.015, 0.125, 0.375, 1.005, 2.675,
                             11.0, 110.0, 687.5, 999.995, 1e-300, 5e-324, 123456789.125,
                             4.5e15, 9007199254740993.0, 1e22, 1.7976931348623157e308,
                             -1.25, -0.001, 65535.0};
    for (const double value : values)
        for (int digits = 0; digits <= kFixedMaxDigits; ++digits)
            EXPECT_EQ(Fixed(value, digits), Printf(value, digits)) << value << " " << digits;
}

TEST(NumberFormat, FixedMatchesPrintfOnRandomValues)
{
    std::mt19937_64 random(20261222);
    for (int i = 0; i < 200000; ++i) {
        double value;
        switch (i % 3) {
        case 0: {   // ratios of small integers, like the benchmark's figures
            const double ticks = static_cast<double>(random() % 100000);
            // The + 1 keeps both divisors from being zero.
            value = ticks * 55 * 1000 / static_cast<double>(random() % 5000 + 1) /
                    static_cast<double>(random() % 20000 + 1);
            break;
        }
        case 1: {   // any bit pattern that is a finite double
            const uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
            // An exponent of all ones means infinity or NaN, which have a test of their own.
            if (!std::isfinite(value))
                value = 1.5;
            break;
        }
        default:   // near ties of the last digit kept
            // For example 1234 gives 1.2345, halfway between two results at three digits, except
            // for binary rounding.
            value = static_cast<double>(random() % 1000000) / 1000.0 + 0.0005;
            break;
        }
        const int digits = static_cast<int>(random() % (kFixedMaxDigits + 1));
        // ASSERT ends the test at the first mismatch instead of reporting up to 200000 of them.
        ASSERT_EQ(Fixed(value, digits), Printf(value, digits)) << value << " " << digits;
    }
}

// The two digits asked for leave no trace: neither point nor zeros follow the name.
TEST(NumberFormat, NonFiniteValuesAreNamed)
{
    EXPECT_EQ(Fixed(std::numeric_limits<double>::infinity(), 2), "inf");
    EXPECT_EQ(Fixed(-std::numeric_limits<double>::infinity(), 2), "-inf");
    EXPECT_EQ(Fixed(std::numeric_limits<double>::quiet_NaN(), 2), "nan");
}

}  // namespace
