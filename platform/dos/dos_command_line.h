// The command tail that DOS keeps in the program segment prefix (PSP:80h,
// a length byte and up to 127 characters), as it stands; the runtime's
// DosArgCount and DosArg give its words.
#ifndef DOS_COMMAND_LINE_H
#define DOS_COMMAND_LINE_H

#include <stdint.h>

// Copies the tail, without its leading blanks and the closing CR, into out
// as a NUL-terminated string (cut at capacity - 1 characters); returns its length.
uint16_t DosCommandLine(char* out, uint16_t capacity);

#endif
