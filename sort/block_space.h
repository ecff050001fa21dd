// Extended memory as fixed-size blocks for the sort's runs. The blocks lie in
// segments, heap payloads of the XMS library obtained as they are needed and
// freed together at the end; which blocks are in use is kept in a bitmap in
// conventional memory, so taking and giving back a block costs no driver call.
// A run is a chain of blocks: the last two bytes of each block name the next.
//
// The callers move even lengths only, as the XMS standard asks. A move's
// failure is reported by the call's result, with the driver's code kept in
// xmsError.
#ifndef BLOCK_SPACE_H
#define BLOCK_SPACE_H

#include <stdint.h>

#include "sort_result.h"

struct BlockSpaceLimits {
    uint16_t blockBytes = 4096;     // even, at least 8
    uint16_t segmentBlocks = 256;   // a power of two: 1 MB segments
    uint16_t maxSegments = 80;      // enough for the heap's 65535 KB limit
};

constexpr uint16_t kNoBlock = 0xFFFF;

class BlockSpace {
public:
    // Bytes of conventional memory the tables take for these limits.
    static uint16_t TableBytes(const BlockSpaceLimits& limits);

    // tables: TableBytes(limits) bytes, 2-byte aligned, kept until release.
    BlockSpace(const BlockSpaceLimits& limits, uint8_t* tables);

    // Bytes of a block that hold data: the rest names the next block.
    uint16_t payloadBytes() const { return static_cast<uint16_t>(limits.blockBytes - 2); }
    uint16_t blockBytes() const { return limits.blockBytes; }

    // A free block, taking a new segment when none is left (halving the
    // segment's size while the driver refuses). noExtendedMemory when even
    // one block cannot be had.
    SortError take(uint16_t& block);
    // Gives a block back; it may be taken again at once.
    void give(uint16_t block);

    // One move between conventional memory and a block, at offset `at` in it.
    SortError write(uint16_t block, uint16_t at, const uint8_t* bytes, uint16_t length);
    SortError read(uint16_t block, uint16_t at, uint8_t* bytes, uint16_t length);

    // Frees every segment back to the XMS heap.
    void release();

    uint16_t blocksInUse() const { return inUse; }
    uint16_t segmentCount() const { return segments; }

    // What the space asked of the driver, for the measurements.
    uint32_t moves = 0;
    uint32_t bytesMoved = 0;
    uint8_t xmsError = 0;   // the code of a failed move

private:
    void clearTables();
    bool addSegment();
    int32_t offsetOf(uint16_t block) const;

    BlockSpaceLimits limits;
    uint16_t shift;           // log2(segmentBlocks)
    int32_t* segmentOffset;   // EMB offset of each segment's payload
    uint8_t* used;            // one bit a block, set while taken (or past a short segment's end)
    uint16_t segments = 0;
    uint16_t inUse = 0;
    uint16_t searchFrom = 0;  // no free block lies below this bitmap byte
};

#endif
