// <string.h>'s functions that RTCHECK's string group does not have: those
// with state, the locale's or the heap.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "clibcheck.h"

void RunStringChecks()
{
    CheckGroup("strtok");
    // strtok overwrites delimiters with terminators, so the text must be a writable array. It
    // keeps its place between calls, and the run of delimiters before "three" yields no empty
    // token.
    char line[] = " one,two,, three ";
    CHECK_TEXT(strtok(line, " ,"), "one");
    CHECK_TEXT(strtok(nullptr, " ,"), "two");
    CHECK_TEXT(strtok(nullptr, " ,"), "three");
    CHECK(strtok(nullptr, " ,") == nullptr);
    char blanks[] = "   ";
    CHECK(strtok(blanks, " ") == nullptr);

    CheckGroup("strdup, strndup, strnlen");
    char* copy = strdup("duplicate");
    CHECK(copy != nullptr);
    if (copy != nullptr) {
        CHECK_TEXT(copy, "duplicate");
        free(copy);
    }
    // At most 3 characters are copied and a terminator is added, so this copy too must be freed.
    copy = strndup("duplicate", 3);
    CHECK(copy != nullptr);
    if (copy != nullptr) {
        CHECK_TEXT(copy, "dup");
        free(copy);
    }
    CHECK_EQ(static_cast<int32_t>(strnlen("abcdef", 4)), 4);
    CHECK_EQ(static_cast<int32_t>(strnlen("ab", 4)), 2);

    CheckGroup("strerror, strcoll, strxfrm");
    CHECK_TEXT(strerror(ENOENT), "No such file or directory");
    CHECK_TEXT(strerror(EACCES), "Permission denied");
    // The text for an unknown number varies by library, so only its presence is checked.
    CHECK(strerror(12345) != nullptr);
    // The C locale compares as strcmp does.
    CHECK(strcoll("apple", "banana") < 0);
    CHECK(strcoll("b", "a") > 0);
    CHECK_EQ(strcoll("same", "same"), 0);
    char transformed[16];
    // The returned length excludes the terminator; 3 is below 16, so transformed holds the whole
    // result.
    CHECK_EQ(static_cast<int32_t>(strxfrm(transformed, "key", sizeof transformed)), 3);
    CHECK_TEXT(transformed, "key");
}
