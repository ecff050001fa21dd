// Console on DOS: handle 1 written and handle 0 read through INT 21h, in
// text mode: '\n' goes out as CR LF, and Ctrl-Z ends the input.
#include "console_platform.h"

namespace {

constexpr uint16_t kStandardInput = 0;
constexpr uint16_t kStandardOutput = 1;
constexpr char kEndOfText = 0x1A;   // Ctrl-Z
constexpr uint16_t kChunk = 128;

bool inputEnded;

// INT 21h function 40h; false unless all bytes were written.
bool DosWrite(uint16_t handle, const char* bytes, uint16_t length)
{
    uint16_t ax = 0x4000;
    uint8_t failed;
    asm volatile("int $0x21\n\t"
                 "setc %1"
                 : "+a"(ax), "=qm"(failed)
                 : "b"(handle), "c"(length), "d"(bytes)
                 : "cc", "memory");
    return !failed && ax == length;
}

// INT 21h function 3Fh; the byte count, 0 at end of file or on an error.
uint16_t DosRead(uint16_t handle, char* bytes, uint16_t capacity)
{
    uint16_t ax = 0x3F00;
    uint8_t failed;
    asm volatile("int $0x21\n\t"
                 "setc %1"
                 : "+a"(ax), "=qm"(failed)
                 : "b"(handle), "c"(capacity), "d"(bytes)
                 : "cc", "memory");
    return failed ? 0 : ax;
}

}  // namespace

const char kConsoleMicroSign[] = "\xE6";   // code page 437

void ConsolePlatformWrite(const char* bytes, uint16_t length)
{
    // Translated in chunks, so that a line end costs no DOS call of its own.
    char text[kChunk];
    uint16_t used = 0;
    for (uint16_t i = 0; i < length; ++i) {
        if (used + 2 > kChunk) {
            if (!DosWrite(kStandardOutput, text, used))
                return;   // the output is gone (disk full, device error): drop the rest
            used = 0;
        }
        if (bytes[i] == '\n')
            text[used++] = '\r';
        text[used++] = bytes[i];
    }
    if (used != 0)
        DosWrite(kStandardOutput, text, used);
}

uint16_t ConsolePlatformRead(char* bytes, uint16_t capacity)
{
    if (inputEnded || capacity == 0)
        return 0;
    const uint16_t got = DosRead(kStandardInput, bytes, capacity);
    for (uint16_t i = 0; i < got; ++i) {
        if (bytes[i] == kEndOfText) {
            inputEnded = true;
            return i;
        }
    }
    if (got == 0)
        inputEnded = true;
    return got;
}
