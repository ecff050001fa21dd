// The end of a program by Ctrl-C or Ctrl-Break (DosExitInterrupted, which the
// INT 23h handler of dos_break.S calls), and DosCheckBreak (and its cheap
// form for inner loops, DosCheckBreakEachTick), with which a
// program that computes long without console input or output asks for them.
#include "dos_far_memory.h"
#include "dos_process.h"
#include "dos_runtime.h"

// dos_break.S: drops the keys typed ahead, then calls DosExitInterrupted.
extern "C" [[noreturn]] void DosBreakExit();

namespace {

// Whether the handle is the console's output (IOCTL 4400h: a device, and the
// console output one), not a file, NUL or a printer.
bool IsConsoleOutput(int16_t handle)
{
    uint16_t ax = 0x4400;
    uint16_t dx = 0;
    uint8_t failed;
    asm volatile("int $0x21\n\t"
                 "setc %2"
                 : "+a"(ax), "+d"(dx), "=qm"(failed)
                 : "b"(handle)
                 : "cc", "memory");
    return !failed && (dx & 0x82) == 0x82;
}

// "^C" and a line end, as DOS shows a Ctrl-C it takes, byte for byte
// whatever the handle's text mode.
void EchoBreak(int16_t handle)
{
    static const char kEcho[] = "^C\r\n";
    uint16_t ax = 0x4000;
    asm volatile("int $0x21"
                 : "+a"(ax)
                 : "b"(handle), "c"(sizeof kEcho - 1), "d"(kEcho)
                 : "cc", "memory");
}

// The same on the console device itself, whatever the standard handles name
// (standard error may be redirected too, by a program that started this
// one); on standard error when CON cannot be opened.
void EchoBreakOnConsole()
{
    static const char kConsole[] = "CON";
    uint16_t ax = 0x3D01;   // open for writing
    uint8_t failed;
    asm volatile("int $0x21\n\t"
                 "setc %1"
                 : "+a"(ax), "=qm"(failed)
                 : "d"(kConsole)
                 : "cc", "memory");
    if (failed) {
        EchoBreak(kDosStandardError);
        return;
    }
    EchoBreak(static_cast<int16_t>(ax));
    uint16_t close = 0x3E00;
    asm volatile("int $0x21" : "+a"(close) : "b"(ax) : "cc", "memory");
}

}  // namespace

extern "C" void DosExitInterrupted()
{
    // DOS writes its ^C to standard output; when that is not the console, the
    // user at the console is shown one there instead. DOSBox-X also needs
    // that write: it keeps a Ctrl-C pending until its console is written to,
    // and when the program ends before that, its shell takes the Ctrl-C and
    // the exit status reads 0 instead of 130 (docs/dos-build.md).
    static bool echoed = false;   // a second Ctrl-C during the hooks comes here again
    if (!echoed) {
        echoed = true;
        if (!IsConsoleOutput(kDosStandardOutput))
            EchoBreakOnConsole();
    }
    exit(kExitInterrupted);
}

void DosCheckBreak()
{
    // Function 0Bh is one of the console calls at which DOS looks for the
    // keys whatever BREAK says; when it sees one, it calls INT 23h, whose
    // handler ends the program on the way out of the call.
    uint16_t ax = 0x0B00;
    asm volatile("int $0x21" : "+a"(ax) : : "cc", "memory");
    // Not every DOS takes a Ctrl-C there: DOSBox-X notices only Ctrl-Break
    // and leaves a Ctrl-C in the BIOS keyboard buffer. The next key waiting
    // (INT 16h function 01h, which leaves it there) tells; then the Ctrl-C is
    // taken as DOS takes one, with its ^C where DOS would show it.
    uint16_t key = 0x0100;
    uint8_t none;
    asm volatile("int $0x16\n\t"
                 "setz %1"
                 : "+a"(key), "=qm"(none)
                 :
                 : "cc");
    if (none || (key & 0xFF) != 0x03)
        return;
    key = 0x0000;
    asm volatile("int $0x16" : "+a"(key) : : "cc");
    if (IsConsoleOutput(kDosStandardOutput))
        EchoBreak(kDosStandardOutput);
    DosBreakExit();
}

void DosCheckBreakEachTick()
{
    // The tick count's lowest byte changes at every tick (about 18 times a
    // second); within a tick the call costs that one byte read.
    static uint8_t lastTick = 0;
    static bool looked = false;
    const uint8_t tick = DosFarByte(0x40, 0x6C);
    if (looked && tick == lastTick)
        return;
    looked = true;
    lastTick = tick;
    DosCheckBreak();
}
