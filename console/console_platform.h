// What the console code needs of the platform: standard output and input as
// text. A line end in the programs' text is '\n'; the DOS platform writes it
// as CR LF and ends input at Ctrl-Z.
#ifndef CONSOLE_PLATFORM_H
#define CONSOLE_PLATFORM_H

#include <stdint.h>

// Writes the bytes to standard output, '\n' as the platform's line end.
void ConsolePlatformWrite(const char* bytes, uint16_t length);
// Writes the bytes to standard error, '\n' as the platform's line end.
void ConsolePlatformWriteError(const char* bytes, uint16_t length);

// Up to capacity bytes of standard input; 0 at end of input (and after it).
uint16_t ConsolePlatformRead(char* bytes, uint16_t capacity);

// Runs hook once at process end: a return from main or DosExit, and Ctrl-C
// or Ctrl-Break (on DOS through the exit hooks; on the host at SIGINT, after
// which the process still ends by the signal).
void ConsolePlatformAtExit(void (*hook)());

// The micro sign as the console shows it: one byte in code page 437 on DOS,
// UTF-8 on the host.
extern const char kConsoleMicroSign[];

#endif
