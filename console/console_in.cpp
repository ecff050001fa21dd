#include "console_in.h"

#include "console_platform.h"

namespace {

bool IsWhiteSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The digit's value in base 16, or 16 when c is no digit at all.
uint32_t DigitValue(int c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint32_t>(c - 'A' + 10);
    return 16;
}

}  // namespace

int ConsoleIn::peek(int ahead)
{
    while (!ended && end - start <= ahead) {
        // Keep what is unread at the front, then read more behind it.
        const uint16_t unread = static_cast<uint16_t>(end - start);
        for (uint16_t i = 0; i < unread; ++i)
            buffer[i] = buffer[start + i];
        start = 0;
        end = unread;
        out.flush();
        const uint16_t got = ConsolePlatformRead(buffer + end, static_cast<uint16_t>(sizeof buffer - end));
        if (got == 0)
            ended = true;
        end = static_cast<uint16_t>(end + got);
    }
    if (end - start <= ahead)
        return -1;
    return static_cast<unsigned char>(buffer[start + ahead]);
}

void ConsoleIn::skipWhiteSpace()
{
    while (IsWhiteSpace(peek(0)))
        take();
}

ConsoleIn::Result ConsoleIn::readChar(char& c)
{
    out.flush();
    skipWhiteSpace();
    const int next = peek(0);
    if (next < 0)
        return Result::endOfInput;
    take();
    c = static_cast<char>(next);
    return Result::read;
}

ConsoleIn::Result ConsoleIn::readNumber(int16_t& value)
{
    out.flush();
    skipWhiteSpace();
    if (peek(0) < 0)
        return Result::endOfInput;

    bool negative = false;
    if (peek(0) == '+' || peek(0) == '-') {
        negative = peek(0) == '-';
        take();
    }
    uint32_t base = 10;
    if (peek(0) == '0') {
        if ((peek(1) == 'x' || peek(1) == 'X') && DigitValue(peek(2)) < 16) {
            take();
            take();
            base = 16;
        } else {
            base = 8;
        }
    }
    if (DigitValue(peek(0)) >= base)
        return peek(0) < 0 ? Result::endOfInput : Result::notANumber;

    uint32_t magnitude = 0;   // wraps modulo 2^32, as a 32-bit value would
    for (uint32_t digit; (digit = DigitValue(peek(0))) < base; take())
        magnitude = magnitude * base + digit;
    const uint32_t bits = negative ? 0u - magnitude : magnitude;
    value = static_cast<int16_t>(static_cast<uint16_t>(bits));
    return Result::read;
}

void ConsoleIn::dropLine()
{
    // A line ends at LF, CR LF or a lone CR (text from systems whose line end
    // is CR). The LF after a CR stays in the input, where the
    // next read skips it as white space: nothing waits for a byte past the CR.
    for (int c = peek(0); c >= 0; c = peek(0)) {
        take();
        if (c == '\n' || c == '\r')
            return;
    }
}
