// XMSTEST: the DOS platform and the XMS library checked on the real machine
// (the XMS driver of DOS or DOSBox). Runs every group of checks that
// registered itself (selftest_group.h), prints the failing checks and a
// summary line; the exit status is 1 when any check failed.
#include "check.h"
#include "selftest_group.h"

int main()
{
    RunSelfTestGroups();

    ConsoleOut& out = TheConsole();
    out << ChecksPassed() << " passed, " << ChecksFailed() << " failed\n";
    out.flush();
    return ChecksFailed() == 0 ? 0 : 1;
}
