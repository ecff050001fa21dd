// xmsavail: prints the largest free extended memory block in bytes and KB.
// The command line is not read. The layer's exit hook frees the EMB that the
// query obtained.
#include "console_out.h"
#include "xms.h"

int main()
{
    const int32_t bytes = XmsLargestFree();
    const double kilobytes = bytes / 1024.0;

    // "XMS available: %ld bytes (%.1f Kbytes)\n"
    ConsoleOut& out = TheConsole();
    out.setFixed(1);
    out << "XMS available: " << bytes << " bytes (" << kilobytes << " Kbytes)\n";
    out.flush();
    return 0;
}
