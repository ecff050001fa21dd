// The check that the stack has not run into the near heap (the two share the
// data segment: the heap grows up from the end of BSS, the stack down from
// its top). A guard of 16 bytes lies just above the heap's end; the check
// finds the stack pointer below the guard's top, or a guard byte changed,
// and then ends the program: one line on standard error, "stack overflow:
// the stack ran into the heap", and exit status kExitStackOverflow through
// the exit hooks (the EMB is freed). It runs at every near-heap allocation
// and release, at every DOS call of the runtime, and at exit.
#ifndef DOS_STACK_CHECK_H
#define DOS_STACK_CHECK_H

#include <stdint.h>

constexpr uint16_t kStackGuardBytes = 16;

// Writes the guard above the heap's end `top` (the heap calls it whenever
// its end moves; the startup once, before the static constructors). A stack
// that has already reached that room is reported instead.
extern "C" void DosStackGuardPlace(uintptr_t top);

// The check itself; returns when the stack is clear of the heap.
void DosStackCheck();

#endif
