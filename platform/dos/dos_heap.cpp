#include "dos_heap.h"

#include <errno.h>
#include <string.h>

#include "dos_process.h"
#include "dos_runtime.h"
#include "dos_stack_check.h"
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

// Every allocation and release first checks that the stack is clear of the
// heap, and moves the guard above the heap's end where the end moved.
void* Allocate(size_t bytes)
{
    DosStackCheck();
    void* block = heap.allocate(bytes, Limit());
    if (block != nullptr)
        DosStackGuardPlace(reinterpret_cast<uintptr_t>(heap.top()));
    return block;
}

void Release(void* block)
{
    DosStackCheck();
    const uint8_t* top = heap.top();
    heap.release(block);
    if (heap.top() != top)
        DosStackGuardPlace(reinterpret_cast<uintptr_t>(heap.top()));
}

// What a failed `new` ends the program with, as a throw does (cxx_runtime.cpp).
[[noreturn]] void NoRoom(size_t bytes)
{
    char detail[48] = "no room in the near heap for ";
    char* end = detail + strlen(detail);
    char digits[10];
    uint16_t count = 0;
    for (uint32_t value = static_cast<uint32_t>(bytes); count == 0 || value != 0; value /= 10)
        digits[count++] = static_cast<char>('0' + value % 10);
    while (count > 0)
        *end++ = digits[--count];
    strcpy(end, " bytes");
    DosLibraryFailure("std::bad_alloc", detail);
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
    Release(block);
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
    Release(bytes);
}

// The C library's allocation functions on the same heap. newlib calls the
// reentrant forms (_malloc_r, ...) itself, for stdio buffers and number
// conversion; a program calls the plain ones. A failed request gives null
// and errno ENOMEM.
extern "C" {

void* malloc(size_t bytes)
{
    void* block = bytes <= kDosLargestAlloc ? Allocate(bytes) : nullptr;
    if (block == nullptr)
        errno = ENOMEM;
    return block;
}

void free(void* block)
{
    Release(block);
}

void* calloc(size_t count, size_t size)
{
    if (size != 0 && count > kDosLargestAlloc / size) {
        errno = ENOMEM;
        return nullptr;
    }
    void* block = malloc(count * size);
    if (block != nullptr)
        memset(block, 0, count * size);
    return block;
}

// A new block with the old one's bytes, as far as both reach; the old block
// stays as it was when there is no room. realloc(p, 0) frees p and gives null.
void* realloc(void* block, size_t bytes)
{
    if (block == nullptr)
        return malloc(bytes);
    if (bytes == 0) {
        free(block);
        return nullptr;
    }
    const size_t held = heap.payloadSize(block);
    if (bytes <= held)
        return block;
    void* grown = malloc(bytes);
    if (grown != nullptr) {
        memcpy(grown, block, held);
        free(block);
    }
    return grown;
}

void* _malloc_r(struct _reent*, size_t bytes)
{
    return malloc(bytes);
}

void _free_r(struct _reent*, void* block)
{
    free(block);
}

void* _calloc_r(struct _reent*, size_t count, size_t size)
{
    return calloc(count, size);
}

void* _realloc_r(struct _reent*, void* block, size_t bytes)
{
    return realloc(block, bytes);
}

}  // extern "C"

// `new` ends the program when the heap has no room, with one line on
// standard error, as an exception nobody catches ends it on the host
// (std::vector and std::string use the memory they get unchecked). The
// nothrow forms give null instead.
void* operator new(size_t bytes)
{
    void* block = Allocate(bytes);
    if (block == nullptr)
        NoRoom(bytes);
    return block;
}

void* operator new[](size_t bytes)
{
    return operator new(bytes);
}

void* operator new(size_t bytes, const std::nothrow_t&) noexcept
{
    return Allocate(bytes);
}

void* operator new[](size_t bytes, const std::nothrow_t&) noexcept
{
    return Allocate(bytes);
}

void operator delete(void* bytes) noexcept
{
    Release(bytes);
}

void operator delete[](void* bytes) noexcept
{
    Release(bytes);
}

// Sized forms, which virtual destructors call.
void operator delete(void* bytes, size_t) noexcept
{
    Release(bytes);
}

void operator delete[](void* bytes, size_t) noexcept
{
    Release(bytes);
}

void operator delete(void* bytes, const std::nothrow_t&) noexcept
{
    Release(bytes);
}

void operator delete[](void* bytes, const std::nothrow_t&) noexcept
{
    Release(bytes);
}
