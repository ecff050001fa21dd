// Blocks of the self-test's own that take the driver's free extended memory
// down to a little, so that the checks of a refusal for lack of memory hold
// on a machine of any size. The blocks go back to the driver when the hog
// ends. Needs the layer bound (XmsInit), whose driver entry it calls.
#ifndef MEMORY_HOG_H
#define MEMORY_HOG_H

#include <stdint.h>

class MemoryHog {
public:
    // Takes blocks until the largest free block is at most leaveKb.
    explicit MemoryHog(uint16_t leaveKb);
    ~MemoryHog();
    MemoryHog(const MemoryHog&) = delete;
    MemoryHog& operator=(const MemoryHog&) = delete;

    // Whether the free memory came down to leaveKb; the refusal checks
    // show nothing otherwise.
    bool ok() const { return ok_; }
    // A size in KB that the layer's EMB cannot be given however the driver
    // places blocks: the driver's total free memory once the blocks are taken
    // (function 08h, DX), with the EMB's own size (which a driver may grow
    // in place) and 64 KB more.
    int32_t beyondReachKb() const { return beyondReachKb_; }

private:
    static constexpr uint16_t kMaxBlocks = 8;
    uint16_t handles_[kMaxBlocks] = {};
    uint16_t count_ = 0;
    bool ok_ = false;
    int32_t beyondReachKb_ = 0;
};

// Whether the machine has what a group of checks needs, a bound layer and a
// free block of neededKb; if not, the group says "  not run: ..." and why
// (XMSTEST also runs on machines of 1 MB, with no extended memory).
bool ExtendedMemoryFor(uint16_t neededKb);

#endif
