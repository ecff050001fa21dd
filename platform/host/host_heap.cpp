// The conventional-memory heap on the host: the C library's, reached through
// XmsPlatformAlloc so that HostFailAllocation reaches a program's own blocks
// (DosAlloc) as well, and a request is held to the size DOS can give.
#include <cstdlib>

#include "dos_runtime.h"
#include "host_platform.h"
#include "xms_platform.h"

namespace {

uint32_t allocationsUntilFailure;   // 0: none pending

}  // namespace

void* XmsPlatformAlloc(size_t bytes)
{
    if (allocationsUntilFailure != 0 && --allocationsUntilFailure == 0)
        return nullptr;
    // A zero-byte request still yields a distinct block, as on DOS.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void XmsPlatformFree(void* bytes)
{
    std::free(bytes);
}

// What DOS could give at best: the host's heap is held to DOS's block size.
size_t XmsPlatformLargestAlloc()
{
    return kDosLargestAlloc;
}

void HostFailAllocation(uint32_t nth)
{
    allocationsUntilFailure = nth;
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
