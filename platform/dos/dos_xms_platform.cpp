// The XMS library's platform interface on DOS: the multiplex interrupt, far
// addresses in the one data segment, and the startup's exit hooks. The far
// call itself is xms_call_entry.S; the heap is dos_heap.cpp.
#include "exit_hooks.h"
#include "xms_platform.h"

XmsMultiplexResult XmsPlatformMultiplex(uint16_t ax)
{
    uint16_t axOut;
    uint16_t bxOut;
    uint16_t esOut;
    // ES is the program's data segment everywhere else, so it is restored.
    asm volatile("pushw %%es\n\t"
                 "int $0x2f\n\t"
                 "movw %%es, %w2\n\t"
                 "popw %%es"
                 : "=a"(axOut), "=b"(bxOut), "=r"(esOut)
                 : "a"(ax), "b"(0)
                 : "cc", "memory");
    return XmsMultiplexResult{axOut, XmsFarAddress{bxOut, esOut}};
}

XmsFarAddress XmsPlatformFarAddress(const void* bytes)
{
    uint16_t ds;
    asm("movw %%ds, %w0" : "=r"(ds));
    return XmsFarAddress{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(bytes)), ds};
}

int XmsPlatformAtExit(void (*hook)())
{
    return DosExitHooksAdd(hook);
}
