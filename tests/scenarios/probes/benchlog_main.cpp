// BENCHLOG: xmsbench's console loop (standard input as for XMSBENCH) with the
// driver calls other than moves and free queries logged. The link (--wrap)
// sends the layer's calls of 00h, 08h, 09h, 0Ah, 0Fh, 88h, 8Eh and 8Fh
// through here; at process end, after the layer's exit hook has freed the EMB,
// it writes one line a call of 00h, 09h, 0Ah, 0Fh, 8Eh or 8Fh, in order:
//   driver 0Fh 65430 KB: ok
//   driver 0Ah: failed A2h
//   driver 00h: version 3.00
//   driver 8Eh: 65538 KB
//   driver 8Fh 65538 KB: ok
// and "driver log full" when more calls were made than it keeps.
#include "bench_console.h"
#include "dos_process.h"
#include "dos_runtime.h"
#include "number_format.h"
#include "xms_platform.h"

namespace {

struct LoggedCall {
    uint8_t function;
    uint32_t kb;        // 0Fh, 8Fh: the size asked for (BX, EBX); 8Eh: the size told (EDX)
    uint16_t ax;        // 1: success; 00h: the version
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

void WriteKb(uint32_t kb)
{
    char number[12];
    number[ConsoleFormatDecimal(static_cast<int32_t>(kb), number)] = '\0';
    Write(number);
    Write(" KB");
}

void WriteLog()
{
    for (uint16_t i = 0; i < logged; ++i) {
        const LoggedCall& call = calls[i];
        Write("driver ");
        WriteHex2(call.function);
        Write("h");
        if (call.function == 0x0F || call.function == 0x8F) {
            Write(" ");
            WriteKb(call.kb);
        }
        if (call.function == 0x00) {
            // The version in BCD: 0300h is 3.00.
            char major[9];
            major[ConsoleFormatHex(call.ax >> 8, major)] = '\0';
            Write(": version ");
            Write(major);
            Write(".");
            WriteHex2(static_cast<uint8_t>(call.ax));
            Write("\r\n");
        } else if (call.function == 0x8E && call.ax == 1) {
            Write(": ");
            WriteKb(call.kb);
            Write("\r\n");
        } else if (call.ax == 1) {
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
    "__real_XmsPlatformCallEntry");
void LoggingCallEntry(XmsFarAddress entry, XmsRegisters& regs) __asm__(
    "__wrap_XmsPlatformCallEntry");

void LoggingCallEntry(XmsFarAddress entry, XmsRegisters& regs)
{
    const uint8_t function = static_cast<uint8_t>(regs.eax >> 8);
    uint32_t kb = function == 0x0F ? regs.ebx & 0xFFFF : regs.ebx;
    RealCallEntry(entry, regs);
    if (function != 0x00 && function != 0x09 && function != 0x0A && function != 0x0F &&
        function != 0x8E && function != 0x8F)
        return;
    if (function == 0x8E)
        kb = regs.edx;
    if (logged == kLogSlots) {
        overflowed = true;
        return;
    }
    calls[logged++] = LoggedCall{function, kb, static_cast<uint16_t>(regs.eax),
                                 static_cast<uint8_t>(regs.ebx)};
}

int main()
{
    // Registered before the layer's hook, so that it runs after it.
    DosExitHooksAdd(WriteLog);
    return BenchConsole();
}
