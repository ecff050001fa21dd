// Conventional memory outside the data segment: INT 21h functions 48h and
// 49h, copies through ES, and function 40h with DS naming the block.
#include "dos_files.h"
#include "dos_runtime.h"

uint16_t DosAllocFar(uint16_t bytes, uint16_t& segment)
{
    segment = 0;
    if (bytes > kDosLargestFarBlock)
        return kDosNotEnoughMemory;
    uint16_t ax = 0x4800;
    uint16_t bx = static_cast<uint16_t>((bytes + 15u) / 16u);
    uint8_t failed;
    asm volatile("int $0x21\n\t"
                 "setc %2"
                 : "+a"(ax), "+b"(bx), "=m"(failed)
                 :
                 : "cc", "memory");
    if (failed)
        return ax != 0 ? ax : kDosNotEnoughMemory;
    segment = ax;
    return 0;
}

void DosFreeFar(uint16_t segment)
{
    if (segment == 0)
        return;
    uint16_t ax = 0x4900;
    asm volatile("pushw %%es\n\t"
                 "movw %w1, %%es\n\t"
                 "int $0x21\n\t"
                 "popw %%es"
                 : "+a"(ax)
                 : "r"(segment)
                 : "cc", "memory");
}

void DosCopyToFar(uint16_t segment, uint16_t at, const void* bytes, uint16_t length)
{
    // Four bytes at a time, then the one to three left, as memcpy copies.
    uint32_t to = at;
    uint32_t words = length >> 2;
    const uint32_t rest = length & 3u;
    asm volatile("pushw %%es\n\t"
                 "movw %w3, %%es\n\t"
                 "addr32 rep movsl\n\t"
                 "movl %4, %%ecx\n\t"
                 "addr32 rep movsb\n\t"
                 "popw %%es"
                 : "+D"(to), "+S"(bytes), "+c"(words)
                 : "r"(segment), "r"(rest)
                 : "memory");
}

void DosCopyFromFar(uint16_t segment, uint16_t at, void* bytes, uint16_t length)
{
    uint32_t from = at;
    uint32_t words = length >> 2;
    const uint32_t rest = length & 3u;
    asm volatile("pushw %%ds\n\t"
                 "movw %w3, %%ds\n\t"
                 "addr32 rep movsl\n\t"
                 "movl %4, %%ecx\n\t"
                 "addr32 rep movsb\n\t"
                 "popw %%ds"
                 : "+D"(bytes), "+S"(from), "+c"(words)
                 : "r"(segment), "r"(rest)
                 : "memory");
}

uint16_t DosWriteFar(int16_t handle, uint16_t segment, uint16_t at, uint16_t length)
{
    if (length == 0)
        return 0;   // a 0-byte write would cut the file at the position
    if (DosHandleIsText(handle)) {
        // Through the data segment, where DosWrite puts the line ends in.
        uint8_t piece[256];
        while (length != 0) {
            const uint16_t n = length < sizeof piece ? length : sizeof piece;
            DosCopyFromFar(segment, at, piece, n);
            if (const uint16_t error = DosWrite(handle, piece, n))
                return error;
            at = static_cast<uint16_t>(at + n);
            length = static_cast<uint16_t>(length - n);
        }
        return 0;
    }
    uint16_t ax = 0x4000;
    uint16_t bx = static_cast<uint16_t>(handle);
    uint16_t cx = length;
    uint16_t dx = at;
    uint8_t failed;
    asm volatile("pushw %%ds\n\t"
                 "movw %w5, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds\n\t"
                 "setc %4"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=m"(failed)
                 : "r"(segment)
                 : "cc", "memory");
    if (failed)
        return ax != 0 ? ax : kDosGeneralFailure;
    return ax == length ? 0 : kDosDiskFull;
}
