#include "memory_hog.h"

#include "xms.h"
#include "xms_state.h"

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
            freeKb_ = static_cast<uint16_t>(free.edx);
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
