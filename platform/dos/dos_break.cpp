// DosCheckBreak: a program that computes for long without console input or
// output asks for Ctrl-C and Ctrl-Break itself.
#include "dos_runtime.h"

// break_handler.S: drops the keys typed ahead and ends as Ctrl-C does.
extern "C" [[noreturn]] void BreakExit();

void DosCheckBreak()
{
    // Function 0Bh is one of the console calls at which DOS looks for the
    // keys whatever BREAK says; when it sees one, it calls INT 23h, whose
    // handler ends the program on the way out of the call.
    uint16_t ax = 0x0B00;
    asm volatile("int $0x21" : "+a"(ax) : : "cc", "memory");
    // Not every DOS takes a Ctrl-C there: DOSBox-X notices only Ctrl-Break
    // and leaves a Ctrl-C in the BIOS keyboard buffer. The next key waiting
    // (INT 16h function 01h, which leaves it there) tells.
    uint16_t key = 0x0100;
    uint8_t none;
    asm volatile("int $0x16\n\t"
                 "setz %1"
                 : "+a"(key), "=qm"(none)
                 :
                 : "cc");
    if (!none && (key & 0xFF) == 0x03)
        BreakExit();
}
