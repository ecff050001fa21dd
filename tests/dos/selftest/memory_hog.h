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
    // The driver's total free memory (function 08h, DX) once the blocks are
    // taken, in KB: a request past it cannot be met however the driver
    // places blocks.
    int32_t freeKb() const { return freeKb_; }

private:
    static constexpr uint16_t kMaxBlocks = 8;
    uint16_t handles_[kMaxBlocks] = {};
    uint16_t count_ = 0;
    bool ok_ = false;
    int32_t freeKb_ = 0;
};

#endif
