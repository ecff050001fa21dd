// INTEGERS: every integer type through TheConsole() with no cast, in decimal
// and in hexadecimal, at the ends of its range (the types whose width is the
// same on the host and on DOS) or at values both widths hold (size_t, long);
// then 64-bit values made at run time and a field width. The kit test
// compares the text with its own on the host and under both DOS engines.
#include <stddef.h>
#include <stdint.h>

#include <limits>

#include "console_out.h"

namespace {

template <class T>
void Line(const char* name, T low, T high)
{
    ConsoleOut& out = TheConsole();
    out << name << " " << low << " " << high << " ";
    out.setHex(true);
    out << low << " " << high << "\n";
    out.setHex(false);
}

template <class T>
void Ends(const char* name)
{
    Line<T>(name, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
}

}  // namespace

int main()
{
    Ends<int8_t>("int8_t");
    Ends<int16_t>("int16_t");
    Ends<int32_t>("int32_t");
    Ends<int64_t>("int64_t");
    Ends<uint8_t>("uint8_t");
    Ends<uint16_t>("uint16_t");
    Ends<uint32_t>("uint32_t");
    Ends<uint64_t>("uint64_t");
    Ends<unsigned>("unsigned");
    Line<size_t>("size_t", 0, 4000000000u);
    Line<long>("long", -2147483647L - 1, 2147483647L);
    Line<unsigned long>("unsigned long", 0, 4294967295UL);
    Ends<long long>("long long");

    // Past 32 bits, from a value the compiler cannot fold (and no 64-bit
    // division, which a DOS program has no helper for).
    volatile uint64_t seed = 0x0123456789ABCDEFu;
    const uint64_t product = seed * 7;
    const int64_t negative = -static_cast<int64_t>(seed >> 3);
    ConsoleOut& out = TheConsole();
    out << "product " << product << " negative " << negative << "\n";
    out.setWidth(24);
    out << product;
    out.setWidth(3);
    out << uint8_t{7} << "\n";
    return 0;
}
