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
        if (free.ax <= leaveKb) {
            ok_ = true;
            freeKb_ = free.dx;
            return;
        }
        if (count_ == kMaxBlocks)
            return;
        const XmsRegisters block =
            XmsCallDriver(kXmsAllocate, static_cast<uint16_t>(free.ax - leaveKb), 0);
        if (block.ax == 0)
            return;
        handles_[count_++] = block.dx;
    }
}

MemoryHog::~MemoryHog()
{
    while (count_ > 0)
        XmsCallDriver(kXmsFree, handles_[--count_], 0);
}

void ResetToNewEmb()
{
    XmsResetForTest();
    if (XmsInit())
        XmsCallDriver(kXmsReallocate, XmsState.xmsHandle, 0);
}
