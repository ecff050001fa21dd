// The XMS library's platform interface on the host: the stand-in driver in
// place of INT 2Fh and the driver's entry, host regions for far addresses, the
// C library's atexit and malloc.
#include <cstdlib>

#include "dos_runtime.h"
#include "host_far_address.h"
#include "host_platform.h"
#include "standin_driver.h"
#include "xms_platform.h"

namespace {

uint32_t allocationsUntilFailure;   // 0: none pending
bool refuseExitHooks;

}  // namespace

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

XmsFarAddress XmsPlatformFarAddress(const void* bytes)
{
    return HostFarAddress(bytes);
}

int XmsPlatformAtExit(void (*hook)())
{
    TheStandIn().noteExitHook();
    if (refuseExitHooks)
        return 0;
    return std::atexit(hook) == 0;
}

void* XmsPlatformAlloc(size_t bytes)
{
    if (allocationsUntilFailure != 0 && --allocationsUntilFailure == 0)
        return nullptr;
    // A zero-byte request still yields a distinct block, as on DOS.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void XmsPlatformFree(void* bytes)
{
    std::free(bytes);
}

// What DOS could give at best: the host's heap is held to DOS's block size.
size_t XmsPlatformLargestAlloc()
{
    return kDosLargestAlloc;
}

void HostFailAllocation(uint32_t nth)
{
    allocationsUntilFailure = nth;
}

void HostRefuseExitHooks(bool refuse)
{
    refuseExitHooks = refuse;
}
