// printf's conversions, flags, widths, precisions and sizes through snprintf
// (one row each: what the C standard says the text is), the other forms of
// the family (sprintf, vsnprintf, vsprintf, printf, fprintf, vprintf,
// vfprintf, puts, putchar).
#include <inttypes.h>
#include <limits.h>
#include <math.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "check.h"
#include "clibcheck.h"

namespace {

// One row: snprintf into a buffer of 64, the text and the count it returns.
#define FORMAT(expected, ...)                                                       \
    do {                                                                            \
        char text[64];                                                              \
        const int count = snprintf(text, sizeof text, __VA_ARGS__);                 \
        CHECK_TEXT(text, expected);                                                 \
        CHECK_EQ(count, static_cast<int32_t>(strlen(expected)));                    \
    } while (false)

// Formats fixed values with printf's family and compares both the text and the returned count with
// what is written in each row. The integer and floating rows go through snprintf by way of FORMAT;
// FamilyChecks then covers the other functions, using small variadic wrappers to reach the forms
// that take a va_list. The stream forms come last because their text goes to standard output,
// where only their return values can be checked here.
void IntegerRows()
{
    FORMAT("42", "%d", 42);
    FORMAT("-17", "%i", -17);
    FORMAT("4000000000", "%u", 4000000000u);
    FORMAT("ff", "%x", 255u);
    FORMAT("ABCD", "%X", 0xABCDu);
    FORMAT("10", "%o", 8u);
    FORMAT("A", "%c", 'A');
    FORMAT("text", "%s", "text");
    FORMAT("100%", "%d%%", 100);
    FORMAT("0x1234", "%p", reinterpret_cast<void*>(0x1234));
    FORMAT("   42", "%5d", 42);
    FORMAT("42   |", "%-5d|", 42);
    FORMAT("00042", "%05d", 42);
    // The sign counts towards the width: 5 leaves room for four digits.
    FORMAT("-0042", "%05d", -42);
    FORMAT("+5 -5", "%+d %+d", 5, -5);
    FORMAT(" 5", "% d", 5);
    FORMAT("0xff 0XFF 010", "%#x %#X %#o", 255u, 255u, 8u);
    FORMAT("007", "%.3d", 7);
    // Zero with a precision of zero prints no digits at all, so the count is 0 too.
    FORMAT("", "%.0d", 0);
    FORMAT("ab", "%.2s", "abc");
    FORMAT("   7", "%*d", 4, 7);
    // Both stars take an int from the arguments, width first: two characters, padded on the right
    // to five.
    FORMAT("ab   |", "%-*.*s|", 5, 2, "abcdef");
    // The cast makes the argument match %ld whether long has 32 or 64 bits, and the value fits
    // either.
    FORMAT("-2147483648", "%ld", static_cast<long>(INT32_MIN));
    FORMAT("4294967295", "%lu", static_cast<unsigned long>(UINT32_MAX));
    FORMAT("-9223372036854775808", "%lld", static_cast<long long>(INT64_MIN));
    FORMAT("18446744073709551615", "%llu", static_cast<unsigned long long>(UINT64_MAX));
    FORMAT("123456789abcdef0", "%llx", 0x123456789ABCDEF0ull);
    FORMAT("9223372036854775807", "%" PRId64, INT64_MAX);
    FORMAT("18446744073709551615", "%" PRIu64, UINT64_MAX);
    FORMAT("FFFFFFFFFFFFFFFF", "%" PRIX64, UINT64_MAX);
    FORMAT("-2147483648", "%" PRId32, INT32_MIN);
    // An int that h and hh cut to short and char, as the C standard says.
    volatile int wide = 70000;
    // 70000 - 65536 is 4464; below, 65536 leaves 0 in 16 bits, and 300 - 256 leaves 44 in 8. The
    // volatile variable keeps the values from being folded into the calls.
    FORMAT("4464", "%hd", wide);
    wide = 65536;
    FORMAT("0", "%hu", wide);
    wide = 300;
    FORMAT("44", "%hhd", wide);
    FORMAT("65535", "%zu", static_cast<size_t>(65535));
    FORMAT("-3", "%jd", static_cast<intmax_t>(-3));
    FORMAT("-8", "%td", static_cast<ptrdiff_t>(-8));
}

void FloatingRows()
{
    FORMAT("3.141590", "%f", 3.14159);
    FORMAT("2.67", "%.2f", 2.675);   // 2.67499999... in binary
    FORMAT("0 2 2", "%.0f %.0f %.0f", 0.5, 1.5, 2.5);   // halves to even
    FORMAT("  -1.500", "%8.3f", -1.5);
    FORMAT("0.000000 -0.000000", "%f %f", 0.0, -0.0);
    // 1e22 is exact in a double, so every digit is determined.
    FORMAT("10000000000000000000000", "%.0f", 1e22);
    FORMAT("1.234568e+04", "%e", 12345.678);
    FORMAT("1.5E-10", "%.1E", 1.5e-10);
    // %g with its default precision of 6 turns to an exponent when that is below -4 or at least 6:
    // 0.0001234 has -4 and 100000 has 5, so both stay plain, while 1e6 does not.
    FORMAT("0.0001234 1e+20 100000 1e+06", "%g %g %g %g", 0.0001234, 1e20, 100000.0, 1e6);
    FORMAT("3.14", "%.3g", 3.14159);
    // The # flag keeps the trailing zeros that %g would drop, up to six significant digits.
    FORMAT("1.50000", "%#g", 1.5);
    FORMAT("inf -inf", "%f %f", static_cast<double>(INFINITY), -static_cast<double>(INFINITY));
    if (FpuOrdersNan())
        FORMAT("nan", "%f", static_cast<double>(NAN));
    FORMAT("INF", "%F", static_cast<double>(INFINITY));
    FORMAT("+1.0e+00", "%+.1e", 1.0);
    FORMAT("0x1p+1", "%a", 2.0);
}

// The v forms take a va_list, which only a variadic function can make from plain arguments. Vs, Vp
// and Vfp below do the same for their own forms, each ending the list before it returns.
int Vsn(char* text, size_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int count = vsnprintf(text, size, format, arguments);
    va_end(arguments);
    return count;
}

int Vs(char* text, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int count = vsprintf(text, format, arguments);
    va_end(arguments);
    return count;
}

int Vp(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int count = vprintf(format, arguments);
    va_end(arguments);
    return count;
}

int Vfp(FILE* stream, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int count = vfprintf(stream, format, arguments);
    va_end(arguments);
    return count;
}

void FamilyChecks()
{
    // A short buffer gets what fits and a NUL; the count is of the whole text.
    char small[5] = "????";
    // Five bytes hold four characters and the NUL, yet the count is 8, which is how a caller can
    // tell that the text was cut.
    CHECK_EQ(snprintf(small, sizeof small, "%s", "abcdefgh"), 8);
    CHECK_TEXT(small, "abcd");
    // With size 0 nothing is written, so a null buffer is allowed; the call only measures.
    CHECK_EQ(snprintf(nullptr, 0, "%d", 12345), 5);
    small[0] = 'x';
    // A size of 1 has room for the NUL alone. The 'x' put there first shows that this call wrote
    // it.
    CHECK_EQ(snprintf(small, 1, "%d", 9), 1);
    CHECK_EQ(small[0], '\0');
    char text[64];
    CHECK_EQ(sprintf(text, "%s-%d", "a", 1), 3);
    CHECK_TEXT(text, "a-1");
    CHECK_EQ(Vsn(text, 4, "%d", 123456), 6);
    CHECK_TEXT(text, "123");
    CHECK_EQ(Vs(text, "%c%c", 'o', 'k'), 2);
    CHECK_TEXT(text, "ok");

    // The stream forms, on standard output: the scenario reads these lines.
    TheConsole().flush();
    // The console was flushed first so that its earlier text comes out ahead of what stdio writes.
    // The counts include the newline: "printf 1 line" is 13 characters, and 14 with it.
    CHECK_EQ(printf("printf %d %s\n", 1, "line"), 14);
    CHECK_EQ(fprintf(stdout, "fprintf %.1f\n", 2.5), 12);
    CHECK_EQ(Vp("vprintf %x\n", 255u), 11);
    CHECK_EQ(Vfp(stdout, "vfprintf %lld\n", -5ll), 12);
    // The standard promises only a value that is not negative from puts, so no exact count is
    // expected.
    CHECK(puts("puts") >= 0);
    CHECK_EQ(putchar('!'), '!');
    CHECK_EQ(putchar('\n'), '\n');
    // Pushes the lines out before the console writes again, or they could land after later console
    // text.
    CHECK_EQ(fflush(stdout), 0);
}

}  // namespace

void RunFormatChecks()
{
    CheckGroup("printf's conversions");
    IntegerRows();
    FloatingRows();
    CheckGroup("printf's family");
    FamilyChecks();
}
