#include "memory_hog.h"

#include "console_out.h"
#include "xms.h"
#include "xms_state.h"

namespace {

constexpr uint8_t kGetHandleInformation = 0x0E;

}  // namespace

MemoryHog::MemoryHog(uint16_t leaveKb)
{
    if (XmsInit() == 0)
        return;   // no driver, or no EMB: nothing to call
    // Each block takes the largest free block less leaveKb; a machine past
    // 64 MB needs more than one, as function 08h and 09h count in 16 bits.
    for (;;) {
        const XmsRegisters free = XmsCallDriver(kXmsQueryFree, 0, 0);
        const uint16_t largestKb = static_cast<uint16_t>(free.eax);
        if (largestKb <= leaveKb) {
            ok_ = true;
            const uint16_t embKb = static_cast<uint16_t>(
                XmsCallDriver(kGetHandleInformation, XmsState.xmsHandle, 0).edx);
            beyondReachKb_ = int32_t{static_cast<uint16_t>(free.edx)} + embKb + 64;
            return;
        }
        if (count_ == kMaxBlocks)
            return;
        const XmsRegisters block =
            XmsCallDriver(kXmsAllocate, static_cast<uint16_t>(largestKb - leaveKb), 0);
        if (static_cast<uint16_t>(block.eax) == 0)
            return;
        handles_[count_++] = static_cast<uint16_t>(block.edx);
    }
}

MemoryHog::~MemoryHog()
{
    while (count_ > 0)
        XmsCallDriver(kXmsFree, handles_[--count_], 0);
}

bool ExtendedMemoryFor(uint16_t neededKb)
{
    if (XmsInit() == 0) {
        TheConsole() << "  not run: no XMS driver, or it gave no block\n";
        return false;
    }
    const uint16_t largestKb = static_cast<uint16_t>(XmsCallDriver(kXmsQueryFree, 0, 0).eax);
    if (largestKb >= neededKb)
        return true;
    TheConsole() << "  not run: they need " << int32_t{neededKb}
                 << " KB, the largest free block is " << int32_t{largestKb} << " KB\n";
    return false;
}
