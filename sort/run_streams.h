// Runs in extended memory: a run is a sequence of records, each a line's
// length (2 bytes, little-endian) followed by its bytes, written once from
// start to end and read once from start to end, through a buffer of its own
// in conventional memory. The records lie in a chain of blocks of a
// BlockSpace; a reader gives each block back as soon as it has fetched the
// last of its bytes, so a merge can write its output into the blocks of its
// inputs.
#ifndef RUN_STREAMS_H
#define RUN_STREAMS_H

#include <stdint.h>

#include "block_space.h"
#include "sort_result.h"

struct RunInfo {
    uint32_t length;      // bytes of records
    uint16_t first;       // the first block
    uint16_t maxRecord;   // the longest record: its line's length + 2
};

constexpr uint16_t kRecordHeader = 2;

// bytes rounded up to even: the XMS standard wants even move lengths.
inline uint32_t EvenUp(uint32_t bytes)
{
    return (bytes + 1u) & ~1u;
}

inline uint16_t Little16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// Writes one run through a buffer of one block, into blocks of the pool.
class RunWriter {
public:
    // buffer: space.blockBytes() bytes.
    RunWriter(BlockSpace& blocks, uint8_t* blockBuffer,
              BlockSpace::Pool blockPool = BlockSpace::Pool::any)
        : space(blocks), buffer(blockBuffer), payload(blocks.payloadBytes()), pool(blockPool)
    {
    }

    SortError begin();
    // One record: the line's length, then its bytes.
    SortError put(const uint8_t* line, uint16_t lineLength)
    {
        const uint32_t record = lineLength + uint32_t{kRecordHeader};
        if (record > static_cast<uint32_t>(payload - used))
            return putAcross(line, lineLength);   // the block fills up on the way
        buffer[used] = static_cast<uint8_t>(lineLength);
        buffer[used + 1] = static_cast<uint8_t>(lineLength >> 8);
        __builtin_memcpy(buffer + used + kRecordHeader, line, lineLength);
        used = static_cast<uint16_t>(used + record);
        length += record;
        return SortError::none;
    }
    // The run written: its first block and length; maxRecord is the caller's.
    SortError finish(RunInfo& run);

private:
    SortError putAcross(const uint8_t* line, uint16_t lineLength);
    SortError putBytes(const uint8_t* bytes, uint16_t count);

    BlockSpace& space;
    uint8_t* buffer;
    uint16_t payload;       // the bytes of a block that hold records
    BlockSpace::Pool pool;
    uint16_t first = kNoBlock;
    uint16_t current = kNoBlock;
    uint16_t used = 0;      // bytes of the current block in the buffer
    uint32_t length = 0;
};

// Reads one run's records. The buffer must hold the run's longest record
// and one byte more (the buffer starts at an even place in the run). A plain
// record: a merge lays its readers out in memory it is given, and start sets
// every field.
class RunReader {
public:
    void start(BlockSpace& space, const RunInfo& run, uint8_t* buffer, uint16_t size);

    // Makes line and length name the next record; ended() after the last.
    SortError advance()
    {
        if (base + pos < runLength && pos + uint32_t{kRecordHeader} <= used) {
            const uint16_t n = Little16(buffer + pos);
            if (pos + uint32_t{kRecordHeader} + n <= used) {
                line = buffer + pos + kRecordHeader;
                length = n;
                pos = static_cast<uint16_t>(pos + kRecordHeader + n);
                return SortError::none;   // the record is in the buffer
            }
        }
        return advanceFromBlocks();
    }
    bool ended() const { return done; }

    const uint8_t* line;
    uint16_t length;

private:
    SortError advanceFromBlocks();
    SortError fill(uint16_t wanted);

    BlockSpace* space;
    uint8_t* buffer;
    uint16_t size;
    uint16_t used;        // bytes in the buffer
    uint16_t pos;         // the next record's place in the buffer
    uint32_t base;        // the run offset of buffer[0], always even
    uint32_t runLength;
    uint32_t blockEnd;    // the run offset where the current block's data ends
    uint16_t block;
    uint16_t inBlock;     // the next byte to fetch from the current block
    bool holding;         // the current block is not given back yet
    bool done;
};

#endif
