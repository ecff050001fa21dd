// Console on DOS: handles 1 and 2 written in text mode ('\n' goes out as CR LF)
// and handle 0 read through the runtime's handle calls; Ctrl-Z ends the input.
#include "console_platform.h"
#include "dos_files.h"
#include "dos_process.h"
#include "dos_runtime.h"
#include "text_mode.h"

namespace {

bool inputEnded;

}  // namespace

const char kConsoleMicroSign[] = "\xE6";   // code page 437

void ConsolePlatformWrite(const char* bytes, uint16_t length)
{
    // A failed chunk drops the rest: the output is gone (disk full, device error).
    DosWriteAsText(kDosStandardOutput, bytes, length);
}

void ConsolePlatformWriteError(const char* bytes, uint16_t length)
{
    DosWriteAsText(kDosStandardError, bytes, length);
}

// exit() runs the hooks at a return from main, at DosExit and, through the
// startup's INT 23h handler, at Ctrl-C and Ctrl-Break.
void ConsolePlatformAtExit(void (*hook)())
{
    DosExitHooksAdd(hook);
}

uint16_t ConsolePlatformRead(char* bytes, uint16_t capacity)
{
    if (inputEnded || capacity == 0)
        return 0;
    uint16_t got = 0;
    DosRead(kDosStandardInput, bytes, capacity, got);   // an error reads as the end
    for (uint16_t i = 0; i < got; ++i) {
        if (bytes[i] == kTextEnd) {
            inputEnded = true;
            return i;
        }
    }
    if (got == 0)
        inputEnded = true;
    return got;
}
