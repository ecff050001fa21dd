// SORTMEAS's sampling profile of the sort (DOS only; dos_profiler.S): the
// timer interrupts the program about 1200 times a second and each time counts
// the address where it was. On the host there is none: the host has its own profilers.
#ifndef SORT_PROFILER_H
#define SORT_PROFILER_H

#include <stdint.h>

// Starts sampling; false when there is no profiler (the host) or no memory.
bool SortProfilerStart();
// Stops sampling; again does nothing. Also run at exit, should the sort end the program.
void SortProfilerStop();
// Calls report(address, samples) for every address of the program's code
// where samples landed, in address order, then report(-1, samples) for those
// outside the program's code (DOS, the BIOS, the XMS driver); then frees the
// counts. (DOSBox ends a rep string instruction before it takes an
// interrupt, or breaks it off and starts it again: its samples land on the
// instruction, or just after it.)
void SortProfilerReport(void (*report)(int32_t address, uint32_t samples));

#endif
