#include "command_words.h"

namespace {

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

int16_t DosSplitCommandWords(char* text, char** words, int16_t capacity)
{
    int16_t count = 0;
    char* p = text;
    while (*p != '\0') {
        while (IsSeparator(*p))
            ++p;
        if (*p == '\0' || count == capacity)
            break;
        words[count++] = p;
        while (*p != '\0' && !IsSeparator(*p))
            ++p;
        if (*p != '\0')
            *p++ = '\0';
    }
    return count;
}
