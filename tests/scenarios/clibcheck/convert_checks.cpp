// Text to numbers: strtol and its kin (bases, signs, where the scan ends,
// overflow to the limit with ERANGE), atoi and its kin, strtod and atof.
#include <errno.h>
#include <inttypes.h>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "clibcheck.h"

namespace {

// The scan's end as an index into the text.
int32_t EndAt(const char* end, const char* text)
{
    return static_cast<int32_t>(end - text);
}

void IntegerChecks()
{
    const char* text = "  -0x1Fz";
    char* end = nullptr;
    CHECK(strtol(text, &end, 0) == -31);
    CHECK_EQ(EndAt(end, text), 7);
    CHECK(strtol("077", nullptr, 0) == 63);
    CHECK(strtol("077", nullptr, 10) == 77);
    CHECK(strtol("zz", nullptr, 36) == 35 * 36 + 35);
    CHECK(strtol("+12", nullptr, 10) == 12);
    text = "abc";
    CHECK(strtol(text, &end, 10) == 0);
    CHECK_EQ(EndAt(end, text), 0);   // no number: the end is the start
    CHECK(strtol("2147483647", nullptr, 10) == 2147483647L);
    errno = 0;
    CHECK(strtol("99999999999999999999", nullptr, 10) == LONG_MAX);
    CHECK_EQ(errno, ERANGE);
    errno = 0;
    CHECK(strtol("-99999999999999999999", nullptr, 10) == LONG_MIN);
    CHECK_EQ(errno, ERANGE);
    CHECK(strtoul("4294967295", nullptr, 10) == 4294967295UL);
    CHECK(strtoul("-1", nullptr, 10) == ULONG_MAX);
    CHECK(strtoll("-9223372036854775808", nullptr, 10) == LLONG_MIN);
    errno = 0;
    CHECK(strtoll("9223372036854775808", nullptr, 10) == LLONG_MAX);
    CHECK_EQ(errno, ERANGE);
    CHECK(strtoull("18446744073709551615", nullptr, 10) == ULLONG_MAX);
    CHECK(strtoull("0xFFFFFFFFFFFFFFFF", nullptr, 16) == ULLONG_MAX);
    CHECK(strtoimax("-1234567890123", nullptr, 10) == INTMAX_C(-1234567890123));
    CHECK(strtoumax("1234567890123", nullptr, 0) == UINTMAX_C(1234567890123));
    CHECK_EQ(atoi("  42abc"), 42);
    CHECK_EQ(atoi("-7"), -7);
    CHECK(atol("-99") == -99L);
    CHECK(atoll("123456789012") == 123456789012LL);
}

void RealChecks()
{
    const char* text = "3.5e2x";
    char* end = nullptr;
    CHECK(strtod(text, &end) == 350.0);
    CHECK_EQ(EndAt(end, text), 5);
    CHECK(strtod("0x1p-2", nullptr) == 0.25);
    CHECK(strtod("-0.1", nullptr) == -0.1);
    CHECK(strtod("1.7976931348623157e308", nullptr) == 1.7976931348623157e308);
    CHECK(strtod("4.9406564584124654e-324", nullptr) > 0);   // the smallest subnormal
    CHECK(isinf(strtod("inf", nullptr)));
    // A NaN by its bits: all exponent bits set, a fraction not zero.
    const double nan = strtod("nan", nullptr);
    uint64_t bits;
    memcpy(&bits, &nan, sizeof bits);
    CHECK((bits >> 52 & 0x7FF) == 0x7FF && (bits & 0xFFFFFFFFFFFFFull) != 0);
    if (FpuOrdersNan())
        CHECK(isnan(nan));
    errno = 0;
    CHECK(strtod("1e400", nullptr) == HUGE_VAL);
    CHECK_EQ(errno, ERANGE);
    CHECK(atof("-2.5") == -2.5);
    CHECK(atof("12e-1") == 1.2);
}

}  // namespace

void RunConvertChecks()
{
    CheckGroup("strtol and its kin");
    IntegerChecks();
    CheckGroup("strtod");
    RealChecks();
}
