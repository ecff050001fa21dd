// What XMSSORT settles before it reads an input whose size is known: the
// size of its blocks and of their table, and whether extended memory and
// the disk hold what the sort takes; a refusal, if any, before a byte is
// sorted, naming what it takes.
#ifndef SORT_PLAN_H
#define SORT_PLAN_H

#include <stdint.h>

#include "external_sort.h"
#include "temporary_file.h"

struct SortPlan {
    SortResult result;          // a refusal (noExtendedMemory, tooLarge, tempCreateFailed), or none
    uint32_t extendedFree = 0;  // bytes of extended memory free
    uint32_t diskFree = 0;      // bytes free on the temporary file's disk, where it was asked
    uint32_t needed = 0;        // bytes the sort takes in extended memory and the file, where counted
    uint32_t inputFitting = 0;  // bytes of input like this one that the blocks hold, when too large
};

// Plans the sort of the input (its handle, at the position the sort starts
// from, `size` bytes from there): sets settings.space, and may make the
// temporary file (spill), count the input's records by reading it through
// in buffer, and put its position back. buffer: the sort's conventional
// memory, bufferBytes of it, whose size also tells how long its runs are.
SortPlan PlanSort(int16_t input, uint32_t size, SortSettings& settings, TemporaryFile& spill,
                  uint8_t* buffer, uint16_t bufferBytes);

#endif
