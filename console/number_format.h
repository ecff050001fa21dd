// Number formatting shared by the programs on every target, so that one code
// path writes every figure, for buffers of a program's own (messages on
// standard error, say). No C library is needed: the DOS build has none. Each
// call writes no NUL and returns the length.
#ifndef NUMBER_FORMAT_H
#define NUMBER_FORMAT_H

#include <stdint.h>

// Longest text ConsoleFormatFixed can produce: sign, 309 integer digits, point, digits.
constexpr int kFixedTextMax = 320;
// The most digits after the point ConsoleFormatFixed writes.
constexpr int kFixedMaxDigits = 3;

// Decimal text of value ("-" for negatives); at most 11 characters. Returns the length.
int ConsoleFormatDecimal(int32_t value, char* out);

// Decimal text of an unsigned value; at most 10 characters. Returns the length.
int ConsoleFormatUnsigned(uint32_t value, char* out);

// Decimal text of a 64-bit value ("-" for negatives); at most 20 characters.
// Made without 64-bit division, which the DOS build has no helper for.
int ConsoleFormatDecimal64(int64_t value, char* out);

// Decimal text of an unsigned 64-bit value; at most 20 characters.
int ConsoleFormatUnsigned64(uint64_t value, char* out);

// Upper-case hexadecimal text of the 32 bits of value, no prefix; at most 8 characters.
int ConsoleFormatHex(uint32_t value, char* out);

// Upper-case hexadecimal text of the 64 bits of value, no prefix; at most 16 characters.
int ConsoleFormatHex64(uint64_t value, char* out);

// value in fixed-point notation with `digits` (0 to kFixedMaxDigits) digits after
// the point, which is always shown, as printf's "%#.Nf" writes it: the exact
// binary value rounded half to even, "-" for negative values and -0, "inf" and
// "nan" for the non-finite. out must hold kFixedTextMax characters.
int ConsoleFormatFixed(double value, int digits, char* out);

#endif
