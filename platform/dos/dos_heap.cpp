#include "dos_heap.h"

#include "near_heap.h"
#include "xms_platform.h"

// Linker-script symbols. The margin is an absolute symbol: its address is
// its value.
extern "C" uint8_t __heap_start[];
extern "C" const uint8_t __heap_stack_margin[];

namespace {

// Constant-initialized: usable before and during the static constructors.
constinit NearHeap heap(__heap_start);

uintptr_t StackPointer()
{
    uintptr_t sp;
    asm volatile("movl %%esp, %0" : "=r"(sp));
    return sp;
}

void* Allocate(size_t bytes)
{
    const uintptr_t margin = reinterpret_cast<uintptr_t>(__heap_stack_margin);
    const uintptr_t sp = StackPointer();
    const uintptr_t limit = sp > margin ? sp - margin : 0;
    return heap.allocate(bytes, reinterpret_cast<const uint8_t*>(limit));
}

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

void* XmsPlatformAlloc(size_t bytes)
{
    return Allocate(bytes);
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
