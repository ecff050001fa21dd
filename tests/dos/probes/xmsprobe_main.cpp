// XMSPROBE: a test tool that asks the XMS driver directly, through the
// platform interface rather than the XMS layer.
//   XMSPROBE FREE   prints "largest free block: N KB" from function 08h,
//                   allocating nothing
//   XMSPROBE HOG    allocates 0-KB blocks until the driver refuses, prints
//                   "took N handles, then error XXh" and leaves them
//                   allocated (DOSBox keeps them for the rest of its session)
// Exit status: 0, 1 without an XMS driver, 2 for an unknown command.
#include "console_out.h"
#include "dos_command_line.h"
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

XmsRegisters Call(XmsFarAddress entry, uint8_t function)
{
    XmsRegisters regs = {};
    regs.ax = static_cast<uint16_t>(function << 8);
    XmsPlatformCallEntry(entry, regs);
    return regs;
}

}  // namespace

int main()
{
    char command[128];
    DosCommandLine(command, sizeof command);
    ConsoleOut& out = TheConsole();

    const bool wantFree = SameWord(command, "FREE");
    if (!wantFree && !SameWord(command, "HOG")) {
        out << "usage: XMSPROBE FREE | HOG\n";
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
        out << "largest free block: " << int32_t{regs.ax} << " KB\n";
    } else {
        int32_t taken = 0;
        XmsRegisters regs;
        while ((regs = Call(entry, kXmsAllocate)).ax != 0)
            ++taken;
        out << "took " << taken << " handles, then error ";
        out.setHex(true);
        out << int32_t{regs.bx & 0xFF} << "h\n";
    }
    out.flush();
    return 0;
}
