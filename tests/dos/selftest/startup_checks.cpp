// What the startup code sets up: the segments of the small model, a cleared
// BSS, the static constructors in order, and an initialized FPU.
#include "check.h"
#include "selftest_checks.h"
#include "xms_platform.h"

extern "C" const uint8_t __data_paragraph[];   // linker script: absolute symbol

namespace {

int32_t constructions;

struct Constructed {
    Constructed() : order(++constructions) {}
    int32_t order;
};

// Dynamic initializers run through .init_array, in definition order.
Constructed first;
Constructed second;

volatile int32_t seed = 7;
int32_t dynamicValue = seed * 6;   // not a constant: computed by a constructor

uint8_t untouched[512];   // in BSS, written by nothing

struct Segments {
    uint16_t cs, ds, es, ss;
};

Segments ReadSegments()
{
    Segments s;
    asm volatile("movw %%cs, %w0\n\t"
                 "movw %%ds, %w1\n\t"
                 "movw %%es, %w2\n\t"
                 "movw %%ss, %w3"
                 : "=r"(s.cs), "=r"(s.ds), "=r"(s.es), "=r"(s.ss));
    return s;
}

uint32_t ReadEsp()
{
    uint32_t esp;
    asm volatile("movl %%esp, %0" : "=r"(esp));
    return esp;
}

uint16_t FpuControlWord()
{
    uint16_t word;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

}  // namespace

void RunStartupChecks()
{
    CheckGroup("startup");

    const Segments s = ReadSegments();
    CHECK_EQ(s.ds, s.ss);
    CHECK_EQ(s.es, s.ss);
    // The data segment follows the code segment directly.
    CHECK_EQ(s.ds - s.cs, static_cast<int32_t>(reinterpret_cast<uintptr_t>(__data_paragraph)));
    CHECK(ReadEsp() < 0x10000);

    int32_t local = 0;
    const XmsFarAddress stackAddress = XmsPlatformFarAddress(&local);
    CHECK_EQ(stackAddress.segment, s.ss);
    CHECK_EQ(stackAddress.offset, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&local)));
    const XmsFarAddress staticAddress = XmsPlatformFarAddress(untouched);
    CHECK_EQ(staticAddress.segment, s.ds);
    CHECK_EQ(staticAddress.offset, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(untouched)));

    bool allZero = true;
    for (uint8_t byte : untouched)
        allZero = allZero && byte == 0;
    CHECK(allZero);

    CHECK_EQ(constructions, 2);
    CHECK_EQ(first.order, 1);
    CHECK_EQ(second.order, 2);
    CHECK_EQ(dynamicValue, 42);

    // fninit: all exceptions masked, 64-bit precision, rounding to nearest.
    CHECK_EQ(FpuControlWord() & 0x0F3F, 0x033F);
    volatile double third = 1.0 / 3.0;
    CHECK(third * 3.0 == 1.0);
    volatile double large = 2500000.75;
    CHECK_EQ(static_cast<int32_t>(large), 2500000);
    volatile int32_t kb = 15168;
    CHECK(kb * 1024 / 1024.0 == 15168.0);
}
