// Process end on the host: the runtime's DosExit and the XMS layer's exit
// hook through the C library's exit and atexit (Ctrl-C is SIGINT, which
// ends a program without a check of its own).
#include <cstdlib>

#include "dos_runtime.h"
#include "host_platform.h"
#include "standin_driver.h"
#include "xms_platform.h"

namespace {

bool refuseExitHooks;

}  // namespace

void DosExit(int16_t status)
{
    std::exit(status & 0xFF);
}

void DosCheckBreak()
{
}

int XmsPlatformAtExit(void (*hook)())
{
    TheStandIn().noteExitHook();
    if (refuseExitHooks)
        return 0;
    return std::atexit(hook) == 0;
}

void HostRefuseExitHooks(bool refuse)
{
    refuseExitHooks = refuse;
}
