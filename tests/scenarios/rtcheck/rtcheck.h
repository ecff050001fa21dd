// RTCHECK: the runtime services checked through their one API, built for the
// host (runtime_check) and for DOS (RTCHECK.EXE) from the same sources, so
// that both platforms meet the same expectations. tests/scenarios/runtime_tests.py
// runs it on both. The groups, one file each:
#ifndef RTCHECK_H
#define RTCHECK_H

#include <stdint.h>

// file_checks.cpp: handles, errors, seeks, duplicates; separator: the
// platform's path separator ('\\' on DOS, '/' on the host)
void RunFileChecks(char separator);
void RunTextChecks(const char* lineEnd);   // text_checks.cpp: text mode; lineEnd "CRLF" or "LF"
void RunDosAllocChecks();                  // dos_alloc_checks.cpp: DosAlloc and its limits, DosNew
void RunFarBlockChecks();                  // dos_alloc_checks.cpp: DosAllocFar and the far blocks' calls
void RunStringChecks();                    // string_checks.cpp: <string.h>

// Helpers shared by the groups.
uint16_t TextLength(const char* text);
bool SameText(const char* a, const char* b);
bool SameBytes(const void* a, const void* b, uint16_t length);

// Creates `name` holding the bytes (binary); true on success.
bool WriteFile(const char* name, const void* bytes, uint16_t length);
// Writes text to standard error redirected to `handle`, then puts standard
// error back; every step is a check.
void WriteThroughStandardError(int16_t handle, const char* text);

// Reads the whole of `name` (binary) into bytes; the length read, or -1.
int32_t ReadFile(const char* name, void* bytes, uint16_t capacity);

#endif
