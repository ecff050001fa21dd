// A spill file in host memory for the sort's tests: it refuses what a file
// on a DOS disk would (a read of bytes never written, a failure where the
// test arms one), fills what it never wrote with a pattern, and counts its
// calls.
#ifndef MEMORY_SPILL_H
#define MEMORY_SPILL_H

#include <stdint.h>

#include <algorithm>
#include <string>

#include "block_space.h"

class MemorySpill final : public SpillFile {
public:
    static constexpr uint16_t kDiskFull = 0x27;
    static constexpr uint16_t kReadFault = 0x1E;
    static constexpr uint16_t kAccessDenied = 0x05;

    uint16_t create() override
    {
        ++creates;
        return createError;
    }
    uint16_t write(uint32_t offset, const uint8_t* bytes, uint16_t length) override
    {
        if (creates != 1 || length == 0)
            return kAccessDenied;   // not made, made twice, or an empty write
        if (++writes == failWrite)
            return kDiskFull;
        if (offset + length > bytesOf.size()) {
            bytesOf.resize(offset + length, '\xA5');
            written.resize(offset + length, false);
        }
        std::copy(bytes, bytes + length, bytesOf.begin() + offset);
        std::fill(written.begin() + offset, written.begin() + offset + length, true);
        return 0;
    }
    uint16_t read(uint32_t offset, uint8_t* bytes, uint16_t length) override
    {
        if (++reads == failRead)
            return kReadFault;
        if (offset + length > bytesOf.size() ||
            !std::all_of(written.begin() + offset, written.begin() + offset + length,
                         [](bool b) { return b; }))
            ++unwrittenReads;
        const size_t end = std::min<size_t>(offset + length, bytesOf.size());
        for (size_t i = offset; i < offset + length; ++i)
            bytes[i - offset] = static_cast<uint8_t>(i < end ? bytesOf[i] : '\xA5');
        return 0;
    }

    uint16_t createError = 0;
    int failWrite = 0;   // the n-th write fails with kDiskFull
    int failRead = 0;    // the n-th read fails with kReadFault
    int creates = 0;
    int writes = 0;
    int reads = 0;
    int unwrittenReads = 0;   // reads of bytes never written: a fault of the caller
    std::string bytesOf;
    std::vector<bool> written;
};

#endif
