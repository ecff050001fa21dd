// The XMS driver on DOS, as the library's platform interface reaches it: the
// multiplex interrupt here, the far calls into the driver's entry in
// dos_xms_driver.S.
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
