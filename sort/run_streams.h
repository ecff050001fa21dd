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

// The bytes of a run writer's buffer: a block, or 4 KB where blocks are
// larger, which are then written in pieces (conventional memory is short;
// blocks grow with inputs past 255 MB, BlockSpace::LimitsFor).
constexpr uint16_t kMostWriterBytes = 4096;
inline uint16_t WriterBytes(uint16_t blockBytes)
{
    return blockBytes < kMostWriterBytes ? blockBytes : kMostWriterBytes;
}

// Writes one run through a buffer of WriterBytes, into any blocks (extended
// memory's first), or with diskBytes of its runBytes in blocks of the file:
// those at its end, once no more are left than diskBytes less what blocks
// of the file it took before (for want of free extended memory) hold.
class RunWriter {
public:
    // All of the run in the file.
    static constexpr uint32_t kAllOnDisk = 0xFFFFFFFF;

    // buffer: WriterBytes(space.blockBytes()) bytes.
    RunWriter(BlockSpace& blocks, uint8_t* writerBuffer, uint32_t onDisk = 0, uint32_t ofBytes = 0)
        : space(blocks),
          buffer(writerBuffer),
          payload(blocks.payloadBytes()),
          piece(static_cast<uint16_t>(WriterBytes(blocks.blockBytes()) - 2)),
          diskBytes(onDisk),
          runBytes(ofBytes)
    {
    }

    SortError begin();
    // One record: the line's length, then its bytes.
    SortError put(const uint8_t* line, uint16_t lineLength)
    {
        const uint32_t record = lineLength + uint32_t{kRecordHeader};
        if (record > static_cast<uint32_t>(limit - used))
            return putAcross(line, lineLength);   // the buffer fills up on the way
        buffer[used] = static_cast<uint8_t>(lineLength);
        buffer[used + 1] = static_cast<uint8_t>(lineLength >> 8);
        __builtin_memcpy(buffer + used + kRecordHeader, line, lineLength);
        used = static_cast<uint16_t>(used + record);
        length += record;
        return SortError::none;
    }
    // A record whose line comes in pieces: its length first, then its bytes,
    // through putBytes or straight into the block's buffer (room, then wrote).
    SortError putHeader(uint16_t lineLength);
    SortError putBytes(const uint8_t* bytes, uint16_t count);
    // Room for the next bytes in the buffer: at least 1 (a full buffer is
    // written out first).
    SortError room(uint8_t*& at, uint16_t& bytes);
    void wrote(uint16_t bytes)
    {
        used = static_cast<uint16_t>(used + bytes);
        length += bytes;
    }
    // The run written: its first block and length; maxRecord is the caller's.
    SortError finish(RunInfo& run);

private:
    SortError putAcross(const uint8_t* line, uint16_t lineLength);
    SortError nextBlock();
    SortError nextPiece();
    // What the buffer holds of the current block at most, from inBlock on.
    uint16_t limitAt(uint16_t at) const
    {
        return payload - at < piece ? static_cast<uint16_t>(payload - at) : piece;
    }
    // The next block, for the run's bytes from `length` on.
    SortError take(uint16_t& block);

    BlockSpace& space;
    uint8_t* buffer;
    uint16_t payload;       // the bytes of a block that hold records
    uint16_t piece;         // the most of them the buffer holds, leaving room for the link
    uint32_t diskBytes;
    uint32_t runBytes;
    uint32_t inFile = 0;    // bytes of the blocks of the file taken
    uint16_t first = kNoBlock;
    uint16_t current = kNoBlock;
    uint16_t inBlock = 0;   // bytes of the current block written out
    uint16_t used = 0;      // bytes of the current block in the buffer after those
    uint16_t limit = 0;     // limitAt(inBlock)
    uint32_t length = 0;
};

// Reads one run's records through a buffer of at least kLeastBuffer
// bytes (the buffer starts at an even place in the run). A record the buffer
// holds whole is there at `line`; of a longer one, the buffer holds the first
// bytes, and the rest comes after them: readRest takes it straight into the
// caller's memory, and peek reads it ahead without taking it. A plain record:
// a merge lays its readers out in memory it is given, and start sets every
// field.
class RunReader {
public:
    static constexpr uint16_t kLeastBuffer = 8;

    void start(BlockSpace& space, const RunInfo& run, uint8_t* buffer, uint16_t size);

    // Makes line and length name the next record; ended() after the last.
    // The line before must have been taken whole (its rest read).
    SortError advance()
    {
        if (nextFromBuffer())
            return SortError::none;
        return advanceFromBlocks();
    }
    // The same, and `last` then names the line before, whole: in the buffer,
    // or, where bringing the next record in moves the buffer's bytes, copied
    // into `keep` (room for the run's longest line).
    SortError advanceKeeping(uint8_t* keep, const uint8_t*& last)
    {
        last = line;
        if (nextFromBuffer())
            return SortError::none;
        if (length != 0) {
            __builtin_memcpy(keep, line, length);
            last = keep;
        }
        return advanceFromBlocks();
    }
    bool ended() const { return done; }

    // The line's bytes at `line`: all of them, or the first of a long line
    // (then at least min(length, kLeastBuffer - 3)).
    uint16_t have() const { return static_cast<uint16_t>(length - rest); }
    bool whole() const { return rest == 0; }

    // The next bytes of the line past those at `line` (rest of them): at most
    // room, into `to`. got is even, and at least 2 when room is, except for
    // the line's last byte, which comes alone.
    SortError readRest(uint8_t* to, uint16_t room, uint16_t& got);

    // Reading the line's bytes past those at `line` ahead, without taking
    // them: a place in the run, made by peekStart, that peek moves on.
    struct Peek {
        uint16_t block;
        uint16_t inBlock;   // always even
        uint16_t left;      // bytes of the line from there on
    };
    void peekStart(Peek& peek) const;
    // The next bytes of the line: got of them (0 at its end) at `to`, which
    // has room for at least 6; up to 2 bytes past them may be written.
    SortError peek(Peek& peek, uint8_t* to, uint16_t room, uint16_t& got) const;

    const uint8_t* line;
    uint16_t length;
    uint16_t rest;        // bytes of the line past the buffer, not taken yet

private:
    // Makes line and length name the next record where the buffer holds it.
    bool nextFromBuffer()
    {
        if (base + pos < runLength && pos + uint32_t{kRecordHeader} <= used) {
            const uint16_t n = Little16(buffer + pos);
            if (pos + uint32_t{kRecordHeader} + n <= used) {
                line = buffer + pos + kRecordHeader;
                length = n;
                pos = static_cast<uint16_t>(pos + kRecordHeader + n);
                return true;
            }
        }
        return false;
    }
    SortError advanceFromBlocks();
    SortError fill(uint16_t wanted);
    // Moves bytes from the run's next place on into `to`, up to the end of the
    // current block, and moves on past them; room: what `to` may take.
    SortError fetch(uint8_t* to, uint16_t most, uint16_t room, uint16_t& got);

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
