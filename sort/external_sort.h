// XMSSORT's sort: an external merge sort whose runs live in extended memory.
//
// Runs are formed by reading the input into conventional memory until it is
// full, sorting those lines there (a stable merge sort of their entries, by
// key prefix first) and writing them out as one run. The runs are then merged, k at a time, through
// a tree of losers in which equal lines go to the earlier run, so that lines
// with equal keys keep their input order. A long line need not lie whole in
// its run's buffer: the merge compares it and writes it out in pieces, so
// that long lines do not narrow the merges. Merges before the last write new
// runs into extended memory; the last one writes the output. When the table
// of runs fills up while the input is read, the cheapest window of runs is
// merged at once.
//
// When extended memory is full and a spill file is given, the blocks go to
// the file; after the run that took them, the runs formed since the last
// such spill are merged into one run, which frees extended memory for the
// next runs: its end is written to the file, as much as the rest of the
// input needs of extended memory (all of it where the input's size is not
// known). The runs on disk are few and long; at
// the end the runs still in extended memory become one, and the last merge
// reads every run through a buffer of a block or more.
//
// Everything that can fail for a reason of the input or the machine (a line
// too long, not enough extended memory) fails before the first byte of output.
#ifndef EXTERNAL_SORT_H
#define EXTERNAL_SORT_H

#include <stdint.h>

#include "block_space.h"
#include "sort_result.h"

// The longest line XMSSORT sorts, line end not counted.
constexpr uint16_t kSortMaxLine = 4096;

class SortInput {
public:
    // Up to capacity bytes; got is 0 only at the end. A DOS error code, or 0.
    virtual uint16_t read(uint8_t* bytes, uint16_t capacity, uint16_t& got) = 0;

protected:
    ~SortInput() = default;
};

class SortOutput {
public:
    // All length bytes, or a DOS error code.
    virtual uint16_t write(const uint8_t* bytes, uint16_t length) = 0;
    // After the last write: whatever the output holds back goes out; 0 or
    // a DOS error code.
    virtual uint16_t flush() { return 0; }

protected:
    ~SortOutput() = default;
};

// What a sort reports while it runs, for a progress display.
class SortProgress {
public:
    // The input's bytes read so far; called after every read.
    virtual void reading(uint32_t bytes) = 0;
    // The merges after the input: `done` bytes of runs read of about `total`;
    // called after moves.
    virtual void merging(uint32_t done, uint32_t total) = 0;

protected:
    ~SortProgress() = default;
};

struct SortSettings {
    uint16_t column = 1;              // the key's first byte (1 is the first)
    bool reverse = false;
    uint8_t wholeRecord8 = 64;        // records of more than 8 times this many bytes come
                                      // into a merge's buffers in pieces (a byte: no room more)
    uint16_t maxLine = kSortMaxLine;
    uint16_t maxRuns = 256;           // the table of runs
    uint16_t inputBytes = 32768;      // the most one read asks for
    uint16_t outputBytes = 4096;      // the least output buffer (more when the last merge leaves room)
    uint16_t minReadBytes = 256;      // the least buffer of a run in a merge
    BlockSpaceLimits space;
    const char* lineEnd = "\n";      // written after each line: 1 or 2 bytes
    SpillFile* spill = nullptr;       // where blocks go when extended memory is full; null: nowhere
    int32_t inputSize = -1;           // the input's bytes where known, else -1: a spill then
                                      // writes to the file only what extended memory will not hold
    SortProgress* progress = nullptr; // told how far the sort is; null: nobody
};

struct SortStats {
    uint32_t lines = 0;
    uint32_t inputBytes = 0;      // bytes read, line ends included
    uint32_t runs = 0;            // runs formed from the input
    uint32_t merges = 0;          // merges that wrote a run, table compactions included
    uint32_t compactions = 0;     // merges made because the table of runs was full
    uint32_t mergedBytes = 0;     // bytes of the runs those merges wrote
    uint16_t finalRuns = 0;       // runs in the last merge
    uint32_t comparisons = 0;     // of two lines, by their key prefixes and bytes
    uint32_t tieComparisons = 0;  // of those, the ones that went on to the bytes
    uint32_t moves = 0;           // driver moves of the runs' blocks
    uint32_t bytesMoved = 0;
    uint16_t peakBlocks = 0;      // the most blocks in use at once
    uint16_t peakDiskBlocks = 0;  // the most of them in the spill file
    uint16_t memoryBlocks = 0;    // blocks of extended memory taken
    uint16_t segments = 0;        // XMS heap payloads and stretches of the file taken for the blocks
    uint32_t spills = 0;          // merges that wrote the runs in extended memory to the file
    uint32_t diskMoves = 0;       // reads and writes of the spill file
    uint32_t diskBytesMoved = 0;
    // Timer ticks (TickPlatformRead) of the phases: forming the runs, the
    // merges before the last (those made while forming too), the last merge.
    uint32_t ticksForming = 0;
    uint32_t ticksMerging = 0;
    uint32_t ticksLast = 0;
};

// Sorts the lines of `input` to `output`, each line followed by the line end, in
// `memory` (conventional memory, memoryBytes of it; at most 65535). The XMS
// library's heap holds the runs; they are freed before the return.
SortResult ExternalSort(const SortSettings& settings, uint8_t* memory, uint16_t memoryBytes,
                        SortInput& input, SortOutput& output, SortStats& stats);

// The least conventional memory ExternalSort needs with these settings.
uint32_t ExternalSortMinimumMemory(const SortSettings& settings);

#endif
