// The runtime's process end and conventional-memory heap on the host (its
// Ctrl-C is SIGINT, which ends a program without a check of its own). The
// heap is the C library's, reached through XmsPlatformAlloc so that
// HostFailAllocation reaches a program's own blocks as well, and a request
// is held to the size DOS can give.
#include <cstdlib>

#include "dos_runtime.h"
#include "xms_platform.h"

void DosExit(int16_t status)
{
    std::exit(status & 0xFF);
}

void DosCheckBreak()
{
}

void* DosAlloc(uint16_t bytes)
{
    return bytes > kDosLargestAlloc ? nullptr : XmsPlatformAlloc(bytes);
}

void DosFree(void* block)
{
    XmsPlatformFree(block);
}

uint16_t DosHeapAvailable()
{
    return kDosLargestAlloc;
}
