// The first example: a few hundred thousand records kept in extended memory
// through XmsArray, filled, read back, summed and checked.
#ifndef SUM_RECORDS_H
#define SUM_RECORDS_H

#include <stdint.h>

#include "xms.h"

// One record: 8 bytes, copied byte for byte in and out of extended memory.
struct Reading {
    int32_t serial;   // the record's index
    int16_t value;    // (serial * 7) mod 1000
    int16_t check;    // value XOR the low 16 bits of serial
};

struct RecordSums {
    bool stored;      // the array got its extended memory
    int32_t sum;      // of every record's value, as read back
    int32_t wrong;    // records that did not read back as written
    int32_t status;   // the XMS driver's last error code (0: none)
    XmsStatus why;    // when not stored: why, and the figures
};

// Fills `count` records in an XmsArray with a window buffer of bufferSize
// bytes, then reads every one back.
RecordSums SumRecords(int32_t count, int16_t bufferSize);

#endif
