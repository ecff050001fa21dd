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

BlockSpaceLimits BlockSpace::LimitsFor(uint32_t bytes)
{
    BlockSpaceLimits limits;
    const uint32_t most = 65536u / limits.segmentBlocks;
    if (bytes == 0) {
        limits.maxSegments = static_cast<uint16_t>(most);
        return limits;
    }
    while (limits.blockBytes < 32768 && bytes > 65535u * (limits.blockBytes - 2u))
        limits.blockBytes = static_cast<uint16_t>(limits.blockBytes * 2);
    // Segments more: the last of each kind is partly used, and where the
    // driver gives no more whole segments, the last of extended memory are
    // halves, quarters, ... of one.
    const uint32_t segmentData = static_cast<uint32_t>(limits.segmentBlocks) * (limits.blockBytes - 2u);
    const uint32_t needed = bytes / segmentData + 16;
    limits.maxSegments = static_cast<uint16_t>(needed < 80 ? 80 : needed > most ? most : needed);
    return limits;
}

BlockSpace::BlockSpace(const BlockSpaceLimits& given, uint8_t* tables, SpillFile* file)
    : limits(given),
      spill(file),
      shift(Log2(given.segmentBlocks)),
      segmentBytes(static_cast<uint16_t>(given.segmentBlocks / 8u)),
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

uint32_t BlockSpace::Capacity(const BlockSpaceLimits& limits)
{
    return static_cast<uint32_t>(limits.maxSegments) * limits.segmentBlocks *
           (limits.blockBytes - 2u);
}

bool BlockSpace::addExtendedMemorySegment()
{
    // A whole segment, or the largest part of one that the driver still gives.
    for (uint16_t blocks = limits.segmentBlocks; blocks != 0;
         blocks = static_cast<uint16_t>(blocks / 2)) {
        const int32_t offset =
            XmsHeapAlloc(static_cast<int32_t>(blocks) * static_cast<int32_t>(limits.blockBytes));
        XmsTakeStatus();   // a refused reallocation is an answer here, not a fault
        if (offset == 0)
            continue;
        segmentOffset[segments] = offset;
        memoryTotal = static_cast<uint16_t>(memoryTotal + blocks);
        // The blocks a short segment lacks count as taken.
        uint8_t* bits = used + segments * segmentBytes;
        for (uint16_t b = blocks; b < limits.segmentBlocks; ++b)
            bits[b / 8] = static_cast<uint8_t>(bits[b / 8] | 1u << (b % 8));
        return true;
    }
    return false;
}

SortError BlockSpace::addSegment(Pool pool)
{
    if (segments == limits.maxSegments)
        return spill != nullptr ? SortError::tooLarge : SortError::noExtendedMemory;
    if (pool != Pool::any || extendedMemoryFull || !addExtendedMemorySegment()) {
        if (pool == Pool::any)
            extendedMemoryFull = true;   // the driver has no more: the file from now on
        if (spill == nullptr)
            return SortError::noExtendedMemory;
        if (!fileMade) {
            if ((dosError = spill->create()) != 0)
                return SortError::tempCreateFailed;
            fileMade = true;
        }
        const uint32_t at =
            static_cast<uint32_t>(fileSegments) * limits.segmentBlocks * limits.blockBytes;
        segmentOffset[segments] = -static_cast<int32_t>(at);
        ++fileSegments;
    }
    // The number 0xFFFF names no block: it is never given.
    if (static_cast<uint32_t>(segments + 1) * limits.segmentBlocks - 1 == kNoBlock)
        used[kNoBlock / 8] = static_cast<uint8_t>(used[kNoBlock / 8] | 1u << (kNoBlock % 8));
    ++segments;
    return SortError::none;
}

