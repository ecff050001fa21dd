// Console on DOS: handle 1 written and handle 0 read through INT 21h, in
// text mode: '\n' goes out as CR LF, and Ctrl-Z ends the input.
#include "console_platform.h"

namespace {

constexpr uint16_t kStandardInput = 0;
constexpr uint16_t kStandardOutput = 1;
constexpr char kEndOfText = 0x1A;   // Ctrl-Z
constexpr uint16_t kChunk = 128;

bool inputEnded;

// INT 21h function 3Fh (read) or 40h (write) on a handle: the byte count
// that DOS moved, or -1 when it reported an error (carry set).
int32_t DosTransfer(uint8_t function, uint16_t handle, char* bytes, uint16_t length)
{
    uint16_t ax = static_cast<uint16_t>(function << 8);
    uint8_t failed;
    asm volatile("int $0x21\n\t"
                 "setc %1"
                 : "+a"(ax), "=qm"(failed)
                 : "b"(handle), "c"(length), "d"(bytes)
                 : "cc", "memory");
    return failed ? -1 : ax;
}

// False unless all bytes were written.
bool DosWrite(uint16_t handle, char* bytes, uint16_t length)
{
    return DosTransfer(0x40, handle, bytes, length) == length;
}

// The byte count, 0 at end of file or on an error.
uint16_t DosRead(uint16_t handle, char* bytes, uint16_t capacity)
{
    const int32_t got = DosTransfer(0x3F, handle, bytes, capacity);
    return got < 0 ? 0 : static_cast<uint16_t>(got);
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
