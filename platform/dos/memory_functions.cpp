// memcpy, memmove, memset and memcmp, which the compiler calls on its own for
// block copies and clears, and memchr: the runtime's own rather than the C
// library's, whose portable C (as the DOS build compiles it, for size) moves
// a byte per loop where these use the 386's string instructions, four bytes
// per move for memcpy (XMSSORT's merge and line scans live on memcpy and
// memchr). DS = ES, so the string instructions serve; the addr32 forms count
// in ECX and move ESI/EDI as the compiled code expects.
//
// Each is weak: a program that defines one of them itself links with its
// own, and the rest stay these.
#include <string.h>

#include <stdint.h>

extern "C" [[gnu::weak]] void* memcpy(void* to, const void* from, size_t count)
{
    // Four bytes at a time, then the one to three left: a 386 moves a
    // doubleword in the clocks of a byte.
    void* dest = to;
    size_t words = count >> 2;
    const size_t rest = count & 3;
    asm volatile("addr32 rep movsl\n\t"
                 "movl %3, %%ecx\n\t"
                 "addr32 rep movsb"
                 : "+D"(dest), "+S"(from), "+c"(words)
                 : "r"(rest)
                 : "memory");
    return to;
}

extern "C" [[gnu::weak]] void* memmove(void* to, const void* from, size_t count)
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

extern "C" [[gnu::weak]] void* memset(void* to, int value, size_t count)
{
    void* dest = to;
    asm volatile("addr32 rep stosb"
                 : "+D"(dest), "+c"(count)
                 : "a"(value)
                 : "memory");
    return to;
}

extern "C" [[gnu::weak]] void* memchr(const void* bytes, int value, size_t count)
{
    if (count == 0)
        return nullptr;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    asm volatile("addr32 repne scasb" : "+D"(p), "+c"(count) : "a"(value) : "cc", "memory");
    // The scan stops past the byte that matched, or past the last one.
    return p[-1] == static_cast<uint8_t>(value) ? const_cast<uint8_t*>(p - 1) : nullptr;
}

extern "C" [[gnu::weak]] int memcmp(const void* left, const void* right, size_t count)
{
    const uint8_t* a = static_cast<const uint8_t*>(left);
    const uint8_t* b = static_cast<const uint8_t*>(right);
    for (size_t i = 0; i < count; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}
