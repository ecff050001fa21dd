// Console on the host: standard input, output and error as they are (LF line
// ends).
#include <unistd.h>

#include <cerrno>

#include "console_platform.h"
#include "dos_runtime.h"

// The host's terminals are UTF-8: U+00B5.
const char kConsoleMicroSign[] = "\xC2\xB5";

namespace {

void WriteAll(int fd, const char* bytes, uint16_t length)
{
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;   // nowhere to write to: drop the output
        bytes += written;
        length = static_cast<uint16_t>(length - written);
    }
}

}  // namespace

void ConsolePlatformWrite(const char* bytes, uint16_t length)
{
    WriteAll(1, bytes, length);
}

void ConsolePlatformWriteError(const char* bytes, uint16_t length)
{
    WriteAll(2, bytes, length);
}

// At exit, and at Ctrl-C (SIGINT) and the other signals that end a process:
// what the console holds goes out (write(2) only, which a signal handler may
// call), then the process ends by the signal as it would have.
void ConsolePlatformAtExit(void (*hook)())
{
    DosAtExit(hook);
}

uint16_t ConsolePlatformRead(char* bytes, uint16_t capacity)
{
    for (;;) {
        const ssize_t got = read(0, bytes, capacity);
        if (got < 0 && errno == EINTR)
            continue;
        return got > 0 ? static_cast<uint16_t>(got) : 0;
    }
}
