// Conventional memory outside the data segment on the host: blocks of the
// program's own memory, named by numbers that stand for segments, and no
// more of them in all than DOS would leave free.
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "dos_runtime.h"
#include "host_platform.h"

namespace {

struct FarBlocks {
    std::map<uint16_t, std::vector<uint8_t>> blocks;
    uint32_t limit = 512u * 1024u;
    uint32_t used = 0;
    uint16_t next = 0x2000;
};

FarBlocks& Blocks()
{
    static FarBlocks* blocks = new FarBlocks;   // lives past static destructors
    return *blocks;
}

// The block's bytes from `at` on, which [at, at + length) must lie in.
uint8_t* At(uint16_t segment, uint16_t at, uint16_t length)
{
    std::vector<uint8_t>& block = Blocks().blocks.at(segment);
    if (static_cast<size_t>(at) + length > block.size())
        std::abort();   // past the block: a fault of the caller
    return block.data() + at;
}

}  // namespace

uint16_t DosAllocFar(uint16_t bytes, uint16_t& segment)
{
    FarBlocks& all = Blocks();
    segment = 0;
    const uint32_t size = (static_cast<uint32_t>(bytes) + 15u) & ~15u;
    if (bytes > kDosLargestFarBlock || all.used + size > all.limit)
        return kDosNotEnoughMemory;
    while (all.next == 0 || all.blocks.count(all.next) != 0)
        ++all.next;
    segment = all.next++;
    all.blocks[segment].assign(size, 0xA5);   // as a real block holds what was there
    all.used += size;
    return 0;
}

void DosFreeFar(uint16_t segment)
{
    FarBlocks& all = Blocks();
    const auto block = all.blocks.find(segment);
    if (block == all.blocks.end())
        return;
    all.used -= static_cast<uint32_t>(block->second.size());
    all.blocks.erase(block);
}

void DosCopyToFar(uint16_t segment, uint16_t at, const void* bytes, uint16_t length)
{
    if (length != 0)
        std::memcpy(At(segment, at, length), bytes, length);
}

void DosCopyFromFar(uint16_t segment, uint16_t at, void* bytes, uint16_t length)
{
    if (length != 0)
        std::memcpy(bytes, At(segment, at, length), length);
}

uint16_t DosWriteFar(int16_t handle, uint16_t segment, uint16_t at, uint16_t length)
{
    if (length == 0)
        return 0;
    return DosWrite(handle, At(segment, at, length), length);
}

void HostSetFarMemory(uint32_t bytes)
{
    Blocks().limit = bytes;
}
