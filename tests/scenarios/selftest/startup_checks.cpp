// What the startup code sets up: the segments of the small model, a cleared
// BSS, the static constructors in order, an initialized FPU, and the command
// tail as DosCommandLine copies it out of the program segment prefix.
#include "check.h"
#include "dos_runtime.h"
#include "selftest_group.h"
#include "xms_platform.h"

extern "C" uint16_t DosPspSegment;   // saved by the startup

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

uint8_t PspByte(uint16_t offset)
{
    uint8_t value;
    asm volatile("pushw %%es\n\t"
                 "movw %w1, %%es\n\t"
                 "movb %%es:(%%bx), %0\n\t"
                 "popw %%es"
                 : "=q"(value)
                 : "r"(DosPspSegment), "b"(offset));
    return value;
}

void SetPspByte(uint16_t offset, uint8_t value)
{
    asm volatile("pushw %%es\n\t"
                 "movw %w0, %%es\n\t"
                 "movb %b2, %%es:(%%bx)\n\t"
                 "popw %%es"
                 :
                 : "r"(DosPspSegment), "b"(offset), "q"(value)
                 : "memory");
}

// DosCommandLine on a tail of its own in the PSP (the program's is put back
// after): every capacity from 0 up gets the tail cut at capacity - 1, its
// NUL, and not a byte more; a guard byte after the buffer must stay.
void CommandTailChecks()
{
    uint8_t saved[128];
    for (uint16_t i = 0; i < 128; ++i)
        saved[i] = PspByte(static_cast<uint16_t>(0x80 + i));
    const char tail[] = "  command tail\r";
    const uint16_t tailLength = sizeof tail - 2;   // the CR not counted, as DOS does
    SetPspByte(0x80, static_cast<uint8_t>(tailLength));
    for (uint16_t i = 0; i <= tailLength; ++i)
        SetPspByte(static_cast<uint16_t>(0x81 + i), static_cast<uint8_t>(tail[i]));
    const char words[] = "command tail";
    const uint16_t wordsLength = sizeof words - 1;

    for (uint16_t capacity = 0; capacity <= wordsLength + 2; ++capacity) {
        char out[wordsLength + 4];
        __builtin_memset(out, 0xA5, sizeof out);
        const uint16_t length = DosCommandLine(out, capacity);
        const uint16_t expected = capacity == 0             ? 0
                                  : capacity - 1 < wordsLength ? capacity - 1
                                                              : wordsLength;
        bool right = length == expected && static_cast<uint8_t>(out[capacity]) == 0xA5;
        if (capacity != 0)
            right = right && out[length] == '\0' && __builtin_memcmp(out, words, length) == 0;
        if (!CHECK(right))
            TheConsole() << "  capacity " << int32_t{capacity} << ": length " << int32_t{length}
                         << "\n";
    }

    for (uint16_t i = 0; i < 128; ++i)
        SetPspByte(static_cast<uint16_t>(0x80 + i), saved[i]);
}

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

    CommandTailChecks();
}

const SelfTestGroup startupGroup(10, RunStartupChecks);

}  // namespace