bool BlockSpace::findFree(uint16_t from, Pool pool, uint16_t& block)
{
    const uint16_t end = static_cast<uint16_t>(segments * segmentBytes);
    for (uint16_t i = from; i < end; ++i) {
        if (used[i] == 0xFF)
            continue;
        if (pool == Pool::disk && !onDisk(static_cast<uint16_t>(i / segmentBytes))) {
            i = static_cast<uint16_t>((i / segmentBytes + 1) * segmentBytes - 1);
            continue;   // the rest of a segment of extended memory
        }
        uint16_t bit = 0;
        while (used[i] & (1u << bit))
            ++bit;
        used[i] = static_cast<uint8_t>(used[i] | 1u << bit);
        (pool == Pool::any ? searchFrom : diskSearchFrom) = i;
        if (++inUse > peak)
            peak = inUse;
        block = static_cast<uint16_t>(i * 8u + bit);
        if (onDisk(static_cast<uint16_t>(block >> shift))) {
            ++diskTakes;
            if (++diskInUse > diskPeak)
                diskPeak = diskInUse;
        }
        return true;
    }
    (pool == Pool::any ? searchFrom : diskSearchFrom) = end;
    return false;
}

SortError BlockSpace::take(uint16_t& block, Pool pool)
{
    block = kNoBlock;
    for (;;) {
        if (findFree(pool == Pool::any ? searchFrom : diskSearchFrom, pool, block))
            return SortError::none;
        if (const SortError error = addSegment(pool); error != SortError::none)
            return error;
    }
}

void BlockSpace::give(uint16_t block)
{
    const uint16_t i = static_cast<uint16_t>(block / 8);
    used[i] = static_cast<uint8_t>(used[i] & ~(1u << (block % 8)));
    --inUse;
    if (onDisk(static_cast<uint16_t>(block >> shift)))
        --diskInUse;
    if (i < searchFrom)
        searchFrom = i;
    if (i < diskSearchFrom)
        diskSearchFrom = i;
}

int32_t BlockSpace::offsetOf(uint16_t block) const
{
    const uint16_t inSegment = static_cast<uint16_t>(block & (limits.segmentBlocks - 1u));
    const int32_t start = segmentOffset[block >> shift];
    const int32_t within = static_cast<int32_t>(inSegment) * static_cast<int32_t>(limits.blockBytes);
    return start > 0 ? start + within : within - start;
}

SortError BlockSpace::write(uint16_t block, uint16_t at, const uint8_t* bytes, uint16_t length)
{
    // Between blocks: a sort whose output goes to a file does no console
    // output at which DOS would notice Ctrl-C.
    DosCheckBreak();
    return move(block, at, const_cast<uint8_t*>(bytes), length, true);
}

SortError BlockSpace::read(uint16_t block, uint16_t at, uint8_t* bytes, uint16_t length)
{
    bytesRead += length;
    return move(block, at, bytes, length, false);
}

// One move into the block (toBlock) or out of it, by the driver or the file.
SortError BlockSpace::move(uint16_t block, uint16_t at, uint8_t* bytes, uint16_t length,
                           bool toBlock)
{
    SortError result = SortError::none;
    const int32_t offset = offsetOf(block) + at;
    if (onDisk(static_cast<uint16_t>(block >> shift))) {
        ++diskMoves;
        diskBytesMoved += length;
        const uint32_t place = static_cast<uint32_t>(offset);
        dosError = toBlock ? spill->write(place, bytes, length) : spill->read(place, bytes, length);
        if (dosError != 0)
            result = toBlock ? SortError::tempWriteFailed : SortError::tempReadFailed;
    } else {
        ++moves;
        bytesMoved += length;
        const XmsFarAddress far = XmsPlatformFarAddress(bytes);
        if (toBlock)
            XmsCopyToXms(far, offset, static_cast<int16_t>(length));
        else
            XmsCopyFromXms(far, offset, static_cast<int16_t>(length));
        xmsError = static_cast<uint8_t>(XmsTakeStatus());
        if (xmsError != 0)
            result = SortError::transferFailed;
    }
    if (afterMove != nullptr)
        afterMove(afterMoveContext);
    return result;
}

void BlockSpace::release()
{
    for (uint16_t s = 0; s < segments; ++s)
        if (!onDisk(s))
            XmsHeapFree(segmentOffset[s]);
    clearTables();
    segments = 0;
    fileSegments = 0;
    inUse = 0;
    diskInUse = 0;
    memoryTotal = 0;
    searchFrom = 0;
    diskSearchFrom = 0;
    extendedMemoryFull = false;
}
