// memcpy, memmove, memset and memcmp, which the compiler calls on its own for
// block copies and clears. DS = ES, so the string instructions serve; the
// addr32 forms count in ECX and move ESI/EDI as the compiled code expects.
#include "memory_functions.h"

#include <stdint.h>

extern "C" void* memcpy(void* to, const void* from, size_t count)
{
    void* dest = to;
    asm volatile("addr32 rep movsb"
                 : "+D"(dest), "+S"(from), "+c"(count)
                 :
                 : "memory");
    return to;
}

extern "C" void* memmove(void* to, const void* from, size_t count)
{
    uint8_t* dest = static_cast<uint8_t*>(to);
    const uint8_t* source = static_cast<const uint8_t*>(from);
    if (dest <= source || dest >= source + count)
        return memcpy(to, from, count);
    // Overlapping with the destination above: copy from the top down.
    dest += count - 1;
    source += count - 1;
    asm volatile("std\n\t"
                 "addr32 rep movsb\n\t"
                 "cld"
                 : "+D"(dest), "+S"(source), "+c"(count)
                 :
                 : "memory");
    return to;
}

extern "C" void* memset(void* to, int value, size_t count)
{
    void* dest = to;
    asm volatile("addr32 rep stosb"
                 : "+D"(dest), "+c"(count)
                 : "a"(value)
                 : "memory");
    return to;
}

extern "C" int memcmp(const void* left, const void* right, size_t count)
{
    const uint8_t* a = static_cast<const uint8_t*>(left);
    const uint8_t* b = static_cast<const uint8_t*>(right);
    for (size_t i = 0; i < count; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}
