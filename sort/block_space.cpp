#include "block_space.h"

#include "dos_runtime.h"
#include "xms.h"

namespace {

uint16_t Log2(uint16_t powerOfTwo)
{
    uint16_t k = 0;
    while ((1u << k) < powerOfTwo)
        ++k;
    return k;
}

}  // namespace

uint16_t BlockSpace::TableBytes(const BlockSpaceLimits& limits)
{
    return static_cast<uint16_t>(limits.maxSegments *
                                 (sizeof(int32_t) + limits.segmentBlocks / 8u));
}

BlockSpace::BlockSpace(const BlockSpaceLimits& given, uint8_t* tables)
    : limits(given),
      shift(Log2(given.segmentBlocks)),
      segmentOffset(reinterpret_cast<int32_t*>(tables)),
      used(tables + given.maxSegments * sizeof(int32_t))
{
    clearTables();
}

void BlockSpace::clearTables()
{
    uint8_t* bytes = reinterpret_cast<uint8_t*>(segmentOffset);
    for (uint16_t i = 0; i < TableBytes(limits); ++i)
        bytes[i] = 0;
}

bool BlockSpace::addSegment()
{
    if (segments == limits.maxSegments)
        return false;
    // A whole segment, or the largest part of one that the driver still gives.
    for (uint16_t blocks = limits.segmentBlocks; blocks != 0;
         blocks = static_cast<uint16_t>(blocks / 2)) {
        const int32_t offset =
            XmsHeapAlloc(static_cast<int32_t>(blocks) * static_cast<int32_t>(limits.blockBytes));
        XmsTakeStatus();   // a refused reallocation is an answer here, not a fault
        if (offset == 0)
            continue;
        segmentOffset[segments] = offset;
        // The blocks a short segment lacks count as taken.
        uint8_t* bits = used + segments * (limits.segmentBlocks / 8u);
        for (uint16_t b = blocks; b < limits.segmentBlocks; ++b)
            bits[b / 8] = static_cast<uint8_t>(bits[b / 8] | 1u << (b % 8));
        ++segments;
        return true;
    }
    return false;
}

SortError BlockSpace::take(uint16_t& block)
{
    block = kNoBlock;
    for (;;) {
        const uint16_t bytes = static_cast<uint16_t>(segments * (limits.segmentBlocks / 8u));
        for (uint16_t i = searchFrom; i < bytes; ++i) {
            if (used[i] == 0xFF)
                continue;
            uint16_t bit = 0;
            while (used[i] & (1u << bit))
                ++bit;
            used[i] = static_cast<uint8_t>(used[i] | 1u << bit);
            searchFrom = i;
            ++inUse;
            block = static_cast<uint16_t>(i * 8u + bit);
            return SortError::none;
        }
        searchFrom = bytes;
        if (!addSegment())
            return SortError::noExtendedMemory;
    }
}

void BlockSpace::give(uint16_t block)
{
    const uint16_t i = static_cast<uint16_t>(block / 8);
    used[i] = static_cast<uint8_t>(used[i] & ~(1u << (block % 8)));
    --inUse;
    if (i < searchFrom)
        searchFrom = i;
}

int32_t BlockSpace::offsetOf(uint16_t block) const
{
    const uint16_t inSegment = static_cast<uint16_t>(block & (limits.segmentBlocks - 1u));
    return segmentOffset[block >> shift] +
           static_cast<int32_t>(inSegment) * static_cast<int32_t>(limits.blockBytes);
}

SortError BlockSpace::write(uint16_t block, uint16_t at, const uint8_t* bytes, uint16_t length)
{
    // Between blocks: a sort whose output goes to a file does no console
    // output at which DOS would notice Ctrl-C.
    DosCheckBreak();
    ++moves;
    bytesMoved += length;
    XmsCopyToXms(XmsPlatformFarAddress(bytes), offsetOf(block) + at, static_cast<int16_t>(length));
    xmsError = static_cast<uint8_t>(XmsTakeStatus());
    return xmsError == 0 ? SortError::none : SortError::transferFailed;
}

SortError BlockSpace::read(uint16_t block, uint16_t at, uint8_t* bytes, uint16_t length)
{
    ++moves;
    bytesMoved += length;
    XmsCopyFromXms(XmsPlatformFarAddress(bytes), offsetOf(block) + at,
                   static_cast<int16_t>(length));
    xmsError = static_cast<uint8_t>(XmsTakeStatus());
    return xmsError == 0 ? SortError::none : SortError::transferFailed;
}

void BlockSpace::release()
{
    for (uint16_t s = 0; s < segments; ++s)
        XmsHeapFree(segmentOffset[s]);
    clearTables();
    segments = 0;
    inUse = 0;
    searchFrom = 0;
}
