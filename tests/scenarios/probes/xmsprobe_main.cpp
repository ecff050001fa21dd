// XMSPROBE: a test tool that asks the XMS driver directly, through the
// platform interface rather than the XMS layer.
//   XMSPROBE FREE   prints "largest free block: N KB" from function 08h,
//                   allocating nothing
//   XMSPROBE HOG    allocates 0-KB blocks until the driver refuses, prints
//                   "took N handles, then error XXh" and leaves them
//                   allocated (DOSBox keeps them for the rest of its session)
//   XMSPROBE TOTAL  prints "total free: N KB", all free memory however large
//                   (function 08h stops at 65535 KB): it takes blocks of the
//                   largest free size until none is left, then frees them
//   XMSPROBE KEYS   prints "no key waiting" or "key waiting: XXXXh" (the BIOS
//                   keyboard buffer's next key, left there): what an earlier
//                   program left behind for the next one
//   XMSPROBE TICKS  prints "ticks: N", the BIOS timer's count: two of them
//                   time the programs run between
// Exit status: 0, 1 without an XMS driver, 2 for an unknown command, 3 when
// TOTAL could not free a block it took.
#include "console_out.h"
#include "dos_runtime.h"
#include "tick_source.h"
#include "xms_platform.h"
#include "xms_state.h"

namespace {

bool SameWord(const char* given, const char* word)
{
    for (; *word != '\0'; ++given, ++word) {
        const char upper = *given >= 'a' && *given <= 'z' ? static_cast<char>(*given - 32) : *given;
        if (upper != *word)
            return false;
    }
    return *given == '\0' || *given == ' ';
}

XmsRegisters Call(XmsFarAddress entry, uint8_t function, uint16_t dx = 0)
{
    XmsRegisters regs = {};
    regs.eax = static_cast<uint32_t>(function) << 8;
    regs.edx = dx;
    XmsPlatformCallEntry(entry, regs);
    return regs;
}

// The sum of the blocks it could take, in KB; false if one did not go back.
bool TotalFree(XmsFarAddress entry, int32_t& totalKb)
{
    uint16_t handles[64];
    uint16_t count = 0;
    totalKb = 0;
    for (;;) {
        const uint16_t largest = static_cast<uint16_t>(Call(entry, kXmsQueryFree).eax);
        if (largest == 0 || count == sizeof handles / sizeof handles[0])
            break;
        const XmsRegisters block = Call(entry, kXmsAllocate, largest);
        if (static_cast<uint16_t>(block.eax) == 0)
            break;
        handles[count++] = static_cast<uint16_t>(block.edx);
        totalKb += largest;
    }
    bool freed = true;
    while (count > 0)
        freed = static_cast<uint16_t>(Call(entry, kXmsFree, handles[--count]).eax) != 0 && freed;
    return freed;
}

// The BIOS keyboard buffer's next key (INT 16h function 01h, which leaves it
// there); false when none is waiting.
bool KeyWaiting(uint16_t& key)
{
    uint16_t ax = 0x0100;
    uint8_t none;
    asm volatile("int $0x16\n\t"
                 "setz %1"
                 : "+a"(ax), "=qm"(none)
                 :
                 : "cc");
    key = ax;
    return !none;
}

}  // namespace

int main()
{
    char command[128];
    DosCommandLine(command, sizeof command);
    ConsoleOut& out = TheConsole();

    if (SameWord(command, "TICKS")) {
        out << "ticks: " << static_cast<int32_t>(TickPlatformRead()) << "\n";
        out.flush();
        return 0;
    }
    if (SameWord(command, "KEYS")) {
        uint16_t key;
        if (KeyWaiting(key)) {
            out.setHex(true);
            out << "key waiting: " << int32_t{key} << "h\n";
        } else {
            out << "no key waiting\n";
        }
        out.flush();
        return 0;
    }

    const bool wantFree = SameWord(command, "FREE");
    const bool wantTotal = SameWord(command, "TOTAL");
    if (!wantFree && !wantTotal && !SameWord(command, "HOG")) {
        out << "usage: XMSPROBE FREE | HOG | TOTAL | KEYS | TICKS\n";
        out.flush();
        return 2;
    }
    if ((XmsPlatformMultiplex(0x4300).ax & 0xFF) != 0x80) {
        out << "no XMS driver\n";
        out.flush();
        return 1;
    }
    const XmsFarAddress entry = XmsPlatformMultiplex(0x4310).esBx;

    if (wantFree) {
        const XmsRegisters regs = Call(entry, kXmsQueryFree);
        out << "largest free block: " << int32_t{static_cast<uint16_t>(regs.eax)} << " KB\n";
    } else if (wantTotal) {
        int32_t totalKb = 0;
        const bool freed = TotalFree(entry, totalKb);
        out << "total free: " << totalKb << " KB\n";
        if (!freed) {
            out << "a block did not go back\n";
            out.flush();
            return 3;
        }
    } else {
        int32_t taken = 0;
        XmsRegisters regs;
        while (static_cast<uint16_t>((regs = Call(entry, kXmsAllocate)).eax) != 0)
            ++taken;
        out << "took " << taken << " handles, then error ";
        out.setHex(true);
        out << int32_t{static_cast<uint8_t>(regs.ebx)} << "h\n";
    }
    out.flush();
    return 0;
}
