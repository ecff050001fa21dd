// Host-only controls of the platform, for tests.
#ifndef HOST_PLATFORM_H
#define HOST_PLATFORM_H

#include <stdint.h>

// Makes the nth conventional-memory allocation from now (1 = the next) fail:
// window buffers and records, DosAlloc, DosNew.
void HostFailAllocation(uint32_t nth);

// Makes every exit-hook registration from now fail (or succeed again), so
// that the EMB is not freed at exit.
void HostRefuseExitHooks(bool refuse);

// How many bytes of far blocks (DosAllocFar) there are in all; 512 KB at the
// start.
void HostSetFarMemory(uint32_t bytes);

#endif
