// XMSSORT, the program: reads its command line, sorts, and reports a fault
// in one line on standard error. Returns the exit status:
//   0 sorted (or /? answered)   1 a fault of the command line
//   2 a file cannot be opened, read or written   3 a line is too long
//   4 not enough memory (extended or conventional)
//   5 no XMS driver, or the driver failed a transfer
#ifndef SORT_PROGRAM_H
#define SORT_PROGRAM_H

#include <stdint.h>

int16_t XmsSortProgram();

#endif
