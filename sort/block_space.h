// Fixed-size blocks for the sort's runs, in extended memory and, once that is
// full, in a file. The blocks lie in segments: heap payloads of the XMS
// library obtained as they are needed and freed together at the end, then
// stretches of the spill file (a file of the program's, made when the first
// of them is needed). Which blocks are in use is kept in a bitmap in
// conventional memory, so taking and giving back a block costs no driver
// call and no DOS call. A run is a chain of blocks: the last two bytes of
// each block name the next, wherever it lies.
//
// The callers move even lengths only, as the XMS standard asks. A move's
// failure is reported by the call's result, with the driver's code kept in
// xmsError (a move in extended memory) or DOS's in dosError (the file).
#ifndef BLOCK_SPACE_H
#define BLOCK_SPACE_H

#include <stdint.h>

#include "sort_result.h"

struct BlockSpaceLimits {
    uint16_t blockBytes = 4096;     // even, at least 8
    uint16_t segmentBlocks = 256;   // a power of two: 1 MB segments
    uint16_t maxSegments = 80;      // segments of both kinds; at most 65536 blocks in all
};

constexpr uint16_t kNoBlock = 0xFFFF;

// Where blocks go once extended memory is full: a file, made by the first
// call of create. Offsets count bytes from the file's start. Each call
// returns 0 or a DOS error code; a write or read moves all `length` bytes or
// fails (a short one is an error: kDosDiskFull, kDosReadFault).
class SpillFile {
public:
    virtual uint16_t create() = 0;
    virtual uint16_t write(uint32_t offset, const uint8_t* bytes, uint16_t length) = 0;
    virtual uint16_t read(uint32_t offset, uint8_t* bytes, uint16_t length) = 0;

protected:
    ~SpillFile() = default;
};

class BlockSpace {
public:
    // Where take looks: extended memory first, then the file; or the file only.
    enum class Pool : uint8_t { any, disk };

    // Bytes of conventional memory the tables take for these limits.
    static uint16_t TableBytes(const BlockSpaceLimits& limits);

    // The limits of a sort that may hold up to `bytes` in blocks at once,
    // in extended memory and the file together (0: not known): blocks of 4
    // KB while 65535 of them hold that (255 MB, and always when it is not
    // known), else of 8, 16 or 32 KB (up to 2 GB), so that a block's 16-bit
    // number names every one; and a table of segments for that much, so
    // that a small sort's takes little memory (at least 80 segments, all
    // that the block numbers reach when not known).
    static BlockSpaceLimits LimitsFor(uint32_t bytes);
    // The most bytes LimitsFor can give blocks for.
    static constexpr uint32_t kMostBytes = 65535u * (32768u - 2u);

    // tables: TableBytes(limits) bytes, 2-byte aligned, kept until release.
    // spill: where blocks go when extended memory is full; null for nowhere.
    BlockSpace(const BlockSpaceLimits& limits, uint8_t* tables, SpillFile* spill = nullptr);

    // Bytes of a block that hold data: the rest names the next block.
    uint16_t payloadBytes() const { return static_cast<uint16_t>(limits.blockBytes - 2); }
    uint16_t blockBytes() const { return limits.blockBytes; }

    // A free block of the pool, taking a new segment when none is left: of
    // extended memory while the driver gives it (halving the segment's size
    // while it refuses), then of the file. noExtendedMemory when even one
    // block cannot be had and there is no file; tooLarge when the table of
    // segments is full; tempCreateFailed when the file cannot be made.
    SortError take(uint16_t& block, Pool pool = Pool::any);
    // Gives a block back; it may be taken again at once.
    void give(uint16_t block);

    // One move between conventional memory and a block, at offset `at` in it.
    SortError write(uint16_t block, uint16_t at, const uint8_t* bytes, uint16_t length);
    SortError read(uint16_t block, uint16_t at, uint8_t* bytes, uint16_t length);

    // Frees every segment of extended memory back to the XMS heap (the file
    // is its owner's to remove).
    void release();

    bool inFile(uint16_t block) const { return onDisk(static_cast<uint16_t>(block >> shift)); }
    uint16_t blocksInUse() const { return inUse; }
    // Blocks of extended memory: in use, and taken from the driver in all.
    uint16_t memoryInUse() const { return static_cast<uint16_t>(inUse - diskInUse); }
    uint16_t memoryBlocks() const { return memoryTotal; }
    // The most blocks in use at once, and of the file's.
    uint16_t peakInUse() const { return peak; }
    uint16_t peakDiskInUse() const { return diskPeak; }
    uint16_t segmentCount() const { return segments; }
    // The most bytes of data the table of segments can ever hold.
    uint32_t capacity() const { return Capacity(limits); }
    static uint32_t Capacity(const BlockSpaceLimits& limits);

    // Called after every move, for a progress display; null: nothing.
    void (*afterMove)(void* context) = nullptr;
    void* afterMoveContext = nullptr;

    // What the space asked of the driver and of the file, for the
    // measurements and the sort's plans.
    uint32_t moves = 0;           // driver moves
    uint32_t bytesMoved = 0;
    uint32_t diskMoves = 0;       // reads and writes of the file
    uint32_t diskBytesMoved = 0;
    uint32_t bytesRead = 0;       // read from blocks of either kind
    uint32_t diskTakes = 0;       // blocks of the file taken
    uint8_t xmsError = 0;         // the code of a failed move
    uint16_t dosError = 0;        // the DOS code of the file's failure

private:
    void clearTables();
    SortError addSegment(Pool pool);
    bool addExtendedMemorySegment();
    bool onDisk(uint16_t segment) const { return segmentOffset[segment] <= 0; }
    bool findFree(uint16_t from, Pool pool, uint16_t& block);
    int32_t offsetOf(uint16_t block) const;
    SortError move(uint16_t block, uint16_t at, uint8_t* bytes, uint16_t length, bool toBlock);

    BlockSpaceLimits limits;
    SpillFile* spill;
    uint16_t shift;           // log2(segmentBlocks)
    uint16_t segmentBytes;    // of the bitmap: segmentBlocks / 8
    // Each segment's place: its payload's EMB offset (6 or more), or, for
    // a segment of the file, minus its offset there (0 or less).
    int32_t* segmentOffset;
    uint8_t* used;            // one bit a block, set while taken (or past a short segment's end)
    uint16_t segments = 0;
    uint16_t fileSegments = 0;
    uint16_t inUse = 0;
    uint16_t diskInUse = 0;       // of those, blocks of the file
    uint16_t memoryTotal = 0;     // blocks of the segments of extended memory
    uint16_t peak = 0;
    uint16_t diskPeak = 0;
    uint16_t searchFrom = 0;      // no free block lies below this bitmap byte
    uint16_t diskSearchFrom = 0;  // no free block of the file lies below this one
    bool extendedMemoryFull = false;   // the driver gave not even one block more
    bool fileMade = false;
};

#endif
