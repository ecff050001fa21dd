// BENCHLOG: xmsbench's console loop (standard input as for XMSBENCH) with the
// driver calls other than moves logged. The link (--wrap) sends the layer's
// calls of 08h, 09h, 0Ah and 0Fh through here; at process end, after the
// layer's exit hook has freed the EMB, it writes one line a call of 09h, 0Ah
// or 0Fh, in order:
//   driver 0Fh 65430 KB: ok
//   driver 0Ah: failed A2h
// and "driver log full" when more calls were made than it keeps.
#include "bench_console.h"
#include "dos_runtime.h"
#include "exit_hooks.h"
#include "number_format.h"
#include "xms_platform.h"

namespace {

struct LoggedCall {
    uint8_t function;
    uint16_t kb;        // 0Fh: the size asked for
    uint16_t ax;        // 1: success
    uint8_t errorCode;  // BL after a failure
};

constexpr uint16_t kLogSlots = 64;
LoggedCall calls[kLogSlots];
uint16_t logged;
bool overflowed;

void Write(const char* text)
{
    DosWriteString(kDosStandardOutput, text);
}

// Two hexadecimal digits, as DOS writes codes and function numbers.
void WriteHex2(uint8_t value)
{
    char digits[9];
    digits[ConsoleFormatHex(value, digits)] = '\0';
    if (value < 0x10)
        Write("0");
    Write(digits);
}

void WriteLog()
{
    for (uint16_t i = 0; i < logged; ++i) {
        const LoggedCall& call = calls[i];
        Write("driver ");
        WriteHex2(call.function);
        Write("h");
        if (call.function == 0x0F) {
            char number[12];
            number[ConsoleFormatDecimal(call.kb, number)] = '\0';
            Write(" ");
            Write(number);
            Write(" KB");
        }
        if (call.ax == 1) {
            Write(": ok\r\n");
        } else {
            Write(": failed ");
            WriteHex2(call.errorCode);
            Write("h\r\n");
        }
    }
    if (overflowed)
        Write("driver log full\r\n");
}

}  // namespace

void RealCallEntry(XmsFarAddress entry, XmsRegisters& regs) __asm__(
    "__real__Z20XmsPlatformCallEntry13XmsFarAddressR12XmsRegisters");
void LoggingCallEntry(XmsFarAddress entry, XmsRegisters& regs) __asm__(
    "__wrap__Z20XmsPlatformCallEntry13XmsFarAddressR12XmsRegisters");

void LoggingCallEntry(XmsFarAddress entry, XmsRegisters& regs)
{
    const uint8_t function = static_cast<uint8_t>(regs.ax >> 8);
    const uint16_t kb = regs.bx;
    RealCallEntry(entry, regs);
    if (function != 0x09 && function != 0x0A && function != 0x0F)
        return;
    if (logged == kLogSlots) {
        overflowed = true;
        return;
    }
    calls[logged++] = LoggedCall{function, kb, regs.ax, static_cast<uint8_t>(regs.bx & 0xFF)};
}

int main()
{
    // Registered before the layer's hook, so that it runs after it.
    DosExitHooksAdd(WriteLog);
    return BenchConsole();
}
