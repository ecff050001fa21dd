// The DOS side: the link (--wrap) sends the XMS library's far calls here.
#include "driver_moves.h"
#include "xms_platform.h"

namespace {

DriverMoves counted;

}  // namespace

void RealCallEntry(XmsFarAddress entry, XmsRegisters& regs) __asm__(
    "__real__Z20XmsPlatformCallEntry13XmsFarAddressR12XmsRegisters");
void CountingCallEntry(XmsFarAddress entry, XmsRegisters& regs) __asm__(
    "__wrap__Z20XmsPlatformCallEntry13XmsFarAddressR12XmsRegisters");

void CountingCallEntry(XmsFarAddress entry, XmsRegisters& regs)
{
    if ((regs.ax >> 8) == 0x0B) {
        ++counted.moves;
        // The move record lies in the data segment at DS:SI; its first field
        // is the 32-bit length.
        const uint8_t* record = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(regs.si));
        counted.bytes += static_cast<uint32_t>(record[0] | record[1] << 8 | record[2] << 16 |
                                               static_cast<uint32_t>(record[3]) << 24);
    }
    RealCallEntry(entry, regs);
}

DriverMoves CountedDriverMoves()
{
    return counted;
}
