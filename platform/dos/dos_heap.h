// The DOS programs' conventional-memory heap: one DosNearHeap between the end of
// BSS and the stack, behind XmsPlatformAlloc/XmsPlatformFree and operator
// new/delete. A request that would bring the heap's end closer than
// DosHeapStackMargin() bytes to the current stack pointer fails with null.
#ifndef DOS_HEAP_H
#define DOS_HEAP_H

#include <stdint.h>

// The margin, set in the linker script beside the rest of the memory map.
uint16_t DosHeapStackMargin();

// Data-segment offsets, for checks and measurements.
uint16_t DosHeapStart();
uint16_t DosHeapTop();
uint16_t DosStackPointer();

#endif
