// Console input with the benchmark's syntax: white space is skipped before
// each item; a choice is one character; a number has an optional sign and is
// decimal, octal with a leading 0, or hexadecimal with a leading 0x or 0X. The
// value is formed in 32 bits and its low 16 bits are kept. Output is flushed
// before every read.
#ifndef CONSOLE_IN_H
#define CONSOLE_IN_H

#include <stdint.h>

#include "console_out.h"

// Standard input, read as the benchmark's console reads it (on DOS it ends
// at Ctrl-Z).
class ConsoleIn {
public:
    // Reads standard input, flushing `output` before every read.
    explicit ConsoleIn(ConsoleOut& output) : out(output) {}

    // What a read found: a value, the end of the input, or no number.
    enum class Result { read, endOfInput, notANumber };

    // The next character after white space; endOfInput at the end.
    Result readChar(char& c);
    // The next number after white space: an optional sign and a decimal
    // number, octal with a leading 0 or hexadecimal with a leading 0x, formed
    // in 32 bits and cut to its low 16 bits. The character that ends it stays
    // in the input. On notANumber the character that is not a digit stays as
    // well; endOfInput at the end.
    Result readNumber(int16_t& value);
    // Discards input up to and including the next line end: LF, or CR (the
    // LF of a CR LF is then white space for the next read).
    void dropLine();

private:
    int peek(int ahead);   // the byte `ahead` places on, or -1 at end of input
    void take() { ++start; }
    void skipWhiteSpace();

    ConsoleOut& out;
    char buffer[128];
    uint16_t start = 0;
    uint16_t end = 0;
    bool ended = false;
};

#endif
