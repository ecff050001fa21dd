// Console on the host: standard input and output as they are (LF line ends).
#include <unistd.h>

#include <cerrno>

#include "console_platform.h"

// The host's terminals are UTF-8: U+00B5.
const char kConsoleMicroSign[] = "\xC2\xB5";

void ConsolePlatformWrite(const char* bytes, uint16_t length)
{
    while (length > 0) {
        const ssize_t written = write(1, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;   // nowhere to write to: drop the output
        bytes += written;
        length = static_cast<uint16_t>(length - written);
    }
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
