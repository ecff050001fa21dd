// CLIBUSE: a program as a DOS programmer brings it, written against the C and
// C++ libraries: line offsets of a text in an XmsArray, the lines' words in a
// std::vector<std::string>, sorted, searched and printed with printf. Its
// output must be the same on the host and on DOS (line ends aside).
#include <ctype.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "xms_array.h"

namespace {

const char kText[] =
    "alpha 12 beta\n"
    "Gamma -7 delta 0x1F\n"
    "epsilon 2000000000 zeta\n"
    "eta 42 theta iota\n";

// Orders ints for both qsort and bsearch, which must agree on the order. Comparing avoids the
// overflow that x - y can hit when the values lie far apart.
int CompareInts(const void* a, const void* b)
{
    const int x = *static_cast<const int*>(a);
    const int y = *static_cast<const int*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

struct Totals {
    int64_t sum = 0;
    // Starts at 1, the neutral factor. Unsigned, so wrapping past 64 bits is defined: the factor
    // -7 enters as 2^64 - 7.
    uint64_t product = 1;
};

}  // namespace

int main()
{
    // Line offsets in extended memory.
    XmsArray<uint32_t> offsets(64, 64);
    int32_t lines = 0;
    offsets[lines++] = 0;
    // A line starts after each newline but the last, which the terminator follows. The first
    // newline is at index 13, so the second line's offset is 14.
    for (uint32_t i = 0; kText[i] != '\0'; ++i)
        if (kText[i] == '\n' && kText[i + 1] != '\0')
            offsets[lines++] = i + 1;
    printf("%d lines, XMS usable %d\n", static_cast<int>(lines), static_cast<int>(offsets.usable));

    // The words of each line, numbers converted, the rest upper-cased.
    std::vector<std::string> words;
    auto totals = std::make_unique<Totals>();
    int numbers[16];
    int counted = 0;
    for (int32_t line = 0; line < lines; ++line) {
        const char* at = kText + static_cast<uint32_t>(offsets[line]);
        while (*at != '\n' && *at != '\0') {
            while (*at == ' ')
                ++at;
            char word[32];
            size_t length = strcspn(at, " \n");
            // A word over 31 characters is cut to leave room for the terminator; at advances by
            // the cut length, so the rest is read as the next word.
            if (length >= sizeof word)
                length = sizeof word - 1;
            memcpy(word, at, length);
            word[length] = '\0';
            at += length;
            if (isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-') {
                // Base 0 takes the base from the prefix, so 0x1F adds 31 to the sum.
                const long long value = strtoll(word, nullptr, 0);
                totals->sum += value;
                totals->product *= static_cast<uint64_t>(value);
                // atoi reads decimal only and stops at the x, so 0x1F is stored as 0 here.
                if (counted < 16)
                    numbers[counted++] = atoi(word);
                printf("number %-10s strtol %ld\n", word, strtol(word, nullptr, 0));
            } else {
                for (char* c = word; *c != '\0'; ++c)
                    *c = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
                words.push_back(word);
            }
        }
    }

    std::sort(words.begin(), words.end());
    std::string joined;
    for (const std::string& w : words)
        joined += (joined.empty() ? "" : ",") + w;
    printf("%zu words: %s\n", words.size(), joined.c_str());

    qsort(numbers, static_cast<size_t>(counted), sizeof numbers[0], CompareInts);
    const int wanted = 42;
    const void* found = bsearch(&wanted, numbers, static_cast<size_t>(counted), sizeof numbers[0],
                                CompareInts);
    // The text must keep at least five numbers, or unset elements are printed. Sorted they are -7,
    // 0, 12, 42, 2000000000, so 42 is at index 3.
    printf("sorted %d %d %d %d %d, 42 at %d\n", numbers[0], numbers[1], numbers[2], numbers[3],
           numbers[4], found ? static_cast<int>(static_cast<const int*>(found) - numbers) : -1);

    const int64_t sum = totals->sum;
    // The sum is 2000000078, which gives 285714296 remainder 6.
    printf("sum %" PRId64 ", /7 %" PRId64 " rem %" PRId64 ", product %" PRIu64 " %%1000003 %" PRIu64
           "\n",
           sum, sum / 7, sum % 7, totals->product, totals->product % 1000003u);
    printf("mean %.3f %e %g [%8.2f] [%-8.1e]\n", static_cast<double>(sum) / counted,
           static_cast<double>(sum), 0.0001234, 3.14159, -2.5e-7);

    char line[64];
    const int length = snprintf(line, sizeof line, "%05d|%x|%X|%o|%c|%s|%p|%+i", 42, 255u, 255u, 8u,
                                'z', "str", reinterpret_cast<void*>(0x1234), 7);
    printf("snprintf %d: %s\n", length, line);
    char small[8];
    // snprintf returns the uncut length, 14, while small gets seven characters and the terminator:
    // -123456. Both arguments are evaluated before printf reads small.
    printf("cut %d: %s\n", snprintf(small, sizeof small, "%lld", -1234567890123LL), small);
    printf("XMS status %ld\n", static_cast<long>(XmsTakeStatus()));
    return 0;
}
