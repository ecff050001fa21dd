// CLIBCHK: the C library that DOS programs get (newlib, docs/library.md
// "What DOS programs may use") checked function by function, built for the
// host (clib_check, on the host's C library) and for DOS (CLIBCHK.EXE) from
// the same sources: each expectation is written here from the C standard, so
// that the host's C library shows the tables right and DOS must meet them.
// tests/scenarios/clib_tests.py runs it on both. The groups, one file each:
#ifndef CLIBCHECK_H
#define CLIBCHECK_H

#include <stdint.h>

void RunFormatChecks();    // format_checks.cpp: printf and its kin
void RunConvertChecks();   // convert_checks.cpp: strtol and its kin, atoi, strtod
void RunCtypeChecks();     // ctype_checks.cpp: <ctype.h> against ASCII
void RunStdlibChecks();    // stdlib_checks.cpp: abs, div, qsort, bsearch, rand, malloc
void RunStringChecks();    // string_checks.cpp: <string.h> beyond RTCHECK's
void RunStdioChecks(const char* lineEnd);   // stdio_checks.cpp: files through FILE
void RunScanChecks();      // scan_checks.cpp: sscanf
// helper_checks.cpp: GCC's 64-bit helpers on edge values, each result
// printed, for the scenario to hold against the host's
void PrintHelperResults();

// Whether isnan() sees a NaN, which it does by the coprocessor's compare: a
// real 387 compares a NaN as unordered, DOSBox 0.74's and DOSBox-X's x87
// emulation as equal to itself, so that isnan() is false there and printf
// shows a NaN as "-inf". The checks that need it run only where the
// coprocessor is right, and say so where it is not.
bool FpuOrdersNan();

// A check that two texts are equal, both shown when not.
bool CheckText(const char* actual, const char* expected, const char* file, int32_t line);
#ifndef CLIBCHK_FORMAT
#define CLIBCHK_FORMAT 0
#define CLIBCHK_STDIO 0
#define CLIBCHK_SCAN 0
#define CLIBCHK_REST 0
#endif

#define CHECK_TEXT(actual, expected) CheckText((actual), (expected), __FILE_NAME__, __LINE__)

#endif
