// The XMS driver on the host, as the library's platform interface reaches
// it: the stand-in driver (standin_driver.h) in place of INT 2Fh and the
// driver's entry.
#include "host_far_address.h"
#include "standin_driver.h"
#include "xms_platform.h"

XmsMultiplexResult XmsPlatformMultiplex(uint16_t ax)
{
    return TheStandIn().multiplex(ax);
}

void XmsPlatformCallEntry(XmsFarAddress entry, XmsRegisters& regs)
{
    TheStandIn().call(entry, regs);
}

// The stand-in sees a move as the register call that it is: AH = 0Bh, DS:SI.
uint16_t XmsPlatformCallMove(XmsFarAddress entry, const void* record, uint8_t& errorCode)
{
    constexpr uint16_t kMoveFunction = 0x0B00;
    const XmsFarAddress at = HostFarAddress(record);
    XmsRegisters regs = {};
    regs.eax = kMoveFunction;
    regs.si = at.offset;
    regs.ds = at.segment;
    TheStandIn().call(entry, regs);
    errorCode = static_cast<uint8_t>(regs.ebx & 0xFF);
    return static_cast<uint16_t>(regs.eax);
}
