// Buffered console output with the number format the programs set once:
// decimal or upper-case hexadecimal integers, fixed-point floating values with
// the point always shown, and a field width that right-aligns the next number
// only (never cutting it).
#ifndef CONSOLE_OUT_H
#define CONSOLE_OUT_H

#include <stdint.h>

// A console output stream of text and numbers: TheConsole() and
// TheErrorConsole() are the program's; one of a program's own writes standard
// output or standard error and is not flushed at process end.
class ConsoleOut {
public:
    // Standard output, or standard error (line by line, after standard
    // output's pending text).
    enum class Stream : uint8_t { output, error };
    // A stream of its own onto standard output or standard error.
    constexpr explicit ConsoleOut(Stream which = Stream::output) : stream(which) {}

    // Floating values get this many digits after the point (0 to 3; more
    // count as 3); 3 until set.
    void setFixed(int16_t digits) { fixedDigits = digits; }
    // Integers in upper-case hexadecimal without a prefix (on), or in
    // decimal (off, the default).
    void setHex(bool on) { hex = on; }
    // Minimum width of the next number (only): it is right-aligned in at
    // least that many columns, never cut; reset once that number is written.
    void setWidth(int16_t columns) { width = columns; }

    // Text as it is; '\n' becomes the platform's line end.
    ConsoleOut& operator<<(const char* text);
    ConsoleOut& operator<<(char c);

    // An integer of any type (int8_t to int64_t, uint8_t to uint64_t, size_t,
    // long), in decimal with a "-" for negatives, or after setHex(true) in
    // upper-case hexadecimal without a prefix: a value from -2^31 to
    // 2^32 - 1 as 32 bits (-1 is FFFFFFFF), any other as 64. The text
    // depends on the value alone, not on its type, so it is the same on
    // every target. (char is text; int8_t and uint8_t are numbers.)
    ConsoleOut& operator<<(signed char value) { return writeSigned(value); }
    ConsoleOut& operator<<(unsigned char value) { return writeUnsigned(value); }
    ConsoleOut& operator<<(short value) { return writeSigned(value); }
    ConsoleOut& operator<<(unsigned short value) { return writeUnsigned(value); }
    ConsoleOut& operator<<(int value) { return writeSigned(value); }
    ConsoleOut& operator<<(unsigned value) { return writeUnsigned(value); }
    ConsoleOut& operator<<(long value) { return writeSigned64(value); }
    ConsoleOut& operator<<(unsigned long value) { return writeUnsigned64(value); }
    ConsoleOut& operator<<(long long value) { return writeSigned64(value); }
    ConsoleOut& operator<<(unsigned long long value) { return writeUnsigned64(value); }

    // Fixed-point with setFixed(digits) digits after the point, the point
    // always shown, rounded from the exact binary value, half to even; "inf"
    // and "nan" (number_format.h).
    ConsoleOut& operator<<(double value);

    // Writes the buffered text out. Flush standard output before writing it
    // with DosWrite.
    void flush();
    // Writes it out, and from now on all text as it comes: the consoles'
    // exit hooks call it, so that later hooks' text is not lost either.
    void unbuffer();

private:
    ConsoleOut& writeSigned(int32_t value);
    ConsoleOut& writeUnsigned(uint32_t value);
    ConsoleOut& writeSigned64(int64_t value);
    ConsoleOut& writeUnsigned64(uint64_t value);
    void put(const char* bytes, int length);
    void putNumber(const char* text, int length);

    char buffer[128] = {};
    uint16_t used = 0;
    int16_t fixedDigits = 6;
    int16_t width = 0;
    bool hex = false;
    bool unbuffered = false;
    Stream stream;
};

// The program's standard output, buffered (128 bytes): written out when the
// buffer is full, before every read of ConsoleIn, by flush(), and at process
// end (a return from main, DosExit, and Ctrl-C or Ctrl-Break on DOS, SIGINT
// on the host, where the process then still ends by the signal).
ConsoleOut& TheConsole();

// The program's standard error: each line goes out at its '\n' (and the rest
// at process end), after what TheConsole holds, so that the two keep their
// order on a screen.
ConsoleOut& TheErrorConsole();

#endif
