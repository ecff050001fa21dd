// <stdlib.h> and <inttypes.h> beyond the conversions: abs, div and their
// kin, qsort and bsearch against a plain insertion sort and a linear search,
// rand's repeatable sequence, and the allocation functions.
#include <errno.h>
#include <inttypes.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "clibcheck.h"

namespace {

void ArithmeticChecks()
{
    CHECK_EQ(abs(-5), 5);
    CHECK_EQ(abs(INT_MIN + 1), INT_MAX);
    CHECK(labs(-70000L) == 70000L);
    CHECK(llabs(-9000000000LL) == 9000000000LL);
    CHECK(imaxabs(INTMAX_C(-5)) == 5);
    // Quotients truncate toward zero; the remainder takes the dividend's sign.
    const div_t d = div(-7, 2);
    CHECK_EQ(d.quot, -3);
    CHECK_EQ(d.rem, -1);
    const ldiv_t l = ldiv(7L, -2L);
    CHECK(l.quot == -3L && l.rem == 1L);
    const lldiv_t ll = lldiv(-9000000001LL, 1000LL);
    CHECK(ll.quot == -9000000LL && ll.rem == -1LL);
    const imaxdiv_t m = imaxdiv(INTMAX_C(100), INTMAX_C(7));
    CHECK(m.quot == 14 && m.rem == 2);
}

int CompareInts(const void* a, const void* b)
{
    const int x = *static_cast<const int*>(a);
    const int y = *static_cast<const int*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

int CompareTexts(const void* a, const void* b)
{
    return strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

void SortChecks()
{
    // Numbers with many repeats, in an order of their own; the oracle is an
    // insertion sort.
    constexpr int kCount = 300;
    int numbers[kCount];
    int expected[kCount];
    uint32_t state = 12345;
    for (int i = 0; i < kCount; ++i) {
        state = state * 1103515245u + 12345u;
        numbers[i] = static_cast<int>(state >> 16) % 97 - 40;
    }
    memcpy(expected, numbers, sizeof numbers);
    for (int i = 1; i < kCount; ++i)
        for (int j = i; j > 0 && expected[j - 1] > expected[j]; --j) {
            const int t = expected[j];
            expected[j] = expected[j - 1];
            expected[j - 1] = t;
        }
    qsort(numbers, kCount, sizeof numbers[0], CompareInts);
    CHECK(memcmp(numbers, expected, sizeof numbers) == 0);
    qsort(numbers, 0, sizeof numbers[0], CompareInts);   // nothing to do
    qsort(numbers, kCount, sizeof numbers[0], CompareInts);   // sorted already
    CHECK(memcmp(numbers, expected, sizeof numbers) == 0);

    const char* words[] = {"pear", "apple", "fig", "banana", "apple", "cherry"};
    qsort(words, 6, sizeof words[0], CompareTexts);
    CHECK_TEXT(words[0], "apple");
    CHECK_TEXT(words[1], "apple");
    CHECK_TEXT(words[2], "banana");
    CHECK_TEXT(words[5], "pear");

    // bsearch finds every value there is, at an index that holds it, and
    // none that is not there.
    for (int value = -45; value <= 60; ++value) {
        const int* found = static_cast<const int*>(
            bsearch(&value, numbers, kCount, sizeof numbers[0], CompareInts));
        bool present = false;
        for (int i = 0; i < kCount; ++i)
            present = present || numbers[i] == value;
        CHECK(found == nullptr ? !present : present && *found == value);
    }
    const int one = 1;
    CHECK(bsearch(&one, numbers, 0, sizeof numbers[0], CompareInts) == nullptr);
}

void RandomChecks()
{
    srand(7);
    int first[8];
    for (int& value : first)
        value = rand();
    srand(7);
    bool same = true;
    bool inRange = true;
    for (const int value : first) {
        const int again = rand();
        same = same && again == value;
        inRange = inRange && again >= 0 && again <= RAND_MAX;
    }
    CHECK(same);
    CHECK(inRange);
    CHECK(first[0] != first[1] || first[1] != first[2]);
    CHECK(RAND_MAX >= 32767);
}

void AllocationChecks()
{
    char* text = static_cast<char*>(malloc(100));
    CHECK(text != nullptr);
    if (text == nullptr)
        return;
    strcpy(text, "kept across realloc");
    char* grown = static_cast<char*>(realloc(text, 3000));
    CHECK(grown != nullptr);
    if (grown != nullptr) {
        CHECK_TEXT(grown, "kept across realloc");
        text = grown;
    }
    char* shrunk = static_cast<char*>(realloc(text, 10));
    CHECK(shrunk != nullptr);
    if (shrunk != nullptr)
        text = shrunk;
    CHECK(memcmp(text, "kept acros", 10) == 0);
    free(text);
    free(nullptr);

    unsigned char* zeros = static_cast<unsigned char*>(calloc(500, 4));
    CHECK(zeros != nullptr);
    if (zeros != nullptr) {
        bool allZero = true;
        for (int i = 0; i < 2000; ++i)
            allZero = allZero && zeros[i] == 0;
        CHECK(allZero);
        free(zeros);
    }
    void* fresh = realloc(nullptr, 16);   // as malloc
    CHECK(fresh != nullptr);
    free(fresh);
    // On DOS (a 32-bit size_t): a product past what size_t holds, and a
    // block past the near heap's 65520 bytes, refused. (The host's
    // sanitizer ends a program at the first, and its heap has room.)
    if (sizeof(size_t) == 4) {
        errno = 0;
        volatile size_t half = SIZE_MAX / 2;
        CHECK(calloc(half, 4) == nullptr);
        CHECK_EQ(errno, ENOMEM);
        errno = 0;
        CHECK(malloc(70000) == nullptr);
        CHECK_EQ(errno, ENOMEM);
    }
}

}  // namespace

void RunStdlibChecks()
{
    CheckGroup("abs and div");
    ArithmeticChecks();
    CheckGroup("qsort and bsearch");
    SortChecks();
    CheckGroup("rand");
    RandomChecks();
    CheckGroup("malloc and its kin");
    AllocationChecks();
}
