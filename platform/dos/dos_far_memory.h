// Bytes outside the program's data segment (the program segment prefix, the
// environment block), read through ES, which the compiled code otherwise
// takes to equal DS.
#ifndef DOS_FAR_MEMORY_H
#define DOS_FAR_MEMORY_H

#include <stdint.h>

extern "C" uint16_t DosPspSegment;   // saved by the startup

inline uint8_t DosFarByte(uint16_t segment, uint16_t offset)
{
    uint8_t value;
    asm volatile("pushw %%es\n\t"
                 "movw %w1, %%es\n\t"
                 "movb %%es:(%%bx), %0\n\t"
                 "popw %%es"
                 : "=q"(value)
                 : "r"(segment), "b"(offset)
                 : "memory");
    return value;
}

#endif
