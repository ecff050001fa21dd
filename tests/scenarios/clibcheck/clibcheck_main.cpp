// CLIBCHK GROUP: FORMAT | SCAN | CONVERT | CTYPE | STDLIB | STRINGS | STDIO CRLF|LF,
// each printing "P passed, F failed"; HELPERS prints GCC's 64-bit helpers'
// results on edge values. Exit status 0; 1 when a check failed; 2 for a
// usage error. On DOS the groups make four programs, since together they
// pass the 64 KB of code a program has: CLIBFMT.EXE (FORMAT: both
// formatters), CLIBSCAN.EXE (SCAN), CLIBIO.EXE (STDIO) and
// CLIBCHK.EXE (the rest), each built with its CLIBCHK_... set to 1; the
// host's clib_check has them all.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "check.h"
#include "clibcheck.h"
#include "dos_runtime.h"

bool CheckText(const char* actual, const char* expected, const char* file, int32_t line)
{
    const bool same = strcmp(actual, expected) == 0;
    if (!CheckTrue(same, file, line, "texts equal"))
        TheConsole() << "  actual [" << actual << "], expected [" << expected << "]\n";
    return same;
}

bool FpuOrdersNan()
{
    volatile double nan = __builtin_nan("");
    const bool ordered = isnan(nan);
    if (!ordered)
        TheConsole() << "  (this coprocessor compares a NaN as equal: NaN checks not run)\n";
    return ordered;
}

int main()
{
    const char* group = DosArg(0);
    constexpr bool kFormat = CLIBCHK_FORMAT != 0;
    constexpr bool kIo = CLIBCHK_STDIO != 0;
    constexpr bool kScan = CLIBCHK_SCAN != 0;
    constexpr bool kRest = CLIBCHK_REST != 0;
    if (kRest && strcmp(group, "HELPERS") == 0) {
        PrintHelperResults();
        return 0;
    }
    if (kFormat && strcmp(group, "FORMAT") == 0)
        RunFormatChecks();
    else if (kScan && strcmp(group, "SCAN") == 0)
        RunScanChecks();
    else if (kRest && strcmp(group, "CONVERT") == 0)
        RunConvertChecks();
    else if (kRest && strcmp(group, "CTYPE") == 0)
        RunCtypeChecks();
    else if (kRest && strcmp(group, "STDLIB") == 0)
        RunStdlibChecks();
    else if (kRest && strcmp(group, "STRINGS") == 0)
        RunStringChecks();
    else if (kIo && strcmp(group, "STDIO") == 0 && DosArgCount() == 2)
        RunStdioChecks(DosArg(1));
    else {
        DosWriteString(kDosStandardError,
                       "usage: CLIBCHK FORMAT|SCAN|CONVERT|CTYPE|STDLIB|STRINGS|STDIO CRLF|LF|HELPERS\n");
        return 2;
    }
    ConsoleOut& out = TheConsole();
    out << ChecksPassed() << " passed, " << ChecksFailed() << " failed\n";
    out.flush();
    return ChecksFailed() == 0 ? 0 : 1;
}
