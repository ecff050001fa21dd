#include "dos_heap.h"

#include "dos_runtime.h"
#include "near_heap.h"
#include "xms_platform.h"

// Linker-script symbols. The margin is an absolute symbol: its address is
// its value.
extern "C" uint8_t __heap_start[];
extern "C" const uint8_t __heap_stack_margin[];

namespace {

// Constant-initialized: usable before and during the static constructors.
constinit DosNearHeap heap(__heap_start);

uintptr_t StackPointer()
{
    uintptr_t sp;
    asm volatile("movl %%esp, %0" : "=r"(sp));
    return sp;
}

// How far the heap's end may grow now: the margin below the stack pointer.
const uint8_t* Limit()
{
    const uintptr_t margin = reinterpret_cast<uintptr_t>(__heap_stack_margin);
    const uintptr_t sp = StackPointer();
    return reinterpret_cast<const uint8_t*>(sp > margin ? sp - margin : 0);
}

void* Allocate(size_t bytes)
{
    return heap.allocate(bytes, Limit());
}

// DosHeapAvailable reads the stack pointer in a frame of its own; a request
// made from the caller's frame may then meet a limit a few bytes lower.
constexpr uintptr_t kFrameSlack = 64;

}  // namespace

uint16_t DosHeapStackMargin()
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__heap_stack_margin));
}

uint16_t DosHeapStart()
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__heap_start));
}

uint16_t DosHeapTop()
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(heap.top()));
}

uint16_t DosStackPointer()
{
    return static_cast<uint16_t>(StackPointer());
}

void* DosAlloc(uint16_t bytes)
{
    return Allocate(bytes);
}

void DosFree(void* block)
{
    heap.release(block);
}

uint16_t DosHeapAvailable()
{
    const uintptr_t limit = reinterpret_cast<uintptr_t>(Limit());
    return static_cast<uint16_t>(heap.largestAvailable(
        reinterpret_cast<const uint8_t*>(limit > kFrameSlack ? limit - kFrameSlack : 0)));
}

void* XmsPlatformAlloc(size_t bytes)
{
    return Allocate(bytes);
}

size_t XmsPlatformLargestAlloc()
{
    return DosHeapAvailable();
}

void XmsPlatformFree(void* bytes)
{
    heap.release(bytes);
}

// There are no exceptions: a failed new yields null, which the build's
// -fcheck-new makes the compiled code test before it constructs.
void* operator new(size_t bytes)
{
    return Allocate(bytes);
}

void* operator new[](size_t bytes)
{
    return Allocate(bytes);
}

void operator delete(void* bytes) noexcept
{
    heap.release(bytes);
}

void operator delete[](void* bytes) noexcept
{
    heap.release(bytes);
}

// Sized forms, which virtual destructors call.
void operator delete(void* bytes, size_t) noexcept
{
    heap.release(bytes);
}

void operator delete[](void* bytes, size_t) noexcept
{
    heap.release(bytes);
}
