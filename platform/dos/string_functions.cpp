// The C library's string functions of <string.h> that need no state, no
// locale and no heap, for DOS programs (memcpy and the other block functions
// are in memory_functions.cpp). Not here, so that they do not link: strtok,
// strerror, strcoll, strxfrm, strdup and the like.
//
// This file does not include <string.h>: its C++ overloads (strchr of a
// const char* giving a const char*) name these same C functions.
#include <stddef.h>

extern "C" {

void* memchr(const void* bytes, int value, size_t count)
{
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (; count > 0; ++p, --count)
        if (*p == static_cast<unsigned char>(value))
            return const_cast<unsigned char*>(p);
    return nullptr;
}

size_t strlen(const char* text)
{
    size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

int strncmp(const char* left, const char* right, size_t count)
{
    for (; count > 0; ++left, ++right, --count) {
        const unsigned char a = static_cast<unsigned char>(*left);
        const unsigned char b = static_cast<unsigned char>(*right);
        if (a != b)
            return a < b ? -1 : 1;
        if (a == '\0')
            return 0;
    }
    return 0;
}

int strcmp(const char* left, const char* right)
{
    return strncmp(left, right, static_cast<size_t>(-1));
}

char* strcpy(char* to, const char* from)
{
    char* at = to;
    while ((*at++ = *from++) != '\0') {
    }
    return to;
}

// At most count characters, and NULs after a shorter text up to count.
char* strncpy(char* to, const char* from, size_t count)
{
    size_t i = 0;
    for (; i < count && from[i] != '\0'; ++i)
        to[i] = from[i];
    for (; i < count; ++i)
        to[i] = '\0';
    return to;
}

char* strcat(char* to, const char* from)
{
    strcpy(to + strlen(to), from);
    return to;
}

// At most count characters of from, then always a NUL.
char* strncat(char* to, const char* from, size_t count)
{
    char* at = to + strlen(to);
    for (; count > 0 && *from != '\0'; --count)
        *at++ = *from++;
    *at = '\0';
    return to;
}

// The NUL that ends the text counts as one of its characters.
char* strchr(const char* text, int c)
{
    for (;; ++text) {
        if (*text == static_cast<char>(c))
            return const_cast<char*>(text);
        if (*text == '\0')
            return nullptr;
    }
}

char* strrchr(const char* text, int c)
{
    const char* found = nullptr;
    for (;; ++text) {
        if (*text == static_cast<char>(c))
            found = text;
        if (*text == '\0')
            return const_cast<char*>(found);
    }
}

size_t strspn(const char* text, const char* accepted)
{
    size_t n = 0;
    while (text[n] != '\0' && strchr(accepted, text[n]) != nullptr)
        ++n;
    return n;
}

size_t strcspn(const char* text, const char* rejected)
{
    size_t n = 0;
    while (text[n] != '\0' && strchr(rejected, text[n]) == nullptr)
        ++n;
    return n;
}

char* strpbrk(const char* text, const char* wanted)
{
    text += strcspn(text, wanted);
    return *text != '\0' ? const_cast<char*>(text) : nullptr;
}

char* strstr(const char* text, const char* part)
{
    const size_t length = strlen(part);
    for (; *text != '\0'; ++text)
        if (strncmp(text, part, length) == 0)
            return const_cast<char*>(text);
    return length == 0 ? const_cast<char*>(text) : nullptr;
}

}  // extern "C"
