// The BIOS timer tick count on DOS: the dword at 0040:006Ch, which the timer
// interrupt advances. Read with interrupts off, so that no tick lands between
// its two halves.
#include "tick_source.h"

uint32_t TickPlatformRead()
{
    uint32_t ticks;
    uint16_t scratch;
    asm volatile("pushfw\n\t"
                 "cli\n\t"
                 "pushw %%es\n\t"
                 "movw $0x40, %w1\n\t"
                 "movw %w1, %%es\n\t"
                 "movl %%es:0x6c, %0\n\t"
                 "popw %%es\n\t"
                 "popfw"
                 : "=r"(ticks), "=&r"(scratch)
                 :
                 : "memory");
    return ticks;
}
