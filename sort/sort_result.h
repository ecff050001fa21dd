// How a sort ended, for the program to report.
#ifndef SORT_RESULT_H
#define SORT_RESULT_H

#include <stdint.h>

enum class SortError : uint8_t {
    none,
    noDriver,                // no XMS driver, or it gave no block (xmsError says which)
    noExtendedMemory,        // the driver gave no more extended memory
    noConventionalMemory,    // the memory given is too small to sort in
    lineTooLong,             // line `line` is longer than the maximum
    readFailed,              // the input failed with DOS error `dosError`
    writeFailed,             // the output failed with DOS error `dosError`
    transferFailed,          // a move failed with XMS error `xmsError`
    tooLarge,                // the table of blocks is full
    tempCreateFailed,        // the spill file could not be made: DOS error `dosError`
    tempWriteFailed,         // a write of the spill file failed with DOS error `dosError`
    tempReadFailed,          // a read of the spill file failed with DOS error `dosError`
};

struct SortResult {
    SortError error = SortError::none;
    uint32_t line = 0;       // lineTooLong: the line's number, counted from 1
    uint16_t dosError = 0;   // readFailed, writeFailed, temp...Failed
    uint8_t xmsError = 0;    // noDriver (0: no driver at all), transferFailed
};

#endif
