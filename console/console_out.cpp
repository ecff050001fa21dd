#include "console_out.h"

#include "console_platform.h"
#include "number_format.h"

namespace {

ConsoleOut standardOutput(ConsoleOut::Stream::output);
bool hooked;   // the exit flush is registered

void FlushAtExit()
{
    standardOutput.unbuffer();
}

}  // namespace

ConsoleOut& TheConsole()
{
    if (!hooked) {
        hooked = true;
        ConsolePlatformAtExit(FlushAtExit);
    }
    return standardOutput;
}

ConsoleOut& ConsoleOut::operator<<(const char* text)
{
    int length = 0;
    while (text[length] != '\0')
        ++length;
    put(text, length);
    return *this;
}

ConsoleOut& ConsoleOut::operator<<(char c)
{
    put(&c, 1);
    return *this;
}

ConsoleOut& ConsoleOut::writeSigned(int32_t value)
{
    char text[12];
    const int length = hex ? ConsoleFormatHex(static_cast<uint32_t>(value), text)
                           : ConsoleFormatDecimal(value, text);
    putNumber(text, length);
    return *this;
}

ConsoleOut& ConsoleOut::writeUnsigned(uint32_t value)
{
    char text[12];
    putNumber(text, hex ? ConsoleFormatHex(value, text) : ConsoleFormatUnsigned(value, text));
    return *this;
}

// The values that 32 bits hold take the 32-bit path, so that their text does
// not depend on the width of the type they came in.
ConsoleOut& ConsoleOut::writeSigned64(int64_t value)
{
    if (value >= 0)
        return writeUnsigned64(static_cast<uint64_t>(value));
    if (value >= INT32_MIN)
        return writeSigned(static_cast<int32_t>(value));
    char text[21];
    putNumber(text, hex ? ConsoleFormatHex64(static_cast<uint64_t>(value), text)
                        : ConsoleFormatDecimal64(value, text));
    return *this;
}

ConsoleOut& ConsoleOut::writeUnsigned64(uint64_t value)
{
    if (value <= UINT32_MAX)
        return writeUnsigned(static_cast<uint32_t>(value));
    char text[21];
    putNumber(text, hex ? ConsoleFormatHex64(value, text) : ConsoleFormatUnsigned64(value, text));
    return *this;
}

ConsoleOut& ConsoleOut::operator<<(double value)
{
    char text[kFixedTextMax];
    putNumber(text, ConsoleFormatFixed(value, fixedDigits, text));
    return *this;
}

void ConsoleOut::putNumber(const char* text, int length)
{
    for (int pad = width - length; pad > 0; --pad)
        put(" ", 1);
    width = 0;
    put(text, length);
}

void ConsoleOut::put(const char* bytes, int length)
{
    bool lineEnd = false;
    while (length > 0) {
        if (used == sizeof buffer)
            flush();
        int chunk = static_cast<int>(sizeof buffer) - used;
        if (chunk > length)
            chunk = length;
        for (int i = 0; i < chunk; ++i) {
            buffer[used + i] = bytes[i];
            lineEnd = lineEnd || bytes[i] == '\n';
        }
        used = static_cast<uint16_t>(used + chunk);
        bytes += chunk;
        length -= chunk;
    }
    if (unbuffered || (lineEnd && stream == Stream::error))
        flush();
}

void ConsoleOut::flush()
{
    if (used == 0)
        return;
    if (stream == Stream::error) {
        standardOutput.flush();   // what was written before goes out before
        ConsolePlatformWriteError(buffer, used);
    } else {
        ConsolePlatformWrite(buffer, used);
    }
    used = 0;
}

void ConsoleOut::unbuffer()
{
    unbuffered = true;
    flush();
}
