#include "dos_stack_check.h"

#include "dos_process.h"
#include "dos_runtime.h"

namespace {

// Where the guard lies now (0 before the startup placed it).
uintptr_t guard;
bool reported;

constexpr uint32_t kPattern = 0x57AC6A4Du;   // no value a stack commonly holds

uintptr_t StackPointer()
{
    uintptr_t sp;
    asm volatile("movl %%esp, %0" : "=r"(sp));
    return sp;
}

bool Intact()
{
    const uint32_t* words = reinterpret_cast<const uint32_t*>(guard);
    for (uint16_t i = 0; i < kStackGuardBytes / 4; ++i)
        if (words[i] != kPattern)
            return false;
    return true;
}

[[noreturn]] void Report()
{
    // Once: the exit hooks that follow make DOS calls of their own.
    reported = true;
    static const char kMessage[] = "stack overflow: the stack ran into the heap\r\n";
    uint16_t ax = 0x4000;
    asm volatile("int $0x21"
                 : "+a"(ax)
                 : "b"(kDosStandardError), "c"(sizeof kMessage - 1), "d"(kMessage)
                 : "cc", "memory");
    exit(kExitStackOverflow);
}

}  // namespace

extern "C" void DosStackGuardPlace(uintptr_t top)
{
    if (reported)
        return;
    if (StackPointer() < top + kStackGuardBytes)
        Report();
    guard = top;
    uint32_t* words = reinterpret_cast<uint32_t*>(guard);
    for (uint16_t i = 0; i < kStackGuardBytes / 4; ++i)
        words[i] = kPattern;
}

void DosStackCheck()
{
    if (reported || guard == 0)
        return;
    if (StackPointer() < guard + kStackGuardBytes || !Intact())
        Report();
}
