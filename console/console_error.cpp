// The program's standard error, in a file of its own: a program that never
// writes there carries neither the object nor its exit hook.
#include "console_out.h"
#include "console_platform.h"

namespace {

ConsoleOut standardError(ConsoleOut::Stream::error);
bool hooked;   // the exit flush is registered

void FlushAtExit()
{
    standardError.unbuffer();
}

}  // namespace

ConsoleOut& TheErrorConsole()
{
    if (!hooked) {
        hooked = true;
        ConsolePlatformAtExit(FlushAtExit);
    }
    return standardError;
}
