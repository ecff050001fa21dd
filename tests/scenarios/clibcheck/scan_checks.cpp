// sscanf: conversions, counts, a failed match and the end of input.
#include <stdio.h>

#include "check.h"
#include "clibcheck.h"

namespace {

void StringScanChecks()
{
    int number = 0;
    char word[16] = "";
    double real = 0;
    long long big = 0;
    unsigned hex = 0;
    // The width 15 leaves the last of word's 16 bytes for the terminator, and -9000000000 needs
    // %lld because it does not fit in 32 bits.
    CHECK_EQ(sscanf("  12 abc 3.5 -9000000000 1f", "%d %15s %lf %lld %x", &number, word, &real,
                    &big, &hex),
             5);
    CHECK_EQ(number, 12);
    CHECK_TEXT(word, "abc");
    CHECK(real == 3.5);
    CHECK(big == -9000000000ll);
    CHECK_EQ(static_cast<int32_t>(hex), 0x1F);
    CHECK_EQ(sscanf("7,8", "%d,%d", &number, &hex), 2);
    // A character that cannot start a number is a failed match and counts as 0; input that ends
    // before the first conversion gives EOF.
    CHECK_EQ(sscanf("x", "%d", &number), 0);
    CHECK_EQ(sscanf("", "%d", &number), EOF);
    char letters[8] = "";
    CHECK_EQ(sscanf("abc123", "%[a-z]", letters), 1);
    CHECK_TEXT(letters, "abc");
}

}  // namespace

void RunScanChecks()
{
    CheckGroup("sscanf");
    StringScanChecks();
}
