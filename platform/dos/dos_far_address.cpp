// Far addresses on DOS: the small model keeps all data in one segment, so a
// near pointer is the offset within DS.
#include "xms_platform.h"

XmsFarAddress XmsPlatformFarAddress(const void* bytes)
{
    uint16_t ds;
    asm("movw %%ds, %w0" : "=r"(ds));
    return XmsFarAddress{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(bytes)), ds};
}
