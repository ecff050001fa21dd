// XMSTEST: the DOS platform and the XMS library checked on the real machine
// (the XMS driver of DOS or DOSBox). Prints the failing checks and a summary
// line; the exit status is 1 when any check failed.
#include "check.h"
#include "selftest_checks.h"

int main()
{
    RunStartupChecks();
    RunMemoryFunctionChecks();
    RunNearHeapChecks();
    RunTickChecks();
    RunLayerChecks();
    RunXmsHeapChecks();
    RunPast64MbChecks();
    RunArrayChecks();
    RunResizeChecks();

    ConsoleOut& out = TheConsole();
    out << ChecksPassed() << " passed, " << ChecksFailed() << " failed\n";
    out.flush();
    return ChecksFailed() == 0 ? 0 : 1;
}
