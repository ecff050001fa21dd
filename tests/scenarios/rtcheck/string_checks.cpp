// The C library's string functions through <string.h>: on DOS the runtime's
// own (platform/dos/string_functions.cpp), on the host the C library's, so
// both meet the same expectations.
#include <string.h>

#include "check.h"
#include "rtcheck.h"

namespace {

// The sign of a comparison: the C library gives any negative or positive value.
int32_t Sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

int32_t At(const char* found, const char* text)
{
    return found == nullptr ? -1 : static_cast<int32_t>(found - text);
}

}  // namespace

void RunStringChecks()
{
    CheckGroup("strings");
    const char text[] = "alpha beta\xE9 gamma beta";
    CHECK_EQ(static_cast<int32_t>(strlen(text)), 22);
    CHECK_EQ(static_cast<int32_t>(strlen("")), 0);

    CHECK_EQ(Sign(strcmp("abc", "abc")), 0);
    CHECK_EQ(Sign(strcmp("abc", "abd")), -1);
    CHECK_EQ(Sign(strcmp("abc", "ab")), 1);
    CHECK_EQ(Sign(strcmp("a\xE9", "az")), 1);   // bytes compare unsigned
    CHECK_EQ(Sign(strncmp("abcX", "abcY", 3)), 0);
    CHECK_EQ(Sign(strncmp("abcX", "abcY", 4)), -1);
    CHECK_EQ(Sign(strncmp("ab", "ab\0z", 9)), 0);

    CHECK_EQ(At(strchr(text, 'b'), text), 6);
    CHECK_EQ(At(strchr(text, '\xE9'), text), 10);
    CHECK_EQ(At(strchr(text, '\0'), text), 22);   // the NUL is part of the text
    CHECK_EQ(At(strchr(text, 'z'), text), -1);
    CHECK_EQ(At(strrchr(text, 'b'), text), 18);
    CHECK_EQ(At(strrchr(text, 'z'), text), -1);
    CHECK_EQ(At(strstr(text, "beta"), text), 6);
    CHECK_EQ(At(strstr(text, "a b"), text), 4);
    CHECK_EQ(At(strstr(text, "betas"), text), -1);
    CHECK_EQ(At(strstr(text, ""), text), 0);
    CHECK_EQ(At(strpbrk(text, "mg"), text), 12);
    CHECK_EQ(At(strpbrk(text, "xyz"), text), -1);
    CHECK_EQ(static_cast<int32_t>(strspn(text, "ahlp")), 5);
    CHECK_EQ(static_cast<int32_t>(strcspn(text, " ")), 5);
    CHECK_EQ(At(static_cast<const char*>(memchr(text, 'g', 22)), text), 12);
    CHECK_EQ(At(static_cast<const char*>(memchr(text, 'g', 12)), text), -1);

    char buffer[32];
    memset(buffer, 'x', sizeof buffer);
    CHECK(strcpy(buffer, "one") == buffer);
    CHECK(SameText(buffer, "one"));
    CHECK(strcat(buffer, " two") == buffer);
    CHECK(SameText(buffer, "one two"));
    strncat(buffer, " three", 3);
    CHECK(SameText(buffer, "one two th"));
    memset(buffer, 'x', sizeof buffer);
    strncpy(buffer, "ab", 5);   // pads with NULs up to 5
    CHECK(buffer[0] == 'a' && buffer[2] == '\0' && buffer[4] == '\0' && buffer[5] == 'x');
    strncpy(buffer, "abcdef", 3);   // no NUL when the text is longer
    CHECK(buffer[2] == 'c' && buffer[3] == '\0');
    memmove(buffer + 1, buffer, 5);
    CHECK(buffer[1] == 'a' && buffer[3] == 'c');
    CHECK_EQ(Sign(memcmp("ab\xE9", "ab\x10", 3)), 1);
}
